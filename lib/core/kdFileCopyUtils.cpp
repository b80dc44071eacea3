/*
 * Copies a folder tree with TFileCopier, or only totals its bytes when CountOnly is set. Execute
 * adds trailing delimiters, refuses a target inside its source, creates the target and starts
 * CopyFolder. CopyFolder lists each folder into one shared TList: it recurses into subfolders
 * first and then copies the files. CopyFile writes each file through a TAtomicFileWriter, and
 * CopyLink recreates symbolic links. FLastErrorCode keeps only the first error, and a failed entry
 * does not stop the rest of the tree.
 */
#include "kdFileCopyUtils.h"

#include "kdAtomicFile.h"
#include "wpFileUtils.h"
#include "wpTypes.h"

#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

// Makes temporary link names unique within the process; the process id in the name keeps them
// apart across processes.
std::atomic<uint32_t> GLinkCounter{0};

// Closes a source handle on every way out.
class THandleGuard {
public:
    explicit THandleGuard(THandle handle) : FHandle(handle) {}
    ~THandleGuard()
    {
        try {
            // The guard runs in a destructor, so an exception is reported instead of propagated.
            FileAPI().CloseHandle(FHandle);
        } catch (...) {
            ReportAssertion("CloseHandle failed", "kdFileCopyUtils", __LINE__);
        }
    }
    THandleGuard(const THandleGuard&) = delete;
    THandleGuard& operator=(const THandleGuard&) = delete;

private:
    THandle FHandle;
};

// Gives back the entries a folder copy appended to the shared list, also
// when a handler raises.
class TListCutBack {
public:
    TListCutBack(TList* list, int32_t count) : FList(list), FCount(count) {}
    ~TListCutBack()
    {
        // Nested CopyFolder calls share one list: each level appends after its parent's entries
        // and cuts back to its own start on exit. The parent's first..last indices therefore stay
        // valid across the recursion.
        for (int32_t i = FCount; i < FList->Count(); ++i) {
            try {
                ReleaseRef(FList->Get(i));
            } catch (...) {
                ReportAssertion("TFileInfo release failed", "kdFileCopyUtils", __LINE__);
            }
        }
        FList->SetCount(FCount);
    }
    TListCutBack(const TListCutBack&) = delete;
    TListCutBack& operator=(const TListCutBack&) = delete;

private:
    TList* FList;
    int32_t FCount;
};

bool StatOf(const QString& path, struct stat& st)
{
    QByteArray native;
    // lstat describes a link itself rather than what it points to.
    return PathToNative(path, native) && ::lstat(native.constData(), &st) == 0;
}

// A new file or folder gets no wider access than its source had (a private
// database stays private) nor than the creation mask allowed; the owner keeps
// write access unless the read-only attribute is copied.
mode_t NarrowedMode(mode_t sourceMode, mode_t createdMode, bool ownerAccess)
{
    // Source 0444 with created 0644 and ownerAccess false gives 0644 & (0444 | 0200) = 0644. A
    // folder from source 0600 with created 0755 gives 0755 & 0700 = 0700.
    return (createdMode & 0777) & ((sourceMode & 0777) | (ownerAccess ? S_IRWXU : S_IWUSR));
}

