#pragma once
// TFileZipper: packs folder trees into a new zip archive file.
//
// The archive is written to a temporary file beside the target and renamed
// over it only once it is complete (TAtomicFileWriter): a failed or cancelled
// run leaves an older archive of that name as it was, and never a half-written
// one. The temporary file is held by a lock (kdTempManager's work paths) while
// the run lasts; temporary files of archives in that folder that nobody holds
// any more (".<name>.zip.<unique>.tmp", left by killed runs) are removed by
// the next run there.
//
// Every file becomes one entry of its own: names compare exactly, so
// "Case.txt" and "case.txt" are two entries, and a run never reports success
// for an archive that lacks a file it was to hold. A file whose name holds a
// '\' refuses the whole run, naming the file: zip readers take that
// character for a folder separator, so the name would come back as another
// file (or a path leading out of the folder).
//
// Entries are packed on several threads at once; the archive's layout is the
// same as when packed one by one.

#include "kdStrings.h"
#include "wpFolders.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class TFileZipper : public TRefObject {
public:
    KD_CLASS(TFileZipper)

    // Called on the calling thread before each file is written: its full
    // path, a flag to set to cancel the whole archive, the file count and the
    // file's index (from 0).
    using TProgressEvent = std::function<void(const QString& fileName, bool& cancel, int fileCount, int fileIndex)>;

    TFileZipper();
    void Dispose() override;

    // Packs every file under folder. The names in the archive are the paths
    // below the folder's parent when relativeToParent is set (so they start
    // with the folder's own name), else the paths below the folder itself.
    bool ZipFolder(const QString& archiveFile, const QString& folder, bool relativeToParent);
    // The same for several folders; the names are taken relative to the
    // first folder (or its parent). Sub-folders come before the files of a
    // folder, each in listing order. Symbolic links are neither followed nor
    // stored (but see LinkContents). Nothing is written when there is no
    // file at all (false).
    // Returns false, with LastError(), when the archive could not be written.
    bool ZipFiles(const QString& archiveFile, const QStringList& folders, bool relativeToParent);

    // Why the last run failed (empty after a success).
    const QString& LastError() const { return FLastError; }
    // The system's error code behind LastError(); 0 when there was none.
    int LastErrorCode() const { return FLastErrorCode; }
    // The files of the last run, each carrying its archive item while it runs.
    TStringList& Files() { return *FFiles; }

    TProgressEvent OnProgress;
    // -> whether the file or folder (its full path) is left out of the
    // archive; a folder left out is not even listed. No handler: every file
    // goes in.
    std::function<bool(const QString& path)> Exclude;
    // -> for a symbolic link under a folder (its full path): whether it goes
    // in as a file under its own name, holding the bytes the handler put in
    // bytes (Exclude is not asked). The zipper itself never opens a link; no
    // handler: links stay out.
    std::function<bool(const QString& path, QByteArray& bytes)> LinkContents;
    uint8_t Options = 1;
    // Packing threads; 0 takes one per processor (at most 8).
    int PackThreads = 0;

protected:
    ~TFileZipper() override = default;

private:
    void CollectFiles(const QString& folder);

    RefPtr<TStringList> FFiles;
    std::vector<TFileDetails> FDetails;  // of FFiles, as listed
    QHash<int, QByteArray> FLinkBytes;   // of FFiles' links, by index
    QString FLastError;
    int FLastErrorCode = 0;
};
