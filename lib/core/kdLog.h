#pragma once
// TLog: formats log lines and hands them to an output callback.

#include "SysObj2.h"

#include <QString>

#include <functional>

class TLog : public TRefObject {
public:
    KD_CLASS(TLog)
    using TOutput = std::function<void(TLog* sender, const QString& line)>;

    // Empty prefix, no stamps, output to DefaultOutput.
    TLog();

    QString Prefix;
    bool ShowThread = false;  // "#TTTT " with the thread number in hex
    bool ShowTime = false;    // "[ms] " since the log unit started
    TOutput Output;

    virtual void DefaultOutput(const QString& line);
    virtual void Write(const QString& text);
};

// The log of the whole run and the procedure that writes to it.
TLog* GlobalLog();
void LogWrite(const QString& text);
// Milliseconds since the log unit started.
uint32_t LogMilliseconds();

void kdLog_Initialize(int argc, char** argv);
void kdLog_Finalize();
