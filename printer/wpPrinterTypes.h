#pragma once
// The table printer's integer and memory helpers. Where they behave as the
// library's own (wpTypes.h) they are the same routines; the one difference is
// the hexadecimal text: the printer writes digits only while the value left
// is not 0, so 0 with no minimum is the empty text (the main program gives
// "0").

#include "SysObj2.h"
#include "wpTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace vesdrin {

// Upper-case digits of the value (negative values as their 64-bit two's
// complement), padded on the left with "0" to minDigits.
QString Int64ToHexW(int64_t value, int minDigits);
// The same as 8-bit text.
QByteArray Int64ToHexA(int64_t value, int minDigits);

// Decimal text (the library's IntToWideStr).
inline QString Int64ToWide(int64_t value)
{
    return IntToWideStr(value);
}

inline int32_t IntMax(int32_t a, int32_t b)
{
    return a > b ? a : b;
}
inline int32_t IntMin(int32_t a, int32_t b)
{
    return a < b ? a : b;
}
// |a - b|, exact for every pair.
inline uint32_t AbsDifference(int32_t a, int32_t b)
{
    return a > b ? uint32_t(int64_t(a) - b) : uint32_t(int64_t(b) - a);
}

// The object's class name; empty for nil.
QString ClassNameW(const TRefObject* object);

// count bytes from source + sourceOffset to target + targetOffset; the ranges
// may overlap. Nothing for a count of 0 or less.
void MoveBytes(const void* source, intptr_t sourceOffset, void* target, intptr_t targetOffset, intptr_t count);

using ::CompareMem;
using ::SameMethodPointer;

} // namespace vesdrin
