#pragma once
// TList: the library's array of object pointers.
//
// Ownership: the list holds plain, borrowed pointers. Adding, inserting,
// putting, deleting, extracting, shrinking and destroying the list never
// touch the reference counts of the items. Clear is the one exception: it
// releases one reference per non-nil entry, so a caller that means to end
// with Clear hands the list one reference per entry it adds (for example
// `list->Add(MakeRef<T>().detach())`). ClearNoRelease empties the list
// without that.
//
// The array length is the capacity; it grows in small steps first and then
// doubles (see GrowBy). Entries at and above the count are always nil.

#include "SysObj2.h"

#include <cstdint>
#include <vector>

class TList : public TRefObject {
public:
    KD_CLASS(TList)

    // The count stays below this (0x7FFFFFF).
    static constexpr int32_t MaxCount = 0x7FFFFFF;

    TList() = default;

    // Slot 1: stores item at index, growing the list to index + 1 first when
    // the index is at or past the count. A negative index (or a growth past
    // the count limit) is an assertion. The old item is not released.
    virtual void PutGrow(int32_t index, TRefObject* item);

    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return int32_t(FItems.size()); }

    // Releases every non-nil item once (see the header comment), then empties
    // the list as ClearNoRelease. An exception out of an item's release is
    // passed on after the other items were released.
    void Clear();
    // Empties the array (capacity 0) and sets the count to 0; items untouched.
    void ClearNoRelease();

    // Ignored when n equals the count, is negative or exceeds MaxCount - 1.
    // Grows the array to exactly n when shorter; a shrink sets the dropped
    // entries to nil without releasing them.
    void SetCount(int32_t n);
    // Adds n nil entries; false when n <= 0 or the count would reach MaxCount.
    bool GrowBy(int32_t n);

    // The item, nil when index is outside 0..Count()-1.
    TRefObject* Get(int32_t index) const;
    // Replaces without releasing the old item; an index outside
    // 0..Count()-1 is an assertion.
    void Put(int32_t index, TRefObject* item);

    // Appends; returns the index, or -1 when the list cannot grow.
    int32_t Add(TRefObject* item);
    // 0 <= index <= Count(), else false (also false at the count limit).
    bool Insert(int32_t index, TRefObject* item);
    // Removes the entry (not released); ignored out of range.
    void Delete(int32_t index);
    // Get then Delete: the item comes back to the caller, not released.
    TRefObject* Extract(int32_t index);

    // First index holding this very object, -1 when absent.
    int32_t IndexOf(const TRefObject* item) const;
    TRefObject* Last() const { return Get(FCount - 1); }
    // Removes the nil entries, keeping the order of the others.
    void Pack();
    // Swaps two entries; an index out of range is an assertion and changes nothing.
    void Exchange(int32_t i, int32_t j);

protected:
    ~TList() override = default;

private:
    void GrowCapacity(int32_t needed);

    std::vector<TRefObject*> FItems;  // size() is the capacity
    int32_t FCount = 0;
};
