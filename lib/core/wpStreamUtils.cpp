/*
 * Computes CRC-32 with table-driven slicing, provides pass-through filter streams with a
 * checksumming variant, and removes byte ranges from a stream in place with an undo journal.
 * TStreamUtil::RemoveBlocks first normalises the blocks through PrepareBlocks. It then slides each
 * kept gap down over the removed ranges in MoveStep chunks, copying each destination range's
 * original bytes into the roll-back stream before overwriting it, and finally journals the tail
 * that truncation cuts off. Rollback restores the original size and writes that journal back.
 * FBlocks and FSegmentIndex stay after the move, so MovedOffset and BlockIndexAt can translate
 * offsets.
 */
#include "wpStreamUtils.h"

#include "kdSort2.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Table 0 is the classic byte-at-a-time table; tables 1..7 let the loop take
// eight bytes per step ("slicing by eight"), which keeps the checksum from
// being the slowest part of packing and unpacking. Built by the compiler, so
// nothing runs at start-up.
struct TCrcTables {
    // T[0] gives a byte's register update; T[s] gives the effect of that byte when it sits s bytes
    // earlier in an eight-byte group.
    uint32_t T[8][256];
};

constexpr TCrcTables MakeCrcTables()
{
    TCrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ Crc32Polynomial : c >> 1;
        t.T[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int s = 1; s < 8; ++s)
            t.T[s][i] = (t.T[s - 1][i] >> 8) ^ t.T[0][t.T[s - 1][i] & 0xFF];
    return t;
}

constexpr TCrcTables GCrc = MakeCrcTables();

// A build-time check that the generated table matches the standard CRC-32 table.
static_assert(GCrc.T[0][1] == 0x77073096u, "CRC-32 table");

} // namespace

uint32_t Crc32Advance(uint32_t reg, const void* data, size_t size) noexcept
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size >= 8) {
        uint32_t lo;
        uint32_t hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        // The tables assume little-endian words.
        lo ^= reg;
        // The first four bytes are xored with the register and have the most bytes after them, so
        // they go through tables 7..4. The last four depend only on the data and use tables 3..0.
        reg = GCrc.T[7][lo & 0xFF] ^ GCrc.T[6][(lo >> 8) & 0xFF] ^ GCrc.T[5][(lo >> 16) & 0xFF] ^
              GCrc.T[4][lo >> 24] ^ GCrc.T[3][hi & 0xFF] ^ GCrc.T[2][(hi >> 8) & 0xFF] ^
              GCrc.T[1][(hi >> 16) & 0xFF] ^ GCrc.T[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    // Fewer than eight bytes remain, so this handles one byte per step with table 0.
    while (size--)
        reg = (reg >> 8) ^ GCrc.T[0][(reg ^ *p++) & 0xFF];
    return reg;
}

uint32_t Crc32Of(const void* data, size_t size) noexcept
{
    // Presets the register to all ones and complements the result; for size 0 this gives
    // ~0xFFFFFFFF = 0.
    return ~Crc32Advance(0xFFFFFFFFu, data, size);
}

// ---------------------------------------------------------------------------
// TFilterStream

TFilterStream::TFilterStream(RefPtr<TStream> inner) : FInner(std::move(inner)) {}

void TFilterStream::Dispose()
{
    // Drops this stream's reference to the inner stream before the base disposes.
    FInner = nullptr;
    TStream::Dispose();
}

int64_t TFilterStream::GetPosition()
{
    return FInner->GetPosition();
}

void TFilterStream::SetPosition(int64_t position)
{
    FInner->SetPosition(position);
}

int64_t TFilterStream::GetSize()
{
    return FInner->GetSize();
}

void TFilterStream::SetSize(int64_t size)
{
    FInner->SetSize(size);
}

int32_t TFilterStream::Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset)
{
    return FInner->Read(buffer, lastIndex, count, offset);
}

int32_t TFilterStream::Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset)
{
    return FInner->Write(buffer, lastIndex, count, offset);
}

// ---------------------------------------------------------------------------
// TCrc32Stream

TCrc32Stream::TCrc32Stream(RefPtr<TStream> inner) : TFilterStream(std::move(inner)) {}

int32_t TCrc32Stream::Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset)
{
    const int32_t n = FInner->Read(buffer, lastIndex, count, offset);
    // Only the bytes actually transferred count; they start at offset in the buffer, and a
    // negative offset is taken as 0. A failed or empty transfer leaves the register as it was.
    if (n > 0)
        AddToCrc(static_cast<const uint8_t*>(buffer) + std::max(offset, 0), size_t(n));
    return n;
}

int32_t TCrc32Stream::Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset)
{
    const int32_t n = FInner->Write(buffer, lastIndex, count, offset);
    if (n > 0)
        AddToCrc(static_cast<const uint8_t*>(buffer) + std::max(offset, 0), size_t(n));
    return n;
}

// ---------------------------------------------------------------------------
// TStreamUtil

