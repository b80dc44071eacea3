#include "kdAtomicFile.h"

#include "wpFileUtils.h"

#include <QRandomGenerator>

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

// Flushes a folder; false when it could not be opened or flushed (a file
// system that cannot flush folders at all, EINVAL, counts as done).
bool FlushFolder(const QString& path)
{
    TFileAPI& api = FileAPI();
    const THandle folder = api.CreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, INVALID_HANDLE_VALUE);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = api.FlushFileBuffers(folder);
    const int code = errno;
    api.CloseHandle(folder);
    return flushed || code == EINVAL;
}

} // namespace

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

QStringList TFolderFlushBatch::Flush()
{
    QStringList failed;
    if (FOuter) {
        for (const QString& folder : std::as_const(FFolders))
            FOuter->Note(folder);
    } else {
        for (const QString& folder : std::as_const(FFolders))
            if (!FlushFolder(folder))
                failed.append(folder);
    }
    FFolders.clear();
    return failed;
}

TAtomicFileWriter::TAtomicFileWriter(const QString& target) : FTarget(target)
{
    if (ExtractLastName(target).isEmpty() || target.endsWith(PathDelimiter))
        throw EFileOpenError(target, EINVAL);
    for (int attempt = 0;; ++attempt) {
        try {
            Open(TempNameFor(target), GENERIC_READ | GENERIC_WRITE, CREATE_NEW, 0);
            return;
        } catch (const EFileOpenError& e) {
            if (e.ErrorCode() != EEXIST || attempt + 1 >= TempNameAttempts)
                throw;
        }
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
        if (!api.FlushFileBuffers(FHandle))
            throw EFileWriteError(errno);
        Close();
        if (!api.MoveFileEx(FFileName, FTarget, MOVEFILE_REPLACE_EXISTING))
            throw EFileAccessError(errno);
    } catch (...) {
        Abandon();
        throw;
    }
    FCommitted = true;

    // Make the rename itself durable (now, or once for the batch).
    if (GBatch) {
        GBatch->Note(FolderOf(FTarget));
        return;
    }
    TFileAPI& api = FileAPI();
    const THandle folder = api.CreateFile(FolderOf(FTarget), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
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

bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error)
{
    QString reason;
    try {
        RefPtr<TAtomicFileWriter> writer = MakeRef<TAtomicFileWriter>(path);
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
