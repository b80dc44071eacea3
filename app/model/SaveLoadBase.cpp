#include "SaveLoadBase.h"
#include "SaveLoadInternal.h"

#include "AmountText.h"
#include "CalculationResultsUnit.h"
#include "CellLogic.h"
#include "GeneralUnit.h"
#include "ModelMessages.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "Operations_Table_Grid_Unit.h"
#include "PathBaseUnit.h"
#include "ProgramHost.h"
#include "PurseTables.h"
#include "TableSortUnit.h"

#include "kdAtomicFile.h"
#include "kdFileUnzipper.h"
#include "kdMemTable.h"
#include "kdTempManager.h"
#include "kdTextLiteral.h"
#include "winFileAPI.h"
#include "wpExceptions.h"
#include "wpFileUtils.h"
#include "wpStringUtils.h"
#include "wpSystemReasons.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace {

int GUnitCount = 0;
std::unique_ptr<TSaveLoadBaseClass> GInstance;

// The picker beside a table that a Tag names; nullptr for the bases page's
// grids, which their kind record holds.
TGridLink* PickerGridOf(int tag)
{
    TMyType& my = MyType();
    switch (tag) {
    case TagVidRashod: return &my.VidRashodGrid;
    case TagVidDohod: return &my.VidDohodGrid;
    case TagVidPlan: return &my.VidPlanGrid;
    case TagVidPlanDohod: return &my.VidPlanDohodGrid;
    default: return nullptr;
    }
}

// The grids that show a kind table just loaded: the bases page's (the
// record's own) keeps its empty row to type a new name into, the picker of
// the Tag has none.
void SizeKindGrids(TDataVidGrid& kinds, int tag)
{
    const TKindGridSize bases = KindGridSize(kinds.Table.get(), true);
    kinds.SetGridColCount(bases.Cols);
    kinds.SetGridRowCount(bases.Rows);
    if (TGridLink* picker = PickerGridOf(tag); picker && *picker) {
        const TKindGridSize size = KindGridSize(kinds.Table.get(), false);
        (*picker)->SetColCount(size.Cols);
        (*picker)->SetRowCount(size.Rows);
        (*picker)->InvalidateGrid();
    }
}
std::unique_ptr<TLoadState> GState;
QString GDefaultFolder;

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Genitive names of the operation tables in the damage messages.
QString GenitiveName(int tag)
{
    const TTableCatalogEntry& table = TableTraits(tag);
    return table.Operation ? T(table.NameInMessages) : QString();
}

bool InUnreadableFolder(const QString& path)
{
    if (!GState)
        return false;
    for (const QString& folder : GState->UnreadableFolders)
        if (path.startsWith(folder + QLatin1Char('/')))
            return true;
    return false;
}

bool IsHeld(const QString& path)
{
    return GState && (GState->HeldFiles.contains(path) || InUnreadableFolder(path));
}

// code: why the file could not be read.
void Hold(const QString& path, int code)
{
    if (path.isEmpty())
        return;
    if (!GState->HeldFiles.contains(path))
        GState->HeldFiles.append(path);
    GState->HeldReasons.insert(path, RussianSystemReason(code != 0 ? code : EIO));
}

// Why a held file was not written: its own reason, or its folder's.
QString HeldReason(const QString& path)
{
    if (const auto own = GState->HeldReasons.constFind(path); own != GState->HeldReasons.cend())
        return *own;
    for (const QString& folder : GState->UnreadableFolders)
        if (path.startsWith(folder + QLatin1Char('/')))
            return GState->HeldReasons.value(folder);
    return QString();
}

// The rows of table that a save through keep would write, as bytes.
QByteArray KeptRowBytes(TMemTable* table, const TMemTable::TRowFilter& keep)
{
    try {
        auto stream = MakeRef<TMemoryStream>();
        table->SaveToStream(*stream, keep);
        return stream->Bytes();
    } catch (...) {
        return QByteArrayLiteral("?");  // unknown: counts as typed, so the user hears of it
    }
}

// What a load put in place of a held table: a save of only that is no
// loss, and the close does not tell of it.
void NoteHeldRows(const QString& path, TMemTable* table, const TMemTable::TRowFilter& keep = {})
{
    if (IsHeld(path))
        GState->HeldRows.insert(path, KeptRowBytes(table, keep));
}

void NoteFailure(const QString& item, const QString& reason)
{
    GState->FailedSaves.append(item);
    GState->FailedSaveReasons.append(reason);
    if (GState->FailedSaveReason.isEmpty())
        GState->FailedSaveReason = reason;
}

// Told at once, or collected while a collector is on.
void TellSaveFailure(const QString& path, const QString& reason)
{
    if (GState && GState->CollectSaveFailures) {
        NoteFailure(path, reason);
        return;
    }
    ReportSaveFailures({path}, reason);
}

// Renames a damaged file aside so that the next save cannot destroy what is
// left in it. The new name, or empty when the rename failed (the file is then
// held instead).
QString KeepDamagedFile(const QString& path)
{
    const QString target = KeptAsideNameFor(path);
    if (!MovePath(path, target)) {
        Hold(path, errno);
        return QString();
    }
    GState->KeptDamagedFiles.append(target);
    return target;
}

QString UnreadableText(const QString& name)
{
    return TableTitle(name) + T(ModelTexts::UnreadableSuffix) + QLatin1Char('\n') + T(ModelTexts::FileNotOverwritten);
}

