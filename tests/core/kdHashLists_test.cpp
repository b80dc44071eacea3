/*
 * Tests THashList, which files TKeyItem objects into a fixed number of buckets by a hash of the
 * key and keeps each bucket as a doubly linked chain. A subclass that hooks CreateItem and
 * ItemRemoved, together with global dispose counters, lets the tests see which items GetOrAdd
 * builds, which ones leave a chain, and what Clear or the release of the list frees. Chain walks a
 * bucket and checks its links as it goes.
 */
#include "kdHashLists.h"
#include "wpExceptions.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Each test that reads these counters resets them first; the Dispose overrides increment them
// before calling the base.
int GKeyItemsDisposed = 0;
int GPayloadDisposed = 0;

class TPayload : public TRefObject {
public:
    KD_CLASS(TPayload)
    void Dispose() override
    {
        ++GPayloadDisposed;
        TRefObject::Dispose();
    }
};

class TCountedKeyItem : public TKeyItem {
public:
    KD_CLASS(TCountedKeyItem)
    using TKeyItem::TKeyItem;
    void Dispose() override
    {
        ++GKeyItemsDisposed;
        TKeyItem::Dispose();
    }
};

class TRecordingHashList : public THashList {
public:
    KD_CLASS(TRecordingHashList)
    using THashList::THashList;
    QStringList removed;
    // Makes every item that GetOrAdd creates a TCountedKeyItem, so its disposal is counted.
    TKeyItem* CreateItem(THashItem* bucket, const QString& key) override { return new TCountedKeyItem(bucket, key); }
    // Records keys in removal order, then lets the base class do its own work.
    void ItemRemoved(TKeyItem* item) override
    {
        removed << item->Key();
        THashList::ItemRemoved(item);
    }
};

// Walks a bucket by Next, checking that each Prev points back, each Bucket is this bucket and Last
// is the final item; a null bucket gives an empty list.
QStringList Chain(const THashItem* bucket)
{
    QStringList keys;
    const TKeyItem* prev = nullptr;
    for (const TKeyItem* item = bucket ? bucket->First() : nullptr; item; item = item->Next()) {
        EXPECT_EQ(item->Prev(), prev) << item->Key().toStdString();
        EXPECT_EQ(item->Bucket(), bucket);
        keys << item->Key();
        prev = item;
    }
    EXPECT_EQ(bucket ? bucket->Last() : nullptr, prev);
    return keys;
}

} // namespace

