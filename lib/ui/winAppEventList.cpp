/*
 * A queue of application events that any thread can add to and that fires on the target's thread.
 * Post appends and Send prepends a numbered TEventItem under FLock, then sends the application's
 * private message carrying only that number. Dispatch, run as a message hook on the target, takes
 * the item by number and fires it. ProcessPending drains the queue directly, so a message that
 * arrives later finds nothing and does nothing. Send blocks on the item's Done event, which
 * FireItem sets however firing ends.
 */
#include "winAppEventList.h"

#include "kdEventList.h"
#include "wpExceptions.h"


namespace {

// Zero means no number taken yet; AppEventMessage takes one on first use and FinalizeAppEventList
// sets it back to zero.
UINT GAppEventMessage = 0;

} // namespace

UINT AppEventMessage()
{
    if (!GAppEventMessage)
        GAppEventMessage = HookManager().NewId();
    return GAppEventMessage;
}

TWinAppEventList::TWinAppEventList(TEventList* target, TEvent* wake) : FTarget(target), FWake(wake)
{
    // The hook listens on the target for this one message number; Dispose removes it with the same
    // number and handler.
    HookManager().AddMsgHooks(FTarget, {AppEventMessage()},
                              TMsgHookHandler::Of<&TWinAppEventList::Dispatch>(this));
}

void TWinAppEventList::Dispose()
{
    {
        std::lock_guard<std::mutex> guard(FLock);
        // Clearing drops the leftover items and with them their data references.
        if (!FQueue.empty())
            ReportAssertion("Event queue is not empty", UnitNameOfFile(__FILE__).c_str(), __LINE__);
        FQueue.clear();
    }
    // Errors from removing the hook are swallowed so that the base Dispose still runs.
    try {
        HookManager().RemoveMsgHooks(FTarget, {AppEventMessage()},
                                     TMsgHookHandler::Of<&TWinAppEventList::Dispatch>(this));
    } catch (...) {
    }
    TEventRootObject::Dispose();
}

void TWinAppEventList::Post(HWND window, int code, RefPtr<TRefObject> data)
{
    uint64_t id;
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FClosed)
            return;  // `data` goes with this frame
        // Numbers start at 1 and only grow, so no item is ever numbered 0.
        id = ++FNextId;
        FQueue.push_back(MakeRef<TEventItem>(id, code, std::move(data)));
    }
    TWndAPI::Class().PostMessage(window, AppEventMessage(), WPARAM(id), 0);
    // The wake event ends a waiting Finalize step early, so the new event is drained promptly.
    if (FWake)
        FWake->SetEvent();
}

bool TWinAppEventList::Send(HWND window, int code, RefPtr<TRefObject> data)
{
    RefPtr<TEventItem> item;
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FClosed)
            return false;
        item = MakeRef<TEventItem>(++FNextId, code, std::move(data));
        // At the front, so ProcessPending fires a sent event before older posted ones.
        FQueue.push_front(item);
    }
    struct TTakeBack {
        RefPtr<TEventItem>& Item;
        // Runs on every way out of Send, exceptions included, so the item stops holding the data
        // once Send ends.
        ~TTakeBack() { Item->Data = nullptr; }  // the caller keeps its data
    } takeBack{item};
    if (!TWndAPI::Class().SendNotifyMessage(window, AppEventMessage(), WPARAM(item->Id), 0)) {
        // Removing the item keeps a later drain from firing an event whose message never went out.
        Take(item->Id);
        KD_ASSERT(false, "SendNotifyMessage failed");
    }
    if (FWake)
        FWake->SetEvent();
    // Done is set by FireItem, from Dispatch or ProcessPending.
    item->Done->WaitForever();
    item->Done->ResetEvent();
    return true;
}

RefPtr<TEventItem> TWinAppEventList::Take(uint64_t id)
{
    std::lock_guard<std::mutex> guard(FLock);
    // A linear search by number; null when a drain or a failed Send has already removed the item.
    for (auto it = FQueue.begin(); it != FQueue.end(); ++it)
        if ((*it)->Id == id) {
            RefPtr<TEventItem> item = std::move(*it);
            FQueue.erase(it);
            return item;
        }
    return nullptr;
}

void TWinAppEventList::FireItem(TEventItem* item)
{
    struct TSignal {
        TEventItem* Item;
        // The destructor sets Done even when Fire throws, so a waiting Send is always released.
        ~TSignal() { Item->Done->SetEvent(); }
    } signal{item};
    FTarget->Fire(this, item->Code, item->Data.get());
}

void TWinAppEventList::Dispatch(HWND, TMessage& message, bool& handled)
{
    // Marked handled before the lookup, so this message never reaches the default procedure, even
    // for an item that is gone.
    handled = true;
    // Gone when the shut-down has already fired it.
    RefPtr<TEventItem> item = Take(uint64_t(message.WParam));
    if (!item)
        return;
    // The message result is the item's number.
    message.Result = LRESULT(item->Id);
    FireItem(item.get());
}

void TWinAppEventList::ProcessPending()
{
    for (;;) {
        RefPtr<TEventItem> item;
        {
            std::lock_guard<std::mutex> guard(FLock);
            if (FQueue.empty())
                return;
            // Only the pop is locked; firing happens outside FLock, so a handler may Post without
            // deadlocking, and events added meanwhile are fired by later passes.
            item = std::move(FQueue.front());
            FQueue.pop_front();
        }
        FireItem(item.get());
    }
}

void TWinAppEventList::Close()
{
    std::lock_guard<std::mutex> guard(FLock);
    // Close only refuses new events; items already queued still fire.
    FClosed = true;
}

bool TWinAppEventList::Closed() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FClosed;
}

int TWinAppEventList::Count() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return int(FQueue.size());
}

namespace {
int GQueueStartCount = 0;
}

void InitializeAppEventList()
{
    // Counted: two starts take a number only on the first (0 to 1); two ends clear it only on the
    // second (1 to 0). An end with no start does nothing.
    if (GQueueStartCount++ == 0)
        GAppEventMessage = HookManager().NewId();
}

void FinalizeAppEventList()
{
    if (GQueueStartCount > 0 && --GQueueStartCount == 0)
        GAppEventMessage = 0;
}
