#pragma once
// Quicksort over anything that can compare and exchange two of its positions,
// without deriving from TSorter (the zip code sorts its entries this way).

#include <cstdint>

enum class TIndexOrder : int8_t { Less = -1, Same = 0, Greater = 1 };

class IIndexSortable {
public:
    // How position i sorts against position j.
    virtual TIndexOrder CompareIndexes(int32_t i, int32_t j) = 0;
    virtual void ExchangeIndexes(int32_t i, int32_t j) = 0;

protected:
    ~IIndexSortable() = default;
};

// Sorts positions lo..hi with the same quicksort as TSorter; nothing happens
// when lo >= hi. The caller keeps lo..hi within the sortable's positions.
void SortIndexRange(IIndexSortable& sortable, int32_t lo, int32_t hi);
