// A user's rows in the bases: moved to another base when the user's base
// changes, renamed when the user's name changes.
//
// A move never loses a row: each table is written in the new base first and
// only then in the old one (both writes atomic). When the second write fails
// the new base gets its former file back, so every row is in exactly one
// base; should that fail too, the rows are in both bases and the user is
// told. Debt rows move with their repayment tables, which get indices that
// are free in the new base.

#include "SaveLoadBase.h"
#include "SaveLoadInternal.h"

#include "GeneralUnit.h"
#include "ModelMessages.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "PathBaseUnit.h"
#include "PurseTables.h"

#include "kdMemTable.h"
#include "kdTextLiteral.h"
#include "winFileAPI.h"
#include "wpFileUtils.h"

#include <QSet>

#include <vector>

using namespace SaveLoadDetail;

namespace {

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool IsNotBlank(const QString& text)
{
    return OperationsWithNumbers().IsNotBlank(text);
}

// The tables with a user column, in the order they are searched.
const char16_t* const UserTables[] = {u"rashod", u"dohod", u"dolg", u"planrashod", u"plandohod"};

// The tables a user's move touches and their purse column (transfers: the
// source purse).
// The user column: the last shown column; -1 for tables without one.
int UserColumn(const QString& table)
{
    const TTableCatalogEntry* entry = CatalogByFile(table);
    if (!entry || !IsOperationTag(entry->Tag))
        return -1;
    return entry->ColCount() - 1;
}

void CopyRowTo(const TTableRow* from, TMemTable* to)
{
    AppendCopyOf(to, from);
}

RefPtr<TMemTable> CopyTable(const TMemTable* table)
{
    auto copy = MakeRef<TMemTable>();
    for (int32_t i = 0; i < table->RowCount(); ++i)
        CopyRowTo(table->GetRow(i), copy.get());
    return copy;
}

QString RepaymentName(int32_t index)
{
    return QStringLiteral("Debt/debt") + QString::number(index);
}

// A debt row without an index uses its place in the file; once rows move,
// places change, so every row gets its index written out first.
void FixRepaymentIndices(TMemTable* dolg)
{
    for (int32_t i = 0; i < dolg->RowCount(); ++i) {
        TTableRow* row = dolg->GetRow(i);
        if (ReadField(row, DolgRepaymentField).isEmpty())
            WriteField(row, DolgRepaymentField, QString::number(i));
    }
}

void ReportMoveFailure(const QString& table, const char16_t* what)
{
    ModelMessages().ShowError(T(ModelTexts::MoveRowsFailed) + Quoted(table) + QLatin1Char('\n') + T(what));
}

void DeleteFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        FileAPI().DeleteFile(path);
}

} // namespace

// ---------------------------------------------------------------------------
// Folders and small helpers

bool TSaveLoadBaseClass::BaseFolderPath(const QString& base, QString& path)
{
    QString folder;
    if (!PathBase().BaseFolderOf(MyType().DataRoot, base, folder))
        return false;
    if (!PathBase().CreateHeldFolder(folder))
        return false;
    path = folder;
    return true;
}

bool TSaveLoadBaseClass::EnsureTableFile(const QString& folder, const QString& name, QString& path)
{
    if (folder.isEmpty())
        return false;
    return PathBase().TablePath(TTableFolders{MyType().DataRoot, folder}, name, false, path);
}

bool TSaveLoadBaseClass::TableHasName(const TMemTable* table, const QString& name) const
{
    if (!table)
        return false;
    for (int32_t i = 0; i < table->RowCount(); ++i)
        if (ReadField(table, i, 0) == name)
            return true;
    return false;
}

bool TSaveLoadBaseClass::CopyPurseRow(const TMemTable* from, const QString& name, TMemTable* to) const
{
    if (!from || !to)
        return false;
    for (int32_t i = 0; i < from->RowCount(); ++i) {
        if (ReadField(from, i, 0) != name)
            continue;
        TTableRow* row = AppendEmptyRow(to, PurseFieldCount);
        if (!row)
            return false;
        for (int k = 0; k < PurseBaseFlagField; ++k)
            WriteField(row, k, ReadField(from, i, k));
        WriteField(row, PurseBaseFlagField, u"0");  // the new base keeps its own base purse
        return true;
    }
    return false;
}

