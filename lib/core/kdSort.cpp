/*
 * Runs the shared quicksort and binary search through the count, compare, key-compare and exchange
 * methods a TSorter descendant provides.
 */
#include "kdSort.h"

#include <algorithm>

void TSorter::Sort()
{
    const int32_t count = GetCount();
    if (count < 2)
        return;
    SortRange(0, count - 1);
}

void TSorter::SortRange(int32_t lo, int32_t hi)
{
    lo = std::max<int32_t>(lo, 0);
    // Clamping can leave lo at or above hi; the quicksort then does nothing.
    hi = std::min<int32_t>(hi, GetCount() - 1);
    kdsort_detail::QuickSortRange(
        lo, hi,
        [this](int32_t i, int32_t j) { return Compare(i, j); },
        [this](int32_t i, int32_t j) { Exchange(i, j); });
}

bool TSorter::Find(const void* key, int32_t& index) const
{
    return FindInRange(key, 0, index, GetCount() - 1);
}

bool TSorter::FindInRange(const void* key, int32_t lo, int32_t& index, int32_t hi) const
{
    const int32_t count = GetCount();
    lo = std::clamp<int32_t>(lo, 0, std::max<int32_t>(count, 0));
    hi = std::min<int32_t>(hi, count - 1);
    // Over 10, 20, 30, 40, 50 with key 35: the middle 30 lies below, so lo becomes 3; the two-item
    // step finds 40 above the key and reports false with insertion point 3.
    for (;;) {
        const int32_t d = hi - lo;
        if (d < 0) {
            index = lo;
            return false;
        }
        if (d == 0) {
            const int32_t r = CompareKey(key, lo);
            index = r > 0 ? lo + 1 : lo;
            return r == 0;
        }
        if (d == 1) {
            int32_t r = CompareKey(key, lo);
            if (r > 0) {
                r = CompareKey(key, hi);
                index = r > 0 ? hi + 1 : hi;
            } else {
                index = lo;
            }
            return r == 0;
        }
        const int32_t m = lo + d / 2;
        const int32_t r = CompareKey(key, m);
        if (r == 0) {
            index = m;
            return true;
        }
        if (r < 0)
            hi = m - 1;
        else
            lo = m + 1;
    }
}
