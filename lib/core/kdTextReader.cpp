/*
 * Turns stream bytes into UTF-16 text. CreateTextReader asks each registered class in turn to
 * detect its byte-order mark, then builds the first class that matches, placed just past the mark.
 * Each reader decodes from a fixed byte buffer that Fill refills from the stream. A unit or
 * sequence cut at the buffer's end stays behind and is finished after the refill. FBufferStart +
 * FHead is the stream offset of the next undecoded byte; GetPosition saves it and SetPosition
 * seeks back to it.
 */
#include "kdTextReader.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const IllegalSurrogateRangeText = "Illegal char range for surrogates";

// Head of the chain of reader classes, in registration order. It stays empty until
// kdTextReader_initialize runs.
TReaderInfo* GFirstReader = nullptr;

template <class R>
RefPtr<TTextReader> CreateReader(RefPtr<TStream> stream)
{
    return MakeRef<R>(std::move(stream));
}

TReaderInfo GUnicodeReaderInfo{"TUnicodeReader", &TUnicodeReader::Detect, &CreateReader<TUnicodeReader>};
TReaderInfo GUnicodeBEReaderInfo{"TUnicodeBEReader", &TUnicodeBEReader::Detect, &CreateReader<TUnicodeBEReader>};
TReaderInfo GUTF8ReaderInfo{"TUTF8Reader", &TUTF8Reader::Detect, &CreateReader<TUTF8Reader>};

} // namespace

// ---------------------------------------------------------------------------
// TTextReader

TTextReader::TTextReader(RefPtr<TStream> stream) : FStream(std::move(stream))
{
    KD_ASSERT(FStream, "No stream for the text reader");
}

int32_t TTextReader::Read(QString& target, int32_t start, int32_t count)
{
    // The sum is taken in 64 bits, so a start near INT32_MAX plus count cannot wrap past the
    // check.
    KD_ASSERT_AT(start >= 0 && count >= 0 && int64_t(start) + count <= target.size(), "Assertion failure",
                 "kdTextReader", 527);
    // A zero count returns before DoRead, so nothing is refilled or decoded and an owed low
    // surrogate stays owed.
    if (count == 0)
        return 0;
    char16_t* out = reinterpret_cast<char16_t*>(target.data()) + start;
    return DoRead(out, count);
}

void TTextReader::SeekStream(int64_t offset)
{
    FStream->SetPosition(offset);
    // The offset is read back. A stream that did not reach it raises EStreamSeekError, so the
    // reader never decodes from another place.
    if (FStream->GetPosition() != offset)
        throw EStreamSeekError();
}

void TTextReader::Dispose()
{
    FStream = nullptr;
    TRefObject::Dispose();
}

bool DetectMark(TStream& stream, const uint8_t* mark, int32_t length)
{
    const int64_t position = stream.GetPosition();
    uint8_t bytes[8];
    length = std::min<int32_t>(length, sizeof bytes);
    const int32_t got = stream.Read(bytes, sizeof bytes - 1, length, 0);
    if (got == length && std::memcmp(bytes, mark, size_t(length)) == 0)
        return true;
    // On a short read or a mismatch the stream goes back, so the next reader class tests the same
    // bytes.
    stream.SetPosition(position);
    return false;
}

// ---------------------------------------------------------------------------
// TUnicodeReader

TUnicodeReader::TUnicodeReader(RefPtr<TStream> stream) : TTextReader(std::move(stream))
{
    FBufferStart = FStream->GetPosition();
}

bool TUnicodeReader::Detect(TStream& stream)
{
    static constexpr uint8_t Mark[] = {0xFF, 0xFE};
    return DetectMark(stream, Mark, sizeof Mark);
}

RefPtr<TTextPosition> TUnicodeReader::GetPosition()
{
    // The saved offset is that of the next undecoded byte, not the stream's own position, which
    // has run ahead by what the buffer holds. An owed low surrogate is saved with it.
    return MakeRef<TUnicodeTextPosition>(this, FBufferStart + FHead, FPending);
}

