/*
 * Turns failures of the file API reached through FileAPI() into typed exceptions, works on path
 * text with '/' as separator, and creates and deletes folder trees. Each raising wrapper makes one
 * or a few FileAPI() calls and, on a failure result, throws an EFileError subclass carrying errno
 * as read right after the call, so nothing may touch errno in between. Folder deletion bypasses
 * FileAPI() and walks the tree with POSIX *at calls on open folder descriptors. The program's file
 * and folder live in two globals that wpFileUtils_initialize fills and wpFileUtils_finalize
 * clears, so the getters return empty text outside that span.
 */
#include "wpFileUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Written only by wpFileUtils_initialize and cleared by wpFileUtils_finalize.
QString GProgramFile;
QString GProgramFolder;

} // namespace

// ---------------------------------------------------------------------------
// Errors

EFileError::EFileError() : EFileError(errno) {}

EFileError::EFileError(int code) : Exception(SystemErrorText(code)), FErrorCode(code) {}

EFileError::EFileError(int code, std::string message) : Exception(std::move(message)), FErrorCode(code) {}

// The families are tried in this order with dynamic_cast, and the first match supplies the code.
int SystemErrorCodeOf(const std::exception& e)
{
    if (const auto* file = dynamic_cast<const EFileError*>(&e))
        return file->ErrorCode();
    if (const auto* os = dynamic_cast<const EOSError*>(&e))
        return os->ErrorCode();
    if (const auto* io = dynamic_cast<const EInOutError*>(&e))
        return io->ErrorCode();
    return 0;
}

QString FileErrorText(const std::exception& e)
{
    QString text = QString::fromUtf8(e.what());
    // Example: an EFileOpenError for "/a/x" with code ENOENT has only "/a/x" as its message, so
    // the system text is appended after ": ". An EFileError built from the code alone already
    // contains that text and is returned unchanged.
    if (const int code = SystemErrorCodeOf(e); code != 0) {
        const QString system = QString::fromStdString(SystemErrorText(code));
        if (!system.isEmpty() && !text.contains(system))
            text += (text.isEmpty() ? QString() : QStringLiteral(": ")) + system;
    }
    return text;
}

// errno is read when the constructor runs, so the exception must be built straight after the
// failing call.
EFileOpenError::EFileOpenError(const QString& fileName) : EFileOpenError(fileName, errno) {}

EFileOpenError::EFileOpenError(const QString& fileName, int code)
    : EFileError(code, fileName.toStdString())
{
}

// ---------------------------------------------------------------------------
// Raising wrappers

THandle OpenFileHandle(const QString& name, uint32_t access, uint32_t share, uint32_t creation)
{
    THandle handle;
    try {
        handle = FileAPI().CreateFile(name, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL,
                                      INVALID_HANDLE_VALUE);
    } catch (...) {
        // A file API that raises instead of returning INVALID_HANDLE_VALUE ends in the same
        // EFileOpenError, so callers see only that one type.
        throw EFileOpenError(name, errno);
    }
    if (handle == INVALID_HANDLE_VALUE)
        throw EFileOpenError(name, errno);
    return handle;
}

int64_t SeekFile(THandle handle, uint32_t method, int64_t distance)
{
    const int64_t pos = FileAPI().Seek(handle, method, distance);
    // Failure shows as a negative result; any value of zero or more is the new absolute position.
    if (pos < 0)
        throw EFileSeekError(errno);
    return pos;
}

int64_t FileSizeOf(THandle handle)
{
    const int64_t size = FileAPI().GetFileSize(handle);
    if (size < 0)
        throw EFileError(errno);
    return size;
}

void SetFileSizeKeepingPosition(THandle handle, int64_t size)
{
    TFileAPI& api = FileAPI();
    // The position is saved first because SetEndOfFile cuts the file at the current position, and
    // the last seek restores it. The chain stops at the first failing step.
    const int64_t pos = api.Seek(handle, FILE_CURRENT, 0);
    if (pos < 0 || api.Seek(handle, FILE_BEGIN, size) < 0 || !api.SetEndOfFile(handle) ||
        api.Seek(handle, FILE_BEGIN, pos) < 0)
        throw EFileAccessError(errno);
}

