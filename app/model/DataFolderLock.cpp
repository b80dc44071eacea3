#include "DataFolderLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

TDataFolderLock::~TDataFolderLock()
{
    Release();
}

TDataFolderLock::TResult TDataFolderLock::Acquire(const QString& folder)
{
    if (folder.isEmpty())
        return TResult::Unavailable;
    if (FFd >= 0 && folder == FFolder)
        return TResult::Held;
    const QByteArray native = QFile::encodeName(folder);
    int fd = -1;
    do
        fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return TResult::Unavailable;
    int rc = -1;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        // A file system without locks cannot tell two copies apart either way.
        return error == EWOULDBLOCK ? TResult::Busy : TResult::Unavailable;
    }
    Release();
    FFd = fd;
    FFolder = folder;
    return TResult::Held;
}

void TDataFolderLock::TakeOver(TDataFolderLock& other)
{
    if (&other == this)
        return;
    Release();
    FFd = other.FFd;
    FFolder = other.FFolder;
    other.FFd = -1;
    other.FFolder.clear();
}

void TDataFolderLock::Release()
{
    if (FFd >= 0)
        ::close(FFd);  // releases the lock
    FFd = -1;
    FFolder.clear();
}
