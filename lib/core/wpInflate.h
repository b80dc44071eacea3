#pragma once
// The unpack methods "ReStore" (stored bytes) and "Inflate" (raw deflate
// through zlib).

#include "kdUnpackMethod.h"

#include <memory>

struct z_stream_s;

// Stored data: the packed and the plain size must agree.
class TRestoreStream : public TUnpackStream {
public:
    KD_CLASS(TRestoreStream)
    // EUnpackError when the two sizes differ.
    TRestoreStream(RefPtr<TStream> source, int64_t packedSize, int64_t size);

    static RefPtr<TUnpackStream> Make(RefPtr<TStream> source, int64_t packedSize, int64_t size);

protected:
    int32_t UnpackBytes(uint8_t* data, int32_t count) override;
    void SeekTo(int64_t position) override;
};

// zlib inflateInit2 with window bits -15 over a 1 MB input buffer (smaller
// for items whose packed data is smaller). Seeking
// forwards unpacks and discards in 1 MB steps; seeking backwards starts again
// from the beginning (inflateReset).
class TInflateStream : public TUnpackStream {
public:
    KD_CLASS(TInflateStream)

    static constexpr int32_t InputBufferSize = 0x100000;

    TInflateStream(RefPtr<TStream> source, int64_t packedSize, int64_t size);

    static RefPtr<TUnpackStream> Make(RefPtr<TStream> source, int64_t packedSize, int64_t size);

    void Dispose() override;
    void VerifyComplete() override;

protected:
    int32_t UnpackBytes(uint8_t* data, int32_t count) override;
    void SeekTo(int64_t position) override;
    ~TInflateStream() override;

private:
    void Refill();
    // At the declared size the deflate data must end, and end there.
    void CheckEnd();

    std::unique_ptr<z_stream_s> FZ;
    int32_t FInSize;  // the input buffer: 1 MB, or less for less packed data
    std::unique_ptr<uint8_t[]> FIn;
    int64_t FPackedRead = 0;
    bool FStarted = false;
    bool FEnded = false;
};

// Registers "ReStore" and "Inflate" (called at start-up after kdUnpackMethod).
void wpInflate_initialize(int argc, char** argv);