void TruncateAndSeek(THandle handle, int64_t size, int64_t position)
{
    TFileAPI& api = FileAPI();
    // Like SetFileSizeKeepingPosition, but the final position is given: size 0 with position 0
    // empties the file and rewinds it.
    if (api.Seek(handle, FILE_BEGIN, size) < 0 || !api.SetEndOfFile(handle) ||
        api.Seek(handle, FILE_BEGIN, position) < 0)
        throw EFileAccessError(errno);
}

int32_t ReadFileChecked(THandle handle, void* buffer, int32_t count, int32_t offset)
{
    // A count of zero or less makes no API call and reads nothing.
    if (count <= 0)
        return 0;
    uint32_t done = 0;
    // offset is applied to buffer here, so the buffer must hold offset + count bytes. At the end
    // of the file done may be 0.
    if (!FileAPI().ReadFile(handle, static_cast<char*>(buffer) + offset, uint32_t(count), &done))
        throw EFileReadError(errno);
    return int32_t(done);
}

int32_t WriteFileChecked(THandle handle, const void* buffer, int32_t count, int32_t offset)
{
    if (count <= 0)
        return 0;
    const char* p = static_cast<const char*>(buffer) + offset;
    int32_t total = 0;
    // A file API may hand back short counts; keep going until all is out, and
    // never take "nothing written" for progress.
    while (total < count) {
        uint32_t done = 0;
        // Each pass asks only for what is still missing, starting at p + total: with count 10 and
        // a first write of 6, the next call asks for 4.
        if (!FileAPI().WriteFile(handle, p + total, uint32_t(count - total), &done))
            throw EFileWriteError(errno);
        if (done == 0)
            throw EFileWriteError(EIO);
        total += int32_t(done);
    }
    return total;
}

void CloseFileHandle(THandle handle)
{
    if (!FileAPI().CloseHandle(handle))
        throw EFileAccessError(errno);
}

void DeleteFileForced(const QString& path)
{
    TFileAPI& api = FileAPI();
    // Attributes are read only after a plain delete has failed.
    if (api.DeleteFile(path))
        return;
    const uint32_t attrs = api.GetFileAttributes(path);
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return;  // nothing there to delete
    // The result is not checked; the second DeleteFile decides.
    api.SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
    if (api.DeleteFile(path))
        return;
    // errno is saved before the attributes are restored, because that call may overwrite it and
    // the exception must report the delete's failure.
    const int code = errno;
    api.SetFileAttributes(path, attrs);
    throw EFileAccessError(code);
}

// ---------------------------------------------------------------------------
// Path text

QString AddTrailingBackslash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(PathDelimiter))
        return path;
    return path + PathDelimiter;
}

QString RemoveTrailingBackslash(const QString& path)
{
    // Exactly one separator is removed: "/a//" becomes "/a/".
    if (path.endsWith(PathDelimiter))
        return path.left(path.size() - 1);
    return path;
}

QString ExtractFolder(const QString& path, bool withBackslash)
{
    if (path.size() < 2)
        return QString();
    // The search starts at the second-to-last character, so a trailing separator is skipped: for
    // "/a/b/" (size 5) it starts at index 3, finds the separator at 2 and gives "/a".
    const qsizetype sep = path.lastIndexOf(PathDelimiter, path.size() - 2);
    if (sep < 0)
        return QString();
    // sep 0 means the leading separator is the only one, so the folder is the root rather than the
    // empty left(0).
    const QString folder = sep == 0 ? QString(PathDelimiter) : path.left(sep);
    return withBackslash ? AddTrailingBackslash(folder) : folder;
}

