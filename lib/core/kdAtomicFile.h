#pragma once
// Replacing a file so that it is either the old one or the complete new one,
// never a mix, whatever fails on the way: the bytes go to a fresh temporary
// file in the target's folder, are flushed to disk, and the temporary file is
// renamed over the target; then the folder is flushed so the rename lasts.
// Every file the programs write goes through here. All system calls pass
// through FileAPI().
//
// Who may read the new file:
// - The temporary file is created with the options' NewFileMode (0600 unless
//   told otherwise; the umask still applies), so nobody else can open it
//   while it is written, and a file that did not exist stays that way.
// - Replacing an existing regular file (KeepAccess), the new file gets the
//   old one's permission bits (rwx for owner, group and others; set-id and
//   sticky bits are not carried over), its group where this user may set it,
//   and its owner where this user may (root). ACLs and extended attributes
//   are not carried over.
//
// What stands at the target's name (the options' Links):
// - Follow (the default, data files): a symbolic link, and a chain of them,
//   is followed to the file it leads to; that file is replaced, its
//   temporary file beside it, and the link stays a link to it. A link whose
//   file is missing gets that file created. More than 40 links in a row
//   fail with ELOOP.
// - Replace: the name itself is replaced, a link with it; what the link led
//   to is not touched (copies of trees, which never follow links).
// - OwnFileOnly: the name must be missing or hold a regular file owned by
//   this user; anything else (a link, a folder, a FIFO, another user's file)
//   is refused with EFileOpenError before anything is written, and again
//   just before the rename (hand-off folders others may have had a hand in).
//
// Hard links: the rename gives the target's name a new file; every other
// name of the old file (a hard link) keeps the old bytes. A file's hard
// links are therefore cut by a save, whatever the options.

#include "wpFileStream.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

enum class TTargetLinks : uint8_t { Follow, Replace, OwnFileOnly };

struct TAtomicFileOptions {
    TTargetLinks Links = TTargetLinks::Follow;
    // The mode a file gets that did not exist before (the umask applies).
    uint32_t NewFileMode = 0600;
    // Whether an existing regular file's mode, group and owner pass to the
    // new file.
    bool KeepAccess = true;

    // For hand-off files: never a link, never another user's file.
    static TAtomicFileOptions HandOff()
    {
        TAtomicFileOptions options;
        options.Links = TTargetLinks::OwnFileOnly;
        return options;
    }
};

// A file stream on the temporary file. Write to it, then Commit. Released
// without a successful Commit, it removes the temporary file and the target
// stays as it was.
class TAtomicFileWriter : public TFileStream {
public:
    KD_CLASS(TAtomicFileWriter)

    // Resolves the target by the options' rule and creates the temporary
    // file (exclusively, under a fresh name); EFileOpenError when it cannot
    // or the target is refused.
    explicit TAtomicFileWriter(const QString& target, const TAtomicFileOptions& options = {});

    // The name given.
    const QString& TargetName() const { return FTarget; }
    // The file that is replaced: the target, or where its links lead.
    const QString& ReplacedName() const { return FReplaced; }
    const QString& TempName() const { return FFileName; }
    bool Committed() const { return FCommitted; }

    // Gives the temporary file the old file's access, flushes and closes it,
    // renames it over the file replaced and flushes the folder. On failure
    // the temporary file is removed, the target is left as it was, and an
    // EFileError passes on. Once the rename is done the new file stays, even
    // when flushing the folder then fails.
    void Commit();
    // Removes the temporary file; nothing after a Commit. Never raises.
    void Abandon() noexcept;

    void Dispose() override;

private:
    QString FTarget;
    QString FReplaced;
    TAtomicFileOptions FOptions;
    bool FCommitted = false;
    bool FAbandoned = false;
};

// For a name in a folder (no path): the start of the target's name when it is
// one of the temporary names this writer gives (".<target>.<unique>.tmp",
// the target cut to its first 64 characters), else empty.
QString AtomicTempTargetName(const QString& name);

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
    // outer one); returns those that could not be flushed, and in *codes
    // (when given) the system's code for each of them. Never raises.
    QStringList Flush(QList<int>* codes = nullptr);

private:
    friend class TAtomicFileWriter;
    void Note(const QString& folder);

    TFolderFlushBatch* FOuter;
    QStringList FFolders;
};

// Writes bytes as the whole new content of path. On failure returns false with
// a text for the user in *error (when given); the old file is then untouched
// and no temporary file is left behind.
bool WriteFileAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                     const TAtomicFileOptions& options = {});

// Whether path may be read or replaced as a hand-off file: missing, or a
// regular file owned by this user (a link is not followed).
enum class THandOffFileState : uint8_t { Missing, Own, Link, NotRegular, Foreign, Unreadable };
THandOffFileState CheckHandOffFile(const QString& path);