bool SetTimesFrom(const struct stat& source, const QString& target)
{
    QByteArray native;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    // AT_SYMLINK_NOFOLLOW sets the times on a link itself.
    return PathToNative(target, native) && ::utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// Creates a missing target folder (with its parents) with the source folder's
// access narrowed as above; an existing folder is taken as it is.
bool CreateTargetFolder(const QString& target, const QString& source)
{
    if (IsExistingFolder(target))
        return true;
    if (!CreateFolderPath(target))
        return false;
    struct stat sourceStat, targetStat;
    // The mode is narrowed only when both stats succeed and the target really is a folder.
    if (StatOf(source, sourceStat) && StatOf(target, targetStat) && S_ISDIR(targetStat.st_mode)) {
        QByteArray native;
        const mode_t mode = NarrowedMode(sourceStat.st_mode, targetStat.st_mode, true);
        if (mode != (targetStat.st_mode & 0777) && PathToNative(target, native))
            ::chmod(native.constData(), mode);
    }
    return true;
}

// The path with links and "." / ".." resolved as far as it exists; the rest
// is appended as written, with "." and ".." applied to the text.
QString CanonicalPath(const QString& path)
{
    // A relative path is taken from the current folder.
    const QString absolute = path.startsWith(PathDelimiter) ? path : JoinPath(GetCurrentFolder(false), path);
    const QStringList parts = absolute.split(PathDelimiter, Qt::SkipEmptyParts);
    QString resolved;
    qsizetype used = 0;
    // Tries prefixes from the whole path down to the root (n = 0 gives "/"), and keeps the longest
    // one realpath resolves. For /tmp/new/a with /tmp existing and new missing, the prefix /tmp
    // resolves, and new and a are joined to it as text.
    for (qsizetype n = parts.size(); n >= 0; --n) {
        const QString prefix = PathDelimiter + parts.mid(0, n).join(PathDelimiter);
        QByteArray native;
        if (!PathToNative(prefix, native))
            continue;
        if (char* real = ::realpath(native.constData(), nullptr)) {
            resolved = NativeToPath(real);
            std::free(real);
            used = n;
            break;
        }
    }
    for (qsizetype i = used; i < parts.size(); ++i) {
        if (parts[i] == u".")
            continue;
        // ".." replaces the path with ExtractFolder's result; an empty result becomes the root.
        if (parts[i] == u"..") {
            resolved = ExtractFolder(resolved, false);
            if (resolved.isEmpty())
                resolved = PathDelimiter;
            continue;
        }
        resolved = JoinPath(resolved, parts[i]);
    }
    return resolved.isEmpty() ? QString(PathDelimiter) : resolved;
}

} // namespace

bool IsSameOrInsideFolder(const QString& inner, const QString& folder)
{
    const QString a = CanonicalPath(inner);
    const QString b = CanonicalPath(folder);
    // The delimiter keeps /data2 from counting as inside /data. A root folder contains every path.
    return a == b || b == u"/" || a.startsWith(b + PathDelimiter);
}

// ---------------------------------------------------------------------------
// TFileCopier

TFileCopier::TFileCopier() : FList(MakeRef<TList>())
{
}

void TFileCopier::Dispose()
{
    if (FList)
        FList->Clear();
    FList = nullptr;
    FBuffer.clear();
    TRefObject::Dispose();
}

bool TFileCopier::Execute(const QString& sourceFolder, const QString& targetFolder)
{
    // Counters and the error code start again for every run.
    FTotalBytes = 0;
    FFilesCopied = 0;
    FLastErrorCode = 0;
    if (sourceFolder.isEmpty() || targetFolder.isEmpty())
        return false;
    if (!sourceFolder.endsWith(PathDelimiter) || !targetFolder.endsWith(PathDelimiter))
        return Execute(SetTrailingBackslash(sourceFolder, true), SetTrailingBackslash(targetFolder, true));
    if (!IsExistingFolder(sourceFolder))
        return false;
    // Copying a folder into its own subtree would find the new copy again and
    // again until the disk is full.
    if (IsSameOrInsideFolder(targetFolder, sourceFolder))
        return false;
    // In count-only mode nothing is created.
    if (!CountOnly && !CreateTargetFolder(targetFolder, sourceFolder)) {
        Failed(0);
        return false;
    }
    FList->Clear();
    return CopyFolder(sourceFolder, targetFolder, FList.get());
}

