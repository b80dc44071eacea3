#pragma once
// kdUTF8: the byte coding of the row store and of the ini saver.
//
// Varints are unsigned LEB128 of at most 5 bytes (300 is AC 02). Text is
// written one UTF-16 unit at a time: a unit below 0x80 takes 1 byte, below
// 0x800 2 bytes, any other unit (surrogate halves included) 3 bytes, so a
// character outside the BMP takes 6 bytes and every stored text comes back
// unit for unit. The reader also takes real 4-byte sequences and turns them
// into a surrogate pair, so files written by other UTF-8 tools read as well.
//
// Bad stored bytes are data, not program faults: they raise EInvalidUtf8 (an
// EDataError) and never show an assertion box, since a damaged table cell is
// read again on every repaint.

#include "kdStream.h"
#include "wpExceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>

// Stored data that cannot be decoded. Callers that show stored text catch this
// (the grid shows "Ошибка" in the cell).
class EDataError : public TCommonException {
public:
    using TCommonException::TCommonException;
    KD_CLASS(EDataError)
};

// Message "Invalid UTF8 Char" (bad lead or continuation byte, a sequence cut
// by the end of the field) or "Invalud Unicode Range" (a 4-byte value above
// 0x10FFFF).
class EInvalidUtf8 : public EDataError {
public:
    using EDataError::EDataError;
    KD_CLASS(EInvalidUtf8)
};

// A varint of more than 5 bytes or above INT32_MAX.
class EInvalidVarint : public EDataError {
public:
    using EDataError::EDataError;
    KD_CLASS(EInvalidVarint)
};

extern const char* const InvalidUtf8CharText;    // "Invalid UTF8 Char"
extern const char* const InvalidUnicodeRangeText;  // "Invalud Unicode Range"

// ---------------------------------------------------------------------------
// Varints

constexpr int MaxVarintSize = 5;

// 1 for 0..127, one more byte for each further 7-bit group.
inline int VarintSize(uint32_t value)
{
    int n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

// Writes the varint into buffer (room for MaxVarintSize bytes); returns its length.
inline int EncodeVarint(uint32_t value, uint8_t* buffer)
{
    int n = 0;
    while (value >= 0x80) {
        buffer[n++] = uint8_t(value | 0x80);
        value >>= 7;
    }
    buffer[n++] = uint8_t(value);
    return n;
}

enum class TVarintStatus : uint8_t {
    Ok,
    Truncated,  // the data ended inside the varint
    TooLong,    // a sixth byte would be needed
    TooLarge,   // above INT32_MAX: no length or count of ours is that large
};

// Decodes one varint from [p, end). On Ok, value is set and p moves past it;
// otherwise p stays where it was. Never reads at or past end.
inline TVarintStatus DecodeVarint(const uint8_t*& p, const uint8_t* end, int32_t& value)
{
    if (p < end && *p < 0x80) {
        value = *p++;
        return TVarintStatus::Ok;
    }
    uint64_t result = 0;
    const uint8_t* q = p;
    for (int i = 0; i < MaxVarintSize; ++i) {
        if (q >= end)
            return TVarintStatus::Truncated;
        const uint8_t b = *q++;
        result |= uint64_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) {
            if (result > uint64_t(INT32_MAX))
                return TVarintStatus::TooLarge;
            value = int32_t(result);
            p = q;
            return TVarintStatus::Ok;
        }
    }
    return TVarintStatus::TooLong;
}

// The bytes are written in one write; a stream that takes fewer is an
// assertion (a memory stream at its size limit).
void WriteVarint(TStream& stream, uint32_t value);
// Reads one varint at the stream's position: EStreamReadError when the data
// ends inside it, EInvalidVarint for more than 5 bytes or a value above INT32_MAX.
int32_t ReadVarint(TStream& data);

// ---------------------------------------------------------------------------
// Text

// Bytes WideToUtf8 gives for the units.
int32_t Utf8SizeOf(QStringView text);
// Encodes every unit on its own into out (room for Utf8SizeOf bytes); returns
// the end of what was written.
uint8_t* EncodeUtf8(QStringView text, uint8_t* out);
QByteArray WideToUtf8(QStringView text);

// Decodes count bytes from offset (both clipped to the bytes). EInvalidUtf8 on
// bad input, whose message tells which kind.
QString Utf8ToWide(const QByteArray& bytes, int32_t offset, int32_t count);
QString Utf8ToWide(const uint8_t* data, int32_t count);

// The bounded writer of the ini saver: encodes units of text from start into
// buffer[position..limit), each unit on its own, and stops before the first
// unit whose bytes would not fit. position moves past the bytes written;
// returns the units consumed.
int32_t WideToUtf8Bounded(QStringView text, int32_t start, char* buffer, int32_t& position, int32_t limit);
