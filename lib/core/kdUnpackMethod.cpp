/*
 * Provides the base of read-only unpack streams and a case-insensitive registry from method names
 * to stream factories. Each Read is bounded by the buffer and by the plain bytes left, then handed
 * to a subclass's UnpackBytes, and the position is reported afterwards. Seeks reach SeekTo only
 * when the position changes. kdUnpackMethod_initialize must run before RegisterUnpackMethod, and
 * kdUnpackMethod_finalize frees the entries.
 */
#include "kdUnpackMethod.h"

#include "kdStrings.h"

#include <algorithm>

namespace {

class TUnpackMethodEntry : public TRefObject {
public:
    KD_CLASS(TUnpackMethodEntry)
    explicit TUnpackMethodEntry(TUnpackStreamFactory factory) : Factory(factory) {}
    TUnpackStreamFactory Factory;
};

TStringList* GUnpackMethods = nullptr;

} // namespace

// ---------------------------------------------------------------------------
// TUnpackStream

TUnpackStream::TUnpackStream(RefPtr<TStream> source, int64_t packedSize, int64_t size)
    : FSource(std::move(source)), FPackedSize(std::max<int64_t>(packedSize, 0)), FSize(std::max<int64_t>(size, 0))
{
    // The packed data starts at the source's position at this moment, so callers must place the
    // source before constructing the stream.
    FSourceStart = FSource->GetPosition();
}

void TUnpackStream::Dispose()
{
    FSource = nullptr;
    TStream::Dispose();
}

void TUnpackStream::SetPosition(int64_t position)
{
    // For size 100, a request of 150 seeks to 100 and one of -5 seeks to 0; an unchanged position
    // skips SeekTo.
    position = std::clamp<int64_t>(position, 0, FSize);
    if (position != FPosition)
        SeekTo(position);
}

void TUnpackStream::SetSize(int64_t)
{
    throw EUnpackError("Cannot write to read-only stream");
}

int32_t TUnpackStream::Write(const void*, int32_t, int32_t, int32_t)
{
    throw EUnpackError("Cannot write to read-only stream");
}

int32_t TUnpackStream::Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset)
{
    if (offset < 0)
        offset = 0;
    if (offset > lastIndex)
        return 0;
    // With lastIndex 99, offset 90, count 50 and 4 plain bytes left, UnpackBytes is asked for 4.
    const int32_t n = int32_t(std::min<int64_t>({count, int64_t(lastIndex) - offset + 1, FSize - FPosition}));
    if (n <= 0)
        return 0;
    const int32_t got = UnpackBytes(static_cast<uint8_t*>(buffer) + offset, n);
    if (FOnPosition)
        FOnPosition(FPosition);
    return got;
}

// ---------------------------------------------------------------------------
// Registry

void RegisterUnpackMethod(const QString& name, TUnpackStreamFactory factory)
{
    KD_ASSERT(GUnpackMethods != nullptr, "Unit kdUnpackMethod is not initialized");
    const int32_t index = GUnpackMethods->IndexOf(name);
    if (index >= 0) {
        // A repeated name, in any letter case, replaces the factory in place rather than adding a
        // second entry.
        static_cast<TUnpackMethodEntry*>(GUnpackMethods->GetObject(index))->Factory = factory;
        return;
    }
    GUnpackMethods->AddObject(name, new TUnpackMethodEntry(factory));
}

TUnpackStreamFactory FindUnpackMethod(const QString& name)
{
    if (!GUnpackMethods)
        return nullptr;
    const int32_t index = GUnpackMethods->IndexOf(name);
    return index < 0 ? nullptr : static_cast<TUnpackMethodEntry*>(GUnpackMethods->GetObject(index))->Factory;
}

void kdUnpackMethod_initialize(int, char**)
{
    if (GUnpackMethods)
        return;
    GUnpackMethods = new TStringList;
    GUnpackMethods->SetCaseInsensitive(true);
    GUnpackMethods->SetSorted(true);
}

void kdUnpackMethod_finalize()
{
    if (!GUnpackMethods)
        return;
    GUnpackMethods->ClearObjects(true);
    GUnpackMethods->Release();
    GUnpackMethods = nullptr;
}
