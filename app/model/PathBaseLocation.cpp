// TPathBase: the location file pathbase.ini and the move of the databases.

#include "DataFolderLock.h"
#include "GeneralUnit.h"
#include "ModelMessages.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "PathBaseUnit.h"
#include "SaveLoadBase.h"

#include "kdFileCopyUtils.h"
#include "kdIniFile.h"
#include "kdMemTable.h"
#include "kdTempManager.h"
#include "kdTextLiteral.h"
#include "winFileAPI.h"
#include "wpFileUtils.h"
#include "wpSystemFolders.h"
#include "wpSystemReasons.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace {

IDatabaseLocationHost& Host()
{
    return ::Host<IDatabaseLocationHost>();
}

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

const QString Section = QStringLiteral("path base");
const QString Key = QStringLiteral("path");

// The copy a move builds beside its place: "BASE.moving-<yyyyMMdd-HHmmss>".
bool IsMovingCopyName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^BASE\\.moving-[0-9]{8}-[0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

// Descriptors closed with their owner: the locks on a move's copy and on
// the bases in it last as long as the move, unless handed to the data-folder
// lock once the copy is in place.
struct TMoveLock {
    int Fd = -1;
    std::vector<int> Bases;
    ~TMoveLock()
    {
        if (Fd >= 0)
            ::close(Fd);
        for (int fd : Bases)
            ::close(fd);
    }

    // The base folders of the whole copy, locked before it takes BASE's
    // name: none of them is free for a moment once there.
    bool LockBases()
    {
        const int listFd = ::openat(Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            return false;
        }
        bool locked = true;
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            // Real folders only: what a link leads to is no part of the copy.
            const int fd = ::openat(Fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (const int error = TDataFolderLock::TryLock(fd)) {
                locked = locked && error != EWOULDBLOCK;
                ::close(fd);
                continue;
            }
            Bases.push_back(fd);
        }
        ::closedir(dir);
        return locked;
    }

    // The copy is BASE now: its locks go to the reserved data folder's.
    void HandOver()
    {
        TDataFolderLock::HoldMadeFolder(std::exchange(Fd, -1));
        for (int fd : Bases)
            TDataFolderLock::HoldMadeFolder(fd);
        Bases.clear();
    }
};

} // namespace

bool TPathBase::CreateHeldFolder(const QString& folder) const
{
    if (folder.isEmpty())
        return false;
    if (IsExistingFolder(folder))
        return true;
    const QString path = RemoveTrailingBackslash(folder);
    const QString parent = ExtractFolder(path, false);
    if (parent.isEmpty() || !CreateHeldFolder(parent))
        return false;
    if (!FileAPI().CreateDirectory(path, nullptr))
        return errno == EEXIST && IsExistingFolder(path);  // made meanwhile by another: not ours to hold
    // Locked at once, what was made itself (no link followed): nothing is
    // written in it before.
    QByteArray native;
    const int fd =
        PathToNative(path, native) ? ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (fd < 0)
        return true;
    if (const int error = TDataFolderLock::TryLock(fd)) {
        ::close(fd);
        return error != EWOULDBLOCK;  // no locks here: nothing to tell apart
    }
    TDataFolderLock::HoldMadeFolder(fd);
    return true;
}

QString TPathBase::DefaultDataRoot() const
{
    const QString data = GetAppDataFolder(true, false);
    return data.isEmpty() ? QString() : JoinPath(data, QStringLiteral("Hestovar"));
}

QString TPathBase::LocationFilePath() const
{
    const QString root = DefaultDataRoot();
    return root.isEmpty() ? QString() : JoinPath(root, QStringLiteral("pathbase.ini"));
}

bool TPathBase::WriteDataRoot(const QString& dataRoot, bool clearFirst) const
{
    const QString path = LocationFilePath();
    if (path.isEmpty() || (!IsExistingFolder(ExtractFolder(path)) && !CreateFolderPath(ExtractFolder(path))))
        return false;
    auto ini = TIniFile::Create();
    TIniLoadResult result = TIniLoadResult::Loaded;
    ini->LoadFromFile(path, &result);
    if (result == TIniLoadResult::Unreadable)
        return false;  // its other lines may still be there
    if (clearFirst)
        ini->Clear();
    ini->WriteString(Section, Key, dataRoot);
    return ini->SaveToFile(path);
}

