#include "PrintHandOff.h"

#include "VesdrinTexts.h"
#include "wpFileUtils.h"
#include "wpSystemFolders.h"

QString FindPrintFolder()
{
    // Only Corvello makes the folder: without it there is no job to take and
    // nobody waiting for the reply.
    return GetExistingUserFolder(QString::fromUtf16(PrintFolderName), false);
}

QString PrintJobPath(const QString& folder)
{
    return JoinPath(folder, QString::fromUtf16(PrintJobFileName));
}

QString PrintReplyPath(const QString& folder)
{
    return JoinPath(folder, QString::fromUtf16(PrintReplyFileName));
}