// A table of the base could not be read: when the base folder itself
// cannot be listed or entered, the user hears it once for the whole base
// (the tables then give no box of their own), and nothing in it is written.
void CheckBaseFolder(const QString& path)
{
    const QString folder = MyType().BaseFolder;
    if (folder.isEmpty() || !path.startsWith(folder + QLatin1Char('/')) || InUnreadableFolder(path))
        return;
    TFindData found;
    errno = 0;
    int code = 0;
    if (const TFindHandle search = FileAPI().FindFirstFile(JoinPath(folder, QStringLiteral("*")), found)) {
        FileAPI().FindClose(search);
    } else {
        code = errno;
        if (code == FIND_PATH_MISSING)
            return;  // gone: the table's own failure is all there is
        if (code == FIND_NO_MATCH)
            code = 0;
    }
    if (code == 0) {
        // Listed, but maybe not to be entered (mode 0666): then none of its
        // files can be opened, though their names show.
        TFileStatus status;
        errno = 0;
        if (FileAPI().GetFileStatus(JoinPath(folder, QStringLiteral(".")), status))
            return;
        code = errno;
        if (code == 0 || code == ENOENT)
            return;
    }
    GState->UnreadableFolders.append(folder);
    GState->HeldReasons.insert(folder, RussianSystemReason(code));
    ModelMessages().Beep();
    ModelMessages().ShowInfo(T(ModelTexts::BaseWord) + Quoted(MyType().BaseName) + T(ModelTexts::UnreadableSuffix) +
                             QLatin1Char('\n') + T(ModelTexts::FolderWord) + Quoted(folder) + QLatin1Char('\n') +
                             T(ModelTexts::ReasonWord) + RussianSystemReason(code) + QLatin1Char('\n') +
                             T(ModelTexts::BaseFilesNotOverwritten));
}

// Loads path into table. On a damaged file the file is kept aside and
// *kept names it; on an unreadable one the path is held.
TTableLoadResult LoadInto(TMemTable* table, const QString& path, QString* kept = nullptr)
{
    if (path.isEmpty()) {
        table->Clear();
        return TTableLoadResult::Missing;  // no folder: the load finds no file
    }
    TTableLoadResult result = TTableLoadResult::Loaded;
    if (InUnreadableFolder(path)) {
        table->Clear();
        return TTableLoadResult::Unreadable;
    }
    table->LoadFromFile(path, &result);
    if (result == TTableLoadResult::Unreadable) {
        Hold(path, table->LastLoadErrorCode());
        table->Clear();
        CheckBaseFolder(path);
    } else if (result == TTableLoadResult::Damaged) {
        const QString name = KeepDamagedFile(path);
        if (kept)
            *kept = name;
    }
    return result;
}

bool SaveTo(TMemTable* table, const QString& path, const TMemTable::TRowFilter& keep = {})
{
    if (path.isEmpty())
        return false;
    if (IsHeld(path)) {
        // What was typed into a table that could not be read stays unwritten;
        // what the load put in its place was never the user's to lose.
        if (GState->CollectSaveFailures && KeptRowBytes(table, keep) != GState->HeldRows.value(path))
            NoteFailure(path, HeldReason(path));
        return false;
    }
    QString error;
    if (table->SaveToFile(path, keep, &error))
        return true;
    SaveFailed(path, error);
    return false;
}

// The end of a batch of saves: a folder that could not be flushed may lose
// its renames in a crash, so it counts as a failed save.
void FlushBatch(TFolderFlushBatch& batch)
{
    QList<int> codes;
    const QStringList folders = batch.Flush(&codes);
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (GState && !GState->UnflushedFolders.contains(folders[i]))
            GState->UnflushedFolders.append(folders[i]);
        TellSaveFailure(folders[i], RussianSystemReason(codes.value(i, EIO)));
    }
}

// Writes the rows whose fields 0..lastKey are all present and non-empty,
// straight from the table: the rows in memory stay as they are.
bool SaveCompleteRows(TMemTable* table, int lastKey, const QString& path)
{
    return SaveTo(table, path, [lastKey](const TTableRow& row) { return RowIsComplete(&row, lastKey); });
}

// Rows with a field that cannot be read are kept as they are; the user hears
// of them once, when the table is loaded.
void TellDamagedRows(const TMemTable* table, const QString& name)
{
    int32_t count = 0;
    for (int32_t i = 0; i < table->RowCount(); ++i)
        if (RowHasUnreadableField(table->GetRow(i)))
            ++count;
    if (count > 0)
        ModelMessages().ShowInfo((name == u"user" ? T(ModelTexts::UsersBaseTitle) : TableTitle(name)) +
                                 T(ModelTexts::HoldsDamagedRows) + QString::number(count) + QLatin1Char('\n') +
                                 T(ModelTexts::DamagedRowsKept));
}

// One row per purse of the purse table: (name, "0") or (name, rate, "0").
void RebuildPurseRows(TMemTable* target, bool withRate)
{
    target->Clear();
    const TMemTable* purses = MyType().PurseTable();
    if (!purses)
        return;
    for (int32_t i = 0; i < purses->RowCount(); ++i) {
        TTableRow* row = AppendEmptyRow(target, withRate ? 3 : 2);
        if (!row)
            return;
        WriteField(row, 0, ReadField(purses, i, 0));
        if (withRate)
            WriteField(row, 1, ReadField(purses, i, PurseRateField));
        WriteField(row, withRate ? 2 : 1, u"0");
    }
}

TMemTable* EnsureTable(RefPtr<TMemTable>& store)
{
    if (!store)
        store = MakeRef<TMemTable>();
    return store.get();
}

} // namespace

namespace SaveLoadDetail {

TTableLoadResult LoadInto(TMemTable* table, const QString& path, QString* kept)
{
    return ::LoadInto(table, path, kept);
}

bool SaveTo(TMemTable* table, const QString& path, const TMemTable::TRowFilter& keep)
{
    return ::SaveTo(table, path, keep);
}

bool IsHeld(const QString& path)
{
    return ::IsHeld(path);
}

void Hold(const QString& path, int code)
{
    ::Hold(path, code);
}

ISaveLoadHooks* Hooks()
{
    return &Host<ISaveLoadHooks>();
}

} // namespace SaveLoadDetail

