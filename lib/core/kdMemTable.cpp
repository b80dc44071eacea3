#include "kdMemTable.h"

#include "kdAtomicFile.h"
#include "wpFileStream.h"
#include "wpFileUtils.h"
#include "wpSystemReasons.h"

#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Reads a record within its own bytes. Every count and length is checked
// against what is left of the record before it is used.
struct TRecordCursor {
    const uint8_t* p;
    const uint8_t* end;

    // A field count or a field length: never more than the bytes left (every
    // field takes at least its one length byte).
    int32_t Length()
    {
        int32_t value;
        if (DecodeVarint(p, end, value) != TVarintStatus::Ok || value > end - p)
            throw EDamagedRecord();
        return value;
    }
    void SkipField() { p += Length(); }
};

// Room for the record's varint length in front of a record being built, so a
// moved record goes to the block's end in one write.
constexpr int32_t Head = MaxVarintSize;

// Records are small; bigger ones go to the heap.
using TRecordBuffer = QVarLengthArray<uint8_t, 512>;

void CheckRecordSize(int64_t size)
{
    // A record must fit the block together with its length; beyond that no
    // memory is asked for at all.
    if (size > TMemoryStream::MaxSize - Head)
        throw EStreamWriteError();
}

// Staging buffer of SaveToStream: rows go out in large writes, not two
// small writes per row.
constexpr int32_t SaveChunk = 1 << 16;

// Loading reads this much at a time and walks it before reading on.
constexpr int64_t LoadChunk = 256 * 1024;

// What a row without a record is saved as: a record of no fields.
const uint8_t EmptyRecord[1] = {0};

// Row recycling. Rows are carved from blocks and go back to a free list of
// the thread that frees them; blocks stay for the life of the process
// (chained from GRowBlocks, so leak checkers see them as reachable). Under
// AddressSanitizer rows use the plain heap so their lifetimes stay checked.
#if defined(__SANITIZE_ADDRESS__)
#define KD_PLAIN_ROW_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KD_PLAIN_ROW_HEAP 1
#endif
#endif

#ifndef KD_PLAIN_ROW_HEAP
struct TFreeRow {
    TFreeRow* next;
};

struct TRowBlock {
    TRowBlock* previous;
};

constexpr size_t RowSlot = (sizeof(TTableRow) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                           alignof(std::max_align_t);
constexpr size_t RowsPerBlock = 4096;
constexpr size_t RowBlockHead = alignof(std::max_align_t);

std::atomic<TRowBlock*> GRowBlocks{nullptr};
thread_local TFreeRow* TFreeRows = nullptr;
thread_local char* TBlockNext = nullptr;
thread_local char* TBlockEnd = nullptr;
#endif

} // namespace

// ---------------------------------------------------------------------------
// TTableRow

void* TTableRow::operator new(size_t size)
{
#ifndef KD_PLAIN_ROW_HEAP
    if (size <= RowSlot) {
        if (TFreeRow* row = TFreeRows) {
            TFreeRows = row->next;
            return row;
        }
        if (TBlockNext == TBlockEnd) {
            char* block = static_cast<char*>(::operator new(RowBlockHead + RowSlot * RowsPerBlock));
            TRowBlock* head = reinterpret_cast<TRowBlock*>(block);
            head->previous = GRowBlocks.load(std::memory_order_relaxed);
            while (!GRowBlocks.compare_exchange_weak(head->previous, head, std::memory_order_release,
                                                     std::memory_order_relaxed)) {
            }
            TBlockNext = block + RowBlockHead;
            TBlockEnd = TBlockNext + RowSlot * RowsPerBlock;
        }
        void* row = TBlockNext;
        TBlockNext += RowSlot;
        return row;
    }
#endif
    return ::operator new(size);
}

void TTableRow::operator delete(void* p, size_t size) noexcept
{
#ifndef KD_PLAIN_ROW_HEAP
    if (size <= RowSlot) {
        TFreeRow* row = static_cast<TFreeRow*>(p);
        row->next = TFreeRows;
        TFreeRows = row;
        return;
    }
#endif
    ::operator delete(p);
}

