/*
 * Lists folder contents through the file API's find calls, turns each entry into a TFileDetails
 * with local times, and maps search failures to folder exceptions; it also reads and sets
 * attributes, times and link targets. EnumerateFolder gathers every entry while a TSearchGuard
 * keeps the search open, sorts the entries by name, and then fills details and calls the callback
 * for each one, so callbacks run only after the search is closed. Times pass between FileTimeOf
 * and LocalFromFileTime as 100 ns ticks, and a statx birth time replaces the find data's creation
 * time when the file system has one.
 */
#include "wpFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t FileTimeEpochShift = 11644473600LL;

TLocalDateTime LocalFromFileTime(uint64_t fileTime)
{
    // Example: 116444736000000005 ticks split into 11644473600 seconds, which is 0 after the
    // shift, and 5 ticks, which is 500 ns.
    const int64_t ticks = int64_t(fileTime);
    int64_t seconds = ticks / 10000000 - FileTimeEpochShift;
    const int32_t nanoseconds = int32_t(ticks % 10000000) * 100;
    TLocalDateTime local;
    TimeToLocalDateTime(seconds, nanoseconds, local);
    return local;
}

// A link is itself, never the folder it may lead to.
uint32_t NormalizeAttributes(uint32_t attributes)
{
    // With the directory bit cleared, IsDirectory in FillDetails is false for a link to a folder.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        attributes &= ~FILE_ATTRIBUTE_DIRECTORY;
    return attributes;
}

// The birth time where the file system keeps one.
bool ReadBirthTime(const QString& path, TLocalDateTime& local)
{
    QByteArray native;
    if (!PathToNative(path, native))
        return false;
    struct statx sx;
    // AT_SYMLINK_NOFOLLOW reads a link's own birth time. A file system without birth times leaves
    // STATX_BTIME out of stx_mask, and the caller falls back.
    if (::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0 ||
        (sx.stx_mask & STATX_BTIME) == 0)
        return false;
    return TimeToLocalDateTime(int64_t(sx.stx_btime.tv_sec), int32_t(sx.stx_btime.tv_nsec), local);
}

uint64_t FileTimeOf(const struct timespec& t)
{
    // The reverse of LocalFromFileTime; tv_nsec / 100 drops the part below one tick.
    return uint64_t((int64_t(t.tv_sec) + FileTimeEpochShift) * 10000000LL + t.tv_nsec / 100);
}

// path is where the entry lives (for the birth time).
void FillDetails(const QString& path, const TFindData& data, TFileDetails& details)
{
    details.Name = data.FileName;
    details.ExtensionPos = FindExtensionDot(data.FileName);
    // With no alternate name, the long name serves as the short one.
    details.ShortName = data.AlternateFileName.isEmpty() ? data.FileName : data.AlternateFileName;
    const uint32_t attributes = NormalizeAttributes(data.FileAttributes);
    // Only the low 16 bits of the attribute word are kept.
    details.Attributes = uint16_t(attributes);
    details.IsDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Folders and links report size 0, whatever the find data holds.
    details.Size = details.IsDirectory || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? 0 : data.FileSize;
    details.LastAccessTime = LocalFromFileTime(data.LastAccessTime);
    details.LastWriteTime = LocalFromFileTime(data.LastWriteTime);
    if (!ReadBirthTime(path, details.CreationTime))
        details.CreationTime = LocalFromFileTime(data.CreationTime);
}

[[noreturn]] void RaiseFolderError(const QString& folder, int code)
{
    // EACCES and EPERM become EFolderAccessDenied; any other code becomes a plain EFolderError.
    switch (code) {
    case FIND_PATH_MISSING:  // missing, or not a folder
        throw EFolderNotFound(folder, code);
    case EACCES:
    case EPERM:
        throw EFolderAccessDenied(folder, code);
    default:
        throw EFolderError(folder, code);
    }
}

bool IsDotEntry(const QString& name)
{
    return name == u"." || name == u"..";
}

// Closes a search on every way out.
class TSearchGuard {
public:
    explicit TSearchGuard(TFindHandle handle) : FHandle(handle) {}
    ~TSearchGuard()
    {
        if (FHandle) {
            // A throw from a destructor during unwinding would end the program, so a failing
            // FindClose is only reported.
            try {
                FileAPI().FindClose(FHandle);
            } catch (...) {
                ReportAssertion("FindClose failed", "wpFolders", __LINE__);
            }
        }
    }
    TSearchGuard(const TSearchGuard&) = delete;
    TSearchGuard& operator=(const TSearchGuard&) = delete;

private:
    TFindHandle FHandle;
};

} // namespace

// The message already holds the system text, so FileErrorText returns it unchanged.
EFolderError::EFolderError(const QString& folder, int code)
    : EFileError(code, (folder + QStringLiteral(": ")).toStdString() + SystemErrorText(code))
{
}

TFileInfo::TFileInfo(const TFileDetails& details, int32_t index)
    : Details(details), Index(index), IsFile(!details.IsDirectory)
{
}

// ---------------------------------------------------------------------------
// Listing

