// Shared main of the widget test programs: starts the library's units and a
// QApplication on the offscreen platform, so no display is needed.
#include "kdStartup.h"
#include "kdUiStartup.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TCoreUnits units(argc, argv);
    QApplication app(argc, argv);
    TUiUnits uiUnits;
    return RUN_ALL_TESTS();
}