QString TableTitle(const QString& name)
{
    if (name == u"vidrashod")
        return T(ModelTexts::BaseKindsWord) + T(ModelTexts::TableNameRashod);
    if (name == u"viddohod")
        return T(ModelTexts::BaseKindsWord) + T(ModelTexts::TableNameDohod);
    if (name == u"purse")
        return T(ModelTexts::PurseBaseTitle);
    if (name == u"transfer_purse")
        return T(ModelTexts::TransferBaseTitle);
    const TTableCatalogEntry* entry = CatalogByFile(name);
    return T(ModelTexts::BaseWord) + (entry ? GenitiveName(entry->Tag) : QString());
}

// ---------------------------------------------------------------------------
// Paths

bool TSaveLoadBaseClass::TablePath(const QString& name, bool shared, QString& path)
{
    const TMyType& my = MyType();
    // Nothing is made in a base folder that could not be read.
    if (!shared && !my.BaseFolder.isEmpty() && PathBase().IsValidTableName(name) &&
        InUnreadableFolder(JoinPath(my.BaseFolder, name))) {
        path = JoinPath(my.BaseFolder, name);
        return true;
    }
    return PathBase().TablePath(TTableFolders{my.DataRoot, my.BaseFolder}, name, shared, path);
}

bool TSaveLoadBaseClass::RestoreDefaultTable(const QString& name, QString& path)
{
    const QString folder = DefaultTablesFolder();
    if (folder.isEmpty() || !PathBase().IsValidTableName(name) || !IsExistingFolder(folder))
        return false;
    const QString file = JoinPath(folder, name);
    if (!IsExistingFile(file))
        return false;
    path = file;
    return true;
}

// ---------------------------------------------------------------------------
// Operation tables and users

bool TSaveLoadBaseClass::LoadTable(TDataGrid& view, const QString& name)
{
    TMyType& my = MyType();
    const int tag = view.Tag;
    const TTableCatalogEntry& traits = TableTraits(tag);
    view.EnsureStores();
    view.Table->Clear();

    view.Total = 0;
    view.TodayTotal = 0;
    RebuildPurseRows(view.PurseTotals.get(), false);
    RebuildPurseRows(view.TodayPurseTotals.get(), false);
    if (traits.Debts) {
        my.EnsureTotalsTables();
        RebuildPurseRows(my.LentPurseTotals.get(), false);
        RebuildPurseRows(my.TodayLentPurseTotals.get(), false);
        RebuildPurseRows(my.BorrowedRepaidPurse.get(), false);
        RebuildPurseRows(my.LentRepaidPurse.get(), false);
    }
    RebuildPurseRows(view.PurseFilterSums.get(), true);

    const bool shared = name == u"user";
    QString path;
    TablePath(name, shared, path);
    QString kept;
    const TTableLoadResult result = LoadInto(view.Table.get(), path, &kept);
    const int colCount = view.ColCount();

    if (!LoadSucceeded(result)) {
        // The table is shown empty; the file is either kept aside (damaged)
        // or held (unreadable), never lost by the next save.
        GState->DrawingSuspended = true;
        const QString title = T(ModelTexts::BaseWord) + GenitiveName(tag);
        if (result == TTableLoadResult::Damaged) {
            ModelMessages().Beep();
            ModelMessages().ShowInfo(title + T(ModelTexts::DamagedSuffix) + QLatin1Char('\n') +
                                     T(ModelTexts::RestoreBackup) + QLatin1Char('\n') + KeptAsideLine(kept));
        } else if (!InUnreadableFolder(path)) {
            ModelMessages().Beep();
            ModelMessages().ShowInfo(title + T(ModelTexts::UnreadableSuffix) + QLatin1Char('\n') +
                                     T(ModelTexts::RestoreBackup) + QLatin1Char('\n') +
                                     T(ModelTexts::FileNotOverwritten));
        }
        GState->DamagedTableFound = true;
        view.Table->Clear();
        AppendEmptyRow(view.Table.get(), traits.Debts ? colCount + 1 : colCount);
        view.RowCount = view.Table->RowCount();
        view.ResetRowMap(view.RowCount + 1);
        view.SetGridRowCount(view.RowCount + 1);
        if (tag == TagUser)
            view.LastKeyCol = 2;
        return false;
    }

    view.SetGridRowCount(2);
    GState->DrawingSuspended = false;
    TMemTable* table = view.Table.get();
    for (int32_t i = 0; i < table->RowCount(); ++i) {
        TTableRow* row = table->GetRow(i);
        if (traits.Debts) {
            if (RecordIsWhole(row) && EnsureFieldCount(row, colCount + 1) && FieldIsEmpty(row, colCount))
                WriteField(row, colCount, QString::number(i));
        } else if (traits.Operation) {
            // Cut or padded with the bytes of every kept field as stored; a
            // record whose fields cannot be walked stays exactly as read.
            if (RecordIsWhole(row) && ReadFieldCount(row) != colCount)
                FitFieldCount(row, colCount);
        } else if (tag == TagUser && RecordIsWhole(row) && !FieldUnreadable(row, 2)) {
            const QString type = ReadField(row, 2);
            const bool admin = type == u"1" || type == T(ModelTexts::UserAdministrator);
            WriteField(row, 2, T(admin ? ModelTexts::UserAdministrator : ModelTexts::UserOrdinary));
        }
    }

    TellDamagedRows(table, name);

    AppendEmptyRow(table, traits.Debts ? colCount + 1 : colCount);
    view.RowCount = table->RowCount();
    view.SetGridRowCount(view.RowCount + 1);
    view.ResetRowMap(view.GridRowCount());
    if (traits.NewRowDated && view.DateCol >= 0)
        WriteField(table->GetRow(table->RowCount() - 1), view.DateCol, DateText(view.SetupDate));
    if (tag == TagUser)
        view.LastKeyCol = 2;

    if (IsOperationTag(tag)) {
        CalculationResults().RecalculateTable(view);
        SortTableByDate(view);
    }
    if (tag == TagDolg)
        Host<ISaveLoadHooks>().LoadRepaymentTables(view);
    if (tag == TagUser)
        my.UserTableLoaded = true;
    return true;
}

