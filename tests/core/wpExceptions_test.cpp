/*
 * Tests the exception layer: the wvsprintf-style FormatWithArguments, the tables that turn
 * runtime-error numbers, system codes and standard C++ exceptions into exception classes and
 * messages, RaiseLastOSError, the report text from FormatExceptionText, ShowExceptionMessage and
 * RunGuarded, and the unhandled paths that end the process. DescribeException gives a class name
 * and message for any exception_ptr, so many checks compare what two routes produce. Outside
 * sources supply the expected values: Python's os.strerror, the MinGW headers, /proc/self/maps and
 * dlsym. Death tests run each body in a child process and expect exit code 1 with a matching
 * report on stderr.
 */
#include "wpExceptions.h"
#include "../common/TestUtils.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string OwnExePath()
{
    char path[4096];
    // readlink does not add a terminator, so its return value sizes the string; on failure (-1) or
    // an empty result the path is empty.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, n > 0 ? size_t(n) : 0);
}

std::string OwnExeName()
{
    std::string path = OwnExePath();
    // With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
    return path.substr(path.rfind('/') + 1);
}

std::string Hex16(const void* p)
{
    // Formats a pointer the same way the report texts do, so expected messages can be built from a
    // real address.
    return FormatWithArguments("%p", {p});
}

