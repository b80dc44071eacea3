/*
 * Implements a forward-only base pack stream and a registry of pack factories by name. Write
 * clamps the caller's range, hands the bytes to the subclass's PackBytes, adds what was taken to
 * FTaken and reports that total to the position event; subclasses send packed output through
 * WriteTarget, which adds to FPacked. The registry is a sorted, case-insensitive string list whose
 * objects are TPackMethodEntry. It exists only between kdPackMethod_initialize and
 * kdPackMethod_finalize: registering needs it, and a lookup without it gives nil.
 */
#include "kdPackMethod.h"

#include "kdStrings.h"

#include <algorithm>

namespace {

// One registered method: what the registry's string list carries per name.
class TPackMethodEntry : public TRefObject {
public:
    KD_CLASS(TPackMethodEntry)
    explicit TPackMethodEntry(TPackStreamFactory factory) : Factory(factory) {}
    TPackStreamFactory Factory;
};

TStringList* GPackMethods = nullptr;

} // namespace

// ---------------------------------------------------------------------------
// TPackStream

TPackStream::TPackStream(RefPtr<TStream> target) : FTarget(std::move(target)) {}

void TPackStream::Dispose()
{
    FTarget = nullptr;
    TStream::Dispose();
}

void TPackStream::SetPosition(int64_t position)
{
    if (position != FTaken)
        throw EPackError("Invalid Operation");
}

void TPackStream::SetSize(int64_t)
{
    throw EPackError("Invalid Operation");
}

int32_t TPackStream::Read(void*, int32_t, int32_t, int32_t)
{
    throw EPackError("Invalid Operation");
}

int32_t TPackStream::Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset)
{
    if (FFinished)
        throw EPackError("Invalid Operation");
    if (offset < 0)
        offset = 0;
    if (offset > lastIndex)
        return 0;
    // Example: lastIndex 9, offset 4, count 10 gives n = min(10, 6) = 6; the 64-bit sum cannot
    // overflow when lastIndex is INT32_MAX.
    const int32_t n = int32_t(std::min<int64_t>(count, int64_t(lastIndex) - offset + 1));
    if (n <= 0)
        return 0;
    const int32_t taken = PackBytes(static_cast<const uint8_t*>(buffer) + offset, n);
    FTaken += taken;
    if (FOnPosition)
        FOnPosition(FTaken);
    return taken;
}

void TPackStream::WriteTarget(const uint8_t* data, int64_t count)
{
    while (count > 0) {
        // Chunks of at most 2^30 bytes keep each count within int32_t; 3 GiB goes out as three
        // writes.
        const int32_t chunk = int32_t(std::min<int64_t>(count, 0x40000000));
        const int32_t written = FTarget->Write(data, chunk - 1, chunk, 0);
        // FPacked then counts only the whole chunks written before the short one.
        if (written != chunk)
            throw EPackError("Cannot write packed data");
        FPacked += chunk;
        data += chunk;
        count -= chunk;
    }
}

// ---------------------------------------------------------------------------
// Registry

void RegisterPackMethod(const QString& name, TPackStreamFactory factory)
{
    KD_ASSERT(GPackMethods != nullptr, "Unit kdPackMethod is not initialized");
    const int32_t index = GPackMethods->IndexOf(name);
    if (index >= 0) {
        // A known name keeps its entry and its place in the list, and only the factory changes.
        static_cast<TPackMethodEntry*>(GPackMethods->GetObject(index))->Factory = factory;
        return;
    }
    GPackMethods->AddObject(name, new TPackMethodEntry(factory));
}

TPackStreamFactory FindPackMethod(const QString& name)
{
    if (!GPackMethods)
        return nullptr;
    const int32_t index = GPackMethods->IndexOf(name);
    return index < 0 ? nullptr : static_cast<TPackMethodEntry*>(GPackMethods->GetObject(index))->Factory;
}

int ZlibLevelOfPackLevel(int level)
{
    if (level <= 0)
        return 0;
    static constexpr int Levels[] = {1, 3, 5, 7, 9};
    // Example: level 3 gives Levels[2] = 5, and level 8 is capped at 5, giving 9.
    return Levels[std::min(level, 5) - 1];
}

void kdPackMethod_initialize(int, char**)
{
    // A second call keeps the existing registry and its methods.
    if (GPackMethods)
        return;
    GPackMethods = new TStringList;
    GPackMethods->SetCaseInsensitive(true);
    GPackMethods->SetSorted(true);
}

void kdPackMethod_finalize()
{
    if (!GPackMethods)
        return;
    GPackMethods->ClearObjects(true);
    GPackMethods->Release();
    GPackMethods = nullptr;
}
