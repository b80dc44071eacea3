/*
 * Provides two unpack methods: stored bytes copied straight from the source, and raw deflate data
 * inflated through zlib. Each stream reads its item's packed bytes from the source stream,
 * starting at FSourceStart, and counts plain bytes in FPosition. The inflate stream keeps its own
 * input buffer, which Refill tops up without going past FPackedSize packed bytes. Reaching the
 * item's declared size runs CheckEnd, which requires the deflate data to end exactly there.
 * wpInflate_initialize makes both methods reachable by name through RegisterUnpackMethod.
 */
#include "wpInflate.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace {

// Builds the message from zlib's text for the code, adds the stream's own detail message when zlib
// set one, and raises it as EUnpackError.
[[noreturn]] void RaiseZlib(int code, const z_stream& z)
{
    std::string text = zError(code);
    if (z.msg)
        text += std::string(": ") + z.msg;
    throw EUnpackError(text);
}

constexpr int32_t DiscardStep = 0x100000;

} // namespace

// ---------------------------------------------------------------------------
// TRestoreStream

TRestoreStream::TRestoreStream(RefPtr<TStream> source, int64_t packedSize, int64_t size)
    : TUnpackStream(std::move(source), packedSize, size)
{
    // Stored data is copied unchanged, so the two sizes must agree; a mismatch is rejected before
    // any read.
    if (packedSize != size)
        throw EUnpackError("Stored data size does not match the item size");
}

RefPtr<TUnpackStream> TRestoreStream::Make(RefPtr<TStream> source, int64_t packedSize, int64_t size)
{
    return AdoptRef<TUnpackStream>(new TRestoreStream(std::move(source), packedSize, size));
}

int32_t TRestoreStream::UnpackBytes(uint8_t* data, int32_t count)
{
    int32_t done = 0;
    // The source may return fewer bytes than asked, so this loops until count is filled. A read of
    // zero or less before then means the source ran out.
    while (done < count) {
        const int32_t n = FSource->Read(data, count - 1, count - done, done);
        if (n <= 0)
            throw EUnpackError("Stored data is truncated");
        done += n;
    }
    FPosition += done;
    return done;
}

void TRestoreStream::SeekTo(int64_t position)
{
    // Stored bytes map one to one, so plain position p sits at FSourceStart + p in the source.
    FSource->SetPosition(FSourceStart + position);
    FPosition = position;
}

// ---------------------------------------------------------------------------
// TInflateStream

TInflateStream::TInflateStream(RefPtr<TStream> source, int64_t packedSize, int64_t size)
    : TUnpackStream(std::move(source), packedSize, size), FZ(new z_stream{}),
      FInSize(int32_t(std::clamp<int64_t>(packedSize, 1, InputBufferSize))), FIn(new uint8_t[size_t(FInSize)])
{
    // Negative window bits select raw deflate with no zlib header or trailer. FStarted tells
    // Dispose that inflateEnd is still owed.
    const int code = inflateInit2(FZ.get(), -MAX_WBITS);
    if (code != Z_OK)
        RaiseZlib(code, *FZ);
    FStarted = true;
}

TInflateStream::~TInflateStream() = default;

RefPtr<TUnpackStream> TInflateStream::Make(RefPtr<TStream> source, int64_t packedSize, int64_t size)
{
    return AdoptRef<TUnpackStream>(new TInflateStream(std::move(source), packedSize, size));
}

void TInflateStream::Dispose()
{
    if (FStarted) {
        inflateEnd(FZ.get());
        FStarted = false;
    }
    TUnpackStream::Dispose();
}

void TInflateStream::Refill()
{
    // Never reads past this item's packed bytes: with FInSize at 1 MB and 300 KB of packed data
    // left, want is 300 KB. At the end want is 0 and avail_in stays 0, which UnpackBytes and
    // CheckEnd treat as truncation.
    const int32_t want = int32_t(std::min<int64_t>(FInSize, FPackedSize - FPackedRead));
    int32_t got = 0;
    while (got < want) {
        const int32_t n = FSource->Read(FIn.get(), FInSize - 1, want - got, got);
        if (n <= 0)
            break;
        got += n;
    }
    FPackedRead += got;
    FZ->next_in = FIn.get();
    FZ->avail_in = uInt(got);
}

