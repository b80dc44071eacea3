/*
 * Carries out the Windows-style file operations with POSIX calls and keeps the one installed
 * TFileAPI in GFileAPI. Paths go from QString to UTF-8 bytes through PathToNative, which refuses
 * embedded NULs, and come back through NativeToPath. A directory search is a heap TDirSearch
 * holding an open DIR and an fnmatch pattern made from the Windows mask: FindFirstFile creates it
 * and returns the first match, FindNextFile continues it through NextMatch, and FindClose deletes
 * it, which closes the DIR. winFileAPI_initialize or SetFileAPI must run before FileAPI() is
 * called, and winFileAPI_finalize releases the installed object.
 */
#include "winFileAPI.h"

#include "wpExceptions.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Holds one reference to the installed API; null before winFileAPI_initialize and after
// winFileAPI_finalize.
TFileAPI* GFileAPI = nullptr;

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t FileTimeEpochShift = 11644473600LL;

uint64_t ToFileTime(const struct timespec& t)
{
    // Seconds are shifted to the 1601 epoch, then scaled to 100-ns ticks, and the nanoseconds are
    // added in ticks. For example, 1970-01-01 00:00:00.000000150 gives 11644473600 * 10000000 + 1
    // = 116444736000000001.
    return uint64_t((int64_t(t.tv_sec) + FileTimeEpochShift) * 10000000LL + t.tv_nsec / 100);
}

// lstat's view of an entry: links are never followed, but a link that leads to
// a folder says so, as a directory link does on the other side.
uint32_t AttributesOf(const struct stat& st, int dirFd, const char* name)
{
    uint32_t attrs = 0;
    // A link reports only REPARSE_POINT, plus DIRECTORY when its target, followed here by fstatat
    // with flags 0, is a folder. A link that dangles or cannot be followed gets no DIRECTORY bit,
    // and a link is never marked read-only.
    if (S_ISLNK(st.st_mode)) {
        attrs |= FILE_ATTRIBUTE_REPARSE_POINT;
        struct stat target;
        if (::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode))
            attrs |= FILE_ATTRIBUTE_DIRECTORY;
        return attrs;
    }
    if (S_ISDIR(st.st_mode))
        attrs |= FILE_ATTRIBUTE_DIRECTORY;
    // Only the owner write bit counts: a 0444 file is READONLY, a 0644 file has no bits and so
    // comes back as FILE_ATTRIBUTE_NORMAL.
    if ((st.st_mode & S_IWUSR) == 0)
        attrs |= FILE_ATTRIBUTE_READONLY;
    return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

TFileStatus StatusOf(const struct stat& st)
{
    TFileStatus status;
    status.Mode = uint32_t(st.st_mode);
    status.Owner = uint32_t(st.st_uid);
    status.Group = uint32_t(st.st_gid);
    status.LinkCount = uint64_t(st.st_nlink);
    return status;
}

