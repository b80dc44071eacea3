/*
 * kdLog_Initialize creates the one shared TLog and records the start that LogMilliseconds counts
 * from. LogWrite does nothing before that call or after kdLog_Finalize. Write joins the prefix,
 * the optional thread and time stamps and the text, then passes the line to Output.
 */
#include "kdLog.h"

#include "wpTimeUtils.h"
#include "wpTypes.h"

#include <unistd.h>

namespace {
RefPtr<TLog> GLog;
uint32_t GLogStart = 0;
} // namespace

TLog::TLog()
{
    // Calls through this, so a subclass's DefaultOutput is reached; the base DefaultOutput
    // discards the line.
    Output = [this](TLog*, const QString& line) { DefaultOutput(line); };
}

void TLog::DefaultOutput(const QString&) {}

void TLog::Write(const QString& text)
{
    QString line = Prefix;
    if (ShowThread)
        line += u'#' + Int64ToHexW(int64_t(gettid()), 4) + u' ';
    if (ShowTime)
        line += u'[' + IntToWideStr(int64_t(LogMilliseconds())) + QStringLiteral("] ");
    line += text;
    if (Output)
        Output(this, line);
}

TLog* GlobalLog()
{
    return GLog.get();
}

void LogWrite(const QString& text)
{
    if (GLog)
        GLog->Write(text);
}

uint32_t LogMilliseconds()
{
    return MillisecondsSinceStart() - GLogStart;
}

void kdLog_Initialize(int, char**)
{
    GLogStart = MillisecondsSinceStart();
    GLog = MakeRef<TLog>();
}

void kdLog_Finalize()
{
    GLog = nullptr;
}