template <class E>
bool CaughtAs(const std::exception_ptr& p)
{
    // Rethrows the stored object and lets the catch clause decide whether it is an E or derives
    // from one; this is how each case checks the family of an exception.
    try {
        std::rethrow_exception(p);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

template <class E>
const E* As(const std::exception_ptr& p)
{
    try {
        std::rethrow_exception(p);
    } catch (const E& e) {
        return &e;  // the object lives in p
    } catch (...) {
        return nullptr;
    }
}

bool IsValidUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        // The lead byte sets the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
        // 11110xxx four. Anything else, such as a stray continuation byte, fails.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A sequence cut off by the end of the string fails.
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

std::string Repeat(const std::string& s, size_t times)
{
    std::string r;
    for (size_t i = 0; i < times; ++i)
        r += s;
    return r;
}

} // namespace

// ---------------------------------------------------------------------------
// FormatWithArguments

TEST(FormatWithArguments, WvsprintfDialect)
{
    struct Case {
        const char* format;
        std::vector<TFormatArg> args;
        std::string expected;
    };
    // Text that contains directives is passed as an argument and must come out unchanged.
    const std::string userText = "100% sure %s%n%d";
    // Each argument keeps its type: %u of -1 prints 4294967295 because an int is read as 32 bits,
    // while %X of -1LL prints sixteen digits. %hd of 70000 keeps the low 16 bits, 70000 - 65536 =
    // 4464, and %c of 0x416 is written as two UTF-8 bytes. %p pads a 32-bit value to 8 digits and
    // a pointer to 16, and an unknown %y prints its letter.
    const Case cases[] = {
        {"%d|%i", {-5, 7}, "-5|7"},
        {"%u", {-1}, "4294967295"},
        {"%x|%X", {-1, 255}, "ffffffff|FF"},
        {"%I64x", {-1}, "ffffffffffffffff"},
        {"%X", {-1LL}, "FFFFFFFFFFFFFFFF"},
        {"%d", {4294967295u}, "-1"},
        {"%hd|%hu", {70000, -1}, "4464|65535"},
        {"%ld", {-3}, "-3"},
        {"%05d|%-5d|%5d", {-42, 42, 42}, "-0042|42   |   42"},
        {"%.3d|%#x|%#X|%#x", {7, 255, 255, 0}, "007|0xff|0XFF|0"},
        {"%s=%c%c", {"k", 'A', 0x416}, "k=A\xD0\x96"},
        {"%5s|%-5s|%.3s", {"ab", "cd", "abcdef"}, "   ab|cd   |abc"},
        {"%.3s", {"\xD0\x96\xD0\x96"}, "\xD0\x96"},  // precision never splits a character
        {"%s", {static_cast<const char*>(nullptr)}, "(null)"},
        {"%p|%p", {0x1234u, static_cast<const void*>(reinterpret_cast<void*>(0x1234))},
         "00001234|0000000000001234"},
        {"100%% %y %", {}, "100% y %"},
        // Missing and mismatched arguments print nothing and read nothing.
        {"%s and %s, %d", {"a"}, "a and , "},
        {"[%d][%s][%c]", {"text", 5, "x"}, "[][][]"},
        // User text is only ever an argument.
        {"%s", {userText}, userText},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatWithArguments(c.format, c.args.data(), c.args.size()), c.expected) << c.format;
}

TEST(FormatWithArguments, OutputIsCutAt2047BytesOnACharacterBoundary)
{
    // FormatBufferSize - 1 bytes is the longest output, so 3000 ASCII bytes are cut to it.
    EXPECT_EQ(FormatWithArguments("%s", {Repeat("a", 3000)}).size(), FormatBufferSize - 1);

    // Two-byte characters: 2047 bytes would split the last one.
    std::string cut = FormatWithArguments("%s", {Repeat("\xD0\x96", 1500)});
    // 1500 two-byte characters make 3000 bytes; an odd limit of FormatBufferSize - 1 would split
    // the last character, so one byte less is kept.
    EXPECT_EQ(cut.size(), FormatBufferSize - 2);
    EXPECT_TRUE(IsValidUtf8(cut));

    char small[5];
    const TFormatArg euro[] = {"\xE2\x82\xAC"};
    // A 5-byte buffer leaves 4 bytes before the terminator, but "ab" plus the three-byte argument
    // needs 5, so the argument is dropped whole and 2 is returned. A null buffer of size 0 gets no
    // write and 0 is returned.
    EXPECT_EQ(FormatWithArgumentsTo(small, sizeof small, "ab%s", euro, 1), 2u);
    EXPECT_STREQ(small, "ab");
    EXPECT_EQ(FormatWithArgumentsTo(nullptr, 0, "abc", nullptr, 0), 0u);
}

TEST(Exceptions, FormatConstructorFormatsAndPlainConstructorDoesNot)
{
    // Only the constructor that takes an argument list formats; a lone string is kept literally, %
    // signs included.
    EXPECT_STREQ(EInOutError("Code %d of %s", {5, "x"}).what(), "Code 5 of x");
    EXPECT_STREQ(Exception("100% %s %d").what(), "100% %s %d");
    EXPECT_STREQ(EAccessViolation("at %p", {0x10u}).what(), "at 00000010");
}

// ---------------------------------------------------------------------------
// Mapping tables

// One error of every family with its class and message, and the two
// fallbacks; then the rules the rest of the table keeps.
TEST(Exceptions, RuntimeErrorsAndSystemCodesMapToClassAndMessage)
{
    using Check = bool (*)(const std::exception_ptr&);
    struct Case {
        std::function<std::exception_ptr()> make;
        const char* className;
        std::string message;
        Check family;
    };
    // rt and os wrap the two factories so each row holds a call, not a result. rt's second
    // argument is the I/O result, which decides the message when the code is 0.
    auto rt = [](int code, int io = 0) { return [=] { return ExceptionForRuntimeError(code, io); }; };
    auto os = [](uint32_t code) { return [=] { return ExceptionForSystemCode(code, nullptr); }; };
    const Case cases[] = {
        {rt(1), "EOutOfMemory", "Out of memory", &CaughtAs<EHeapException>},
        {rt(3), "EDivByZero", "Division by zero", &CaughtAs<EIntError>},
        {rt(7), "EZeroDivide", "Floating point division by zero", &CaughtAs<EMathError>},
        {rt(11), "EAccessViolation", "Access violation", &CaughtAs<EExternal>},
        {rt(15), "EVariantError", "Invalid variant type conversion", &CaughtAs<Exception>},
        {rt(21), "EAssertionFailed", "Assertion failed", &CaughtAs<Exception>},
        {rt(0, 101), "EInOutError", "Disk full", &CaughtAs<Exception>},
        // The fallbacks: an I/O result without a text of its own, a system
        // code that is no processor fault.
        {rt(0, 42), "EInOutError", "I/O error 42", &CaughtAs<Exception>},
        {os(0xE0000001), "EExternalException", "External exception e0000001", &CaughtAs<EExternal>},
    };
    for (const Case& c : cases) {
        std::exception_ptr p = c.make();
        TExceptionInfo info = DescribeException(p);
        EXPECT_EQ(info.ClassName, c.className) << c.message;
        EXPECT_EQ(info.Message, c.message) << c.className;
        EXPECT_TRUE(c.family(p)) << c.className;
    }

    // Every runtime error names an exception class and a message of its own.
    std::set<std::string> messages;
    // Codes 1 to 24 must each give a class name starting with E and a message no other code gives;
    // a repeated message makes insert return false.
    for (int code = 1; code <= 24; ++code) {
        const TExceptionInfo info = DescribeException(ExceptionForRuntimeError(code, 0));
        EXPECT_EQ(info.ClassName.rfind('E', 0), 0u) << code;
        EXPECT_TRUE(messages.insert(info.Message).second) << code << " " << info.Message;
    }
    // A processor fault gives what the runtime error of the same meaning gives.
    const std::pair<uint32_t, int> sameMeaning[] = {
        {0xC000008C, 4}, {0xC000008D, 9}, {0xC000008E, 7},  {0xC000008F, 6},  {0xC0000090, 6},
        {0xC0000091, 8}, {0xC0000092, 6}, {0xC0000093, 9},  {0xC0000094, 3},  {0xC0000095, 5},
        {0xC0000096, 12}, {0xC00000FD, 14}, {0xC000013A, 13},
    };
    // Each listed system code must give exactly the class and message of the runtime error it is
    // paired with.
    for (const auto& [system, runtime] : sameMeaning) {
        const TExceptionInfo a = DescribeException(ExceptionForSystemCode(system, nullptr));
        const TExceptionInfo b = DescribeException(ExceptionForRuntimeError(runtime, 0));
        EXPECT_EQ(a.ClassName, b.ClassName) << std::hex << system;
        EXPECT_EQ(a.Message, b.Message) << std::hex << system;
    }
    // The C++ runtime's own errors are reported as the runtime errors they are.
    const std::pair<std::exception_ptr, int> runtimeErrors[] = {
        {std::make_exception_ptr(std::bad_alloc()), 1},
        {std::make_exception_ptr(std::bad_cast()), 10},
        {std::make_exception_ptr(std::out_of_range("vector::_M_range_check")), 4},
    };
    // bad_alloc, bad_cast and the out_of_range from a vector range check describe as runtime
    // errors 1, 10 and 4. Any other out_of_range is still ERangeError by class, while length_error
    // keeps its C++ name.
    for (const auto& [thrown, code] : runtimeErrors) {
        const TExceptionInfo a = DescribeException(thrown);
        const TExceptionInfo b = DescribeException(ExceptionForRuntimeError(code, 0));
        EXPECT_EQ(a.ClassName, b.ClassName) << code;
        EXPECT_EQ(a.Message, b.Message) << code;
    }
    EXPECT_EQ(DescribeException(std::make_exception_ptr(std::out_of_range("x"))).ClassName, "ERangeError");
    EXPECT_EQ(DescribeException(std::make_exception_ptr(std::length_error("x"))).ClassName, "std::length_error");

    // Any other I/O result reads as its number; any other system code as itself.
    EXPECT_EQ(DescribeException(ExceptionForRuntimeError(0, 7)).Message, "I/O error 7");
    EXPECT_EQ(DescribeException(ExceptionForSystemCode(0xC000001D, nullptr)).Message, "External exception c000001d");

    // The I/O result is kept; the heap exceptions are the two made at start-up.
    EXPECT_EQ(As<EInOutError>(ExceptionForRuntimeError(0, 101))->ErrorCode(), 101);
    EXPECT_EQ(As<EInOutError>(ExceptionForRuntimeError(0, 42))->ErrorCode(), 42);
    EXPECT_EQ(ExceptionForRuntimeError(1, 0), ExceptionForRuntimeError(1, 0));
    EXPECT_EQ(ExceptionForRuntimeError(2, 0), ExceptionForRuntimeError(2, 0));
    try {
        RaiseOutOfMemory();
    } catch (...) {
        EXPECT_EQ(std::current_exception(), ExceptionForRuntimeError(1, 0));
    }
    try {
        AbstractError();
    } catch (const EAbstractError& e) {
        EXPECT_STREQ(e.what(), "Abstract Error");
    }
}

TEST(Exceptions, SystemExceptionsKeepTheRecordAndDescribeAccessViolations)
{
    TExceptionRecord rec;
    rec.ExceptionCode = 0xC0000094;
    rec.ExceptionAddress = reinterpret_cast<const void*>(0x1234);
    // The exception keeps a pointer to the caller's record, not a copy, since ExceptionRecord()
    // returns &rec, so the record must outlive the exception.
    std::exception_ptr p = ExceptionForSystemCode(rec.ExceptionCode, &rec);
    ASSERT_NE(As<EExternal>(p), nullptr);
    EXPECT_EQ(As<EExternal>(p)->ExceptionRecord(), &rec);
    EXPECT_EQ(As<EExternal>(p)->Address(), rec.ExceptionAddress);

    // Inside a module: its file name; a write; the address beyond.
    const void* inside = reinterpret_cast<const void*>(&OwnExePath);
    TExceptionRecord av;
    av.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    av.ExceptionAddress = inside;
    av.NumberParameters = 2;
    av.ExceptionInformation[0] = 1;
    av.ExceptionInformation[1] = 0x10;
    EXPECT_EQ(DescribeException(ExceptionForSystemCode(av.ExceptionCode, &av)).Message,
              "Access violation at address " + Hex16(inside) + " in module '" + OwnExePath() +
                  "'. Write of address 0000000000000010");
    EXPECT_EQ(As<EAccessViolation>(ExceptionForSystemCode(av.ExceptionCode, &av))->ExceptionRecord(), &av);

    // Outside every module: no module part; a read.
    av.ExceptionAddress = reinterpret_cast<const void*>(0x20);
    av.ExceptionInformation[0] = 0;
    EXPECT_EQ(DescribeException(ExceptionForSystemCode(av.ExceptionCode, &av)).Message,
              "Access violation at address 0000000000000020. Read of address 0000000000000010");
}

// The codes are the Windows ones: read them from the MinGW headers.
TEST(Exceptions, SystemCodesMatchTheWindowsHeaders)
{
    const std::string dir = "/usr/share/mingw-w64/include/";
    std::map<std::string, std::string> defines;
    const std::regex define(R"(^#define\s+(\w+)\s+(.+?)\s*$)");
    // Only the first definition of each name is kept, searching winnt.h, then minwinbase.h, then
    // winerror.h.
    for (const char* name : {"winnt.h", "minwinbase.h", "winerror.h"}) {
        std::ifstream in(dir + name);
        // GTEST_SKIP returns from the test, so a missing header skips the test instead of failing
        // it.
        if (!in)
            GTEST_SKIP() << "mingw-w64-common is not installed";
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_match(line, m, define) && !defines.count(m[1]))
                defines[m[1]] = m[2];
    }
    // Follows aliases (EXCEPTION_X -> STATUS_Y) down to a number.
    auto value = [&](std::string name) -> long long {
        // Follows at most 4 aliases. A hex literal wins, then a decimal number in parentheses;
        // otherwise the text is taken as the next name. An unknown name or a longer chain gives
        // -1.
        for (int depth = 0; depth < 4 && defines.count(name); ++depth) {
            const std::string& text = defines[name];
            std::smatch m;
            if (std::regex_search(text, m, std::regex(R"(0x([0-9A-Fa-f]+))")))
                return std::stoll(m[1], nullptr, 16);
            if (std::regex_search(text, m, std::regex(R"(\((\d+)\))")))
                return std::stoll(m[1]);
            name = text;
        }
        return -1;
    };
    const std::pair<const char*, long long> ours[] = {
        {"EXCEPTION_ACCESS_VIOLATION", EXCEPTION_ACCESS_VIOLATION},
        {"STATUS_ILLEGAL_INSTRUCTION", EXCEPTION_ILLEGAL_INSTRUCTION},
        {"EXCEPTION_ARRAY_BOUNDS_EXCEEDED", EXCEPTION_ARRAY_BOUNDS_EXCEEDED},
        {"EXCEPTION_FLT_DENORMAL_OPERAND", EXCEPTION_FLT_DENORMAL_OPERAND},
        {"EXCEPTION_FLT_DIVIDE_BY_ZERO", EXCEPTION_FLT_DIVIDE_BY_ZERO},
        {"EXCEPTION_FLT_INEXACT_RESULT", EXCEPTION_FLT_INEXACT_RESULT},
        {"EXCEPTION_FLT_INVALID_OPERATION", EXCEPTION_FLT_INVALID_OPERATION},
        {"EXCEPTION_FLT_OVERFLOW", EXCEPTION_FLT_OVERFLOW},
        {"EXCEPTION_FLT_STACK_CHECK", EXCEPTION_FLT_STACK_CHECK},
        {"EXCEPTION_FLT_UNDERFLOW", EXCEPTION_FLT_UNDERFLOW},
        {"EXCEPTION_INT_DIVIDE_BY_ZERO", EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"EXCEPTION_INT_OVERFLOW", EXCEPTION_INT_OVERFLOW},
        {"EXCEPTION_PRIV_INSTRUCTION", EXCEPTION_PRIV_INSTRUCTION},
        {"EXCEPTION_STACK_OVERFLOW", EXCEPTION_STACK_OVERFLOW},
        {"STATUS_CONTROL_C_EXIT", STATUS_CONTROL_C_EXIT},
        {"ERROR_FILE_NOT_FOUND", IO_FILE_NOT_FOUND},
        {"ERROR_PATH_NOT_FOUND", IO_PATH_NOT_FOUND},
        {"ERROR_TOO_MANY_OPEN_FILES", IO_TOO_MANY_OPEN_FILES},
        {"ERROR_ACCESS_DENIED", IO_ACCESS_DENIED},
    };
    for (const auto& [name, mine] : ours)
        EXPECT_EQ(value(name), mine) << name;
}

