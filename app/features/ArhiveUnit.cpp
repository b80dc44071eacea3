#include "ArhiveUnit.h"


#include "AmountText.h"
#include "AutoCopyNames.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "ModelMessages.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "Operations_Table_Grid_Unit.h"
#include "PathBaseUnit.h"
#include "SaveLoadBase.h"
#include "UserLogic.h"

#include "kdFileUnzipper.h"
#include "kdFileZipper.h"
#include "kdMemTable.h"
#include "kdTempManager.h"
#include "wpExceptions.h"
#include "winFileAPI.h"
#include "wpFileStream.h"
#include "wpFileUtils.h"
#include "wpFolders.h"
#include "wpStringUtils.h"
#include "wpSystemReasons.h"
#include "wpSystemFolders.h"
#include "winFileDialogs.h"
#include "vclForms.h"
#include "kdTextLiteral.h"
#include "wpZipArchiver.h"

#include <QDirIterator>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

QString Quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString Lines(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n'));
}

const QString InfoFileName = QStringLiteral("arviveInfo");
const QString SaveMark = QStringLiteral("Save");
constexpr int UserNameCol = 0;
constexpr int UserBaseCol = 1;
constexpr int UserTypeCol = 2;
// More than a household base ever holds: an archive that would unpack to
// more is refused before anything of it is unpacked.
constexpr int64_t RestoreSizeLimit = int64_t(256) * 1024 * 1024;

struct TArhiveState {
    TArhiveType Instance;
    int Starts = 0;
    QString SavedBaseName;      // the base on show when the restore began
    QString RestoredUserName;   // the user named by a restore
    QString UnpackReason;       // why the last unpack failed, when the system said why
    QStringList RefusalLines;   // why the last archive was refused, when it was the archive's fault
    QString RestoreTarget;      // the folder the archive being checked goes to
    QStringList RestoreNotes;   // what the last restore's box adds: tables it lacked, what was kept aside
    QString WriteReason;        // why the last archive was not written, when the system said why
    QStringList Lacking;        // the tables the last archive written lacks ...
    QStringList LackingReasons;  // ... and why each
    // While set (by the close's copy), the file the next archive goes to,
    // chosen once it is known which tables it lacks (their names relative
    // to the base folder); empty: no file may take it (WriteReason says why).
    std::function<QString(const QStringList& lacking)> PickFile;
    QString WrittenFile;  // the file the last archive was written to
};

TArhiveState* GState = nullptr;

// "Архив не был восстановлен", always with why: the system's reason, or
// what was wrong with the archive.
QString NotRestoredText()
{
    QStringList lines{T(ModelTexts::ArchiveWasNotRestored)};
    if (GState && !GState->UnpackReason.isEmpty())
        lines << T(ModelTexts::ReasonWord) + GState->UnpackReason;
    else if (GState && !GState->RefusalLines.isEmpty())
        lines << GState->RefusalLines;
    else
        lines << T(ModelTexts::ReasonWord) + T(ModelTexts::ArchiveNotUnpackedReason);
    return lines.join(QLatin1Char('\n'));
}

// A box of a restore that went through, with what it should know besides.
QString RestoredText(const char16_t* text)
{
    QStringList lines{T(text)};
    if (GState)
        lines << GState->RestoreNotes;
    return lines.join(QLatin1Char('\n'));
}

TArhiveState& State()
{
    KD_ASSERT(GState != nullptr, "ArhiveUnit not started");
    return *GState;
}

IArhiveHost* Host()
{
    return &::Host<IArhiveHost>();
}

bool IsBlankText(const QString& s)
{
    return !OperationsWithNumbers().IsNotBlank(s);
}

// The empty entry row back at the end of the views the editors work on.
void ReappendEntryRows()
{
    TMyType& my = MyType();
    if (TDataGrid* current = my.CurrentView(); current && current->Table)
        GeneralClass().AppendRowIfComplete(*current);
    for (TDataGrid* view : my.OperationViews())
        if (view->Table && view != my.CurrentView())
            GeneralClass().AppendRowIfComplete(*view);
}

// The record count and row map of a view after rows were put in or taken out.
void SyncViewRows(TDataGrid& view)
{
    view.RowCount = view.Table ? view.Table->RowCount() : 0;
    view.ResetRowMap(view.RowCount + 1);
    view.SetGridRowCount(view.RowCount + 1);
}

bool IsEmptyRow(const TTableRow* row)
{
    const int32_t n = ReadFieldCount(row);
    for (int32_t i = 0; i < n; ++i)
        if (!ReadField(row, i).trimmed().isEmpty())
            return false;
    return true;
}

// A row of the users view before its empty entry row, which stays last.
void AddUserRow(const QStringList& fields)
{
    TDataGrid& users = MyType().UserView;
    if (users.Tag == 0)
        SetupTableView(users, TagUser);
    users.EnsureStores();
    TMemTable* table = users.Table.get();
    const int32_t n = table->RowCount();
    const bool entryRowLast = n > 0 && IsEmptyRow(table->GetRow(n - 1));
    TTableRow* row = table->InsertRow(entryRowLast ? n - 1 : n);
    row->SetFieldCount(int32_t(std::max<qsizetype>(fields.size(), UserDigestField + 1)));
    for (qsizetype i = 0; i < fields.size(); ++i)
        row->SetField(int32_t(i), fields[i]);
    if (!entryRowLast)
        AppendEmptyRow(table, UserDigestField + 1);
    SyncViewRows(users);
}

QStringList RowFieldList(const TMemTable* table, int32_t row)
{
    QStringList fields;
    const int32_t n = ReadFieldCount(table->GetRow(row));
    for (int32_t i = 0; i < n; ++i)
        fields.append(ReadField(table, row, i));
    return fields;
}

// The table files of a base folder, by their names relative to it: the
// catalog's files and the repayment tables.
bool IsBaseTableFile(const QString& relative)
{
    if (relative == InfoFileName)
        return true;
    for (const TTableCatalogEntry& entry : TableCatalog()) {
        if (!entry.FileName || entry.Shared)
            continue;
        const QString name = QString::fromUtf16(entry.FileName);
        if (entry.Tag == TagVozvrat) {
            if (relative.startsWith(name) && relative.size() > name.size()) {
                bool digits = true;
                for (qsizetype i = name.size(); i < relative.size(); ++i)
                    digits = digits && relative[i].isDigit();
                if (digits)
                    return true;
            }
        } else if (relative == name) {
            return true;
        }
    }
    return false;
}

// The first table file under folder that does not load whole; empty when
// every one does.
QString FirstUnreadableTable(const QString& folder)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(folder.size() + 1);
        if (!IsBaseTableFile(relative))
            continue;
        auto table = MakeRef<TMemTable>();
        TTableLoadResult result = TTableLoadResult::Loaded;
        table->LoadFromFile(path, &result);
        if (!LoadSucceeded(result))
            return relative;
    }
    return QString();
}

