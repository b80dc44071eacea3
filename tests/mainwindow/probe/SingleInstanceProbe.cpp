// The start-up of Corvello up to the log-in form, for the two-process tests
// of the single-instance rule: the lock is decided first; a second copy asks
// the first to show itself and ends with 0 before any unit starts or any
// file is touched. The first copy creates the log-in form (which finds the
// database root and writes the location file and the version marker), says
// "ready" and waits until a later copy asks ("activated", exit 0), or 20 s.
// A copy that finds the data folder held by another says so and ends with 0.
//
//   SingleInstanceProbe [--exit-when-ready]
#include "ArhiveUnit.h"
#include "SingleInstance.h"
#include "UserUnit.h"

#include "../../model/ModelTestUnits.h"
#include "GeneralUnitUi.h"
#include "MyTypeUi.h"

#include "kdStartup.h"
#include "kdUiStartup.h"
#include "vclApplication.h"

#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool exitWhenReady = argc > 1 && std::strcmp(argv[1], "--exit-when-ready") == 0;

    TCoreUnits units(argc, argv);
    TVclQtApplication app(argc, argv);
    TSingleInstance instance;
    if (!instance.Acquire(QString::fromUtf16(SingleInstanceName))) {
        std::printf(instance.ActivateRunningCopy() ? "second: raised the first\n" : "second: nobody answered\n");
        return 0;
    }

    TUiUnits uiUnits;
    TModelUnits modelUnits;
    MyTypeUi_Initialize();
    GeneralUnitUi_Initialize();
    ArhiveUnit_Initialize();
    int code = 3;
    {
        TUserForm form;
        form.DoCreate();
        std::printf(form.DataFolderBusy() ? "second: data folder held\n" : "ready\n");
        std::fflush(stdout);
        if (exitWhenReady || form.DataFolderBusy()) {
            code = 0;
        } else {
            instance.SetActivationHandler([&] {
                std::printf("activated\n");
                std::fflush(stdout);
                app.exit(0);
            });
            QTimer::singleShot(20000, &app, [&] { app.exit(3); });
            code = app.exec();
        }
    }
    ArhiveUnit_Finalize();
    GeneralUnitUi_Finalize();
    MyTypeUi_Finalize();
    return code;
}