TStreamUtil::TStreamUtil(RefPtr<TStream> data, RefPtr<TStream> rollback)
    : FData(std::move(data)), FRollback(std::move(rollback))
{
}

void TStreamUtil::PrepareBlocks(const std::vector<TStreamBlock>& blocks, int64_t size)
{
    std::vector<TStreamBlock> sorted;
    sorted.reserve(blocks.size());
    for (const TStreamBlock& b : blocks) {
        // All checks run before any byte moves, so a bad list leaves the stream untouched. The
        // Length test is written as size - Offset so that Offset + Length cannot overflow.
        if (b.Offset < 0 || b.Length < 0 || b.Offset > size || b.Length > size - b.Offset)
            throw TCommonException("size of blocks is large than stream");
        // Empty blocks are dropped here, so every merged block has a positive length.
        if (b.Length > 0)
            sorted.push_back(b);
    }
    struct TByOffset : IIndexSortable {
        std::vector<TStreamBlock>& Blocks;
        explicit TByOffset(std::vector<TStreamBlock>& blocks) : Blocks(blocks) {}
        TIndexOrder CompareIndexes(int32_t i, int32_t j) override
        {
            const int64_t a = Blocks[size_t(i)].Offset, b = Blocks[size_t(j)].Offset;
            return a < b ? TIndexOrder::Less : a > b ? TIndexOrder::Greater : TIndexOrder::Same;
        }
        void ExchangeIndexes(int32_t i, int32_t j) override { std::swap(Blocks[size_t(i)], Blocks[size_t(j)]); }
    } byOffset(sorted);
    // Sorts by offset through the index sorter, which swaps entries of sorted directly.
    SortIndexRange(byOffset, 0, int32_t(sorted.size()) - 1);

    FBlocks.clear();
    for (const TStreamBlock& b : sorted) {
        // A block that overlaps or just touches the last merged one extends it: {0,10} then {10,5}
        // becomes {0,15}, while {0,10} then {4,3} stays {0,10}.
        if (!FBlocks.empty() && b.Offset <= FBlocks.back().End()) {
            TStreamBlock& last = FBlocks.back();
            last.Length = std::max(last.End(), b.End()) - last.Offset;
        } else {
            FBlocks.push_back(b);
        }
    }

    // One entry per SegmentSize segment, up to and including the segment holding size, each preset
    // to "no block". For size 0x100000 that gives three segments, starting at 0, 0x80000 and
    // 0x100000.
    FSegmentIndex.assign(size_t(size / SegmentSize + 1), int32_t(FBlocks.size()));
    size_t k = 0;
    for (size_t s = 0; s < FSegmentIndex.size(); ++s) {
        const int64_t start = int64_t(s) * SegmentSize;
        // Blocks are sorted and disjoint, so k only moves forward and the whole index takes one
        // pass.
        while (k < FBlocks.size() && FBlocks[k].End() <= start)
            ++k;
        FSegmentIndex[s] = int32_t(k);
    }
}

int TStreamUtil::BlockIndexAt(int64_t position) const
{
    if (position < 0 || FSegmentIndex.empty())
        return -1;
    // Positions past the last segment use the last entry. The scan starts at the first block
    // ending after the segment start and stops at the first block that starts beyond position.
    const size_t segment = std::min(size_t(position / SegmentSize), FSegmentIndex.size() - 1);
    for (size_t k = size_t(FSegmentIndex[segment]); k < FBlocks.size(); ++k) {
        if (FBlocks[k].Offset > position)
            return -1;
        if (position < FBlocks[k].End())
            return int(k);
    }
    return -1;
}

int64_t TStreamUtil::MovedOffset(int64_t offset) const
{
    int64_t removed = 0;
    // Counts the removed bytes before offset: with blocks {10,5} and {30,10}, offset 50 moves to
    // 50 - 15 = 35. Blocks are sorted, so the loop stops at the first block at or after offset.
    for (const TStreamBlock& b : FBlocks) {
        if (b.Offset >= offset)
            break;
        removed += std::min(b.End(), offset) - b.Offset;
    }
    return offset - removed;
}

void TStreamUtil::ReadExact(TStream& stream, int64_t position, uint8_t* buffer, int64_t count)
{
    stream.SetPosition(position);
    int64_t done = 0;
    while (done < count) {
        // Reads into buffer at index done. Every shown caller passes at most MoveStep, so the
        // int32 casts keep the value.
        const int32_t n = stream.Read(buffer, int32_t(count - 1), int32_t(count - done), int32_t(done));
        if (n <= 0)
            throw EStreamReadError();
        done += n;
    }
}

void TStreamUtil::WriteExact(TStream& stream, int64_t position, const uint8_t* buffer, int64_t count)
{
    stream.SetPosition(position);
    // A short write counts as failure and is not retried.
    if (stream.Write(buffer, int32_t(count - 1), int32_t(count), 0) != int32_t(count))
        throw EStreamWriteError();
}

