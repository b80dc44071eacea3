/*
 * Codes the row store's varints and its text. Text goes out one UTF-16 unit at a time, with no
 * pairing of surrogates. It comes back through a decoder that also joins real 4-byte sequences
 * into surrogate pairs. Encoders size their output first with Utf8SizeOf and then fill it, while
 * the decoder sizes its result from the byte count and truncates it after decoding.
 */
#include "kdUTF8.h"

#include <algorithm>

const char* const InvalidUtf8CharText = "Invalid UTF8 Char";
const char* const InvalidUnicodeRangeText = "Invalud Unicode Range";

// ---------------------------------------------------------------------------
// Varints

void WriteVarint(TStream& stream, uint32_t value)
{
    // The varint is encoded on the stack first, so the stream gets it in one write. For example,
    // 300 becomes AC 02.
    uint8_t buffer[MaxVarintSize];
    const int n = EncodeVarint(value, buffer);
    const int32_t written = stream.Write(buffer, MaxVarintSize - 1, n, 0);
    KD_ASSERT_AT(written == n, "Assertion failure", "kdMemTable", 92);
}

int32_t ReadVarint(TStream& data)
{
    // Gathered in 64 bits, so the fifth group, shifted by 28, cannot overflow. FF FF FF FF 07 is
    // INT32_MAX; FF FF FF FF 0F goes above it and throws.
    uint64_t result = 0;
    for (int i = 0; i < MaxVarintSize; ++i) {
        const uint8_t b = data.ReadByte();
        result |= uint64_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) {
            if (result > uint64_t(INT32_MAX))
                throw EInvalidVarint();
            return int32_t(result);
        }
    }
    // A fifth byte whose high bit is still set means a sixth would follow.
    throw EInvalidVarint();
}

// ---------------------------------------------------------------------------
// Writing text

namespace {

inline int UnitSize(char16_t u)
{
    return u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
}

inline uint8_t* PutUnit(char16_t u, uint8_t* out)
{
    // Example: U+00E9 gives C3 A9.
    if (u < 0x80) {
        *out++ = uint8_t(u);
    } else if (u < 0x800) {
        *out++ = uint8_t(0xC0 | (u >> 6));
        *out++ = uint8_t(0x80 | (u & 0x3F));
    } else {
        *out++ = uint8_t(0xE0 | (u >> 12));
        *out++ = uint8_t(0x80 | ((u >> 6) & 0x3F));
        *out++ = uint8_t(0x80 | (u & 0x3F));
    }
    return out;
}

} // namespace

int32_t Utf8SizeOf(QStringView text)
{
    int64_t n = 0;
    for (QChar c : text)
        n += UnitSize(c.unicode());
    // Summed in 64 bits and clipped, so the count cannot wrap to a negative value.
    return int32_t(std::min<int64_t>(n, INT32_MAX));
}

uint8_t* EncodeUtf8(QStringView text, uint8_t* out)
{
    for (QChar c : text)
        out = PutUnit(c.unicode(), out);
    return out;
}

QByteArray WideToUtf8(QStringView text)
{
    QByteArray result(Utf8SizeOf(text), Qt::Uninitialized);
    EncodeUtf8(text, reinterpret_cast<uint8_t*>(result.data()));
    return result;
}

int32_t WideToUtf8Bounded(QStringView text, int32_t start, char* buffer, int32_t& position, int32_t limit)
{
    if (start < 0)
        start = 0;
    uint8_t* out = reinterpret_cast<uint8_t*>(buffer);
    int32_t pos = position;
    int32_t i = start;
    for (; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Tested in 64 bits. With position 9 and limit 10, a unit that needs 2 bytes stops the
        // loop and position stays 9.
        if (int64_t(pos) + UnitSize(u) > limit)
            break;
        pos = int32_t(PutUnit(u, out + pos) - out);
    }
    position = pos;
    return i - start;
}

// ---------------------------------------------------------------------------
// Reading text

QString Utf8ToWide(const QByteArray& bytes, int32_t offset, int32_t count)
{
    const int64_t size = bytes.size();
    // Example: offset 5 and count 10 on 8 bytes decode bytes 5 to 7.
    const int64_t first = std::clamp<int64_t>(offset, 0, size);
    const int64_t n = std::clamp<int64_t>(count, 0, size - first);
    return Utf8ToWide(reinterpret_cast<const uint8_t*>(bytes.constData()) + first, int32_t(n));
}

// One pass that gives the same error as counting the units first and then
// filling them: a bad lead byte or a cut sequence (found while counting) wins
// over a bad continuation byte or a value out of range (found while filling),
// wherever they stand. The text is sized from the decoded values, so an
// overlong 4-byte form (one unit) leaves no unfilled unit behind.
QString Utf8ToWide(const uint8_t* data, int32_t count)
{
    if (count <= 0)
        return QString();
    // Every byte gives at most one unit (a 4-byte sequence gives two).
    QString result(count, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(result.data());
    char16_t* out = begin;
    const uint8_t* p = data;
    const uint8_t* const end = data + count;
    const char* fillError = nullptr;

    while (p < end) {
        const uint8_t b = *p;
        if (b < 0x80) {
            *out++ = b;
            ++p;
            continue;
        }
        int n;
        uint32_t value;
        if (b < 0xC0)
            throw EInvalidUtf8(InvalidUtf8CharText);
        if (b < 0xE0) {
            n = 2;
            value = b & 0x1F;
        } else if (b < 0xF0) {
            n = 3;
            value = b & 0x0F;
        } else if (b < 0xF8) {
            n = 4;
            value = b & 0x07;
        } else {
            throw EInvalidUtf8(InvalidUtf8CharText);
        }
        // Example: F4 90 80 80 C3 first records the range error for 0x110000. It then throws
        // InvalidUtf8CharText for the cut C3.
        if (end - p < n)
            throw EInvalidUtf8(InvalidUtf8CharText);
        // Once a fill error is recorded, no more values are built. p still steps by each
        // sequence's length, so later lead bytes are still checked, and a bad lead or cut sequence
        // found later throws at once with its own message.
        if (!fillError) {
            for (int k = 1; k < n; ++k) {
                const uint8_t c = p[k];
                if ((c & 0xC0) != 0x80) {
                    fillError = InvalidUtf8CharText;
                    break;
                }
                value = (value << 6) | (c & 0x3F);
            }
            if (!fillError) {
                if (value <= 0xFFFF) {
                    *out++ = char16_t(value);
                } else if (value > 0x10FFFF) {
                    fillError = InvalidUnicodeRangeText;
                } else {
                    value -= 0x10000;
                    *out++ = char16_t(0xD800 + (value >> 10));
                    *out++ = char16_t(0xDC00 + (value & 0x3FF));
                }
            }
        }
        p += n;
    }
    if (fillError)
        throw EInvalidUtf8(fillError);
    // Multi-byte sequences give fewer units than bytes, so the unused end of the result is cut
    // off.
    result.truncate(out - begin);
    return result;
}