// The first folder of tables (the repayments') that stands as something
// else than a folder in an unpacked archive; empty when there is none.
QString FileInTableFolderPlace(const QString& folder)
{
    for (const TTableCatalogEntry& entry : TableCatalog()) {
        if (!entry.FileName || entry.Shared)
            continue;
        const QString name = QString::fromUtf16(entry.FileName);
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            continue;
        TFileStatus status;
        const QString place = name.left(slash);
        if (FileAPI().GetFileStatus(JoinPath(folder, place), status, false) && !status.IsFolder())
            return place;
    }
    return QString();
}

// What a base holds at a table's place that a restore leaves as it is
// because the archive lacks that table; empty when it is a table that loads.
QString HeldInPlace(const QString& path)
{
    TFileStatus status;
    if (!FileAPI().GetFileStatus(path, status, false))
        return T(ModelTexts::LackingMadeEmpty);
    if (status.IsFolder())
        return T(ModelTexts::LackingFolderStays);
    if (!status.IsRegular())
        return T(ModelTexts::LackingNodeStays);
    auto table = MakeRef<TMemTable>();
    TTableLoadResult result = TTableLoadResult::Loaded;
    table->LoadFromFile(path, &result);
    return LoadSucceeded(result) ? QString() : T(ModelTexts::LackingUnreadableStays);
}

// The lines that tell which tables an unpacked archive lacks (of a base's
// fixed set, and the repayments its own debts name: what the restored base
// reads) where the restored base will not have them whole: each with what
// stays in target instead, or that it will be empty. A table the target
// holds whole and keeps is no news.
QStringList LackingTableLines(const QString& unpacked, const QString& target)
{
    QStringList wanted;
    QString debtsFile;
    QString repaymentsFile;  // the repayment tables' name, before the debt's index
    for (const TTableCatalogEntry& entry : TableCatalog()) {
        if (!entry.FileName || entry.Shared || entry.Kinds)
            continue;
        if (entry.Tag == TagVozvrat) {
            repaymentsFile = QString::fromUtf16(entry.FileName);
            continue;
        }
        wanted << QString::fromUtf16(entry.FileName);
        if (entry.Tag == TagDolg)
            debtsFile = wanted.last();
    }
    auto debts = MakeRef<TMemTable>();
    if (!debtsFile.isEmpty() && !repaymentsFile.isEmpty() && debts->LoadFromFile(JoinPath(unpacked, debtsFile)))
        for (int32_t r = 0; r < debts->RowCount(); ++r) {
            int32_t index;
            if (ParseRepaymentIndex(ReadField(debts.get(), r, DolgRepaymentField), index))
                wanted << repaymentsFile + QString::number(index);
        }
    wanted.removeDuplicates();
    std::sort(wanted.begin(), wanted.end());
    const bool intoBase = !target.isEmpty() && IsExistingFolder(target);
    QStringList lines;
    for (const QString& name : wanted) {
        TFileStatus status;
        if (FileAPI().GetFileStatus(JoinPath(unpacked, name), status, false) && status.IsRegular())
            continue;
        const QString held = intoBase ? HeldInPlace(JoinPath(target, name)) : T(ModelTexts::LackingMadeEmpty);
        if (!held.isEmpty())
            lines << Quoted(name) + QStringLiteral(" — ") + held;
    }
    if (!lines.isEmpty()) {
        lines.prepend(T(ModelTexts::RestoredCopyLacks));
        lines << T(ModelTexts::RestoreCopyThatHoldsThem);
    }
    return lines;
}

// Reads the file whole, as the tables are read (a FIFO, a device or a folder
// is refused at the open, nothing waits): 0 when every byte was read, else
// why not (errno). With bytes, they are kept, and no more than a restore
// takes (EFBIG beyond).
int ReadWhole(const QString& path, QByteArray* bytes)
{
    if (bytes)
        bytes->clear();
    try {
        RefPtr<TFileStream> file = TFileStream::CreateWithMode(path, OPEN_EXISTING, FILE_SHARE_READ, GENERIC_READ);
        if (!bytes) {
            constexpr int32_t Chunk = 1 << 16;
            std::unique_ptr<char[]> buffer(new char[Chunk]);
            while (file->Read(buffer.get(), Chunk - 1, Chunk, 0) > 0) {}
            return 0;
        }
        const int64_t size = file->GetSize();
        if (size < 0 || size > RestoreSizeLimit)
            return EFBIG;
        // One byte past the size: a file that grew since is read to its end
        // or refused, never cut.
        bytes->resize(qsizetype(size) + 1);
        qsizetype used = 0;
        for (;;) {
            if (used == bytes->size()) {
                if (bytes->size() > RestoreSizeLimit) {
                    bytes->clear();
                    return EFBIG;
                }
                bytes->resize(std::min<qsizetype>(bytes->size() * 2, RestoreSizeLimit + 1));
            }
            const int32_t n =
                file->Read(bytes->data() + used, int32_t(bytes->size() - used) - 1, int32_t(bytes->size() - used), 0);
            if (n <= 0)
                break;
            used += n;
        }
        bytes->resize(used);
        return 0;
    } catch (const std::exception& e) {
        if (bytes)
            bytes->clear();
        const int code = SystemErrorCodeOf(e);
        return code != 0 ? code : EIO;
    } catch (...) {
        if (bytes)
            bytes->clear();
        return EIO;
    }
}

// What an archive of a base folder is made of beyond its plain files, and
// what it lacks.
struct TArchivePlan {
    QStringList Lacking;  // full paths, each with its reason below
    QStringList Reasons;
    QStringList Skip;  // of Lacking, those that stay out (the damaged tables' new files go in)
    // Tables whose file is a link to a plain file: the program reads and
    // writes the table through it, so the copy holds its bytes under the
    // table's own name.
    QHash<QString, QByteArray> Linked;

    // A file named already (a damaged table's new file) keeps its reason.
    void LeaveOut(const QString& path, const QString& reason)
    {
        if (!Lacking.contains(path)) {
            Lacking << path;
            Reasons << reason;
        }
        Skip << path;
    }
};

