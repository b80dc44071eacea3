/*
 * Computes the hash shared by the hash lists and ini sections, and reads fixed-width hexadecimal
 * fields and braced GUID text. Each parser writes its result only after the whole input has passed
 * its checks, so a failure leaves the caller's variable as it was.
 */
#include "kdHashUtils.h"

#include "wpExceptions.h"

namespace {

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

bool ParseHex(const QString& text, qsizetype start, qsizetype count, int maxDigits,
              uint32_t& value)
{
    // Testing start against size - count keeps start + count from overflowing. maxDigits caps
    // count at the width of the result, since 8 digits fill 32 bits. A count of 0 succeeds with 0.
    if (start < 0 || count < 0 || count > maxDigits || start > text.size() - count)
        return false;
    uint32_t v = 0;
    for (qsizetype i = start; i < start + count; ++i) {
        const int d = HexValue(text[i].unicode());
        if (d < 0)
            return false;
        v = (v << 4) | uint32_t(d);
    }
    value = v;
    return true;
}

} // namespace

uint32_t HashWide(const QString& key)
{
    uint32_t h = 0;
    for (const QChar c : key) {
        // Worked example: "AB" gives 0x41, then 0x410 + 0x42 = 0x452.
        h = h * 16 + (c.unicode() & 0xFF);
        // Folding example: 0x12345678 has top nibble 1, so 0x10 is xored in and the nibble is
        // masked off, giving 0x02345668.
        if (h >= 0x10000000)
            h = (h ^ ((h >> 28) * 16)) & 0x0FFFFFFF;
    }
    return h;
}

uint32_t HashWideModulo(const QString& key, uint32_t n)
{
    KD_ASSERT(n > 0, "HashWideModulo: the modulus must be positive");
    return HashWide(key) % n;
}

bool ParseHexDigits(const QString& text, qsizetype start, qsizetype count, uint32_t& value)
{
    return ParseHex(text, start, count, 8, value);
}

bool ParseHexDigits(const QString& text, qsizetype start, qsizetype count, uint16_t& value)
{
    uint32_t v;
    if (!ParseHex(text, start, count, 4, v))
        return false;
    value = uint16_t(v);
    return true;
}

bool ParseHexDigits(const QString& text, qsizetype start, qsizetype count, uint8_t& value)
{
    uint32_t v;
    if (!ParseHex(text, start, count, 2, v))
        return false;
    value = uint8_t(v);
    return true;
}

bool ParseGuidText(const QString& text, TGuid& guid)
{
    // The layout is {8-4-4-4-12}, with dashes at 9, 14, 19 and 24. The last group (25..36) fills
    // Data4[2..7] two digits at a time.
    if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-'
        || text[14] != u'-' || text[19] != u'-' || text[24] != u'-')
        return false;
    TGuid g;
    if (!ParseHexDigits(text, 1, 8, g.Data1) || !ParseHexDigits(text, 10, 4, g.Data2)
        || !ParseHexDigits(text, 15, 4, g.Data3) || !ParseHexDigits(text, 20, 2, g.Data4[0])
        || !ParseHexDigits(text, 22, 2, g.Data4[1]))
        return false;
    for (int i = 0; i < 6; ++i)
        if (!ParseHexDigits(text, 25 + 2 * i, 2, g.Data4[2 + i]))
            return false;
    guid = g;
    return true;
}
