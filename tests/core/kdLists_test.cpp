/*
 * Tests TList, a list of TRefObject pointers: how its capacity grows, how bad counts and indices
 * are refused, when items are released, and how it compares with std::vector under random
 * operations. TCountedItem counts its disposals in GListItemsDisposed, which the tests reset
 * before reading, to show which list operations release an item and which only drop it.
 */
#include "kdLists.h"
#include "wpExceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Counts TCountedItem disposals across all tests; a test that reads it sets it to 0 first.
int GListItemsDisposed = 0;

class TCountedItem : public TRefObject {
public:
    KD_CLASS(TCountedItem)
    void Dispose() override
    {
        ++GListItemsDisposed;
        TRefObject::Dispose();
    }
};

} // namespace

TEST(TList, CapacityGrowsInSmallStepsThenDoubles)
{
    RefPtr<TList> list = MakeRef<TList>();
    std::vector<int32_t> seen{list->Capacity()};
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(list->Add(nullptr), i);
        if (list->Capacity() != seen.back())
            seen.push_back(list->Capacity());
    }
    // Capacity goes 4, 8, 12, then grows by 16 up to 76, then doubles. For example, the 13th Add
    // at capacity 12 grows to 28, and the 77th at 76 grows to 152.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 4, 8, 12, 28, 44, 60, 76, 152, 304, 608}));

    // GrowBy grows through the same steps; SetCount to exactly the count asked.
    RefPtr<TList> other = MakeRef<TList>();
    EXPECT_TRUE(other->GrowBy(13));
    EXPECT_EQ(other->Capacity(), 28);
    // SetCount past the capacity grows to exactly the count asked: 29, not the next step.
    other->SetCount(29);
    EXPECT_EQ(other->Capacity(), 29);
}

TEST(TList, CountLimitsAndBadArgumentsAreRefused)
{
    RefPtr<TList> list = MakeRef<TList>();
    // GrowBy refuses a count that is not positive or that reaches MaxCount. SetCount ignores -1
    // and MaxCount, leaving count and capacity at 0.
    EXPECT_FALSE(list->GrowBy(0));
    EXPECT_FALSE(list->GrowBy(-1));
    EXPECT_FALSE(list->GrowBy(TList::MaxCount));
    list->SetCount(-1);
    list->SetCount(TList::MaxCount);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->Capacity(), 0);

    TCountedItem a;
    // Insert accepts only indices from 0 to Count.
    EXPECT_FALSE(list->Insert(-1, &a));
    EXPECT_FALSE(list->Insert(1, &a));
    EXPECT_TRUE(list->Insert(0, &a));
    // Get out of range gives null, and Delete out of range is ignored.
    for (int32_t bad : {-1, 1, 1000})
        EXPECT_EQ(list->Get(bad), nullptr);
    list->Delete(-1);
    list->Delete(1);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Last(), &a);
    // ClearNoRelease empties the list without releasing a, which lives on the stack and must not
    // be released.
    list->ClearNoRelease();
    EXPECT_EQ(list->Last(), nullptr);
}

TEST(TList, BadPutIndexIsAnAssertion)
{
    TReportRecorder rec;
    RefPtr<TList> list = MakeRef<TList>();
    list->SetCount(2);
    // Unlike Get and Delete, these four calls each throw EAbort and leave one report, so the
    // recorder holds exactly four.
    EXPECT_THROW(list->Put(2, nullptr), EAbort);
    EXPECT_THROW(list->Put(-1, nullptr), EAbort);
    EXPECT_THROW(list->PutGrow(-1, nullptr), EAbort);
    EXPECT_THROW(list->Exchange(0, 2), EAbort);
    EXPECT_EQ(rec.Entries().size(), 4u);
    EXPECT_TRUE(rec.Contains("Asseertion with message: 'TList.Put: index 2 out of bounds"));

    // PutGrow past the end grows the list to index + 1.
    TCountedItem a;
    // PutGrow at index 6 on a list of 2 grows the count to 7 and fills the new entries with null.
    list->PutGrow(6, &a);
    EXPECT_EQ(list->Count(), 7);
    EXPECT_EQ(list->Get(6), &a);
    EXPECT_EQ(list->Get(5), nullptr);
    list->ClearNoRelease();
}

