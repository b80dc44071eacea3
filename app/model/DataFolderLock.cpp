/*
 * Takes exclusive, non-blocking flock locks on a data folder, on its BASE folder and on every
 * folder listed in BASE, counting a folder reached by several names only once, by device and
 * inode. Acquire collects descriptors in a TTaken, which closes them all unless the whole set is
 * locked, then moves them into FFds with the data folder first and registers each with AddOwnHold.
 * Every lock object enters a process-wide list, so HoldMadeFolder can hand a new folder to the
 * lock holding its parent. Closing a descriptor drops its lock.
 */
#include "DataFolderLock.h"

#include "kdTempManager.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace {

enum class TTake { Locked, Busy, Skipped };

// Descriptors locked so far in one Acquire, closed unless it succeeds.
struct TTaken {
    std::vector<int> Fds;
    // Device and inode of each entry of Fds, at the same index.
    std::vector<std::pair<dev_t, ino_t>> Ids;
    ~TTaken()
    {
        for (int fd : Fds)
            ::close(fd);
    }

    // Locks the folder fd stands for, once however many names reach it;
    // takes fd over in every case.
    TTake Take(int fd)
    {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            ::close(fd);
            return TTake::Skipped;
        }
        // flock locks belong to each open, so a second descriptor of a folder already locked here
        // would be refused as Busy; a link back to a held folder must count as Locked instead.
        for (const auto& id : Ids)
            if (id.first == st.st_dev && id.second == st.st_ino) {
                ::close(fd);
                return TTake::Locked;
            }
        if (const int error = TDataFolderLock::TryLock(fd)) {
            ::close(fd);
            // Only EWOULDBLOCK means another holder; any other error, such as a file system
            // without locks, skips the folder.
            return error == EWOULDBLOCK ? TTake::Busy : TTake::Skipped;
        }
        Fds.push_back(fd);
        Ids.emplace_back(st.st_dev, st.st_ino);
        return TTake::Locked;
    }
};

// A folder opened through links: the lock lands on what they lead to.
int OpenFolderAt(int dirFd, const char* name)
{
    int fd = -1;
    do
        fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Every lock of this process, for HoldMadeFolder (all made and used on the
// main thread).
std::vector<TDataFolderLock*>& Locks()
{
    static std::vector<TDataFolderLock*> locks;
    return locks;
}

}  // namespace

TDataFolderLock::TDataFolderLock()
{
    Locks().push_back(this);
}

TDataFolderLock::~TDataFolderLock()
{
    Release();
    std::erase(Locks(), this);
}

int TDataFolderLock::TryLock(int fd)
{
    int rc = -1;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    // errno is read right after the failed call, before anything can change it.
    return rc == 0 ? 0 : errno;
}

bool TDataFolderLock::HoldMadeFolder(int fd)
{
    if (fd < 0)
        return false;
    // The first lock whose held folders include fd's parent takes fd; with none, fd is closed
    // here.
    for (TDataFolderLock* lock : Locks())
        if (lock->HoldsParentOf(fd))
            return lock->HoldFolder(fd);
    ::close(fd);
    return false;
}

TDataFolderLock::TResult TDataFolderLock::Acquire(const QString& folder)
{
    if (folder.isEmpty())
        return TResult::Unavailable;
    // Asking again for the same folder name while it is held changes nothing.
    if (Held() && folder == FFolder)
        return TResult::Held;
    const QByteArray native = QFile::encodeName(folder);
    const int root = OpenFolderAt(AT_FDCWD, native.constData());
    if (root < 0)
        return TResult::Unavailable;
    TTaken taken;
    switch (taken.Take(root)) {
    case TTake::Busy: return TResult::Busy;
    case TTake::Skipped: return TResult::Unavailable;
    case TTake::Locked: break;
    }
    // What is written: BASE and the base folders in it, wherever links lead.
    const int base = OpenFolderAt(taken.Fds.front(), "BASE");
    if (base >= 0) {
        // A separate descriptor is listed because Take may close base, and fdopendir takes over
        // the one it is given, which closedir later closes.
        const int listFd = ::fcntl(base, F_DUPFD_CLOEXEC, 0);
        if (taken.Take(base) == TTake::Busy) {
            if (listFd >= 0)
                ::close(listFd);
            return TResult::Busy;
        }
        if (DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
            bool busy = false;
            while (const dirent* entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                const int fd = OpenFolderAt(::dirfd(dir), entry->d_name);
                // Entries that are not folders fail to open and are passed over. Only Busy stops
                // the walk, and the locks taken so far are then closed by taken's destructor.
                if (fd >= 0 && taken.Take(fd) == TTake::Busy) {
                    busy = true;
                    break;
                }
            }
            ::closedir(dir);
            if (busy)
                return TResult::Busy;
        } else if (listFd >= 0) {
            ::close(listFd);
        }
    }
    // The old lock is let go only now, so a Busy result keeps the previous folder held.
    Release();
    FFds = std::move(taken.Fds);
    // The moved-from vector is emptied so that taken's destructor closes nothing now owned by
    // FFds.
    taken.Fds.clear();
    for (int fd : FFds)
        AddOwnHold(fd);
    FFolder = folder;
    return TResult::Held;
}

bool TDataFolderLock::HoldFolder(int fd)
{
    if (fd < 0)
        return false;
    struct stat added {};
    if (!Held() || ::fstat(fd, &added) != 0) {
        ::close(fd);
        return false;
    }
    // The data folder itself (first) always stays.
    std::vector<int> kept{FFds.front()};
    bool known = false;
    for (size_t i = 1; i < FFds.size(); ++i) {
        struct stat st {};
        // A link count of 0 marks a folder deleted since it was held, such as one swapped out; its
        // lock is dropped.
        if (::fstat(FFds[i], &st) == 0 && st.st_nlink == 0) {
            ForgetOwnHold(FFds[i]);
            ::close(FFds[i]);
            continue;
        }
        known = known || (st.st_dev == added.st_dev && st.st_ino == added.st_ino);
        kept.push_back(FFds[i]);
    }
    FFds = std::move(kept);
    if (known) {
        ::close(fd);
        return true;
    }
    FFds.push_back(fd);
    AddOwnHold(fd);
    return true;
}

bool TDataFolderLock::HoldsParentOf(int fd) const
{
    struct stat parent {};
    // The parent is identified by its device and inode, read through "..".
    if (fd < 0 || ::fstatat(fd, "..", &parent, 0) != 0)
        return false;
    for (int held : FFds) {
        struct stat st {};
        if (::fstat(held, &st) == 0 && st.st_dev == parent.st_dev && st.st_ino == parent.st_ino)
            return true;
    }
    return false;
}

void TDataFolderLock::TakeOver(TDataFolderLock& other)
{
    if (&other == this)
        return;
    Release();
    FFds = std::move(other.FFds);
    FFolder = other.FFolder;
    other.FFds.clear();
    other.FFolder.clear();
}

void TDataFolderLock::Release()
{
    for (int fd : FFds) {
        ForgetOwnHold(fd);
        ::close(fd);  // releases the lock
    }
    FFds.clear();
    FFolder.clear();
}