// One folder of PlanArchive, and the folders in it.
void PlanFolder(const QString& baseFolder, const QString& folder, TArchivePlan& plan)
{
    std::vector<TFileDetails> entries;
    try {
        EnumerateFolder(nullptr, folder, QStringLiteral("*.*"),
                        [&entries](TList*, int32_t, const TFileDetails& details, bool&) {
                            entries.push_back(details);
                            return true;
                        });
    } catch (const std::exception& e) {
        // The base folder itself: the zipper says why it could not list it.
        if (folder != baseFolder) {
            const int code = SystemErrorCodeOf(e);
            plan.LeaveOut(folder, RussianSystemReason(code != 0 ? code : EIO));
        }
        return;
    }
    for (const TFileDetails& entry : entries) {
        const QString path = JoinPath(folder, entry.Name);
        const QString relative = path.mid(baseFolder.size() + 1);
        // Written just now; damaged files set aside stay out of every copy.
        if (relative == InfoFileName || IsKeptAsideName(entry.Name) || plan.Skip.contains(path))
            continue;
        const bool table = IsBaseTableFile(relative);
        TFileStatus status;
        if (!FileAPI().GetFileStatus(path, status, false)) {
            plan.LeaveOut(path, RussianSystemReason(errno != 0 ? errno : EIO));
            continue;
        }
        if (status.IsRegular()) {
            if (const int code = ReadWhole(path, nullptr); code != 0)
                plan.LeaveOut(path, RussianSystemReason(code));
        } else if (status.IsLink()) {
            // Only a table's link is followed, and only to a plain file;
            // other links stay out, unfollowed.
            if (!table)
                continue;
            if (QByteArray bytes; ReadWhole(path, &bytes) == 0)
                plan.Linked.insert(path, bytes);
            else
                plan.LeaveOut(path, T(ModelTexts::LinkNotCopied));
        } else if (status.IsFolder() && !table) {
            PlanFolder(baseFolder, path, plan);
        } else {
            // A folder in a table's place, a FIFO, a device: never read.
            plan.LeaveOut(path, RussianSystemReason(status.IsFolder() ? EISDIR : ENXIO));
        }
    }
}

// What an archive of baseFolder cannot hold, and why: the tables the session
// did not read (held, or damaged and kept aside), and every file that cannot
// be read now, whatever it is (a table not loaded, the settings, a file of the
// user's, a folder that cannot be listed), or that stands in a table's place
// and is no plain file (a FIFO, a device, a folder, a link to any of them).
// Each is left out and named; the copy is made of the rest. A table's link to
// a plain file is read (never any other link).
TArchivePlan PlanArchive(const QString& baseFolder)
{
    TArchivePlan plan;
    UnreadTablesIn(baseFolder, plan.Lacking, plan.Reasons);
    for (const QString& path : plan.Lacking)
        if (IsHeldFile(path))
            plan.Skip << path;
    PlanFolder(baseFolder, baseFolder, plan);
    return plan;
}

// Whether an existing copy may give way to one that lacks the tables named
// (relative to the base folder): only when it holds none of them either, so
// nothing it holds is lost. A copy whose directory cannot be read whole is
// kept.
bool HoldsNoneOf(const QString& archive, const QStringList& lacking)
{
    try {
        RefPtr<TZipArchive> zip = MakeRef<TZipArchive>();
        zip->SetCaseSensitiveNames(true);
        zip->SetCallBack(MakeRef<TDefaultCallBack>());
        zip->SetStream(TFileStream::CreateWithMode(archive, OPEN_EXISTING, FILE_SHARE_READ, GENERIC_READ));
        zip->ReadDirectory();
        const TZipStructure& s = *zip->Structure();
        if (s.Recovered)
            return false;
        for (const RefPtr<TZipItem>& item : s.Items)
            for (const QString& name : lacking)
                if (item->StoredName == name || item->StoredName.startsWith(name + QLatin1Char('/')))
                    return false;
        return true;
    } catch (...) {
        return false;
    }
}

// The library's save or open dialog for archives, over the main window.
template <class TDialog>
RefPtr<TDialog> ArchiveDialog(const QString& title)
{
    auto dialog = MakeRef<TDialog>(WindowOfWidget(MyTypeUi().MainForm.data()));
    dialog->SetTitle(title);
    dialog->SetDefaultExt(QStringLiteral("*.zip"));
    dialog->SetFilter(QStringLiteral("Archive files (*.zip)|*.zip"));
    dialog->SetFilterIndex(1);
    return dialog;
}

// An open dialog in the automatic copies' folder, whatever folder the last
// dialog was in. It lists the copies newest day first, each day's whole copy
// before those beside it (which lack tables, and whose names sort before
// it), and its name field proposes the newest day's whole copy; with none,
// it shows every file there.
void StartInAutoCopies(TOpenDialog& dialog, const QString& folder)
{
    dialog.SetInitialDir(folder);
    dialog.SetFileOrder(ListedBefore);
    QString proposed = QStringLiteral("*.*");
    for (const QString& name : SortedCopies(QDir(folder).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden))) {
        bool beside = false;
        CopyDay(name, &beside);
        if (!beside) {
            proposed = name;
            break;
        }
    }
    dialog.SetFileName(JoinPath(folder, proposed));
    dialog.SetOptions(dialog.Options() | ofNoChangeDir);
}

} // namespace

// ---------------------------------------------------------------------------
// Folders and names

QString TArhiveType::TodayCopyName()
{
    // DateText gives dd.MM.yyyy whatever the locale.
    const QString d = DateText(TodayDate());
    return d.mid(6, 4) + QLatin1Char('-') + d.mid(3, 2) + QLatin1Char('-') + d.mid(0, 2);
}

QString TArhiveType::GetAutoCopyFolder()
{
    const QString& baseName = MyType().BaseName;
    const QString appData = GetAppDataFolder(true, false);
    if (appData.isEmpty() || !PathBase().IsBaseFolderName(baseName))
        return QString();
    const QString folder = JoinPath(JoinPath(appData, QStringLiteral("HestovarCopy")), baseName);
    return CreateFolderPath(folder) ? folder : QString();
}

QString TArhiveType::SideFolderFor(const QString& archiveFile) const
{
    // In a work folder of our own in the program's temporary folder: the
    // archive's folder may be one we may only read, and a check that a
    // killed run left behind is removed there by the next start.
    (void)archiveFile;
    const QString work = CreateTempFolder(false);
    return work.isEmpty() ? QString() : JoinPath(work, QStringLiteral("MyArviveInfo"));
}

int32_t TArhiveType::FindRowByColumn(const TMemTable* table, int column, const QString& text) const
{
    return ::FindRowByColumn(table, column, text);
}

// ---------------------------------------------------------------------------
// Writing archives

