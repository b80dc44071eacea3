// Sorting 100 000 items through the library's sorters: ordered, random and
// organ-pipe input, plus the string list's own comparison.
#include "kdSort.h"
#include "kdSort2.h"
#include "kdStrings.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// The length of every input, and the value range of the random input.
constexpr int kCount = 100000;

enum TShape { Ordered = 0, Random = 1, OrganPipe = 2 };

std::vector<int> Input(int shape)
{
    std::vector<int> v(kCount);
    std::mt19937 rng(1);
    for (int i = 0; i < kCount; ++i)
        v[size_t(i)] = shape == Ordered ? i : shape == Random ? int(rng() % kCount) : (i < kCount / 2 ? i : kCount - i);
    return v;
}

class TIntSorter : public TSorter {
public:
    KD_CLASS(TIntSorter)
    std::vector<int> v;
    int32_t GetCount() const override { return int32_t(v.size()); }
    // Returns -1, 0 or 1 as the difference of two comparisons, which cannot overflow the way
    // subtracting the values could.
    int32_t Compare(int32_t i, int32_t j) const override { return (v[size_t(i)] > v[size_t(j)]) - (v[size_t(i)] < v[size_t(j)]); }
    int32_t CompareKey(const void* key, int32_t i) const override
    {
        // The key points at an int. The result is the key's order against element i.
        const int k = *static_cast<const int*>(key);
        return (k > v[size_t(i)]) - (k < v[size_t(i)]);
    }
    // Swaps the values themselves, so v ends up sorted.
    void Exchange(int32_t i, int32_t j) override { std::swap(v[size_t(i)], v[size_t(j)]); }
};

class TIntSortable : public IIndexSortable {
public:
    std::vector<int> v;
    TIndexOrder CompareIndexes(int32_t i, int32_t j) override
    {
        // Maps the two comparisons onto the three TIndexOrder values. Equal ints give Same.
        return v[size_t(i)] < v[size_t(j)] ? TIndexOrder::Less
            : v[size_t(i)] > v[size_t(j)]  ? TIndexOrder::Greater
                                           : TIndexOrder::Same;
    }
    void ExchangeIndexes(int32_t i, int32_t j) override { std::swap(v[size_t(i)], v[size_t(j)]); }
};

void BM_TSorterSort(benchmark::State& state)
{
    const std::vector<int> input = Input(int(state.range(0)));
    RefPtr<TIntSorter> sorter = MakeRef<TIntSorter>();
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the unsorted input outside the timing, so each Sort starts from the same shape.
        sorter->v = input;
        state.ResumeTiming();
        sorter->Sort();
        benchmark::DoNotOptimize(sorter->v.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
// One run for each of the three shapes.
BENCHMARK(BM_TSorterSort)->Arg(Ordered)->Arg(Random)->Arg(OrganPipe)->Unit(benchmark::kMillisecond);

void BM_SortIndexRange(benchmark::State& state)
{
    const std::vector<int> input = Input(int(state.range(0)));
    TIntSortable sortable;
    for (auto _ : state) {
        state.PauseTiming();
        sortable.v = input;
        state.ResumeTiming();
        SortIndexRange(sortable, 0, kCount - 1);
        benchmark::DoNotOptimize(sortable.v.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_SortIndexRange)->Arg(Ordered)->Arg(Random)->Unit(benchmark::kMillisecond);

void BM_TStringListSort(benchmark::State& state)
{
    const std::vector<int> input = Input(int(state.range(0)));
    const bool insensitive = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Building the list of 100 000 strings is untimed. Only the SetSorted call is measured.
        RefPtr<TStringList> list = MakeRef<TStringList>();
        list->SetCaseInsensitive(insensitive);
        for (int x : input)
            list->Add(QStringLiteral("Item ") + QString::number(x));
        state.ResumeTiming();
        list->SetSorted(true);
        state.PauseTiming();
        // Releasing the list is left out of the timing as well.
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
// Each pair is {shape, case-insensitive}: the ordered input, then the random input compared with
// and without case.
BENCHMARK(BM_TStringListSort)->Args({Ordered, 0})->Args({Random, 0})->Args({Random, 1})->Unit(benchmark::kMillisecond);

} // namespace
