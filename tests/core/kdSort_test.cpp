/*
 * Tests the sorter base class and the index-sorting function on a vector of entries that remember
 * their starting positions, so that stability and loss or duplication can be checked. The same
 * input goes through the sorter's Sort and through SortIndexRange on an interface wrapper, and
 * both results are compared with a standard stable sort. Range sorts with clamped, empty and
 * reversed bounds, large ordered and uniform inputs, and comparisons that are no order at all are
 * covered too. The binary search in Find and FindInRange is checked on fixed cases and against
 * lower_bound and upper_bound.
 */
#include "kdSort.h"
#include "kdSort2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

struct TEntry {
    int value;
    int origin;  // position before sorting
    bool operator==(const TEntry&) const = default;
};

std::vector<TEntry> Entries(const std::vector<int>& values)
{
    std::vector<TEntry> out;
    for (size_t i = 0; i < values.size(); ++i)
        out.push_back({values[i], int(i)});
    return out;
}

// Every access goes through at(): a position outside the vector throws and
// fails the test.
class TVectorSorter : public TSorter {
public:
    KD_CLASS(TVectorSorter)
    std::vector<TEntry> v;
    bool tieBreak = true;  // equal values ordered by origin: a total order
    std::function<int(int, int)> replacement;  // replaces Compare when set

    int32_t GetCount() const override { return int32_t(v.size()); }
    // Both entries are fetched with at() before any replacement comparison runs, so a sort that
    // passes an index outside the vector throws even when the comparison itself ignores its
    // arguments.
    int32_t Compare(int32_t i, int32_t j) const override
    {
        const TEntry& a = v.at(size_t(i));
        const TEntry& b = v.at(size_t(j));
        if (replacement)
            return replacement(i, j);
        if (a.value != b.value)
            return a.value < b.value ? -1 : 1;
        // Without the tie-break, equal values compare as 0 and the order is no longer total, so
        // the result need not match a stable sort.
        if (!tieBreak || a.origin == b.origin)
            return 0;
        return a.origin < b.origin ? -1 : 1;
    }
    // The key is passed as a pointer to int; the result is negative when the key is smaller than
    // the item's value, 0 when equal, positive when larger.
    int32_t CompareKey(const void* key, int32_t i) const override
    {
        const int k = *static_cast<const int*>(key);
        const int x = v.at(size_t(i)).value;
        return k < x ? -1 : k > x ? 1 : 0;
    }
    void Exchange(int32_t i, int32_t j) override { std::swap(v.at(size_t(i)), v.at(size_t(j))); }
};

// Holds a reference to a vector it does not own, so that vector must outlive the wrapper; it
// always breaks ties by origin, giving a total order.
class TVectorSortable : public IIndexSortable {
public:
    explicit TVectorSortable(std::vector<TEntry>& v) : FV(v) {}
    TIndexOrder CompareIndexes(int32_t i, int32_t j) override
    {
        const TEntry& a = FV.at(size_t(i));
        const TEntry& b = FV.at(size_t(j));
        if (a.value != b.value)
            return a.value < b.value ? TIndexOrder::Less : TIndexOrder::Greater;
        if (a.origin != b.origin)
            return a.origin < b.origin ? TIndexOrder::Less : TIndexOrder::Greater;
        return TIndexOrder::Same;
    }
    void ExchangeIndexes(int32_t i, int32_t j) override { std::swap(FV.at(size_t(i)), FV.at(size_t(j))); }

private:
    std::vector<TEntry>& FV;
};

// Reference result: a standard stable sort by value alone keeps equal values in origin order, the
// same order Compare gives with its tie-break on.
std::vector<TEntry> StableSorted(std::vector<TEntry> v)
{
    std::stable_sort(v.begin(), v.end(), [](const TEntry& a, const TEntry& b) { return a.value < b.value; });
    return v;
}

// range sets how many duplicates appear: with range 1 every value is 0, while range 1000 over 17
// items gives few repeats.
std::vector<int> RandomValues(std::mt19937& rng, size_t n, int range)
{
    std::vector<int> out(n);
    for (int& x : out)
        x = int(rng() % unsigned(range));
    return out;
}

} // namespace