void TSaveLoadBaseClass::SortTableByDate(TDataGrid& view)
{
    if (!view.Table || view.DateCol < 0)
        return;
    view.SortColumn = view.DateCol;
    view.SortDirection = 1;
    TTableSortert& sorter = TableSortert();
    sorter.Table = view.Table;
    sorter.SortColumn = view.DateCol;
    sorter.Kind = CompareDate;
    sorter.Descending = false;
    sorter.SortAllButLast();
    sorter.Table = nullptr;
    view.Repaint();
}

// ---------------------------------------------------------------------------
// Kind tables

bool TSaveLoadBaseClass::LoadKindTable(TDataVidGrid& kinds, const QString& name)
{
    EnsureTable(kinds.Table);
    if (kinds.FileName.isEmpty())
        kinds.FileName = name;
    QString path;
    TablePath(name, false, path);
    QString kept;
    const TTableLoadResult result = LoadInto(kinds.Table.get(), path, &kept);
    if (LoadSucceeded(result))
        return true;

    kinds.Table->Clear();
    AppendEmptyRow(kinds.Table.get(), kinds.GridColCount());
    if (result == TTableLoadResult::Damaged || !InUnreadableFolder(path)) {
        ModelMessages().Beep();
        ModelMessages().ShowInfo(result == TTableLoadResult::Damaged
                                     ? TableTitle(name) + T(ModelTexts::DamagedSuffix) + QLatin1Char('\n') +
                                           T(ModelTexts::KindRestoredByDefault) + QLatin1Char('\n') +
                                           KeptAsideLine(kept)
                                     : UnreadableText(name));
    }
    QString defaults;
    if (RestoreDefaultTable(name, defaults)) {
        auto copy = MakeRef<TMemTable>();
        if (copy->LoadFromFile(defaults) && copy->RowCount() > 0)
            kinds.Table = copy;
    }
    NoteHeldRows(path, kinds.Table.get());
    return false;
}

void TSaveLoadBaseClass::LoadKindGrid(int tag, const QString& name)
{
    TDataVidGrid* target = MyType().KindViewByTag(tag);
    auto temp = MakeRef<TMemTable>();
    QString path;
    TablePath(name, false, path);
    if (!path.isEmpty() && !IsHeld(path))
        temp->LoadFromFile(path);  // a failed load leaves it empty; LoadKindTable told the user
    if (!LoadSucceeded(temp->LastLoadResult()))
        temp->Clear();

    if (temp->RowCount() == 0) {
        QString defaults;
        if (RestoreDefaultTable(name, defaults))
            temp->LoadFromFile(defaults);
        if (temp->RowCount() == 0 || !LoadSucceeded(temp->LastLoadResult())) {
            TDataVidGrid& header = TableTraits(tag).Tag == TagVidDohod ? MyType().VidDohodView
                                                                      : MyType().VidRashodView;
            TMemTable* table = EnsureTable(header.Table);
            if (table->RowCount() == 0)
                AppendEmptyRow(table, 1);
            WriteField(table->GetRow(0), 0,
                       T(&header == &MyType().VidDohodView ? ModelTexts::IncomeKindsHeader : ModelTexts::KindHeaderEmpty));
            NoteHeldRows(path, table);  // the header is the load's too
            SizeKindGrids(header, tag);
            header.Repaint();
            return;
        }
    }
    if (!target)
        return;

    TMemTable* table = EnsureTable(target->Table);
    table->Clear();
    for (int32_t i = 0; i < temp->RowCount(); ++i)
        AppendCopyOf(table, temp->GetRow(i));
    SizeKindGrids(*target, tag);
    target->Repaint();
}

bool TSaveLoadBaseClass::SaveKindTable(TDataVidGrid& kinds)
{
    if (!kinds.Table || kinds.FileName.isEmpty())
        return false;
    QString path;
    if (!TablePath(kinds.FileName, false, path))
        return false;
    return SaveTo(kinds.Table.get(), path);
}

void TSaveLoadBaseClass::SaveKindTables()
{
    SaveKindTable(MyType().VidRashodView);
    SaveKindTable(MyType().VidDohodView);
}

// ---------------------------------------------------------------------------
// Purses and transfers

bool TSaveLoadBaseClass::LoadPurseTable(const QString& name)
{
    TMyType& my = MyType();
    TDataGrid& view = my.PurseView;
    if (view.Tag == 0)
        SetupTableView(view, TagPurse);
    GState->DrawingSuspended = true;
    view.EnsureStores();
    EnsureTable(my.PurseBalances);
    QString path;
    TablePath(name, false, path);
    QString kept;
    const TTableLoadResult result = LoadInto(view.Table.get(), path, &kept);
    view.Total = 0;
    my.BasePurseName.clear();
    view.SetGridRowCount(2);

    if (!LoadSucceeded(result)) {
        QString text = result == TTableLoadResult::Damaged
                           ? T(ModelTexts::PurseBaseDamaged) + QLatin1Char('\n') + T(ModelTexts::PurseSetByDefault) +
                                 QLatin1Char('\n') + KeptAsideLine(kept)
                           : UnreadableText(name) + QLatin1Char('\n') + T(ModelTexts::PurseSetByDefault);
        if (result == TTableLoadResult::Damaged || !InUnreadableFolder(path))
            ModelMessages().ShowInfo(text);
        view.Table->Clear();
    }
    GState->DrawingSuspended = false;

    TMemTable* table = view.Table.get();
    for (int32_t i = 0; i < table->RowCount();) {
        if (!FieldUnreadable(table->GetRow(i), 0) && !OperationsWithNumbers().IsNotBlank(ReadField(table, i, 0)))
            table->DeleteRow(i);
        else
            ++i;
    }
    TellDamagedRows(table, name);
    for (int32_t i = 0; i < table->RowCount(); ++i)
        if (ReadField(table, i, PurseBaseFlagField) == u"1") {
            my.BasePurseName = ReadField(table, i, 0);
            break;
        }
    if (table->RowCount() == 0) {
        my.BasePurseName = T(ModelTexts::DefaultPurse);
        TTableRow* row = AppendEmptyRow(table, PurseFieldCount);
        WriteField(row, 0, my.BasePurseName);
        WriteField(row, PurseRateField, u"1");
        WriteField(row, PurseBalanceField, u"0");
        WriteField(row, PurseBaseFlagField, u"1");
    }
    if (my.BasePurseName.isEmpty()) {
        my.BasePurseName = ReadField(table, 0, 0);
        WriteField(table->GetRow(0), PurseBaseFlagField, u"1");
    }
    AppendEmptyRow(table, PurseFieldCount);
    if (!LoadSucceeded(result))
        NoteHeldRows(path, table, [](const TTableRow& row) { return RowIsComplete(&row, 1); });
    view.RowCount = table->RowCount();
    view.SetGridRowCount(view.RowCount + 1);
    view.ResetRowMap(view.GridRowCount());
    view.LastKeyCol = 1;
    view.Repaint();
    my.PurseTableLoaded = true;
    // The purse choice boxes offer the list's names: it follows every load.
    Host<IModelView>().PurseNamesChanged();
    // Every load of a base reads its purses, after its kinds: by now the
    // base's folder is known to be read or not.
    Host<ISaveLoadHooks>().BaseReadStateKnown();
    return LoadSucceeded(result);
}

