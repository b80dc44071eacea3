#pragma once
// TSorter: the abstract sorter. A descendant tells the count, compares two
// positions (or a key against a position) and exchanges two positions; the
// sorter runs a quicksort and a binary search over those operations.

#include "SysObj2.h"

#include <cstdint>

class TSorter : public TRefObject {
public:
    KD_CLASS(TSorter)

    virtual int32_t GetCount() const = 0;
    // Negative, 0 or positive as item i sorts before, with or after item j.
    virtual int32_t Compare(int32_t i, int32_t j) const = 0;
    // The key against item i: positive means the key lies after the item.
    // The key's type is the descendant's business (TStringList: a QString).
    virtual int32_t CompareKey(const void* key, int32_t i) const = 0;
    virtual void Exchange(int32_t i, int32_t j) = 0;

    // Sorts 0..GetCount()-1; nothing happens below 2 items.
    virtual void Sort();
    // Sorts lo..hi, clamped to 0..GetCount()-1.
    virtual void SortRange(int32_t lo, int32_t hi);
    // Binary search over a sorted list: true when the key matches an item;
    // index is the match or, when absent, the insertion point. With equal
    // items the match is whichever one the search hits first.
    virtual bool Find(const void* key, int32_t& index) const;
    // The same over lo..hi, clamped to the list (lo to 0..GetCount(), hi to
    // GetCount()-1), so index always lies in 0..GetCount().
    virtual bool FindInRange(const void* key, int32_t lo, int32_t& index, int32_t hi) const;

protected:
    ~TSorter() override = default;
};

namespace kdsort_detail {

// Heapsort over positions lo..hi: the fallback when the quicksort's partitions
// keep coming out lopsided.
template <class Compare, class Exchange>
void HeapSortRange(int32_t lo, int32_t hi, Compare& compare, Exchange& exchange)
{
    const int64_t n = int64_t(hi) - lo + 1;
    auto at = [lo](int64_t k) { return int32_t(lo + k); };
    auto sift = [&](int64_t root, int64_t size) {
        for (;;) {
            int64_t child = 2 * root + 1;
            if (child >= size)
                return;
            if (child + 1 < size && compare(at(child), at(child + 1)) < 0)
                ++child;
            if (compare(at(root), at(child)) >= 0)
                return;
            exchange(at(root), at(child));
            root = child;
        }
    };
    for (int64_t k = n / 2 - 1; k >= 0; --k)
        sift(k, n);
    for (int64_t end = n - 1; end > 0; --end) {
        exchange(lo, at(end));
        sift(0, end);
    }
}

// The library's quicksort over positions lo..hi. compare(i, j) gives a
// negative, zero or positive number; exchange(i, j) swaps two positions.
// Hoare partition around the element that started in the middle (its index
// is followed through the exchanges). The loop recurses into the smaller part
// and continues with the larger, so the stack stays within log2 of the count.
// Inputs on which the middle element keeps splitting badly (an organ pipe: up,
// then down) would take quadratic time, so after 2 * log2(count) levels the
// rest of a part is heapsorted. The scans are bounded by lo..hi: a comparison
// that is no consistent order (where a part may not shrink at all) neither
// runs off the range nor loops for ever, it only gives an unsorted result.
template <class Compare, class Exchange>
void QuickSortLevels(int32_t lo, int32_t hi, Compare& compare, Exchange& exchange, int levels)
{
    while (lo < hi) {
        if (levels-- <= 0) {
            HeapSortRange(lo, hi, compare, exchange);
            return;
        }
        int32_t i = lo;
        int32_t j = hi;
        int32_t p = int32_t((int64_t(lo) + hi) / 2);
        do {
            while (i <= hi && compare(i, p) < 0)
                ++i;
            while (j >= lo && compare(j, p) > 0)
                --j;
            if (j >= i) {
                if (i == p)
                    p = j;
                else if (j == p)
                    p = i;
                exchange(i, j);
                ++i;
                --j;
            }
        } while (j >= i);
        if (int64_t(j) - lo < int64_t(hi) - i) {
            if (lo < j)
                QuickSortLevels(lo, j, compare, exchange, levels);
            lo = i;
        } else {
            if (i < hi)
                QuickSortLevels(i, hi, compare, exchange, levels);
            hi = j;
        }
    }
}

template <class Compare, class Exchange>
void QuickSortRange(int32_t lo, int32_t hi, Compare compare, Exchange exchange)
{
    if (lo >= hi)
        return;
    int levels = 0;
    for (uint64_t n = uint64_t(int64_t(hi) - lo + 1); n > 1; n >>= 1)
        levels += 2;
    QuickSortLevels(lo, hi, compare, exchange, levels);
}

} // namespace kdsort_detail
