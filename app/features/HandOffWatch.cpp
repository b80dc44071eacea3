/*
 * Handles one tick of a hand-off program's watch timer. It reads the reply in the folder the watch
 * gives, and keeps waiting while that reply allows it. Otherwise it stops and disarms the program
 * and reports the timeout.
 */
#include "HandOffWatch.h"

#include "HandOffTexts.h"
#include "ModelMessages.h"
#include "kdTextLiteral.h"
#include "wpFileUtils.h"

void WatchTick(TWatchedProgram& program, const THandOffWatch& watch)
{
    using namespace HandOffTexts;
    const QString folder = watch.Folder ? watch.Folder() : QString();
    // With no folder nothing is read, and the reply counts as missing.
    const TReplyState reply =
        folder.isEmpty() ? TReplyState::Missing : ReadReply(JoinPath(folder, T(ReplyFileName)));
    if (reply == TReplyState::True || (reply == TReplyState::Missing && watch.WaitWithoutReply)) {
        // Done (or not answered yet): wait on, reaping the program once it ends.
        program.Reap();
        return;
    }
    const bool stopped = program.Stop();
    program.Disarm();
    if (!stopped)
        return;
    const QString text = T(WaitExpired) + u'\n' + T(watch.NotDoneText) + u'\n' + T(ProcessStopped);
    if (watch.ReportAsError)
        ModelMessages().ShowError(text);
    else
        ModelMessages().ShowInfo(text);
}