void TUnicodeReader::SetPosition(const TTextPosition& position)
{
    const auto& p = CheckPosition<TUnicodeTextPosition>(position);
    SeekStream(p.Offset());
    FHead = 0;
    FTail = 0;
    FBufferStart = p.Offset();
    FPending = p.Pending();
}

bool TUnicodeReader::Fill()
{
    // Moves the undecoded bytes to the front, and FBufferStart grows by what was consumed so that
    // FBufferStart + FHead still names the same byte. Example: FHead 32766 and FTail 32768 leave 2
    // bytes at the front, FTail 2, and 32766 bytes of room.
    if (FHead > 0) {
        const int32_t left = FTail - FHead;
        if (left > 0)
            std::memmove(FBuffer, FBuffer + FHead, size_t(left));
        FBufferStart += FHead;
        FTail = left;
        FHead = 0;
    }
    const int32_t room = BufferSize - FTail;
    if (room <= 0)
        return false;
    const int32_t got = FStream->Read(FBuffer, BufferSize - 1, room, FTail);
    if (got <= 0)
        return false;
    FTail += std::min(got, room);
    return true;
}

int32_t TUnicodeReader::DoRead(char16_t* out, int32_t count)
{
    int32_t n = 0;
    // A low surrogate owed by the previous read comes first.
    if (FPending) {
        out[n++] = FPending;
        FPending = 0;
    }
    while (n < count) {
        n += Decode(out + n, count - n);
        if (n >= count)
            break;
        // Fill fails when the stream gives nothing more. Leftover bytes that made no unit then go
        // to DecodeTail.
        if (!Fill()) {
            DecodeTail();
            break;
        }
    }
    return n;
}

int32_t TUnicodeReader::Decode(char16_t* out, int32_t room)
{
    // Only whole 2-byte units are taken, and an odd last byte waits for the refill. Bytes 41 00
    // give 0x0041.
    const int32_t n = std::min(room, (FTail - FHead) / 2);
    const uint8_t* p = FBuffer + FHead;
    for (int32_t i = 0; i < n; ++i, p += 2)
        out[i] = char16_t(p[0] | (p[1] << 8));
    FHead += 2 * n;
    return n;
}

void TUnicodeReader::DecodeTail()
{
    // An odd byte at the very end makes no unit: it is left out.
    FHead = FTail;
}

// ---------------------------------------------------------------------------
// TUnicodeBEReader

bool TUnicodeBEReader::Detect(TStream& stream)
{
    static constexpr uint8_t Mark[] = {0xFE, 0xFF};
    return DetectMark(stream, Mark, sizeof Mark);
}

int32_t TUnicodeBEReader::Decode(char16_t* out, int32_t room)
{
    const int32_t n = std::min(room, (FTail - FHead) / 2);
    const uint8_t* p = FBuffer + FHead;
    for (int32_t i = 0; i < n; ++i, p += 2)
        out[i] = char16_t((p[0] << 8) | p[1]);
    FHead += 2 * n;
    return n;
}

// ---------------------------------------------------------------------------
// TUTF8Reader

bool TUTF8Reader::Detect(TStream& stream)
{
    static constexpr uint8_t Mark[] = {0xEF, 0xBB, 0xBF};
    return DetectMark(stream, Mark, sizeof Mark);
}

