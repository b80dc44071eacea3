/*
 * Decodes byte text into UTF-16 through a TAnsiConverter that buffers stream bytes. FBufferStart
 * holds the stream offset of the converter's first buffered byte, so a text position is that base
 * plus the converter's own offset. SetPosition seeks and rebases, and DoRead alternates converting
 * and refilling.
 */
#include "kdAnsiReader.h"

namespace {

RefPtr<TTextReader> CreateAnsiReader(RefPtr<TStream> stream)
{
    return MakeRef<TAnsiReader>(std::move(stream));
}

TReaderInfo GAnsiReaderInfo{"TAnsiReader", &TAnsiReader::Detect, &CreateAnsiReader};

} // namespace

TAnsiReader::TAnsiReader(RefPtr<TStream> stream) : TAnsiReader(std::move(stream), RefPtr<TAnsiCodePage>(&AnsiCodePage()))
{
}

TAnsiReader::TAnsiReader(RefPtr<TStream> stream, RefPtr<TAnsiCodePage> codePage)
    : TTextReader(std::move(stream)), FConverter(MakeRef<TAnsiConverter>(BufferSize, std::move(codePage)))
{
    // The converter starts empty, so its offset 0 is wherever the stream stands now.
    FBufferStart = FStream->GetPosition();
}

bool TAnsiReader::Detect(TStream&)
{
    return true;
}

RefPtr<TTextPosition> TAnsiReader::GetPosition()
{
    return MakeRef<TAnsiPosition>(this, FBufferStart + FConverter->Position());
}

void TAnsiReader::SetPosition(const TTextPosition& position)
{
    const auto& p = CheckPosition<TAnsiPosition>(position);
    SeekStream(p.Offset());
    // Reset before rebasing, so the converter's positions count from the new offset.
    FConverter->Reset();
    FBufferStart = p.Offset();
    FAtEnd = false;
}

int32_t TAnsiReader::DoRead(char16_t* out, int32_t count)
{
    int32_t n = 0;
    while (n < count) {
        n += FConverter->Convert(out + n, count - n, FAtEnd);
        if (n >= count || FAtEnd)
            break;
        int32_t dropped = 0;
        // Bytes that leave the buffer on a refill are added to the base, keeping base plus
        // converter position equal to the stream offset.
        const int32_t got = FConverter->Refill(*FStream, &dropped);
        FBufferStart += dropped;
        if (got == 0)
            FAtEnd = true;  // one more pass converts a lone lead byte left at the end
    }
    return n;
}

void TAnsiReader::Dispose()
{
    FConverter = nullptr;
    TTextReader::Dispose();
}

void kdAnsiReader_initialize(int, char**)
{
    RegisterTextReader(&GAnsiReaderInfo);
}

void kdAnsiReader_finalize()
{
    UnregisterTextReader(&GAnsiReaderInfo);
}