bool TArhiveType::WriteArchive(const QString& archiveFile, const QString& folder, const QString& baseName,
                               const QString& userName, bool quiet, bool saveFirst, QStringList failedSaves,
                               QString saveReason)
{
    (void)folder;  // the zipper makes its temporary file beside the archive itself
    TMyType& my = MyType();
    if (saveFirst) {
        TSaveFailureCollector collect;
        GeneralUi().HideEditors();
        SaveLoadBase().SaveAllTables();
        ReappendEntryRows();
        failedSaves = collect.Failures();
        saveReason = collect.Reason();
    }

    QString baseFolder;
    QString error;
    int errorCode = 0;
    bool written = PathBase().BaseFolderOf(my.DataRoot, baseName, baseFolder) && IsExistingFolder(baseFolder);
    if (written) {
        // The users of this base go with it, and who made the copy.
        auto info = MakeRef<TMemTable>();
        QString usersPath;
        if (SaveLoadBase().TablePath(QStringLiteral("user"), true, usersPath))
            info->LoadFromFile(usersPath);
        for (int32_t i = info->RowCount() - 1; i >= 0; --i)
            if (ReadField(info.get(), i, UserBaseCol) != baseName)
                info->DeleteRow(i);
        TTableRow* save = AppendEmptyRow(info.get(), 4);
        WriteField(save, 0, SaveMark);
        WriteField(save, 1, userName);
        WriteField(save, 2, baseName);
        written = info->SaveToFile(JoinPath(baseFolder, InfoFileName), {}, &error);
    }
    QStringList lacking;
    QStringList lackingReasons;
    QString target = archiveFile;
    QString why;
    TArchivePlan plan;
    if (written) {
        plan = PlanArchive(baseFolder);
        lacking = plan.Lacking;
        lackingReasons = plan.Reasons;
        if (State().PickFile) {
            QStringList names;
            for (const QString& path : lacking)
                names << path.mid(baseFolder.size() + 1);
            target = State().PickFile(names);
            written = !target.isEmpty();
            if (!written)
                why = State().WriteReason;
        }
    }
    if (written) {
        const QStringList& skip = plan.Skip;
        const QHash<QString, QByteArray>& linked = plan.Linked;
        auto zipper = MakeRef<TFileZipper>();
        zipper->Exclude = [&skip](const QString& path) {
            // Damaged files set aside stay where they are, out of every copy.
            if (IsKeptAsideName(ExtractLastName(path)))
                return true;
            // What was not read is not copied: the copy holds what the
            // session knows, and a FIFO or a device is never read at all.
            for (const QString& held : skip)
                if (path == held || path.startsWith(held + QLatin1Char('/')))
                    return true;
            TFileStatus status;
            return FileAPI().GetFileStatus(path, status, false) && !status.IsRegular() && !status.IsFolder();
        };
        // A table's link to a plain file goes in with the bytes read above;
        // every other link stays out, unfollowed.
        zipper->LinkContents = [&linked](const QString& path, QByteArray& bytes) {
            const auto found = linked.constFind(path);
            if (found == linked.constEnd())
                return false;
            bytes = *found;
            return true;
        };
        written = zipper->ZipFolder(target, baseFolder, false);
        error = zipper->LastError();
        errorCode = zipper->LastErrorCode();
    }
    if (!written) {
        lacking.clear();
        lackingReasons.clear();
    }
    State().Lacking = lacking;
    State().LackingReasons = lackingReasons;
    State().WrittenFile = written ? target : QString();
    // The system's reason, not the name of the temporary file it failed on.
    if (why.isEmpty())
        why = errorCode != 0 ? RussianSystemReason(errorCode) : RussianSystemReasonIn(error);
    State().WriteReason = written ? QString() : why;
    if (quiet)
        return written;
    // One box for all of it: the tables that were not saved and the archive.
    QStringList lines;
    if (!written) {
        lines << T(ModelTexts::ArchiveWriteFailed) + Quoted(archiveFile);
        if (!why.isEmpty())
            lines << T(ModelTexts::ReasonWord) + why;
        else if (!error.isEmpty())
            lines << error;
    }
    // The reason once: the saves' own only when the archive gave none.
    lines << SaveFailureLines(failedSaves, why.isEmpty() ? saveReason : QString());
    const bool failed = !lines.isEmpty();
    if (!lacking.isEmpty())
        lines << T(ModelTexts::ArchiveLacksTables) << FailureListLines(lacking, lackingReasons);
    if (failed)
        ModelMessages().ShowError(Lines(lines));
    else if (!lines.isEmpty())
        ModelMessages().ShowInfo(Lines(lines));
    return written;
}

void TArhiveType::BackupBase()
{
    TMyType& my = MyType();
    QStringList failedSaves;
    QString saveReason;
    {
        // Everything the archive holds is written once, here: the archive is
        // then made from the files as they stand. Failures are told once.
        TSaveFailureCollector collect;
        GeneralUi().HideEditors();
        SaveLoadBase().SaveAllTables();
        failedSaves = collect.Failures();
        saveReason = collect.Reason();
    }

    RefPtr<TSaveDialog> dialog = ArchiveDialog<TSaveDialog>(T(ModelTexts::BackupTitle) + Quoted(my.BaseName));
    dialog->SetFileName(TodayCopyName());
    if (!dialog->Execute() || dialog->FileName().isEmpty()) {
        ReappendEntryRows();
        ReportSaveFailures(failedSaves, saveReason);
        return;
    }
    const QString file = dialog->FileName();
    // The old archive is not deleted here: the new one replaces it only once
    // it has been written whole.
    if (IsExistingFile(file) &&
        !ModelMessages().Confirm(Lines({T(ModelTexts::ArchiveExists), T(ModelTexts::ReplaceQuestion)}), false)) {
        ReappendEntryRows();
        ReportSaveFailures(failedSaves, saveReason);
        return;
    }
    WriteArchive(file, ExtractFolder(file), my.BaseName, my.UserName, false, false, failedSaves, saveReason);
    ReappendEntryRows();
}

bool TArhiveType::AutoCopyOnClose(bool saveFirst, QString* reason, QStringList* lacking, QStringList* lackingReasons,
                                  QString* besideFile)
{
    TMyType& my = MyType();
    if (lacking)
        lacking->clear();
    if (lackingReasons)
        lackingReasons->clear();
    if (besideFile)
        besideFile->clear();
    if (saveFirst) {
        GeneralUi().HideEditors();
        SaveLoadBase().SaveAllTables();
        ReappendEntryRows();
    }
    if (reason)
        reason->clear();
    // A base whose folder was not read is held whole: what the window shows
    // is not the base, and a copy of it would push a real one out.
    if (BaseNotRead())
        return true;
    errno = 0;
    const QString folder = GetAutoCopyFolder();
    if (folder.isEmpty()) {
        if (reason && errno != 0)
            *reason = RussianSystemReason(errno);
        return false;
    }
    const QString day = TodayCopyName();
    const QString name = CopyNameOfDay(day, 0);
    const QString file = JoinPath(folder, name);
    // Today's copy first: the older copies go only once there is a new one.
    // They are then pruned as if before it was written: the 30 newest stay,
    // plus today's when it is the day's first.
    const bool firstToday = !IsExistingFile(file);
    // A whole copy replaces the day's copy. One without some tables never
    // replaces a copy that holds any of them (it may be the only one that
    // does): it goes beside it, under a name of its own.
    State().PickFile = [&](const QStringList& missing) {
        if (missing.isEmpty())
            return file;
        for (int i = 0; i <= MaxCopiesBeside; ++i) {
            const QString candidate = JoinPath(folder, CopyNameOfDay(day, i));
            TFileStatus status;
            if (!FileAPI().GetFileStatus(candidate, status, false))
                return candidate;  // a free name
            if (status.IsRegular() && HoldsNoneOf(candidate, missing))
                return candidate;
        }
        State().WriteReason = T(ModelTexts::TooManyCopiesBeside);
        return QString();
    };
    const bool written = WriteArchive(file, folder, my.BaseName, my.UserName, true, false);
    State().PickFile = nullptr;
    if (!written) {
        if (reason)
            *reason = State().WriteReason;
        return false;
    }
    if (lacking)
        *lacking = State().Lacking;
    if (lackingReasons)
        *lackingReasons = State().LackingReasons;
    if (besideFile && State().WrittenFile != file)
        *besideFile = State().WrittenFile;
    OperationsWithNumbers().DeleteOldestFiles(folder, firstToday ? name : QString());
    return true;
}

