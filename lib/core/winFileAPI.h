#pragma once
// TFileAPI: the one door through which the library touches the file system.
//
// Callers ask FileAPI() for the installed object and call its operations; a
// descendant installed with SetFileAPI takes its place (tests use that to make
// writes run short, disks fill up and renames fail). The operations keep the
// shape and results callers expect from a Windows-style file layer (handles,
// booleans, attribute words, -1 for a failed size or seek) and are carried out
// with POSIX calls. A failed operation leaves its reason in errno, which is
// this layer's "last error".

#include "SysObj2.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstdint>

using THandle = int;
constexpr THandle INVALID_HANDLE_VALUE = -1;

// Access masks.
constexpr uint32_t GENERIC_READ = 0x80000000u;
constexpr uint32_t GENERIC_WRITE = 0x40000000u;

// Share modes: accepted and ignored (POSIX has no mandatory sharing).
constexpr uint32_t FILE_SHARE_READ = 1;
constexpr uint32_t FILE_SHARE_WRITE = 2;
constexpr uint32_t FILE_SHARE_DELETE = 4;

// Creation dispositions.
constexpr uint32_t CREATE_NEW = 1;         // fails when the file exists (O_EXCL)
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t TRUNCATE_EXISTING = 5;

// Attribute words.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;       // no owner write bit
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400; // a symbolic link (never followed)
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// CreateFile flags. Without FILE_FLAG_BACKUP_SEMANTICS only regular files open;
// with it a folder opens too (for flushing the folder after a rename).
constexpr uint32_t FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;

// CreateFile's security argument: the permission bits a file it creates gets
// (the umask still applies). Without it (nullptr) a created file gets 0666.
struct TFileSecurity {
    uint32_t Mode = 0600;
};

// What the file system tells of one entry: the kind and permission bits
// (st_mode), owner, group and number of hard links.
struct TFileStatus {
    uint32_t Mode = 0;
    uint32_t Owner = 0;
    uint32_t Group = 0;
    uint64_t LinkCount = 0;
    bool IsLink() const;
    bool IsRegular() const;
    bool IsFolder() const;
};

// MoveFileEx flags.
constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 1;
// Ours, no Win32 flag: the two existing paths swap places in one step
// (EINVAL where the file system cannot swap).
constexpr uint32_t MOVEFILE_EXCHANGE = 0x100;

// Seek methods.
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;

// One directory entry of a search. Times are file times: 100-ns units since
// 1601-01-01 UTC. Symbolic links are reported, not followed: they carry
// FILE_ATTRIBUTE_REPARSE_POINT (plus FILE_ATTRIBUTE_DIRECTORY when they lead to
// a folder).
struct TFindData {
    uint32_t FileAttributes = 0;
    uint64_t CreationTime = 0;   // the file system keeps no birth time here: last write
    uint64_t LastAccessTime = 0;
    uint64_t LastWriteTime = 0;
    int64_t FileSize = 0;        // 0 for folders
    QString FileName;
    QString AlternateFileName;   // no short names here: always empty
};

// A search in progress; the file API that started it is the one that ends it.
class TFindSearch {
public:
    virtual ~TFindSearch() = default;
};
using TFindHandle = TFindSearch*;

// errno after a failed search: no entry matched the mask in an existing folder
// (ENOENT) or the folder itself is missing (ENOTDIR). A search that simply ran
// out of entries ends with errno 0.
constexpr int FIND_NO_MATCH = ENOENT;
constexpr int FIND_PATH_MISSING = ENOTDIR;

class TFileAPI : public TRefObject {
public:
    KD_CLASS(TFileAPI)

