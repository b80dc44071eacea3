#pragma once
// The reader of text without a byte-order mark: each byte (or lead and trail
// byte of a double-byte page) goes through the ANSI code-page table. It takes
// any stream, so it is registered last in the reader chain.

#include "kdTextReader.h"
#include "wpCharConvert.h"

class TAnsiPosition : public TTextPosition {
public:
    KD_CLASS(TAnsiPosition)
    using TTextPosition::TTextPosition;
};

class TAnsiReader : public TTextReader {
public:
    KD_CLASS(TAnsiReader)
    static constexpr int32_t BufferSize = 4096;

    // Reads through the global ANSI code page.
    explicit TAnsiReader(RefPtr<TStream> stream);
    TAnsiReader(RefPtr<TStream> stream, RefPtr<TAnsiCodePage> codePage);

    // Always: text without a mark is ANSI text.
    static bool Detect(TStream& stream);

    RefPtr<TTextPosition> GetPosition() override;
    void SetPosition(const TTextPosition& position) override;

    void Dispose() override;

protected:
    int32_t DoRead(char16_t* out, int32_t count) override;

private:
    RefPtr<TAnsiConverter> FConverter;
    int64_t FBufferStart = 0;  // stream offset of the converter's first byte
    bool FAtEnd = false;
};

void kdAnsiReader_initialize(int argc, char** argv);
void kdAnsiReader_finalize();
