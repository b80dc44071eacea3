/*
 * Implements the two pack streams that feed a target stream. TStoreStream passes each block
 * through unchanged. TDeflateStream runs blocks through a raw zlib deflate whose output collects
 * in a fixed buffer; the buffer is written to the target whenever it fills and at the end.
 * PackBytes hands bytes to zlib and drains until zlib has taken them all, Finish drives Z_FINISH
 * once, and Dispose frees the zlib state, so Finish must come before Dispose for complete output.
 * wpDeflate_initialize registers both streams under their method names.
 */
#include "wpDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace {

[[noreturn]] void RaiseZlib(int code, const z_stream& z)
{
    // zError gives the generic text for the code; zlib's own msg, when it is set, is appended for
    // detail.
    std::string text = zError(code);
    if (z.msg)
        text += std::string(": ") + z.msg;
    throw EPackError(text);
}

} // namespace

// ---------------------------------------------------------------------------
// TStoreStream

RefPtr<TPackStream> TStoreStream::Make(RefPtr<TStream> target, int)
{
    return AdoptRef<TPackStream>(new TStoreStream(std::move(target)));
}

int32_t TStoreStream::PackBytes(const uint8_t* data, int32_t count)
{
    WriteTarget(data, count);
    return count;
}

// ---------------------------------------------------------------------------
// TDeflateStream

TDeflateStream::TDeflateStream(RefPtr<TStream> target, int zlibLevel)
    : TPackStream(std::move(target)), FZ(new z_stream{}), FOut(new uint8_t[OutputBufferSize])
{
    // Negative window bits select raw deflate. The level is clamped, so any int is accepted: 12
    // becomes 9 and -3 becomes 0.
    const int code = deflateInit2(FZ.get(), std::clamp(zlibLevel, 0, 9), Z_DEFLATED, -MAX_WBITS, 8,
                                  Z_DEFAULT_STRATEGY);
    if (code != Z_OK)
        RaiseZlib(code, *FZ);
    // Set only after a successful init, so Dispose calls deflateEnd only on state that zlib set
    // up.
    FStarted = true;
    FZ->next_out = FOut.get();
    FZ->avail_out = OutputBufferSize;
}

TDeflateStream::~TDeflateStream() = default;

RefPtr<TPackStream> TDeflateStream::Make(RefPtr<TStream> target, int level)
{
    return AdoptRef<TPackStream>(new TDeflateStream(std::move(target), level));
}

void TDeflateStream::FlushOutput()
{
    // Bytes produced since the last flush are the buffer size minus the space zlib still has free.
    const int64_t pending = OutputBufferSize - int64_t(FZ->avail_out);
    if (pending > 0)
        WriteTarget(FOut.get(), pending);
    FZ->next_out = FOut.get();
    FZ->avail_out = OutputBufferSize;
}

void TDeflateStream::Drain(int flush)
{
    for (;;) {
        const int code = deflate(FZ.get(), flush);
        // Z_BUF_ERROR only means no progress was possible on this call and is not treated as
        // fatal; any other negative code raises EPackError.
        if (code < 0 && code != Z_BUF_ERROR)
            RaiseZlib(code, *FZ);
        if (code == Z_STREAM_END) {
            FlushOutput();
            return;
        }
        if (FZ->avail_out == 0) {
            FlushOutput();
            continue;
        }
        // Output space left over: zlib has taken all the input it was given.
        if (flush == Z_NO_FLUSH && FZ->avail_in == 0)
            return;
    }
}

int32_t TDeflateStream::PackBytes(const uint8_t* data, int32_t count)
{
    FZ->next_in = const_cast<Bytef*>(data);
    FZ->avail_in = uInt(count);
    Drain(Z_NO_FLUSH);
    // Cleared so that zlib keeps no pointer into the caller's buffer after the call returns.
    FZ->next_in = nullptr;
    return count;
}

void TDeflateStream::Finish()
{
    // A second Finish does nothing, so deflate is never called with Z_FINISH after the stream has
    // ended.
    if (FFinished)
        return;
    FZ->next_in = nullptr;
    FZ->avail_in = 0;
    Drain(Z_FINISH);
    FFinished = true;
}

void TDeflateStream::Dispose()
{
    if (FStarted) {
        deflateEnd(FZ.get());
        FStarted = false;
    }
    TPackStream::Dispose();
}

void wpDeflate_initialize(int, char**)
{
    RegisterPackMethod(QStringLiteral("Store"), &TStoreStream::Make);
    RegisterPackMethod(QStringLiteral("Deflate"), &TDeflateStream::Make);
}