// ---------------------------------------------------------------------------
// Restoring

void TArhiveType::RestoreFromMenu()
{
    GeneralUi().HideEditors();
    if (IArhiveHost* host = Host())
        host->ClearFilters();
    RefPtr<TOpenDialog> dialog = ArchiveDialog<TOpenDialog>(T(ModelTexts::RestoreTitle));
    if (LoadState().DamagedTableFound)
        StartInAutoCopies(*dialog, GetAutoCopyFolder());
    if (!dialog->Execute() || dialog->FileName().isEmpty())
        return;
    const QString file = dialog->FileName();
    if (IsExistingFile(file))
        ReplaceCurrentBase(file);
    else
        ModelMessages().ShowInfo(T(ModelTexts::ArchiveMissing));
}

void TArhiveType::RestoreFromAutoCopy()
{
    RefPtr<TOpenDialog> dialog = ArchiveDialog<TOpenDialog>(T(ModelTexts::RestoreTitle));
    StartInAutoCopies(*dialog, GetAutoCopyFolder());
    if (!dialog->Execute() || dialog->FileName().isEmpty())
        return;
    const QString file = dialog->FileName();
    if (!IsExistingFile(file)) {
        ModelMessages().ShowInfo(T(ModelTexts::ArchiveMissing));
        return;
    }
    State().RestoredUserName.clear();
    ReplaceCurrentBase(file);
    // Only a restore as a new base names a user; the change-user form then
    // asks his password (nobody is logged in without it). After a replace
    // the tables are already loaded, after a refusal nothing changed.
    if (!State().RestoredUserName.isEmpty())
        if (IArhiveHost* host = Host())
            host->ShowChangeUserForm();
}

void TArhiveType::ReplaceCurrentBase(const QString& archiveFile)
{
    TMyType& my = MyType();
    State().SavedBaseName = my.BaseName;
    if (ModelMessages().Confirm(T(ModelTexts::ReplaceCurrentBaseQuestion), false)) {
        if (ModelMessages().Confirm(Lines({T(ModelTexts::CurrentBaseWillGo), T(ModelTexts::NoWayBack)}), false)) {
            QString target;
            if (PathBase().BaseFolderOf(my.DataRoot, State().SavedBaseName, target) &&
                RestoreIntoFolder(archiveFile, target))
                ModelMessages().ShowInfo(RestoredText(ModelTexts::BaseReplaced));
            if (IArhiveHost* host = Host())
                host->ShowPage(PageRashod);
        } else {
            ModelMessages().ShowInfo(T(ModelTexts::RestoreCancelled));
        }
    } else {
        QString name;
        if (AskNewBaseName(name)) {
            if (IsBlankText(name)) {
                ModelMessages().ShowInfo(Lines({T(ModelTexts::RestoredNameEmpty), T(ModelTexts::ArchiveNotRestored)}));
            } else if (const QString why = PathBase().BaseNameError(name); !why.isEmpty()) {
                // The name becomes a folder: nothing is built from a bad one.
                ModelMessages().ShowInfo(Lines({why, T(ModelTexts::ArchiveNotRestored)}));
            } else {
                QString target;
                if (PathBase().BaseFolderOf(my.DataRoot, name, target) && RestoreAsNewBase(archiveFile, target, name))
                    ModelMessages().ShowInfo(RestoredText(ModelTexts::BaseRestored));
            }
        }
    }
    my.BackupTable = nullptr;
}

bool TArhiveType::AskNewBaseName(QString& name)
{
    return Host()->AskNewBaseName(name);
}

bool TArhiveType::RestoreAsNewBase(const QString& archiveFile, const QString& targetFolder, const QString& name)
{
    TMyType& my = MyType();
    // A name that differs from a base's only in case would be a second base
    // the user cannot tell from the first.
    if (!my.BaseUserTable)
        PathBase().LoadBaseList(QStringLiteral("baseuser"));
    for (int32_t i = 0; i < my.BaseUserTable->RowCount(); ++i) {
        const QString other = ReadField(my.BaseUserTable.get(), i, 0);
        if (other != name && CompareWideText(other, name, true) == 0) {
            ModelMessages().ShowInfo(
                Lines({T(ModelTexts::BaseNameCaseTaken) + Quoted(other), T(ModelTexts::ArchiveNotRestored)}));
            return false;
        }
    }
    const bool exists = IsExistingFolder(targetFolder);
    // A base is somebody's once its folder, the bases list or an account
    // names it: a user who is no administrator replaces only her own.
    const bool known = exists || FindRowByColumn(my.BaseUserTable.get(), 0, name) >= 0 ||
                       FindRowByColumn(my.UserView.Table.get(), UserBaseCol, name) >= 0;
    if (known && !my.Administrator && name != my.BaseName) {
        ModelMessages().ShowInfo(
            Lines({T(ModelTexts::OthersBaseReplaced1) + Quoted(name) + T(ModelTexts::OthersBaseReplaced2),
                   T(ModelTexts::ArchiveNotRestored)}));
        return false;
    }
    if (exists &&
        !ModelMessages().Confirm(Lines({T(ModelTexts::BaseExists), T(ModelTexts::ReplaceQuestion)}), false)) {
        ModelMessages().ShowInfo(T(ModelTexts::RestoreCancelled));
        return false;
    }
    // The open base under its own name: its tables in memory would be
    // written over the restored files at the next save, so it is restored
    // and loaded as a restore over the open base is.
    if (name == my.BaseName)
        return RestoreIntoFolder(archiveFile, targetFolder);
    if (!UnpackToSideFolder(archiveFile, targetFolder)) {
        ModelMessages().ShowInfo(NotRestoredText());
        return false;
    }
    // The bases list names the new base only once its folder is whole.
    if (!my.BaseUserTable)
        PathBase().LoadBaseList(QStringLiteral("baseuser"));
    if (FindRowByColumn(my.BaseUserTable.get(), 0, name) < 0) {
        TMemTable* bases = my.BaseUserTable.get();
        int32_t n = bases->RowCount();
        while (n > 0 && ReadField(bases, n - 1, 0).trimmed().isEmpty())
            bases->DeleteRow(--n);
        WriteField(AppendEmptyRow(bases, 1), 0, name);
        AppendEmptyRow(bases, 1);
        QString path;
        if (SaveLoadBase().TablePath(QStringLiteral("baseuser"), true, path)) {
            // Saved without its empty entry row.
            auto saved = MakeRef<TMemTable>();
            for (int32_t i = 0; i < bases->RowCount(); ++i)
                if (!ReadField(bases, i, 0).trimmed().isEmpty())
                    WriteField(AppendEmptyRow(saved.get(), 1), 0, ReadField(bases, i, 0));
            saved->SaveToFile(path);
        }
    }
    AddRestoredUsers(targetFolder, name, known);
    return true;
}