bool TSaveLoadBaseClass::SavePurseTable(const QString& name)
{
    TDataGrid& view = MyType().PurseView;
    if (!view.Table)
        return false;
    QString path;
    if (!TablePath(name, false, path))
        return false;
    // A named purse is never dropped for a rate nobody typed.
    for (int32_t i = 0; i < view.Table->RowCount(); ++i)
        GeneralClass().CompletePurseRow(view.Table->GetRow(i));
    return SaveCompleteRows(view.Table.get(), 1, path);
}

bool TSaveLoadBaseClass::LoadTransferTable(TDataGrid& view, const QString& name)
{
    if (view.Tag == 0)
        SetupTableView(view, TagTransfer);
    view.EnsureStores();
    QString path;
    TablePath(name, false, path);
    QString kept;
    const TTableLoadResult result = LoadInto(view.Table.get(), path, &kept);
    if (LoadSucceeded(result))
        TellDamagedRows(view.Table.get(), name);
    if (!LoadSucceeded(result)) {
        view.Table->Clear();
        if (result == TTableLoadResult::Damaged || !InUnreadableFolder(path)) {
            ModelMessages().Beep();
            ModelMessages().ShowError(result == TTableLoadResult::Damaged
                                          ? T(ModelTexts::TransferBaseDamaged) + QLatin1Char('\n') + KeptAsideLine(kept)
                                          : UnreadableText(name));
        }
    }
    view.RowCount = view.Table->RowCount();
    view.ResetRowMap(view.RowCount + 1);
    view.SetGridRowCount(view.RowCount + 1);
    GeneralClass().AppendRowIfComplete(view);
    return LoadSucceeded(result);
}

// ---------------------------------------------------------------------------
// Saving

bool TSaveLoadBaseClass::SaveTable(TDataGrid& view, const QString& name)
{
    if (!view.Table)
        return false;
    QString path;
    if (!TablePath(name, name == u"user", path))
        return false;
    return SaveViewRows(view, path);
}

void TSaveLoadBaseClass::LoadBase()
{
    TMyType& my = MyType();
    my.LentTotal = 0;
    my.TodayLentTotal = 0;
    const struct {
        TDataGrid* View;
        int Tag;
        const char16_t* Name;
    } tables[] = {{&my.RashodView, TagRashod, u"rashod"}, {&my.DohodView, TagDohod, u"dohod"},
                  {&my.DolgView, TagDolg, u"dolg"},       {&my.PlanView, TagPlan, u"planrashod"},
                  {&my.PlanDohodView, TagPlanDohod, u"plandohod"}, {&my.UserView, TagUser, u"user"}};
    for (const auto& t : tables) {
        if (t.View->Tag == 0)
            SetupTableView(*t.View, t.Tag);
        LoadTable(*t.View, T(t.Name));
    }
    GeneralClass().ShowTotals(&my.RashodView);
    LoadKindGrid(TagVidRashod, QStringLiteral("vidrashod"));
    LoadKindGrid(TagVidDohod, QStringLiteral("viddohod"));
    LoadKindGrid(TagVidPlan, QStringLiteral("vidrashod"));
    LoadKindGrid(TagVidPlanDohod, QStringLiteral("viddohod"));
    LoadSettings();
}

bool IsListedBase(const QString& name)
{
    const TMyType& my = MyType();
    const TMemTable* bases = my.BaseUserTable.get();
    const TTableFolders folders{my.DataRoot, my.BaseFolder};
    // No bases list loaded, or one that could not be read (the list in
    // memory then names the default base only): a clean-up cannot tell.
    if (!bases || IsHeld(PathBase().TableFile(folders, QStringLiteral("baseuser"), true)))
        return true;
    // The accounts name bases too. The start's clean-up runs before the
    // users view is loaded: their file tells then, and one that cannot be
    // read whole tells nothing.
    const TMemTable* users = my.UserView.Table.get();
    RefPtr<TMemTable> usersFile;
    if (!users) {
        usersFile = MakeRef<TMemTable>();
        TTableLoadResult result = TTableLoadResult::Missing;
        const QString path = PathBase().TableFile(folders, QStringLiteral("user"), true);
        if (!path.isEmpty())
            usersFile->LoadFromFile(path, &result);
        if (result != TTableLoadResult::Loaded && result != TTableLoadResult::Missing)
            return true;
        users = usersFile.get();
    }
    const auto names = [&name](const TMemTable* table, int column) {
        for (int32_t i = 0; table && i < table->RowCount(); ++i)
            if (CompareWideText(ReadField(table, i, column), name, true) == 0)
                return true;
        return false;
    };
    return names(bases, 0) || names(users, 1);  // an account: name, base, ...
}

