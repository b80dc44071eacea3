/*
 * Runs every test while the units and application object live, then passes the result through the
 * machine guard.
 */
#include "UiTestRun.h"

#include "MachineGuard.h"

#include "kdStartup.h"
#include "kdUiStartup.h"
#include "vclApplication.h"

#include <gtest/gtest.h>

int RunUiTests(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    testutil::TMachineGuard machine;
    int result = 0;
    {
        // They are destroyed at the block's end, before Finish.
        TCoreUnits units(argc, argv);
        TVclQtApplication app(argc, argv);
        TUiUnits uiUnits;
        result = RUN_ALL_TESTS();
    }
    return machine.Finish(result);
}
