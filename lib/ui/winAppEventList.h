#pragma once
// TWinAppEventList: the application's event queue. Events are posted or sent
// from any thread and fired on the main thread, through a private message to
// the application's window that the queue's hook picks up.
//
// The message carries the item's number, not the item: an item that the
// shut-down (ProcessPending) has already taken is simply no longer found
// when its message arrives.

#include "kdUiRoots.h"
#include "winHooks.h"
#include "winWndAPI.h"
#include "wpThreads2.h"

#include <cstdint>
#include <deque>
#include <mutex>

class TEventList;

class TEventItem : public TEventRootObject {
public:
    KD_CLASS(TEventItem)
    TEventItem(uint64_t id, int code, RefPtr<TRefObject> data) : Id(id), Code(code), Data(std::move(data)) {}
    uint64_t Id;
    int Code;
    RefPtr<TRefObject> Data;  // dropped with the item unless the sender takes it back
    RefPtr<TEvent> Done = MakeRef<TEvent>();
};

class TWinAppEventList : public TEventRootObject {
public:
    KD_CLASS(TWinAppEventList)
    // Fires on `target` (the application); posts signal `wake`.
    TWinAppEventList(TEventList* target, TEvent* wake);

    // Appends the event; after Close the data is dropped at once.
    void Post(HWND window, int code, RefPtr<TRefObject> data);
    // Puts the event first and waits until it has been fired. The caller
    // keeps its data. False when the queue is closed: nothing was fired.
    bool Send(HWND window, int code, RefPtr<TRefObject> data);
    // Fires every queued event (main thread).
    void ProcessPending();
    void Close();
    bool Closed() const;
    int Count() const;

protected:
    void Dispose() override;

private:
    void Dispatch(HWND window, TMessage& message, bool& handled);
    RefPtr<TEventItem> Take(uint64_t id);
    void FireItem(TEventItem* item);

    TEventList* FTarget;
    RefPtr<TEvent> FWake;
    mutable std::mutex FLock;
    std::deque<RefPtr<TEventItem>> FQueue;
    uint64_t FNextId = 0;
    bool FClosed = false;
};

// The private message number of queued events (taken at start-up).
UINT AppEventMessage();

// Counted: the first start acts, the last end.
void InitializeAppEventList();
void FinalizeAppEventList();