bool IsLeftoverRestoreFolder(const QString& name)
{
    return TFileUnzipper::IsStagingName(name) && !IsListedBase(name);
}

int RemoveLeftoverTempFiles()
{
    const TMyType& my = MyType();
    QStringList folders;
    if (!my.DataRoot.isEmpty())
        folders << PathBase().SharedFolder(my.DataRoot);
    if (!my.BaseFolder.isEmpty())
        folders << my.BaseFolder << JoinPath(my.BaseFolder, QStringLiteral("Debt"));
    // A base an older version let begin with a dot may look like a leftover.
    const auto leftover = [](const QString& name) {
        return !AtomicTempTargetName(name).isEmpty() && !IsListedBase(name);
    };
    int removed = 0;
    for (const QString& folder : folders)
        removed += RemoveStaleWorkPaths(folder, leftover);
    // A restore killed half-way leaves its unpacking folder beside the base.
    // This program holds the data folder, so no other copy is restoring there.
    if (!my.DataRoot.isEmpty())
        removed += RemoveStaleWorkPaths(PathBase().SharedFolder(my.DataRoot), IsLeftoverRestoreFolder);
    return removed;
}

void TSaveLoadBaseClass::LoadDatabase()
{
    RemoveLeftoverTempFiles();
    TMyType& my = MyType();
    my.VidRashodView.FileName = QStringLiteral("vidrashod");
    my.VidDohodView.FileName = QStringLiteral("viddohod");
    LoadKindTable(my.VidRashodView, QStringLiteral("vidrashod"));
    LoadKindTable(my.VidDohodView, QStringLiteral("viddohod"));
    LoadKindGrid(TagBaseVidRashod, QStringLiteral("vidrashod"));
    LoadKindGrid(TagBaseVidDohod, QStringLiteral("viddohod"));
    LoadPurseTable(QStringLiteral("purse"));
    LoadTransferTable(my.TransferView, QStringLiteral("transfer_purse"));
    LoadBase();
}

void TSaveLoadBaseClass::SaveBase(bool)
{
    // The current view is the table's own record: nothing to copy back.
    TMyType& my = MyType();
    TFolderFlushBatch batch;
    SaveTable(my.RashodView, QStringLiteral("rashod"));
    SaveTable(my.DohodView, QStringLiteral("dohod"));
    SaveTable(my.DolgView, QStringLiteral("dolg"));
    // Each debt's repayments belong with it: written right after the debts.
    Host<ISaveLoadHooks>().SaveRepaymentTables();
    SaveTable(my.PlanView, QStringLiteral("planrashod"));
    SaveTable(my.PlanDohodView, QStringLiteral("plandohod"));
    SaveTable(my.UserView, QStringLiteral("user"));
    SaveTable(my.TransferView, QStringLiteral("transfer_purse"));
    SaveSettings();
    FlushBatch(batch);
}

void TSaveLoadBaseClass::SaveAllTables()
{
    TFolderFlushBatch batch;
    SaveBase();
    SaveKindTables();
    SavePurseTable(QStringLiteral("purse"));
    SaveLastUser();
    FlushBatch(batch);
}

void TSaveLoadBaseClass::ClearGrid(TDataGrid& view)
{
    // Cells are painted from the tables: the grid only loses its rows.
    view.SetGridRowCount(2);
    view.Repaint();
}

void TSaveLoadBaseClass::ClearGrid(const TGridLink& grid)
{
    if (!grid)
        return;
    grid->SetRowCount(2);
    grid->InvalidateGrid();
}

void TSaveLoadBaseClass::ClearAllGrids()
{
    TMyType& my = MyType();
    for (TDataGrid* view : my.OperationViews())
        ClearGrid(*view);
    for (const TGridLink* grid : {&my.VidRashodGrid, &my.VidDohodGrid, &my.VidPlanGrid, &my.VidPlanDohodGrid})
        ClearGrid(*grid);
    ClearGrid(my.PurseView);
    ClearGrid(my.TransferView);
    for (TDataVidGrid* kinds : {&my.VidRashodView, &my.VidDohodView}) {
        kinds->SetGridRowCount(2);
        kinds->Repaint();
    }
}

void TSaveLoadBaseClass::DeleteRowsInPeriod(const QString& name, TDataGrid& view, bool flag, double toDate,
                                            double fromDate)
{
    (void)name;
    TMyType& my = MyType();
    if (!view.Table)
        return;
    // Every row must be seen, so the filter goes off first.
    TDataGrid* kept = my.CurrentView();
    my.SwitchCurrentView(&view);
    Host<ISaveLoadHooks>().SwitchFilterOff(view.Tag == TagVozvrat ? my.DolgView : view);
    view.FilterActive = false;
    view.FilterMode = 0;
    view.RowCount = view.Table->RowCount();
    view.ShownFlags.assign(size_t(view.RowCount), true);
    view.ResetRowMap(view.RowCount + 1);
    view.SetGridRowCount(view.RowCount + 1);
    if (kept && kept->Tag == view.Tag) {
        Host<ISaveLoadHooks>().ResetFilterChoice();
    } else {
        my.SwitchCurrentView(kept);
    }

    const bool ownRows = IsOperationTag(view.Tag) || view.Tag == TagTransfer;
    for (int gridRow = 1; gridRow < view.GridRowCount() - 1;) {
        const int32_t tableRow = view.TableRowOf(gridRow);
        double date = 0;
        // A date that cannot be read is no date in the period: the row stays.
        const bool dated = tableRow >= 0 && view.DateCol >= 0 &&
                           ParseDateText(ReadField(view.Table.get(), tableRow, view.DateCol), date);
        if (!dated || date < fromDate || date > toDate) {
            ++gridRow;
            continue;
        }
        const int before = view.GridRowCount();
        if (TableTraits(view.Tag).Debts)
            Host<ISaveLoadHooks>().ReleaseDebtRow(view, gridRow);
        if (view.Tag == TagTransfer)
            GeneralClass().DeleteTransferRow(view, gridRow, flag, false);
        else
            GeneralClass().DeleteTableRow(view, gridRow, flag, tableRow);
        if (!ownRows) {
            // The row deletion takes only the grid row of these tables.
            view.Table->DeleteRow(tableRow);
            view.RowCount = view.Table->RowCount();
            view.ResetRowMap(view.RowCount + 1);
            view.SetGridRowCount(view.RowCount + 1);
        } else if (view.GridRowCount() >= before) {
            ++gridRow;  // nothing was deleted: never loop on one row
        }
    }
    if (IsOperationTag(view.Tag))
        GeneralClass().ShowTotals(&view);
    GeneralClass().AppendRowIfComplete(view);
    if (view.Grid)
        view.Grid->SetFixedRows(1);
    view.Repaint();
}

