#pragma once
// Text readers: turn the bytes of a stream into UTF-16 text. The reader is
// chosen by the stream's byte-order mark (FF FE: UTF-16 LE, FE FF: UTF-16 BE,
// EF BB BF: UTF-8, none: the ANSI code page, see kdAnsiReader).
//
// Readers work through a buffer that is refilled from the stream: a UTF-16
// unit, UTF-8 sequence or surrogate pair cut by the end of the buffer is
// completed after the refill. Bad bytes are data errors (EInvalidChar), never
// program faults, so a damaged file is refused quietly by its loader.

#include "kdStream.h"
#include "kdUTF8.h"

#include <QString>

#include <cstdint>

// Bytes that are no text of the reader's coding (a bad UTF-8 lead or
// continuation byte, a sequence cut by the end of the text, a value beyond
// U+10FFFF).
class EInvalidChar : public EDataError {
public:
    using EDataError::EDataError;
    KD_CLASS(EInvalidChar)
};

// A position given to a reader that did not make it.
class EIncorrectPositionValue : public TCommonException {
public:
    using TCommonException::TCommonException;
    KD_CLASS(EIncorrectPositionValue)
};

class TTextReader;

// A saved reading position: the stream offset of the next unread byte.
class TTextPosition : public TRefObject {
public:
    KD_CLASS(TTextPosition)
    TTextPosition(const TTextReader* reader, int64_t offset) : FReader(reader), FOffset(offset) {}
    const TTextReader* Reader() const { return FReader; }
    int64_t Offset() const { return FOffset; }

private:
    const TTextReader* FReader;  // identity only: the position keeps no reader alive
    int64_t FOffset;
};

// The UTF-16 and UTF-8 readers' position: also the low half of a surrogate
// pair whose high half was already delivered.
class TUnicodeTextPosition : public TTextPosition {
public:
    KD_CLASS(TUnicodeTextPosition)
    TUnicodeTextPosition(const TTextReader* reader, int64_t offset, char16_t pending)
        : TTextPosition(reader, offset), FPending(pending) {}
    char16_t Pending() const { return FPending; }

private:
    char16_t FPending;
};

class TTextReader : public TRefObject {
public:
    KD_CLASS(TTextReader)

    // The reader reads the stream from its current position.
    explicit TTextReader(RefPtr<TStream> stream);

    TStream& Stream() const { return *FStream; }

    // Reads up to count characters into target[start, start + count).
    // Returns the characters delivered; 0 at the end of the text. The range
    // must lie inside the target (an assertion otherwise).
    int32_t Read(QString& target, int32_t start, int32_t count);

    virtual RefPtr<TTextPosition> GetPosition() = 0;
    // EIncorrectPositionValue for a position of another reader;
    // EStreamSeekError when the stream cannot go there.
    virtual void SetPosition(const TTextPosition& position) = 0;

    void Dispose() override;

protected:
    virtual int32_t DoRead(char16_t* out, int32_t count) = 0;
    // Moves the stream to offset, or raises EStreamSeekError.
    void SeekStream(int64_t offset);
    // The position's type and owner must be this reader's.
    template <class P>
    const P& CheckPosition(const TTextPosition& position) const
    {
        const P* p = dynamic_cast<const P*>(&position);
        if (!p || p->Reader() != this)
            throw EIncorrectPositionValue();
        return *p;
    }

    RefPtr<TStream> FStream;
};

// UTF-16 little-endian; also the base of the big-endian and UTF-8 readers.
class TUnicodeReader : public TTextReader {
public:
    KD_CLASS(TUnicodeReader)
    static constexpr int32_t BufferSize = 32768;

    explicit TUnicodeReader(RefPtr<TStream> stream);

    // At least 2 bytes remain and they are FF FE; the stream is then past
    // them, otherwise back where it was.
    static bool Detect(TStream& stream);

    RefPtr<TTextPosition> GetPosition() override;
    void SetPosition(const TTextPosition& position) override;

protected:
    int32_t DoRead(char16_t* out, int32_t count) override;
    // Decodes whole units from the buffer into out[0..room); returns how many.
    virtual int32_t Decode(char16_t* out, int32_t room);
    // Called at the end of the stream with bytes left that make no whole unit.
    virtual void DecodeTail();
    // Tops the buffer up; false when the stream gave nothing more.
    bool Fill();

    uint8_t FBuffer[BufferSize];
    int32_t FHead = 0;          // next byte to decode
    int32_t FTail = 0;          // end of the bytes in the buffer
    int64_t FBufferStart = 0;   // stream offset of FBuffer[0]
    char16_t FPending = 0;      // low surrogate owed to the next read
};

class TUnicodeBEReader : public TUnicodeReader {
public:
    KD_CLASS(TUnicodeBEReader)
    using TUnicodeReader::TUnicodeReader;
    // At least 2 bytes remain and they are FE FF.
    static bool Detect(TStream& stream);

protected:
    int32_t Decode(char16_t* out, int32_t room) override;
};

// UTF-8: lead bytes C0-DF start 2-byte sequences, E0-EF 3, F0-F7 4, F8-FB 5,
// FC-FD 6; continuation bytes are 80-BF. Values above 0xFFFF become a
// surrogate pair, so both real 4-byte sequences and surrogate halves written
// as 3-byte sequences on their own (the library's per-unit coding) read back.
class TUTF8Reader : public TUnicodeReader {
public:
    KD_CLASS(TUTF8Reader)
    using TUnicodeReader::TUnicodeReader;
    // At least 3 bytes remain and they are EF BB BF.
    static bool Detect(TStream& stream);

protected:
    int32_t Decode(char16_t* out, int32_t room) override;
    void DecodeTail() override;
};

// ---------------------------------------------------------------------------
// The reader classes, tried in registration order.

struct TReaderInfo {
    const char* ClassName;
    bool (*Detect)(TStream& stream);
    RefPtr<TTextReader> (*Create)(RefPtr<TStream> stream);
    TReaderInfo* Next = nullptr;  // the chain, set by registration
};

// Appends a class to the chain (once).
void RegisterTextReader(TReaderInfo* info);
void UnregisterTextReader(TReaderInfo* info);
const TReaderInfo* FirstTextReader();

// The reader of the first registered class that recognises the stream at
// its position, placed after the mark. nil when none does.
RefPtr<TTextReader> CreateTextReader(RefPtr<TStream> stream);

// Checks that the next bytes of the stream are the mark; when they are the
// stream stays past them, otherwise it goes back.
bool DetectMark(TStream& stream, const uint8_t* mark, int32_t length);

void kdTextReader_initialize(int argc, char** argv);
void kdTextReader_finalize();
