/*
 * Unpacks a zip archive into a target folder so that the target ends up either complete or as it
 * was. The archive's directory is read and every item is checked first: names, links, encryption,
 * methods, item count and total size. Files are then written by TStagingWriter into a locked
 * staging folder in the target's parent folder, and any error deletes that folder. A missing
 * target gets the staging folder renamed into place. An existing folder target has its other
 * entries linked or copied in by KeepOldEntries, conflicts kept aside under names from
 * KeepAsideName, and the folders swapped. The locked descriptor survives as FTargetHold.
 */
#include "kdFileUnzipper.h"

#include "kdTempManager.h"
#include "wpArchUtils.h"
#include "wpFileStream.h"
#include "wpFolders.h"
#include "wpTypes.h"
#include "wpZipArchiver.h"

#include <QRegularExpression>
#include <QHash>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

namespace {

// One MiB buffer size, used by the staging writer and when copying old entries.
constexpr int32_t CopyChunk = 0x100000;
// How many fresh GUID names are tried when a staging name exists already or cannot be locked.
constexpr int StagingAttempts = 10;

QByteArray Native(const QString& path)
{
    QByteArray native;
    PathToNative(path, native);
    return native;
}

// 0: missing; otherwise the file type bits of the entry itself (links not followed).
mode_t TypeOf(const QString& path)
{
    // Any lstat failure gives 0, not only a missing entry, so an entry that cannot be reached
    // counts as free.
    struct stat st {};
    if (lstat(Native(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

// Resolves links and "." or ".." with realpath; on any failure, such as a missing path, the input
// comes back unchanged.
QString Canonical(const QString& path)
{
    char resolved[PATH_MAX];
    if (!realpath(Native(path).constData(), resolved))
        return path;
    return NativeToPath(resolved);
}

// Makes a rename in folder durable; EINVAL from fsync counts as success, and an open failure gives
// false.
bool SyncFolder(const QString& folder)
{
    const int fd = open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

QString Quoted(const QString& text)
{
    return u'"' + text + u'"';
}

QString ErrorText(int code)
{
    return QString::fromUtf8(std::strerror(code));
}

// A descriptor closed with its owner.
class TFd {
public:
    // Reset closes the old descriptor before taking the new one; Release hands it over unclosed,
    // so a caller can check close or keep it beyond the owner.
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd() { Reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    int Get() const { return FFd; }
    explicit operator bool() const { return FFd >= 0; }
    void Reset(int fd = -1)
    {
        if (FFd >= 0)
            close(FFd);
        FFd = fd;
    }
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

// What the archive puts into the target, kept as text: the archive's items
// go with it once its stream is released.
struct TEntry {
    QString Path;  // relative, '/' between components
    bool Folder = false;
};

// Writes the archive's files into the staging folder: new files (never an
// existing one), 0600, with the archive's times. One buffer and one time
// converter serve the whole archive; folders already made are remembered, so
// a file costs an open, its writes, the times and a close.
class TStagingWriter {
public:
    // The root goes into FMade so that ForceFolder's recursion stops there; the root must already
    // exist.
    explicit TStagingWriter(const QString& root) : FRoot(root), FBuffer(new uint8_t[CopyChunk]) { FMade.insert(root); }

    void MakeFolder(const QString& relative) { ForceFolder(JoinPath(FRoot, relative)); }

    void Write(const QString& relative, uint16_t dosDate, uint16_t dosTime, TStream& data)
    {
        const QString path = JoinPath(FRoot, relative);
        ForceFolder(ExtractFolder(path, false));
        // O_EXCL with O_NOFOLLOW means a second item with the same path, or anything already
        // there, throws instead of being overwritten or followed.
        TFd fd(open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd)
            throw EFileOpenError(path, errno);
        for (;;) {
            const int32_t n = data.Read(FBuffer.get(), CopyChunk - 1, CopyChunk, 0);
            if (n <= 0)
                break;
            WriteFileChecked(fd.Get(), FBuffer.get(), n, 0);
        }
        struct timespec times[2];
        // Without a convertible DOS time the file keeps its creation times; otherwise access time
        // is set equal to modification time, after all writes.
        if (FTimes.ToTimespec(dosDate, dosTime, times[1])) {
            times[0] = times[1];
            futimens(fd.Get(), times);
        }
        // Closed through Release so a delayed write error reported by close throws, and the
        // descriptor is not closed twice.
        if (close(fd.Release()) != 0)
            throw EFileWriteError(errno);
    }

private:
    // Recurses to the parent first, stopping at a folder already made (the root at the latest);
    // EEXIST is accepted, and new folders are 0700.
    void ForceFolder(const QString& folder)
    {
        if (FMade.contains(folder))
            return;
        ForceFolder(ExtractFolder(folder, false));
        if (mkdir(Native(folder).constData(), 0700) != 0 && errno != EEXIST)
            throw EFileOpenError(folder, errno);
        FMade.insert(folder);
    }

    QString FRoot;
    std::unique_ptr<uint8_t[]> FBuffer;
    QSet<QString> FMade;
    TDosTimeConverter FTimes;
};

// A copy of an old entry that could not be linked into the new folder
// (under freshName there).
bool CopyOldEntry(int oldDir, int freshDir, const char* name, const struct stat& st, const char* freshName)
{
    // A result equal to the buffer size may be truncated, so it fails; times are set on the link
    // itself.
    if (S_ISLNK(st.st_mode)) {
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = readlinkat(oldDir, name, target.data(), size_t(target.size()));
        if (n < 0 || n >= target.size())
            return false;
        target.truncate(n);
        if (symlinkat(target.constData(), freshDir, freshName) != 0)
            return false;
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(freshDir, freshName, times, AT_SYMLINK_NOFOLLOW);
        return true;
    }
    // Sockets, devices and FIFOs are not copied; the caller reports them as not kept.
    if (!S_ISREG(st.st_mode))
        return false;
    // O_NONBLOCK keeps the open from waiting if the name has meanwhile become a FIFO.
    TFd in(openat(oldDir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in)
        return false;
    TFd out(openat(freshDir, freshName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out)
        return false;
    std::unique_ptr<char[]> buffer(new char[CopyChunk]);
    for (;;) {
        const ssize_t n = read(in.Get(), buffer.get(), CopyChunk);
        // EINTR retries the read; the inner loop below retries short writes, and a write of 0
        // fails so the loop cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out.Get(), buffer.get() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // The copy is created 0600 and gets the old mode only after its contents are written; times
    // come last because writing changes them. Results of fchmod and futimens are ignored.
    fchmod(out.Get(), st.st_mode & 07777);
    futimens(out.Get(), times);
    return close(out.Release()) == 0;
}

// Completes the new folder with what the old one holds beside the archive's
// entries: hard links (no bytes copied; mode, owner and times kept), copies
// where links are refused, folders made anew with the old ones' modes and
// times. What the archive replaces takes the mode of the old entry, with
// its owner's reading and writing (a search for folders) added. Links
// are never followed. An old entry named in aside (by its path) goes in
// under the name given there, whatever the archive put at its own name.
bool KeepOldEntries(int oldDir, int freshDir, const QString& oldPath, const QHash<QString, QString>& aside,
                    QString& error)
{
    // All names are collected and the stream closed before any change or recursion, so one
    // directory stream is open at a time.
    std::vector<QByteArray> names;
    {
        // A fresh descriptor for "." is given to fdopendir, which closedir then closes, leaving
        // oldDir open for the caller.
        const int listFd = openat(oldDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = listFd < 0 ? nullptr : fdopendir(listFd);
        if (!dir) {
            if (listFd >= 0)
                close(listFd);
            error = QStringLiteral("Cannot read the folder ") + Quoted(oldPath);
            return false;
        }
        while (const dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    for (const QByteArray& name : names) {
        const char* n = name.constData();
        const QString where = JoinPath(oldPath, NativeToPath(n));
        // Uses errno, so it must be called straight after the failing call.
        auto fail = [&](const char* what) {
            error = QString::fromUtf8(what) + Quoted(where) + QStringLiteral(": ") + ErrorText(errno);
            return false;
        };
        struct stat old {};
        if (fstatat(oldDir, n, &old, AT_SYMLINK_NOFOLLOW) != 0)
            return fail("Cannot read ");
        // Keys of aside are full paths in the old target, built the same way as where; a
        // kept-aside entry goes in under its new name and is never merged with the archive's
        // entry.
        const auto keptAs = aside.constFind(where);
        const QByteArray freshName = keptAs == aside.constEnd() ? name : Native(*keptAs);
        const char* f = freshName.constData();
        struct stat fresh {};
        const bool inFresh = keptAs == aside.constEnd() && fstatat(freshDir, n, &fresh, AT_SYMLINK_NOFOLLOW) == 0;
        const bool oldIsFolder = S_ISDIR(old.st_mode);
        // When the archive wrote the same name, folders merge recursively and files keep the
        // archive's contents with the old mode. Any other pair, such as an old link where the
        // archive put a file, leaves the archive's entry as written.
        if (inFresh) {
            if (oldIsFolder && S_ISDIR(fresh.st_mode)) {
                TFd oldSub(openat(oldDir, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                TFd freshSub(openat(freshDir, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!oldSub || !freshSub)
                    return fail("Cannot read the folder ");
                if (!KeepOldEntries(oldSub.Get(), freshSub.Get(), where, aside, error))
                    return false;
                // Set after the recursion; the owner's read, write and search are added so the
                // merged folder stays usable.
                fchmod(freshSub.Get(), (old.st_mode & 07777) | S_IRWXU);
            } else if (S_ISREG(old.st_mode) && S_ISREG(fresh.st_mode)) {
                // Never less than its owner reads and writes: what is
                // restored is restored to be read.
                fchmodat(freshDir, n, (old.st_mode & 07777) | S_IRUSR | S_IWUSR, 0);
            }
            continue;
        }
        // A folder only in the old tree is made 0700 so entries can be added, filled recursively,
        // and given its old mode and times last, since adding entries changes its times.
        if (oldIsFolder) {
            if (mkdirat(freshDir, f, 0700) != 0)
                return fail("Cannot keep ");
            TFd oldSub(openat(oldDir, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            TFd freshSub(openat(freshDir, f, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!oldSub || !freshSub)
                return fail("Cannot read the folder ");
            if (!KeepOldEntries(oldSub.Get(), freshSub.Get(), where, aside, error))
                return false;
            const struct timespec times[2] = {old.st_atim, old.st_mtim};
            fchmod(freshSub.Get(), old.st_mode & 07777);
            futimens(freshSub.Get(), times);
            continue;
        }
        // A hard link copies no bytes and shares the inode, so mode, owner and times stay the old
        // ones; if linkat fails, a copy is tried, and its owner is the process.
        if (linkat(oldDir, n, freshDir, f, 0) != 0 && !CopyOldEntry(oldDir, freshDir, n, old, f))
            return fail("Cannot keep ");
    }
    return true;
}

} // namespace

// One trailing '/' is allowed for folder entries. Example: "dir/" passes; "/etc" fails because its
// first part is empty; "a//b" and "a/../b" fail too; control characters, DEL, ':' and '\\' are
// refused anywhere.
bool TFileUnzipper::IsSafeEntryName(const QString& name)
{
    QString n = name;
    if (n.endsWith(u'/'))
        n.chop(1);
    if (n.isEmpty())
        return false;
    for (const QString& part : n.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        for (QChar c : part)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u':' || c == u'\\')
                return false;
    }
    return true;
}

// Matches names of the shape Unzip gives staging folders: a dot, at least one character, ".unzip-"
// and a GUID in 8-4-4-4-12 groups of uppercase hex digits.
bool TFileUnzipper::IsStagingName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^\\..+\\.unzip-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return pattern.match(name).hasMatch();
}

// Closes a hold that TakeTargetHold did not hand over.
TFileUnzipper::~TFileUnzipper()
{
    if (FTargetHold >= 0)
        close(FTargetHold);
}

// Hands over the held descriptor, which the caller must then close; a second call gives -1.
int TFileUnzipper::TakeTargetHold()
{
    return std::exchange(FTargetHold, -1);
}

bool TFileUnzipper::UnzipToFolder(const QString& archiveFile, const QString& targetFolder, QString* error)
{
    RefPtr<TFileUnzipper> unzipper = MakeRef<TFileUnzipper>();
    const bool ok = unzipper->Unzip(archiveFile, targetFolder);
    if (error)
        *error = unzipper->LastError();
    return ok;
}

bool TFileUnzipper::Unzip(const QString& archiveFile, const QString& targetFolder)
{
    // Every result of a previous run is reset, and a hold left from it is closed.
    FLastError.clear();
    FLastErrorCode = 0;
    FOverLimits = false;
    if (FTargetHold >= 0)
        close(std::exchange(FTargetHold, -1));
    FLostItems.clear();
    FKeptAside.clear();
    FCutShort = false;
    // Without the trailing separator, the parent and last name are the folder's own. Example:
    // "/data/out/" gives parent "/data" and staging names "/data/.out.unzip-…".
    QString target = RemoveTrailingBackslash(targetFolder);
    if (target.isEmpty()) {
        FLastError = QStringLiteral("No target folder");
        return false;
    }
    // Only an existing target can be resolved; a missing one is used as written.
    if (TypeOf(target) != 0)
        target = Canonical(target);  // the staging folder must lie on the target's file system
    FTargetFolder = AddTrailingBackslash(target);
    // Keeps the first error text, so later failures such as abandon after an extraction error do
    // not replace it; always returns false.
    auto fail = [&](const QString& text) {
        if (FLastError.isEmpty())
            FLastError = text;
        return false;
    };

    RefPtr<TZipArchive> zip = MakeRef<TZipArchive>();
    // Names that differ only in case are kept as different items, as the file system keeps them.
    zip->SetCaseSensitiveNames(true);
    RefPtr<TDefaultCallBack> callBack = MakeRef<TDefaultCallBack>();
    zip->SetCallBack(callBack);
    try {
        zip->SetStream(TFileStream::CreateWithMode(archiveFile, OPEN_EXISTING, FILE_SHARE_READ, GENERIC_READ));
        zip->ReadDirectory();
    } catch (const std::exception& e) {
        FLastErrorCode = SystemErrorCodeOf(e);
        return fail(QString::fromUtf8(e.what()));
    }

    // Everything is checked before anything is written.
    const TZipStructure& s = *zip->Structure();
    // A recovered archive is refused unless its end record was missing; in that case only its
    // whole items are unpacked.
    if (s.Recovered && !s.EndRecordMissing)
        return fail(QStringLiteral("The archive is damaged: ") + s.RecoveryReason);
    if (int64_t(s.Items.size()) > MaxItems) {
        FOverLimits = true;
        return fail(QStringLiteral("The archive holds more than ") + IntToWideStr(MaxItems) + QStringLiteral(" items"));
    }
    int64_t total = 0;
    bool anyWhole = false;
    for (const RefPtr<TZipItem>& item : s.Items) {
        const QString& name = item->StoredName;
        if (!IsSafeEntryName(name))
            return fail(QStringLiteral("Unsafe item name: ") + Quoted(name));
        if (item->IsLink())
            return fail(QStringLiteral("The item is a symbolic link: ") + Quoted(name));
        if (item->IsEncrypted())
            return fail(QStringLiteral("The item is encrypted: ") + Quoted(name));
        if (!zip->UnpackMethod(item->Method))
            return fail(QStringLiteral("unsupported method: ") + Quoted(name));
        // Cut items are listed as lost and do not count toward the size limit.
        if (item->Cut) {
            FLostItems.append(name);
            continue;
        }
        anyWhole = true;
        // The declared sizes are summed and checked after each item, so the refusal comes as soon
        // as the sum crosses the limit, before any write.
        total += item->Size;
        if (total > MaxTotalSize) {
            FOverLimits = true;
            return fail(QStringLiteral("The archive unpacks to more than ") + IntToWideStr(MaxTotalSize) + QStringLiteral(" bytes"));
        }
    }
    // A recovered archive with only cut items has nothing to unpack.
    if (s.Recovered && !anyWhole)
        return fail(QStringLiteral("The archive is damaged: ") + s.RecoveryReason);
    FCutShort = s.Recovered;

    // Folders and files are kept apart so that checkPlace checks every folder before any file.
    std::vector<TEntry> files;
    std::vector<TEntry> folders;
    for (TArchItem* item : zip->AllItems()) {
        const TZipItem* record = TZipArchive::ZipItemOf(item);
        if (record && record->Cut)
            continue;
        (item->IsFolder() ? folders : files).push_back({item->FullPath(), item->IsFolder()});
    }

    // A bare relative target gives an empty parent, which is not created.
    const QString parent = ExtractFolder(target, false);
    if (!parent.isEmpty() && !IsExistingFolder(parent) && !CreateFolderPath(parent)) {
        FLastErrorCode = errno;
        return fail(QStringLiteral("Cannot create the folder ") + Quoted(parent));
    }
    // What killed runs left beside this target (or its neighbours) goes first.
    if (LeftoverName)
        RemoveStaleWorkPaths(parent, LeftoverName);

    // The staging folder, locked from the moment it exists.
    QString staging;
    TFd stagingFd;
    // Each attempt makes a new GUID name; EEXIST or a failed lock tries again, while any other
    // mkdir error stops at once.
    for (int attempt = 0; attempt < StagingAttempts && !stagingFd; ++attempt) {
        TGuid guid;
        CreateGuid(guid);
        // The name uses the 36 characters after the first one of the GUID text.
        staging = JoinPath(parent, u'.' + ExtractLastName(target) + QStringLiteral(".unzip-") + GuidToWide(guid).mid(1, 36));
        if (mkdir(Native(staging).constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            FLastErrorCode = errno;
            return fail(QStringLiteral("Cannot create the folder ") + Quoted(staging) + QStringLiteral(": ") + ErrorText(errno));
        }
        TFd fd(open(Native(staging).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (LockWorkPath(fd.Get(), staging))
            stagingFd.Reset(fd.Release());
    }
    // After all attempts no error code is recorded, only the text.
    if (!stagingFd)
        return fail(QStringLiteral("Cannot create the folder ") + Quoted(staging));

    TStagingWriter writer(staging);
    callBack->OnExtractData = [&](TArchItem* item, TStream& data) {
        const TZipItem* record = TZipArchive::ZipItemOf(item);
        writer.Write(item->FullPath(), record->DosDate, record->DosTime, data);
    };
    // The first extraction error is recorded and extraction is aborted.
    callBack->OnExtractError = [&](TArchItem* item, const QString& text) {
        fail(item->FullPath() + QStringLiteral(": ") + text);
        callBack->SetAborted(true);
    };
    try {
        // Cut items are unmarked so only whole ones are extracted.
        zip->MarkForExtraction();
        for (const RefPtr<TZipItem>& item : s.Items)
            if (item->Cut)
                item->Item->ClearMark(amExtract);
        zip->Extract();
        // Run after the files so empty folders of the archive exist too; only items with a zip
        // record are made here.
        for (TArchItem* item : zip->AllItems())
            if (item->IsFolder() && TZipArchive::ZipItemOf(item))
                writer.MakeFolder(item->FullPath());
    } catch (const std::exception& e) {
        // The error code is taken only when there was no earlier error, so it belongs to the first
        // error.
        if (FLastError.isEmpty())
            FLastErrorCode = SystemErrorCodeOf(e);
        fail(QString::fromUtf8(e.what()));
    }
    // The archive's items go with its stream: from here on only the entries.
    zip->SetStream(nullptr);
    // Deletes the staging tree; every failure after the staging folder exists ends here.
    auto abandon = [&](const QString& text) {
        fail(text);
        DeleteFolderTree(staging);
        return false;
    };
    if (!FLastError.isEmpty())
        return abandon(FLastError);

    // Every checksum is good: now the target.
    const bool sync = SyncToDisk;
    // syncfs writes the staging folder's file system out before the rename, so the target never
    // appears with unwritten files; skipped when SyncToDisk is off.
    auto flush = [&] {
        return !sync || syncfs(stagingFd.Get()) == 0;
    };
    const mode_t targetType = TypeOf(target);
    // A missing target receives the staging folder by rename; the parent is synced to make the
    // rename durable, and the locked descriptor now names the target.
    if (targetType == 0) {
        if (!flush())
            return abandon(QStringLiteral("Cannot flush the unpacked files to disk: ") + ErrorText(errno));
        if (!FileAPI().MoveFileEx(staging, target, 0))
            return abandon(QStringLiteral("Cannot move the unpacked files to ") + Quoted(target));
        if (sync)
            SyncFolder(parent.isEmpty() ? QStringLiteral(".") : parent);
        FTargetHold = stagingFd.Release();
        return true;
    }
    // Any existing target that is not a folder is refused.
    if (targetType != S_IFDIR)
        return abandon(QStringLiteral("The target is not a folder: ") + Quoted(target));

    // Into an existing folder: every place must be free for what comes (no
    // link or file where a folder is needed, no folder where a file goes),
    // or what stands there is kept aside when the caller says where.
    QHash<QString, QString> aside;  // a path in the target -> the name it is kept under
    // Walks the components from the target down, so a missing component or one already kept aside
    // ends the check. Example: for "a/b.txt" with a file "a" in the target, "a" is in the way of a
    // folder. A KeepAsideName result of "a.old" is stored, provided nothing named "a.old" exists
    // in the target or in staging.
    auto checkPlace = [&](const QString& relative, bool isFolder) -> bool {
        QString path = target;
        QString inStaging = staging;
        const QStringList parts = relative.split(u'/');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            path = JoinPath(path, parts[i]);
            inStaging = JoinPath(inStaging, parts[i]);
            if (aside.contains(path))
                return true;  // the archive's entry takes a place already freed
            const mode_t type = TypeOf(path);
            if (type == 0)
                return true;
            const bool last = i + 1 == parts.size();
            QString why;
            // Inner components and folder entries need folders, and a file's last component must
            // not be a folder; a file or link where a file goes is simply replaced.
            if (!last || isFolder) {
                if (type != S_IFDIR)
                    why = Quoted(path) + QStringLiteral(" is in the way of a folder");
            } else if (type == S_IFDIR) {
                why = Quoted(path) + QStringLiteral(" is a folder");
            }
            if (why.isEmpty())
                continue;
            // With no handler, an empty name, a '/' in the name or a name already taken in either
            // folder, the conflict is refused.
            const QString name = KeepAsideName ? KeepAsideName(path) : QString();
            if (name.isEmpty() || name.contains(u'/') || TypeOf(JoinPath(ExtractFolder(path, false), name)) != 0 ||
                TypeOf(JoinPath(ExtractFolder(inStaging, false), name)) != 0)
                return fail(why);
            aside.insert(path, name);
            return true;
        }
        return true;
    };
    for (const TEntry& entry : folders)
        if (!checkPlace(entry.Path, true))
            return abandon(FLastError);
    for (const TEntry& entry : files)
        if (!checkPlace(entry.Path, false))
            return abandon(FLastError);

    // The new folder is made whole beside the old one, then they swap.
    {
        TFd old(open(Native(target).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!old || fstat(old.Get(), &st) != 0)
            return abandon(QStringLiteral("Cannot read the folder ") + Quoted(target) + QStringLiteral(": ") + ErrorText(errno));
        QString error;
        // errno still belongs to the call that failed inside KeepOldEntries.
        if (!KeepOldEntries(old.Get(), stagingFd.Get(), target, aside, error)) {
            FLastErrorCode = errno;
            return abandon(error);
        }
        // The new root gets the old target's mode, with the owner's full access added to what was
        // 0700.
        fchmod(stagingFd.Get(), (st.st_mode & 07777) | S_IRWXU);
    }
    if (!flush())
        return abandon(QStringLiteral("Cannot flush the unpacked files to disk: ") + ErrorText(errno));
    // The old folder is held while it is deleted under the staging name.
    TFd oldLock(open(Native(target).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (oldLock)
        flock(oldLock.Get(), LOCK_EX | LOCK_NB);
    // After the swap the old folder sits under the staging name and is deleted below.
    if (!ReplaceFolder(staging, target))
        return abandon(QStringLiteral("Cannot move the unpacked files to ") + Quoted(target) + QStringLiteral(": ") +
                       ErrorText(errno));
    if (sync)
        SyncFolder(parent.isEmpty() ? QStringLiteral(".") : parent);
    DeleteFolderTree(staging);
    // Each entry pairs the original path with the full path it was kept under, sorted by original
    // path.
    for (auto it = aside.cbegin(); it != aside.cend(); ++it)
        FKeptAside.append({it.key(), JoinPath(ExtractFolder(it.key(), false), it.value())});
    std::sort(FKeptAside.begin(), FKeptAside.end());
    // The swap moved names only: the locked descriptor is the new target's.
    FTargetHold = stagingFd.Release();
    return true;
}
