#pragma once
// The library's own exception tree and the process-wide reporting path.
//
// Messages are UTF-8. Nothing here shows a box: reports go to one replaceable
// sink (stderr by default; lib/ui installs a message box; tests a recorder).

#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#ifndef KD_CLASS
#define KD_CLASS(Name) \
    const char* className() const override { return #Name; }
#endif

// ---------------------------------------------------------------------------
// Formatting in the Windows wvsprintfA dialect (no floating point):
//   %[-][#][0][width][.precision][h|l|I64](c|C|d|i|u|x|X|s|S|p)  and %%
// The arguments are typed, so a conversion never reads past them: a missing
// argument, or a string given to a number conversion (and the reverse),
// prints nothing. %s of a null pointer prints "(null)"; %c of a code above
// 127 is written as UTF-8. Without a size prefix, d/i/u/x take the width of
// the argument's own type (an int -1 under %x is "ffffffff"). %p prints
// upper-case hex: eight digits for an integer argument that fits in 32 bits
// (module-relative offsets), sixteen for a pointer argument (absolute
// addresses on a 64-bit system).

class TFormatArg {
public:
    enum class TKind : uint8_t { Int, Pointer, String };

    TFormatArg(int v) noexcept : FBits(uint64_t(int64_t(v))), FKind(TKind::Int), FWide(false) {}
    TFormatArg(unsigned v) noexcept : FBits(v), FKind(TKind::Int), FWide(false) {}
    TFormatArg(long v) noexcept : FBits(uint64_t(int64_t(v))), FKind(TKind::Int), FWide(true) {}
    TFormatArg(unsigned long v) noexcept : FBits(v), FKind(TKind::Int), FWide(true) {}
    TFormatArg(long long v) noexcept : FBits(uint64_t(v)), FKind(TKind::Int), FWide(true) {}
    TFormatArg(unsigned long long v) noexcept : FBits(v), FKind(TKind::Int), FWide(true) {}
    TFormatArg(char c) noexcept : FBits((unsigned char)c), FKind(TKind::Int), FWide(false) {}
    TFormatArg(const void* p) noexcept : FBits(uint64_t(uintptr_t(p))), FKind(TKind::Pointer), FWide(true) {}
    TFormatArg(std::nullptr_t) noexcept : FBits(0), FKind(TKind::Pointer), FWide(true) {}
    TFormatArg(const char* s) noexcept;
    TFormatArg(std::string_view s) noexcept : FText(s.data()), FLength(s.size()), FKind(TKind::String) {}
    TFormatArg(const std::string& s) noexcept : FText(s.data()), FLength(s.size()), FKind(TKind::String) {}

    TKind Kind() const { return FKind; }
    uint64_t Bits() const { return FBits; }
    bool Wide() const { return FWide; }
    const char* Text() const { return FText; }
    size_t Length() const { return FLength; }

private:
    uint64_t FBits = 0;
    const char* FText = nullptr;
    size_t FLength = 0;
    TKind FKind;
    bool FWide = false;
};

// Only a literal in the code can be a format: user text passed where a format
// is expected does not compile.
struct TFormatString {
    consteval TFormatString(const char* text) : Text(text) {}
    const char* Text;
};

// Output limit of FormatWithArguments: the 2048-byte buffer of the original,
// so at most 2047 bytes of text, cut on a UTF-8 character boundary.
constexpr size_t FormatBufferSize = 2048;

std::string FormatWithArguments(const char* format, std::initializer_list<TFormatArg> args);
std::string FormatWithArguments(const char* format, const TFormatArg* args, size_t count);
// Into a caller's buffer (always zero-terminated when size > 0); returns the
// length. Allocates nothing, so the signal handlers use it too.
size_t FormatWithArgumentsTo(char* buffer, size_t size, const char* format, const TFormatArg* args,
                             size_t count) noexcept;

// ---------------------------------------------------------------------------
// Exception tree (root)

class Exception : public std::exception {
public:
    Exception();
    explicit Exception(std::string message);
    // The message from a format of the code's own and typed arguments.
    Exception(TFormatString format, std::initializer_list<TFormatArg> args);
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

// The two instances made at start-up (out of memory, invalid pointer) are
// shared; the unit's shut-down sets the allow-free flag before dropping them.
class EHeapException : public Exception {
public:
    using Exception::Exception;
    KD_CLASS(EHeapException)
    bool AllowFree() const { return FAllowFree; }
    void SetAllowFree(bool allow) { FAllowFree = allow; }

private:
    bool FAllowFree = false;
};

class EOutOfMemory : public EHeapException {
public:
    using EHeapException::EHeapException;
    KD_CLASS(EOutOfMemory)
};

class EInvalidPointer : public EHeapException {
public:
    using EHeapException::EHeapException;
    KD_CLASS(EInvalidPointer)
};

class EInOutError : public Exception {
public:
    using Exception::Exception;
    EInOutError(std::string message, int code) : Exception(std::move(message)), FErrorCode(code) {}
    KD_CLASS(EInOutError)
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode = 0;
};

// What the operating system told about a fault, in the shape of the Windows
// exception record (the signal handlers fill it from siginfo_t). Information[0]
// of an access violation is non-zero for a write, Information[1] the address.
struct TExceptionRecord {
    uint32_t ExceptionCode = 0;
    uint32_t ExceptionFlags = 0;
    const void* ExceptionAddress = nullptr;
    uint32_t NumberParameters = 0;
    uintptr_t ExceptionInformation[15] = {};
};

// Operating-system exception codes (the Windows values, kept for the texts).
constexpr uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr uint32_t EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr uint32_t EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu;
constexpr uint32_t EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008Du;
constexpr uint32_t EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr uint32_t EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu;
constexpr uint32_t EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr uint32_t EXCEPTION_FLT_OVERFLOW = 0xC0000091u;
constexpr uint32_t EXCEPTION_FLT_STACK_CHECK = 0xC0000092u;
constexpr uint32_t EXCEPTION_FLT_UNDERFLOW = 0xC0000093u;
constexpr uint32_t EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr uint32_t EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr uint32_t EXCEPTION_PRIV_INSTRUCTION = 0xC0000096u;
constexpr uint32_t EXCEPTION_STACK_OVERFLOW = 0xC00000FDu;
constexpr uint32_t STATUS_CONTROL_C_EXIT = 0xC000013Au;

// I/O results with their own texts (the first four are the DOS error codes).
constexpr int IO_FILE_NOT_FOUND = 2;
constexpr int IO_PATH_NOT_FOUND = 3;
constexpr int IO_TOO_MANY_OPEN_FILES = 4;
constexpr int IO_ACCESS_DENIED = 5;
constexpr int IO_READ_BEYOND_EOF = 100;
constexpr int IO_DISK_FULL = 101;
constexpr int IO_INVALID_INPUT = 106;

// Faults reported by the operating system. The record belongs to whoever
// raised the exception; it is kept, never copied or freed.
class EExternal : public Exception {
public:
    using Exception::Exception;
    explicit EExternal(std::string message) : Exception(std::move(message)) {}
    EExternal(std::string message, const TExceptionRecord* record)
        : Exception(std::move(message)), FExceptionRecord(record) {}
    KD_CLASS(EExternal)
    const TExceptionRecord* ExceptionRecord() const { return FExceptionRecord; }
    void SetExceptionRecord(const TExceptionRecord* record) { FExceptionRecord = record; }

private:
    const TExceptionRecord* FExceptionRecord = nullptr;
};

#define KD_EXCEPTION_CLASS(Name, Parent) \
    class Name : public Parent {         \
    public:                              \
        using Parent::Parent;            \
        KD_CLASS(Name)                   \
    };

KD_EXCEPTION_CLASS(EExternalException, EExternal)
KD_EXCEPTION_CLASS(EIntError, EExternal)
KD_EXCEPTION_CLASS(EMathError, EExternal)
KD_EXCEPTION_CLASS(EAccessViolation, EExternal)
KD_EXCEPTION_CLASS(EPrivilege, EExternal)
KD_EXCEPTION_CLASS(EStackOverflow, EExternal)
KD_EXCEPTION_CLASS(EControlC, EExternal)
KD_EXCEPTION_CLASS(EDivByZero, EIntError)
KD_EXCEPTION_CLASS(ERangeError, EIntError)
KD_EXCEPTION_CLASS(EIntOverflow, EIntError)
KD_EXCEPTION_CLASS(EInvalidOp, EMathError)
KD_EXCEPTION_CLASS(EZeroDivide, EMathError)
KD_EXCEPTION_CLASS(EOverflow, EMathError)
KD_EXCEPTION_CLASS(EUnderflow, EMathError)
KD_EXCEPTION_CLASS(EInvalidCast, Exception)
KD_EXCEPTION_CLASS(EVariantError, Exception)
KD_EXCEPTION_CLASS(EAssertionFailed, Exception)
KD_EXCEPTION_CLASS(EAbstractError, Exception)
KD_EXCEPTION_CLASS(EIntfCastError, Exception)
KD_EXCEPTION_CLASS(ESafecallException, Exception)

#undef KD_EXCEPTION_CLASS

// ---------------------------------------------------------------------------
// Exceptions for runtime errors and operating-system faults.
// Both return the exception without raising it; the Raise* forms throw it.

// Runtime error codes 1..24; any other code is an EInOutError built from the
// pending I/O result. Codes 1 and 2 give the instances made at start-up.
std::exception_ptr ExceptionForRuntimeError(int code, int ioResult, const void* address = nullptr);
[[noreturn]] void RaiseRuntimeError(int code, int ioResult = 0);

// An EExternal descendant keeping `record` (which may be null); the address
// of the exception is the record's.
std::exception_ptr ExceptionForSystemCode(uint32_t code, const TExceptionRecord* record);

// Raises the preallocated EOutOfMemory without building a new object.
[[noreturn]] void RaiseOutOfMemory();
// An abstract method was called: raises EAbstractError "Abstract Error".
// Nothing in the programs calls it. A C++ pure virtual call never reaches
// it: the compiler refuses to create an object of an abstract class, and the
// only way left (a call from a constructor or destructor of the base) goes
// to the runtime's __cxa_pure_virtual, which ends the process. That handler
// is not replaced by one that throws, because it runs while the object is
// half built or half destroyed, where unwinding would touch a dead object.
// It stays for a library class that keeps an overridable stub and wants the
// exception.
[[noreturn]] void AbstractError();

// errno as an EOSError: "System Error.  Code: <n>.\r\n<text>", or "A call to
// an OS function failed" for 0. The code is kept in the exception.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(int code);
// The system's text for an errno value, trailing blanks, controls and full
// stops removed.
std::string SystemErrorText(int code);

// ---------------------------------------------------------------------------
// Reporting exceptions

// What a report needs from any thrown object. Library exceptions give their
// class name and message; the C++ runtime's own errors are its runtime
// errors (std::bad_alloc code 1 "Out of memory", std::bad_cast code 10
// "Invalid class typecast", std::out_of_range code 4 "Range check error");
// other std::exception types give their C++ type name and what(); anything
// else only its type name.
struct TExceptionInfo {
    std::string ClassName;
    std::string Message;
    bool HasMessage = false;
    bool Silent = false;  // EAbort and its descendants
    const void* Address = nullptr;
};
TExceptionInfo DescribeException(const std::exception_ptr& object);

// Size of the report buffer of the callers here (text plus the terminating zero).
constexpr size_t ExceptionTextSize = 1024;

// The report text:
//   "Exception <class>  in module <module> at <address>.\r\n<message>.\r\n"
// or, for an object without a message, up to the address only. When the
// address lies in a loaded module it is shown relative to the module's base
// as eight hex digits; otherwise the program itself is named and the absolute
// address is shown as sixteen digits. Cut to the buffer on a UTF-8 boundary;
// returns the length.
size_t FormatExceptionText(const std::exception_ptr& object, const void* address, char* buffer,
                           size_t size) noexcept;
// The same from the parts (message may be null). Allocates nothing.
size_t FormatExceptionText(const char* className, const char* message, const void* address,
                           char* buffer, size_t size) noexcept;

// Reports through ReportText(TReportKind::Exception, ...); nothing for EAbort.
// Without an address, the exception's own (Exception::Address) is used.
void ShowExceptionMessage(const std::exception_ptr& object, const void* address) noexcept;
void ShowExceptionMessage(const std::exception_ptr& object) noexcept;

// The exception being handled (null outside a handler) and its address.
std::exception_ptr CurrentExceptionObject() noexcept;
const void* CurrentExceptionAddress() noexcept;

// The unhandled-exception path for code that catches everything: reports the
// exception being handled unless it is an EAbort, and returns exit code 1.
int HandleUncaughtException() noexcept;

// For main() and thread bodies: runs fn; an exception that escapes it is
// reported (unless EAbort) and gives exit code 1.
template <class F>
int RunGuarded(F&& fn) noexcept
{
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            fn();
            return 0;
        } else {
            return static_cast<int>(fn());
        }
    } catch (...) {
        return HandleUncaughtException();
    }
}

// Start-up and shut-down of the unit: the terminate handler, the fault signal
// handlers (SIGSEGV, SIGBUS, SIGFPE, SIGILL, on an alternate stack so a stack
// overflow is reported too) and the preallocated heap exceptions. An exception
// still being handled at shut-down goes the unhandled path (exit code 1).
void InstallExceptionHooks();
void RemoveExceptionHooks();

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