// With the origin as tie-break the order is total, so both sorts must give
// exactly what a stable sort by value gives; without it, the values must
// still come out in order and nothing may be lost or doubled.
TEST(TSorter, SortsRandomInputWithManyDuplicatesLikeAStableSort)
{
    std::mt19937 rng(42);
    // Sizes 0, 1 and 2 cover the trivial lists; for n = 0 the bound n - 1 is -1, an empty range
    // for SortIndexRange.
    for (size_t n : {0, 1, 2, 3, 5, 17, 100, 1000, 4096}) {
        for (int range : {1, 2, 5, 1000}) {
            const std::vector<TEntry> input = Entries(RandomValues(rng, n, range));
            const std::vector<TEntry> want = StableSorted(input);
            SCOPED_TRACE("n=" + std::to_string(n) + " range=" + std::to_string(range));

            RefPtr<TVectorSorter> sorter = MakeRef<TVectorSorter>();
            sorter->v = input;
            sorter->Sort();
            EXPECT_EQ(sorter->v, want);

            std::vector<TEntry> viaInterface = input;
            TVectorSortable sortable(viaInterface);
            SortIndexRange(sortable, 0, int32_t(n) - 1);
            EXPECT_EQ(viaInterface, want);

            // Without the tie-break only the value order can be checked; sorting afterwards by
            // origin must restore the input, which proves the result is a permutation.
            sorter->v = input;
            sorter->tieBreak = false;
            sorter->Sort();
            EXPECT_TRUE(std::is_sorted(sorter->v.begin(), sorter->v.end(),
                                       [](const TEntry& a, const TEntry& b) { return a.value < b.value; }));
            std::sort(sorter->v.begin(), sorter->v.end(),
                      [](const TEntry& a, const TEntry& b) { return a.origin < b.origin; });
            EXPECT_EQ(sorter->v, input);
        }
    }
}

TEST(TSorter, SortRangeTouchesOnlyItsRangeAndClampsToTheList)
{
    std::mt19937 rng(7);
    const std::vector<TEntry> input = Entries(RandomValues(rng, 50, 10));
    RefPtr<TVectorSorter> sorter = MakeRef<TVectorSorter>();

    // A table view keeps its trailing input row last.
    sorter->v = input;
    // SortRange bounds are inclusive: 0 to 48 sorts every item but index 49, which must stay where
    // it was.
    sorter->SortRange(0, 48);
    std::vector<TEntry> want = input;
    std::stable_sort(want.begin(), want.end() - 1, [](const TEntry& a, const TEntry& b) { return a.value < b.value; });
    EXPECT_EQ(sorter->v, want);

    sorter->v = input;
    // Indices 10 to 20 inclusive are 11 items, hence begin() + 21 as the end of the reference
    // range.
    sorter->SortRange(10, 20);
    want = input;
    std::stable_sort(want.begin() + 10, want.begin() + 21,
                     [](const TEntry& a, const TEntry& b) { return a.value < b.value; });
    EXPECT_EQ(sorter->v, want);

    sorter->v = input;
    // Bounds outside the list are clamped, so -5 to 500 on 50 items sorts everything.
    sorter->SortRange(-5, 500);
    EXPECT_EQ(sorter->v, StableSorted(input));

    // Empty and reversed ranges do nothing.
    std::vector<TEntry> untouched = input;
    TVectorSortable sortable(untouched);
    // A one-item range and a reversed one (40 to 2) must both leave the vector unchanged.
    SortIndexRange(sortable, 30, 30);
    SortIndexRange(sortable, 40, 2);
    EXPECT_EQ(untouched, input);
}

// Correctness on the inputs that break a naive quicksort; the speed is the
// benchmark's business.
TEST(TSorter, SortsLargeOrderedAndUniformInputs)
{
    const size_t n = 100000;
    std::vector<std::vector<int>> inputs(4, std::vector<int>(n));
    for (size_t i = 0; i < n; ++i) {
        inputs[0][i] = int(i);                                 // sorted
        inputs[1][i] = int(n - i);                             // reversed
        inputs[2][i] = 7;                                      // all equal
        // Organ pipe rises to n / 2 and falls again: ..., 49999, 50000, 49999, ...
        inputs[3][i] = int(i < n / 2 ? i : n - i);             // organ pipe
    }
    for (size_t k = 0; k < inputs.size(); ++k) {
        RefPtr<TVectorSorter> sorter = MakeRef<TVectorSorter>();
        sorter->v = Entries(inputs[k]);
        // The expected result is taken from the unsorted entries, before Sort changes them.
        const std::vector<TEntry> want = StableSorted(sorter->v);
        sorter->Sort();
        EXPECT_EQ(sorter->v, want) << "input " << k;
    }
}

