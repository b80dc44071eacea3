#pragma once
// TFileCopier: copies one file or a whole folder tree, optionally with the
// read-only attribute and the times, asking before it overwrites, reporting
// progress (which may cancel) and filtering entries; or only counts.
//
// What it guarantees, whatever fails on the way:
// - A file is written to a temporary file beside the target, flushed and
//   renamed over it (TAtomicFileWriter): a failed or cancelled copy leaves no
//   partial file, and an existing target stays as it was.
// - Symbolic links are never followed. A link is copied as a link with the
//   same stored text (so a tree compares equal without leaving it); the
//   folder or file it leads to is not copied. Times and the read-only
//   attribute of a link are not copied.
// - A folder is never copied into itself or into a folder below it.
// - Any file or folder that was not copied makes Execute false.
// - Counting only touches nothing on disk, the target folder included.

#include "kdLists.h"
#include "wpFolders.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// Results of CopyFile.
constexpr int COPY_DONE = 0;            // copied, or counted
constexpr int COPY_SKIPPED = 1;         // the overwrite query refused, or the progress handler cancelled
constexpr int COPY_SOURCE_MISSING = 2;  // the source is missing or is a folder
constexpr int COPY_TARGET_REFUSED = 3;  // the target is a folder, may not be overwritten, or stays read-only
constexpr int COPY_READ_FAILED = 4;     // a read gave nothing before the end (or failed)
constexpr int COPY_WRITE_FAILED = 5;    // a write wrote less than asked, or the target could not be made

class TFileCopier : public TRefObject {
public:
    KD_CLASS(TFileCopier)

    // -> whether source may replace the existing target.
    using TOverwriteQuery = std::function<bool(TFileCopier& copier, const QString& source, const QString& target)>;
    // Before every chunk and once more with the whole size done; setting
    // cancel stops the copy of this file (result COPY_SKIPPED).
    using TProgressEvent = std::function<void(TFileCopier& copier, const QString& source, bool& cancel,
                                              int64_t fileSize, int64_t bytesDone, const QString& target)>;
    // -> whether the entry of sourceFolder is copied (no handler: all are).
    using TFilterEvent = std::function<bool(TFileCopier& copier, const QString& sourceFolder, const TFileInfo& entry)>;

    static constexpr int32_t DefaultBufferSize = 65536;
    static constexpr int32_t MinBufferSize = 16384;
    static constexpr int32_t MaxBufferSize = 16777216;

    TFileCopier();

    // Requested buffer size; the copy uses it clamped to 16384..16777216.
    int32_t BufferSize = DefaultBufferSize;
    bool CopyAttributes = true;
    bool CopyTimes = true;
    bool OverwriteExisting = false;
    bool CountOnly = false;

    TOverwriteQuery OnOverwriteQuery;
    TProgressEvent OnProgress;
    TFilterEvent OnFilter;

    // Bytes copied (or counted) and files copied since Execute started.
    int64_t TotalBytes() const { return FTotalBytes; }
    int32_t FilesCopied() const { return FFilesCopied; }
    // The system's error code of the first entry that could not be copied
    // since Execute started (a full disk, no access); 0 when there was none.
    int LastErrorCode() const { return FLastErrorCode; }

    // Copies the tree of sourceFolder into targetFolder, creating it with its
    // parents. True when every entry the filter accepted was copied. False at
    // once, with nothing created, when the source is not a folder or the
    // target is the source or lies inside it.
    bool Execute(const QString& sourceFolder, const QString& targetFolder);

    // Copies the entries of sourceFolder (subfolders first, then files and
    // links, each in listing order) into targetFolder, using list for the
    // listing and cutting it back to its former length afterwards. Both
    // folders end with a separator.
    virtual bool CopyFolder(const QString& sourceFolder, const QString& targetFolder, TList* list);
    // One file (a link is copied as a link); one of the COPY_* results.
    virtual int CopyFile(const QString& source, const QString& target);

    void Dispose() override;

protected:
    ~TFileCopier() override = default;

private:
    int CopyLink(const QString& source, const QString& target);
    // The target-exists rules shared by files and links; COPY_DONE to go on.
    int CheckTarget(const QString& source, const QString& target, bool& exists);
    // Notes code as the first failure's (errno when 0); result passes through.
    int Failed(int result, int code = 0);

    QByteArray FBuffer;
    RefPtr<TList> FList;
    int64_t FTotalBytes = 0;
    int32_t FFilesCopied = 0;
    int FLastErrorCode = 0;
};

// Copies the tree of source into target with a copier of these options; the
// result of Execute. *errorCode gets the copier's LastErrorCode().
bool CopyFolderTree(const QString& source, const QString& target, bool copyAttributes, bool overwrite, bool copyTimes,
                    int* errorCode = nullptr);

// Whether inner is folder itself or lies below it, after resolving links and
// "." / ".." in both (parts of inner that do not exist yet are taken as
// written).
bool IsSameOrInsideFolder(const QString& inner, const QString& folder);