bool TFileCopier::CopyFolder(const QString& sourceFolder, const QString& targetFolder, TList* list)
{
    TListCutBack cutBack(list, list->Count());
    // first..last brackets this folder's own entries; recursion appends its entries after last.
    const int32_t first = list->Count();
    try {
        ListFolder(sourceFolder, list);
    } catch (const Exception& e) {
        Failed(0, SystemErrorCodeOf(e));
        return false;
    }
    const int32_t last = list->Count();
    if (!CountOnly && !CreateTargetFolder(targetFolder, sourceFolder)) {
        Failed(0);
        return false;
    }

    auto entry = [list](int32_t i) { return static_cast<TFileInfo*>(list->Get(i)); };
    bool ok = true;
    for (int32_t i = first; i < last; ++i) {
        const TFileInfo& info = *entry(i);
        // The short-circuit consults OnFilter only for folders in this pass and only for files in
        // the next.
        if (info.IsFile || (OnFilter && !OnFilter(*this, sourceFolder, info)))
            continue;
        const QString source = sourceFolder + info.Details.Name + PathDelimiter;
        const QString target = targetFolder + info.Details.Name + PathDelimiter;
        // A failed subfolder marks the result false but does not stop its siblings.
        if (!CopyFolder(source, target, list)) {
            ok = false;
            continue;
        }
        if (CountOnly)
            continue;
        struct stat st;
        // Attributes and times are applied after the subfolder is filled, so adding its entries
        // does not overwrite the copied modification time.
        if (CopyAttributes && StatOf(source, st))
            SetAttributes(target, (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY);
        if (CopyTimes && StatOf(source, st))
            SetTimesFrom(st, target);
    }
    for (int32_t i = first; i < last; ++i) {
        const TFileInfo& info = *entry(i);
        if (!info.IsFile || (OnFilter && !OnFilter(*this, sourceFolder, info)))
            continue;
        if (CopyFile(sourceFolder + info.Details.Name, targetFolder + info.Details.Name) != COPY_DONE)
            ok = false;
        else
            ++FFilesCopied;
    }
    return ok;
}

int TFileCopier::Failed(int result, int code)
{
    // Only the first failure is kept; a code of 0 takes errno at the time of the call. The result
    // is returned unchanged so callers can return Failed(...) directly.
    if (FLastErrorCode == 0)
        FLastErrorCode = code != 0 ? code : errno;
    return result;
}

int TFileCopier::CheckTarget(const QString& source, const QString& target, bool& exists)
{
    const uint32_t attributes = FileAPI().GetFileAttributes(target);
    exists = attributes != INVALID_FILE_ATTRIBUTES;
    // Callers treat a nonzero result as the refusal to return. COPY_DONE is also returned when the
    // target exists and may be replaced.
    if (!exists)
        return COPY_DONE;
    // A link in the target's place is replaced, never written through.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return COPY_TARGET_REFUSED;
    // Without OverwriteExisting, an existing target needs OnOverwriteQuery's consent; with no
    // handler it is refused.
    if (!OverwriteExisting) {
        if (!OnOverwriteQuery)
            return COPY_TARGET_REFUSED;
        if (!OnOverwriteQuery(*this, source, target))
            return COPY_SKIPPED;
    }
    // A read-only target needs no clearing: the rename replaces it whole.
    return COPY_DONE;
}

int TFileCopier::CopyFile(const QString& source, const QString& target)
{
    TFileAPI& api = FileAPI();
    const uint32_t sourceAttributes = api.GetFileAttributes(source);
    if (sourceAttributes == INVALID_FILE_ATTRIBUTES)
        return COPY_SOURCE_MISSING;
    // A link is recreated as a link rather than copied through.
    if (sourceAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return CopyLink(source, target);
    if (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return COPY_SOURCE_MISSING;

    const THandle in = api.CreateFile(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                      INVALID_HANDLE_VALUE);
    if (in == INVALID_HANDLE_VALUE)
        return COPY_SOURCE_MISSING;
    THandleGuard inGuard(in);
    struct stat sourceStat;
    // The size comes from the opened handle, so it describes the same file that is read.
    if (::fstat(in, &sourceStat) != 0)
        return COPY_SOURCE_MISSING;
    const int64_t size = int64_t(sourceStat.st_size);

    bool exists = false;
    // The target is checked only after the source has opened, so a missing source is reported
    // first.
    if (const int refusal = CheckTarget(source, target, exists))
        return refusal;
    if (CountOnly) {
        FTotalBytes += size;
        return COPY_DONE;
    }

    // Released without a Commit, the writer removes its temporary file: no
    // partial target is ever left, and an old target stays untouched.
    RefPtr<TAtomicFileWriter> out;
    try {
        // The copy's access comes from its source (below), and a link in the
        // target's place is replaced, never written through.
        TAtomicFileOptions options;
        options.Links = TTargetLinks::Replace;
        options.NewFileMode = 0666;
        options.KeepAccess = false;
        out = MakeRef<TAtomicFileWriter>(target, options);
    } catch (const Exception& e) {
        return Failed(COPY_WRITE_FAILED, SystemErrorCodeOf(e));
    }
    struct stat created;
    // The mode is narrowed through the open handle before any data is written. Example from
    // NarrowedMode: 0644 with a read-only source and CopyAttributes set loses the write bits and
    // becomes 0444.
    if (::fstat(out->Handle(), &created) == 0) {
        const bool readOnly = CopyAttributes && (sourceStat.st_mode & S_IWUSR) == 0;
        ::fchmod(out->Handle(), NarrowedMode(sourceStat.st_mode, created.st_mode, false) &
                                    (readOnly ? mode_t(~0222) : mode_t(~0)));
    }

    // The chunk size is kept within MinBufferSize..MaxBufferSize; the buffer is reused across
    // files and reallocated only when that size changes.
    const int32_t chunk = std::clamp(BufferSize, MinBufferSize, MaxBufferSize);
    if (FBuffer.size() != chunk)
        FBuffer.resize(chunk);
    bool cancel = false;
    int64_t done = 0;
    while (done < size) {
        // Progress is reported before each chunk with the bytes done so far. Cancelling returns
        // without Commit, so the writer drops its temporary file. An empty file skips the loop and
        // gets only the final report.
        if (OnProgress) {
            OnProgress(*this, source, cancel, size, done, target);
            if (cancel)
                return COPY_SKIPPED;
        }
        const uint32_t want = uint32_t(std::min<int64_t>(chunk, size - done));
        uint32_t got = 0;
        const bool read = api.ReadFile(in, FBuffer.data(), want, &got);
        // A read of 0 bytes before size is reached means the source shrank during the copy.
        if (!read || got == 0)
            return Failed(COPY_READ_FAILED, read ? EIO : 0);  // the file ended early
        uint32_t written = 0;
        const bool wrote = api.WriteFile(out->Handle(), FBuffer.constData(), got, &written);
        if (!wrote || written != got)
            return Failed(COPY_WRITE_FAILED, wrote ? ENOSPC : 0);  // a short write: the disk is full
        done += got;
        FTotalBytes += got;
    }
    if (OnProgress) {
        OnProgress(*this, source, cancel, size, size, target);
        if (cancel)
            return COPY_SKIPPED;
    }
    if (CopyTimes) {
        // Times are set on the temporary file before Commit; the rename keeps them.
        const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        ::futimens(out->Handle(), times);
    }
    try {
        out->Commit();
    } catch (const Exception& e) {
        return Failed(COPY_WRITE_FAILED, SystemErrorCodeOf(e));
    }
    return COPY_DONE;
}

int TFileCopier::CopyLink(const QString& source, const QString& target)
{
    QByteArray sourceNative, targetNative;
    if (!PathToNative(source, sourceNative) || !PathToNative(target, targetNative))
        return COPY_SOURCE_MISSING;
    QByteArray text(4096, Qt::Uninitialized);
    // readlink adds no terminator; a result that fills the whole buffer may have been cut short,
    // so it is refused.
    const ssize_t n = ::readlink(sourceNative.constData(), text.data(), size_t(text.size()));
    if (n < 0 || n >= text.size())
        return COPY_SOURCE_MISSING;
    // Trims the buffer to the link's length.
    text.truncate(n);

    bool exists = false;
    if (const int refusal = CheckTarget(source, target, exists))
        return refusal;
    // A link adds nothing to FTotalBytes.
    if (CountOnly)
        return COPY_DONE;

    // Made under a fresh name beside the target and renamed over it, like a file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The hidden name is built from the target's name (cut to 64 characters), the process id
        // and the counter, in hex, with a .lnk suffix. After 100 names that already exist, the
        // copy gives up.
        const QString temp = JoinPath(ExtractFolder(target, false),
                                      u'.' + ExtractLastName(target).left(64) + u'.' +
                                          Int64ToHexW(::getpid(), 1) + u'-' +
                                          Int64ToHexW(GLinkCounter.fetch_add(1), 1) + QStringLiteral(".lnk"));
        QByteArray tempNative;
        if (!PathToNative(temp, tempNative))
            return COPY_WRITE_FAILED;
        if (::symlink(text.constData(), tempNative.constData()) != 0) {
            if (errno == EEXIST)
                continue;
            return COPY_WRITE_FAILED;
        }
        // If the rename fails, the temporary link is removed so nothing is left beside the target.
        if (!FileAPI().MoveFileEx(temp, target, MOVEFILE_REPLACE_EXISTING)) {
            ::unlink(tempNative.constData());
            return COPY_WRITE_FAILED;
        }
        return COPY_DONE;
    }
    return COPY_WRITE_FAILED;
}

bool CopyFolderTree(const QString& source, const QString& target, bool copyAttributes, bool overwrite, bool copyTimes,
                    int* errorCode)
{
    // A one-off copier with default settings apart from the three flags; the error code is handed
    // back only when asked for.
    RefPtr<TFileCopier> copier = MakeRef<TFileCopier>();
    copier->CopyAttributes = copyAttributes;
    copier->OverwriteExisting = overwrite;
    copier->CopyTimes = copyTimes;
    const bool ok = copier->Execute(source, target);
    if (errorCode)
        *errorCode = copier->LastErrorCode();
    return ok;
}
