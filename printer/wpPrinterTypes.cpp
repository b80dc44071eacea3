/*
 * Turns 64-bit values into upper-case hexadecimal text of either string type through one shared
 * template, names an object's class, and moves bytes between ranges that may overlap.
 */
#include "wpPrinterTypes.h"

#include <cstring>

namespace vesdrin {

namespace {

template <class Text>
Text HexDigits(int64_t value, int minDigits)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    char buffer[16];
    int n = 0;
    // Shifting the unsigned copy ends the loop for negative values too (-1 gives sixteen "F"); 0
    // writes no digit, and sixteen covers 64 bits.
    for (uint64_t rest = uint64_t(value); rest != 0; rest >>= 4)
        buffer[n++] = Digits[rest & 0xF];
    Text out;
    // Pads by the digits written: 0x1A with minDigits 4 gives "001A".
    for (int i = n; i < minDigits; ++i)
        out.append('0');
    while (n > 0)
        out.append(buffer[--n]);
    return out;
}

} // namespace

QString Int64ToHexW(int64_t value, int minDigits)
{
    return HexDigits<QString>(value, minDigits);
}

QByteArray Int64ToHexA(int64_t value, int minDigits)
{
    return HexDigits<QByteArray>(value, minDigits);
}

QString ClassNameW(const TRefObject* object)
{
    return object ? QString::fromLatin1(object->className()) : QString();
}

void MoveBytes(const void* source, intptr_t sourceOffset, void* target, intptr_t targetOffset, intptr_t count)
{
    // Kept out of memmove, where a negative count would become a huge size_t.
    if (count <= 0)
        return;
    std::memmove(static_cast<char*>(target) + targetOffset, static_cast<const char*>(source) + sourceOffset,
                 size_t(count));
}

} // namespace vesdrin