QString ExtractLastName(const QString& path)
{
    const QString p = RemoveTrailingBackslash(path);
    // With no separator, lastIndexOf gives -1 and mid(0) returns the whole text.
    return p.mid(p.lastIndexOf(PathDelimiter) + 1);
}

int FindExtensionDot(const QString& path)
{
    const qsizetype sep = path.lastIndexOf(PathDelimiter);
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before the last separator belongs to a folder name: "/a.b/c" has its dot at 2 and
    // separator at 4, so size + 1 = 7 is returned.
    if (dot < 0 || dot < sep)
        return int(path.size()) + 1;
    return int(dot) + 1;
}

QString ExtractExtension(const QString& path)
{
    const int dot = FindExtensionDot(path);
    // For "a." the 1-based dot is 2, equal to size, so the result is empty; for "a.b" it is 2 < 3
    // and mid(1) gives ".b".
    if (dot >= path.size())  // none, or the dot ends the name
        return QString();
    return path.mid(dot - 1);
}

QString ReplaceExtension(const QString& path, const QString& ext)
{
    // left(dot - 1) keeps everything before the dot; with no dot it is left(size), the whole path.
    const QString base = path.left(FindExtensionDot(path) - 1);
    if (ext.isEmpty() || ext.startsWith(u'.'))
        return base + ext;
    return base + u'.' + ext;
}

QString JoinPath(const QString& a, const QString& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const bool aEnds = a.endsWith(PathDelimiter);
    const bool bStarts = b.startsWith(PathDelimiter);
    if (aEnds && bStarts)
        return a + b.mid(1);
    if (aEnds || bStarts)
        return a + b;
    return a + PathDelimiter + b;
}

bool MovePath(const QString& oldPath, const QString& newPath)
{
    return FileAPI().MoveFileEx(oldPath, newPath, 0);
}

bool ReplaceFolder(const QString& fresh, const QString& target)
{
    TFileAPI& api = FileAPI();
    // MOVEFILE_EXCHANGE asks for the swap in one step. Only the three codes meaning the swap is
    // unsupported lead to the fallback; any other failure returns with errno untouched.
    if (api.MoveFileEx(fresh, target, MOVEFILE_EXCHANGE))
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // No swap on this file system: a short moment without target.
    QString aside;
    // Takes the first free name among fresh.old, fresh.old1, fresh.old2 and so on, where free
    // means GetFileAttributes finds nothing.
    for (int i = 0;; ++i) {
        aside = fresh + QStringLiteral(".old") + (i ? QString::number(i) : QString());
        if (api.GetFileAttributes(aside) == INVALID_FILE_ATTRIBUTES)
            break;
    }
    if (!api.MoveFileEx(target, aside, 0))
        return false;
    // If fresh cannot move in, target is moved back from aside and errno is restored to the failed
    // rename's code.
    if (!api.MoveFileEx(fresh, target, 0)) {
        const int code = errno;
        api.MoveFileEx(aside, target, 0);
        errno = code;
        return false;
    }
    // This gives the same end state as the swap, with fresh's name now holding the old folder; the
    // rename's result is not checked.
    api.MoveFileEx(aside, fresh, 0);
    return true;
}

QString GetCurrentFolder(bool withBackslash)
{
    const QString folder = FileAPI().GetCurrentDirectory();
    // The root keeps its separator either way.
    return withBackslash ? AddTrailingBackslash(folder) : folder;
}

bool SetCurrentFolder(const QString& path)
{
    return FileAPI().SetCurrentDirectory(path);
}

// ---------------------------------------------------------------------------
// Existence tests and folders