// ---------------------------------------------------------------------------
// Operating-system errors

TEST(Exceptions, RaiseLastOSErrorUsesTheSystemText)
{
    // Python's os.strerror reads the same C library table: an outside oracle.
    std::vector<std::string> oracle;
    // Empty lines are dropped, so exactly three texts must remain, one for each of codes 2, 13 and
    // 99999.
    const QByteArray out =
        testutil::RunPython("import os; print('\\n'.join(os.strerror(c) for c in (2, 13, 99999)))");
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty())
            oracle.push_back(line.toStdString());
    ASSERT_EQ(oracle.size(), 3u) << "python3 did not answer";

    struct Case {
        int code;
        std::string expected;
    };
    // Code 0 gives a fixed text. Any other code gives the numbered header, CR LF and the C
    // library's text, and ErrorCode keeps the code as it was passed.
    const Case cases[] = {
        {0, "A call to an OS function failed"},
        {2, "System Error.  Code: 2.\r\n" + oracle[0]},
        {13, "System Error.  Code: 13.\r\n" + oracle[1]},
        {99999, "System Error.  Code: 99999.\r\n" + oracle[2]},
    };
    for (const Case& c : cases) {
        try {
            RaiseLastOSError(c.code);
            ADD_FAILURE() << "no exception";
        } catch (const EOSError& e) {
            EXPECT_EQ(e.Message(), c.expected);
            EXPECT_EQ(e.ErrorCode(), c.code);
        }
    }
    // With no argument the code comes from errno. The inner catch checks it and rethrows, so
    // EXPECT_THROW still sees an EOSError.
    errno = ENOENT;
    EXPECT_THROW(
        try { RaiseLastOSError(); } catch (const EOSError& e) {
            EXPECT_EQ(e.ErrorCode(), ENOENT);
            throw;
        },
        EOSError);
}