void TSaveLoadBaseClass::RenamePurse(const QString& oldName, const QString& newName)
{
    // A blank old name would give every row without a purse the new one.
    if (oldName == newName || !OperationsWithNumbers().IsNotBlank(oldName))
        return;
    TMyType& my = MyType();
    if (my.BasePurseName == oldName) {
        my.BasePurseName = newName;
        Host<IModelView>().PurseNamesChanged();
    }
    // Every table in memory (the repayments on show among them), then the
    // repayment files no table in memory stands for.
    for (const TPurseTable& table : PurseNamingTables())
        for (int col : table.PurseCols)
            ReplaceInColumn(oldName, newName, *table.View, col);
    RenamePurseInRepaymentFiles(oldName, newName);
    GeneralClass().RenamePurseInTotals(oldName, newName);
}

void TSaveLoadBaseClass::RenamePurseInRepaymentFiles(const QString& oldName, const QString& newName)
{
    // The files a debt row's table was loaded from are left out: the close
    // writes them from memory, which was renamed already.
    QString folder;
    QStringList names;
    RepaymentFilesNotLoaded(folder, names);
    const int purseCol = TableTraits(TagVozvrat).PurseCol;
    for (const QString& name : names) {
        const QString path = JoinPath(folder, name);
        if (IsHeld(path))
            continue;
        // Only a file read whole is written back: one that could not be read,
        // or was read damaged, stays exactly as it is.
        auto rows = MakeRef<TMemTable>();
        TTableLoadResult result = TTableLoadResult::Loaded;
        rows->LoadFromFile(path, &result);
        if (result != TTableLoadResult::Loaded)
            continue;
        bool changed = false;
        for (int32_t i = 0; i < rows->RowCount(); ++i) {
            TTableRow* row = rows->GetRow(i);
            if (ReadFieldCount(row) > purseCol && !FieldUnreadable(row, purseCol) &&
                ReadField(row, purseCol) == oldName)
                changed = WriteField(row, purseCol, newName) || changed;
        }
        if (changed)
            SaveTo(rows.get(), path);
    }
}

int TSaveLoadBaseClass::ReplaceInColumn(const QString& oldText, const QString& newText, TDataGrid& view, int column)
{
    if (!view.Table || column < 0)
        return 0;
    int count = 0;
    for (int32_t i = 0; i < view.Table->RowCount(); ++i) {
        TTableRow* row = view.Table->GetRow(i);
        if (ReadFieldCount(row) <= column || ReadField(row, column) != oldText)
            continue;
        WriteField(row, column, newText);
        ++count;
    }
    if (count > 0)
        view.Repaint();
    return count;
}

void TSaveLoadBaseClass::FreeTables(bool withUsers)
{
    TMyType& my = MyType();
    for (TDataGrid* view : my.OperationViews())
        view->ReleaseStores();
    my.LentPurseTotals = nullptr;
    my.TodayLentPurseTotals = nullptr;
    if (withUsers) {
        my.UserView.ReleaseStores();
        my.BaseUserTable = nullptr;
    }
    my.PurseView.ReleaseStores();
    my.PurseBalances = nullptr;
    my.VidRashodView.Table = nullptr;
    my.VidDohodView.Table = nullptr;
    my.DebtFilterLent = nullptr;
    my.DebtFilterBorrowed = nullptr;
    my.DebtFilterRows = nullptr;
    my.DebtFilterSpare = nullptr;
    my.TransferView.ReleaseStores();
    GeneralClass().FreeRepaymentTables();
    my.AnalisView.ReleaseStores();
}

// ---------------------------------------------------------------------------
// Unit

TTableLoadResult LoadTableFile(TMemTable* table, const QString& path, QString* kept)
{
    return LoadInto(table, path, kept);
}

bool SaveTableFile(TMemTable* table, const QString& path, const TMemTable::TRowFilter& keep)
{
    return SaveTo(table, path, keep);
}

QString KeptAsideLine(const QString& kept)
{
    // The whole path: the file is in no copy of the base, so the user must
    // be able to find it himself.
    return kept.isEmpty() ? T(ModelTexts::DamagedFileNotOverwritten) : T(ModelTexts::DamagedFileKeptAs) + Quoted(kept);
}

QString KeptAsideNameFor(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    TFileStatus status;
    for (int i = 2; FileAPI().GetFileStatus(target, status, false); ++i)
        target = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(i);
    return target;
}

bool IsKeptAsideName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^.+\\.damaged-[0-9]{8}-[0-9]{6}(-[0-9]+)?$"));
    return pattern.match(name).hasMatch();
}

bool RowIsComplete(const TTableRow* row, int lastKey)
{
    for (int k = 0; k <= lastKey; ++k)
        if (FieldIsEmpty(row, k))
            return false;
    return true;
}

bool SaveViewRows(const TDataGrid& view, const QString& path)
{
    if (!view.Table)
        return false;
    return SaveCompleteRows(view.Table.get(), view.LastKeyCol, path);
}

TSaveLoadBaseClass& SaveLoadBase()
{
    KD_ASSERT(GInstance != nullptr, "SaveLoadBase unit not started");
    return *GInstance;
}

