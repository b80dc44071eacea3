#pragma once
// Writing text line by line: the text writer interface the ini tree writes
// itself to, and TTextSaver, which writes lines as UTF-8 with CR LF into a
// stream through a 32 KB buffer.
//
// By default the saver writes the library's per-unit UTF-8 (each UTF-16 unit
// on its own, so a surrogate half takes 3 bytes; see kdUTF8), the mark
// EF BB BF only when the stream starts at position 0, and takes a stream's
// short write as it comes. The table printer's writers want real 4-byte
// UTF-8 for pairs, a mark in any case and an error on a short write: those
// are options of the same saver (TTextSaverPolicy).

#include "kdStream.h"

#include <QStringView>

#include <cstdint>

class ITextWriter {
public:
    virtual ~ITextWriter() = default;
    // Text of the current line; it holds no line break.
    virtual void WriteText(QStringView text) = 0;
    // count spaces (indentation).
    virtual void WriteSpaces(int32_t count) = 0;
    // Ends the current line.
    virtual void EndLine() = 0;

    void WriteLine(QStringView text)
    {
        WriteText(text);
        EndLine();
    }
};

struct TTextSaverPolicy {
    // Write the byte-order mark whatever the stream's position.
    bool AlwaysWriteMark = false;
    // A surrogate pair as one 4-byte sequence instead of two 3-byte halves.
    bool FourByteSurrogatePairs = false;
    // EStreamWriteError when the stream takes fewer bytes than it was given.
    bool RaiseOnShortWrite = false;

    // The ini files: per-unit coding, mark at position 0, and never a short
    // write taken for success.
    static TTextSaverPolicy IniFiles() { return {false, false, true}; }
    // The table printer's text writers.
    static TTextSaverPolicy Printer() { return {true, true, true}; }
};

class TTextSaver : public TRefObject, public ITextWriter {
public:
    KD_CLASS(TTextSaver)
    static constexpr int32_t BufferSize = 32768;
    static constexpr int32_t MaxSpaceRun = 96;

    // The mark is put in the buffer now, when the policy or the stream's
    // position asks for it.
    explicit TTextSaver(RefPtr<TStream> stream, TTextSaverPolicy policy = {});

    void WriteText(QStringView text) override;
    void WriteSpaces(int32_t count) override;
    void EndLine() override;

    // Hands the buffered bytes to the stream. Nothing is written without it:
    // a save that failed half-way leaves its last buffer unwritten.
    void Flush();

    const TTextSaverPolicy& Policy() const { return FPolicy; }
    TStream& Stream() const { return *FStream; }
    // Bytes handed to the stream so far (without what is still buffered).
    int64_t BytesWritten() const { return FWritten; }

    void Dispose() override;

private:
    void PutBytes(const char* bytes, int32_t count);
    void WriteFourByte(QStringView text);

    RefPtr<TStream> FStream;
    TTextSaverPolicy FPolicy;
    int32_t FPosition = 0;
    int64_t FWritten = 0;
    char FBuffer[BufferSize];
};
