#pragma once
// Text writers of the table printer: UTF-16 (little-endian) and UTF-8 text
// into a stream through a 32 KB buffer.
//
// Unlike the library's line saver (kdIniInterfaces.h), these writers put the
// byte-order mark at the start of their output wherever the stream stands,
// write a surrogate pair as one 4-byte UTF-8 sequence, refuse a high
// surrogate that is followed by anything but a low one (EInvalidChar), and
// raise EStreamWriteError when the stream takes fewer bytes than it was
// given. Nothing is lost at the buffer's edge: a character never straddles a
// flush.

#include "SysObj.h"
#include "kdParser.h"      // the line-break kinds
#include "kdStream.h"
#include "kdTextReader.h"  // EInvalidChar

#include <QStringView>

#include <cstdint>

// What follows a text: the library's kinds lbLF (0), lbCR (1), lbLFCR (2)
// and lbCRLF (3), or nothing.
constexpr int lbNone = lbEndOfText;  // 4

class TTextWriter : public TObj {
public:
    KD_CLASS(TTextWriter)

    // The stream is not owned: the writer only keeps a reference until it
    // is detached.
    explicit TTextWriter(RefPtr<TStream> stream) : FStream(std::move(stream)) {}

    // Detaches; a failing flush here is dropped (write the last bytes with
    // Flush or Detach to hear of it).
    void Dispose() override;
    virtual void WriteBOM() = 0;
    // Flushes when bytes are pending, then forgets the stream.
    virtual void Detach();
    // The text, then the break unless the kind is lbNone.
    virtual void WriteText(QStringView text, int breakKind) = 0;
    virtual void WriteLineBreak(int breakKind) = 0;
    // CR LF.
    virtual void EndLine() { WriteLineBreak(lbCRLF); }
    // Hands the buffered bytes to the stream; EStreamWriteError on a short write.
    virtual void Flush() = 0;

    TStream* Stream() const { return FStream.get(); }

protected:
    RefPtr<TStream> FStream;
};

// UTF-16 little-endian, mark FF FE.
class TUnicodeWriter : public TTextWriter {
public:
    KD_CLASS(TUnicodeWriter)
    static constexpr int32_t BufferSize = 32768;

    // With a stream, the mark is written at once.
    explicit TUnicodeWriter(RefPtr<TStream> stream);

    void WriteBOM() override;
    void WriteText(QStringView text, int breakKind) override;
    void WriteLineBreak(int breakKind) override;
    void Flush() override;
    void Detach() override;

    // Bytes waiting in the buffer.
    int32_t Pending() const { return FPosition; }

protected:
    // Made by the UTF-8 writer, which writes its own mark.
    TUnicodeWriter(RefPtr<TStream> stream, bool writeMark);

    // Room for `size` bytes: flushes when more than BufferSize - size bytes
    // are waiting.
    void Reserve(int32_t size);
    void Put(uint8_t byte) { FBuffer[FPosition++] = byte; }

private:
    void PutUnit(char16_t unit);

    int32_t FPosition = 0;
    uint8_t FBuffer[BufferSize];
};

// UTF-8, mark EF BB BF.
class TUTF8Writer : public TUnicodeWriter {
public:
    KD_CLASS(TUTF8Writer)

    explicit TUTF8Writer(RefPtr<TStream> stream);

    void WriteBOM() override;
    void WriteText(QStringView text, int breakKind) override;
    void WriteLineBreak(int breakKind) override;

private:
    void PutCodePoint(uint32_t cp);
};

// The bytes of a code point in the writer's scheme: 1 to 4 bytes as in
// UTF-8, then 5 bytes (lead F8) below 0x4000000 and 6 (lead FC) above, for
// values UTF-16 cannot carry. Returns the count written to out (6 at most).
int EncodeUtf8CodePoint(uint32_t cp, uint8_t out[6]);
