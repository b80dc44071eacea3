#pragma once
// TableSortUnit: sorting the rows of a table in place, by one column as
// texts, dates or numbers, and the names under a kind.
//
// The rows of the TMemTable themselves change places, so the order reached
// is the order the table is later saved in. Rows that compare equal keep the
// order they had before the sort (the row index list breaks ties), and a
// descending sort is the exact reverse of the ascending one, ties included.

#include "kdMemTable.h"
#include "kdSort.h"

#include <QChar>

#include <cstdint>
#include <vector>

class TDataVidGrid;

// How a column compares (by its layout letter).
enum : int32_t {
    CompareText = 0,    // ordinal, by UTF-16 code units, case counts
    CompareDate = 1,    // blank, " " and what is no date count as 0
    CompareNumber = 2,  // blank, " ", "-" and what is no number count as 0
};
// D date, I number, every other letter text.
int32_t CompareKindOfLetter(QChar letter);

// Ordinal comparison of two texts by their UTF-16 code units: -1, 0 or 1.
int CompareOrdinal(const QString& a, const QString& b);

class TTableSortert : public TSorter {
public:
    KD_CLASS(TTableSortert)

    // Entry k: the position row k had when the sort began.
    std::vector<int32_t> RowIndex;
    RefPtr<TMemTable> Table;
    int32_t SortColumn = 0;
    int32_t Kind = CompareText;
    bool Descending = false;

    int32_t GetCount() const override;
    // Negative, 0 or positive; equal cells by the row index list. Reversed
    // when descending. An unknown kind is reported and compares 0.
    int32_t Compare(int32_t i, int32_t j) const override;
    // No search is made with this class.
    int32_t CompareKey(const void* key, int32_t i) const override;
    // Swaps the rows and their index entries; both rows end with the larger
    // of their field counts.
    void Exchange(int32_t i, int32_t j) override;

    // Every cell of the range is read and converted once, the order is found
    // on those keys, and the rows are then exchanged into it: the result is
    // the one the comparison defines (it is a total order), at the cost of
    // one pass of reading instead of one per comparison. The row index list
    // is grown to the count when it is shorter.
    void SortRange(int32_t lo, int32_t hi) override;

    // Row index list = 0..Count-1, then rows 0..Count-2 sorted: the empty
    // input row at the end of a table view stays last.
    void SortAllButLast();

    // The names of the kind row that is the record's sort column, field 0
    // (the kind itself) staying first; empty names come first ascending.
    static void SortKindsAscending(TDataVidGrid& kinds);
    static void SortKindsDescending(TDataVidGrid& kinds);

protected:
    ~TTableSortert() override = default;

private:
    void GrowRowIndex();
    // Exchange of rows whose field counts are known (and then updated).
    void ExchangeRows(int32_t i, int32_t j, int32_t& ni, int32_t& nj);
};

// The global instance (asserts when the unit has not started). Callers set
// Table, SortColumn, Kind and Descending; the settings stay for the next one.
TTableSortert& TableSortert();

// Counted unit start-up.
void TableSortUnit_Initialize();
void TableSortUnit_Finalize();
