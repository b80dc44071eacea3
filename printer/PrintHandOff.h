#pragma once
// Where the print hand-off lives: the folder "Corvello/Printing" in the
// user's private temporary folder (wpSystemFolders.h), which Corvello makes
// when it writes a job; the job "path_printing" and the reply "success" in it.
//
// The folder may have been open to others before it was narrowed to 0700,
// so nothing in it is trusted by its name alone: the job, the reply and the
// PDF file are read or replaced only when they are regular files of this
// user (never a link), and the table the job names only when it is a
// regular file of this user (a link the user made to it is followed).

#include "kdAtomicFile.h"

#include <QString>

#include "wpSystemFolders.h"

// The print folder when it exists and is safe (a real folder of this user,
// no link anywhere on the way); empty otherwise, and *failure (when given)
// says which level failed and why. Never creates it.
QString FindPrintFolder(TFolderFailure* failure = nullptr);
// The text for the user that names the folder and says why it failed.
QString FolderFailureText(const TFolderFailure& failure);
// The Russian reason for a file that could not be read, from its errno (0:
// none known).
QString ReadFailureReason(int code);
QString PrintJobPath(const QString& folder);
QString PrintReplyPath(const QString& folder);

// Empty when path may be used as a file of the hand-off (missing, or a
// regular file of this user, links not followed); otherwise the text for the
// user that says which file and why it is refused.
QString HandOffFileRefusal(const QString& path);
// The same for the table a job names: the file it leads to must be a
// regular file of this user. A missing table is no refusal (the job then
// prints nothing, as any job without a table).
QString TableFileRefusal(const QString& path);
// The text for a refused file in state.
QString RefusalText(const QString& path, THandOffFileState state);
