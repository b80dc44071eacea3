#pragma once
// TEventList: handlers per numeric event code, fired in the order they were
// added. The application object is itself an event list.
//
// Handlers run outside the list's lock, so a handler may add and remove
// handlers: one removed meanwhile is not called any more, one added meanwhile
// waits for the next Fire.

#include "kdUiRoots.h"
#include "kdMethod.h"

#include <atomic>
#include <mutex>
#include <vector>

// (sender, code, parameter)
using TEventHandler = TMethod<void(TRefObject* sender, int code, TRefObject* param)>;

constexpr int MaxEventBuckets = 4096;

class TCustomEventList : public TEventRootObject {
public:
    KD_CLASS(TCustomEventList)
    virtual int NewEventCode() = 0;
    virtual void AddHandler(int code, const TEventHandler& handler) = 0;
    virtual void RemoveHandler(int code, const TEventHandler& handler) = 0;
    virtual void Fire(TRefObject* sender, int code, TRefObject* param) = 0;
    virtual void Clear() = 0;
};

class TEventList : public TCustomEventList {
public:
    KD_CLASS(TEventList)
    // The bucket count is clamped to 1..4096; codes count up from firstCode.
    explicit TEventList(int bucketCount = MaxEventBuckets, int firstCode = 0);

    int NewEventCode() override;
    void AddHandler(int code, const TEventHandler& handler) override;
    // The newest registration of this handler for the code; an unknown
    // handler is ignored.
    void RemoveHandler(int code, const TEventHandler& handler) override;
    void Fire(TRefObject* sender, int code, TRefObject* param) override;
    void Clear() override;

    int BucketCount() const { return FBucketCount; }
    // Chain heads in use: grown on demand, shrunk when the last one empties.
    int BucketArrayLength() const;
    int HandlerCount(int code) const;

protected:
    class TEventListItem;
    int BucketOf(int code) const;
    TEventListItem* GetBucket(int code) const;
    void SetBucket(int code, TEventListItem* item);
    void Dispose() override;

private:
    mutable std::mutex FLock;
    std::vector<TEventListItem*> FBuckets;  // chain heads, each chain holding one reference per item
    int FBucketCount;
    std::atomic<int> FCodeCounter;
};

// Adds the posting of events to the main thread (the application's).
class TPostEventList : public TEventList {
public:
    KD_CLASS(TPostEventList)
    using TEventList::TEventList;
    virtual void PostEvent(int code, RefPtr<TRefObject> data) = 0;
    // False when the event could not be delivered (the queue is closed).
    virtual bool SendEvent(int code, RefPtr<TRefObject> data) = 0;
};
