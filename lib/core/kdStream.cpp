/*
 * Builds generic copying, loading and range writing on a descendant's Read, Write, size and
 * position, plus an in-memory stream over one realloc'd block and global hooks that open streams
 * by name. Read and Write take a buffer, its last valid index, a count and a start offset into it,
 * and return the bytes moved. TMemoryStream keeps FPosition within 0..FSize and FSize within
 * FCapacity.
 */
#include "kdStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

TOpenReadStreamProc GOpenRead = nullptr;
TOpenWriteStreamProc GOpenWrite = nullptr;

constexpr int32_t CopyChunk = 32768;
constexpr int32_t StringChunk = 2048;
constexpr int32_t BytesChunk = 1 << 30;

} // namespace

// ---------------------------------------------------------------------------
// TStream

int64_t TStream::Remaining()
{
    return GetSize() - GetPosition();
}

void TStream::LoadFrom(TStream& source)
{
    Clear();
    const int64_t saved = source.GetPosition();
    // On either path the source gets its old position back and this stream ends at 0.
    auto restore = [&] {
        source.SetPosition(saved);
        SetPosition(0);
    };
    try {
        source.SetPosition(0);
        const int64_t size = source.GetSize();
        // A negative size is taken as unknown, so the copy runs until the source stops giving
        // bytes; a known size is set first and must arrive in full.
        if (size < 0) {
            CopyFrom(source, std::numeric_limits<int64_t>::max());
        } else {
            SetSize(size);
            if (CopyFrom(source, size) < size)
                throw EStreamError();
        }
    } catch (...) {
        // A failure while restoring is swallowed so the first exception propagates.
        try {
            restore();
        } catch (...) {
            // the first failure is the one worth reporting
        }
        throw;
    }
    restore();
}

void TStream::Clear()
{
    SetSize(0);
    SetPosition(0);
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    int64_t result = 0;
    uint8_t buffer[CopyChunk];
    while (count > 0) {
        const int32_t chunk = int32_t(std::min<int64_t>(count, CopyChunk));
        // A result above the request is cut back to it, and 0 or less ends the copy, so a short
        // source returns less than count.
        const int32_t got = std::min(source.Read(buffer, CopyChunk - 1, chunk, 0), chunk);
        if (got <= 0)
            break;
        const int32_t written = Write(buffer, CopyChunk - 1, got, 0);
        result += std::max(written, 0);
        count -= got;
        // The bytes written are counted before a short write throws.
        if (written != got)
            throw EStreamWriteError();
    }
    return result;
}

uint8_t TStream::ReadByte()
{
    uint8_t value = 0;
    if (Read(&value, 0, 1, 0) != 1)
        throw EStreamReadError();
    return value;
}

void TStream::WriteByte(uint8_t value)
{
    if (Write(&value, 0, 1, 0) != 1)
        throw EStreamWriteError();
}