const uint8_t* TTableRow::RecordBegin() const
{
    if (FOffset < 0 || int64_t(FOffset) + FCapacity > FData->GetSize())
        throw EDamagedRecord();
    return FData->Memory() + FOffset;
}

int32_t TTableRow::WalkedSize() const noexcept
{
    if (!HasRecord())
        return 0;
    if (FOffset < 0 || int64_t(FOffset) + FCapacity > FData->GetSize())
        return -1;
    const uint8_t* const begin = FData->Memory() + FOffset;
    const uint8_t* p = begin;
    const uint8_t* const end = begin + FCapacity;
    int32_t n;
    if (DecodeVarint(p, end, n) != TVarintStatus::Ok || n > end - p)
        return -1;
    for (int32_t k = 0; k < n; ++k) {
        int32_t len;
        if (DecodeVarint(p, end, len) != TVarintStatus::Ok || len > end - p)
            return -1;
        p += len;
    }
    return int32_t(p - begin);
}

int32_t TTableRow::FieldCount() const
{
    if (!HasRecord())
        return 0;
    const uint8_t* begin = RecordBegin();
    TRecordCursor c{begin, begin + FCapacity};
    return c.Length();
}

QString TTableRow::GetField(int32_t i) const
{
    if (i < 0 || !HasRecord())
        return QString();
    const uint8_t* begin = RecordBegin();
    TRecordCursor c{begin, begin + FCapacity};
    if (i >= c.Length())
        return QString();
    for (int32_t k = 0; k < i; ++k)
        c.SkipField();
    const int32_t len = c.Length();
    return Utf8ToWide(c.p, len);
}

int32_t TTableRow::FieldByteSize(int32_t i) const
{
    if (i < 0 || !HasRecord())
        return 0;
    const uint8_t* begin = RecordBegin();
    TRecordCursor c{begin, begin + FCapacity};
    if (i >= c.Length())
        return 0;
    for (int32_t k = 0; k < i; ++k)
        c.SkipField();
    return c.Length();
}

int32_t TTableRow::RecordSize() const
{
    if (!HasRecord())
        return 0;
    const uint8_t* begin = RecordBegin();
    TRecordCursor c{begin, begin + FCapacity};
    const int32_t n = c.Length();
    for (int32_t k = 0; k < n; ++k)
        c.SkipField();
    return int32_t(c.p - begin);
}

int32_t TTableRow::ReadFields(QList<QByteArray>& list, int32_t n) const
{
    list.clear();
    if (n <= 0 || !HasRecord())
        return 0;
    const uint8_t* begin = RecordBegin();
    TRecordCursor c{begin, begin + FCapacity};
    const int32_t count = std::min(n, c.Length());
    list.reserve(count);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t len = c.Length();
        list.append(QByteArray(reinterpret_cast<const char*>(c.p), len));
        c.p += len;
    }
    return count;
}

void TTableRow::PlaceRecord(uint8_t* buffer, int32_t size)
{
    if (FCapacity >= size) {
        FData->SetPosition(FOffset);
        if (FData->Write(buffer, Head + size - 1, size, Head) != size)
            throw EStreamWriteError();
        return;
    }
    uint8_t length[MaxVarintSize];
    const int lengthSize = EncodeVarint(uint32_t(size), length);
    uint8_t* start = buffer + Head - lengthSize;
    std::memcpy(start, length, size_t(lengthSize));
    const int64_t end = FData->GetSize();
    const int32_t total = lengthSize + size;
    if (end + total > TMemoryStream::MaxSize)
        throw EStreamWriteError();
    FData->SetPosition(end);
    if (FData->Write(start, total - 1, total, 0) != total)
        throw EStreamWriteError();
    FOffset = int32_t(end) + lengthSize;
    FCapacity = size;
}

