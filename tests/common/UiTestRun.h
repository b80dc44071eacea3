#pragma once
// The body of the widget test programs' main: the library's units, the
// programs' Qt application object and the framework's units, then every test.
// A platform left unset is the offscreen one, so no display is needed.
int RunUiTests(int argc, char** argv);
