// The hook manager: ids, order of the hook lists, unhooking during a call,
// and the process's keyboard hook driven by real key events.
#include "winHooks.h"
#include "winVirtualMemoryManager.h"
#include "wpExceptions.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A named handler that logs "name:msg", with an "h" added when the message arrives already
// handled. It can mark the message handled, and it can run During to unhook while a call is in
// progress.
struct THookScript {
    THookScript(std::string name, std::vector<std::string>* log, bool setHandled = false)
        : Name(std::move(name)), Log(log), SetHandled(setHandled)
    {
    }
    std::string Name;
    std::vector<std::string>* Log;
    bool SetHandled = false;
    std::function<void()> During;

    void On(HWND, TMessage& m, bool& handled)
    {
        Log->push_back(Name + ":" + std::to_string(m.Msg) + (handled ? "h" : ""));
        if (SetHandled)
            handled = true;
        if (During)
            During();
    }
    // The tests remove a hook by passing H() again, so two handlers built from the same object and
    // method must match.
    TMsgHookHandler H() { return TMsgHookHandler::Of<&THookScript::On>(this); }
};

using Log = std::vector<std::string>;

// The first NewId is 5121, and a name gets the next id. Asking for the same name again returns the
// id it already has, and the next NewId follows the last id handed out.
TEST(HookManager, IdsStartAt5121AndNamesKeepTheirId)
{
    auto m = MakeRef<TPrivateHookManager>();
    EXPECT_EQ(m->NewId(), 5121u);
    UINT a = m->IdByName("MSWHEEL_ROLLMSG");
    UINT b = m->IdByName("TaskbarButtonCreated");
    EXPECT_EQ(a, 5122u);
    EXPECT_NE(a, b);
    EXPECT_EQ(m->IdByName("MSWHEEL_ROLLMSG"), a);
    EXPECT_EQ(m->NewId(), b + 1);
}

// Hooks for any message run first, newest first, then the hooks of the message's bucket, newest
// first. "bucket" shares the bucket but was registered for 0x500, and "foreign" sits under another
// key, so neither is called.
TEST(HookManager, AnyMessageHooksFirstThenTheBucketNewestFirstAndEveryOneIsCalled)
{
    auto m = MakeRef<TPrivateHookManager>();
    Log log;
    int key = 0, otherKey = 0;
    THookScript any1{"any1", &log}, any2{"any2", &log}, old{"old", &log, true}, young{"young", &log};
    THookScript sameBucket{"bucket", &log}, foreign{"foreign", &log};
    m->AddMsgHooks(&key, {0x400}, old.H());
    m->AddMsgHooks(&key, {0x400, 0x500}, young.H());
    m->AddMsgHooks(&key, {0x500}, sameBucket.H());  // 0x500 & 0xFF == 0x400 & 0xFF
    m->AddMsgHooks(&otherKey, {0x400}, foreign.H());
    m->AddHook(&key, any1.H());
    m->AddHook(&key, any2.H());
    TMessage msg{0x400, 0, 0, 0};
    bool handled = false;
    m->CallMsgHooks(&key, nullptr, handled, msg);
    // "old" marks it handled; the hooks after it are still called.
    EXPECT_EQ(log, (Log{"any2:1024", "any1:1024", "young:1024", "old:1024"}));
    EXPECT_TRUE(handled);
}

// third removes itself and first during the first pass, so that pass still reaches second but not
// first, and the second pass finds only second.
TEST(HookManager, HandlersMayUnhookThemselvesAndLaterOnes)
{
    auto m = MakeRef<TPrivateHookManager>();
    Log log;
    int key = 0;
    THookScript first{"first", &log}, second{"second", &log}, third{"third", &log};
    // Called newest first: third, second, first.
    third.During = [&] {
        m->RemoveMsgHooks(&key, {7}, third.H());
        m->RemoveMsgHooks(&key, {7}, first.H());
    };
    m->AddMsgHooks(&key, {7}, first.H());
    m->AddMsgHooks(&key, {7}, second.H());
    m->AddMsgHooks(&key, {7}, third.H());
    TMessage msg{7, 0, 0, 0};
    bool handled = false;
    m->CallMsgHooks(&key, nullptr, handled, msg);
    m->CallMsgHooks(&key, nullptr, handled, msg);
    EXPECT_EQ(log, (Log{"third:7", "second:7", "second:7"}));
}

