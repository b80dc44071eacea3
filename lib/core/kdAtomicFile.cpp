#include "kdAtomicFile.h"

#include "kdTempManager.h"
#include "wpFileUtils.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace {

std::atomic<uint32_t> GTempCounter{0};
thread_local TFolderFlushBatch* GBatch = nullptr;

constexpr int TempNameAttempts = 100;
constexpr int TempNameStemLength = 64;
constexpr qsizetype WriteChunk = 1 << 30;
// As the kernel allows in one path walk.
constexpr int MaxLinkHops = 40;
constexpr uint32_t KeepId = 0xFFFFFFFFu;

QString FolderOf(const QString& target)
{
    const QString folder = ExtractFolder(target, false);
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

// ".name.<pid>-<counter>-<random>.tmp" beside the target: hidden, and never a
// name the programs read.
QString TempNameFor(const QString& target)
{
    const QString unique = QString::number(uint32_t(::getpid()), 16) + u'-' +
                           QString::number(GTempCounter.fetch_add(1, std::memory_order_relaxed), 16) + u'-' +
                           QString::number(QRandomGenerator::global()->generate(), 16);
    // Only the start of a long name, so the temporary name stays within NAME_MAX.
    const QString name = ExtractLastName(target).left(TempNameStemLength);
    return JoinPath(ExtractFolder(target, false), u'.' + name + u'.' + unique + QStringLiteral(".tmp"));
}

// Follows target's links, one by one, to the name that holds no link: the
// file a save through the link must replace (it may not exist yet).
QString ResolveLinks(const QString& target)
{
    TFileAPI& api = FileAPI();
    QString path = target;
    for (int hop = 0;; ++hop) {
        TFileStatus status;
        if (!api.GetFileStatus(path, status) || !status.IsLink())
            return path;  // missing (created there) or not a link
        if (hop >= MaxLinkHops)
            throw EFileOpenError(target, ELOOP);
        QString text;
        if (!api.ReadLink(path, text))
            throw EFileOpenError(target, errno);
        if (text.isEmpty())
            throw EFileOpenError(target, ENOENT);
        // A relative link is read from the folder the link is in.
        path = text.startsWith(PathDelimiter) ? text : JoinPath(ExtractFolder(path, false), text);
    }
}

// Raises unless path is missing or a regular file of this user.
void RefuseForeign(const QString& path)
{
    switch (CheckHandOffFile(path)) {
    case THandOffFileState::Missing:
    case THandOffFileState::Own: return;
    case THandOffFileState::Link: throw EFileOpenError(path, ELOOP);
    case THandOffFileState::NotRegular: throw EFileOpenError(path, ENXIO);
    case THandOffFileState::Foreign: throw EFileOpenError(path, EPERM);
    case THandOffFileState::Unreadable: throw EFileOpenError(path, errno ? errno : EIO);
    }
}

// Gives the open file the access of the regular file at path, when there
// is one: owner and group where this user may set them, then the
// permission bits (after the owner: a change of owner may clear bits).
void TakeAccessOf(const QString& path, THandle handle)
{
    TFileAPI& api = FileAPI();
    TFileStatus old;
    if (!api.GetFileStatus(path, old) || !old.IsRegular())
        return;
    TFileStatus now;
    if (!api.GetHandleStatus(handle, now))
        throw EFileAccessError(errno);
    if (now.Owner != old.Owner || now.Group != old.Group) {
        // Only root may give a file away, and only a member may set a
        // group: the part that cannot be kept is left as it is.
        if (!api.SetHandleOwner(handle, old.Owner, old.Group) && now.Group != old.Group)
            api.SetHandleOwner(handle, KeepId, old.Group);
    }
    if (!api.SetHandleMode(handle, old.Mode & 0777))
        throw EFileAccessError(errno);
}

// Flushes a folder; the system's code when it could not be opened or
// flushed, else 0 (a file system that cannot flush folders at all, EINVAL,
// counts as done).
int FlushFolder(const QString& path)
{
    TFileAPI& api = FileAPI();
    errno = 0;
    const THandle folder = api.CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, INVALID_HANDLE_VALUE);
    if (folder == INVALID_HANDLE_VALUE)
        return errno != 0 ? errno : EIO;
    const bool flushed = api.FlushFileBuffers(folder);
    const int code = errno;
    api.CloseHandle(folder);
    return flushed || code == EINVAL ? 0 : (code != 0 ? code : EIO);
}

} // namespace

QString AtomicTempTargetName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.[0-9a-f]{1,8}-[0-9a-f]{1,8}-[0-9a-f]{1,8}\\.tmp$"));
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() && match.capturedLength(1) <= TempNameStemLength ? match.captured(1) : QString();
}

THandOffFileState CheckHandOffFile(const QString& path)
{
    TFileStatus status;
    if (!FileAPI().GetFileStatus(path, status))
        return errno == ENOENT || errno == ENOTDIR ? THandOffFileState::Missing : THandOffFileState::Unreadable;
    if (status.IsLink())
        return THandOffFileState::Link;
    if (!status.IsRegular())
        return THandOffFileState::NotRegular;
    if (status.Owner != uint32_t(::geteuid()))
        return THandOffFileState::Foreign;
    return THandOffFileState::Own;
}

