/*
 * Provides the program's exception machinery. It has a bounded printf-like formatter that writes
 * into caller buffers without allocating, and an Exception base whose message is computed lazily.
 * It also has a replaceable report sink, and factories that map runtime-error numbers and system
 * exception codes to exception classes through one table. Hooks report uncaught exceptions and
 * fault signals and then end the process with exit code 1; for faults, the text is built in stack
 * buffers by SystemCodeMessage and FormatExceptionText. InstallExceptionHooks and
 * RemoveExceptionHooks are counted and must be paired, and while hooks are installed,
 * out-of-memory and invalid-pointer raises reuse preallocated objects.
 */
#include "wpExceptions.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <utility>

// ---------------------------------------------------------------------------
// Formatting

namespace {

// Straight to stderr: for the paths that must not allocate.
void WriteRaw(const char* text, size_t length) noexcept
{
    // Loops because write may accept fewer bytes than asked; stops on error or a zero return so a
    // closed stderr cannot spin forever.
    while (length > 0) {
        ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n <= 0)
            break;
        text += n;
        length -= size_t(n);
    }
}

bool IsContinuation(unsigned char c)
{
    // UTF-8 continuation bytes have the bit pattern 10xxxxxx.
    return (c & 0xC0) == 0x80;
}

// The longest prefix of s[0..len) of at most max bytes that ends on a
// character boundary.
size_t Utf8Prefix(const char* s, size_t len, size_t max) noexcept
{
    if (len <= max)
        return len;
    // Starts at s[max], the first byte left out, and backs up while it is a continuation byte, so
    // a character is never split. Example: 'aé' is 61 C3 A9; with max 2, s[2] is A9, so n drops to
    // 1, and C3 is not a continuation, so only 'a' is kept.
    size_t n = max;
    while (n > 0 && IsContinuation((unsigned char)s[n]))
        --n;
    return n;
}

// A bounded writer: keeps what fits, and on overflow drops a character that
// would be cut in the middle.
class TOut {
public:
    // One byte is held back for the terminator. A zero-size buffer gets no writes at all, not even
    // a terminator.
    TOut(char* buffer, size_t size) noexcept : FBuf(buffer), FCap(size ? size - 1 : 0), FHasRoom(size > 0) {}

    void Put(char c) noexcept
    {
        if (FFull)
            return;
        // The first character that does not fit ends all further writing. It is remembered so
        // Finish can tell whether a multi-byte character was cut.
        if (FLen < FCap) {
            FBuf[FLen++] = c;
        } else {
            FFull = true;
            FDropped = (unsigned char)c;
        }
    }
    void Put(const char* s, size_t n) noexcept
    {
        for (size_t i = 0; i < n && !FFull; ++i)
            Put(s[i]);
    }
    void Pad(char c, size_t n) noexcept
    {
        for (size_t i = 0; i < n && !FFull; ++i)
            Put(c);
    }

    size_t Finish() noexcept
    {
        // If the dropped byte continued a character, the partial character at the end is removed:
        // first its continuation bytes, then its lead byte (0xC0 and above). Example: capacity 2
        // holds 'a' and C3 while A9 is dropped; C3 is a lead byte, so it goes and 'a' is left.
        if (FFull && IsContinuation(FDropped)) {
            while (FLen > 0 && IsContinuation((unsigned char)FBuf[FLen - 1]))
                --FLen;
            if (FLen > 0 && (unsigned char)FBuf[FLen - 1] >= 0xC0)
                --FLen;
        }
        // Returns the length kept, not counting the terminator.
        if (FHasRoom)
            FBuf[FLen] = '\0';
        return FLen;
    }

private:
    char* FBuf;
    size_t FCap;
    bool FHasRoom;
    size_t FLen = 0;
    bool FFull = false;
    unsigned char FDropped = 0;
};

// Flags, width, precision and size of one conversion; a Precision of -1 means none was given.
struct TSpec {
    bool Left = false;
    bool Alt = false;
    bool Zero = false;
    size_t Width = 0;
    long Precision = -1;
    int Size = 0;  // 0 the argument's own, 16 for h, 64 for I64
};

// Caps keep a hostile width ("%999999999d") from costing more than the buffer.
constexpr size_t MaxWidth = 4096;

// Lays out the sign or prefix, the zeros that precision asks for, the digits and padding up to
// Width. The 0 flag pads with zeros after the prefix only when no precision is given. Example:
// %06d of -42 has body 3 and pad 3, giving '-00042'; %6.4d gives zeros 2 and pad 1, so ' -0042'.
void EmitNumber(TOut& out, const TSpec& spec, const char* prefix, const char* digits, size_t count)
{
    size_t prefixLen = std::strlen(prefix);
    size_t zeros = spec.Precision > long(count) ? size_t(spec.Precision) - count : 0;
    size_t body = prefixLen + zeros + count;
    size_t pad = spec.Width > body ? spec.Width - body : 0;
    if (!spec.Left && !(spec.Zero && spec.Precision < 0))
        out.Pad(' ', pad);
    out.Put(prefix, prefixLen);
    if (!spec.Left && spec.Zero && spec.Precision < 0)
        out.Pad('0', pad);
    out.Pad('0', zeros);
    out.Put(digits, count);
    if (spec.Left)
        out.Pad(' ', pad);
}