bool TArhiveType::RestoreIntoFolder(const QString& archiveFile, const QString& targetFolder)
{
    if (!UnpackToSideFolder(archiveFile, targetFolder)) {
        ModelMessages().ShowInfo(NotRestoredText());
        return false;
    }
    ReloadAfterRestore();
    return true;
}

namespace {
// Who may restore what: with the users of a restored base, below.
bool MayRestoreArchive();
}  // namespace

bool TArhiveType::UnpackToSideFolder(const QString& archiveFile, const QString& targetFolder)
{
    State().UnpackReason.clear();
    State().RefusalLines.clear();
    State().RestoreNotes.clear();
    // The check tells what the archive lacks against what the target holds now.
    State().RestoreTarget = targetFolder;
    const bool checked = CheckArchive(archiveFile, SideFolderFor(archiveFile));
    State().RestoreTarget.clear();
    return checked && MayRestoreArchive() && UnpackIntoFolder(archiveFile, targetFolder);
}

bool TArhiveType::CheckArchive(const QString& archiveFile, const QString& sideFolder)
{
    TMyType& my = MyType();
    IArhiveHost* host = Host();
    if (host)
        host->ShowWaitPanel(T(ModelTexts::RestoreWait));
    // The unzipper refuses the whole archive on any bad entry or checksum,
    // and one that would unpack to more than a base holds before it unpacks
    // anything.
    RefPtr<TFileUnzipper> unzipper = MakeRef<TFileUnzipper>();
    unzipper->MaxTotalSize = RestoreSizeLimit;
    unzipper->SyncToDisk = false;  // the check is deleted afterwards
    const bool unpacked = !sideFolder.isEmpty() && unzipper->Unzip(archiveFile, sideFolder);
    if (host)
        host->HideWaitPanel();
    bool ok = false;
    const QString info = JoinPath(sideFolder, InfoFileName);
    if (unpacked && IsExistingFile(info)) {
        if (!my.BackupTable)
            my.BackupTable = MakeRef<TMemTable>();
        ok = my.BackupTable->LoadFromFile(info) && my.BackupTable->RowCount() > 0;
    }
    if (!ok) {
        // A disk that is full (or closed to us) is no fault of the archive:
        // the failure's box tells the reason instead.
        const int code = unpacked ? 0 : unzipper->LastErrorCode();
        const QString systemReason = sideFolder.isEmpty() ? RussianSystemReason(EACCES)
                                     : code != 0          ? RussianSystemReason(code)
                                     : unpacked           ? QString()
                                                          : RussianSystemReasonIn(unzipper->LastError());
        if (!systemReason.isEmpty())
            State().UnpackReason = systemReason;
        else if (!unpacked && unzipper->OverLimits())
            State().RefusalLines = QStringList{T(ModelTexts::ArchiveTooLarge)};
        else
            State().RefusalLines = QStringList{T(ModelTexts::NotProgramArchive), T(ModelTexts::OrArchiveDamaged)};
    } else if (const QString bad = FirstUnreadableTable(sideFolder); !bad.isEmpty()) {
        // The base is replaced only by tables that load: one that does not
        // would be reported on every start from then on.
        ok = false;
        State().RefusalLines = QStringList{T(ModelTexts::ArchiveTableUnreadable) + Quoted(bad)};
    } else if (const QString blocked = FileInTableFolderPlace(sideFolder); !blocked.isEmpty()) {
        // Over a base or as a new one alike: a file where the tables' folder
        // belongs would leave those tables nowhere to go.
        ok = false;
        State().RefusalLines = QStringList{T(ModelTexts::ArchiveFileInFolderPlace) + Quoted(blocked) +
                                           T(ModelTexts::ArchiveFileInFolderPlace2)};
    } else if (unzipper->CutShort()) {
        // Only the whole files come back, beside the base's other files: the
        // user decides, told what the cut took (default: nothing restored).
        QStringList lines{T(ModelTexts::ArchiveCutShort)};
        if (!unzipper->LostItems().isEmpty())
            lines << T(ModelTexts::ArchiveLostFiles) + unzipper->LostItems().join(QStringLiteral(", "));
        lines << T(ModelTexts::ArchiveRestoreWhatIsLeft);
        ok = ModelMessages().Confirm(Lines(lines), false);
        if (!ok)
            State().RefusalLines = QStringList{T(ModelTexts::ReasonWord) + T(ModelTexts::RestoreDeclined)};
    }
    if (ok)
        State().RestoreNotes = LackingTableLines(sideFolder, State().RestoreTarget);
    if (!sideFolder.isEmpty()) {
        if (IsExistingFolder(sideFolder))
            DeleteFolderTree(sideFolder);
        ReleaseTempFolder(ExtractFolder(sideFolder));
    }
    return ok;
}

