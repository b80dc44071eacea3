#include "winHooks.h"

#include "winThunks.h"
#include "wpExceptions.h"

class TPrivateHookManager::THookItem : public TEventRootObject {
public:
    KD_CLASS(TMsgHook)
    THookItem(const void* key, UINT message, const TMsgHookHandler& handler)
        : Key(key), Message(message), Handler(handler)
    {
    }
    const void* Key;
    UINT Message;
    TMsgHookHandler Handler;
    std::atomic<bool> Registered{true};
};

namespace {

TPrivateHookManager* GHookManager = nullptr;
UINT GMsWheelRollMessage = 0;

} // namespace

TPrivateHookManager::TPrivateHookManager() = default;

void TPrivateHookManager::Dispose()
{
    if (FKeyboardHook) {
        UnhookWindowsHookEx(FKeyboardHook);
        FKeyboardHook = nullptr;
    }
    FreeThunk(FKeyboardThunk);
    std::lock_guard<std::mutex> guard(FLock);
    for (TItemList& bucket : FBuckets)
        bucket.clear();
    FAnyHooks.clear();
    FAfterHooks.clear();
    FKeyboardHandlers.clear();
    TEventRootObject::Dispose();
}

UINT TPrivateHookManager::NewId()
{
    return FIdCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
}

UINT TPrivateHookManager::IdByName(const QString& name)
{
    std::lock_guard<std::mutex> guard(FLock);
    auto it = FNames.constFind(name);
    if (it != FNames.constEnd())
        return *it;
    UINT id = NewId();
    FNames.insert(name, id);
    return id;
}

void TPrivateHookManager::Insert(TItemList& list, RefPtr<THookItem> item)
{
    list.insert(list.begin(), std::move(item));
}

bool TPrivateHookManager::Unlink(TItemList& list, const void* key, UINT message, bool anyMessage,
                                 const TMsgHookHandler& handler)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        THookItem* item = it->get();
        if (item->Key == key && item->Handler == handler && (anyMessage || item->Message == message)) {
            item->Registered.store(false, std::memory_order_release);
            list.erase(it);
            return true;
        }
    }
    return false;
}

void TPrivateHookManager::AddHook(const void* key, const TMsgHookHandler& handler)
{
    std::lock_guard<std::mutex> guard(FLock);
    Insert(FAnyHooks, MakeRef<THookItem>(key, 0, handler));
}

void TPrivateHookManager::RemoveHook(const void* key, const TMsgHookHandler& handler)
{
    bool found;
    {
        std::lock_guard<std::mutex> guard(FLock);
        found = Unlink(FAnyHooks, key, 0, true, handler);
    }
    KD_ASSERT(found, "Assertion failed");
}

void TPrivateHookManager::AddMsgHooks(const void* key, std::initializer_list<UINT> messages,
                                      const TMsgHookHandler& handler)
{
    std::lock_guard<std::mutex> guard(FLock);
    for (UINT message : messages)
        Insert(FBuckets[message & 0xFF], MakeRef<THookItem>(key, message, handler));
}

void TPrivateHookManager::RemoveMsgHooks(const void* key, std::initializer_list<UINT> messages,
                                         const TMsgHookHandler& handler)
{
    for (UINT message : messages) {
        bool found;
        {
            std::lock_guard<std::mutex> guard(FLock);
            found = Unlink(FBuckets[message & 0xFF], key, message, false, handler);
        }
        KD_ASSERT(found, "UnHook error");
    }
}

void TPrivateHookManager::CallList(const TItemList& list, const void* key, bool anyMessage, HWND window,
                                   bool& handled, TMessage& message)
{
    TItemList snapshot;
    {
        std::lock_guard<std::mutex> guard(FLock);
        for (const RefPtr<THookItem>& item : list)
            if (item->Key == key && (anyMessage || item->Message == message.Msg))
                snapshot.push_back(item);
    }
    for (const RefPtr<THookItem>& item : snapshot)
        if (item->Registered.load(std::memory_order_acquire))
            item->Handler(window, message, handled);
}

