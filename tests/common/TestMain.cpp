// Shared main of every test program: starts the library's units around the run.
#include "kdStartup.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    TCoreUnits units(argc, argv);
    return RUN_ALL_TESTS();
}
