// Shared main of the widget test programs (UiTestRun.h). The application
// object catches what a handler throws, as in the programs.
#include "UiTestRun.h"

int main(int argc, char** argv)
{
    return RunUiTests(argc, argv);
}
