#pragma once
// The system's folders for application data and temporary files, and the
// per-user private folders that Corvello and Vesdrin share for hand-offs and
// lock files.
//
// Application data follows the XDG rules: $XDG_DATA_HOME when it is set to an
// absolute path, else ~/.local/share. There is no machine-wide folder an
// ordinary user may write, so the "common" folder is that same per-user
// folder: every user of the machine has his own database root.
//
// The temporary folder is $TMPDIR when it names an existing folder, else /tmp.
// (Python's tempfile also looks at TEMP and TMP; those are Windows habits and
// not read here.)
//
// Tests and packaging point these elsewhere by setting XDG_DATA_HOME / TMPDIR.

#include <QString>

#include <cstdint>

// Kinds of GetSystemFolder.
constexpr int CSIDL_COMMON_APPDATA = 35;  // kind 0
constexpr int CSIDL_LOCAL_APPDATA = 28;   // kind 1
constexpr int CSIDL_APPDATA = 26;         // kind 2

// Kind 0 the common, 1 the local and 2 the roaming application-data folder
// (all three the same folder here, see above); any other kind gives an empty
// path. With trailingBackslash the path ends with '/'. The folder is not
// created.
QString GetSystemFolder(int kind, bool trailingBackslash);

// Kind 0 when common, else kind 2.
QString GetAppDataFolder(bool common, bool trailingBackslash);

// $TMPDIR or /tmp, see above.
QString GetTempFolder(bool trailingBackslash);

// The private folder of the user under the temporary folder:
// <temp>/Keldane-<uid>, mode 0700. Created when missing. Empty when it cannot
// be made safe: a link, not a folder, or owned by another user (who could
// otherwise plant files for us to read, or links for us to write through, in
// a shared /tmp).
QString GetUserTempFolder(bool trailingBackslash);

// A folder below GetUserTempFolder, for example "Corvello/Printing"; each
// missing level is created with mode 0700 and each level is checked as above.
// Why a private folder could not be used: the first level that failed and
// the errno value: ENOENT missing, ELOOP a link in its place, ENOTDIR not a
// folder, EPERM another user's, or what the system said. For ENOTDIR, Kind
// holds the file type bits (S_IFMT) of what stands there (0: not known), so
// the user can be told it is a file, a FIFO or a device.
struct TFolderFailure {
    QString Path;
    int Code = 0;
    uint32_t Kind = 0;
};

// Empty when the relative path is unsafe (absolute, "." or ".." parts) or a
// level cannot be made safe; *failure (when given) then says which and why.
QString GetUserFolder(const QString& relative, bool trailingBackslash, TFolderFailure* failure = nullptr);

// The Russian reason for a failure, as the user reads it after "Причина: ":
// what stands in the folder's place (a link, a file, a FIFO, a socket, a
// device), another user's folder, or the system's reason.
QString FolderFailureReason(const TFolderFailure& failure);

// The same folder, but only when it already exists (checked level by level as
// above: whatever stands at a level's name, a file or a link included, is
// told as what it is, not as a missing folder); never creates it. A program that answers another uses this: without
// the folder nobody is waiting. When it is empty, *failure (when given) says
// which level failed and why.
QString GetExistingUserFolder(const QString& relative, bool trailingBackslash, TFolderFailure* failure = nullptr);

// Where lock files live: $XDG_RUNTIME_DIR when it is set and passes the checks
// above, else GetUserTempFolder. Empty when neither is safe.
QString GetUserRuntimeFolder(bool trailingBackslash);

// Creates path (its parent must exist) with mode 0700, or accepts an existing
// one. True only when path is then a real folder (not a link) owned by the
// effective user; an own folder that others may enter is narrowed to 0700.
bool EnsurePrivateFolder(const QString& path);
