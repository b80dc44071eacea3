#include "wpExceptions.h"

#include <unistd.h>

#include <cstring>
#include <utility>

// ---------------------------------------------------------------------------
// Exception

Exception::Exception() : FAddress(__builtin_return_address(0)) {}

Exception::Exception(std::string message)
    : FMessage(std::move(message)), FMessageSet(true), FAddress(__builtin_return_address(0))
{
}

Exception::~Exception() = default;

const std::string& Exception::Message() const
{
    if (!FMessageSet) {
        FMessage = DefaultMessage();
        FMessageSet = true;
    }
    return FMessage;
}

const char* Exception::what() const noexcept
{
    try {
        return Message().c_str();
    } catch (...) {
        return "Out of memory";
    }
}

void Exception::SetMessage(std::string message)
{
    FMessage = std::move(message);
    FMessageSet = true;
}

std::string TCommonException::DefaultMessage() const
{
    return std::string("Keldane Exception: \"") + className() + "\"";
}

void TCommonException::SetClassMessage()
{
    SetMessage(DefaultMessage());
}

// ---------------------------------------------------------------------------
// Reporting sink

namespace {

TReportProc GReportSink = nullptr;
TReportRecorder* GRecorder = nullptr;

void WriteToStderr(const std::string& text) noexcept
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= size_t(n);
    }
    (void)!::write(STDERR_FILENO, "\n", 1);
}

} // namespace

TReportProc SetReportSink(TReportProc sink)
{
    TReportProc previous = GReportSink;
    GReportSink = sink;
    return previous;
}

void ReportText(TReportKind kind, const std::string& text) noexcept
{
    if (GReportSink) {
        try {
            GReportSink(kind, text);
        } catch (...) {
            WriteToStderr(text);
        }
        return;
    }
    WriteToStderr(text);
}

TReportRecorder::TReportRecorder() : FPrevious(GRecorder), FPreviousSink(SetReportSink(&Record))
{
    GRecorder = this;
}

TReportRecorder::~TReportRecorder()
{
    GRecorder = FPrevious;
    SetReportSink(FPreviousSink);
}

void TReportRecorder::Record(TReportKind kind, const std::string& text)
{
    if (GRecorder)
        GRecorder->FEntries.push_back({kind, text});
}

bool TReportRecorder::Contains(const std::string& fragment) const
{
    for (const Entry& e : FEntries)
        if (e.text.find(fragment) != std::string::npos)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Assertions

std::string AssertionText(const std::string& message, const char* unit, int line)
{
    return "Asseertion with message: '" + message + "' (" + (unit ? unit : "") +
           ", line: " + std::to_string(line) + ")";
}

void ReportAssertion(const std::string& message, const char* unit, int line) noexcept
{
    try {
        ReportText(TReportKind::Assertion, AssertionText(message, unit, line));
    } catch (...) {
        WriteToStderr(message);
    }
}

void AssertionFailed(const std::string& message, const char* unit, int line)
{
    std::string text = AssertionText(message, unit, line);
    ReportText(TReportKind::Assertion, text);
    EAbort e(std::move(text));
    e.SetAddress(__builtin_return_address(0));
    throw e;
}

std::string UnitNameOfFile(const char* path)
{
    if (!path)
        return std::string();
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    const char* dot = std::strrchr(base, '.');
    return dot ? std::string(base, size_t(dot - base)) : std::string(base);
}