// A comparison that is no order at all must neither leave the range nor hang,
// and must still only permute.
TEST(TSorter, InconsistentComparisonStaysInRange)
{
    std::mt19937 rng(3);
    // Always less, always greater, and a random answer that ignores both indices.
    const std::vector<std::function<int(int, int)>> broken = {
        [](int, int) { return -1; },
        [](int, int) { return 1; },
        [&rng](int, int) { return int(rng() % 3) - 1; },
    };
    for (size_t k = 0; k < broken.size(); ++k) {
        RefPtr<TVectorSorter> sorter = MakeRef<TVectorSorter>();
        const std::vector<TEntry> input = Entries(RandomValues(rng, 300, 50));
        sorter->v = input;
        sorter->replacement = broken[k];
        // An index outside the vector throws from at() in Compare or Exchange, so no throw means
        // the sort stayed inside the range and returned.
        ASSERT_NO_THROW(sorter->SortRange(0, 299)) << "comparison " << k;
        std::sort(sorter->v.begin(), sorter->v.end(), [](const TEntry& a, const TEntry& b) { return a.origin < b.origin; });
        EXPECT_EQ(sorter->v, input) << "comparison " << k;
    }
}

TEST(TSorter, FindGivesTheMatchOrTheInsertionPoint)
{
    struct TCase {
        std::string items;
        char key;
        bool found;
        int index;
    };
    // Each string's characters are the sorted items; index is the match or, for an absent key,
    // where it would be inserted. For abbbc and key b the expected index is 2, the middle of the
    // run, not its first member.
    const TCase cases[] = {
        {"", 'c', false, 0},
        {"b", 'a', false, 0}, {"b", 'b', true, 0}, {"b", 'c', false, 1},
        {"bd", 'a', false, 0}, {"bd", 'b', true, 0}, {"bd", 'c', false, 1},
        {"bd", 'd', true, 1}, {"bd", 'e', false, 2},
        {"bdfhj", 'a', false, 0}, {"bdfhj", 'c', false, 1}, {"bdfhj", 'f', true, 2},
        {"bdfhj", 'g', false, 3}, {"bdfhj", 'j', true, 4}, {"bdfhj", 'k', false, 5},
        {"abbbc", 'b', true, 2},
    };
    for (const TCase& c : cases) {
        RefPtr<TVectorSorter> sorter = MakeRef<TVectorSorter>();
        for (char ch : c.items)
            sorter->v.push_back({ch, 0});
        const int key = c.key;
        int32_t index = -99;
        EXPECT_EQ(sorter->Find(&key, index), c.found) << c.items << " / " << c.key;
        EXPECT_EQ(index, c.index) << c.items << " / " << c.key;

        // A range reaching past the list is clamped to it.
        index = -99;
        // The -4 and 1000 bounds reach past the list on both sides; once clamped the search must
        // agree with Find.
        EXPECT_EQ(sorter->FindInRange(&key, -4, index, 1000), c.found);
        EXPECT_EQ(index, c.index);
    }
}

// On random sorted lists with duplicates: found exactly when present, a match
// points at an equal item, and an absent key gets the only valid insertion point.
TEST(TSorter, FindAgreesWithLowerAndUpperBound)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        // Lengths 0 to 39 with values 0 to 19; keys -1 and 20 lie outside every value, probing
        // both ends.
        std::vector<int> values = RandomValues(rng, rng() % 40, 20);
        std::sort(values.begin(), values.end());
        RefPtr<TVectorSorter> sorter = MakeRef<TVectorSorter>();
        sorter->v = Entries(values);
        for (int key = -1; key <= 20; ++key) {
            const int lower = int(std::lower_bound(values.begin(), values.end(), key) - values.begin());
            const int upper = int(std::upper_bound(values.begin(), values.end(), key) - values.begin());
            int32_t index = -1;
            const bool found = sorter->Find(&key, index);
            // The key is present exactly when lower_bound and upper_bound differ; a match may land
            // anywhere in [lower, upper), while a miss must report lower, the single insertion
            // point that keeps the list sorted.
            ASSERT_EQ(found, lower != upper) << "key " << key;
            if (found) {
                ASSERT_GE(index, lower);
                ASSERT_LT(index, upper);
            } else {
                ASSERT_EQ(index, lower);
            }
        }
    }
}