bool TSaveLoadBaseClass::TextInList(const QStringList& list, const QString& text) const
{
    return list.contains(text);
}

// ---------------------------------------------------------------------------
// Finding a user's rows

bool TSaveLoadBaseClass::UserHasRowsInTable(const QString& folder, const QString& table, const QString& user)
{
    const int col = UserColumn(table);
    const QString path = JoinPath(folder, table);
    if (col < 0 || !IsExistingFile(path))
        return false;
    auto t = MakeRef<TMemTable>();
    t->LoadFromFile(path);  // a damaged file is searched as far as it reads
    for (int32_t i = 0; i < t->RowCount(); ++i)
        if (ReadField(t.get(), i, col) == user)
            return true;
    return false;
}

bool TSaveLoadBaseClass::UserHasRows(const QString& user, const QString& base)
{
    QString folder;
    if (!PathBase().BaseFolderOf(MyType().DataRoot, base, folder))
        return false;
    for (const char16_t* table : UserTables)
        if (UserHasRowsInTable(folder, T(table), user))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Moving

void TSaveLoadBaseClass::MoveUserRecordsOf(const QString& user, const QString& oldBase, const QString& newBase)
{
    if (oldBase == newBase || !IsNotBlank(oldBase) || !IsNotBlank(newBase))
        return;
    TMyType& my = MyType();
    SaveBase();
    SavePurseTable(QStringLiteral("purse"));
    SaveKindTables();

    // Rows without a user name belong to nobody: a blank user moves nothing.
    if (IsNotBlank(user) && UserHasRows(user, oldBase)) {
        const QString question = T(ModelTexts::MoveUserRecordsQuestion) + Quoted(user) + QLatin1Char('\n') +
                                 T(ModelTexts::FromBase) + Quoted(oldBase) + T(ModelTexts::ToBase) +
                                 Quoted(newBase) + QLatin1Char('?');
        if (ModelMessages().Confirm(question, true))
            MoveUserRowsAllTables(oldBase, newBase, user);
    }

    const bool loggedIn = IsNotBlank(user) && user == my.UserName;
    const QString current = loggedIn ? newBase : my.BaseName;
    if (oldBase != my.BaseName && newBase != my.BaseName && !loggedIn)
        return;
    QString folder;
    if (!BaseFolderPath(current, folder))
        return;
    my.BaseName = current;
    my.BaseFolder = folder;

    FreeTables(false);
    ClearAllGrids();
    if (!my.AnalisView.Table)
        my.AnalisView.Table = MakeRef<TMemTable>();
    my.VidRashodView.FileName = QStringLiteral("vidrashod");
    my.VidDohodView.FileName = QStringLiteral("viddohod");
    LoadKindTable(my.VidRashodView, QStringLiteral("vidrashod"));
    LoadKindTable(my.VidDohodView, QStringLiteral("viddohod"));
    LoadKindGrid(TagBaseVidRashod, QStringLiteral("vidrashod"));
    LoadKindGrid(TagBaseVidDohod, QStringLiteral("viddohod"));
    LoadKindGrid(TagVidRashod, QStringLiteral("vidrashod"));
    LoadKindGrid(TagVidDohod, QStringLiteral("viddohod"));
    LoadKindGrid(TagVidPlan, QStringLiteral("vidrashod"));
    LoadKindGrid(TagVidPlanDohod, QStringLiteral("viddohod"));
    LoadPurseTable(QStringLiteral("purse"));
    LoadTransferTable(my.TransferView, QStringLiteral("transfer_purse"));
    my.LentTotal = 0;
    my.TodayLentTotal = 0;
    for (TDataGrid* view : my.OperationViews()) {
        if (view->Tag == 0)
            continue;
        if (const TTableCatalogEntry* entry = CatalogByTag(view->Tag))
            LoadTable(*view, T(entry->FileName));
    }
    GeneralClass().SyncPurseTotalsTables();
    my.PursesTotal = GeneralClass().ShowPurseTotal(1, 2);
    if (my.CurrentView())
        GeneralClass().ShowTotals(my.CurrentView());
}

bool TSaveLoadBaseClass::MoveUserRowsAllTables(const QString& oldBase, const QString& newBase, const QString& user)
{
    QString oldFolder;
    QString newFolder;
    if (!BaseFolderPath(oldBase, oldFolder) || !BaseFolderPath(newBase, newFolder))
        return false;
    bool ok = true;
    for (const TPurseTableFile& t : PurseNamingFiles())
        ok = MoveUserRowsInTable(oldFolder, newFolder, t.PurseCols.value(0), t.Name, user, t.PurseCols.value(1, -1)) &&
             ok;
    return ok;
}

bool TSaveLoadBaseClass::MoveUserRowsInTable(const QString& oldFolder, const QString& newFolder, int purseCol,
                                             const QString& table, const QString& user, int secondPurseCol)
{
    if (oldFolder == newFolder)
        return true;
    const QString purseName = QStringLiteral("purse");
    QString oldPath, newPath, oldPursePath, newPursePath;
    auto oldTable = MakeRef<TMemTable>();
    auto newTable = MakeRef<TMemTable>();
    auto oldPurses = MakeRef<TMemTable>();
    auto newPurses = MakeRef<TMemTable>();
    // Nothing moves unless all four files are whole: a table read in part
    // would be written back without its lost rows.
    const bool opened = EnsureTableFile(oldFolder, table, oldPath) && EnsureTableFile(newFolder, table, newPath) &&
                        EnsureTableFile(oldFolder, purseName, oldPursePath) &&
                        EnsureTableFile(newFolder, purseName, newPursePath) && !IsHeld(oldPath) &&
                        !IsHeld(newPath) && !IsHeld(newPursePath) &&
                        LoadSucceeded(LoadInto(oldTable.get(), oldPath)) &&
                        LoadSucceeded(LoadInto(newTable.get(), newPath)) &&
                        LoadSucceeded(LoadInto(oldPurses.get(), oldPursePath)) &&
                        LoadSucceeded(LoadInto(newPurses.get(), newPursePath));
    if (!opened) {
        ReportMoveFailure(table, ModelTexts::RowsStayInOldBase);
        return false;
    }

    const bool isDolg = table == u"dolg";
    const bool allRows = table == u"transfer_purse";  // transfers have no user column
    const int userCol = UserColumn(table);
    const RefPtr<TMemTable> formerNew = CopyTable(newTable.get());
    if (isDolg) {
        FixRepaymentIndices(oldTable.get());
        FixRepaymentIndices(newTable.get());
    }
    QSet<int32_t> usedIndices;
    if (isDolg)
        for (int32_t i = 0; i < newTable->RowCount(); ++i) {
            int32_t index = 0;
            if (ParseRepaymentIndex(ReadField(newTable.get(), i, DolgRepaymentField), index))
                usedIndices.insert(index);
        }
    struct TRepaymentMove {
        QString From;
        QString ToName;
    };
    std::vector<TRepaymentMove> repayments;

    QStringList askedPurses;
    bool moved = false;
    for (int32_t i = 0; i < oldTable->RowCount();) {
        TTableRow* row = oldTable->GetRow(i);
        // Every row of the old table has its purses checked, whoever it
        // belongs to; each purse is asked about once per table.
        for (int col : {purseCol, secondPurseCol}) {
            const QString purse = col >= 0 ? ReadField(row, col) : QString();
            if (IsNotBlank(purse) && !TableHasName(newPurses.get(), purse) && !TextInList(askedPurses, purse)) {
                askedPurses.append(purse);
                const QString question =
                    T(ModelTexts::NoPurseInNewBase) + Quoted(purse) + QLatin1Char('\n') + T(ModelTexts::AddQuestion);
                if (ModelMessages().Confirm(question, true) && CopyPurseRow(oldPurses.get(), purse, newPurses.get()))
                    SaveTo(newPurses.get(), newPursePath);
            }
        }
        if (!allRows && (userCol < 0 || ReadField(row, userCol) != user)) {
            ++i;
            continue;
        }
        CopyRowTo(row, newTable.get());
        if (isDolg) {
            int32_t oldIndex = -1;
            ParseRepaymentIndex(ReadField(row, DolgRepaymentField), oldIndex);
            int32_t newIndex = 0;
            while (usedIndices.contains(newIndex) || IsExistingFile(JoinPath(newFolder, RepaymentName(newIndex))))
                ++newIndex;
            usedIndices.insert(newIndex);
            WriteField(newTable->GetRow(newTable->RowCount() - 1), DolgRepaymentField, QString::number(newIndex));
            const QString from = oldIndex >= 0 ? JoinPath(oldFolder, RepaymentName(oldIndex)) : QString();
            if (!from.isEmpty() && IsExistingFile(from))
                repayments.push_back({from, RepaymentName(newIndex)});
        }
        oldTable->DeleteRow(i);
        moved = true;
    }
    if (!moved)
        return true;

    // The repayment tables are copied first; nothing refers to the copies
    // until the debts table of the new base is written.
    QStringList created;
    for (const TRepaymentMove& m : repayments) {
        auto rows = MakeRef<TMemTable>();
        QString to;
        const bool copied = !IsHeld(m.From) && LoadSucceeded(LoadInto(rows.get(), m.From)) &&
                            EnsureTableFile(newFolder, m.ToName, to) && (created.append(to), SaveTo(rows.get(), to));
        if (!copied) {
            DeleteFiles(created);
            ReportMoveFailure(table, ModelTexts::RowsStayInOldBase);
            return false;
        }
    }

    if (!SaveTo(newTable.get(), newPath)) {
        DeleteFiles(created);
        ReportMoveFailure(table, ModelTexts::RowsStayInOldBase);
        return false;
    }
    if (!SaveTo(oldTable.get(), oldPath)) {
        // The rows are in both files now: the new base gets its file back.
        if (SaveTo(formerNew.get(), newPath)) {
            DeleteFiles(created);
            ReportMoveFailure(table, ModelTexts::RowsStayInOldBase);
        } else {
            ReportMoveFailure(table, ModelTexts::RowsInBothBases);
        }
        return false;
    }
    // The old base no longer refers to the moved repayment tables.
    for (const TRepaymentMove& m : repayments)
        FileAPI().DeleteFile(m.From);
    return true;
}

// ---------------------------------------------------------------------------
// Renaming

void TSaveLoadBaseClass::RenameUserInTables(const QString& oldName, const QString& newName, bool baseIsName,
                                            bool updateCaption, const QString& base)
{
    if (oldName == newName || !IsNotBlank(oldName))
        return;
    TMyType& my = MyType();
    if (oldName == my.UserName && updateCaption) {
        my.UserName = newName;
        my.TitleText = newName;
        if (ISaveLoadHooks* hooks = Hooks())
            hooks->SetMainCaption(hooks->ProgramTitle() + T(ModelTexts::CaptionUser) + newName);
    }
    const bool current = baseIsName ? base == my.BaseName : base == my.BaseFolder;
    if (current)
        for (TDataGrid* view : my.OperationViews())
            ReplaceInColumn(oldName, newName, *view, view->ColCount() - 1);

    QString folder = base;
    if (baseIsName && !BaseFolderPath(base, folder))
        folder.clear();
    if (!folder.isEmpty())
        for (const char16_t* table : UserTables)
            RenameUserInTableFile(folder, T(table), oldName, newName);

    if (TDataGrid* shown = my.CurrentView())
        if (IsOperationTag(shown->Tag))
            shown->Repaint();
}

bool TSaveLoadBaseClass::RenameUserInTableFile(const QString& folder, const QString& table, const QString& oldName,
                                               const QString& newName)
{
    const int col = UserColumn(table);
    QString path;
    if (col < 0 || !EnsureTableFile(folder, table, path) || IsHeld(path))
        return false;
    auto rows = MakeRef<TMemTable>();
    if (!LoadSucceeded(LoadInto(rows.get(), path)))
        return false;  // never written back from a part
    int changed = 0;
    for (int32_t i = 0; i < rows->RowCount(); ++i) {
        TTableRow* row = rows->GetRow(i);
        if (ReadFieldCount(row) > col && ReadField(row, col) == oldName) {
            WriteField(row, col, newName);
            ++changed;
        }
    }
    return changed == 0 || SaveTo(rows.get(), path);
}