void TPrivateHookManager::CallMsgHooks(const void* key, HWND window, bool& handled, TMessage& message)
{
    CallList(FAnyHooks, key, true, window, handled, message);
    CallList(FBuckets[message.Msg & 0xFF], key, false, window, handled, message);
}

void TPrivateHookManager::AddAfterHook(const void* key, const TMsgHookHandler& handler)
{
    std::lock_guard<std::mutex> guard(FLock);
    Insert(FAfterHooks, MakeRef<THookItem>(key, 0, handler));
}

void TPrivateHookManager::RemoveAfterHook(const void* key, const TMsgHookHandler& handler)
{
    bool found;
    {
        std::lock_guard<std::mutex> guard(FLock);
        found = Unlink(FAfterHooks, key, 0, true, handler);
    }
    KD_ASSERT(found, "Assertion failed");
}

void TPrivateHookManager::CallAfterHooks(const void* key, HWND window, TMessage& message)
{
    bool handled = false;
    CallList(FAfterHooks, key, true, window, handled, message);
}

void TPrivateHookManager::AddKeyboardHook(const TKeyboardHookHandler& handler)
{
    if (!FKeyboardHook) {
        // The hook procedure is a plain callback; the thunk gives it this
        // manager as its first argument.
        FKeyboardThunk = MakeHookThunk(reinterpret_cast<const void*>(&TPrivateHookManager::KeyboardHookProc), this);
        FKeyboardHook = SetWindowsHookEx(WH_KEYBOARD_LL, HookThunkAs<HOOKPROC>(FKeyboardThunk));
        if (!FKeyboardHook) {
            FreeThunk(FKeyboardThunk);
            KD_ASSERT(false, "Cannot install the keyboard hook");
        }
    }
    std::lock_guard<std::mutex> guard(FLock);
    FKeyboardHandlers.insert(FKeyboardHandlers.begin(), handler);
}

void TPrivateHookManager::RemoveKeyboardHook(const TKeyboardHookHandler& handler)
{
    bool found = false;
    bool empty;
    {
        std::lock_guard<std::mutex> guard(FLock);
        for (auto it = FKeyboardHandlers.begin(); it != FKeyboardHandlers.end(); ++it)
            if (*it == handler) {
                FKeyboardHandlers.erase(it);
                found = true;
                break;
            }
        empty = FKeyboardHandlers.empty();
    }
    KD_ASSERT(found, "Assertion failed");
    if (empty && FKeyboardHook) {
        UnhookWindowsHookEx(FKeyboardHook);
        FKeyboardHook = nullptr;
        FreeThunk(FKeyboardThunk);
    }
}

LRESULT TPrivateHookManager::KeyboardHookProc(TPrivateHookManager* self, int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0) {
        std::vector<TKeyboardHookHandler> handlers;
        {
            std::lock_guard<std::mutex> guard(self->FLock);
            handlers = self->FKeyboardHandlers;
        }
        bool handled = false;
        for (const TKeyboardHookHandler& h : handlers)
            h(wParam, lParam, handled);
        if (handled)
            return 1;
    }
    return CallNextHookEx(self->FKeyboardHook, code, wParam, lParam);
}

int TPrivateHookManager::HookCount() const
{
    std::lock_guard<std::mutex> guard(FLock);
    size_t n = FAnyHooks.size() + FAfterHooks.size();
    for (const TItemList& bucket : FBuckets)
        n += bucket.size();
    return int(n);
}

TPrivateHookManager& HookManager()
{
    if (!GHookManager)
        GHookManager = new TPrivateHookManager;
    return *GHookManager;
}

UINT MsWheelRollMessage()
{
    return GMsWheelRollMessage;
}

namespace {
int GHooksStartCount = 0;
}

void InitializeHooks()
{
    if (GHooksStartCount++ > 0)
        return;
    HookManager();
    GMsWheelRollMessage = HookManager().IdByName(QStringLiteral("MSWHEEL_ROLLMSG"));
}

void FinalizeHooks()
{
    if (GHooksStartCount == 0 || --GHooksStartCount > 0)
        return;
    GMsWheelRollMessage = 0;
    TPrivateHookManager* manager = GHookManager;
    GHookManager = nullptr;
    ReleaseRef(manager);
}