void TTableRow::SetFieldCount(int32_t n)
{
    if (!FData)
        return;
    n = std::max(n, 0);
    const uint8_t* begin = nullptr;
    int32_t old = 0;
    int32_t keptStart = 0;
    int32_t keptEnd = 0;
    if (HasRecord()) {
        begin = RecordBegin();
        TRecordCursor c{begin, begin + FCapacity};
        old = c.Length();
        keptStart = int32_t(c.p - begin);
        for (int32_t k = 0; k < std::min(n, old); ++k)
            c.SkipField();
        keptEnd = int32_t(c.p - begin);
    }
    const int32_t added = n - std::min(n, old);
    const int64_t size = int64_t(VarintSize(uint32_t(n))) + (keptEnd - keptStart) + added;
    CheckRecordSize(size);

    TRecordBuffer buffer(Head + size);
    uint8_t* out = buffer.data() + Head;
    out += EncodeVarint(uint32_t(n), out);
    if (keptEnd > keptStart)
        std::memcpy(out, begin + keptStart, size_t(keptEnd - keptStart));
    out += keptEnd - keptStart;
    std::memset(out, 0, size_t(added));  // empty fields: a zero length each
    PlaceRecord(buffer.data(), int32_t(size));
}

void TTableRow::SetField(int32_t i, QStringView text)
{
    if (i < 0 || !HasRecord())
        return;
    const uint8_t* begin = RecordBegin();
    TRecordCursor c{begin, begin + FCapacity};
    const int32_t n = c.Length();
    if (i >= n)
        return;
    for (int32_t k = 0; k < i; ++k)
        c.SkipField();
    const int32_t fieldStart = int32_t(c.p - begin);
    c.SkipField();
    const int32_t fieldEnd = int32_t(c.p - begin);
    for (int32_t k = i + 1; k < n; ++k)
        c.SkipField();
    const int32_t recordEnd = int32_t(c.p - begin);

    const int64_t length = Utf8SizeOf(text);
    CheckRecordSize(length);
    const int64_t size = int64_t(recordEnd) - (fieldEnd - fieldStart) + VarintSize(uint32_t(length)) + length;
    CheckRecordSize(size);

    TRecordBuffer buffer(Head + size);
    uint8_t* out = buffer.data() + Head;
    std::memcpy(out, begin, size_t(fieldStart));
    out += fieldStart;
    out += EncodeVarint(uint32_t(length), out);
    out = EncodeUtf8(text, out);
    if (recordEnd > fieldEnd)
        std::memcpy(out, begin + fieldEnd, size_t(recordEnd - fieldEnd));
    PlaceRecord(buffer.data(), int32_t(size));
}

void TTableRow::WriteFields(const QList<QByteArray>& list, int32_t n)
{
    if (!FData)
        return;
    n = std::max(n, 0);
    int64_t size = VarintSize(uint32_t(n));
    for (int32_t k = 0; k < n; ++k) {
        const int64_t len = k < list.size() ? list[k].size() : 0;
        CheckRecordSize(len);
        size += VarintSize(uint32_t(len)) + len;
        CheckRecordSize(size);
    }

    TRecordBuffer buffer(Head + size);
    uint8_t* out = buffer.data() + Head;
    out += EncodeVarint(uint32_t(n), out);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t len = k < list.size() ? int32_t(list[k].size()) : 0;
        out += EncodeVarint(uint32_t(len), out);
        if (len > 0)
            std::memcpy(out, list[k].constData(), size_t(len));
        out += len;
    }
    PlaceRecord(buffer.data(), int32_t(size));
}

// ---------------------------------------------------------------------------
// TMemTable

TMemTable::TMemTable() : FData(MakeRef<TMemData>())
{
}

void TMemTable::Dispose()
{
    Clear();
    FRows = std::vector<TTableRow*>();
    FData.reset();
    TRefObject::Dispose();
}

void TMemTable::DropRow(TTableRow* row)
{
    row->Detach();
    // A row nobody else holds is ended directly: the interlocked count of
    // Release is most of the cost of clearing a large table, and with the
    // only reference in hand no one can race us for it.
    if (row->RefCount() == 1) {
        row->Dispose();
        delete row;
    } else {
        row->Release();
    }
}

void TMemTable::Clear()
{
    for (TTableRow* row : FRows)
        DropRow(row);
    FRows.clear();  // the room stays for the next load
    if (FData)
        FData->Clear();
}