// ---------------------------------------------------------------------------
// Report texts

TEST(Exceptions, ReportTextNamesTheModuleAndTheRelativeAddress)
{
    const std::string module = OwnExeName();
    std::exception_ptr p;
    const void* raisedAt = nullptr;
    try {
        throw EInOutError("Disk full", 101);
    } catch (const Exception& e) {
        p = std::current_exception();
        raisedAt = e.Address();
        // Inside the handler the current exception and its raise address can be read; once the
        // catch ends, both return null.
        EXPECT_EQ(CurrentExceptionObject(), p);
        EXPECT_EQ(CurrentExceptionAddress(), raisedAt);
    }
    EXPECT_EQ(CurrentExceptionObject(), nullptr);
    EXPECT_EQ(CurrentExceptionAddress(), nullptr);

    char text[ExceptionTextSize];
    // The text is "Exception", the class, two spaces, the module, the raise address as an
    // eight-digit offset from the module's base, then the message with a full stop. Each line ends
    // in CR LF.
    size_t n = FormatExceptionText(p, raisedAt, text, sizeof text);
    std::smatch m;
    std::string s(text, n);
    ASSERT_TRUE(std::regex_match(s, m, std::regex("Exception EInOutError  in module " + module +
                                                  " at ([0-9A-F]{8})\\.\r\nDisk full\\.\r\n")))
        << s;
    // The offset plus the program's base from /proc/self/maps is the address.
    uintptr_t base = 0;
    // Takes the start of the first mapping whose path is this executable; that base plus the
    // printed offset must equal the raise address.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.size() > OwnExePath().size() && line.compare(line.size() - OwnExePath().size(),
                                                              std::string::npos, OwnExePath()) == 0) {
            base = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
            break;
        }
    }
    EXPECT_EQ(base + std::stoull(m[1], nullptr, 16), uintptr_t(raisedAt));

    struct Case {
        std::exception_ptr object;
        const void* address;
        std::string expected;
    };
    const void* inLibc = ::dlsym(RTLD_DEFAULT, "__errno_location");
    // With no address, 16 zeros are printed, and a given address is printed in full, so 0x40
    // becomes 0000000000000040. An int has no message, so its text stops after the address.
    const Case cases[] = {
        {std::make_exception_ptr(42), nullptr, "Exception int  in module " + module + " at 0000000000000000"},
        {std::make_exception_ptr(std::bad_alloc()), nullptr,
         "Exception EOutOfMemory  in module " + module + " at 0000000000000000.\r\nOut of memory.\r\n"},
        {std::make_exception_ptr(std::runtime_error("boom")), reinterpret_cast<const void*>(0x40),
         "Exception std::runtime_error  in module " + module + " at 0000000000000040.\r\nboom.\r\n"},
        {std::make_exception_ptr(TCommonException()), nullptr,
         "Exception TCommonException  in module " + module +
             " at 0000000000000000.\r\nKeldane Exception: \"TCommonException\".\r\n"},
    };
    for (const Case& c : cases) {
        n = FormatExceptionText(c.object, c.address, text, sizeof text);
        EXPECT_EQ(std::string(text, n), c.expected);
    }
    // This overload takes a class name and an address in libc and names libc.so.6, so the module
    // comes from the address, not from the program.
    n = FormatExceptionText("EAbort", nullptr, inLibc, text, sizeof text);
    EXPECT_TRUE(std::regex_match(std::string(text, n),
                                 std::regex("Exception EAbort  in module libc\\.so\\.6 at [0-9A-F]{8}")))
        << text;
}