// Digits of v in the given base, written backwards into the end of buf; returns the start.
char* ToDigits(uint64_t v, unsigned base, bool upper, char* end)
{
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    // A do/while loop, so that zero still yields the single digit '0'.
    do {
        *--p = set[v % base];
        v /= base;
    } while (v != 0);
    return p;
}

int ValueBits(const TSpec& spec, const TFormatArg& a)
{
    // An h or I64 size wins. Otherwise pointers and wide arguments are 64-bit and the rest are
    // 32-bit, which decides truncation and sign extension in the callers.
    if (spec.Size != 0)
        return spec.Size;
    return (a.Kind() == TFormatArg::TKind::Pointer || a.Wide()) ? 64 : 32;
}

void PutCodePoint(TOut& out, uint32_t cp)
{
    // A zero code point prints nothing rather than putting a NUL into the text.
    if (cp == 0)
        return;
    // UTF-8 encoding by range; surrogates (D800..DFFF) and values above 10FFFF print '?'.
    if (cp < 0x80) {
        out.Put(char(cp));
    } else if (cp < 0x800) {
        out.Put(char(0xC0 | (cp >> 6)));
        out.Put(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000 && (cp < 0xD800 || cp > 0xDFFF)) {
        out.Put(char(0xE0 | (cp >> 12)));
        out.Put(char(0x80 | ((cp >> 6) & 0x3F)));
        out.Put(char(0x80 | (cp & 0x3F)));
    } else if (cp >= 0x10000 && cp <= 0x10FFFF) {
        out.Put(char(0xF0 | (cp >> 18)));
        out.Put(char(0x80 | ((cp >> 12) & 0x3F)));
        out.Put(char(0x80 | ((cp >> 6) & 0x3F)));
        out.Put(char(0x80 | (cp & 0x3F)));
    } else {
        out.Put('?');
    }
}

} // namespace

// A null pointer is shown as '(null)' instead of being read.
TFormatArg::TFormatArg(const char* s) noexcept
    : FText(s ? s : "(null)"), FLength(std::strlen(s ? s : "(null)")), FKind(TKind::String)
{
}

// Walks the format once and uses the arguments left to right. A conversion whose argument kind
// does not fit prints nothing but still uses up its argument, so the following conversions stay
// paired with their own arguments.
size_t FormatWithArgumentsTo(char* buffer, size_t size, const char* format, const TFormatArg* args,
                             size_t count) noexcept
{
    TOut out(buffer, size);
    size_t next = 0;
    const char* f = format ? format : "";
    while (*f) {
        if (*f != '%') {
            out.Put(*f++);
            continue;
        }
        ++f;
        // A lone '%' at the end of the format is printed as it is.
        if (*f == '\0') {
            out.Put('%');
            break;
        }
        if (*f == '%') {
            out.Put('%');
            ++f;
            continue;
        }
        TSpec spec;
        for (;; ++f) {
            if (*f == '-')
                spec.Left = true;
            else if (*f == '#')
                spec.Alt = true;
            else if (*f == '0')
                spec.Zero = true;
            else
                break;
        }
        // Width is clamped to MaxWidth after each digit, so a long digit run cannot overflow it.
        while (*f >= '0' && *f <= '9') {
            spec.Width = spec.Width * 10 + size_t(*f++ - '0');
            if (spec.Width > MaxWidth)
                spec.Width = MaxWidth;
        }
        // A '.' with no digits after it means precision 0.
        if (*f == '.') {
            ++f;
            spec.Precision = 0;
            while (*f >= '0' && *f <= '9') {
                spec.Precision = spec.Precision * 10 + (*f++ - '0');
                if (spec.Precision > long(MaxWidth))
                    spec.Precision = long(MaxWidth);
            }
        }
        // 'l' is accepted and ignored; I64 forces 64-bit values.
        if (*f == 'h') {
            spec.Size = 16;
            ++f;
        } else if (*f == 'l') {
            ++f;
        } else if (f[0] == 'I' && f[1] == '6' && f[2] == '4') {
            spec.Size = 64;
            f += 3;
        }
        const char type = *f;
        // A format that ends inside a spec stops the output there.
        if (type == '\0')
            break;
        ++f;

        const bool conversion = std::strchr("cCdiuxXsSp", type) != nullptr;
        if (!conversion) {
            // Not a conversion: the character itself, no argument used.
            out.Put(type);
            continue;
        }
        // When there are too few arguments, the conversion prints nothing and formatting goes on.
        if (next >= count)
            continue;  // missing argument: nothing
        const TFormatArg& a = args[next++];
        const bool isString = a.Kind() == TFormatArg::TKind::String;
        // 24 bytes hold the 20 decimal digits of any uint64_t, and the 16 hex digits of a pointer.
        char digits[24];
        char* end = digits + sizeof digits;

        switch (type) {
        case 'c':
        case 'C': {
            if (a.Kind() != TFormatArg::TKind::Int)
                break;
            // The character counts as one column for padding, even when it encodes to several
            // bytes.
            size_t pad = spec.Width > 1 ? spec.Width - 1 : 0;
            if (!spec.Left)
                out.Pad(' ', pad);
            PutCodePoint(out, uint32_t(a.Bits()));
            if (spec.Left)
                out.Pad(' ', pad);
            break;
        }
        case 'd':
        case 'i': {
            if (isString)
                break;
            const int bits = ValueBits(spec, a);
            // Truncates to the chosen width and sign-extends, so 0xFFFF printed with %hd gives -1.
            const int64_t v = bits == 16 ? int64_t(int16_t(a.Bits()))
                              : bits == 32 ? int64_t(int32_t(a.Bits()))
                                           : int64_t(a.Bits());
            // Negating in unsigned arithmetic keeps the magnitude of INT64_MIN representable.
            const uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
            char* p = ToDigits(magnitude, 10, false, end);
            EmitNumber(out, spec, v < 0 ? "-" : "", p, size_t(end - p));
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            if (isString)
                break;
            const int bits = ValueBits(spec, a);
            const uint64_t v = bits == 16 ? uint64_t(uint16_t(a.Bits()))
                               : bits == 32 ? uint64_t(uint32_t(a.Bits()))
                                            : a.Bits();
            const bool hex = type != 'u';
            char* p = ToDigits(v, hex ? 16 : 10, type == 'X', end);
            // The # prefix is added only for nonzero hex values, as in printf.
            const char* prefix = (hex && spec.Alt && v != 0) ? (type == 'X' ? "0X" : "0x") : "";
            EmitNumber(out, spec, prefix, p, size_t(end - p));
            break;
        }
        case 'p': {
            if (isString)
                break;
            const uint64_t v = a.Bits();
            // Pointers, and integers that need more than 32 bits, print as 16 uppercase hex
            // digits; smaller integers print as 8. Example: the integer 0x1A prints as 0000001A.
            const bool narrow = a.Kind() == TFormatArg::TKind::Int && v <= 0xFFFFFFFFu;
            const size_t width = narrow ? 8 : 16;
            char* p = ToDigits(v, 16, true, end);
            while (size_t(end - p) < width)
                *--p = '0';
            TSpec plain = spec;
            // Precision does not apply to %p; only width and flags do.
            plain.Precision = -1;
            EmitNumber(out, plain, "", p, size_t(end - p));
            break;
        }
        case 's':
        case 'S': {
            if (!isString)
                break;
            size_t len = a.Length();
            // Precision limits bytes, cut back to a character boundary, and width then pads by
            // bytes.
            if (spec.Precision >= 0)
                len = Utf8Prefix(a.Text(), len, size_t(spec.Precision));
            size_t pad = spec.Width > len ? spec.Width - len : 0;
            if (!spec.Left)
                out.Pad(' ', pad);
            out.Put(a.Text(), len);
            if (spec.Left)
                out.Pad(' ', pad);
            break;
        }
        }
    }
    // Removes a character that was cut off and writes the terminator.
    return out.Finish();
}

