#pragma once
// Replacing a file so that it is either the old one or the complete new one,
// never a mix, whatever fails on the way: the bytes go to a fresh temporary
// file in the target's folder, are flushed to disk, and the temporary file is
// renamed over the target; then the folder is flushed so the rename lasts.
// Every file the programs write goes through here. All system calls pass
// through FileAPI().

#include "wpFileStream.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A file stream on the temporary file. Write to it, then Commit. Released
// without a successful Commit, it removes the temporary file and the target
// stays as it was.
class TAtomicFileWriter : public TFileStream {
public:
    KD_CLASS(TAtomicFileWriter)

    // Creates the temporary file (exclusively, under a fresh name);
    // EFileOpenError when it cannot.
    explicit TAtomicFileWriter(const QString& target);

    const QString& TargetName() const { return FTarget; }
    const QString& TempName() const { return FFileName; }
    bool Committed() const { return FCommitted; }

    // Flushes and closes the temporary file, renames it over the target and
    // flushes the folder. On failure the temporary file is removed, the target
    // is left as it was, and an EFileError passes on. Once the rename is done
    // the new file stays, even when flushing the folder then fails.
    void Commit();
    // Removes the temporary file; nothing after a Commit. Never raises.
    void Abandon() noexcept;

    void Dispose() override;

private:
    QString FTarget;
    bool FCommitted = false;
    bool FAbandoned = false;
};

// While a batch is open on this thread, a Commit leaves the flush of its
// folder to the batch, which flushes every folder once when it ends: a save
// of two hundred files into three folders flushes three folders, not two
// hundred. Each file is still flushed before its rename. Batches nest; the
// outermost flushes.
class TFolderFlushBatch {
public:
    TFolderFlushBatch();
    ~TFolderFlushBatch();
    TFolderFlushBatch(const TFolderFlushBatch&) = delete;
    TFolderFlushBatch& operator=(const TFolderFlushBatch&) = delete;

    // Flushes the folders noted so far (an inner batch hands them to the
    // outer one); returns those that could not be flushed. Never raises.
    QStringList Flush();

private:
    friend class TAtomicFileWriter;
    void Note(const QString& folder);

    TFolderFlushBatch* FOuter;
    QStringList FFolders;
};

// Writes bytes as the whole new content of path. On failure returns false with
// a text for the user in *error (when given); the old file is then untouched
// and no temporary file is left behind.
bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);