TEST(THashList, HashUsesTheLowByteOfEachUnit)
{
    RefPtr<THashList> list = MakeRef<THashList>(1);
    // Expected values from the formula run in Python 3 over the UTF-16 units.
    struct TCase {
        QString key;
        uint32_t hash;
    };
    const TCase cases[] = {
        {QString(), 0},
        {QStringLiteral("AB"), 0x452},
        {QStringLiteral("TCommandsStorage"), 0xEA54635},
        {QStringLiteral("Жаба key"), 0x3427059},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(list->HashOf(c.key), c.hash) << c.key.toStdString();
    // U+0141 and U+0142 have low bytes 0x41 and 0x42, the units of "AB", so both keys hash alike.
    EXPECT_EQ(list->HashOf(QStringLiteral("\u0141\u0142")), list->HashOf(QStringLiteral("AB")));
}

TEST(THashList, BucketCountIsAtLeastOneAndBucketsComeOnFirstUse)
{
    // Zero and negative counts are raised to one bucket.
    EXPECT_EQ(MakeRef<THashList>(0)->BucketCount(), 1);
    EXPECT_EQ(MakeRef<THashList>(-7)->BucketCount(), 1);

    // "AB" hashes to 0x452: with that many buckets it lands in bucket 0.
    RefPtr<THashList> list = MakeRef<THashList>(0x452);
    EXPECT_EQ(list->BucketCount(), 0x452);
    // A bucket is allocated only when a key first lands in it.
    EXPECT_EQ(list->BucketAt(0), nullptr);
    TKeyItem* ab = list->GetOrAdd(QStringLiteral("AB"));
    ASSERT_NE(list->BucketAt(0), nullptr);
    EXPECT_EQ(ab->Bucket(), list->BucketAt(0));
    TKeyItem* ac = list->GetOrAdd(QStringLiteral("AC"));
    // "AC" lands in the next bucket, and bucket 2, never used, stays null.
    EXPECT_EQ(ac->Bucket(), list->BucketAt(1));
    EXPECT_EQ(list->BucketAt(2), nullptr);
    // Indexes outside 0..count-1 give null rather than failing.
    EXPECT_EQ(list->BucketAt(-1), nullptr);
    EXPECT_EQ(list->BucketAt(0x452), nullptr);
}

TEST(THashList, GetOrAddCreatesOnceAndFindsByExactKey)
{
    RefPtr<THashList> list = MakeRef<THashList>(7);
    bool created = false;
    TKeyItem* a = list->GetOrAdd(QStringLiteral("alpha"), created);
    EXPECT_TRUE(created);
    EXPECT_EQ(list->GetOrAdd(QStringLiteral("alpha"), created), a);
    EXPECT_FALSE(created);
    EXPECT_EQ(a->Key(), QStringLiteral("alpha"));

    TKeyItem* found = nullptr;
    EXPECT_TRUE(list->Find(QStringLiteral("alpha"), found));
    EXPECT_EQ(found, a);
    // Lookup compares keys exactly, case included, and a miss also sets found to null.
    EXPECT_FALSE(list->Find(QStringLiteral("Alpha"), found));
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(list->Contains(QStringLiteral("alph")));
    EXPECT_TRUE(list->Contains(QStringLiteral("alpha")));
    // Keys that differ only above the low byte share a hash, not an item.
    TKeyItem* other = list->GetOrAdd(QStringLiteral("\u0161lpha"));
    EXPECT_NE(other, a);
    EXPECT_EQ(other->Bucket(), a->Bucket());
}

// The one-entry cache must never answer from a chain that has changed.
TEST(THashList, LinkingAndUnlinkingRefreshTheLookupCache)
{
    RefPtr<TRecordingHashList> list = MakeRef<TRecordingHashList>(1);
    const QString x = QStringLiteral("x");

    // Absent key cached, then an item made directly for it.
    EXPECT_FALSE(list->Contains(x));
    // The item links itself into its bucket on construction, bypassing GetOrAdd, and Find must see
    // it even though the absence of x was just looked up.
    TKeyItem* direct = new TKeyItem(list->GetBucket(list->HashOf(x)), x);
    TKeyItem* found = nullptr;
    EXPECT_TRUE(list->Find(x, found));
    EXPECT_EQ(found, direct);

    // Cached item released: gone from the chain, from the cache, and told.
    direct->Release();
    EXPECT_FALSE(list->Find(x, found));
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(list->removed, QStringList{x});

    bool created = false;
    // The key is absent again, so GetOrAdd builds a new item.
    TKeyItem* again = list->GetOrAdd(x, created);
    EXPECT_TRUE(created);
    EXPECT_TRUE(list->Find(x, found));
    EXPECT_EQ(found, again);
}

TEST(THashList, ChainsKeepInsertionOrderAcrossRemovals)
{
    RefPtr<TRecordingHashList> list = MakeRef<TRecordingHashList>(1);
    for (const char* k : {"a", "b", "c", "d"})
        list->GetOrAdd(QString::fromLatin1(k));
    THashItem* bucket = list->BucketAt(0);
    EXPECT_EQ(Chain(bucket), (QStringList{"a", "b", "c", "d"}));

    TKeyItem* b = nullptr;
    ASSERT_TRUE(list->Find(QStringLiteral("b"), b));
    b->Release();
    TKeyItem* d = nullptr;
    ASSERT_TRUE(list->Find(QStringLiteral("d"), d));
    d->Release();
    // A re-added key goes to the end of the chain, not back to its old place.
    list->GetOrAdd(QStringLiteral("b"));
    EXPECT_EQ(Chain(bucket), (QStringList{"a", "c", "b"}));
    TKeyItem* a = nullptr;
    ASSERT_TRUE(list->Find(QStringLiteral("a"), a));
    a->Release();
    EXPECT_EQ(Chain(bucket), (QStringList{"c", "b"}));
    // ItemRemoved sees b, d and a in the order they were released.
    EXPECT_EQ(list->removed, (QStringList{"b", "d", "a"}));
}

TEST(THashList, ClearFreesKeyedItemsAndOptionallyTheirContents)
{
    // Runs once without and once with the release of the items' contents.
    for (bool releaseItems : {false, true}) {
        GKeyItemsDisposed = 0;
        GPayloadDisposed = 0;
        RefPtr<TRecordingHashList> list = MakeRef<TRecordingHashList>(3);
        TPayload* payload = new TPayload;
        // The payload is added to k1's item, and Clear frees it only when asked to.
        list->GetOrAdd(QStringLiteral("k1"))->Add(payload);
        list->GetOrAdd(QStringLiteral("k2"));
        list->GetOrAdd(QStringLiteral("k3"));

        list->Clear(releaseItems);
        // All three keyed items are disposed in both passes, and the bucket count stays the same.
        EXPECT_EQ(GKeyItemsDisposed, 3);
        EXPECT_EQ(GPayloadDisposed, releaseItems ? 1 : 0);
        EXPECT_FALSE(list->Contains(QStringLiteral("k1")));
        EXPECT_EQ(list->BucketCount(), 3);
        // Without release the payload outlives Clear, so the test drops it here.
        if (!releaseItems)
            payload->Release();
    }
}

TEST(THashList, FreeingTheListFreesItsItemsButNotOnesStillReferenced)
{
    GKeyItemsDisposed = 0;
    RefPtr<TRecordingHashList> list = MakeRef<TRecordingHashList>(5);
    list->GetOrAdd(QStringLiteral("one"));
    // A second reference keeps "two" alive after the list is gone.
    RefPtr<TKeyItem> kept(list->GetOrAdd(QStringLiteral("two")));
    list.reset();
    EXPECT_EQ(GKeyItemsDisposed, 1);
    ASSERT_TRUE(kept);
    // The surviving item is unlinked: it has no bucket but keeps its key.
    EXPECT_EQ(kept->Bucket(), nullptr);
    EXPECT_EQ(kept->Key(), QStringLiteral("two"));
    kept.reset();
    EXPECT_EQ(GKeyItemsDisposed, 2);
}

TEST(THashList, KeyedItemWithoutBucketIsAnAssertion)
{
    TReportRecorder rec;
    // Building an item with no bucket is reported through the assertion handler, which
    // TReportRecorder captures, and throws EAbort.
    EXPECT_THROW(new TKeyItem(nullptr, QStringLiteral("k")), EAbort);
    EXPECT_TRUE(rec.Contains("TKeyItem: no bucket"));
}