std::string FormatWithArguments(const char* format, const TFormatArg* args, size_t count)
{
    // Output is capped at FormatBufferSize - 1 bytes, and longer text is cut at a character
    // boundary.
    char buffer[FormatBufferSize];
    size_t n = FormatWithArgumentsTo(buffer, sizeof buffer, format, args, count);
    return std::string(buffer, n);
}

std::string FormatWithArguments(const char* format, std::initializer_list<TFormatArg> args)
{
    return FormatWithArguments(format, args.begin(), args.size());
}

// ---------------------------------------------------------------------------
// Exception

Exception::Exception() : FAddress(__builtin_return_address(0)) {}

// FAddress records the return address in the code that constructed the exception, which is where
// it was raised.
Exception::Exception(std::string message)
    : FMessage(std::move(message)), FMessageSet(true), FAddress(__builtin_return_address(0))
{
}

Exception::Exception(TFormatString format, std::initializer_list<TFormatArg> args)
    : FMessage(FormatWithArguments(format.Text, args)), FMessageSet(true),
      FAddress(__builtin_return_address(0))
{
}

Exception::~Exception() = default;

const std::string& Exception::Message() const
{
    // The default message comes from the virtual DefaultMessage. It is computed on the first
    // request, after construction has finished, and then cached.
    if (!FMessageSet) {
        FMessage = DefaultMessage();
        FMessageSet = true;
    }
    return FMessage;
}

const char* Exception::what() const noexcept
{
    // what() must not throw, so a failure while building the default message falls back to a fixed
    // text.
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
    // The class name is quoted inside a fixed text.
    return std::string("Keldane Exception: \"") + className() + "\"";
}

void TCommonException::SetClassMessage()
{
    SetMessage(DefaultMessage());
}

// ---------------------------------------------------------------------------
// Reporting sink

