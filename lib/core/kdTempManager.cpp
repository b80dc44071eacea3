#include "kdTempManager.h"

#include "winFileAPI.h"
#include "wpExceptions.h"
#include "wpFileUtils.h"
#include "wpFolders.h"
#include "wpSystemFolders.h"
#include "wpTypes.h"

#include <QHash>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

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
    try {
        EnumerateFolder(nullptr, root, QStringLiteral("*.lock"),
                        [&](TList*, int32_t, const TFileDetails& details, bool&) {
                            if (!details.IsDirectory && !(details.Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                                locks.append(details.Name);
                            return true;
                        });
    } catch (const EFolderError&) {
        return;
    }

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

// The descriptors of AddOwnHold with what each holds.
struct TOwnHold {
    int Fd;
    dev_t Dev;
    ino_t Ino;
};

std::mutex& OwnHoldMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<TOwnHold>& OwnHolds()
{
    static std::vector<TOwnHold> holds;
    return holds;
}

bool HeldHere(const struct stat& st)
{
    std::lock_guard<std::mutex> lock(OwnHoldMutex());
    for (const TOwnHold& hold : OwnHolds())
        if (hold.Dev == st.st_dev && hold.Ino == st.st_ino)
            return true;
    return false;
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
    // A cleaner of the temporary folder may remove the root while a long
    // run goes on: it is then made again, with the same checks.
    if (!state.Root.isEmpty() && IsExistingFolder(state.Root))
        return state.Root;
    state.Root.clear();
    // In the user's own temporary folder (mode 0700, checked to be ours and
    // no link), so no other user can take the name first or plant links.
    const QString root = GetUserFolder(QStringLiteral("KELDANE_TEMP_ROOT"), true);
    if (root.isEmpty()) {
        const QString userTemp = GetUserTempFolder(true);
        const QString intended = (userTemp.isEmpty() ? GetTempFolder(true) : userTemp) + QStringLiteral("KELDANE_TEMP_ROOT");
        AssertionFailed(("VendorTemp Create Error: " + intended).toStdString(), "kdTempManager", __LINE__);
    }
    CleanStaleFolders(root);
    KD_ASSERT(IsExistingFolder(root), "Temp Path not Found");
    state.Root = root;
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

bool LockWorkPath(int fd, const QString& path)
{
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, path);
}

int RemoveStaleWorkPaths(const QString& folder, const std::function<bool(const QString& name)>& ours)
{
    const int dirFd = open(Native(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return 0;
    }
    QStringList candidates;
    while (const dirent* entry = readdir(dir)) {
        const QString name = NativeToPath(entry->d_name);
        if (name != u"." && name != u".." && ours(name))
            candidates.append(name);
    }
    int removed = 0;
    for (const QString& name : candidates) {
        const QByteArray native = Native(name);
        // Never through a link, and never opening a FIFO or device at all.
        struct stat before {};
        if (fstatat(dirFd, native.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(before.st_mode) || S_ISDIR(before.st_mode)))
            continue;
        const int fd = openat(dirFd, native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        const QString path = JoinPath(folder, name);
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) &&
            (HeldHere(st) ? StillNamed(fd, path) : LockWorkPath(fd, path))) {
            const bool gone = S_ISDIR(st.st_mode) ? DeleteFolderTree(path)
                                                  : unlinkat(dirFd, native.constData(), 0) == 0;
            if (gone)
                ++removed;
        }
        close(fd);
    }
    closedir(dir);
    return removed;
}

void AddOwnHold(int fd)
{
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0)
        return;
    std::lock_guard<std::mutex> lock(OwnHoldMutex());
    OwnHolds().push_back({fd, st.st_dev, st.st_ino});
}

void ForgetOwnHold(int fd)
{
    std::lock_guard<std::mutex> lock(OwnHoldMutex());
    std::vector<TOwnHold>& holds = OwnHolds();
    for (auto it = holds.begin(); it != holds.end(); ++it)
        if (it->Fd == fd) {
            holds.erase(it);
            return;
        }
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
