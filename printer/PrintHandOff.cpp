/*
 * Gives the paths and user-facing refusal texts for the print hand-off files. FindPrintFolder only
 * looks up the folder if it already exists, and the job and reply paths are built inside that
 * folder. HandOffFileRefusal and TableFileRefusal check a file's state and turn it, through
 * RefusalText, into a message that is empty when the file may be used.
 */
#include "PrintHandOff.h"

#include "VesdrinTexts.h"
#include "wpFileUtils.h"
#include "wpSystemFolders.h"
#include "wpSystemReasons.h"

#include <unistd.h>

#include <cerrno>

QString FindPrintFolder(TFolderFailure* failure)
{
    // Only Corvello makes the folder: without it there is no job to take and
    // nobody waiting for the reply.
    return GetExistingUserFolder(QString::fromUtf16(PrintFolderName), false, failure);
}

QString FolderFailureText(const TFolderFailure& failure)
{
    // What stands in the folder's place, not the bare system text of its code.
    return QString::fromUtf16(TxtFolderUnusable).arg(failure.Path, FolderFailureReason(failure));
}

QString ReadFailureReason(int code)
{
    // errno 0 carries no reason, so a generic unknown-read text is used instead.
    return code != 0 ? RussianSystemReason(code) : QString::fromUtf16(TxtReasonUnknownRead);
}

QString PrintJobPath(const QString& folder)
{
    return JoinPath(folder, QString::fromUtf16(PrintJobFileName));
}

QString PrintReplyPath(const QString& folder)
{
    return JoinPath(folder, QString::fromUtf16(PrintReplyFileName));
}

QString RefusalText(const QString& path, THandOffFileState state)
{
    const char16_t* text = nullptr;
    switch (state) {
    case THandOffFileState::Missing:
    // Missing and Own are not refusals and give an empty string; every other state fills the path
    // into its text.
    case THandOffFileState::Own: return QString();
    case THandOffFileState::Link: text = TxtFileIsLink; break;
    case THandOffFileState::NotRegular: text = TxtFileNotRegular; break;
    case THandOffFileState::Foreign: text = TxtFileForeign; break;
    case THandOffFileState::Unreadable: text = TxtFileNoAccess; break;
    }
    return QString::fromUtf16(text).arg(path);
}

QString HandOffFileRefusal(const QString& path)
{
    return RefusalText(path, CheckHandOffFile(path));
}

QString TableFileRefusal(const QString& path)
{
    TFileStatus status;
    // A missing file, or a missing folder on the way (ENOENT, ENOTDIR), is no refusal. Any other
    // failure to read the status counts as unreadable.
    if (!FileAPI().GetFileStatus(path, status, true))
        return errno == ENOENT || errno == ENOTDIR ? QString() : RefusalText(path, THandOffFileState::Unreadable);
    if (!status.IsRegular())
        return RefusalText(path, THandOffFileState::NotRegular);
    // The owner must be this process's effective user id.
    if (status.Owner != uint32_t(::geteuid()))
        return RefusalText(path, THandOffFileState::Foreign);
    return QString();
}
