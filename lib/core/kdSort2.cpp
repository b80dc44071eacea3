/*
 * Passes each TIndexOrder to the shared quicksort as -1, 0 or 1.
 */
#include "kdSort2.h"

#include "kdSort.h"

void SortIndexRange(IIndexSortable& sortable, int32_t lo, int32_t hi)
{
    kdsort_detail::QuickSortRange(
        lo, hi,
        [&sortable](int32_t i, int32_t j) { return int32_t(sortable.CompareIndexes(i, j)); },
        [&sortable](int32_t i, int32_t j) { sortable.ExchangeIndexes(i, j); });
}