int32_t EnumerateFolder(TList* list, const QString& folder, const QString& mask,
                        const TEnumerateCallback& callback)
{
    TFileAPI& api = FileAPI();
    std::vector<TFindData> entries;
    {
        TFindData data;
        TFindHandle handle = api.FindFirstFile(JoinPath(folder, mask), data);
        // A null handle with FIND_NO_MATCH means the mask matched nothing, which gives an empty
        // result rather than an error.
        if (!handle) {
            const int code = errno;
            if (code == FIND_NO_MATCH)
                return 0;
            RaiseFolderError(folder, code);
        }
        TSearchGuard guard(handle);
        // The first entry is already in data from FindFirstFile, so it is examined before any
        // FindNextFile.
        do {
            if (!IsDotEntry(data.FileName))
                entries.push_back(data);
        } while (api.FindNextFile(handle, data));
        // FindNextFile returns false both at the end and on failure; errno 0 is taken as the
        // normal end and any other value as a failure.
        if (errno != 0)
            RaiseFolderError(folder, errno);
    }

    // Ordinal order on the UTF-16 text: see the header.
    std::sort(entries.begin(), entries.end(),
              [](const TFindData& a, const TFindData& b) { return a.FileName < b.FileName; });

    int32_t counted = 0;
    bool stop = false;
    TFileDetails details;
    // Setting stop ends the loop at once. The index is the position in sorted order and also
    // counts entries the callback rejected.
    for (size_t i = 0; i < entries.size() && !stop; ++i) {
        FillDetails(JoinPath(folder, entries[i].FileName), entries[i], details);
        if (callback(list, int32_t(i), details, stop))
            ++counted;
    }
    return counted;
}

int32_t ListFolder(const QString& folder, TList* list)
{
    return EnumerateFolder(list, folder, QStringLiteral("*.*"),
                           [](TList* target, int32_t index, const TFileDetails& details, bool&) {
                               RefPtr<TFileInfo> info = MakeRef<TFileInfo>(details, index);
                               // A negative Add result means the list refused the item, and info
                               // still owns it and frees it.
                               if (target->Add(info.get()) < 0)
                                   return false;
                               info.detach();  // the list's reference now
                               return true;
                           });
}

bool GetFileDetails(const QString& path, TFileDetails& details)
{
    // The same attribute word a listing gives, and the entry's own size and times.
    const uint32_t attributes = FileAPI().GetFileAttributes(path);
    QByteArray native;
    struct stat st;
    // lstat gives the entry's own size and times, a link's rather than its target's.
    if (attributes == INVALID_FILE_ATTRIBUTES || !PathToNative(path, native) ||
        ::lstat(native.constData(), &st) != 0)
        return false;
    TFindData data;
    data.FileAttributes = attributes;
    data.FileName = ExtractLastName(path);
    if (data.FileName.isEmpty())
        data.FileName = path;  // the root
    data.FileSize = int64_t(st.st_size);
    data.LastWriteTime = FileTimeOf(st.st_mtim);
    data.LastAccessTime = FileTimeOf(st.st_atim);
    // stat gives no creation time, so the write time stands in unless FillDetails finds a birth
    // time.
    data.CreationTime = data.LastWriteTime;
    FillDetails(path, data, details);
    return true;
}

// ---------------------------------------------------------------------------
// Attributes, times, links

bool ReadAttributes(const QString& path, uint32_t& attributes)
{
    TFileAPI& api = FileAPI();
    uint32_t value = api.GetFileAttributes(path);
    if (value == INVALID_FILE_ATTRIBUTES) {
        // The folder's entry may still be readable where the object is not.
        const QString name = ExtractLastName(path);
        if (name.isEmpty())
            return false;
        TFindData data;
        const QString folder = ExtractFolder(path, false);
        // A name with no folder is searched in "."; the name is the mask, and the loop still
        // requires an exact match.
        TFindHandle handle = api.FindFirstFile(JoinPath(folder.isEmpty() ? QStringLiteral(".") : folder, name), data);
        if (!handle)
            return false;
        TSearchGuard guard(handle);
        bool found = false;
        do {
            if (data.FileName == name) {
                value = data.FileAttributes;
                found = true;
                break;
            }
        } while (api.FindNextFile(handle, data));
        if (!found)
            return false;
    }
    attributes = NormalizeAttributes(value);
    return true;
}

bool SetAttributes(const QString& path, uint32_t attributes)
{
    return FileAPI().SetFileAttributes(path, attributes);
}

bool SetFileTimes(const QString& path, const TLocalDateTime* /*creation*/, const TLocalDateTime* lastAccess,
                  const TLocalDateTime* lastWrite)
{
    struct timespec times[2];
    // UTIME_OMIT leaves a time unchanged, so a null pointer keeps it. The creation time is ignored
    // because utimensat sets only access and modification times.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if (lastAccess && !LocalDateTimeToTimespec(*lastAccess, times[0]))
        return false;
    if (lastWrite && !LocalDateTimeToTimespec(*lastWrite, times[1]))
        return false;
    QByteArray native;
    if (!PathToNative(path, native))
        return false;
    // AT_SYMLINK_NOFOLLOW sets a link's own times, not its target's.
    return ::utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ReadReparseTarget(const QString& path, QString& target, bool& isJunction)
{
    // isJunction is false on every return from this function.
    isJunction = false;
    uint32_t attributes;
    if (!ReadAttributes(path, attributes) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return false;
    QByteArray native;
    if (!PathToNative(path, native))
        return false;
    // A link's text is at most PATH_MAX here; the reparse buffer was 16384 bytes.
    QByteArray buffer(16384, Qt::Uninitialized);
    const ssize_t n = ::readlink(native.constData(), buffer.data(), size_t(buffer.size()));
    // A result equal to the buffer size may mean the text was cut short, so it is refused.
    // readlink writes no terminator, so exactly n bytes are copied.
    if (n < 0 || n >= buffer.size())
        return false;
    target = NativeToPath(QByteArray(buffer.constData(), n).constData());
    return true;
}

QString SetTrailingBackslash(const QString& path, bool wanted)
{
    if (path.isEmpty())
        return path;
    if (wanted)
        return path.endsWith(PathDelimiter) ? path : path + PathDelimiter;
    QString result = path;
    // Every trailing separator goes except a lone leading one: "/a//" becomes "/a" and "/" stays
    // "/".
    while (result.size() > 1 && result.endsWith(PathDelimiter))
        result.chop(1);
    return result;
}