bool TArhiveType::UnpackIntoFolder(const QString& archiveFile, const QString& targetFolder)
{
    // The unzipper builds the new base beside the old one (the archive's
    // files with the base's files the archive lacks) and swaps the two
    // folders in one step: the base is either the old one or the new one.
    RefPtr<TFileUnzipper> unzipper = MakeRef<TFileUnzipper>();
    unzipper->MaxTotalSize = RestoreSizeLimit;
    // Beside the bases a folder a list names is a base, whatever its name.
    unzipper->LeftoverName = IsLeftoverRestoreFolder;
    // The archive's table takes the place of whatever stands there instead
    // (a folder in a table's place): that is kept aside as a damaged table
    // is, and named, so the copy a box points to always goes in.
    unzipper->KeepAsideName = [](const QString& path) { return ExtractLastName(KeptAsideNameFor(path)); };
    if (unzipper->Unzip(archiveFile, targetFolder)) {
        if (GState && !unzipper->KeptAside().isEmpty()) {
            GState->RestoreNotes << T(ModelTexts::RestoreKeptAside);
            for (const auto& [path, kept] : unzipper->KeptAside())
                GState->RestoreNotes << Quoted(path) + T(ModelTexts::RestoreKeptAsideAs) + Quoted(kept);
        }
        // The new folder has been locked since it was made: the data-folder
        // lock takes that lock over, so no other copy can open the base
        // between the swap and the next start.
        const int hold = unzipper->TakeTargetHold();
        if (IArhiveHost* host = Host())
            host->HoldRestoredBase(hold);
        else if (hold >= 0)
            ::close(hold);
        return true;
    }
    if (GState) {
        GState->UnpackReason = unzipper->LastErrorCode() != 0 ? RussianSystemReason(unzipper->LastErrorCode())
                                                              : RussianSystemReasonIn(unzipper->LastError());
        GState->RestoreNotes.clear();
    }
    return false;
}

// ---------------------------------------------------------------------------
// Users of a restored base

namespace {

// The base an archive's info table says it was made of: the "Save" row's.
// An older archive has no such row and holds the base's users only: the
// last one's base. *usersEnd gets the end of the users' rows.
QString ArchivedBaseOf(const TMemTable* info, int32_t* usersEnd)
{
    const int32_t last = info ? info->RowCount() - 1 : -1;
    if (last < 0) {
        *usersEnd = 0;
        return QString();
    }
    if (ReadField(info, last, 0) == SaveMark) {
        *usersEnd = last;
        return ReadField(info, last, 2);
    }
    *usersEnd = last + 1;
    return ReadField(info, last, UserBaseCol);
}

bool HasAccount(const TMemTable* users, const QString& name, const QString& base)
{
    if (users && !IsBlankText(name))
        for (int32_t i = 0; i < users->RowCount(); ++i)
            if (ReadField(users, i, UserNameCol) == name && ReadField(users, i, UserBaseCol) == base)
                return true;
    return false;
}

// name when no account has it, else the first of name(1), name(2)... free.
QString FreeUserName(const TMemTable* users, const QString& name)
{
    QString unique = name;
    for (int k = 1; FindRowByColumn(users, UserNameCol, unique) >= 0; ++k)
        unique = name + QLatin1Char('(') + QString::number(k) + QLatin1Char(')');
    return unique;
}

// Why the user logged in may not restore the archive whose info table is
// info; empty when she may. An administrator restores any archive. Anyone
// else only one of her own base, whichever road she takes: the automatic
// copies of every base lie where her dialog reaches, and her password is
// all that keeps the other bases from her. Her own base's archive names it,
// and one of the accounts it holds for it is one of that base's accounts
// here: a base deleted and later made again under the same name (or one of
// another data folder) is another household member's. An archive that names
// no base is nobody's.
QString ArchiveRightsError(const TMemTable* info)
{
    TMyType& my = MyType();
    if (my.Administrator)
        return QString();
    int32_t usersEnd = 0;
    const QString base = ArchivedBaseOf(info, &usersEnd);
    QStringList lines;
    if (IsBlankText(base)) {
        lines << T(ModelTexts::ArchiveNamesNoBase);
    } else if (base != my.BaseName) {
        lines << T(ModelTexts::ArchiveOfOtherBase) + Quoted(base) + QLatin1Char('.');
    } else {
        const TMemTable* users = my.UserView.Table.get();
        for (int32_t i = 0; i < usersEnd; ++i)
            if (ReadField(info, i, UserBaseCol) == base && HasAccount(users, ReadField(info, i, UserNameCol), base))
                return QString();
        lines << T(ModelTexts::ArchiveOfNamesake) + Quoted(base) + QLatin1Char('.');
    }
    lines << T(ModelTexts::OwnArchivesOnly) + Quoted(my.BaseName) + QLatin1Char('.')
          << T(ModelTexts::AskAdministratorToRestore);
    return Lines(lines);
}

// Checked on every road a restore takes, once the archive's info table is
// read and before anything is replaced; the refusal is the restore's reason.
bool MayRestoreArchive()
{
    const QString why = ArchiveRightsError(MyType().BackupTable.get());
    if (!why.isEmpty())
        State().UnpackReason = why;
    return why.isEmpty();
}

// An archive's accounts whose names a user could not type (UserNameError)
// would stand beside the real accounts as look-alikes: each joins under its
// name without those characters (numbered when that is taken), or not at
// all when nothing visible is left. One box tells them all.
class TIncomingAccounts {
public:
    // The name the account joins under: name itself when it could be typed
    // (the caller resolves clashes as for any name); empty when it does not join.
    QString JoinName(const QString& name, const TMemTable* users)
    {
        const QString visible = IncomingUserName(name);
        if (visible == name)
            return name;
        const QString shown = T(ModelTexts::UserWord) + Quoted(InvisibleCharsShown(name));
        if (visible.isEmpty()) {
            FLines << shown + T(ModelTexts::AccountNotJoined) + QLatin1Char('.');
            return QString();
        }
        const QString unique = FreeUserName(users, visible);
        FLines << shown + T(ModelTexts::AccountJoinsAs) + Quoted(unique) + QLatin1Char('.');
        return unique;
    }
    void Tell() const
    {
        if (!FLines.isEmpty())
            ModelMessages().ShowInfo(Lines(QStringList{T(ModelTexts::ArchiveAccountsInvisible)} + FLines));
    }

private:
    QStringList FLines;
};

}  // namespace

void TArhiveType::RenameUserInTables(const QString& baseFolder, const QString& oldName, const QString& newName)
{
    // The restored base is a folder of its own: only its files change.
    SaveLoadBase().RenameUserInTables(oldName, newName, false, false, baseFolder);
}

void TArhiveType::ResolveUserClash(const QString& name, QString& uniqueName)
{
    const TMemTable* users = MyType().UserView.Table.get();
    const int32_t found = FindRowByColumn(users, UserNameCol, name);
    uniqueName = FreeUserName(users, name);
    if (found < 0)
        return;
    ModelMessages().ShowInfo(Lines({T(ModelTexts::UserWord) + Quoted(name),
                                    T(ModelTexts::ExistsInBase) + Quoted(ReadField(users, found, UserBaseCol)) +
                                        QLatin1Char('.'),
                                    T(ModelTexts::UserNameWord) + Quoted(name) + T(ModelTexts::InRestored),
                                    T(ModelTexts::BaseRenamedTo) + Quoted(uniqueName) + QLatin1Char('.')}));
}

