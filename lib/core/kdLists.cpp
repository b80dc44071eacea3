/*
 * Stores the items in a vector whose size is the capacity, kept apart from the count. Every method
 * that lowers the count sets the freed entries back to nil, so growing only has to raise the
 * count. Add, Insert and PutGrow grow through GrowBy, which checks the count limit before
 * GrowCapacity enlarges the array.
 */
#include "kdLists.h"

#include "wpExceptions.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace {

std::string IndexMessage(const char* op, int32_t index, int32_t count)
{
    return std::string("TList.") + op + ": index " + std::to_string(index) + " out of bounds (count "
        + std::to_string(count) + ")";
}

} // namespace

void TList::Clear()
{
    // Take the array out first: an item's release may run code that uses
    // this list again, and it must then see an empty list.
    std::vector<TRefObject*> items;
    items.swap(FItems);
    const int32_t count = FCount;
    FCount = 0;

    // Only the first exception is kept and rethrown after the loop, so one failing release does
    // not stop the others; later exceptions are dropped.
    std::exception_ptr first;
    for (int32_t i = 0; i < count; ++i) {
        if (!items[size_t(i)])
            continue;
        try {
            items[size_t(i)]->Release();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void TList::ClearNoRelease()
{
    std::vector<TRefObject*>().swap(FItems);
    FCount = 0;
}

void TList::GrowCapacity(int32_t needed)
{
    // Held in 64 bits so doubling cannot overflow before the clamp. Starting from 0, a need of 70
    // steps through 4, 8, 12 (below 9: +4), then 28, 44, 60 (below 65: +16), then 76.
    int64_t capacity = int64_t(FItems.size());
    if (capacity >= needed)
        return;
    while (capacity < needed) {
        if (capacity < 65)
            capacity += capacity < 9 ? 4 : 16;
        else
            capacity *= 2;
    }
    // Doubling may overshoot the count limit by far; the array never needs more.
    capacity = std::min<int64_t>(capacity, MaxCount);
    FItems.resize(size_t(capacity), nullptr);
}

void TList::SetCount(int32_t n)
{
    if (n == FCount || n < 0 || n > MaxCount - 1)
        return;
    if (n > int32_t(FItems.size()))
        FItems.resize(size_t(n), nullptr);
    if (n < FCount)
        std::fill(FItems.begin() + n, FItems.begin() + FCount, nullptr);
    FCount = n;
}

bool TList::GrowBy(int32_t n)
{
    // Summed in 64 bits so a large n cannot wrap past the limit check; the count therefore stays
    // at most MaxCount - 1.
    if (n <= 0 || int64_t(FCount) + n >= MaxCount)
        return false;
    GrowCapacity(FCount + n);
    FCount += n;
    return true;
}

TRefObject* TList::Get(int32_t index) const
{
    if (index < 0 || index >= FCount)
        return nullptr;
    return FItems[size_t(index)];
}

void TList::Put(int32_t index, TRefObject* item)
{
    KD_ASSERT(index >= 0 && index < FCount, IndexMessage("Put", index, FCount));
    FItems[size_t(index)] = item;
}

void TList::PutGrow(int32_t index, TRefObject* item)
{
    KD_ASSERT(index >= 0, IndexMessage("PutGrow", index, FCount));
    // An index at or past the count grows the list to index + 1 entries: index 5 with count 2 adds
    // four nil entries.
    if (index >= FCount)
        KD_ASSERT(GrowBy(index + 1 - FCount), IndexMessage("PutGrow", index, FCount));
    FItems[size_t(index)] = item;
}

int32_t TList::Add(TRefObject* item)
{
    if (!GrowBy(1))
        return -1;
    FItems[size_t(FCount - 1)] = item;
    return FCount - 1;
}

bool TList::Insert(int32_t index, TRefObject* item)
{
    if (index < 0 || index > FCount)
        return false;
    if (!GrowBy(1))
        return false;
    // GrowBy has already raised the count, so the last slot is the nil one the shift fills, and
    // the entries from index onward move up by one.
    std::move_backward(FItems.begin() + index, FItems.begin() + FCount - 1, FItems.begin() + FCount);
    FItems[size_t(index)] = item;
    return true;
}

void TList::Delete(int32_t index)
{
    if (index < 0 || index >= FCount)
        return;
    std::move(FItems.begin() + index + 1, FItems.begin() + FCount, FItems.begin() + index);
    --FCount;
    // Clears the slot the shift vacated, so entries past the count stay nil.
    FItems[size_t(FCount)] = nullptr;
}

TRefObject* TList::Extract(int32_t index)
{
    TRefObject* item = Get(index);
    Delete(index);
    return item;
}

int32_t TList::IndexOf(const TRefObject* item) const
{
    for (int32_t i = 0; i < FCount; ++i)
        if (FItems[size_t(i)] == item)
            return i;
    return -1;
}

void TList::Pack()
{
    // std::remove keeps the order of the non-nil entries; the leftover tail is set back to nil
    // below.
    const auto end = std::remove(FItems.begin(), FItems.begin() + FCount, nullptr);
    const int32_t count = int32_t(end - FItems.begin());
    std::fill(end, FItems.begin() + FCount, nullptr);
    FCount = count;
}

void TList::Exchange(int32_t i, int32_t j)
{
    // Both checked before anything moves, so a bad index loses no entry.
    KD_ASSERT(i >= 0 && i < FCount, IndexMessage("Exchange", i, FCount));
    KD_ASSERT(j >= 0 && j < FCount, IndexMessage("Exchange", j, FCount));
    TRefObject* a = Get(i);
    Put(i, Get(j));
    Put(j, a);
}