namespace {

// While this is null, reports go straight to stderr.
TReportProc GReportSink = nullptr;
TReportRecorder* GRecorder = nullptr;

// A newline is written after the text even when the text itself was only partly written.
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

// Returns the previous sink so a caller can restore it; passing null sends reports to stderr.
TReportProc SetReportSink(TReportProc sink)
{
    TReportProc previous = GReportSink;
    GReportSink = sink;
    return previous;
}

void ReportText(TReportKind kind, const std::string& text) noexcept
{
    // A sink that throws must not lose the report, so the text then goes to stderr.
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

// Recorders nest. Each saves the previous recorder and sink, and the newest one receives every
// report until it is destroyed, which restores both, so destroy recorders in reverse order of
// creation.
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
    // A static sink, so it finds the active recorder through GRecorder; with no recorder the
    // report is dropped.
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
    // A null unit gives an empty unit name in the text.
    return "Asseertion with message: '" + message + "' (" + (unit ? unit : "") +
           ", line: " + std::to_string(line) + ")";
}

void ReportAssertion(const std::string& message, const char* unit, int line) noexcept
{
    // Must not throw: if building the text fails, the bare message goes to stderr.
    try {
        ReportText(TReportKind::Assertion, AssertionText(message, unit, line));
    } catch (...) {
        WriteToStderr(message);
    }
}

void AssertionFailed(const std::string& message, const char* unit, int line)
{
    // Reports first and then throws EAbort. DescribeException marks EAbort as silent, so
    // ShowException does not print the same failure a second time.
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
    // Returns the base name without its last extension: 'src/a.b.cpp' gives 'a.b', and a name with
    // no dot is returned whole.
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    const char* dot = std::strrchr(base, '.');
    return dot ? std::string(base, size_t(dot - base)) : std::string(base);
}

// ---------------------------------------------------------------------------
// Modules

namespace {

// The program's own file, read at start-up; a plain array so the signal
// handlers can use it.
char GOwnModulePath[4096];

const char* OwnModulePath() noexcept
{
    // Falls back to the invocation name when /proc/self/exe could not be read.
    if (GOwnModulePath[0] != '\0')
        return GOwnModulePath;
    return program_invocation_name ? program_invocation_name : "";
}

void ReadOwnModulePath() noexcept
{
    // readlink does not terminate its result, so the terminator is placed after the returned
    // length; on failure the path is left empty.
    ssize_t n = ::readlink("/proc/self/exe", GOwnModulePath, sizeof GOwnModulePath - 1);
    GOwnModulePath[n > 0 ? size_t(n) : 0] = '\0';
}

const char* BaseName(const char* path) noexcept
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

struct TModuleHit {
    const char* Path = nullptr;
    uintptr_t Base = 0;
};

// The loaded module holding the address, if any (the stand-in for asking the
// memory manager about a committed image region).
bool FindModule(const void* address, TModuleHit& hit) noexcept
{
    if (!address)
        return false;
    Dl_info info;
    struct link_map* map = nullptr;
    // RTLD_DL_LINKMAP also returns the link map, whose empty l_name marks the main program.
    if (!::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !info.dli_fbase)
        return false;
    const char* path = info.dli_fname;
    // The program itself is listed under its argv[0]; name its real file.
    if (!path || !*path || (map && map->l_name && map->l_name[0] == '\0'))
        path = OwnModulePath();
    hit.Path = path;
    hit.Base = uintptr_t(info.dli_fbase);
    return true;
}

// ---------------------------------------------------------------------------
// Runtime error and system code tables

using TMaker = std::exception_ptr (*)(std::string message, const TExceptionRecord* record, const void* address);

// Builds an E with the message; only EExternal descendants carry the system record. It is returned
// as an exception_ptr, so it can be stored and rethrown later.
template <class E>
std::exception_ptr Make(std::string message, const TExceptionRecord* record, const void* address)
{
    E e(std::move(message));
    if constexpr (std::is_base_of_v<EExternal, E>)
        e.SetExceptionRecord(record);
    e.SetAddress(const_cast<void*>(address));
    return std::make_exception_ptr(std::move(e));
}

struct TRuntimeRow {
    const char* ClassName;
    const char* Message;
    TMaker Make;
};

// Indexed by runtime error number. Row 0 is unused, rows 1 and 2 use the preallocated heap
// exceptions when hooks are installed, and ExceptionForRuntimeError takes rows 3 to 24 straight
// from the table.
constexpr TRuntimeRow GRuntimeRows[] = {
    {nullptr, nullptr, nullptr},
    {"EOutOfMemory", "Out of memory", &Make<EOutOfMemory>},
    {"EInvalidPointer", "Invalid pointer operation", &Make<EInvalidPointer>},
    {"EDivByZero", "Division by zero", &Make<EDivByZero>},
    {"ERangeError", "Range check error", &Make<ERangeError>},
    {"EIntOverflow", "Integer overflow", &Make<EIntOverflow>},
    {"EInvalidOp", "Invalid floating point operation", &Make<EInvalidOp>},
    {"EZeroDivide", "Floating point division by zero", &Make<EZeroDivide>},
    {"EOverflow", "Floating point overflow", &Make<EOverflow>},
    {"EUnderflow", "Floating point underflow", &Make<EUnderflow>},
    {"EInvalidCast", "Invalid class typecast", &Make<EInvalidCast>},
    {"EAccessViolation", "Access violation", &Make<EAccessViolation>},
    {"EPrivilege", "Privileged instruction", &Make<EPrivilege>},
    {"EControlC", "Control-C hit", &Make<EControlC>},
    {"EStackOverflow", "Stack overflow", &Make<EStackOverflow>},
    {"EVariantError", "Invalid variant type conversion", &Make<EVariantError>},
    {"EVariantError", "Invalid variant operation", &Make<EVariantError>},
    {"EVariantError", "Variant method calls not supported", &Make<EVariantError>},
    {"EVariantError", "Error creating variant or safe array", &Make<EVariantError>},
    {"EVariantError", "Invalid argument", &Make<EVariantError>},
    {"EVariantError", "Variant or safe array index out of bounds", &Make<EVariantError>},
    {"EAssertionFailed", "Assertion failed", &Make<EAssertionFailed>},
    {"EExternalException", "External exception %x", &Make<EExternalException>},
    {"EIntfCastError", "Interface not supported", &Make<EIntfCastError>},
    {"ESafecallException", "Exception in safecall method", &Make<ESafecallException>},
};
// Rows that SystemCodeMessage formats specially instead of printing their fixed message.
constexpr int RowAccessViolation = 11;
constexpr int RowExternal = 22;
constexpr int LastRuntimeRow = 24;
static_assert(std::size(GRuntimeRows) == LastRuntimeRow + 1);

// Maps a system exception code to a table row. Any code that is not listed becomes the external
// exception row, whose message prints the code in hex.
int SystemCodeRow(uint32_t code) noexcept
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return RowAccessViolation;
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return 4;
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_UNDERFLOW: return 9;
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return 7;
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_STACK_CHECK: return 6;
    case EXCEPTION_FLT_OVERFLOW: return 8;
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return 3;
    case EXCEPTION_INT_OVERFLOW: return 5;
    case EXCEPTION_PRIV_INSTRUCTION: return 12;
    case EXCEPTION_STACK_OVERFLOW: return 14;
    case STATUS_CONTROL_C_EXIT: return 13;
    default: return RowExternal;
    }
}