void TArhiveType::AddRestoredUsers(const QString& restoredFolder, const QString& newBaseName, bool replacedBase)
{
    TMyType& my = MyType();
    auto info = MakeRef<TMemTable>();
    if (!info->LoadFromFile(JoinPath(restoredFolder, InfoFileName)) || info->RowCount() == 0)
        return;
    int32_t last = 0;
    const QString savedBase = ArchivedBaseOf(info.get(), &last);
    // A base that was there keeps its accounts; only those of the archive's
    // own base may join it: an account never gets a base its user could not
    // open before.
    if (replacedBase && savedBase != newBaseName)
        last = 0;
    QString handled;
    TIncomingAccounts incoming;
    for (int32_t i = 0; i < last; ++i) {
        if (ReadField(info.get(), i, UserBaseCol) != savedBase)
            continue;
        const QString name = ReadField(info.get(), i, UserNameCol);
        if (IsBlankText(name))
            continue;
        const int32_t present = FindRowByColumn(my.UserView.Table.get(), UserNameCol, name);
        if (replacedBase && present >= 0 && ReadField(my.UserView.Table.get(), present, UserBaseCol) == newBaseName)
            continue;  // the same account: it stays as it is
        QString unique = incoming.JoinName(name, my.UserView.Table.get());
        if (unique.isEmpty())
            continue;
        if (unique == name)
            unique = FreeUserName(my.UserView.Table.get(), name);
        if (unique != name)
            RenameUserInTables(restoredFolder, name, unique);
        // Brought in by an ordinary user, an account gets no more rights than his.
        const QString type = my.Administrator ? ReadField(info.get(), i, UserTypeCol) : T(ModelTexts::UserTypeOrdinary);
        AddUserRow({unique, newBaseName, type, ReadField(info.get(), i, UserDigestField)});
        handled = unique;
    }
    // The users of the new base are kept at once, not at the next save.
    SaveLoadBase().SaveTable(my.UserView, QStringLiteral("user"));
    incoming.Tell();
    State().RestoredUserName = handled;
    if (!LoadState().DamagedTableFound)
        if (IArhiveHost* host = Host())
            host->ShowChangeUserForm();
}

void TArhiveType::RestoreUsers(const QString& loggedInUser, const QString& savedBaseName)
{
    // The users of the archive are merged into the users there are now:
    // accounts are never deleted (those made since the archive stay), an
    // account the base has keeps its password and rights, and the logged-in
    // user stays who he is with the rights he had. Only a password typed at
    // a log-in changes that; an archive is anybody's file.
    (void)loggedInUser;
    TMyType& my = MyType();
    TDataGrid& users = my.UserView;
    if (users.Tag == 0)
        SetupTableView(users, TagUser);
    users.EnsureStores();
    const TMemTable* info = my.BackupTable.get();
    if (!info || info->RowCount() == 0)
        return;

    int32_t last = 0;
    const QString archivedBase = ArchivedBaseOf(info, &last);

    QString baseFolder;
    PathBase().BaseFolderOf(my.DataRoot, savedBaseName, baseFolder);
    bool added = false;
    // The accounts of an archive made of another base could not open this
    // one: they do not join it.
    if (archivedBase != savedBaseName)
        last = 0;
    TIncomingAccounts incoming;
    for (int32_t i = 0; i < last; ++i) {
        if (ReadField(info, i, UserBaseCol) != archivedBase)
            continue;
        const QString name = ReadField(info, i, UserNameCol);
        if (IsBlankText(name))
            continue;
        const int32_t present = FindRowByColumn(users.Table.get(), UserNameCol, name);
        if (present >= 0 && ReadField(users.Table.get(), present, UserBaseCol) == savedBaseName)
            continue;  // the same account: it stays as it is
        QString unique = incoming.JoinName(name, users.Table.get());
        if (unique.isEmpty())
            continue;
        if (unique == name)
            ResolveUserClash(name, unique);
        if (unique != name && !baseFolder.isEmpty())
            RenameUserInTables(baseFolder, name, unique);
        QStringList fields = RowFieldList(info, i);
        while (fields.size() <= UserDigestField)
            fields.append(QString());
        fields[UserNameCol] = unique;
        fields[UserBaseCol] = savedBaseName;
        // Brought back by an ordinary user, an account gets no more rights than his.
        if (!my.Administrator)
            fields[UserTypeCol] = T(ModelTexts::UserTypeOrdinary);
        AddUserRow(fields);
        added = true;
    }
    (void)added;
    SaveLoadBase().SaveTable(users, QStringLiteral("user"));
    incoming.Tell();
}

// ---------------------------------------------------------------------------
// Loading the tables again

// Also the reload after a restore from the automatic copies
// (TArhiveType::ReloadBase): the user logged in stays, with his rights; the
// archive's user is not logged in without a password.
void TArhiveType::ReloadAfterRestore()
{
    TMyType& my = MyType();
    LoadState().DrawingSuspended = true;
    GeneralClass().ClearTableFilterFlags();
    RestoreUsers(my.UserName, State().SavedBaseName);
    if (IArhiveHost* host = Host())
        host->ShowPage(PageRashod);
    my.BaseName = State().SavedBaseName;
    QString folder;
    if (PathBase().BaseFolderOf(my.DataRoot, my.BaseName, folder) && IsExistingFolder(folder)) {
        my.BaseFolder = folder;
        // The users were just written; the rest comes from the restored files,
        // which a load may read even where the old ones could not be read.
        ReleaseHeldFiles(folder);
        SaveLoadBase().FreeTables(false);
        my.SwitchCurrentView(nullptr);
        SaveLoadBase().LoadDatabase();
        PathBase().LoadBaseList(QStringLiteral("baseuser"));
        GeneralClass().SyncPurseTotalsTables();
        GeneralClass().ShowPurseTotal(PurseRateField, PurseBalanceField);
        my.SwitchCurrentView(&my.RashodView);
        GeneralClass().ShowTotals(&my.RashodView);
        if (IArhiveHost* host = Host())
            host->TablesReloaded(PageRashod);
    }
    GeneralUi().UpdateCommandsForPage(PageRashod);
    LoadState().DrawingSuspended = false;
}

// ---------------------------------------------------------------------------
// Unit

TArhiveType& ArhiveType()
{
    return State().Instance;
}

QString RestoredUserName()
{
    return GState ? GState->RestoredUserName : QString();
}

void ClearRestoredUserName()
{
    if (GState)
        GState->RestoredUserName.clear();
}

void ArhiveUnit_Initialize()
{
    if (!GState)
        GState = new TArhiveState;
    ++GState->Starts;
}

void ArhiveUnit_Finalize()
{
    if (GState && --GState->Starts == 0) {
        delete GState;
        GState = nullptr;
        SetHost<IArhiveHost>(nullptr);
    }
}
