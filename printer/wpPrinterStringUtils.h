#pragma once
// The table printer's string comparison: the locale's collation where the
// main program compares code units and case foldings. The printer's start-up
// installs it as the library's name comparison (SetNameCompareHook), so its
// ini keys, string lists and command-line options are matched by it. Case
// mapping is the library's own (wpStringUtils.h), under the printer's names.
//
// The collation is Russian whatever the environment says: under the C or
// POSIX locale (the usual state of a service or a test run) a collator
// falls back to code-point order, which would sort "B" before "a". Qt's
// collator is ICU's here.

#include "wpStringUtils.h"

#include <QString>

namespace vesdrin {

// -1, 0 or 1. An empty string on either side: -1 when the first is the
// shorter, 0 when both are empty, 1 otherwise. Else the Russian collation,
// ignoring case (and only case) when asked.
int CompareWide(const QString& a, const QString& b, bool ignoreCase);

// text[start, start + count) in upper (ccUpper) or lower (ccLower) case.
inline QString ChangeCaseW(const QString& text, qsizetype start, qsizetype count, int mode)
{
    return ChangeCase(text, start, count, mode);
}
inline QString LowerCaseW(const QString& text)
{
    return WideLowerCase(text);
}
inline QString LowerCaseSubW(const QString& text, qsizetype start, qsizetype count)
{
    return WideLowerCaseRange(text, start, count);
}

} // namespace vesdrin
