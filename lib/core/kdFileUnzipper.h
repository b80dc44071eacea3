#pragma once
// TFileUnzipper: unpacks a whole zip archive file into a folder.
//
// The archive is treated as hostile. Before anything is unpacked every entry
// is checked: no name that would land outside the target ("..", absolute
// paths, drive prefixes, control characters), no links, no encrypted items,
// only stored and deflated data, at most MaxItems entries and MaxTotalSize
// bytes in all. Names compare exactly, as file names do here: "Case.txt" and
// "case.txt" are two files.
//
// The entries are unpacked into a new hidden folder beside the target,
// ".<target name>.unzip-<GUID>", held by a lock (kdTempManager's work paths)
// while the run lasts; such folders that nobody holds any more, left by runs
// that were killed, are removed by the next run beside them (LeftoverName
// says which names count as such). Only when every
// checksum has been verified, and everything has been flushed to disk once
// (SyncToDisk), does the new folder take the target's place:
// - a target that does not exist is the new folder renamed into place;
// - an existing target is never changed file by file: the new folder is
//   completed with what the target holds beside the archive's entries (hard
//   links, so nothing is copied; copies where the file system refuses links),
//   each entry that replaces an old one takes the old one's mode (never less
//   than its owner reading and writing it), and then
//   the two folders swap places in one step. Afterwards the target holds the
//   archive's files and folders with every other file it held before; a run
//   that fails or is killed at any point leaves it as it was, whole. A file
//   of the archive where the target has a folder, or a folder where it has a
//   file or a link, refuses the whole run, unless the caller names where
//   such an entry is kept aside (KeepAsideName): then the archive's entry
//   takes its place and the old one is in the new folder under that name.
// New files are made 0600 and new folders 0700; every file gets the time the
// archive gives it.
//
// An archive without its end record (cut short) is read from its local
// headers, with every name and checksum checked as for any other archive: the
// run unpacks every entry found whole and tells, through CutShort() and
// LostItems(), what the cut took. Any other damage to the directory refuses
// the archive.

#include "SysObj2.h"

#include <QString>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>

class TFileUnzipper : public TRefObject {
public:
    KD_CLASS(TFileUnzipper)

    static constexpr int32_t DefaultMaxItems = 65535;
    static constexpr int64_t DefaultMaxTotalSize = int64_t(2) * 1024 * 1024 * 1024;

    // Unpacks archiveFile into targetFolder (made when missing). False, with
    // LastError(), when the archive was refused or could not be unpacked.
    bool Unzip(const QString& archiveFile, const QString& targetFolder);

    // One run with the default limits.
    static bool UnzipToFolder(const QString& archiveFile, const QString& targetFolder, QString* error = nullptr);

    // Whether an entry name may be unpacked at all: relative, '/' between
    // non-empty components, none of them "." or ".." or holding ':' '\' or a
    // control character.
    static bool IsSafeEntryName(const QString& name);
    // Whether a name in a folder is one of the unpacking folders this class
    // makes beside its targets.
    static bool IsStagingName(const QString& name);

    const QString& LastError() const { return FLastError; }
    // The system's error code behind LastError() when the system refused
    // something (a folder, a write); 0 when the archive itself was refused.
    int LastErrorCode() const { return FLastErrorCode; }
    // The last archive was refused for MaxItems or MaxTotalSize, before
    // anything of it was unpacked.
    bool OverLimits() const { return FOverLimits; }
    const QString& TargetFolder() const { return FTargetFolder; }
    // The last archive had no end record and was read from its local headers.
    bool CutShort() const { return FCutShort; }
    // Of such an archive: the entries it names but does not hold whole.
    const QStringList& LostItems() const { return FLostItems; }
    // Of the last run that succeeded: what stood in the way of the archive's
    // entries, as pairs of its path in the target and the path it is kept
    // under there now.
    const QList<std::pair<QString, QString>>& KeptAside() const { return FKeptAside; }
    // After a run that succeeded: a descriptor of the folder now at the
    // target, locked (flock) since the folder was made, so a caller that
    // holds what it writes holds it with no moment free. The caller owns it
    // from then on; -1 when there is none. Untaken, it goes with the run.
    int TakeTargetHold();

    int32_t MaxItems = DefaultMaxItems;
    int64_t MaxTotalSize = DefaultMaxTotalSize;
    // Flush what was unpacked to disk, once, before it takes the target's place.
    bool SyncToDisk = true;
    // Which names beside the target are unpacking folders of killed runs,
    // removed before the run when nobody holds them. A caller whose folder
    // may hold folders of its own that only look so (bases named by a list)
    // narrows it; empty: nothing is removed.
    std::function<bool(const QString& name)> LeftoverName = IsStagingName;
    // For a path in the target that stands in the way of the archive's
    // entries: the name (in the same folder, free there) it is kept under
    // instead of refusing the run. Empty (the default): such a run is refused.
    std::function<QString(const QString& path)> KeepAsideName;

protected:
    ~TFileUnzipper() override;

private:
    int FTargetHold = -1;
    QString FTargetFolder;
    QString FLastError;
    int FLastErrorCode = 0;
    bool FOverLimits = false;
    QStringList FLostItems;
    QList<std::pair<QString, QString>> FKeptAside;
    bool FCutShort = false;
};
