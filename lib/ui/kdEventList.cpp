/*
 * Keeps handlers in linked chains hung from buckets chosen by code modulo the bucket count.
 * Several codes can share a chain, so every walk filters by Code. One mutex guards the chains;
 * Fire and Clear copy what they need under it and call handlers or release items outside it.
 */
#include "kdEventList.h"

class TEventList::TEventListItem : public TEventRootObject {
public:
    KD_CLASS(TEventListItem)
    TEventListItem(int code, const TEventHandler& handler, TEventListItem* next)
        : Next(next), Code(code), Handler(handler)
    {
    }
    TEventListItem* Next;
    int Code;
    TEventHandler Handler;
    // Cleared under the lock by RemoveHandler and Clear; Fire reads it just before each call, so
    // an item unlinked after Fire copied the chain is skipped.
    std::atomic<bool> Registered{true};
};

// Example: a bucket count of 0 becomes 1 and 5000 becomes 4096.
TEventList::TEventList(int bucketCount, int firstCode)
    : FBucketCount(bucketCount < 1 ? 1 : (bucketCount > MaxEventBuckets ? MaxEventBuckets : bucketCount)),
      FCodeCounter(firstCode)
{
}

void TEventList::Dispose()
{
    Clear();
    TCustomEventList::Dispose();
}

int TEventList::NewEventCode()
{
    // fetch_add returns the value before the increment, so with firstCode 0 the first code handed
    // out is 1.
    return FCodeCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
}

// Example with 4096 buckets: code 4100 goes to bucket 4 and code -1 to bucket 4095.
int TEventList::BucketOf(int code) const
{
    // Unsigned, so a negative code still lands in a bucket.
    return int(uint32_t(code) % uint32_t(FBucketCount));
}

TEventList::TEventListItem* TEventList::GetBucket(int code) const
{
    size_t b = size_t(BucketOf(code));
    // The vector grows only as far as the highest bucket used, so a slot past its end reads as an
    // empty chain.
    return b < FBuckets.size() ? FBuckets[b] : nullptr;
}

void TEventList::SetBucket(int code, TEventListItem* item)
{
    size_t b = size_t(BucketOf(code));
    if (b >= FBuckets.size())
        FBuckets.resize(b + 1, nullptr);
    FBuckets[b] = item;
}

void TEventList::AddHandler(int code, const TEventHandler& handler)
{
    std::lock_guard<std::mutex> guard(FLock);
    // The new item goes to the front of its chain, so chains run newest first.
    SetBucket(code, new TEventListItem(code, handler, GetBucket(code)));
}

void TEventList::RemoveHandler(int code, const TEventHandler& handler)
{
    TEventListItem* found = nullptr;
    {
        std::lock_guard<std::mutex> guard(FLock);
        TEventListItem* previous = nullptr;
        for (TEventListItem* item = GetBucket(code); item; previous = item, item = item->Next)
            if (item->Code == code && item->Handler == handler) {
                found = item;
                break;
            }
        if (!found)
            return;
        if (previous) {
            previous->Next = found->Next;
        } else if (!found->Next && size_t(BucketOf(code)) + 1 == FBuckets.size()) {
            FBuckets.pop_back();
        } else {
            SetBucket(code, found->Next);
        }
        found->Registered.store(false, std::memory_order_release);
    }
    // Released outside the lock; a Fire that copied the item holds its own reference until it
    // ends.
    found->Release();
}

void TEventList::Fire(TRefObject* sender, int code, TRefObject* param)
{
    std::vector<RefPtr<TEventListItem>> chain;
    {
        std::lock_guard<std::mutex> guard(FLock);
        for (TEventListItem* item = GetBucket(code); item; item = item->Next)
            if (item->Code == code)
                chain.emplace_back(item);
    }
    // The chain is newest first; handlers run oldest first.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if ((*it)->Registered.load(std::memory_order_acquire))
            (*it)->Handler(sender, code, param);
}

void TEventList::Clear()
{
    std::vector<TEventListItem*> items;
    {
        std::lock_guard<std::mutex> guard(FLock);
        for (TEventListItem* head : FBuckets)
            for (TEventListItem* item = head; item; item = item->Next) {
                item->Registered.store(false, std::memory_order_release);
                items.push_back(item);
            }
        FBuckets.clear();
    }
    for (TEventListItem* item : items)
        item->Release();
}

int TEventList::BucketArrayLength() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return int(FBuckets.size());
}

int TEventList::HandlerCount(int code) const
{
    std::lock_guard<std::mutex> guard(FLock);
    int n = 0;
    for (TEventListItem* item = GetBucket(code); item; item = item->Next)
        if (item->Code == code)
            ++n;
    return n;
}