bool IsExistingFolder(const QString& path)
{
    const uint32_t attrs = FileAPI().GetFileAttributes(path);
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsExistingFile(const QString& path)
{
    const uint32_t attrs = FileAPI().GetFileAttributes(path);
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool CreateFolderPath(const QString& path)
{
    // An empty path is refused rather than taken as the current folder.
    if (path.isEmpty())
        return false;
    if (IsExistingFolder(path))
        return true;
    const QString folder = RemoveTrailingBackslash(path);
    const QString parent = ExtractFolder(folder, false);
    // A bare name such as "name" has no parent text and is refused.
    if (parent.isEmpty())
        return false;
    // The recursion creates missing parents from the top down.
    if (!IsExistingFolder(parent) && !CreateFolderPath(parent))
        return false;
    if (FileAPI().CreateDirectory(folder, nullptr))
        return true;
    // Somebody else may have made it in the meantime.
    return errno == EEXIST && IsExistingFolder(folder);
}

namespace {

// Empties and removes the real folder `name` under parentFd. Every step works
// relative to an open folder and refuses links, so a link swapped in while we
// run cannot lead us outside the tree.
bool DeleteTreeAt(int parentFd, const char* name, dev_t device)
{
    // O_NOFOLLOW fails on a link and O_DIRECTORY on anything that is not a folder, so name is
    // entered only if it is a real folder at this moment.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // A folder on another device, such as a mount point inside the tree, fails the whole deletion.
    if (::fstat(fd, &st) != 0 || st.st_dev != device) {
        ::close(fd);
        return false;
    }
    // A read-only folder cannot be emptied: give the owner access first.
    if ((st.st_mode & S_IRWXU) != S_IRWXU && ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU) != 0) {
        ::close(fd);
        return false;
    }
    // On success fdopendir takes over fd, and closedir closes it later; fd is closed here only on
    // failure.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        // A null readdir result means either the end or a failure, and only errno tells them
        // apart, so errno is cleared first.
        errno = 0;
        struct dirent* entry = ::readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const char* n = entry->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0)
            continue;
        struct stat est;
        // An entry that vanished after readdir is skipped. AT_SYMLINK_NOFOLLOW reports a link as a
        // link, so it is unlinked rather than entered.
        if (::fstatat(fd, n, &est, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            ok = false;
            break;
        }
        if (S_ISDIR(est.st_mode)) {
            // The same device is passed down, which holds every level to the starting file system;
            // the first failure stops the walk.
            if (!DeleteTreeAt(fd, n, device)) {
                ok = false;
                break;
            }
        } else if (::unlinkat(fd, n, 0) != 0 && errno != ENOENT) {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    // The folder is removed from its parent only after it has been emptied and its handle closed.
    return ok && ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

} // namespace

bool DeleteFolderTree(const QString& path)
{
    const QString folder = RemoveTrailingBackslash(path);
    if (folder.isEmpty())
        return false;
    const QString last = ExtractLastName(folder);
    if (last == u"." || last == u"..")
        return false;
    QByteArray native;
    if (!PathToNative(folder, native))
        return false;
    struct stat st, root;
    if (::lstat(native.constData(), &st) != 0)
        return false;
    // The root is matched by device and inode, so any spelling of it is refused; if stat of "/"
    // fails, this check is skipped.
    if (::stat("/", &root) == 0 && st.st_dev == root.st_dev && st.st_ino == root.st_ino)
        return false;
    // lstat does not follow links, so a link given as the folder is unlinked and its target is
    // left alone.
    if (S_ISLNK(st.st_mode))
        return ::unlink(native.constData()) == 0;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    // A relative path resolves against the current folder through AT_FDCWD, and st_dev fixes the
    // device for the whole walk.
    return DeleteTreeAt(AT_FDCWD, native.constData(), st.st_dev);
}

// ---------------------------------------------------------------------------
// The program's own file

QString GetProgramFile()
{
    return GProgramFile;
}

QString GetProgramFolder()
{
    return GProgramFolder;
}

void wpFileUtils_initialize(int, char**)
{
    // The folder keeps its trailing separator, as GetProgramFolder promises.
    GProgramFile = FileAPI().GetModuleFileName(0);
    GProgramFolder = ExtractFolder(GProgramFile, true);
}

void wpFileUtils_finalize()
{
    GProgramFile.clear();
    GProgramFolder.clear();
}
