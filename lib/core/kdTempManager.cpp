#include "kdTempManager.h"

#include "winFileAPI.h"
#include "wpExceptions.h"
#include "wpFileUtils.h"
#include "wpTypes.h"

#include <QHash>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace {

constexpr int NewFolderAttempts = 100;

struct TTempState {
    std::mutex Mutex;
    QString Root;  // with the trailing separator, once made
    QHash<QString, int> Held;  // folder (no trailing separator) -> its locked descriptor
};

TTempState* GState = nullptr;

TTempState& State()
{
    KD_ASSERT(GState != nullptr, "Unit kdTempManager is not initialized");
    return *GState;
}

QByteArray Native(const QString& path)
{
    QByteArray native;
    PathToNative(path, native);
    return native;
}

// The user's temporary folder: $TMPDIR, else /tmp.
QString TempBaseFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    QString base = tmp && *tmp ? NativeToPath(tmp) : QStringLiteral("/tmp");
    if (!IsExistingFolder(base))
        base = QStringLiteral("/tmp");
    return AddTrailingBackslash(base);
}

// A temporary folder others can write into (/tmp): the root then carries the
// user id, so no other user can take its name first.
bool IsSharedFolder(const QString& folder)
{
    struct stat st {};
    if (lstat(Native(RemoveTrailingBackslash(folder)).constData(), &st) != 0)
        return true;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || st.st_uid != geteuid();
}

// The root must be our own folder, not a link, closed to others.
bool MakePrivateFolder(const QString& path)
{
    const QByteArray native = Native(path);
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

int OpenLockFile(const QString& path, int extraFlags)
{
    return open(Native(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | extraFlags, 0600);
}

// After flock: the lock file still has this name (nobody removed it between
// our open and our lock).
bool StillNamed(int fd, const QString& path)
{
    struct stat a {};
    struct stat b {};
    return fstat(fd, &a) == 0 && lstat(Native(path).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Removes the folders of runs that ended without releasing them: a lock file
// that nobody holds any more.
void CleanStaleFolders(const QString& root)
{
    QStringList locks;
    TFileAPI& api = FileAPI();
    TFindData data;
    const TFindHandle search = api.FindFirstFile(root + QStringLiteral("*.lock"), data);
    if (!search)
        return;
    do {
        if ((data.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
            locks.append(data.FileName);
    } while (api.FindNextFile(search, data));
    api.FindClose(search);

    for (const QString& name : locks) {
        const QString lockPath = root + name;
        const QString folder = root + name.left(name.size() - 5);
        const int fd = OpenLockFile(lockPath, 0);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, lockPath)) {
            struct stat st {};
            const bool gone = lstat(Native(folder).constData(), &st) != 0 && errno == ENOENT;
            if (gone || DeleteFolderTree(folder))
                unlink(Native(lockPath).constData());
        }
        close(fd);
    }
}

QString NewFolderName()
{
    TGuid guid;
    CreateGuid(guid);
    const QString text = GuidToWide(guid);
    return u'[' + text.mid(1, text.size() - 2) + u']';
}

QString RootLocked(TTempState& state)
{
    if (!state.Root.isEmpty())
        return state.Root;
    const QString base = TempBaseFolder();
    QString root = base + QStringLiteral("KELDANE_TEMP_ROOT");
    if (IsSharedFolder(base))
        root += u'-' + QString::number(uint(geteuid()));
    KD_ASSERT(MakePrivateFolder(root), ("VendorTemp Create Error: " + root).toStdString());
    CleanStaleFolders(AddTrailingBackslash(root));
    KD_ASSERT(IsExistingFolder(root), "Temp Path not Found");
    state.Root = AddTrailingBackslash(root);
    return state.Root;
}

bool ReleaseLocked(TTempState& state, const QString& folder)
{
    const auto it = state.Held.find(folder);
    if (it == state.Held.end())
        return false;
    const int fd = it.value();
    state.Held.erase(it);
    // Delete while still holding the lock, so no other process can take the
    // folder for stale half-way; on failure the lock file stays behind,
    // unheld, and the next start removes what is left.
    const bool deleted = DeleteFolderTree(folder);
    if (deleted)
        unlink(Native(folder + QStringLiteral(".lock")).constData());
    close(fd);
    return deleted;
}

} // namespace

QString GetTempRoot()
{
    TTempState& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    return RootLocked(state);
}

QString CreateTempFolder(bool withSeparator)
{
    TTempState& state = State();
    std::lock_guard<std::mutex> lock(state.Mutex);
    const QString root = RootLocked(state);
    QString folder;
    for (int attempt = 0; attempt < NewFolderAttempts; ++attempt) {
        folder = root + NewFolderName();
        const QString lockPath = folder + QStringLiteral(".lock");
        // The lock comes first: a folder is never without its lock file, so
        // a crash at any point leaves something the next start can clean.
        const int fd = OpenLockFile(lockPath, O_CREAT | O_EXCL);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        if (mkdir(Native(folder).constData(), 0700) != 0) {
            unlink(Native(lockPath).constData());
            close(fd);
            continue;
        }
        state.Held.insert(folder, fd);
        return withSeparator ? AddTrailingBackslash(folder) : folder;
    }
    AssertionFailed(("VendorTemp Create Error: " + folder).toStdString(), "kdTempManager", __LINE__);
}

bool ReleaseTempFolder(const QString& path)
{
    if (!GState)
        return false;
    std::lock_guard<std::mutex> lock(GState->Mutex);
    return ReleaseLocked(*GState, RemoveTrailingBackslash(path));
}

void kdTempManager_initialize(int, char**)
{
    if (!GState)
        GState = new TTempState;
}

void kdTempManager_finalize()
{
    if (!GState)
        return;
    {
        std::lock_guard<std::mutex> lock(GState->Mutex);
        for (const QString& folder : GState->Held.keys())
            ReleaseLocked(*GState, folder);
    }
    delete GState;
    GState = nullptr;
}
