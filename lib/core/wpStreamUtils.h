#pragma once
// Stream helpers of the archive code: the CRC-32 of zip archives, filter
// streams (TFilterStream, TCrc32Stream) and TStreamUtil, which cuts blocks out
// of a stream in place and can put every moved or truncated byte back from a
// roll-back journal.

#include "kdStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// CRC-32: reflected polynomial 0xEDB88320, register preset to 0xFFFFFFFF,
// result complemented (the zip, gzip and PNG checksum).

constexpr uint32_t Crc32Polynomial = 0xEDB88320u;

// Advances a raw (not complemented) CRC register over size bytes.
uint32_t Crc32Advance(uint32_t reg, const void* data, size_t size) noexcept;
// The finished CRC-32 of one buffer.
uint32_t Crc32Of(const void* data, size_t size) noexcept;
// Continues a finished CRC-32 value with more bytes: Crc32Of(a + b) ==
// Crc32Continue(Crc32Of(a), b).
inline uint32_t Crc32Continue(uint32_t crc, const void* data, size_t size) noexcept
{
    return ~Crc32Advance(~crc, data, size);
}

// ---------------------------------------------------------------------------
// Filter streams

// Forwards position, size, reads and writes to an inner stream.
class TFilterStream : public TStream {
public:
    KD_CLASS(TFilterStream)

    explicit TFilterStream(RefPtr<TStream> inner);

    TStream* Inner() const { return FInner.get(); }

    void Dispose() override;
    int64_t GetPosition() override;
    void SetPosition(int64_t position) override;
    int64_t GetSize() override;
    void SetSize(int64_t size) override;
    int32_t Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override;
    int32_t Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override;

protected:
    RefPtr<TStream> FInner;
};

// The CRC-32 of every byte that passes, read or written.
class TCrc32Stream : public TFilterStream {
public:
    KD_CLASS(TCrc32Stream)

    explicit TCrc32Stream(RefPtr<TStream> inner);

    int32_t Read(void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override;
    int32_t Write(const void* buffer, int32_t lastIndex, int32_t count, int32_t offset) override;

    // Starts a new checksum.
    void ResetCrc() { FRegister = 0xFFFFFFFFu; }
    // The checksum of the bytes so far.
    uint32_t Crc32() const { return ~FRegister; }
    // Continues from a checksum taken earlier.
    void SetCrc32(uint32_t crc) { FRegister = ~crc; }

protected:
    // Subclasses that change the bytes on the way (encryption) feed the plain
    // text in here themselves.
    void AddToCrc(const void* data, size_t size) { FRegister = Crc32Advance(FRegister, data, size); }

private:
    uint32_t FRegister = 0xFFFFFFFFu;
};

// ---------------------------------------------------------------------------
// Block removal with a roll-back journal

class EStreamUtilAbort : public TCommonException {
public:
    EStreamUtilAbort() : TCommonException("User aborted") {}
    using TCommonException::TCommonException;
    KD_CLASS(EStreamUtilAbort)
};

// One range of the data stream: offset and length.
struct TStreamBlock {
    int64_t Offset = 0;
    int64_t Length = 0;

    int64_t End() const { return Offset + Length; }
    friend bool operator==(const TStreamBlock&, const TStreamBlock&) = default;
};

// One journal record: the original bytes of a range of the data stream, kept
// in the roll-back stream at JournalPos.
class TRollBackBlock : public TRefObject {
public:
    KD_CLASS(TRollBackBlock)

    enum TKind : uint8_t {
        rbOverwritten = 0,  // the range was overwritten by moved data
        rbTruncated = 1,    // the range was cut off the end of the stream
    };

    TRollBackBlock(TKind kind, int64_t journalPos, int64_t offset, int64_t length)
        : Kind(kind), JournalPos(journalPos), Offset(offset), Length(length) {}

    TKind Kind;
    int64_t JournalPos;
    int64_t Offset;
    int64_t Length;
};

// Progress of the move (the archive's block-move hooks).
class IStreamUtilHooks {
public:
    // Called after every step; true asks to stop (EStreamUtilAbort).
    virtual bool BlockMoveProgress(int64_t position, int64_t count) = 0;
    // Called once the move is done.
    virtual void BlockMoveDone(int64_t position, int64_t count) = 0;

protected:
    ~IStreamUtilHooks() = default;
};

class TStreamUtil : public TRefObject {
public:
    KD_CLASS(TStreamUtil)

    static constexpr int64_t MoveStep = 0x100000;      // bytes moved per step
    static constexpr int64_t SegmentSize = 0x80000;    // granularity of the block index

    // rollback may be nil: then nothing can be rolled back.
    TStreamUtil(RefPtr<TStream> data, RefPtr<TStream> rollback);

    void SetHooks(IStreamUtilHooks* hooks) { FHooks = hooks; }

    // Cuts the blocks out of the data stream: later data moves down, the
    // stream is truncated. Blocks are sorted and overlapping or touching ones
    // merged first; empty ones are ignored. A block reaching past the stream's
    // end (or a negative one) raises "size of blocks is large than stream"
    // before anything changes.
    void RemoveBlocks(const std::vector<TStreamBlock>& blocks);

    // The sorted, merged blocks of the last RemoveBlocks.
    const std::vector<TStreamBlock>& Blocks() const { return FBlocks; }
    // Where a byte at offset (outside every block) lands after the removal.
    int64_t MovedOffset(int64_t offset) const;
    // The index of the merged block holding position, -1 when none does.
    int BlockIndexAt(int64_t position) const;

    // Puts the data stream back as it was before RemoveBlocks: the original
    // size and every byte moved over or cut off. Raises "Rollback stream is
    // not created" without a roll-back stream.
    void Rollback();
    const std::vector<RefPtr<TRollBackBlock>>& Journal() const { return FJournal; }

private:
    void PrepareBlocks(const std::vector<TStreamBlock>& blocks, int64_t size);
    void JournalRange(uint8_t* buffer, int64_t offset, int64_t length, TRollBackBlock::TKind kind);
    void ReadExact(TStream& stream, int64_t position, uint8_t* buffer, int64_t count);
    void WriteExact(TStream& stream, int64_t position, const uint8_t* buffer, int64_t count);

    RefPtr<TStream> FData;
    RefPtr<TStream> FRollback;
    IStreamUtilHooks* FHooks = nullptr;
    std::vector<TStreamBlock> FBlocks;
    // For each 512 KB segment of the stream, the first block that ends after
    // the segment's start.
    std::vector<int32_t> FSegmentIndex;
    std::vector<RefPtr<TRollBackBlock>> FJournal;
    int64_t FOriginalSize = -1;
};