TEST(Exceptions, ReportTextIsCutOnACharacterBoundary)
{
    std::exception_ptr p = std::make_exception_ptr(Exception(Repeat("\xD0\x96", 600)));
    char text[ExceptionTextSize];
    // 600 two-byte characters overflow every size tried, and even and odd sizes make the cut land
    // both on and between characters. n must be size-1 or size-2, with a terminator after it.
    for (size_t size : {size_t(ExceptionTextSize), size_t(ExceptionTextSize - 1), size_t(60), size_t(61)}) {
        size_t n = FormatExceptionText(p, nullptr, text, size);
        EXPECT_LE(n, size - 1);
        EXPECT_GE(n + 1, size - 1);
        EXPECT_EQ(text[n], '\0');
        EXPECT_TRUE(IsValidUtf8(std::string(text, n))) << size;
    }
}

TEST(Exceptions, ShowExceptionMessageAndRunGuarded)
{
    // rec collects the reports. EAbort shows nothing, and any other exception becomes one entry of
    // kind Exception whose text is FormatExceptionText's with no address.
    TReportRecorder rec;
    ShowExceptionMessage(std::make_exception_ptr(EAbort("quiet")), nullptr);
    EXPECT_TRUE(rec.Entries().empty());

    std::exception_ptr p = std::make_exception_ptr(EInOutError("Disk full", 101));
    ShowExceptionMessage(p, nullptr);
    ASSERT_EQ(rec.Entries().size(), 1u);
    EXPECT_EQ(rec.Entries()[0].kind, TReportKind::Exception);
    char text[ExceptionTextSize];
    EXPECT_EQ(rec.Entries()[0].text, std::string(text, FormatExceptionText(p, nullptr, text, sizeof text)));

    rec.Clear();
    // RunGuarded returns the body's int, 0 for a void body and 1 for any exception. EAbort stays
    // silent, and bad_alloc is reported as EOutOfMemory.
    EXPECT_EQ(RunGuarded([] { return 7; }), 7);
    EXPECT_EQ(RunGuarded([] {}), 0);
    EXPECT_EQ(RunGuarded([] { throw EAbort("silent"); }), 1);
    EXPECT_TRUE(rec.Entries().empty());
    EXPECT_EQ(RunGuarded([] { throw std::bad_alloc(); }), 1);
    ASSERT_EQ(rec.Entries().size(), 1u);
    EXPECT_TRUE(rec.Contains("Exception EOutOfMemory  in module ")) << rec.Entries()[0].text;
    EXPECT_TRUE(rec.Contains(".\r\nOut of memory.\r\n")) << rec.Entries()[0].text;
}

