#pragma once
// kdMemTable: the row store behind every table of the programs.
//
// A table is one memory block (TMemData) holding every row's record, plus a
// list of rows that only know where their record lies (offset, capacity).
// There is no object per field: a field is decoded when it is asked for.
//
// Record: varint N, then N times varint L and L bytes of UTF-8 (kdUTF8).
// File: for each row varint RL and the RL record bytes; no header, an empty
// table is 0 bytes. One row with "ab" and "" is 05 02 02 61 62 00.
//
// A rewrite that still fits the row's capacity stays in place; otherwise the
// record moves to the end of the block. Abandoned bytes stay until Clear or a
// reload and are never saved.
//
// Files are hostile input: every length is checked against what is there
// before anything is allocated, and a record is read only within its own
// capacity, so a damaged row never reads (or saves) its neighbour's bytes.

#include "kdLists.h"
#include "kdStream.h"
#include "kdUTF8.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class TMemData : public TMemoryStream {
public:
    KD_CLASS(TMemData)
};

// A record whose counts or lengths run past its own bytes. Like EInvalidUtf8
// it is a data error: the grid shows "Ошибка" for the cell.
class EDamagedRecord : public EDataError {
public:
    using EDataError::EDataError;
    KD_CLASS(EDamagedRecord)
};

// What a load found.
enum class TTableLoadResult : uint8_t {
    Loaded,      // the whole file or stream was read
    Missing,     // no such file: an empty table, and a success
    Unreadable,  // the bytes could not be read (I/O error, no memory, a
                 // folder in its place): the table stays empty and the file
                 // must never be overwritten on that account
    Damaged,     // the rows before the damage were kept
};

inline bool LoadSucceeded(TTableLoadResult result)
{
    return result == TTableLoadResult::Loaded || result == TTableLoadResult::Missing;
}

class TTableRow : public TRefObject {
public:
    KD_CLASS(TTableRow)

    // 0 for a row without a record. EDamagedRecord when N cannot be the count
    // of the record's bytes.
    int32_t FieldCount() const;
    // Rewrites the record with exactly n fields: the first min(n, FieldCount)
    // keep their bytes, new ones are empty. A row gets its record this way.
    // The rewrites raise EDamagedRecord when the fields they keep are damaged
    // and EStreamWriteError when the block cannot grow; the row is then
    // unchanged.
    void SetFieldCount(int32_t n);
    // The empty text for i < 0, i >= FieldCount or no record. EDamagedRecord
    // or EInvalidUtf8 for bad stored bytes.
    QString GetField(int32_t i) const;
    // The stored length of field i in bytes, without decoding it: 0 where
    // GetField gives the empty text. EDamagedRecord as GetField (invalid
    // UTF-8 is not looked for).
    int32_t FieldByteSize(int32_t i) const;
    // Only for 0 <= i < FieldCount: it never adds fields.
    void SetField(int32_t i, QStringView text);
    // The record's true length, found by walking it; 0 without a record.
    int32_t RecordSize() const;
    // The first min(n, FieldCount) fields as raw bytes; list is replaced.
    // Returns how many were read.
    int32_t ReadFields(QList<QByteArray>& list, int32_t n) const;
    // A new record of n fields from list (missing entries are empty).
    void WriteFields(const QList<QByteArray>& list, int32_t n);

    bool HasRecord() const { return FData != nullptr && FCapacity > 0; }
    int32_t Offset() const { return FOffset; }
    int32_t Capacity() const { return FCapacity; }

    // Rows come and go by the hundred thousand (every load and Clear): they
    // are recycled instead of going through the general heap each time.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;

protected:
    ~TTableRow() override = default;

private:
    friend class TMemTable;
    explicit TTableRow(TMemData* data) : FData(data) {}

    // The record's bytes [begin, begin + capacity); EDamagedRecord when the
    // row points outside the block.
    const uint8_t* RecordBegin() const;
    // The walked length, or -1 for a damaged record. Never raises.
    int32_t WalkedSize() const noexcept;
    // Puts a finished record (built after MaxVarintSize spare bytes at the
    // front of buffer) in place or, when it does not fit, at the block's end.
    void PlaceRecord(uint8_t* buffer, int32_t size);
    // Forgets the block: the row is off its table.
    void Detach() { FData = nullptr; FOffset = 0; FCapacity = 0; }

    TMemData* FData;      // the table's, not owned
    int32_t FOffset = 0;
    int32_t FCapacity = 0;
};

class TMemTable : public TRefObject {
public:
    KD_CLASS(TMemTable)

    TMemTable();
    void Dispose() override;

    // Drops every row and empties the block. Rows still held elsewhere are
    // detached: they read as rows without a record.
    void Clear();

    // At most this many rows (the limit of the library's lists).
    static constexpr int32_t MaxRows = TList::MaxCount;

    int32_t RowCount() const { return int32_t(FRows.size()); }
    // nil outside 0..RowCount-1. The row stays valid (the same object) across
    // inserts and deletes of other rows.
    TTableRow* GetRow(int32_t index) const
    {
        return index >= 0 && index < RowCount() ? FRows[size_t(index)] : nullptr;
    }
    // A row without a record before index (0..RowCount); nil outside that.
    TTableRow* InsertRow(int32_t index);
    TTableRow* AddRow() { return InsertRow(RowCount()); }
    // Out of range does nothing. The record bytes stay in the block.
    void DeleteRow(int32_t index);
    // Exchanges two rows (for sorting); out of range does nothing.
    void SwapRows(int32_t i, int32_t j);

    // Appends the rows of the stream's bytes from its position to its end.
    // True when every byte made up whole rows; see LastLoadResult.
    bool LoadFromStream(TStream& stream);
    // Which rows a save writes; an empty filter writes them all.
    using TRowFilter = std::function<bool(const TTableRow&)>;

    // Each row as varint RL and its walked record bytes. A row without a
    // record is saved as the empty record 01 00, so the file still loads.
    // Rows the filter refuses are left out; the others go exactly as held,
    // so a save that leaves rows out needs no copy of the table.
    void SaveToStream(TStream& stream, const TRowFilter& keep = {});
    // Clear, then load. True for a loaded or missing file; the finer result
    // in *result (when given) and in LastLoadResult.
    bool LoadFromFile(const QString& path, TTableLoadResult* result = nullptr);
    // Replaces the file as a whole (temporary file, fsync, rename): on any
    // failure the old file stays as it was, the result is false and *error
    // (when given) holds why. Never raises.
    bool SaveToFile(const QString& path, const TRowFilter& keep = {}, QString* error = nullptr);

    TTableLoadResult LastLoadResult() const { return FLastLoadResult; }
    // Why the last LoadFromFile found the file unreadable: the system's code
    // of the failed open or read (EACCES, EISDIR, ENXIO...), EIO when the
    // system gave none; 0 after any other result.
    int LastLoadErrorCode() const { return FLastLoadErrorCode; }
    const TMemData& Data() const { return *FData; }

protected:
    ~TMemTable() override = default;

private:
    TTableLoadResult LoadRows(TStream& stream);

    // Ends the table's reference to the row and detaches it.
    void DropRow(TTableRow* row);

    RefPtr<TMemData> FData;
    // Row handles in row order, one reference each. The rows themselves are
    // separate objects, so a handle stays the same row whatever is inserted
    // or deleted around it.
    std::vector<TTableRow*> FRows;
    TTableLoadResult FLastLoadResult = TTableLoadResult::Loaded;
    int FLastLoadErrorCode = 0;
};
