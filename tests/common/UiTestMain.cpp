// Shared main of the widget test programs: starts the library's units, the
// programs' Qt application object (on the offscreen platform, so no display
// is needed) and the framework's units. The application object catches what
// a handler throws, as in the programs.
#include "kdStartup.h"
#include "kdUiStartup.h"
#include "vclApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TCoreUnits units(argc, argv);
    TVclQtApplication app(argc, argv);
    TUiUnits uiUnits;
    return RUN_ALL_TESTS();
}