int32_t TStream::WriteBytes(const QByteArray& bytes)
{
    int64_t total = 0;
    while (total < bytes.size()) {
        // Chunks of 1 GiB keep each count within int32; a short write stops the loop, and a total
        // above the int32 maximum comes back as that maximum.
        const int32_t chunk = int32_t(std::min<int64_t>(bytes.size() - total, BytesChunk));
        const int32_t written = WriteBuffer(bytes.constData() + total, chunk);
        if (written <= 0)
            break;
        total += written;
        if (written < chunk)
            break;
    }
    return int32_t(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
}

void TStream::WriteAnsi(const QByteArray& text)
{
    WriteAnsiRange(text, 1, int32_t(std::min<qsizetype>(text.size(), std::numeric_limits<int32_t>::max())));
}

void TStream::WriteAnsiRange(const QByteArray& text, int32_t start, int32_t count)
{
    int64_t first = start;
    int64_t n = count;
    if (first < 1) {
        // Start is 1-based and a start below 1 eats into the count: start -2, count 10 writes 7
        // bytes from the first; the count is then cut to the text's end.
        n -= 1 - first;
        first = 1;
    }
    n = std::min<int64_t>(n, int64_t(text.size()) - (first - 1));
    const char* p = text.constData() + (first - 1);
    while (n > 0) {
        const int32_t chunk = int32_t(std::min<int64_t>(n, BytesChunk));
        if (WriteBuffer(p, chunk) != chunk)
            throw EStreamWriteError();
        p += chunk;
        n -= chunk;
    }
}

int32_t ReadStreamIntoString(TStream& stream, QByteArray& text, int32_t start, int32_t count)
{
    // Reads into the existing bytes from 1-based start, never resizing the text; a start outside
    // it or a count of 0 or less reads nothing.
    if (start < 1 || start > text.size() || count <= 0)
        return 0;
    const int64_t wanted = std::min<int64_t>(count, int64_t(text.size()) - (start - 1));
    const int32_t lastIndex = int32_t(std::min<qsizetype>(text.size(), std::numeric_limits<int32_t>::max()) - 1);
    char* data = text.data();
    int32_t total = 0;
    while (total < wanted) {
        const int32_t chunk = int32_t(std::min<int64_t>(wanted - total, StringChunk));
        // Each read goes to 0-based offset start - 1 + total; a short read ends the loop after its
        // bytes are counted.
        const int32_t got = stream.Read(data, lastIndex, chunk, start - 1 + total);
        if (got > 0)
            total += got;
        if (got < chunk)
            break;
    }
    return total;
}

// ---------------------------------------------------------------------------
// TMemoryStream

TMemoryStream::~TMemoryStream()
{
    std::free(FData);
}

void TMemoryStream::Dispose()
{
    Clear();
    TStream::Dispose();
}

bool TMemoryStream::Reserve(int64_t capacity)
{
    // On failure realloc keeps the old block, so the stream is unchanged.
    void* data = std::realloc(FData, size_t(capacity));
    if (!data)
        return false;
    FData = static_cast<uint8_t*>(data);
    FCapacity = int32_t(capacity);
    return true;
}

bool TMemoryStream::MakeRoom(int64_t needed)
{
    if (needed < 0 || needed > MaxSize)
        return false;
    int64_t capacity = FCapacity;
    while (capacity < needed) {
        // Steps of 16 below 33 bytes and 64 below 257, then doubling: from empty, 300 bytes take
        // 16, 32, 48, 112, 176, 240, 304, capped at MaxSize.
        if (capacity < 257)
            capacity += capacity < 33 ? 16 : 64;
        else
            capacity *= 2;
    }
    capacity = std::min<int64_t>(capacity, MaxSize);
    return capacity == FCapacity || Reserve(capacity);
}

bool TMemoryStream::Grow(int64_t needed)
{
    if (!MakeRoom(needed))
        return false;
    if (FSize < needed) {
        // Never let stale or uninitialised memory become content.
        std::memset(FData + FSize, 0, size_t(needed - FSize));
        FSize = int32_t(needed);
    }
    return true;
}

void TMemoryStream::SetPosition(int64_t position)
{
    FPosition = position <= 0 ? 0 : int32_t(std::min<int64_t>(position, FSize));
}

void TMemoryStream::SetSize(int64_t size)
{
    // Zero or less frees the block instead of keeping capacity.
    if (size <= 0) {
        Clear();
        return;
    }
    if (size > MaxSize)
        throw EStreamError();
    if (size > FSize) {
        // Reserves exactly the new size, without MakeRoom's step growth.
        if (size > FCapacity && !Reserve(size))
            throw EStreamError();
        // Bytes left from before a shrink must not come back.
        std::memset(FData + FSize, 0, size_t(size - FSize));
    }
    FSize = int32_t(size);
    if (FPosition > FSize)
        FPosition = FSize;
}

void TMemoryStream::Clear()
{
    std::free(FData);
    FData = nullptr;
    FCapacity = 0;
    FSize = 0;
    FPosition = 0;
}

int32_t TMemoryStream::Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset)
{
    if (offset < 0)
        offset = 0;
    if (offset > lastIndex)
        return 0;
    // The least of the room after offset in the caller's buffer, the count and the bytes left
    // after the position.
    const int64_t n = std::min({int64_t(lastIndex) - offset + 1, int64_t(count), int64_t(FSize) - FPosition});
    if (n <= 0)
        return 0;
    std::memcpy(static_cast<uint8_t*>(buffer) + offset, FData + FPosition, size_t(n));
    FPosition += int32_t(n);
    return int32_t(n);
}

int32_t TMemoryStream::Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset)
{
    if (count <= 0)
        return 0;
    if (offset < 0)
        offset = 0;
    if (offset > lastIndex)
        return 0;
    // Never read past the caller's buffer, whatever count says.
    const int64_t n = std::min<int64_t>(count, int64_t(lastIndex) - offset + 1);
    // When the memory cannot be had, nothing is written and 0 comes back.
    if (!Grow(int64_t(FPosition) + n))
        return 0;
    std::memcpy(FData + FPosition, static_cast<const uint8_t*>(buffer) + offset, size_t(n));
    FPosition += int32_t(n);
    return int32_t(n);
}

int64_t TMemoryStream::CopyFrom(TStream& source, int64_t count)
{
    const int64_t sourceSize = source.GetSize();
    if (sourceSize < 0)
        return TStream::CopyFrom(source, count);
    count = std::min(count, sourceSize - source.GetPosition());
    if (count <= 0)
        return 0;
    // The bytes are read straight into place: no clearing first, and only
    // what arrived becomes content.
    if (!MakeRoom(int64_t(FPosition) + count))
        throw EStreamWriteError();
    // The read lands at FPosition inside the block, bounded by capacity; size and position move
    // only as far as the bytes that came, then a short read throws.
    const int32_t got = source.Read(FData, FCapacity - 1, int32_t(count), FPosition);
    const int32_t reached = FPosition + std::max(got, 0);
    FSize = std::max(FSize, reached);
    FPosition = reached;
    if (got < count)
        throw EStreamReadError();
    return count;
}

QByteArray TMemoryStream::Bytes() const
{
    return QByteArray(reinterpret_cast<const char*>(FData), FSize);
}

// ---------------------------------------------------------------------------
// Opening by name

void SetStreamHooks(TOpenReadStreamProc openRead, TOpenWriteStreamProc openWrite,
                    TOpenReadStreamProc* previousRead, TOpenWriteStreamProc* previousWrite)
{
    if (previousRead)
        *previousRead = GOpenRead;
    if (previousWrite)
        *previousWrite = GOpenWrite;
    GOpenRead = openRead;
    GOpenWrite = openWrite;
}

RefPtr<TStream> OpenReadStream(const QString& name)
{
    KD_ASSERT(GOpenRead != nullptr, "Unit wpFileStream is not initialized: cannot open a stream by name");
    return GOpenRead(name);
}

RefPtr<TStream> OpenWriteStream(const QString& name, bool truncate)
{
    KD_ASSERT(GOpenWrite != nullptr, "Unit wpFileStream is not initialized: cannot open a stream by name");
    return GOpenWrite(name, truncate);
}
