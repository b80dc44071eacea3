/*
 * Maps errno values to Russian reason texts through one ordered table, GReasons.
 * RussianSystemReason looks a code up directly. RussianSystemReasonIn first calls
 * SystemErrorCodeIn, which walks the table in order and takes the first entry whose C-library text
 * appears in the message. Table order therefore decides which reason wins when a message holds
 * several.
 */
#include "wpSystemReasons.h"

#include "wpExceptions.h"
#include "wpSystemReasonTexts.h"

#include <cerrno>

namespace {

struct TReason {
    int Code;
    const char16_t* Text;
};

// The disk-full kinds first: a message naming several reasons is most
// often about room.
constexpr TReason GReasons[] = {
    {ENOSPC, TxtReasonNoSpace},           {EDQUOT, TxtReasonQuota},        {EFBIG, TxtReasonFileTooBig},
    {EROFS, TxtReasonReadOnly},           {EACCES, TxtReasonNoAccess},     {EPERM, TxtReasonNotPermitted},
    {ENOENT, TxtReasonNotFound},          {ENOTDIR, TxtReasonNotFolder},   {EISDIR, TxtReasonIsFolder},
    {ENXIO, TxtReasonNotRegular},         {EEXIST, TxtReasonExists},       {ENOTEMPTY, TxtReasonFolderNotEmpty},
    {ENAMETOOLONG, TxtReasonNameTooLong}, {ELOOP, TxtReasonLinkLoop},      {EBUSY, TxtReasonBusy},
    {EXDEV, TxtReasonOtherDisk},          {EMFILE, TxtReasonTooManyFiles}, {ENFILE, TxtReasonTooManyFiles},
    {ENOMEM, TxtReasonNoMemory},          {EIO, TxtReasonInputOutput},
};

}  // namespace

QString RussianSystemReason(int code)
{
    for (const TReason& r : GReasons)
        if (r.Code == code)
            return QString::fromUtf16(r.Text);
    // For a code not in the table, the code is filled into the placeholder of the unknown-reason
    // text, so code 9999 gives that text carrying 9999.
    return QString::fromUtf16(TxtReasonUnknown).arg(code);
}

QString RussianSystemReasonIn(const QString& message)
{
    const int code = SystemErrorCodeIn(message);
    return code != 0 ? RussianSystemReason(code) : QString();
}

int SystemErrorCodeIn(const QString& message)
{
    for (const TReason& r : GReasons) {
        const QString system = QString::fromStdString(SystemErrorText(r.Code));
        // An empty system text would be contained in every message, so it is skipped rather than
        // matched.
        if (!system.isEmpty() && message.contains(system))
            return r.Code;
    }
    return 0;
}
