#pragma once
// Explicit start-up of the foundation library. No unit of the library starts
// itself through static initialisation: a program's main() (and each test
// program) creates one TCoreUnits, which starts the units in their documented
// order and finishes them in reverse when it goes out of scope.

class TCoreUnits {
public:
    TCoreUnits(int argc, char** argv);
    ~TCoreUnits();
    TCoreUnits(const TCoreUnits&) = delete;
    TCoreUnits& operator=(const TCoreUnits&) = delete;

    static bool Started();
};