TTableRow* TMemTable::InsertRow(int32_t index)
{
    if (index < 0 || index > RowCount() || RowCount() >= MaxRows)
        return nullptr;
    // Room first, so a failure leaves nothing behind.
    if (FRows.size() == FRows.capacity())
        FRows.reserve(std::min<size_t>(std::max<size_t>(FRows.size() * 2, 16), MaxRows));
    TTableRow* row = new TTableRow(FData.get());
    FRows.insert(FRows.begin() + index, row);
    return row;
}

void TMemTable::DeleteRow(int32_t index)
{
    if (index < 0 || index >= RowCount())
        return;
    TTableRow* row = FRows[size_t(index)];
    FRows.erase(FRows.begin() + index);
    DropRow(row);
}

void TMemTable::SwapRows(int32_t i, int32_t j)
{
    if (i < 0 || j < 0 || i >= RowCount() || j >= RowCount())
        return;
    std::swap(FRows[size_t(i)], FRows[size_t(j)]);
}

namespace {

// The system's error code of the exception being handled; a stream's error
// carries the system's text, not its code.
int CurrentErrorCode()
{
    try {
        throw;
    } catch (const std::exception& e) {
        const int code = SystemErrorCodeOf(e);
        return code != 0 ? code : SystemErrorCodeIn(QString::fromUtf8(e.what()));
    } catch (...) {
        return 0;
    }
}

}  // namespace

TTableLoadResult TMemTable::LoadRows(TStream& stream)
{
    const int64_t start = FData->GetSize();
    const int32_t firstRow = RowCount();
    int64_t total = start;   // the end of the bytes being loaded
    int64_t walked = start;  // where the next row's length starts
    bool damaged = false;

    // Rows are found by their lengths alone; no field is looked at. Only
    // bytes that have arrived are looked at; `final` when all of them have.
    auto walk = [&](int64_t arrived, bool final) {
        const uint8_t* const memory = FData->Memory();
        const uint8_t* p = memory + walked;
        const uint8_t* const end = memory + arrived;
        while (!damaged && p < end) {
            const uint8_t* q = p;
            int32_t length;
            const TVarintStatus status = DecodeVarint(q, end, length);
            if (status == TVarintStatus::Truncated && !final)
                break;
            if (status != TVarintStatus::Ok || length == 0 || length > total - (q - memory)) {
                damaged = true;
                break;
            }
            if (length > end - q)
                break;  // the rest of the row is still to come
            if (RowCount() >= MaxRows)
                throw EStreamError();  // no room for more rows: as good as out of memory
            if (FRows.size() == FRows.capacity()) {
                // Room for the rows the whole input will hold at the density
                // seen so far (at least twice the rows there are, never more
                // than the bytes allow), so the list is seldom copied.
                const int64_t loaded = int64_t(FRows.size()) - firstRow;
                const int64_t expected = firstRow + loaded * (total - start) / std::max<int64_t>(q - memory - start, 1);
                const int64_t possible = firstRow + (total - start) / 2 + 16;
                const int64_t room = std::max(std::min(expected + 16, possible), int64_t(FRows.size()) * 2);
                FRows.reserve(size_t(std::min<int64_t>(room, MaxRows)));
            }
            TTableRow* row = new TTableRow(FData.get());
            row->FOffset = int32_t(q - memory);
            row->FCapacity = length;
            FRows.push_back(row);  // cannot fail: the room is there
            p = q + length;
        }
        walked = p - memory;
    };

    try {
        const int64_t size = stream.GetSize();
        if (size >= 0) {
            // One copy straight into the block, taken in chunks so each is
            // walked while it is still in the cache.
            const int64_t count = std::max<int64_t>(size - stream.GetPosition(), 0);
            total = start + count;
            if (!FData->MakeRoom(total))  // one allocation for all of it
                throw EStreamError();
            FData->SetPosition(start);
            for (int64_t copied = 0; copied < count;) {
                const int64_t chunk = std::min<int64_t>(LoadChunk, count - copied);
                if (FData->CopyFrom(stream, chunk) != chunk)
                    throw EStreamReadError();
                copied += chunk;
                walk(start + copied, copied == count);
            }
        } else {
            FData->SetPosition(start);
            FData->CopyFrom(stream, std::numeric_limits<int64_t>::max());
            total = FData->GetSize();
            walk(total, true);
        }
    } catch (...) {
        // Not read (I/O error, no memory): nothing of it stays.
        FLastLoadErrorCode = CurrentErrorCode();
        try {
            while (RowCount() > firstRow)
                DeleteRow(RowCount() - 1);
            FData->SetSize(start);
        } catch (...) {
            // shrinking gives no new failure worth more than the first
        }
        return TTableLoadResult::Unreadable;
    }
    return damaged ? TTableLoadResult::Damaged : TTableLoadResult::Loaded;
}