int32_t TUTF8Reader::Decode(char16_t* out, int32_t room)
{
    int32_t n = 0;
    int32_t head = FHead;
    const int32_t tail = FTail;
    const uint8_t* const buf = FBuffer;
    // Stops when the output is full or the buffer is used up. head is written back to FHead before
    // each throw, so the reader's position then names the lead byte of the bad sequence.
    while (n < room && head < tail) {
        const uint8_t b = buf[head];
        if (b < 0x80) {
            out[n++] = b;
            ++head;
            continue;
        }
        int32_t length;
        uint32_t value;
        if (b < 0xC0) {
            FHead = head;
            throw EInvalidChar(InvalidUtf8CharText);
        } else if (b < 0xE0) {
            length = 2;
            value = b & 0x1F;
        } else if (b < 0xF0) {
            length = 3;
            value = b & 0x0F;
        } else if (b < 0xF8) {
            length = 4;
            value = b & 0x07;
        } else if (b < 0xFC) {
            length = 5;
            value = b & 0x03;
        } else if (b < 0xFE) {
            length = 6;
            value = b & 0x01;
        } else {
            FHead = head;
            throw EInvalidChar(InvalidUtf8CharText);
        }
        // A cut sequence leaves head at its lead byte. DoRead refills, and the next Decode starts
        // over from that byte.
        if (tail - head < length)
            break;  // completed after the refill
        for (int32_t k = 1; k < length; ++k) {
            const uint8_t c = buf[head + k];
            if ((c & 0xC0) != 0x80) {
                FHead = head;
                throw EInvalidChar(InvalidUtf8CharText);
            }
            value = (value << 6) | (c & 0x3F);
        }
        if (value <= 0xFFFF) {
            out[n++] = char16_t(value);
        } else if (value > 0x10FFFF) {
            // Every 5- and 6-byte form lands here: bad data, not a program fault.
            FHead = head;
            throw EInvalidChar(IllegalSurrogateRangeText);
        } else {
            // Example: F0 9F 98 80 gives 0x1F600. Less 0x10000 that is 0xF600, so the pair is D83D
            // DE00.
            value -= 0x10000;
            out[n++] = char16_t(0xD800 | (value >> 10));
            const char16_t low = char16_t(0xDC00 | (value & 0x3FF));
            if (n < room)
                out[n++] = low;
            else
                FPending = low;  // one unit of room: the low half goes with the next read
        }
        head += length;
    }
    FHead = head;
    return n;
}

void TUTF8Reader::DecodeTail()
{
    // FHead moves past the leftover bytes before the throw. A further read then finds no tail and
    // returns 0 rather than raising the same error again.
    if (FHead < FTail) {
        FHead = FTail;
        throw EInvalidChar(InvalidUtf8CharText);  // a sequence cut by the end of the text
    }
}

// ---------------------------------------------------------------------------
// The reader chain

void RegisterTextReader(TReaderInfo* info)
{
    if (!info)
        return;
    // Walks to the end of the chain. A class already in the chain is left where it is, so a second
    // registration changes nothing.
    TReaderInfo** link = &GFirstReader;
    while (*link) {
        if (*link == info)
            return;
        link = &(*link)->Next;
    }
    info->Next = nullptr;
    *link = info;
}

void UnregisterTextReader(TReaderInfo* info)
{
    for (TReaderInfo** link = &GFirstReader; *link; link = &(*link)->Next)
        if (*link == info) {
            *link = info->Next;
            info->Next = nullptr;
            return;
        }
}

const TReaderInfo* FirstTextReader()
{
    return GFirstReader;
}

RefPtr<TTextReader> CreateTextReader(RefPtr<TStream> stream)
{
    if (!stream)
        return nullptr;
    // Each Detect either consumes its mark or restores the position, so every class sees the same
    // bytes. The first match wins, which is why registration order matters.
    for (const TReaderInfo* info = GFirstReader; info; info = info->Next)
        if (info->Detect(*stream))
            return info->Create(stream);
    return nullptr;
}

void kdTextReader_initialize(int, char**)
{
    // FF FE, FE FF and EF BB BF share no first byte, so among these three the order decides
    // nothing. Later classes are tried after them.
    RegisterTextReader(&GUnicodeReaderInfo);
    RegisterTextReader(&GUnicodeBEReaderInfo);
    RegisterTextReader(&GUTF8ReaderInfo);
}

void kdTextReader_finalize()
{
    UnregisterTextReader(&GUTF8ReaderInfo);
    UnregisterTextReader(&GUnicodeBEReaderInfo);
    UnregisterTextReader(&GUnicodeReaderInfo);
}
