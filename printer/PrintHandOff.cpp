#include "PrintHandOff.h"

#include "VesdrinTexts.h"
#include "wpFileUtils.h"
#include "wpSystemFolders.h"

QString FindPrintFolder()
{
    const QString temp = GetUserTempFolder(false);
    if (temp.isEmpty())
        return QString();
    const QString name = QString::fromUtf16(PrintFolderName);
    // Only Corvello makes the folder: without it there is no job to take and
    // nobody waiting for the reply.
    if (!IsExistingFolder(JoinPath(temp, name)))
        return QString();
    // Each level checked: ours, a real folder, closed to others.
    return GetUserFolder(name, false);
}

QString PrintJobPath(const QString& folder)
{
    return JoinPath(folder, QString::fromUtf16(PrintJobFileName));
}

QString PrintReplyPath(const QString& folder)
{
    return JoinPath(folder, QString::fromUtf16(PrintReplyFileName));
}