int32_t TInflateStream::UnpackBytes(uint8_t* data, int32_t count)
{
    FZ->next_out = data;
    FZ->avail_out = uInt(count);
    // Inflates straight into the caller's buffer until it is full.
    while (FZ->avail_out > 0) {
        if (FEnded)
            throw EUnpackError("Packed data ends before the item's size");
        if (FZ->avail_in == 0)
            Refill();
        const uInt before = FZ->avail_out;
        const uInt inBefore = FZ->avail_in;
        const int code = inflate(FZ.get(), Z_NO_FLUSH);
        // The deflate stream has ended. If output is still wanted, the next pass raises "ends
        // before the item's size".
        if (code == Z_STREAM_END) {
            FEnded = true;
            continue;
        }
        // Z_BUF_ERROR only means no progress was possible on this call; the check below judges it.
        // A dictionary request cannot be met for an item, so it is reported as a data error.
        if (code == Z_NEED_DICT || (code < 0 && code != Z_BUF_ERROR))
            RaiseZlib(code == Z_NEED_DICT ? Z_DATA_ERROR : code, *FZ);
        // No input left and nothing produced: the packed data is cut short.
        if (FZ->avail_out == before && FZ->avail_in == 0 && inBefore == 0)
            throw EUnpackError("Packed data is truncated");
    }
    FPosition += count;
    // Once the last plain byte is handed out, the packed data must end at exactly this point.
    if (FPosition == FSize)
        CheckEnd();
    return count;
}

void TInflateStream::CheckEnd()
{
    uint8_t probe = 0;
    while (!FEnded) {
        if (FZ->avail_in == 0)
            Refill();
        // Offers one byte of room: any byte inflate produces there lies beyond the declared size.
        FZ->next_out = &probe;
        FZ->avail_out = 1;
        const uInt inBefore = FZ->avail_in;
        const int code = inflate(FZ.get(), Z_NO_FLUSH);
        if (FZ->avail_out == 0)
            throw EUnpackError("Packed data is longer than the item's size");
        if (code == Z_STREAM_END) {
            FEnded = true;
            break;
        }
        if (code == Z_NEED_DICT || (code < 0 && code != Z_BUF_ERROR))
            RaiseZlib(code == Z_NEED_DICT ? Z_DATA_ERROR : code, *FZ);
        if (FZ->avail_in == 0 && inBefore == 0)
            throw EUnpackError("Packed data is truncated");
    }
}

void TInflateStream::VerifyComplete()
{
    if (FPosition == FSize)
        CheckEnd();
}

void TInflateStream::SeekTo(int64_t position)
{
    // Deflate cannot be entered in the middle, so going back resets the inflater and the source to
    // the item's start and replays from 0.
    if (position < FPosition) {
        const int code = inflateReset(FZ.get());
        if (code != Z_OK)
            RaiseZlib(code, *FZ);
        FSource->SetPosition(FSourceStart);
        FPackedRead = 0;
        FZ->next_in = nullptr;
        FZ->avail_in = 0;
        FPosition = 0;
        FEnded = false;
    }
    if (position == FPosition)
        return;
    // A forward seek inflates and throws the bytes away in steps of DiscardStep. UnpackBytes also
    // runs CheckEnd when the target is the item's end.
    std::unique_ptr<uint8_t[]> scratch(new uint8_t[DiscardStep]);
    while (FPosition < position)
        UnpackBytes(scratch.get(), int32_t(std::min<int64_t>(DiscardStep, position - FPosition)));
}

void wpInflate_initialize(int, char**)
{
    RegisterUnpackMethod(QStringLiteral("ReStore"), &TRestoreStream::Make);
    RegisterUnpackMethod(QStringLiteral("Inflate"), &TInflateStream::Make);
}