// ---------------------------------------------------------------------------
// Unhandled paths: each ends the process with exit code 1.

namespace {

void Escape(std::exception_ptr p) noexcept
{
    // noexcept turns the escaping exception into std::terminate, which takes the
    // unhandled-exception path.
    std::rethrow_exception(p);
}

// volatile keeps the compiler from folding away the check, so the recursion stays real.
volatile int GDepthLimit = 1 << 30;  // never reached: the stack ends first

// noinline and the 512-byte volatile pad give every call a real frame, and adding pad[0] after the
// call stops it being a tail call, so the stack runs out.
__attribute__((noinline)) int Recurse(int depth)
{
    if (depth > GDepthLimit)
        return 0;
    volatile char pad[512];
    pad[0] = char(depth);
    return Recurse(depth + 1) + pad[0];
}

} // namespace

TEST(ExceptionsDeathTest, UnhandledExceptionsEndWithExitCodeOne)
{
    const std::string module = OwnExeName();
    struct Case {
        const char* name;
        std::function<void()> body;
        std::string stderrPattern;
    };
    // EAbort must leave stderr empty. An exception still being handled when RemoveExceptionHooks
    // runs is reported. A write to null names this module and address zero. Dividing by zero and
    // overflowing the stack report EDivByZero and EStackOverflow.
    const Case cases[] = {
        {"EAbort", [] { Escape(std::make_exception_ptr(EAbort("silent"))); }, "^$"},
        {"EInOutError", [] { Escape(std::make_exception_ptr(EInOutError("Disk full", 101))); },
         "^Exception EInOutError  in module " + module + " at [0-9A-F]{8}\\.\r\nDisk full\\.\r\n"},
        {"pending at shut-down",
         [] {
             try {
                 throw ERangeError("Range check error");
             } catch (...) {
                 RemoveExceptionHooks();
             }
         },
         "Exception ERangeError  in module .*Range check error\\."},
        {"write to nil",
         [] {
             // volatile on both the pointer and what it points to keeps the store, so the write
             // really faults.
             volatile int* volatile p = nullptr;
             *p = 1;
         },
         "^Exception EAccessViolation  in module " + module +
             " at [0-9A-F]{8}\\.\r\nAccess violation at address [0-9A-F]{16} in module '[^']*/" + module +
             "'\\. Write of address 0000000000000000\\."},
        {"read",
         [] {
             volatile uintptr_t at = 0x10;
             (void)*reinterpret_cast<volatile int*>(at);
         },
         "Read of address 0000000000000010\\."},
        {"division by zero",
         [] {
             volatile int zero = 0;
             volatile int r = 7 / zero;
             (void)r;
         },
         "^Exception EDivByZero  in module " + module + " at [0-9A-F]{8}\\.\r\nDivision by zero\\."},
        {"stack overflow", [] { (void)Recurse(0); }, "^Exception EStackOverflow .*\r\nStack overflow\\."},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.body(), ::testing::ExitedWithCode(1), c.stderrPattern) << c.name;
}

TEST(ExceptionsDeathTest, ShutDownLetsThePreallocatedExceptionsGo)
{
    // The shared out-of-memory exception may not be freed until RemoveExceptionHooks runs. After
    // that the flag is set and code 1 gives a different object. The child exits 0 only if all
    // three hold, 2 otherwise.
    EXPECT_EXIT(
        {
            std::exception_ptr p = ExceptionForRuntimeError(1, 0);
            const EHeapException* e = As<EHeapException>(p);
            const bool before = e->AllowFree();
            RemoveExceptionHooks();
            ::_exit(!before && e->AllowFree() && ExceptionForRuntimeError(1, 0) != p ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}
