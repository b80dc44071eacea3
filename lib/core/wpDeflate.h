#pragma once
// The pack methods "Store" (bytes copied as they are) and "Deflate" (raw
// deflate through zlib).

#include "kdPackMethod.h"

#include <memory>

struct z_stream_s;

class TStoreStream : public TPackStream {
public:
    KD_CLASS(TStoreStream)
    explicit TStoreStream(RefPtr<TStream> target) : TPackStream(std::move(target)) {}

    static RefPtr<TPackStream> Make(RefPtr<TStream> target, int level);

protected:
    int32_t PackBytes(const uint8_t* data, int32_t count) override;
};

// zlib deflateInit2 with the given level, method 8, window bits -15 (raw
// deflate: no zlib header or trailer, as zip wants), memory level 8 and the
// default strategy. Output goes to the target through a 1 MB buffer.
class TDeflateStream : public TPackStream {
public:
    KD_CLASS(TDeflateStream)

    static constexpr int32_t OutputBufferSize = 0x100000;

    // zlibLevel 0..9 (outside is clamped). EPackError when zlib cannot start.
    TDeflateStream(RefPtr<TStream> target, int zlibLevel);

    static RefPtr<TPackStream> Make(RefPtr<TStream> target, int level);

    // Z_FINISH until zlib has given everything, then writes the rest of the
    // buffer. Raises when the target refuses bytes (a full disk). Releasing
    // the stream without Finish only frees zlib: the packed data is then
    // incomplete, which is what an aborted item wants.
    void Finish() override;
    void Dispose() override;

protected:
    int32_t PackBytes(const uint8_t* data, int32_t count) override;
    ~TDeflateStream() override;

private:
    void Drain(int flush);
    void FlushOutput();

    std::unique_ptr<z_stream_s> FZ;
    std::unique_ptr<uint8_t[]> FOut;
    bool FStarted = false;
};

// Registers "Store" and "Deflate" (called at start-up after kdPackMethod).
void wpDeflate_initialize(int argc, char** argv);
