#pragma once
// Private temporary work folders.
//
// Every folder lives in one root, "KELDANE_TEMP_ROOT" in the user's private
// temporary folder (GetUserFolder: mode 0700, owned by the user). Beside each
// folder "[GUID]" lies "[GUID].lock", held with an exclusive flock for as
// long as the folder is in use: another process (a second copy of the
// program, the table printer) that finds the lock held leaves the folder
// alone, and a folder whose lock nobody holds any more, left by a crashed
// run, is removed the first time the root is used.

#include <QString>

#include <functional>

// The root with a trailing separator; made (and cleaned of stale folders) on
// first use. Fails with the assertion "VendorTemp Create Error: " + path when
// the root cannot be made or is not the user's own, "Temp Path not Found"
// when it is still missing.
QString GetTempRoot();
// A new, empty folder of this process, held until released.
QString CreateTempFolder(bool withSeparator = true);
// Deletes a folder made here with everything in it and drops its lock. False
// when the folder is not one of ours or could not be deleted (its lock file
// then stays, so a later start deletes it).
bool ReleaseTempFolder(const QString& path);

// Work files and folders kept beside the user's data rather than in the root
// (an archive being written beside its name, an archive being unpacked
// beside its target folder) are held the same way: by an exclusive flock on
// the file or folder itself, taken right after it is made and kept for as
// long as the run lasts.
//
// Takes the lock on fd, an open descriptor of path, and checks that path
// still names it (a cleaner may have removed the entry before it was
// locked). False when either fails: the caller makes a new one.
bool LockWorkPath(int fd, const QString& path);
// Removes the entries of folder whose names ours() accepts, that are regular
// files or folders of this user (never links or anything else), and whose
// lock nobody holds: what runs that ended without cleaning up left behind.
// Each is removed while locked, so two cleaners never race on one. Returns
// how many were removed.
//
// An entry this process holds itself through a descriptor registered with
// AddOwnHold (the data-folder lock holds whatever lies beside the bases) is
// no running work's: nobody else can hold it while this process does, and a
// lock through a second descriptor of our own would only fail. Such an entry
// is removed like an unheld one.
int RemoveStaleWorkPaths(const QString& folder, const std::function<bool(const QString& name)>& ours);

// Folders and files this process holds by flock through fd, for as long as
// the hold lasts: the clean-ups above take them as held by nobody else.
// ForgetOwnHold before fd is closed.
void AddOwnHold(int fd);
void ForgetOwnHold(int fd);

void kdTempManager_initialize(int argc, char** argv);
// Releases every folder still held.
void kdTempManager_finalize();