// The message for a system code; allocates nothing (the signal handlers use it).
size_t SystemCodeMessage(uint32_t code, const TExceptionRecord* record, char* buffer, size_t size) noexcept
{
    const int row = SystemCodeRow(code);
    // An access violation names the faulting instruction address, whether it read or wrote, and
    // the address it touched. It names the module too when the instruction lies in one.
    if (row == RowAccessViolation) {
        const void* fault = record ? record->ExceptionAddress : nullptr;
        // ExceptionInformation[0] nonzero means a write, and [1] is the address accessed; when
        // parameters are missing, the text says Read and shows a null address.
        const bool write = record && record->NumberParameters > 0 && record->ExceptionInformation[0] != 0;
        const void* target = record && record->NumberParameters > 1
                                 ? reinterpret_cast<const void*>(record->ExceptionInformation[1])
                                 : nullptr;
        const char* op = write ? "Write" : "Read";
        TModuleHit hit;
        if (FindModule(fault, hit)) {
            const TFormatArg args[] = {fault, hit.Path, op, target};
            return FormatWithArgumentsTo(buffer, size, "Access violation at address %p in module '%s'. %s of address %p",
                                         args, 4);
        }
        const TFormatArg args[] = {fault, op, target};
        return FormatWithArgumentsTo(buffer, size, "Access violation at address %p. %s of address %p", args, 3);
    }
    if (row == RowExternal) {
        const TFormatArg args[] = {code};
        return FormatWithArgumentsTo(buffer, size, GRuntimeRows[RowExternal].Message, args, 1);
    }
    // Other rows print their fixed message; passing it through %s keeps the message text from
    // being read as a format.
    const TFormatArg args[] = {GRuntimeRows[row].Message};
    return FormatWithArgumentsTo(buffer, size, "%s", args, 1);
}

std::string IoResultMessage(int ioResult)
{
    switch (ioResult) {
    case IO_FILE_NOT_FOUND: return "File not found";
    case IO_PATH_NOT_FOUND: return "Invalid filename";
    case IO_TOO_MANY_OPEN_FILES: return "Too many open files";
    case IO_ACCESS_DENIED: return "File access denied";
    case IO_READ_BEYOND_EOF: return "Read beyond end of file";
    case IO_DISK_FULL: return "Disk full";
    case IO_INVALID_INPUT: return "Invalid numeric input";
    // Unknown I/O results print their number.
    default: return FormatWithArguments("I/O error %d", {ioResult});
    }
}

// State of the installed hooks; null while the unit is not started.
struct THooks {
    // Preallocated at install time, so raising out-of-memory does not need a new allocation.
    std::exception_ptr OutOfMemory;
    std::exception_ptr InvalidPointer;
    std::terminate_handler PreviousTerminate = nullptr;
    // One saved action for each entry of GFaultSignals, in the same order.
    struct sigaction PreviousActions[4];
    stack_t PreviousAltStack{};
    bool AltStackSet = false;
    void* AltStack = nullptr;
    size_t AltStackSize = 0;
};
THooks* GHooks = nullptr;
// Counts nested installs: only the first install sets the hooks, and only the matching last
// removal takes them down.
int GInstallCount = 0;

// Used at install time, and also when no hooks are installed, where it builds a fresh object for
// each call.
template <class E>
std::exception_ptr MakeHeapException(const char* message)
{
    // Shared by every raise: no address of its own.
    E e{std::string(message)};
    e.SetAddress(nullptr);
    return std::make_exception_ptr(std::move(e));
}

} // namespace

// ---------------------------------------------------------------------------
// Factories