TEST(HookManager, AfterHooksAndMissingHooksAssert)
{
    auto m = MakeRef<TPrivateHookManager>();
    Log log;
    int key = 0;
    THookScript after{"after", &log}, never{"never", &log};
    m->AddAfterHook(&key, after.H());
    TMessage msg{3, 0, 0, 0};
    m->CallAfterHooks(&key, nullptr, msg);
    EXPECT_EQ(log, (Log{"after:3"}));

    TReportRecorder recorder;
    // Removing a handler that was never added reports an assertion and throws EAbort, for all
    // three hook kinds.
    EXPECT_THROW(m->RemoveMsgHooks(&key, {3}, never.H()), EAbort);
    EXPECT_TRUE(recorder.Contains("Asseertion with message: 'UnHook error'"));
    EXPECT_THROW(m->RemoveHook(&key, never.H()), EAbort);
    EXPECT_THROW(m->RemoveAfterHook(&key, never.H()), EAbort);
    EXPECT_TRUE(recorder.Contains("'Assertion failed'"));
    m->RemoveAfterHook(&key, after.H());
    // Once the last after hook is removed, the manager holds no hooks.
    EXPECT_EQ(m->HookCount(), 0);
}

struct TKeyScript {
    std::vector<std::pair<WPARAM, uint32_t>> Seen;
    uint32_t Swallow = 0;
    void On(WPARAM wParam, LPARAM lParam, bool& handled)
    {
        // lParam points to the KBDLLHOOKSTRUCT of the key event.
        auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        Seen.emplace_back(wParam, info->vkCode);
        if (info->vkCode == Swallow)
            handled = true;
    }
    TKeyboardHookHandler H() { return TKeyboardHookHandler::Of<&TKeyScript::On>(this); }
};

TEST(HookManager, KeyboardHookSeesTheProgramsKeysAndSwallowsHandledOnes)
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    window.resize(200, 60);
    window.show();
    window.activateWindow();
    // The window must be active so the simulated keys reach the focused line edit.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();

    auto m = MakeRef<TPrivateHookManager>();
    TKeyScript first, second;
    second.Swallow = 'B';
    m->AddKeyboardHook(first.H());
    m->AddKeyboardHook(second.H());
    EXPECT_TRUE(m->KeyboardHookInstalled());
    // Two handlers share one process-wide keyboard hook.
    EXPECT_EQ(InstalledKeyboardHooks(), 1) << "one process hook for all handlers";

    QTest::keyClick(window.windowHandle(), Qt::Key_A);
    QTest::keyClick(window.windowHandle(), Qt::Key_B);
    QTest::keyClick(window.windowHandle(), Qt::Key_C);
    // second marks 'B' handled, so the edit receives only 'a' and 'c'.
    EXPECT_EQ(edit->text(), "ac") << "the handled key never reaches the widget";
    std::vector<std::pair<WPARAM, uint32_t>> expected = {
        {WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}, {WM_KEYDOWN, 'B'}, {WM_KEYUP, 'B'}, {WM_KEYDOWN, 'C'}, {WM_KEYUP, 'C'}};
    EXPECT_EQ(second.Seen, expected);
    // One handler marking a key handled does not stop the other handler from seeing it.
    EXPECT_EQ(first.Seen, expected) << "every handler is called";

    // The process hook stays while any handler is left and goes with the last one, which also
    // frees its executable thunk.
    m->RemoveKeyboardHook(second.H());
    EXPECT_TRUE(m->KeyboardHookInstalled());
    m->RemoveKeyboardHook(first.H());
    EXPECT_FALSE(m->KeyboardHookInstalled());
    EXPECT_EQ(InstalledKeyboardHooks(), 0);
    EXPECT_FALSE(ExecutableMemoryInfo().ManagerExists) << "the hook thunk is freed";
    // With the hook gone, 'B' reaches the edit again.
    QTest::keyClick(window.windowHandle(), Qt::Key_B);
    EXPECT_EQ(edit->text(), "acb");
}

} // namespace
