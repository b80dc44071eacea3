#pragma once
// THashList: a string-keyed hash of keyed items (TKeyItem, itself a TList),
// with a fixed number of buckets (THashItem) created on first use.
//
// Ownership: each bucket's chain holds the one reference a keyed item is
// created with. A keyed item leaves its chain when its destruction starts,
// so releasing that reference (item->Release()) removes it from the hash
// list; THashList::Clear and the list's own end do the same for all items.
// An item that somebody else still references outlives the chain, unlinked
// (Bucket() is then nil).
//
// Lookups keep a one-entry cache (key, bucket, item or nil for an absent key);
// every link and unlink of a keyed item empties it.

#include "kdLists.h"

#include <QString>

#include <cstdint>
#include <vector>

class THashList;
class TKeyItem;

// One bucket: a chain of keyed items in insertion order.
class THashItem : public TRefObject {
public:
    KD_CLASS(THashItem)

    explicit THashItem(THashList* owner) : FOwner(owner) {}

    // Frees its keyed items.
    void Dispose() override;

    THashList* Owner() const { return FOwner; }
    TKeyItem* First() const { return FFirst; }
    TKeyItem* Last() const { return FLast; }

    // Unlinks every keyed item and drops the chain's reference to it; with
    // releaseItems each item's own list is cleared (items released) first.
    void Clear(bool releaseItems);

protected:
    ~THashItem() override = default;

private:
    friend class TKeyItem;
    friend class THashList;

    void ClearQuietly() noexcept;

    THashList* FOwner;
    TKeyItem* FFirst = nullptr;
    TKeyItem* FLast = nullptr;
};

// A list that also carries a key and lives in a bucket's chain.
class TKeyItem : public TList {
public:
    KD_CLASS(TKeyItem)

    // Links the new item at the end of the bucket's chain. A nil bucket is an
    // assertion. Descendants are linked while their own constructor runs; if
    // it fails, the item unlinks itself again.
    TKeyItem(THashItem* bucket, const QString& key);

    // Unlinks the item (destruction starts here), then the inherited Dispose.
    void Dispose() override;

    const QString& Key() const { return FKey; }
    THashItem* Bucket() const { return FBucket; }
    TKeyItem* Prev() const { return FPrev; }
    TKeyItem* Next() const { return FNext; }

protected:
    ~TKeyItem() override;

private:
    friend class THashItem;

    void Unlink();

    THashItem* FBucket = nullptr;
    TKeyItem* FPrev = nullptr;
    TKeyItem* FNext = nullptr;
    QString FKey;
};

class THashList : public TRefObject {
public:
    KD_CLASS(THashList)

    // Counts below 1 become 1.
    explicit THashList(int32_t bucketCount);

    // Frees the buckets and with them every keyed item.
    void Dispose() override;

    // Slot 1: h := h * 16 + (low byte of the unit) for each UTF-16 unit,
    // folded back below 2^28 whenever it reaches it. Only the low byte of
    // each unit counts.
    virtual uint32_t HashOf(const QString& key) const;
    // Slot 2: bucket hash mod BucketCount(), created on first use.
    virtual THashItem* GetBucket(uint32_t hash);
    // Slot 3: a new keyed item for the key, linked into the bucket.
    virtual TKeyItem* CreateItem(THashItem* bucket, const QString& key);
    // Slot 4: told after an item has left its chain.
    virtual void ItemRemoved(TKeyItem* item);
    // Slot 5: ordinal, case-sensitive.
    virtual bool SameKey(const QString& a, const QString& b) const;

    virtual bool Contains(const QString& key);
    // The keyed item, created through CreateItem when absent.
    virtual TKeyItem* GetOrAdd(const QString& key);
    virtual TKeyItem* GetOrAdd(const QString& key, bool& created);
    // False and nil when absent.
    virtual bool Find(const QString& key, TKeyItem*& item);

    // Frees every keyed item of every bucket (see THashItem::Clear).
    void Clear(bool releaseItems);

    int32_t BucketCount() const { return int32_t(FBuckets.size()); }
    // The bucket at a position, nil until first used or out of range.
    THashItem* BucketAt(int32_t index) const;

protected:
    ~THashList() override = default;

private:
    friend class TKeyItem;

    TKeyItem* Lookup(const QString& key, THashItem*& bucket);
    void ForgetCache();

    std::vector<THashItem*> FBuckets;  // one reference each, nil until used
    QString FCacheKey;
    THashItem* FCacheBucket = nullptr;  // nil: nothing cached
    TKeyItem* FCacheItem = nullptr;     // nil with a bucket: the key is absent
};
