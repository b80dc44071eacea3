// Corvello: the program's main(). The library's units and the Qt application
// object first; then the single-instance decision, before any file or form
// work (a second copy asks the running one to show itself and ends with 0);
// then the framework's units, the start-up block of the session (the log-in
// form first), its loop until the log-in form closes, and the end in reverse.
#include "CorvelloSession.h"
#include "SingleInstance.h"
#include "UserLogInStep.h"

#include "kdStartup.h"
#include "kdUiStartup.h"
#include "vclApplication.h"

int main(int argc, char** argv)
{
    TCoreUnits units(argc, argv);
    SetApplicationArguments(argc, argv);
    // No display-scaling declaration precedes the first window: Qt 6 reads
    // each screen's scale itself and lays out in device-independent pixels,
    // so there is nothing for the program to declare.
    TVclQtApplication qt(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvello"));
    TSingleInstance instance;
    if (!instance.Acquire(QString::fromUtf16(SingleInstanceName))) {
        instance.ActivateRunningCopy();
        return 0;
    }
    TUiUnits uiUnits;
    TUserLogInStep logIn;
    int code = 0;
    {
        TCorvelloSession session(logIn);
        instance.SetActivationHandler([&session] { session.ActivateShownWindow(); });
        session.Begin();
        code = session.Run();
        instance.SetActivationHandler({});
    }
    return code;
}
