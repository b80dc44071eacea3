// Shared main of every test program: starts the library's units around the
// run, inside the guard that the run leaves the machine as it found it.
#include "MachineGuard.h"

#include "kdStartup.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    testutil::TMachineGuard machine;
    int result = 0;
    {
        TCoreUnits units(argc, argv);
        result = RUN_ALL_TESTS();
    }
    return machine.Finish(result);
}
