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

void kdTempManager_initialize(int argc, char** argv);
// Releases every folder still held.
void kdTempManager_finalize();