TLoadState& LoadState()
{
    KD_ASSERT(GState != nullptr, "SaveLoadBase unit not started");
    return *GState;
}

TSaveFailureCollector::TSaveFailureCollector()
    : FOuterCollecting(LoadState().CollectSaveFailures), FOuterFailures(LoadState().FailedSaves),
      FOuterReasons(LoadState().FailedSaveReasons), FOuterReason(LoadState().FailedSaveReason)
{
    LoadState().CollectSaveFailures = true;
    LoadState().FailedSaves.clear();
    LoadState().FailedSaveReasons.clear();
    LoadState().FailedSaveReason.clear();
}

TSaveFailureCollector::~TSaveFailureCollector()
{
    if (!GState)
        return;
    TLoadState& state = *GState;
    state.CollectSaveFailures = FOuterCollecting;
    if (FOuterCollecting) {
        state.FailedSaves = FOuterFailures + state.FailedSaves;
        state.FailedSaveReasons = FOuterReasons + state.FailedSaveReasons;
        if (!FOuterReason.isEmpty())
            state.FailedSaveReason = FOuterReason;
    } else {
        state.FailedSaves = FOuterFailures;
        state.FailedSaveReasons = FOuterReasons;
        state.FailedSaveReason = FOuterReason;
    }
}

QStringList TSaveFailureCollector::Failures() const
{
    return GState ? GState->FailedSaves : QStringList();
}

QString TSaveFailureCollector::Reason() const
{
    return GState ? GState->FailedSaveReason : QString();
}

QStringList TSaveFailureCollector::Reasons() const
{
    return GState ? GState->FailedSaveReasons : QStringList();
}

QStringList SaveFailureLines(const QStringList& failed, const QString& reason)
{
    if (failed.isEmpty())
        return {};
    QStringList lines;
    if (failed.size() == 1)
        lines << T(ModelTexts::SaveFailed) + Quoted(failed.first()) << T(ModelTexts::FileKeptAsWas);
    else
        lines << T(ModelTexts::SaveFailedFiles) << FileListLines(failed) << T(ModelTexts::FilesKeptAsWere);
    if (!reason.isEmpty())
        lines << T(ModelTexts::ReasonWord) + reason;
    return lines;
}

QStringList FailureListLines(const QStringList& items, const QStringList& reasons)
{
    QStringList order;
    QHash<QString, QStringList> byReason;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString reason = reasons.value(i);
        if (!byReason.contains(reason))
            order.append(reason);
        byReason[reason].append(items[i]);
    }
    QStringList lines;
    for (const QString& reason : order) {
        lines << FileListLines(byReason.value(reason));
        if (!reason.isEmpty())
            lines << T(ModelTexts::ReasonWord) + reason;
    }
    return lines;
}

void ReportSaveFailures(const QStringList& failed, const QString& reason)
{
    if (!failed.isEmpty())
        ModelMessages().ShowError(SaveFailureLines(failed, reason).join(QLatin1Char('\n')));
}

void SaveFailed(const QString& path, const QString& error)
{
    TellSaveFailure(path, RussianSystemReasonIn(error));
}

bool BaseNotRead()
{
    const QString folder = MyType().BaseFolder;
    return GState && !folder.isEmpty() && GState->UnreadableFolders.contains(folder);
}

bool IsHeldFile(const QString& path)
{
    return IsHeld(path);
}

QString HeldFileReason(const QString& path)
{
    return GState ? HeldReason(path) : QString();
}

bool IsUnflushedFolder(const QString& path)
{
    return GState && GState->UnflushedFolders.contains(path);
}

void UnreadTablesIn(const QString& folder, QStringList& paths, QStringList& reasons)
{
    paths.clear();
    reasons.clear();
    if (!GState || folder.isEmpty())
        return;
    const QString prefix = folder + QLatin1Char('/');
    for (const QString& path : GState->HeldFiles)
        if (path.startsWith(prefix) && !paths.contains(path)) {
            paths << path;
            reasons << HeldReason(path);
        }
    const QString mark = QStringLiteral(".damaged-");
    for (const QString& kept : GState->KeptDamagedFiles) {
        const qsizetype at = kept.lastIndexOf(mark);
        const QString path = kept.left(at);
        if (at > 0 && path.startsWith(prefix) && !paths.contains(path)) {
            paths << path;
            reasons << T(ModelTexts::DamagedKeptAside) + Quoted(kept);
        }
    }
}

void ReleaseHeldFiles(const QString& folder)
{
    if (!GState || folder.isEmpty())
        return;
    const auto inFolder = [&](const QString& path) {
        return path == folder || path.startsWith(folder + QLatin1Char('/'));
    };
    GState->HeldFiles.removeIf(inFolder);
    GState->UnreadableFolders.removeIf(inFolder);
    GState->HeldReasons.removeIf([&](const auto& item) { return inFolder(item.key()); });
    GState->HeldRows.removeIf([&](const auto& item) { return inFolder(item.key()); });
    GState->KeptDamagedFiles.removeIf(inFolder);
}

void SetDefaultTablesFolder(const QString& folder)
{
    GDefaultFolder = folder;
}

QString DefaultTablesFolder()
{
    if (!GDefaultFolder.isEmpty())
        return GDefaultFolder;
    const QString program = GetProgramFolder();
    return program.isEmpty() ? QString() : JoinPath(program, QStringLiteral("DATA"));
}

void SaveLoadBase_Initialize()
{
    if (GUnitCount++ == 0) {
        GInstance = std::make_unique<TSaveLoadBaseClass>();
        GState = std::make_unique<TLoadState>();
    }
}

void SaveLoadBase_Finalize()
{
    if (GUnitCount > 0 && --GUnitCount == 0) {
        GInstance.reset();
        GState.reset();
        SetHost<ISettingsHost>(nullptr);
        SetHost<ISaveLoadHooks>(nullptr);
        GDefaultFolder.clear();
    }
}
