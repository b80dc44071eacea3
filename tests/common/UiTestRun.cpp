#include "UiTestRun.h"

#include "kdStartup.h"
#include "kdUiStartup.h"
#include "vclApplication.h"

#include <gtest/gtest.h>

int RunUiTests(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TCoreUnits units(argc, argv);
    TVclQtApplication app(argc, argv);
    TUiUnits uiUnits;
    return RUN_ALL_TESTS();
}