TEST(TList, ShrinkDropsWithoutReleasingAndClearReleasesOnce)
{
    GListItemsDisposed = 0;
    RefPtr<TList> list = MakeRef<TList>();
    std::vector<TCountedItem*> items;
    for (int i = 0; i < 5; ++i) {
        items.push_back(new TCountedItem);
        // Each new item starts with one reference, and the list takes it over without adding its
        // own.
        list->Add(items.back());
    }
    // Shrinking drops items 3 and 4 without releasing them, and growing back fills those places
    // with null, not the old items.
    list->SetCount(3);
    EXPECT_EQ(GListItemsDisposed, 0);
    list->SetCount(5);
    EXPECT_EQ(list->Get(3), nullptr);
    EXPECT_EQ(list->Get(4), nullptr);

    // The dropped two are ours again; the list holds one reference to each of
    // the other three, and one more entry that is nil.
    items[3]->Release();
    items[4]->Release();
    EXPECT_EQ(GListItemsDisposed, 2);
    // The extra reference keeps item 0 alive through Clear. Clear releases items 0 to 2 once each,
    // so items 1 and 2 are disposed and the count reaches 4.
    items[0]->AddRef();  // survives the Clear with one reference left
    list->Clear();
    EXPECT_EQ(GListItemsDisposed, 4);
    EXPECT_EQ(items[0]->RefCount(), 1);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->Capacity(), 0);
    items[0]->Release();
    EXPECT_EQ(GListItemsDisposed, 5);

    // Freeing a list never touches its items.
    GListItemsDisposed = 0;
    TCountedItem* kept = new TCountedItem;
    RefPtr<TList> gone = MakeRef<TList>();
    gone->Add(kept);
    // Freeing the list leaves kept undisposed, so it is released by hand.
    gone.reset();
    EXPECT_EQ(GListItemsDisposed, 0);
    kept->Release();
}

// Random operations against a plain vector; growing through SetCount after a
// shrink or a delete shows that no stale entry was left above the count.
TEST(TList, BehavesLikeAVectorUnderRandomOperations)
{
    std::vector<TCountedItem*> pool;
    for (int i = 0; i < 8; ++i)
        pool.push_back(new TCountedItem);
    // A fixed seed makes each run the same, so a failure can be replayed.
    std::mt19937 rng(151);
    RefPtr<TList> list = MakeRef<TList>();
    std::vector<TRefObject*> model;
    // About a quarter of the picks are null, so Pack and IndexOf of null are tested too.
    auto pick = [&] { return rng() % 4 == 0 ? nullptr : pool[rng() % pool.size()]; };
    // Indices range from 2 below 0 to 2 past the end, so out-of-range calls are hit often.
    auto index = [&](int spread) { return int32_t(rng() % (model.size() + 2 * spread)) - spread; };

    for (int step = 0; step < 4000; ++step) {
        const int32_t i = index(2);
        const int32_t n = int32_t(model.size());
        switch (rng() % 8) {
        case 0: {
            TRefObject* item = pick();
            EXPECT_EQ(list->Add(item), n);
            model.push_back(item);
            break;
        }
        case 1: {
            TRefObject* item = pick();
            const bool ok = i >= 0 && i <= n;
            EXPECT_EQ(list->Insert(i, item), ok);
            if (ok)
                model.insert(model.begin() + i, item);
            break;
        }
        case 2:
            list->Delete(i);
            if (i >= 0 && i < n)
                model.erase(model.begin() + i);
            break;
        case 3: {
            TRefObject* got = list->Extract(i);
            TRefObject* want = i >= 0 && i < n ? model[size_t(i)] : nullptr;
            EXPECT_EQ(got, want);
            if (i >= 0 && i < n)
                model.erase(model.begin() + i);
            break;
        }
        case 4:
            if (n > 1) {
                const int32_t a = int32_t(rng() % size_t(n)), b = int32_t(rng() % size_t(n));
                list->Exchange(a, b);
                std::swap(model[size_t(a)], model[size_t(b)]);
            }
            break;
        case 5:
            if (rng() % 8 == 0) {
                list->Pack();
                std::erase(model, nullptr);
            }
            break;
        case 6: {
            const int32_t c = int32_t(rng() % 40);
            list->SetCount(c);
            model.resize(size_t(c), nullptr);
            break;
        }
        case 7: {
            TRefObject* item = pick();
            const int32_t want = int32_t(std::find(model.begin(), model.end(), item) - model.begin());
            EXPECT_EQ(list->IndexOf(item), want == n ? -1 : want);
            break;
        }
        }
        ASSERT_EQ(list->Count(), int32_t(model.size())) << "step " << step;
        for (int32_t k = 0; k < list->Count(); ++k)
            ASSERT_EQ(list->Get(k), model[size_t(k)]) << "step " << step << " entry " << k;
        ASSERT_LE(list->Count(), list->Capacity());
    }
    // The pool holds the only reference to each item, so the list is emptied without releasing,
    // and each item is released once below.
    list->ClearNoRelease();
    for (TCountedItem* item : pool)
        item->Release();
}