    // module 0 is the program itself; other modules have no name here.
    virtual QString GetModuleFileName(uintptr_t module);
    // The program's arguments joined into one line, quoted where they hold blanks.
    virtual QString GetCommandLine();
    virtual QString GetCurrentDirectory();
    virtual bool SetCurrentDirectory(const QString& path);
    // pattern is folder + "/" + mask; the mask is matched ignoring case, "*.*"
    // meaning every name. "." and ".." are listed like any other entry.
    virtual TFindHandle FindFirstFile(const QString& pattern, TFindData& data);
    virtual bool FindNextFile(TFindHandle handle, TFindData& data);
    virtual bool FindClose(TFindHandle handle);
    virtual uint32_t GetFileAttributes(const QString& path);
    // Only FILE_ATTRIBUTE_READONLY has an effect: set clears every write bit,
    // clear gives the owner write access. Links are left as they are.
    virtual bool SetFileAttributes(const QString& path, uint32_t attributes);
    virtual bool CreateDirectory(const QString& path, const void* security);
    virtual bool RemoveDirectory(const QString& path);
    // Opens with O_CLOEXEC; a file it creates gets the mode of security (a
    // TFileSecurity, or 0666 without one). Refuses anything but a regular file
    // (a folder too, unless FILE_FLAG_BACKUP_SEMANTICS), and never waits on a
    // FIFO or device on the way.
    virtual THandle CreateFile(const QString& path, uint32_t access, uint32_t share, const void* security,
                               uint32_t creation, uint32_t flags, THandle templateFile);
    virtual int64_t GetFileSize(THandle handle);
    virtual bool CloseHandle(THandle handle);
    // A rename: the paths must be on one file system (EXDEV otherwise; nothing
    // is copied). Without MOVEFILE_REPLACE_EXISTING an existing target is
    // refused; with MOVEFILE_EXCHANGE both must exist and trade places.
    virtual bool MoveFileEx(const QString& oldPath, const QString& newPath, uint32_t flags);
    virtual bool DeleteFile(const QString& path);
    // The entry itself (lstat: a link is not followed), or with followLinks
    // the file its links lead to (stat).
    virtual bool GetFileStatus(const QString& path, TFileStatus& status, bool followLinks = false);
    // The text a symbolic link holds, as stored.
    virtual bool ReadLink(const QString& path, QString& target);
    // Files carry no version block here: always -1.
    virtual int32_t GetFileVersion(const QString& path);
    // There are no short names: the path itself in UTF-8, true.
    virtual bool GetShortPathAnsi(const QString& path, QByteArray& ansiText);

    // Handle operations. They are virtual here (unlike their plain-function
    // ancestors) so a test's file API can make them fail.
    // Returns the new position, -1 on failure.
    virtual int64_t Seek(THandle handle, uint32_t method, int64_t distance);
    // Cuts or extends the file at the current position.
    virtual bool SetEndOfFile(THandle handle);
    // Both move the whole count unless the end of the file or an error comes
    // first; *done receives what was moved in either case.
    virtual bool ReadFile(THandle handle, void* buffer, uint32_t count, uint32_t* done);
    virtual bool WriteFile(THandle handle, const void* buffer, uint32_t count, uint32_t* done);
    // fsync.
    virtual bool FlushFileBuffers(THandle handle);
    // fstat.
    virtual bool GetHandleStatus(THandle handle, TFileStatus& status);
    // fchown; -1 (0xFFFFFFFF) leaves the owner or the group as it is.
    virtual bool SetHandleOwner(THandle handle, uint32_t owner, uint32_t group);
    // fchmod with the permission bits of mode.
    virtual bool SetHandleMode(THandle handle, uint32_t mode);
};

// The installed file API (asserts when the unit has not started).
TFileAPI& FileAPI();
// Installs api (nil restores the plain TFileAPI) and returns the previous one.
RefPtr<TFileAPI> SetFileAPI(RefPtr<TFileAPI> api);

// Path text as stored on disk (UTF-8); false for a path that cannot name a
// file (it holds a NUL character).
bool PathToNative(const QString& path, QByteArray& native);
QString NativeToPath(const char* native);

// The long-path rules of the Windows layer, kept as pure text functions. They
// work on backslash paths and are not applied to POSIX paths.
QString MakeLongPath(const QString& path);
QString StripLongPathPrefix(const QString& path);

void winFileAPI_initialize(int argc, char** argv);
void winFileAPI_finalize();
