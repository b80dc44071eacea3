#include "kdHashLists.h"

#include "kdHashUtils.h"

#include "wpExceptions.h"

#include <exception>
#include <string>

// ---------------------------------------------------------------------------
// THashItem

void THashItem::Clear(bool releaseItems)
{
    while (TKeyItem* item = FFirst) {
        if (releaseItems)
            item->Clear();
        // Out of the chain before the release, so the loop moves on even when
        // somebody else keeps the item alive.
        item->Unlink();
        item->Release();
    }
}

void THashItem::ClearQuietly() noexcept
{
    // Each round unlinks at least one item before anything can throw, so
    // this ends.
    for (;;) {
        try {
            Clear(false);
            return;
        } catch (const std::exception& e) {
            ReportAssertion(std::string("THashItem.Clear: ") + e.what(), "kdHashLists", __LINE__);
        } catch (...) {
            ReportAssertion("THashItem.Clear: unknown exception", "kdHashLists", __LINE__);
        }
    }
}

void THashItem::Dispose()
{
    ClearQuietly();  // a release path: report, never throw
    FOwner = nullptr;
    TRefObject::Dispose();
}

// ---------------------------------------------------------------------------
// TKeyItem

TKeyItem::TKeyItem(THashItem* bucket, const QString& key) : FKey(key)
{
    KD_ASSERT(bucket != nullptr, "TKeyItem: no bucket");
    TKeyItem* last = bucket->FLast;
    KD_ASSERT(last ? last->FNext == nullptr && last->FBucket == bucket : bucket->FFirst == nullptr,
              "TKeyItem: broken chain");
    FBucket = bucket;
    FPrev = last;
    if (last)
        last->FNext = this;
    else
        bucket->FFirst = this;
    bucket->FLast = this;
    // The cache may hold this key as absent.
    if (bucket->FOwner)
        bucket->FOwner->ForgetCache();
}

TKeyItem::~TKeyItem()
{
    // Still linked only when a descendant's constructor failed.
    Unlink();
}

void TKeyItem::Dispose()
{
    Unlink();
    TList::Dispose();
}

void TKeyItem::Unlink()
{
    THashItem* bucket = FBucket;
    if (!bucket)
        return;
    const bool intact = (FPrev ? FPrev->FNext == this : bucket->FFirst == this)
        && (FNext ? FNext->FPrev == this : bucket->FLast == this);
    if (!intact)
        ReportAssertion("TKeyItem: broken chain", "kdHashLists", __LINE__);
    // Repair whatever still points here, intact or not: nothing may keep a
    // pointer to an item that is going away.
    if (FPrev && FPrev->FNext == this)
        FPrev->FNext = FNext;
    if (FNext && FNext->FPrev == this)
        FNext->FPrev = FPrev;
    if (bucket->FFirst == this)
        bucket->FFirst = FNext;
    if (bucket->FLast == this)
        bucket->FLast = FPrev;
    FBucket = nullptr;
    FPrev = nullptr;
    FNext = nullptr;

    if (THashList* owner = bucket->FOwner) {
        owner->ForgetCache();
        try {
            owner->ItemRemoved(this);
        } catch (const std::exception& e) {
            ReportAssertion(std::string("THashList.ItemRemoved: ") + e.what(), "kdHashLists", __LINE__);
        } catch (...) {
            ReportAssertion("THashList.ItemRemoved: unknown exception", "kdHashLists", __LINE__);
        }
    }
}

// ---------------------------------------------------------------------------
// THashList

THashList::THashList(int32_t bucketCount) : FBuckets(size_t(bucketCount < 1 ? 1 : bucketCount), nullptr) {}

void THashList::Dispose()
{
    for (THashItem*& bucket : FBuckets) {
        if (!bucket)
            continue;
        THashItem* b = bucket;
        bucket = nullptr;
        // Detached from the list first: a descendant may already have
        // dropped what its ItemRemoved works on.
        b->FOwner = nullptr;
        b->ClearQuietly();
        b->Release();
    }
    ForgetCache();
    TRefObject::Dispose();
}

uint32_t THashList::HashOf(const QString& key) const
{
    return HashWide(key);
}

THashItem* THashList::GetBucket(uint32_t hash)
{
    THashItem*& bucket = FBuckets[hash % FBuckets.size()];
    if (!bucket)
        bucket = new THashItem(this);
    return bucket;
}

TKeyItem* THashList::CreateItem(THashItem* bucket, const QString& key)
{
    return new TKeyItem(bucket, key);
}

void THashList::ItemRemoved(TKeyItem* item)
{
    if (FCacheItem == item)
        ForgetCache();
}

bool THashList::SameKey(const QString& a, const QString& b) const
{
    return a == b;  // code unit by code unit
}

void THashList::ForgetCache()
{
    FCacheKey.clear();
    FCacheBucket = nullptr;
    FCacheItem = nullptr;
}

TKeyItem* THashList::Lookup(const QString& key, THashItem*& bucket)
{
    if (FCacheBucket && FCacheKey == key) {
        bucket = FCacheBucket;
        return FCacheItem;
    }
    ForgetCache();
    bucket = GetBucket(HashOf(key));
    TKeyItem* item = bucket->First();
    while (item && !SameKey(item->Key(), key))
        item = item->Next();
    FCacheKey = key;
    FCacheBucket = bucket;
    FCacheItem = item;
    return item;
}

bool THashList::Contains(const QString& key)
{
    THashItem* bucket;
    return Lookup(key, bucket) != nullptr;
}

TKeyItem* THashList::GetOrAdd(const QString& key)
{
    bool created;
    return GetOrAdd(key, created);
}

TKeyItem* THashList::GetOrAdd(const QString& key, bool& created)
{
    created = false;
    THashItem* bucket;
    if (TKeyItem* item = Lookup(key, bucket))
        return item;
    TKeyItem* item = CreateItem(bucket, key);
    KD_ASSERT(item != nullptr, "THashList.CreateItem returned nil");
    created = true;
    // Cache only what a later lookup would find itself.
    if (item->Bucket() == bucket && SameKey(item->Key(), key)) {
        FCacheKey = key;
        FCacheBucket = bucket;
        FCacheItem = item;
    }
    return item;
}

bool THashList::Find(const QString& key, TKeyItem*& item)
{
    THashItem* bucket;
    item = Lookup(key, bucket);
    return item != nullptr;
}

void THashList::Clear(bool releaseItems)
{
    for (THashItem* bucket : FBuckets)
        if (bucket)
            bucket->Clear(releaseItems);
    ForgetCache();
}

THashItem* THashList::BucketAt(int32_t index) const
{
    if (index < 0 || index >= BucketCount())
        return nullptr;
    return FBuckets[size_t(index)];
}