void TPathBase::LoadBaseList(const QString& fileName) const
{
    TMyType& my = MyType();
    if (!my.BaseUserTable)
        my.BaseUserTable = MakeRef<TMemTable>();
    QString path;
    if (TablePath(TTableFolders{my.DataRoot, my.BaseFolder}, fileName, true, path))
        my.BaseUserTable->LoadFromFile(path);
    else
        my.BaseUserTable->Clear();
    if (my.BaseUserTable->RowCount() == 0)
        WriteField(AppendEmptyRow(my.BaseUserTable.get(), 1), 0, u"Base1");
}

void TPathBase::EndFolderSwitch(bool accepted) const
{
    if (!FSwitchPending)
        return;
    FSwitchPending = false;
    Host().EndDataFolderReservation(accepted);
    TMyType& my = MyType();
    if (accepted) {
        WriteDataRoot(my.DataRoot, false);
        return;
    }
    my.DataRoot = FSwitchFromRoot;
    LoadBaseList(QStringLiteral("baseuser"));
    if (my.UserView.Tag == 0)
        SetupTableView(my.UserView, TagUser);
    SaveLoadBase().LoadTable(my.UserView, QStringLiteral("user"));
}

void TPathBase::ResetOperationTables() const
{
    for (TDataGrid* view : MyType().OperationViews())
        if (view->Table)
            GeneralClass().AppendRowIfComplete(*view);
}