std::exception_ptr ExceptionForRuntimeError(int code, int ioResult, const void* address)
{
    // Codes 1 and 2 reuse the preallocated objects while hooks are installed. Codes 3 to 24 come
    // from the table, e.g. 3 gives EDivByZero 'Division by zero'. Any other code, including 0,
    // gives an EInOutError whose message comes from ioResult.
    if (code == 1)
        return GHooks ? GHooks->OutOfMemory : MakeHeapException<EOutOfMemory>(GRuntimeRows[1].Message);
    if (code == 2)
        return GHooks ? GHooks->InvalidPointer : MakeHeapException<EInvalidPointer>(GRuntimeRows[2].Message);
    if (code >= 3 && code <= LastRuntimeRow)
        return GRuntimeRows[code].Make(GRuntimeRows[code].Message, nullptr, address);
    EInOutError e(IoResultMessage(ioResult), ioResult);
    e.SetAddress(const_cast<void*>(address));
    return std::make_exception_ptr(std::move(e));
}

void RaiseRuntimeError(int code, int ioResult)
{
    // The recorded address is the code that called RaiseRuntimeError.
    std::rethrow_exception(ExceptionForRuntimeError(code, ioResult, __builtin_return_address(0)));
}

std::exception_ptr ExceptionForSystemCode(uint32_t code, const TExceptionRecord* record)
{
    // The message is built on the stack by the same function the signal handler uses, then copied
    // into the exception.
    char message[FormatBufferSize];
    const size_t n = SystemCodeMessage(code, record, message, sizeof message);
    const TRuntimeRow& row = GRuntimeRows[SystemCodeRow(code)];
    return row.Make(std::string(message, n), record, record ? record->ExceptionAddress : nullptr);
}

void RaiseOutOfMemory()
{
    // While hooks are installed, the shared preallocated object is rethrown; otherwise a new one
    // is created.
    if (GHooks)
        std::rethrow_exception(GHooks->OutOfMemory);
    throw EOutOfMemory(GRuntimeRows[1].Message);
}

void AbstractError()
{
    EAbstractError e("Abstract Error");
    e.SetAddress(__builtin_return_address(0));
    throw e;
}

// ---------------------------------------------------------------------------
// Operating-system errors

std::string SystemErrorText(int code)
{
    // The GNU strerror_r: it may return a static text instead of filling buf.
    char buffer[256];
    buffer[0] = '\0';
    // The GNU strerror_r may return its own static text instead of filling the buffer, so the
    // returned pointer is the one used.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    if (!text)
        return std::string();
    size_t n = Utf8Prefix(text, std::strlen(text), sizeof buffer - 1);
    // Trailing spaces, control characters and periods are trimmed, so the text can be placed
    // inside a sentence.
    while (n > 0 && ((unsigned char)text[n - 1] < '!' || text[n - 1] == '.'))
        --n;
    return std::string(text, n);
}

void RaiseLastOSError()
{
    // errno is read at once, before any other call can change it.
    const int code = errno;
    RaiseLastOSError(code);
}

void RaiseLastOSError(int code)
{
    // Code 0 means no error number is known, so a generic message is used instead.
    std::string message = code != 0
                              ? FormatWithArguments("System Error.  Code: %d.\r\n%s", {code, SystemErrorText(code)})
                              : std::string("A call to an OS function failed");
    EOSError e(std::move(message), code);
    e.SetAddress(__builtin_return_address(0));
    throw e;
}

// ---------------------------------------------------------------------------
// Reporting exceptions

namespace {

std::string Demangle(const char* name)
{
    if (!name)
        return "unknown";
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence the free; when demangling fails, the
    // mangled name is returned.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !readable)
        return name;
    std::string result(readable);
    std::free(readable);
    return result;
}

size_t OutOfMemoryText(const void* address, char* buffer, size_t size) noexcept
{
    // Fallback text used when describing an exception runs out of memory; it builds no strings.
    return FormatExceptionText(GRuntimeRows[1].ClassName, GRuntimeRows[1].Message, address, buffer, size);
}

// ownAddress picks the address recorded in the exception over the one passed in. If describing
// throws, an out-of-memory text is shown instead. If the sink path throws, the text is written to
// stderr directly.
void ShowException(const std::exception_ptr& object, bool ownAddress, const void* address) noexcept
{
    if (!object)
        return;
    char text[ExceptionTextSize];
    size_t n;
    try {
        const TExceptionInfo info = DescribeException(object);
        // EAbort is silent and is never printed.
        if (info.Silent)
            return;
        n = FormatExceptionText(info.ClassName.c_str(), info.HasMessage ? info.Message.c_str() : nullptr,
                                ownAddress ? info.Address : address, text, sizeof text);
    } catch (...) {
        n = OutOfMemoryText(address, text, sizeof text);
    }
    try {
        ReportText(TReportKind::Exception, std::string(text, n));
    } catch (...) {
        WriteRaw(text, n);
        WriteRaw("\n", 1);
    }
}

[[noreturn]] void UnhandledException(const std::exception_ptr& object) noexcept
{
    ShowExceptionMessage(object);
    // _exit skips destructors and atexit handlers, so stdio buffers are flushed by hand first.
    std::fflush(nullptr);
    ::_exit(1);
}

} // namespace

