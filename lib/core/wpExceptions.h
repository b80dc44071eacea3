#pragma once
// The library's own exception tree and the process-wide reporting path.
//
// Messages are UTF-8. Nothing here shows a box: reports go to one replaceable
// sink (stderr by default; lib/ui installs a message box; tests a recorder).

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#ifndef KD_CLASS
#define KD_CLASS(Name) \
    const char* className() const override { return #Name; }
#endif

// ---------------------------------------------------------------------------
// Exception tree (root)

class Exception : public std::exception {
public:
    Exception();
    explicit Exception(std::string message);
    ~Exception() override;

    virtual const char* className() const { return "Exception"; }

    const char* what() const noexcept override;
    // The message as the report shows it (built lazily for TCommonException).
    const std::string& Message() const;
    void SetMessage(std::string message);

    // Where the exception was raised (the constructor's return address).
    void* Address() const { return FAddress; }
    void SetAddress(void* address) { FAddress = address; }

protected:
    // Called the first time the message is needed and none was set.
    virtual std::string DefaultMessage() const { return std::string(); }

private:
    mutable std::string FMessage;
    mutable bool FMessageSet = false;
    void* FAddress = nullptr;
};

// Created without a message; reads "Keldane Exception: \"<class name>\"".
class TCommonException : public Exception {
public:
    TCommonException() = default;
    explicit TCommonException(std::string message) : Exception(std::move(message)) {}
    KD_CLASS(TCommonException)
    // Slot 0 of the original: sets the message from the class name.
    void SetClassMessage();

protected:
    std::string DefaultMessage() const override;
};

// Silent: never reported.
class EAbort : public Exception {
public:
    using Exception::Exception;
    KD_CLASS(EAbort)
};

class EOSError : public Exception {
public:
    EOSError(std::string message, int code) : Exception(std::move(message)), FErrorCode(code) {}
    KD_CLASS(EOSError)
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// ---------------------------------------------------------------------------
// Reporting sink

enum class TReportKind {
    Assertion,  // the assertion box: no caption
    Exception,  // "Application Error"
};

// The sink receives finished texts; it must not throw.
using TReportProc = void (*)(TReportKind kind, const std::string& text);

// Installs a sink and returns the previous one (nullptr restores stderr).
TReportProc SetReportSink(TReportProc sink);
void ReportText(TReportKind kind, const std::string& text) noexcept;

// Records every report while alive; tests use it so nothing blocks or prints.
class TReportRecorder {
public:
    struct Entry {
        TReportKind kind;
        std::string text;
    };
    TReportRecorder();
    ~TReportRecorder();
    TReportRecorder(const TReportRecorder&) = delete;
    TReportRecorder& operator=(const TReportRecorder&) = delete;

    const std::vector<Entry>& Entries() const { return FEntries; }
    bool Contains(const std::string& fragment) const;
    void Clear() { FEntries.clear(); }

private:
    static void Record(TReportKind kind, const std::string& text);
    std::vector<Entry> FEntries;
    TReportRecorder* FPrevious;
    TReportProc FPreviousSink;
};

// ---------------------------------------------------------------------------
// Assertions

// "Asseertion with message: '<message>' (<unit>, line: <line>)"
std::string AssertionText(const std::string& message, const char* unit, int line);
// Reports the assertion and raises a silent EAbort carrying the text.
[[noreturn]] void AssertionFailed(const std::string& message, const char* unit, int line);
// Reports only: for destructors, release paths and other noexcept places.
void ReportAssertion(const std::string& message, const char* unit, int line) noexcept;

// Unit name from a source path: "lib/core/kdMemTable.cpp" -> "kdMemTable".
std::string UnitNameOfFile(const char* path);

#define KD_ASSERT(cond, message)                                                          \
    do {                                                                                  \
        if (!(cond))                                                                      \
            ::AssertionFailed((message), ::UnitNameOfFile(__FILE__).c_str(), __LINE__);   \
    } while (0)

// Where the unit and line of the report are fixed by other code's expectations.
#define KD_ASSERT_AT(cond, message, unit, line)                    \
    do {                                                           \
        if (!(cond))                                               \
            ::AssertionFailed((message), (unit), (line));          \
    } while (0)
