// Corvello: the program's main(). The library's units, the Qt application
// object and the framework's units first; then the start-up block of the
// session, its loop until the log-in form closes, and the end in reverse.
#include "CorvelloSession.h"
#include "DevLogIn.h"

#include "kdStartup.h"
#include "kdUiStartup.h"
#include "vclApplication.h"

int main(int argc, char** argv)
{
    TCoreUnits units(argc, argv);
    SetApplicationArguments(argc, argv);
    TVclQtApplication qt(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvello"));
    TUiUnits uiUnits;
    TDevLogInStep logIn;
    int code = 0;
    {
        TCorvelloSession session(logIn);
        session.Begin();
        code = session.Run();
    }
    return code;
}