TExceptionInfo DescribeException(const std::exception_ptr& object)
{
    TExceptionInfo info;
    if (!object)
        return info;
    try {
        // Rethrowing is the only way to learn the type of the object an exception_ptr holds.
        std::rethrow_exception(object);
    } catch (const Exception& e) {
        info.ClassName = e.className();
        info.Message = e.Message();
        info.HasMessage = true;
        info.Silent = dynamic_cast<const EAbort*>(&e) != nullptr;
        info.Address = e.Address();
    } catch (const std::bad_alloc&) {
        // Standard exceptions that have a runtime equivalent are described as that class:
        // bad_alloc as EOutOfMemory, bad_cast as EInvalidCast (row 10) and out_of_range as
        // ERangeError (row 4).
        return DescribeException(ExceptionForRuntimeError(1, 0));
    } catch (const std::bad_cast&) {
        return DescribeException(ExceptionForRuntimeError(10, 0));
    } catch (const std::out_of_range&) {
        return DescribeException(ExceptionForRuntimeError(4, 0));
    } catch (const std::exception& e) {
        info.ClassName = Demangle(typeid(e).name());
        info.Message = e.what();
        info.HasMessage = true;
    } catch (...) {
        // An object of an unknown type has only a type name and no message.
        const std::type_info* type = abi::__cxa_current_exception_type();
        info.ClassName = Demangle(type ? type->name() : nullptr);
    }
    return info;
}

size_t FormatExceptionText(const char* className, const char* message, const void* address, char* buffer,
                           size_t size) noexcept
{
    TModuleHit hit;
    // Inside a module the address is shown relative to the module's load base with the module's
    // name; otherwise it is shown absolute with the program's own name.
    const bool inModule = FindModule(address, hit);
    const char* module = BaseName(inModule ? hit.Path : OwnModulePath());
    // Module-relative offsets print as eight digits, absolute addresses as sixteen.
    const TFormatArg where = inModule ? TFormatArg((unsigned long long)(uintptr_t(address) - hit.Base))
                                      : TFormatArg(address);
    const TFormatArg args[] = {className ? className : "", module, where, message ? message : ""};
    // A null message selects the short form, without the message line.
    return FormatWithArgumentsTo(buffer, size,
                                 message ? "Exception %s  in module %s at %p.\r\n%s.\r\n"
                                         : "Exception %s  in module %s at %p",
                                 args, 4);
}

size_t FormatExceptionText(const std::exception_ptr& object, const void* address, char* buffer,
                           size_t size) noexcept
{
    // Falls back to the out-of-memory text when describing throws, so the function can stay
    // noexcept.
    try {
        const TExceptionInfo info = DescribeException(object);
        return FormatExceptionText(info.ClassName.c_str(), info.HasMessage ? info.Message.c_str() : nullptr,
                                   address, buffer, size);
    } catch (...) {
        return OutOfMemoryText(address, buffer, size);
    }
}

void ShowExceptionMessage(const std::exception_ptr& object, const void* address) noexcept
{
    // Shows the given address instead of the one recorded in the exception.
    ShowException(object, false, address);
}

void ShowExceptionMessage(const std::exception_ptr& object) noexcept
{
    // Shows the address recorded in the exception itself.
    ShowException(object, true, nullptr);
}

std::exception_ptr CurrentExceptionObject() noexcept
{
    return std::current_exception();
}

const void* CurrentExceptionAddress() noexcept
{
    // Only Exception objects carry an address; any other exception, or none, gives null.
    std::exception_ptr current = std::current_exception();
    if (!current)
        return nullptr;
    try {
        std::rethrow_exception(current);
    } catch (const Exception& e) {
        return e.Address();
    } catch (...) {
    }
    return nullptr;
}

// Reports the exception being handled and returns exit code 1.
int HandleUncaughtException() noexcept
{
    ShowExceptionMessage(std::current_exception());
    return 1;
}

// ---------------------------------------------------------------------------
// Hooks

namespace {

// The order matches THooks::PreviousActions.
constexpr int GFaultSignals[4] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

[[noreturn]] void OnTerminate()
{
    // The static flag makes a terminate during reporting abort at once instead of reporting again.
    static volatile sig_atomic_t inside = 0;
    std::exception_ptr current = std::current_exception();
    if (!current || inside) {
        // std::terminate without an exception is not ours to report.
        if (!inside && GHooks && GHooks->PreviousTerminate)
            GHooks->PreviousTerminate();
        std::abort();
    }
    inside = 1;
    // Reports the exception and exits with code 1; this handler does not return.
    UnhandledException(current);
}

uint32_t CodeForSignal(int sig, const siginfo_t* info, uintptr_t sp) noexcept
{
    switch (sig) {
    case SIGSEGV:
    case SIGBUS: {
        // A fault right at the stack pointer is the guard page below the stack.
        const uintptr_t at = uintptr_t(info->si_addr);
        // A SIGSEGV within 64 KiB either side of the stack pointer is taken as a stack overflow.
        // Example: with sp 0x70000000, a fault at 0x6FFFF000 plus 0x10000 reaches sp, so it
        // counts.
        const uintptr_t near = 64 * 1024;
        if (sig == SIGSEGV && sp != 0 && at != 0 && at + near >= sp && at <= sp + near)
            return EXCEPTION_STACK_OVERFLOW;
        return EXCEPTION_ACCESS_VIOLATION;
    }
    case SIGFPE:
        // Each FPE sub-code maps to the nearest system code; unknown sub-codes count as an invalid
        // floating-point operation.
        switch (info->si_code) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTSUB: return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
        default: return EXCEPTION_FLT_INVALID_OPERATION;
        }
    case SIGILL:
        if (info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG)
            return EXCEPTION_PRIV_INSTRUCTION;
        // Illegal instructions and unknown signals map to EXCEPTION_ILLEGAL_INSTRUCTION, which
        // SystemCodeRow has no case for.
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    default:
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    }
}

