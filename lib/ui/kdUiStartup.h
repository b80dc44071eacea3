#pragma once
// Explicit start-up of the application framework's units, after the core
// units (TCoreUnits) and the QApplication exist. One TUiUnits in a program's
// main() (or a test) starts them in order and ends them in reverse. Every
// unit counts its starts, so nested TUiUnits are harmless.

class TUiUnits {
public:
    TUiUnits();
    ~TUiUnits();
    TUiUnits(const TUiUnits&) = delete;
    TUiUnits& operator=(const TUiUnits&) = delete;
};
