#pragma once
// Where the print hand-off lives: the folder "Corvello/Printing" in the
// user's private temporary folder (wpSystemFolders.h), which Corvello makes
// when it writes a job; the job "path_printing" and the reply "success" in it.

#include <QString>

// The print folder when it exists and is safe (a real folder of this user,
// no link anywhere on the way); empty otherwise. Never creates it.
QString FindPrintFolder();
QString PrintJobPath(const QString& folder);
QString PrintReplyPath(const QString& folder);