// A fault cannot be turned into a C++ exception: it is reported to stderr
// (no sink, no allocation) and the process ends with exit code 1.
void OnFaultSignal(int sig, siginfo_t* info, void* context)
{
    // Uses only stack buffers and raw write, because malloc and stdio are not async-signal-safe.
    // Registers are read only on x86-64; elsewhere the fault address and stack pointer stay zero.
    TExceptionRecord record;
    uintptr_t sp = 0;
    bool write = false;
#if defined(__x86_64__)
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    record.ExceptionAddress = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
    sp = uintptr_t(uc->uc_mcontext.gregs[REG_RSP]);
    write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;  // page-fault error code: write access
#endif
    record.ExceptionCode = CodeForSignal(sig, info, sp);
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        // The two parameters are in the layout that SystemCodeMessage reads: the write flag, then
        // the faulting data address.
        record.NumberParameters = 2;
        record.ExceptionInformation[0] = write ? 1 : 0;
        record.ExceptionInformation[1] = uintptr_t(info->si_addr);
    }
    char message[512];
    SystemCodeMessage(record.ExceptionCode, &record, message, sizeof message);
    char text[ExceptionTextSize];
    const size_t n = FormatExceptionText(GRuntimeRows[SystemCodeRow(record.ExceptionCode)].ClassName, message,
                                         record.ExceptionAddress, text, sizeof text);
    // _exit, not exit, so no atexit handlers or destructors run inside the handler.
    WriteRaw(text, n);
    WriteRaw("\n", 1);
    ::_exit(1);
}

} // namespace

void InstallExceptionHooks()
{
    // Only the first of nested calls installs the hooks.
    if (GInstallCount++ > 0)
        return;
    // Read once here, so the handlers never need readlink.
    ReadOwnModulePath();
    THooks* hooks = new THooks;
    hooks->OutOfMemory = MakeHeapException<EOutOfMemory>(GRuntimeRows[1].Message);
    hooks->InvalidPointer = MakeHeapException<EInvalidPointer>(GRuntimeRows[2].Message);
    GHooks = hooks;

    // Kept so it can be restored, and so it can be called for terminates that have no exception.
    hooks->PreviousTerminate = std::set_terminate(&OnTerminate);

    // The handlers run on their own stack so that a stack overflow is reported.
    hooks->AltStackSize = 128 * 1024;
    void* stack = ::mmap(nullptr, hooks->AltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // If mmap or sigaltstack fails, the hooks are installed without an alternate stack.
    if (stack != MAP_FAILED) {
        stack_t ss{};
        ss.ss_sp = stack;
        ss.ss_size = hooks->AltStackSize;
        if (::sigaltstack(&ss, &hooks->PreviousAltStack) == 0) {
            hooks->AltStack = stack;
            hooks->AltStackSet = true;
        } else {
            ::munmap(stack, hooks->AltStackSize);
        }
    }

    struct sigaction action {};
    action.sa_sigaction = &OnFaultSignal;
    // SA_ONSTACK runs the handler on the alternate stack when one was set; SA_SIGINFO passes the
    // siginfo and context to OnFaultSignal.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(GFaultSignals); ++i)
        ::sigaction(GFaultSignals[i], &action, &hooks->PreviousActions[i]);
}

void RemoveExceptionHooks()
{
    // Removals with nothing installed are ignored; only the removal that matches the first install
    // tears the hooks down.
    if (GInstallCount == 0 || --GInstallCount > 0)
        return;
    THooks* hooks = GHooks;
    if (!hooks)
        return;

    // The preallocated heap exceptions are marked freeable before they are released; rethrowing is
    // how the object inside each pointer is reached.
    for (const std::exception_ptr* p : {&hooks->OutOfMemory, &hooks->InvalidPointer}) {
        try {
            std::rethrow_exception(*p);
        } catch (EHeapException& e) {
            e.SetAllowFree(true);
        } catch (...) {
        }
    }
    hooks->OutOfMemory = nullptr;
    hooks->InvalidPointer = nullptr;

    // Undone in reverse order of installing: the signal actions, then the alternate stack, then
    // the terminate handler.
    for (size_t i = 0; i < std::size(GFaultSignals); ++i)
        ::sigaction(GFaultSignals[i], &hooks->PreviousActions[i], nullptr);
    if (hooks->AltStackSet) {
        ::sigaltstack(&hooks->PreviousAltStack, nullptr);
        ::munmap(hooks->AltStack, hooks->AltStackSize);
    }
    std::set_terminate(hooks->PreviousTerminate);
    // Cleared before the delete, so later raises build fresh objects instead of reading freed
    // hooks.
    GHooks = nullptr;
    delete hooks;

    // Shut down while an exception is being handled: that one was never handled.
    if (std::exception_ptr pending = std::current_exception())
        UnhandledException(pending);
}
