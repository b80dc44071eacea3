/*
 * Buffers text as bytes and hands them to a TStream in blocks. TUnicodeWriter writes each UTF-16
 * unit as two bytes, low byte first, and TUTF8Writer overrides the mark, the text and the line
 * breaks to write UTF-8 instead. Every byte sequence first passes Reserve, which flushes when too
 * little room is left, so no sequence is split between two writes. Flush throws EStreamWriteError
 * without a stream or on a short write, and Dispose swallows that.
 */
#include "kdTextWriter.h"

// ---------------------------------------------------------------------------
// TTextWriter

void TTextWriter::Dispose()
{
    try {
        Detach();
    } catch (...) {
        // A destructor path must not raise; the bytes it could not write are
        // lost, as they would be with a closed stream.
    }
    FStream = nullptr;
    TObj::Dispose();
}

void TTextWriter::Detach()
{
    FStream = nullptr;
}

// ---------------------------------------------------------------------------
// TUnicodeWriter

TUnicodeWriter::TUnicodeWriter(RefPtr<TStream> stream) : TUnicodeWriter(std::move(stream), true) {}

// A virtual call made in this constructor reaches this class's WriteBOM, so TUTF8Writer passes
// false here and writes its own mark.
TUnicodeWriter::TUnicodeWriter(RefPtr<TStream> stream, bool writeMark) : TTextWriter(std::move(stream))
{
    if (writeMark && FStream)
        WriteBOM();
}

void TUnicodeWriter::Reserve(int32_t size)
{
    // Flushes first when more than BufferSize minus size bytes are waiting.
    if (FPosition > BufferSize - size)
        Flush();
}

void TUnicodeWriter::PutUnit(char16_t unit)
{
    Reserve(2);
    // 0xFEFF goes out as FF FE.
    Put(uint8_t(unit & 0xFF));
    Put(uint8_t(unit >> 8));
}

void TUnicodeWriter::WriteBOM()
{
    PutUnit(0xFEFF);
}

void TUnicodeWriter::WriteText(QStringView text, int breakKind)
{
    for (QChar c : text)
        PutUnit(c.unicode());
    WriteLineBreak(breakKind);
}

void TUnicodeWriter::WriteLineBreak(int breakKind)
{
    switch (breakKind) {
    case lbLF: PutUnit(u'\n'); break;
    case lbCR: PutUnit(u'\r'); break;
    case lbLFCR: PutUnit(u'\n'); PutUnit(u'\r'); break;
    case lbCRLF: PutUnit(u'\r'); PutUnit(u'\n'); break;
    default: break;
    }
}

void TUnicodeWriter::Flush()
{
    if (FPosition == 0)
        return;
    const int32_t count = FPosition;
    // Cleared before the checks, so bytes that fail to go out are dropped and not written again.
    FPosition = 0;
    if (!FStream)
        throw EStreamWriteError();
    if (FStream->Write(FBuffer, BufferSize - 1, count, 0) != count)
        throw EStreamWriteError();
}

void TUnicodeWriter::Detach()
{
    if (FPosition > 0)
        Flush();
    TTextWriter::Detach();
}

// ---------------------------------------------------------------------------
// TUTF8Writer

int EncodeUtf8CodePoint(uint32_t cp, uint8_t out[6])
{
    if (cp < 0x80) {
        out[0] = uint8_t(cp);
        return 1;
    }
    int n;
    uint8_t lead;
    if (cp < 0x800) {
        n = 2;
        lead = 0xC0;
    } else if (cp < 0x10000) {
        n = 3;
        lead = 0xE0;
    } else if (cp < 0x200000) {
        n = 4;
        lead = 0xF0;
    } else if (cp < 0x4000000) {
        n = 5;
        lead = 0xF8;
    } else {
        n = 6;
        lead = 0xFC;
    }
    // For U+0416: n is 2, the last byte is 0x80 | 0x16 = 0x96, cp becomes 0x10, and the lead is
    // 0xC0 | 0x10 = 0xD0, giving D0 96.
    for (int i = n - 1; i > 0; --i) {
        out[i] = uint8_t(0x80 | (cp & 0x3F));
        cp >>= 6;
    }
    out[0] = uint8_t(lead | cp);
    return n;
}

TUTF8Writer::TUTF8Writer(RefPtr<TStream> stream) : TUnicodeWriter(std::move(stream), false)
{
    // Only the three-byte UTF-8 mark is written, since the base was told to skip its two-byte one.
    if (FStream)
        WriteBOM();
}

void TUTF8Writer::WriteBOM()
{
    Reserve(3);
    Put(0xEF);
    Put(0xBB);
    Put(0xBF);
}

void TUTF8Writer::PutCodePoint(uint32_t cp)
{
    uint8_t bytes[6];
    const int n = EncodeUtf8CodePoint(cp, bytes);
    // The whole sequence goes into one buffer: flushed when more than
    // 32762 bytes wait.
    Reserve(6);
    for (int i = 0; i < n; ++i)
        Put(bytes[i]);
}

void TUTF8Writer::WriteText(QStringView text, int breakKind)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        uint32_t cp = text[i].unicode();
        // A high surrogate followed by anything but a low one raises; D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < size) {
            const uint32_t low = text[i + 1].unicode();
            if (low < 0xDC00 || low > 0xDFFF)
                throw EInvalidChar("Invalid surrogate pair");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        // A high surrogate that ends the text, and a lone low one, are
        // written alone as three bytes.
        PutCodePoint(cp);
    }
    WriteLineBreak(breakKind);
}

void TUTF8Writer::WriteLineBreak(int breakKind)
{
    switch (breakKind) {
    case lbLF: PutCodePoint('\n'); break;
    case lbCR: PutCodePoint('\r'); break;
    case lbLFCR: PutCodePoint('\n'); PutCodePoint('\r'); break;
    case lbCRLF: PutCodePoint('\r'); PutCodePoint('\n'); break;
    default: break;
    }
}