bool TPathBase::MoveDatabases(const QString& folder) const
{
    // Every user's bases move: an administrator's, whatever the menus show.
    if (!GeneralClass().AdministratorOrTold())
        return false;
    TMyType& my = MyType();
    Host().HideEditors();
    SaveLoadBase().SaveBase();
    SaveLoadBase().SaveKindTables();
    SaveLoadBase().SavePurseTable(QStringLiteral("purse"));
    SaveLoadBase().SaveLastUser();

    const QString shown = folder + (folder.endsWith(u'/') ? QStringLiteral("BASE") : QStringLiteral("/BASE"));
    if (!ModelMessages().Confirm(T(ModelTexts::BasesWillLiveIn) + QLatin1Char('\n') + Quoted(shown) +
                                 QLatin1Char('\n') + T(ModelTexts::DoYouConfirm)))
        return false;

    const QString newRoot = CollapseDoubleBackslashes(folder);
    const QString oldRoot = my.DataRoot;
    const bool differ = AddTrailingBackslash(newRoot) != AddTrailingBackslash(oldRoot);
    const QString newBase = JoinPath(newRoot, QStringLiteral("BASE"));
    const QString oldBase = JoinPath(oldRoot, QStringLiteral("BASE"));
    bool replace = false;

    // One data folder, one writer: the new folder is held before anything
    // in it is read or written, and let go again unless the program moves
    // to it (a pending switch keeps it until its log-in ends).
    if (differ && !Host().ReserveDataFolder(newRoot)) {
        ModelMessages().ShowError(T(ModelTexts::FolderUsedBy1) + Quoted(newRoot) + T(ModelTexts::FolderUsedBy2) +
                                  QLatin1Char('\n') + T(ModelTexts::BasesStayIn) + Quoted(oldRoot));
        return false;
    }
    struct TReservation {
        bool Open;
        ~TReservation()
        {
            if (Open)
                Host().EndDataFolderReservation(false);
        }
    } reservation{differ};

    if (differ && IsExistingFile(JoinPath(newBase, QStringLiteral("baseuser")))) {
        if (ModelMessages().Confirm(T(ModelTexts::InChosenFolder) + Quoted(folder) + QLatin1Char('\n') +
                                        T(ModelTexts::BasesAlreadyThere) + QLatin1Char('\n') +
                                        T(ModelTexts::ReplaceWithCurrent),
                                    false)) {
            replace = true;
        } else {
            if (ModelMessages().Confirm(T(ModelTexts::OpenBasesIn) + QLatin1Char('\n') + Quoted(folder) +
                                        QLatin1Char('?'))) {
                GeneralClass().ClearTableFilterFlags();
                GeneralClass().FreeRepaymentTables();
                // The other folder's bases open only after a log-in against
                // its users: until then the location file is not written.
                // TPathBase::SaveDatabaseFolder is done in these two steps:
                // the lists and the log-in form here, the file at
                // EndFolderSwitch once the log-in has succeeded.
                FSwitchFromRoot = oldRoot;
                FSwitchPending = true;
                reservation.Open = false;
                my.DataRoot = newRoot;
                LoadBaseList(QStringLiteral("baseuser"));
                if (my.UserView.Tag == 0)
                    SetupTableView(my.UserView, TagUser);
                SaveLoadBase().LoadTable(my.UserView, QStringLiteral("user"));
                Host().ShowLogInForm();
                Host().ResetPageLayout();
            }
            Host().ResetFilterChoice();
            return false;
        }
    }

    // code: the system's error of the step that failed (0: none known).
    const auto fail = [&](const QString& staging, int code) {
        if (!staging.isEmpty())
            DeleteFolderTree(staging);
        QString text = T(ModelTexts::MoveFailed) + Quoted(newRoot) + QLatin1Char('\n') + T(ModelTexts::BasesStayIn) +
                       Quoted(oldRoot);
        if (code != 0)
            text += QLatin1Char('\n') + T(ModelTexts::ReasonWord) + RussianSystemReason(code);
        ModelMessages().ShowError(text);
        return false;
    };
    int code = 0;
    // A step's result, its errno noted when it failed.
    const auto step = [&code](bool ok) {
        if (!ok && code == 0)
            code = errno;
        return ok;
    };

    if (differ) {
        if (IsSameOrInsideFolder(newBase, oldBase)) {
            ModelMessages().ShowError(T(ModelTexts::MoveIntoItself));
            return false;
        }
        // The copy is built beside its place and renamed into it only when
        // whole: a full disk or a failed copy leaves no half database
        // behind, and the location file still names the old one.
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        const QString staging = newBase + QStringLiteral(".moving-") + stamp;
        // Copies that killed moves left here go first (only those nobody holds).
        RemoveStaleWorkPaths(newRoot, IsMovingCopyName);
        // A BASE folder there without a bases list is merged into: its own
        // files are copied over ours, as they are, so none of them changes.
        const bool present = IsExistingFolder(newBase) || IsExistingFile(newBase);
        const bool merge = present && !replace;
        TMoveLock held;
        const auto lockStaging = [&] {
            QByteArray native;
            if (!PathToNative(staging, native))
                return false;
            held.Fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            return held.Fd >= 0 && LockWorkPath(held.Fd, staging);
        };
        if (!step(CreateFolderPath(staging)) || !step(lockStaging()) ||
            !CopyFolderTree(oldBase, staging, false, false, false, &code) ||
            (merge && !CopyFolderTree(newBase, staging, true, true, true, &code)) || !held.LockBases())
            return fail(staging, code);
        // Bases already there (replaced, or merged into the copy) are swapped
        // out whole, in one step; the swap leaves them under the staging name.
        if (!step(present ? ReplaceFolder(staging, newBase) : MovePath(staging, newBase)))
            return fail(staging, code);
        // One writer for what now stands at BASE, from this moment on.
        held.HandOver();
        if (!step(WriteDataRoot(newRoot, true))) {
            if (present ? !ReplaceFolder(staging, newBase) : !MovePath(newBase, staging))
                ReportAssertion(("The bases could not be put back from " + staging).toStdString(), "PathBaseLocation",
                                __LINE__);
            return fail(staging, code);
        }
        if (present)
            DeleteFolderTree(staging);
    } else if (!step(WriteDataRoot(newRoot, true))) {
        return fail(QString(), code);
    }
    my.DataRoot = newRoot;

    if (differ) {
        Host().ResetFilterChoice();
        if (ModelMessages().Confirm(T(ModelTexts::BasesMovedFrom) + QLatin1Char('\n') + Quoted(oldRoot) +
                                        QLatin1Char('\n') + T(ModelTexts::ToFolder) + Quoted(newRoot) +
                                        QLatin1Char('.') + QLatin1Char('\n') + T(ModelTexts::DeleteFolder) +
                                        Quoted(oldBase) + QLatin1Char('?'),
                                    false))
            DeleteFolderTree(oldBase);
        reservation.Open = false;
        Host().EndDataFolderReservation(true);
    }
    QString baseFolder;
    if (BaseFolderOf(newRoot, my.BaseName, baseFolder))
        my.BaseFolder = baseFolder;
    ResetOperationTables();
    return differ;
}

