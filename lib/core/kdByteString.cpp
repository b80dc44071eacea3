/*
 * Returns one byte of a QByteArray as an unsigned value, asserting the index first.
 */
#include "kdByteString.h"

#include "wpExceptions.h"

uint8_t ByteStringAt(const QByteArray& s, qsizetype index)
{
    KD_ASSERT(index >= 0 && index < s.size(), "ByteStringAt: index out of range");
    return uint8_t(s[index]);
}