bool TMemTable::LoadFromStream(TStream& stream)
{
    FLastLoadErrorCode = 0;
    FLastLoadResult = LoadRows(stream);
    return FLastLoadResult == TTableLoadResult::Loaded;
}

bool TMemTable::LoadFromFile(const QString& path, TTableLoadResult* result)
{
    Clear();
    FLastLoadErrorCode = 0;
    TTableLoadResult r = TTableLoadResult::Unreadable;
    int code = 0;
    try {
        RefPtr<TFileStream> file;
        try {
            file = TFileStream::CreateWithMode(path, OPEN_EXISTING, FILE_SHARE_READ, GENERIC_READ);
        } catch (const EFileError& e) {
            file = nullptr;
            code = e.ErrorCode();
            r = (e.ErrorCode() == ENOENT || e.ErrorCode() == ENOTDIR) ? TTableLoadResult::Missing
                                                                      : TTableLoadResult::Unreadable;
        }
        if (file) {
            r = LoadRows(*file);
            code = FLastLoadErrorCode;
        }
    } catch (...) {
        r = TTableLoadResult::Unreadable;
        code = CurrentErrorCode();
    }
    if (r == TTableLoadResult::Unreadable)
        Clear();
    FLastLoadResult = r;
    // An unreadable file always has a reason: EIO when the system gave none.
    FLastLoadErrorCode = r == TTableLoadResult::Unreadable ? (code != 0 ? code : EIO) : 0;
    if (result)
        *result = r;
    return LoadSucceeded(r);
}

void TMemTable::SaveToStream(TStream& stream, const TRowFilter& keep)
{
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[SaveChunk]);
    int32_t used = 0;
    auto put = [&](const uint8_t* data, int32_t count) {
        if (stream.Write(data, count - 1, count, 0) != count)
            throw EStreamWriteError();
    };
    auto flush = [&] {
        if (used > 0)
            put(buffer.get(), used);
        used = 0;
    };

    const uint8_t* const memory = FData->Memory();
    const int64_t dataSize = FData->GetSize();
    for (const TTableRow* row : FRows) {
        if (keep && !keep(*row))
            continue;
        const uint8_t* record = memory + row->FOffset;
        int32_t length = row->WalkedSize();
        if (row->HasRecord() && (row->FOffset < 0 || int64_t(row->FOffset) + row->FCapacity > dataSize)) {
            record = EmptyRecord;  // cannot happen: rows always lie within the block
            length = 1;
        } else if (length < 0) {
            // A damaged record (it can only have come from a file) goes back
            // exactly as it was read, so saving never loses or spreads it.
            length = row->FCapacity;
        } else if (length == 0) {
            record = EmptyRecord;
            length = 1;
        }
        if (SaveChunk - used < MaxVarintSize + length)
            flush();
        used += EncodeVarint(uint32_t(length), buffer.get() + used);
        if (length > SaveChunk - used) {
            flush();
            put(record, length);
        } else {
            std::memcpy(buffer.get() + used, record, size_t(length));
            used += length;
        }
    }
    flush();
}

bool TMemTable::SaveToFile(const QString& path, const TRowFilter& keep, QString* error)
{
    // The writer removes its temporary file on failure; the old file is untouched.
    try {
        RefPtr<TAtomicFileWriter> writer = MakeRef<TAtomicFileWriter>(path);
        SaveToStream(*writer, keep);
        writer->Commit();
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = FileErrorText(e);
    } catch (...) {
        if (error)
            error->clear();
    }
    return false;
}