void TStreamUtil::JournalRange(uint8_t* buffer, int64_t offset, int64_t length, TRollBackBlock::TKind kind)
{
    // Without a roll-back stream nothing is journaled, and Rollback will refuse.
    if (!FRollback)
        return;
    for (int64_t done = 0; done < length;) {
        const int64_t chunk = std::min(length - done, MoveStep);
        // Reads the bytes still at the destination, before the move overwrites them, and appends
        // them to the end of the roll-back stream.
        ReadExact(*FData, offset + done, buffer, chunk);
        const int64_t journalPos = FRollback->GetSize();
        WriteExact(*FRollback, journalPos, buffer, chunk);
        // Consecutive ranges of one kind that follow each other on both sides
        // share a record.
        if (!FJournal.empty()) {
            TRollBackBlock& last = *FJournal.back();
            if (last.Kind == kind && last.Offset + last.Length == offset + done &&
                last.JournalPos + last.Length == journalPos) {
                last.Length += chunk;
                done += chunk;
                continue;
            }
        }
        FJournal.push_back(AdoptRef(new TRollBackBlock(kind, journalPos, offset + done, chunk)));
        done += chunk;
    }
}

void TStreamUtil::RemoveBlocks(const std::vector<TStreamBlock>& blocks)
{
    const int64_t size = FData->GetSize();
    PrepareBlocks(blocks, size);
    // A new removal starts a new journal. FOriginalSize is set before anything moves, so an abort
    // can still be rolled back.
    FJournal.clear();
    FOriginalSize = size;
    if (FBlocks.empty())
        return;

    // FBlocks is not empty here, so size is positive and each buffer gets at least one byte.
    const size_t step = size_t(std::min(MoveStep, size));
    std::unique_ptr<uint8_t[]> moving(new uint8_t[step]);
    std::unique_ptr<uint8_t[]> journal(new uint8_t[step]);

    int64_t total = 0;
    // total counts the bytes that will move: every gap between merged blocks plus the tail after
    // the last block. For example, size 100 with blocks {10,5} and {30,10} gives 15 + 60 = 75.
    for (size_t k = 0; k + 1 < FBlocks.size(); ++k)
        total += FBlocks[k + 1].Offset - FBlocks[k].End();
    total += size - FBlocks.back().End();

    // Data below the first block stays put. The write position never passes the read position, so
    // the bytes read are always still original.
    int64_t write = FBlocks.front().Offset;
    int64_t moved = 0;
    for (size_t k = 0; k < FBlocks.size(); ++k) {
        const int64_t from = FBlocks[k].End();
        const int64_t to = k + 1 < FBlocks.size() ? FBlocks[k + 1].Offset : size;
        for (int64_t src = from; src < to;) {
            const int64_t chunk = std::min(to - src, MoveStep);
            ReadExact(*FData, src, moving.get(), chunk);
            // Journals the destination before overwriting it. Because write only grows, each
            // destination byte's original value is journaled exactly once.
            JournalRange(journal.get(), write, chunk, TRollBackBlock::rbOverwritten);
            WriteExact(*FData, write, moving.get(), chunk);
            src += chunk;
            write += chunk;
            moved += chunk;
            // An abort leaves the stream half moved at its full original size. The journal covers
            // everything written so far, so Rollback can undo it.
            if (FHooks && FHooks->BlockMoveProgress(write, moved))
                throw EStreamUtilAbort();
        }
    }
    // Nothing at or after the new end was written over, so this is still the
    // original content of the tail.
    JournalRange(journal.get(), write, size - write, TRollBackBlock::rbTruncated);
    // In the example above, write ends at 10 + 75 = 85 = 100 - 25.
    FData->SetSize(write);
    if (FHooks)
        FHooks->BlockMoveDone(write, total);
}

void TStreamUtil::Rollback()
{
    if (!FRollback)
        throw TCommonException("Rollback stream is not created");
    if (FOriginalSize < 0)
        return;
    // Growing back to the original size first makes the truncated tail's offsets exist again
    // before its bytes are written back.
    FData->SetSize(FOriginalSize);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(std::min(MoveStep, std::max<int64_t>(FOriginalSize, 1)))]);
    // Goes newest record first. The records cover disjoint ranges, written in increasing order of
    // offset.
    for (auto it = FJournal.rbegin(); it != FJournal.rend(); ++it) {
        const TRollBackBlock& r = **it;
        for (int64_t done = 0; done < r.Length;) {
            const int64_t chunk = std::min(r.Length - done, MoveStep);
            ReadExact(*FRollback, r.JournalPos + done, buffer.get(), chunk);
            WriteExact(*FData, r.Offset + done, buffer.get(), chunk);
            done += chunk;
        }
    }
    FJournal.clear();
    // Marks that nothing is left to undo, so a second Rollback returns at once.
    FOriginalSize = -1;
}