TFolderFlushBatch::TFolderFlushBatch() : FOuter(GBatch)
{
    GBatch = this;
}

TFolderFlushBatch::~TFolderFlushBatch()
{
    Flush();
    GBatch = FOuter;
}

void TFolderFlushBatch::Note(const QString& folder)
{
    if (!FFolders.contains(folder))
        FFolders.append(folder);
}

QStringList TFolderFlushBatch::Flush(QList<int>* codes)
{
    QStringList failed;
    if (FOuter) {
        for (const QString& folder : std::as_const(FFolders))
            FOuter->Note(folder);
    } else {
        for (const QString& folder : std::as_const(FFolders))
            if (const int code = FlushFolder(folder); code != 0) {
                failed.append(folder);
                if (codes)
                    codes->append(code);
            }
    }
    FFolders.clear();
    return failed;
}

TAtomicFileWriter::TAtomicFileWriter(const QString& target, const TAtomicFileOptions& options)
    : FTarget(target), FOptions(options)
{
    if (ExtractLastName(target).isEmpty() || target.endsWith(PathDelimiter))
        throw EFileOpenError(target, EINVAL);
    FReplaced = options.Links == TTargetLinks::Follow ? ResolveLinks(target) : target;
    if (options.Links == TTargetLinks::OwnFileOnly)
        RefuseForeign(target);
    // Created with its final narrow mode: nobody else can open it while it is
    // being written (a mode narrowed later would not take back an open).
    const TFileSecurity security{options.NewFileMode};
    for (int attempt = 0;; ++attempt) {
        const QString name = TempNameFor(FReplaced);
        THandle handle = INVALID_HANDLE_VALUE;
        try {
            handle = FileAPI().CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, &security, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, INVALID_HANDLE_VALUE);
        } catch (...) {
            throw EFileOpenError(name, errno);
        }
        if (handle != INVALID_HANDLE_VALUE) {
            // Held while it is written: a start that clears the leftovers of
            // killed writes (RemoveStaleWorkPaths) passes it by. A file
            // system without locks leaves it unlocked, and so never cleared.
            LockWorkPath(handle, name);
            FHandle = handle;
            FAccess = GENERIC_READ | GENERIC_WRITE;
            FFileName = name;
            return;
        }
        if (errno != EEXIST || attempt + 1 >= TempNameAttempts)
            throw EFileOpenError(name, errno);
    }
}

void TAtomicFileWriter::Commit()
{
    if (FCommitted)
        return;
    if (!IsOpen())
        throw EFileAccessError(EBADF);
    try {
        TFileAPI& api = FileAPI();
        if (FOptions.Links == TTargetLinks::OwnFileOnly)
            RefuseForeign(FTarget);
        if (FOptions.KeepAccess)
            TakeAccessOf(FReplaced, FHandle);
        if (!api.FlushFileBuffers(FHandle))
            throw EFileWriteError(errno);
        Close();
        if (!api.MoveFileEx(FFileName, FReplaced, MOVEFILE_REPLACE_EXISTING))
            throw EFileAccessError(errno);
    } catch (...) {
        Abandon();
        throw;
    }
    FCommitted = true;

    // Make the rename itself durable (now, or once for the batch).
    if (GBatch) {
        GBatch->Note(FolderOf(FReplaced));
        return;
    }
    TFileAPI& api = FileAPI();
    const THandle folder = api.CreateFile(FolderOf(FReplaced), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, INVALID_HANDLE_VALUE);
    if (folder == INVALID_HANDLE_VALUE)
        throw EFileAccessError(errno);
    const bool flushed = api.FlushFileBuffers(folder);
    const int code = errno;
    api.CloseHandle(folder);
    // Some file systems cannot flush a folder at all (EINVAL); nothing to do there.
    if (!flushed && code != EINVAL)
        throw EFileWriteError(code);
}

void TAtomicFileWriter::Abandon() noexcept
{
    if (FCommitted || FAbandoned)
        return;
    FAbandoned = true;
    try {
        try {
            Close();
        } catch (const EFileError&) {
            // the descriptor is gone either way
        }
        FileAPI().DeleteFile(FFileName);
    } catch (...) {
        // best effort: nothing may escape a clean-up path
    }
}

void TAtomicFileWriter::Dispose()
{
    Abandon();
    TFileStream::Dispose();
}

bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error, const TAtomicFileOptions& options)
{
    QString reason;
    try {
        RefPtr<TAtomicFileWriter> writer = MakeRef<TAtomicFileWriter>(path, options);
        for (qsizetype done = 0; done < bytes.size();) {
            const qsizetype chunk = std::min(bytes.size() - done, WriteChunk);
            WriteFileChecked(writer->Handle(), bytes.constData() + done, int32_t(chunk), 0);
            done += chunk;
        }
        writer->Commit();
        return true;
    } catch (const EFileOpenError& e) {
        reason = QString::fromStdString(SystemErrorText(e.ErrorCode()));
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (error)
        *error = path + QStringLiteral(": ") + reason;
    return false;
}
