// The session tests' main: the program's windows need the screen the main
// window was designed for, so the binary brings its own offscreen screen
// (1280x1024 at 96 dpi) whether CTest or a person starts it. A platform
// chosen with options of its own is kept.
#include "../../common/UiTestRun.h"

#include <QByteArray>

int main(int argc, char** argv)
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM",
                "offscreen:configfile=" CORVELLO_SOURCE_DIR "/tests/mainwindow/session/offscreen-1280x1024.json");
    return RunUiTests(argc, argv);
}