// A Windows mask knows only '*' and '?': everything else is literal.
QByteArray MaskToPattern(const QByteArray& mask)
{
    // Every other mask has fnmatch's own special characters escaped. For example, "a[1].txt"
    // becomes "a\[1\].txt", so the brackets match literally instead of forming a character class.
    if (mask == "*.*")
        return "*";
    QByteArray pattern;
    pattern.reserve(mask.size());
    for (char c : mask) {
        if (c == '[' || c == ']' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// Owns the DIR stream of one search and the pattern it is matched against.
class TDirSearch : public TFindSearch {
public:
    ~TDirSearch() override
    {
        if (Dir)
            ::closedir(Dir);
    }
    DIR* Dir = nullptr;
    QByteArray Pattern;
};

// Fills data with the next entry that matches; false with errno 0 at the end.
bool NextMatch(TDirSearch& search, TFindData& data)
{
    for (;;) {
        // readdir returns null both at the end and on error and sets errno only on error, so errno
        // is cleared first to tell the two apart.
        errno = 0;
        struct dirent* entry = ::readdir(search.Dir);
        if (!entry)
            return false;  // errno tells an error from the end
        if (::fnmatch(search.Pattern.constData(), entry->d_name, FNM_CASEFOLD) != 0)
            continue;
        struct stat st;
        // The name is resolved relative to the open directory's descriptor, so it always refers to
        // an entry of the folder being searched, even when the current directory has changed
        // since.
        if (::fstatat(::dirfd(search.Dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone since it was listed
        // The same descriptor is passed on so that a link's target is also resolved inside the
        // searched folder.
        data.FileAttributes = AttributesOf(st, ::dirfd(search.Dir), entry->d_name);
        data.LastWriteTime = ToFileTime(st.st_mtim);
        data.LastAccessTime = ToFileTime(st.st_atim);
        data.CreationTime = data.LastWriteTime;
        // The DIRECTORY bit also covers a link that leads to a folder, so such a link reports size
        // 0 rather than the length of its link text.
        data.FileSize = (data.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : int64_t(st.st_size);
        data.FileName = NativeToPath(entry->d_name);
        data.AlternateFileName.clear();
        return true;
    }
}

void AppendQuotedArgument(QString& line, const QString& arg)
{
    if (!line.isEmpty())
        line += u' ';
    // A non-empty argument with no blank, tab or quote goes in unchanged; an empty one falls
    // through and becomes "".
    if (!arg.isEmpty() && !arg.contains(u' ') && !arg.contains(u'\t') && !arg.contains(u'"')) {
        line += arg;
        return;
    }
    // Quoted the way the command-line splitter reads it back: backslashes
    // before a quote (or the closing quote) are doubled, quotes escaped.
    line += u'"';
    int backslashes = 0;
    for (QChar c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            // For example, a\"b gives "a\\\"b": the one backslash before the quote becomes two,
            // and one more escapes the quote.
            line += QString(backslashes * 2 + 1, u'\\');
            line += c;
        } else {
            line += QString(backslashes, u'\\');
            line += c;
        }
        backslashes = 0;
    }
    // Trailing backslashes are doubled so the closing quote stays a quote. For example, "my dir\"
    // is written as "my dir\\".
    line += QString(backslashes * 2, u'\\');
    line += u'"';
}

} // namespace

// ---------------------------------------------------------------------------
// Path text

bool PathToNative(const QString& path, QByteArray& native)
{
    // QByteArray::constData is handed to the C calls as a NUL-terminated string, so an embedded
    // NUL would cut the path short; such a path is refused with EINVAL.
    if (path.contains(QChar(0))) {
        errno = EINVAL;
        return false;
    }
    native = path.toUtf8();
    return true;
}

QString NativeToPath(const char* native)
{
    return QString::fromUtf8(native);
}

namespace {

const QString LongPrefix = QStringLiteral("\\\\?\\");

bool IsAsciiUNC(const QString& s, int at)
{
    static const char16_t unc[] = u"unc";
    for (int i = 0; i < 3; ++i) {
        // Only ASCII letters are folded to lower case. The caller checks the length first, so
        // indices at to at+2 exist.
        char16_t c = s[at + i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        if (c != unc[i])
            return false;
    }
    return true;
}

} // namespace

QString MakeLongPath(const QString& path)
{
    // Paths shorter than 260 characters and paths that already carry the prefix come back
    // unchanged.
    if (path.size() < 260 || path.startsWith(LongPrefix))
        return path;
    if (path.startsWith(QStringLiteral("\\\\")))
        return QStringLiteral("\\\\?\\UNC") + path.mid(1);
    return LongPrefix + path;
}

QString StripLongPathPrefix(const QString& path)
{
    if (!path.startsWith(LongPrefix))
        return path;
    // The length check keeps indices 4 to 7 in range. For example, \\?\UNC\srv\x gives "\" plus
    // \srv\x, which is \\srv\x again.
    if (path.size() > 8 && IsAsciiUNC(path, 4) && path[7] == u'\\')
        return QStringLiteral("\\") + path.mid(7);
    // A path that is exactly the prefix has nothing after it and is returned as it stands.
    if (path.size() > 4)
        return path.mid(4);
    return path;
}

// ---------------------------------------------------------------------------
// TFileAPI

QString TFileAPI::GetModuleFileName(uintptr_t module)
{
    if (module != 0) {
        errno = EINVAL;
        return QString();
    }
    QByteArray buffer(4096, Qt::Uninitialized);
    for (;;) {
        // readlink does not add a NUL and silently truncates, so a result that fills the buffer
        // may be cut short. The buffer is then doubled (4096, 8192, ...) and the read is tried
        // again.
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), size_t(buffer.size()));
        if (n < 0)
            return QString();
        if (n < buffer.size())
            return QString::fromUtf8(buffer.constData(), n);
        buffer.resize(buffer.size() * 2);
    }
}

QString TFileAPI::GetCommandLine()
{
    int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QString();
    QByteArray raw;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        raw.append(chunk, n);
    }
    ::close(fd);
    QString line;
    qsizetype start = 0;
    // cmdline holds each argument followed by a NUL. The final NUL moves start to raw.size() and
    // ends the loop without adding an empty argument, while an empty argument in the middle is
    // written as "".
    while (start < raw.size()) {
        qsizetype end = raw.indexOf('\0', start);
        if (end < 0)
            end = raw.size();
        AppendQuotedArgument(line, QString::fromUtf8(raw.constData() + start, end - start));
        start = end + 1;
    }
    return line;
}

QString TFileAPI::GetCurrentDirectory()
{
    // getcwd with a null buffer and size 0 allocates a buffer large enough for the path, which
    // must be released with free.
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return QString();
    QString result = NativeToPath(cwd);
    std::free(cwd);
    return result;
}

bool TFileAPI::SetCurrentDirectory(const QString& path)
{
    QByteArray native;
    return PathToNative(path, native) && ::chdir(native.constData()) == 0;
}

TFindHandle TFileAPI::FindFirstFile(const QString& pattern, TFindData& data)
{
    QByteArray native;
    if (!PathToNative(pattern, native))
        return nullptr;
    const qsizetype slash = native.lastIndexOf('/');
    QByteArray folder = slash < 0 ? QByteArray(".") : native.left(slash);
    // left(0) of "/x" would be empty, so a pattern directly under the root searches "/".
    if (slash == 0)
        folder = "/";
    const QByteArray mask = native.mid(slash + 1);

    TDirSearch* search = new TDirSearch;
    search->Pattern = MaskToPattern(mask);
    search->Dir = ::opendir(folder.constData());
    if (!search->Dir) {
        const int code = errno;
        delete search;
        // A missing folder is reported as FIND_PATH_MISSING, and an existing folder with no first
        // match as FIND_NO_MATCH, unless readdir itself set errno.
        errno = (code == ENOENT) ? FIND_PATH_MISSING : code;
        return nullptr;
    }
    if (!NextMatch(*search, data)) {
        const int code = errno ? errno : FIND_NO_MATCH;
        delete search;
        errno = code;
        return nullptr;
    }
    // The caller owns the search from here and must pass it to FindClose.
    return search;
}

bool TFileAPI::FindNextFile(TFindHandle handle, TFindData& data)
{
    // A null handle, or a search of another kind, fails with EBADF instead of being read as a DIR.
    TDirSearch* search = dynamic_cast<TDirSearch*>(handle);
    if (!search) {
        errno = EBADF;
        return false;
    }
    return NextMatch(*search, data);
}

bool TFileAPI::FindClose(TFindHandle handle)
{
    if (!handle) {
        errno = EBADF;
        return false;
    }
    // The virtual destructor closes the DIR of a TDirSearch.
    delete handle;
    return true;
}

uint32_t TFileAPI::GetFileAttributes(const QString& path)
{
    QByteArray native;
    struct stat st;
    if (!PathToNative(path, native) || ::lstat(native.constData(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    // AT_FDCWD makes AttributesOf resolve a relative path from the current directory, as lstat
    // just did.
    return AttributesOf(st, AT_FDCWD, native.constData());
}

bool TFileAPI::SetFileAttributes(const QString& path, uint32_t attributes)
{
    QByteArray native;
    struct stat st;
    if (!PathToNative(path, native) || ::lstat(native.constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
        return true;  // a link's own mode means nothing; never touch its target
    // The special bits (setuid, setgid, sticky) are kept. For example, 0664 with READONLY becomes
    // 0444, and 0444 without it becomes 0644.
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= mode_t(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else
        mode |= S_IWUSR;
    return ::chmod(native.constData(), mode) == 0;
}

bool TFileAPI::CreateDirectory(const QString& path, const void* /*security*/)
{
    QByteArray native;
    // The new folder gets 0777 less the process umask.
    return PathToNative(path, native) && ::mkdir(native.constData(), 0777) == 0;
}

bool TFileAPI::RemoveDirectory(const QString& path)
{
    QByteArray native;
    return PathToNative(path, native) && ::rmdir(native.constData()) == 0;
}

THandle TFileAPI::CreateFile(const QString& path, uint32_t access, uint32_t /*share*/, const void* security,
                             uint32_t creation, uint32_t flags, THandle /*templateFile*/)
{
    QByteArray native;
    if (!PathToNative(path, native))
        return INVALID_HANDLE_VALUE;

    // O_NONBLOCK only for the open itself: a FIFO without a writer would
    // otherwise hold us here for good. Non-regular files are refused below.
    int oflags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const bool wantRead = (access & GENERIC_READ) != 0;
    const bool wantWrite = (access & GENERIC_WRITE) != 0;
    // Access with neither GENERIC_READ nor GENERIC_WRITE opens read-only.
    oflags |= wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (creation) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case TRUNCATE_EXISTING: oflags |= O_TRUNC; break;
    default: errno = EINVAL; return INVALID_HANDLE_VALUE;
    }

    // The mode is used only when O_CREAT actually creates the file; an existing file keeps its own
    // mode.
    const mode_t createMode = security ? mode_t(static_cast<const TFileSecurity*>(security)->Mode & 07777) : 0666;
    int fd;
    do
        fd = ::open(native.constData(), oflags, createMode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;

    struct stat st;
    int refusal = 0;
    // The error is kept in refusal because the close below may overwrite errno before the refusal
    // is reported.
    if (::fstat(fd, &st) != 0)
        refusal = errno;
    else if (S_ISDIR(st.st_mode))
        refusal = (flags & FILE_FLAG_BACKUP_SEMANTICS) ? 0 : EISDIR;
    else if (!S_ISREG(st.st_mode))
        refusal = ENXIO;
    if (refusal == 0) {
        const int fl = ::fcntl(fd, F_GETFL);
        // Clearing O_NONBLOCK again makes later reads and writes on the handle block normally.
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0)
            refusal = errno;
    }
    if (refusal != 0) {
        ::close(fd);
        errno = refusal;
        return INVALID_HANDLE_VALUE;
    }
    return fd;
}

int64_t TFileAPI::GetFileSize(THandle handle)
{
    // errno is cleared before fstat so that a successful call leaves errno 0 behind.
    errno = 0;
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

bool TFileAPI::CloseHandle(THandle handle)
{
    // On Linux the descriptor is gone even when close reports EINTR.
    return ::close(handle) == 0 || errno == EINTR;
}

bool TFileAPI::MoveFileEx(const QString& oldPath, const QString& newPath, uint32_t flags)
{
    QByteArray from, to;
    if (!PathToNative(oldPath, from) || !PathToNative(newPath, to))
        return false;
    if (flags & MOVEFILE_EXCHANGE)
        return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0;
    if (flags & MOVEFILE_REPLACE_EXISTING)
        return ::rename(from.constData(), to.constData()) == 0;
    // RENAME_NOREPLACE refuses an existing target in the same step as the rename. EINVAL or ENOSYS
    // means the kernel or file system does not support that flag, and only those two errors lead
    // to the fallback below.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot refuse an existing target by itself.
    struct stat st;
    // lstat also counts a dangling link as an existing target.
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

bool TFileAPI::DeleteFile(const QString& path)
{
    QByteArray native;
    return PathToNative(path, native) && ::unlink(native.constData()) == 0;
}

bool TFileAPI::GetFileStatus(const QString& path, TFileStatus& status, bool followLinks)
{
    QByteArray native;
    struct stat st;
    if (!PathToNative(path, native))
        return false;
    // followLinks chooses stat, which reports what the links lead to, over lstat, which reports
    // the entry itself.
    if ((followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0)
        return false;
    status = StatusOf(st);
    return true;
}

bool TFileAPI::ReadLink(const QString& path, QString& target)
{
    QByteArray native;
    if (!PathToNative(path, native))
        return false;
    QByteArray buffer(4096, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(native.constData(), buffer.data(), size_t(buffer.size()));
        if (n < 0)
            return false;
        // Same doubling retry as GetModuleFileName: a link text that fills the whole buffer may be
        // truncated.
        if (n < buffer.size()) {
            target = QString::fromUtf8(buffer.constData(), n);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

int32_t TFileAPI::GetFileVersion(const QString& /*path*/)
{
    return -1;
}

bool TFileAPI::GetShortPathAnsi(const QString& path, QByteArray& ansiText)
{
    ansiText = path.toUtf8();
    return true;
}

int64_t TFileAPI::Seek(THandle handle, uint32_t method, int64_t distance)
{
    int whence;
    switch (method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: errno = EINVAL; return -1;
    }
    errno = 0;
    // A negative position for FILE_BEGIN, for example, fails in lseek with EINVAL and is returned
    // as -1.
    const off_t pos = ::lseek(handle, off_t(distance), whence);
    if (pos == off_t(-1) && errno != 0)
        return -1;
    return int64_t(pos);
}

bool TFileAPI::SetEndOfFile(THandle handle)
{
    // The current position becomes the new length. For example, at position 100 in a 40-byte file
    // the file grows to 100 bytes and the added bytes read as zeros.
    const off_t pos = ::lseek(handle, 0, SEEK_CUR);
    if (pos < 0)
        return false;
    int rc;
    do
        rc = ::ftruncate(handle, pos);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool TFileAPI::ReadFile(THandle handle, void* buffer, uint32_t count, uint32_t* done)
{
    uint32_t total = 0;
    bool ok = true;
    // Short reads are repeated. For example, asking for 100 bytes with 60 left gives *done 60 and
    // true; an error after part of the data gives false with *done set to what was read.
    while (total < count) {
        const ssize_t n = ::read(handle, static_cast<char*>(buffer) + total, count - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;  // end of file
        // Fits in uint32_t because read never returns more than count - total.
        total += uint32_t(n);
    }
    if (done)
        *done = total;
    return ok;
}

bool TFileAPI::WriteFile(THandle handle, const void* buffer, uint32_t count, uint32_t* done)
{
    uint32_t total = 0;
    bool ok = true;
    while (total < count) {
        const ssize_t n = ::write(handle, static_cast<const char*>(buffer) + total, count - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0) {
            errno = EIO;  // no progress and no reason: never spin here
            ok = false;
            break;
        }
        total += uint32_t(n);
    }
    if (done)
        *done = total;
    return ok;
}

bool TFileAPI::FlushFileBuffers(THandle handle)
{
    int rc;
    do
        rc = ::fsync(handle);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool TFileAPI::GetHandleStatus(THandle handle, TFileStatus& status)
{
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return false;
    status = StatusOf(st);
    return true;
}

bool TFileAPI::SetHandleOwner(THandle handle, uint32_t owner, uint32_t group)
{
    return ::fchown(handle, uid_t(owner), gid_t(group)) == 0;
}

bool TFileAPI::SetHandleMode(THandle handle, uint32_t mode)
{
    // The mask drops the file-type bits, so a Mode taken from TFileStatus can be passed in
    // unchanged.
    return ::fchmod(handle, mode_t(mode & 07777)) == 0;
}

bool TFileStatus::IsLink() const
{
    // Mode holds the raw st_mode, so the usual S_IS tests apply.
    return S_ISLNK(Mode);
}

bool TFileStatus::IsRegular() const
{
    return S_ISREG(Mode);
}

bool TFileStatus::IsFolder() const
{
    return S_ISDIR(Mode);
}

// ---------------------------------------------------------------------------
// The installed file API

TFileAPI& FileAPI()
{
    KD_ASSERT(GFileAPI != nullptr, "winFileAPI is not initialized");
    return *GFileAPI;
}

RefPtr<TFileAPI> SetFileAPI(RefPtr<TFileAPI> api)
{
    if (!api)
        api = MakeRef<TFileAPI>();
    // The global's reference moves into the returned RefPtr, and the reference detached from api
    // moves into the global.
    RefPtr<TFileAPI> previous = AdoptRef(GFileAPI);
    GFileAPI = api.detach();
    return previous;
}

void winFileAPI_initialize(int, char**)
{
    // A test API already installed through SetFileAPI is kept.
    if (!GFileAPI)
        GFileAPI = new TFileAPI;
}

void winFileAPI_finalize()
{
    TFileAPI* api = GFileAPI;
    // The global is cleared before the release, so a call to FileAPI() during or after teardown
    // asserts instead of reaching the object being released.
    GFileAPI = nullptr;
    ReleaseRef(api);
}
