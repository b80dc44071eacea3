#pragma once
// Wide strings and 8-bit code pages, upper/lower case mapping and comparison.
//
// The code pages are the library's own fixed tables: 1251 ("ANSI", CP_ACP)
// and 866 ("OEM", CP_OEMCP), plus UTF-8 (CP_UTF8). Characters a code page
// cannot hold become '?'. Case mapping uses the 128-entry tables below U+0080
// and the one-to-one Unicode 6.3 mappings above (so "ß" keeps its case).
//
// All indices are 0-based; ranges are clamped to their text.

#include <QByteArray>
#include <QString>

#include <cstdint>

constexpr unsigned CP_ACP = 0;       // the ANSI code page: 1251
constexpr unsigned CP_OEMCP = 1;     // the OEM code page: 866
constexpr unsigned CP_UTF8 = 65001;

enum TChangeCaseMode { ccUpper = 0, ccLower = 1 };

// Converts buffer[first..last] (inclusive, at most maxBytes bytes) from the
// code page. Empty for an empty range or an unknown code page.
QString AnsiToWide(const QByteArray& buffer, qsizetype first, qsizetype last,
                   unsigned codePage, qsizetype maxBytes);
// The whole byte string.
QString AnsiToWide(const QByteArray& bytes, unsigned codePage);

// The first count units of text in the code page; empty for an unknown code page.
QByteArray WideToAnsiBytes(const QString& text, qsizetype count, unsigned codePage);
QByteArray WideRangeToAnsiBytes(const QString& text, qsizetype start, qsizetype count,
                                unsigned codePage);

// text[start, start + count) in upper (ccUpper) or lower (ccLower) case; any
// other mode is an assertion.
QString ChangeCase(const QString& text, qsizetype start, qsizetype count, int mode);
QString WideLowerCase(const QString& text);
QString WideLowerCaseRange(const QString& text, qsizetype start, qsizetype count);

// < 0, 0, > 0. Without ignoreCase the first differing units decide (their
// difference), else the lengths; with ignoreCase, CompareFolded of the two strings.
int CompareWideText(const QString& a, const QString& b, bool ignoreCase);

// How the library's lookups by name tell two names apart: ini sections and
// keys, string lists, command-line options. Without a hook they compare code
// units (after the library's case mapping where case does not count); a
// program that matches names by its locale's collation installs its
// comparison at start-up. The result is -1, 0 or 1.
using TNameCompareProc = int (*)(const QString& a, const QString& b, bool ignoreCase);
// Installs the hook (nil removes it); returns the one it replaces.
TNameCompareProc SetNameCompareHook(TNameCompareProc hook);
TNameCompareProc NameCompareHook();

// Upper/lower image of one code point (the system's case mapping stand-in).
uint32_t UpperCodePoint(uint32_t cp);
uint32_t LowerCodePoint(uint32_t cp);

// Case mapping through the ANSI code page, for the old 8-bit-only systems.
// Never set on this platform by itself.
bool AnsiOnlyCase();
void SetAnsiOnlyCase(bool value);

// Start-up and shut-down of the case tables (from kdStartup.cpp).
void InitializeStringUtils();
void FinalizeStringUtils();
