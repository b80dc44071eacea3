#pragma once
// TPrivateHookManager: the one global registry of message hooks on the
// application's window, after-hooks, private message numbers and the shared
// low-level keyboard hook.
//
// Hooks of one list are called newest first. Calls go over a snapshot taken
// under the lock, so a handler may add and remove hooks (its own included):
// a hook removed meanwhile is skipped, one added meanwhile waits for the next
// message. Every matching hook is called; "handled" only keeps the message
// from the window's default procedure.

#include "kdUiRoots.h"
#include "kdMethod.h"
#include "winWndAPI.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <vector>

using TMsgHookHandler = TMethod<void(HWND window, TMessage& message, bool& handled)>;
using TKeyboardHookHandler = TMethod<void(WPARAM wParam, LPARAM lParam, bool& handled)>;

// First id handed out by NewId.
constexpr UINT FirstPrivateMessageId = 5121;

class TPrivateHookManager : public TEventRootObject {
public:
    KD_CLASS(TPrivateHookManager)
    TPrivateHookManager();

    UINT NewId();
    // The id kept for a name, or a new one kept for it from now on.
    UINT IdByName(const QString& name);

    // Any-message hooks of an owner key.
    void AddHook(const void* key, const TMsgHookHandler& handler);
    void RemoveHook(const void* key, const TMsgHookHandler& handler);
    // One hook per message number.
    void AddMsgHooks(const void* key, std::initializer_list<UINT> messages, const TMsgHookHandler& handler);
    void RemoveMsgHooks(const void* key, std::initializer_list<UINT> messages, const TMsgHookHandler& handler);
    // The any-message hooks of key, then the hooks of key for message.Msg.
    void CallMsgHooks(const void* key, HWND window, bool& handled, TMessage& message);

    void AddAfterHook(const void* key, const TMsgHookHandler& handler);
    void RemoveAfterHook(const void* key, const TMsgHookHandler& handler);
    void CallAfterHooks(const void* key, HWND window, TMessage& message);

    // The first handler installs the process's keyboard hook, the last
    // removal uninstalls it. A handler that sets handled swallows the key.
    void AddKeyboardHook(const TKeyboardHookHandler& handler);
    void RemoveKeyboardHook(const TKeyboardHookHandler& handler);
    bool KeyboardHookInstalled() const { return FKeyboardHook != nullptr; }

    int HookCount() const;

protected:
    void Dispose() override;

private:
    class THookItem;
    using TItemList = std::vector<RefPtr<THookItem>>;  // newest first

    static void Insert(TItemList& list, RefPtr<THookItem> item);
    static bool Unlink(TItemList& list, const void* key, UINT message, bool anyMessage,
                       const TMsgHookHandler& handler);
    void CallList(const TItemList& list, const void* key, bool anyMessage, HWND window, bool& handled,
                  TMessage& message);
    static LRESULT KeyboardHookProc(TPrivateHookManager* self, int code, WPARAM wParam, LPARAM lParam);

    mutable std::mutex FLock;
    std::atomic<UINT> FIdCounter{FirstPrivateMessageId - 1};
    QHash<QString, UINT> FNames;
    TItemList FBuckets[256];
    TItemList FAnyHooks;
    TItemList FAfterHooks;
    std::vector<TKeyboardHookHandler> FKeyboardHandlers;  // newest first
    HHOOK FKeyboardHook = nullptr;
    void* FKeyboardThunk = nullptr;
};

// The global manager (made by InitializeHooks, on first use before that).
TPrivateHookManager& HookManager();

// The message number the input unit registers for wheel rolls.
UINT MsWheelRollMessage();

// Counted: the first start acts, the last end.
void InitializeHooks();
void FinalizeHooks();
