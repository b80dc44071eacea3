// The window layer: class windows, messages within and across threads, the
// message loop, show states, bounds, subclassing through thunks and filters.
#include "uiSeams.h"
#include "winThunks.h"
#include "winVirtualMemoryManager.h"
#include "winWndAPI.h"
#include "wpExceptions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the test class's windows received: "window-tag:message".
std::vector<std::string> GLog;

// A window's tag is its text, so the log names windows by the name given at creation or set later.
std::string Tag(HWND window)
{
    return TWndAPI::Class().GetWindowText(window).toStdString();
}

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_CREATE is logged from the create struct as name and create parameter, such as
    // create:P:77, and returns 0 without the default procedure.
    if (message == WM_CREATE) {
        auto* cs = reinterpret_cast<const TCreateStruct*>(lParam);
        GLog.push_back("create:" + cs->Params->WindowName.toStdString() + ":" +
                       std::to_string(reinterpret_cast<uintptr_t>(cs->CreateParams)));
        return 0;
    }
    // WM_SETTEXT leaves no entry, so SetWindowText does not show in the log.
    if (message != WM_SETTEXT)
        GLog.push_back(Tag(window) + ":" + std::to_string(message));
    // WM_USER + 1 answers with the sum of its arguments, 3 + 4 = 7, so tests can check the value a
    // send returns.
    if (message == WM_USER + 1)
        return LRESULT(wParam + lParam);
    return TWndAPI::Class().DefWindowProc(window, message, wParam, lParam);
}

class WindowLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLog.clear();
        TWndClass wc;
        wc.ClassName = "TTestWindow";
        wc.WndProc = &RecordingProc;
        // Each test registers the class afresh, and TearDown must be able to unregister it.
        ASSERT_TRUE(api.RegisterClass(wc));
    }
    void TearDown() override
    {
        // Windows still alive are destroyed first, because the class cannot be unregistered while
        // it has windows.
        for (HWND w : made)
            if (IsWindow(w))
                api.DestroyWindow(w);
        QCoreApplication::processEvents();  // the objects of destroyed windows
        EXPECT_TRUE(api.UnregisterClass("TTestWindow", nullptr));
    }
    HWND Make(const char* name, HWND parent = nullptr, QRect bounds = QRect(), uint32_t style = 0)
    {
        TCreateWindowParams p;
        p.ClassName = "TTestWindow";
        p.WindowName = name;
        p.Parent = parent;
        p.Bounds = bounds;
        p.Style = style;
        // 77 as the create parameter becomes the last part of each create entry.
        HWND w = api.CreateWindow(p, reinterpret_cast<void*>(uintptr_t(77)));
        made.push_back(w);
        return w;
    }

    TWndAPI& api = TWndAPI::Class();
    std::vector<HWND> made;
};

using Log = std::vector<std::string>;

TEST(WindowStrings, DupWideStringAndWideFromBuffer)
{
    TWndAPI& api = TWndAPI::Class();
    // Null and empty strings give no buffer at all.
    EXPECT_EQ(api.DupWideString(QString()), nullptr);
    EXPECT_EQ(api.DupWideString(""), nullptr);
    char16_t* copy = api.DupWideString(QString::fromUtf16(u"ёж"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0], u'ё');
    EXPECT_EQ(copy[1], u'ж');
    // The copy ends in a zero char16_t and is released with FreeChars.
    EXPECT_EQ(copy[2], 0);
    api.FreeChars(copy);

    const char16_t buffer[] = {u'a', u'b', 0, u'c', 0};
    // A length of -1 reads up to the first zero; an explicit length takes that many characters,
    // zeros included; 0 gives an empty string.
    EXPECT_EQ(api.WideFromBuffer(buffer, -1), QString("ab"));
    QString exact = api.WideFromBuffer(buffer, 4);
    EXPECT_EQ(exact.size(), 4);
    EXPECT_EQ(exact, QString::fromUtf16(u"ab\0c", 4)) << "embedded zeros are kept";
    EXPECT_EQ(api.WideFromBuffer(buffer, 0), QString());
}

TEST_F(WindowLayer, ClassWindowLifeCycle)
{
    TWndClass again;
    // Same name in another case: refused as a duplicate.
    again.ClassName = "ttestwindow";  // class names ignore case
    again.WndProc = &RecordingProc;
    EXPECT_FALSE(api.RegisterClass(again));

    HWND parent = Make("P");
    HWND child = Make("C", parent, QRect(5, 6, 30, 40), WS_CHILD);
    ASSERT_TRUE(IsWindow(parent));
    EXPECT_EQ(WindowClassName(child), "TTestWindow");
    // GWL_HWNDPARENT gives the parent handle as an integer.
    EXPECT_EQ(api.GetWindowLong(child, GWL_HWNDPARENT), reinterpret_cast<intptr_t>(parent));
    // A child's bounds come back as given, in its parent's coordinates.
    EXPECT_EQ(api.GetWindowBounds(child), QRect(5, 6, 30, 40));
    EXPECT_FALSE(api.UnregisterClass("TTestWindow", nullptr)) << "windows of the class exist";

    EXPECT_TRUE(api.SetWindowText(parent, "Q"));
    EXPECT_EQ(api.GetWindowText(parent), "Q");

    // Destroying the parent takes the child too; the log shows the destroy message (2 in Windows
    // numbering) parent then child, and the final non-client destroy (130) child then parent.
    EXPECT_TRUE(api.DestroyWindow(parent));
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child)) << "children go with their parent";
    EXPECT_EQ(GLog, (Log{"create:P:77", "create:C:77", "Q:2", "C:2", "C:130", "Q:130"}));
    // Posting to a destroyed handle fails.
    EXPECT_FALSE(api.PostMessage(parent, WM_USER, 0, 0));
}

TEST_F(WindowLayer, PostedMessagesWaitForTheLoopSentOnesDoNot)
{
    HWND w = Make("W");
    GLog.clear();
    // Posted: queued until the event loop runs. Sent: handled at once, ahead of the posted one.
    EXPECT_TRUE(api.PostMessage(w, WM_USER, 1, 2));
    EXPECT_EQ(api.SendMessage(w, WM_USER + 1, 3, 4), 7);
    // 1025 is WM_USER + 1; the posted WM_USER, 1024, has not arrived yet.
    EXPECT_EQ(GLog, (Log{"W:1025"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(GLog, (Log{"W:1025", "W:1024"}));
    EXPECT_TRUE(api.SendNotifyMessage(w, WM_USER, 0, 0));
    EXPECT_EQ(GLog.size(), 3u) << "on the window's own thread a notify message is sent at once";
}

TEST_F(WindowLayer, MessagesFromAnotherThreadRunOnTheWindowsThread)
{
    HWND w = Make("W");
    GLog.clear();
    std::atomic<LRESULT> sent{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        api.PostMessage(w, WM_USER, 0, 0);
        sent = api.SendMessage(w, WM_USER + 1, 20, 22);  // waits for the main thread
        api.SendNotifyMessage(w, WM_USER + 2, 0, 0);       // does not wait
        done = true;
    });
    // The wait spins the main thread's event loop, which is what lets the blocked send be handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
    worker.join();
    // Delivers the notify message, which the worker queued without waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(sent.load(), 42);
    // The post is queued first and the send blocks until handled, so the three arrive as 1024,
    // 1025, 1026; 20 + 22 gives the 42.
    EXPECT_EQ(GLog, (Log{"W:1024", "W:1025", "W:1026"})) << "in the order they were posted";
}

TEST_F(WindowLayer, CrossThreadSendToAWindowThatGoesAwayReturns)
{
    HWND w = Make("W");
    std::atomic<LRESULT> sent{-1};
    GLog.clear();
    std::thread worker([&] { sent = api.SendMessage(w, WM_USER + 1, 1, 1); });
    // Destroy before the main thread delivers the message (the worker has
    // posted it by then, or finds no window: either way it must come back).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    api.DestroyWindow(w);
    QCoreApplication::processEvents();  // deletes the window's object and its pending message
    worker.join();
    // The worker's send comes back with 0, and its message never reaches the procedure.
    EXPECT_EQ(sent.load(), 0) << "the sender is released, not left waiting";
    EXPECT_EQ(std::count(GLog.begin(), GLog.end(), "W:1025"), 0);
}

TEST_F(WindowLayer, MessageLoopReturnsThreadMessagesAndQuitsAfterPostedWork)
{
    HWND w = Make("W");
    GLog.clear();
    TMsg msg;
    // Empty queue: nothing to peek.
    EXPECT_FALSE(api.PeekMessage(msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(api.PostMessage(nullptr, WM_USER + 5, 9, 0)) << "no window: a thread message";
    api.PostMessage(w, WM_USER, 0, 0);
    // Queued last, the quit comes after both posted messages.
    PostQuitMessage(3);
    // GetMessage dispatches window messages itself, so W:1024 reaches the log, and returns only
    // the thread message.
    ASSERT_TRUE(api.GetMessage(msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 5);
    EXPECT_EQ(msg.wParam, 9u);
    // WM_QUIT makes GetMessage return false, with the code given to PostQuitMessage in wParam.
    EXPECT_FALSE(api.GetMessage(msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(GLog, (Log{"W:1024"})) << "the window's message came before the quit";

    TThreadId main = CurrentThreadId();
    // A WM_QUIT posted from another thread to the main thread ends GetMessage the same way.
    std::thread([&] { PostThreadMessage(main, WM_QUIT, 0, 0); }).join();
    EXPECT_FALSE(api.GetMessage(msg, nullptr, 0, 0));

    // A thread without a Qt loop waits for its thread messages; once it has
    // ended, posting to it fails.
    std::atomic<TThreadId> workerId{0};
    std::atomic<UINT> got{0};
    std::thread worker([&] {
        workerId = CurrentThreadId();
        TMsg m;
        while (api.GetMessage(m, nullptr, 0, 0))
            got = m.message;
    });
    // Busy-waits until the worker has published its thread id, so the posts below do not go to id
    // 0.
    while (!workerId)
        std::this_thread::yield();
    EXPECT_TRUE(PostThreadMessage(workerId, WM_USER + 7, 0, 0));
    EXPECT_TRUE(PostThreadMessage(workerId, WM_QUIT, 0, 0));
    worker.join();
    // got holds the last message before the quit.
    EXPECT_EQ(got.load(), WM_USER + 7);
    // The ended thread's queue is gone, so the post fails.
    EXPECT_FALSE(PostThreadMessage(workerId, WM_USER, 0, 0));
}

TEST_F(WindowLayer, TimersOfAWindow)
{
    HWND w = Make("W");
    GLog.clear();
    // Two timer ids on one window, 5 ms each; four log entries show their messages are arriving.
    ASSERT_TRUE(SetTimer(w, 1, 5));
    ASSERT_TRUE(SetTimer(w, 2, 5));
    EXPECT_TRUE(QTest::qWaitFor([] { return GLog.size() >= 4; }, 2000));
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_TRUE(KillTimer(w, 2));
    // A second kill of the same id fails, since that timer is already gone.
    EXPECT_FALSE(KillTimer(w, 2));
    GLog.clear();
    QTest::qWait(30);
    // 30 ms is six intervals with no entry, so both timers stopped.
    EXPECT_TRUE(GLog.empty());
    bool otherThreadRefused = false;
    // SetTimer for a window, called from a thread other than the window's, is refused.
    std::thread([&] { otherThreadRefused = !SetTimer(w, 3, 5); }).join();
    EXPECT_TRUE(otherThreadRefused) << "a window's timers live on its thread";
}

TEST(WindowShowStates, CommandsAndTheirEffectOnAWidget)
{
    // Command is the Windows SW_ value ShowCommandOf must return; the three flags are the widget's
    // state after ShowWindow.
    struct {
        TShowState State;
        int Command;
        bool Visible, Minimized, Maximized;
    } cases[] = {
        {TShowState::Hide, 0, false, false, false},
        {TShowState::Maximize, 3, true, false, true},
        {TShowState::Minimize, 6, true, true, false},
        {TShowState::Restore, 9, true, false, false},
        {TShowState::Show, 5, true, false, false},
        {TShowState::ShowDefault, 10, true, false, false},
        {TShowState::ShowMaximized, 3, true, false, true},
        {TShowState::ShowMinimized, 2, true, true, false},
        {TShowState::ShowMinNoActive, 7, true, true, false},
        {TShowState::ShowNA, 8, true, false, false},
        {TShowState::ShowNoActivate, 4, true, false, false},
        {TShowState::ShowNormal, 1, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        EXPECT_EQ(ShowCommandOf(c.State), c.Command);
        // A fresh widget for each case, so no state carries over; the minimised cases still count
        // as visible.
        QWidget widget;
        widget.setGeometry(50, 60, 200, 100);
        HWND h = WindowOfWidget(&widget);
        TWndAPI::Class().ShowWindow(h, c.State, true);
        EXPECT_EQ(widget.isVisible(), c.Visible);
        EXPECT_EQ(widget.isMinimized(), c.Minimized);
        EXPECT_EQ(widget.isMaximized(), c.Maximized);
        EXPECT_EQ(IsWindowVisible(h), c.Visible);
    }
}

TEST(WindowBounds, MinimisedGivesTheNormalRectangleChildTheParentCoordinates)
{
    QWidget top;
    top.setGeometry(100, 120, 300, 200);
    auto* child = new QWidget(&top);
    child->setGeometry(10, 20, 30, 40);
    top.show();
    HWND h = WindowOfWidget(&top);
    // The child's bounds are in its parent's coordinates, 10 and 20, not on the screen.
    EXPECT_EQ(TWndAPI::Class().GetWindowBounds(WindowOfWidget(child)), QRect(10, 20, 30, 40));
    const QRect normal = top.normalGeometry();
    TWndAPI::Class().ShowWindow(h, TShowState::Minimize, true);
    ASSERT_TRUE(IsIconic(h));
    // Minimised, the window reports its normal rectangle, taken before minimising.
    EXPECT_EQ(TWndAPI::Class().GetWindowBounds(h), normal);
    // A child widget's window carries WS_CHILD in its style.
    EXPECT_EQ(TWndAPI::Class().GetWindowLong(WindowOfWidget(child), GWL_STYLE) & WS_CHILD, intptr_t(WS_CHILD));
}

TEST(WindowOfWidget, DestroyingTheWidgetDestroysTheWindow)
{
    auto* widget = new QWidget;
    HWND h = WindowOfWidget(widget);
    // Asking again for the same widget gives the same handle.
    EXPECT_EQ(WindowOfWidget(widget), h) << "one handle per widget";
    EXPECT_EQ(WindowWidget(h), widget);
    EXPECT_TRUE(TWndAPI::Class().SetWindowText(h, "title"));
    EXPECT_EQ(widget->windowTitle(), "title");
    delete widget;
    // Deleting the widget makes the handle invalid.
    EXPECT_FALSE(IsWindow(h));
}

// Subclassing through thunks.
struct TSubclass {
    // Previous is the procedure this subclass forwards to; UnsubclassAtDestroy makes the subclass
    // remove itself on WM_DESTROY.
    std::string Name;
    WNDPROC Previous = nullptr;
    bool UnsubclassAtDestroy = false;
    TWndProcTarget Self = nullptr;

    static LRESULT Target(void* object, TWndProcArgs* a)
    {
        auto* s = static_cast<TSubclass*>(object);
        if (a->Message == WM_USER)
            GLog.push_back(s->Name);
        // Previous is read before UnsubclassWindow can run, so the forward below uses the value
        // held on entry.
        WNDPROC previous = s->Previous;
        if (a->Message == WM_DESTROY && s->UnsubclassAtDestroy)
            UnsubclassWindow(TWndAPI::Class(), a->Window, s->Previous, &TSubclass::Target, s);
        return TWndAPI::Class().CallWindowProc(previous, a->Window, a->Message, a->WParam, a->LParam);
    }
};

TEST_F(WindowLayer, SubclassesChainNewestFirstAndACoveredOneBecomesAPassThrough)
{
    HWND w = Make("W");
    TSubclass lower{"lower"}, upper{"upper"};
    lower.Previous = SubclassWindow(api, w, &TSubclass::Target, &lower);
    // The first subclass replaces the class procedure and gets it back as its previous one.
    EXPECT_EQ(lower.Previous, &RecordingProc);
    upper.Previous = SubclassWindow(api, w, &TSubclass::Target, &upper);
    upper.UnsubclassAtDestroy = true;
    GLog.clear();
    api.SendMessage(w, WM_USER, 0, 0);
    // Newest first: upper forwards to lower, and lower to the class procedure.
    EXPECT_EQ(GLog, (Log{"upper", "lower", "W:1024"}));

    // The lower one goes while the upper one still calls it.
    UnsubclassWindow(api, w, lower.Previous, &TSubclass::Target, &lower);
    EXPECT_EQ(SubclassRecordCount(), 2) << "kept as a pass-through";
    GLog.clear();
    api.SendMessage(w, WM_USER, 0, 0);
    // lower no longer logs but still forwards, so upper reaches the class procedure through it.
    EXPECT_EQ(GLog, (Log{"upper", "W:1024"}));

    // upper removes itself on WM_DESTROY; destroying the window also removes the pass-through and
    // with it the last thunk, so the memory manager goes.
    api.DestroyWindow(w);
    EXPECT_EQ(SubclassRecordCount(), 0) << "the pass-through goes with the window";
    EXPECT_FALSE(ExecutableMemoryInfo().ManagerExists);
}

TEST_F(WindowLayer, UnsubclassingInOrderRestoresTheProcedure)
{
    HWND w = Make("W");
    TSubclass s{"s"};
    s.Previous = SubclassWindow(api, w, &TSubclass::Target, &s);
    UnsubclassWindow(api, w, s.Previous, &TSubclass::Target, &s);
    // Undoing the only subclass puts the class procedure back and frees its record and thunk.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(api.GetWindowLong(w, GWL_WNDPROC)), &RecordingProc);
    EXPECT_EQ(SubclassRecordCount(), 0);
    EXPECT_FALSE(ExecutableMemoryInfo().ManagerExists);
}

TEST_F(WindowLayer, SubclassingMisuseAsserts)
{
    TReportRecorder recorder;
    HWND w = Make("W");
    TSubclass s{"s"};
    // Unsubclassing a window that was never subclassed throws EAbort and is reported.
    EXPECT_THROW(UnsubclassWindow(api, w, &RecordingProc, &TSubclass::Target, &s), EAbort);
    EXPECT_TRUE(recorder.Contains("Window was never subclassed"));
    // 8 is not a window handle, so subclassing it is refused.
    EXPECT_THROW(SubclassWindow(api, reinterpret_cast<HWND>(uintptr_t(8)), &TSubclass::Target, &s), EAbort);
    bool refused = false;
    // Subclassing from a thread other than the main one throws, and the report names the main
    // thread.
    std::thread([&] {
        try {
            SubclassWindow(api, w, &TSubclass::Target, &s);
        } catch (const EAbort&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(recorder.Contains("main thread"));
}

// Subclassing widgets with event filters.
class TFilter : public QObject {
public:
    TFilter(std::string name, bool swallow) : Name(std::move(name)), Swallow(swallow) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Only QEvent::User is logged, so the widget's own events pass untouched.
        if (e->type() != QEvent::User)
            return false;
        GLog.push_back(Name);
        // true would stop the event at this filter; the filters in these tests all pass it on.
        return Swallow;
    }
    std::string Name;
    bool Swallow;
};

TEST(WidgetSubclass, NewestFilterFirstAndAnyMayGo)
{
    GLog.clear();
    QWidget widget;
    TFilter lower("lower", false), upper("upper", false), never("never", false);
    // A filter installed later sees events first.
    SubclassWidget(&widget, &lower);
    SubclassWidget(&widget, &upper);
    QEvent e(QEvent::User);
    QCoreApplication::sendEvent(&widget, &e);
    EXPECT_EQ(GLog, (Log{"upper", "lower"}));
    // The older filter can go while the newer one stays.
    UnsubclassWidget(&widget, &lower);
    GLog.clear();
    QCoreApplication::sendEvent(&widget, &e);
    EXPECT_EQ(GLog, (Log{"upper"}));

    TReportRecorder recorder;
    // A filter that was never installed cannot be removed.
    EXPECT_THROW(UnsubclassWidget(&widget, &never), EAbort);
    bool refused = false;
    // Removing a filter from another thread is refused.
    std::thread([&] {
        try {
            UnsubclassWidget(&widget, &upper);
        } catch (const EAbort&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
    // Removed on the main thread after the refusal, before the filters leave scope.
    UnsubclassWidget(&widget, &upper);
}

TEST_F(WindowLayer, ClipboardChangesGoToTheHeadOfTheViewerChain)
{
    HWND first = Make("first");
    HWND second = Make("second");
    // SetClipboardViewer returns the previous head of the chain: none, then first.
    EXPECT_EQ(SetClipboardViewer(first), nullptr);
    EXPECT_EQ(SetClipboardViewer(second), first);
    GLog.clear();
    QGuiApplication::clipboard()->setText("changed");
    EXPECT_TRUE(QTest::qWaitFor([] { return !GLog.empty(); }, 1000));
    // Only the head hears of the change, as 776, WM_DRAWCLIPBOARD in Windows numbering;
    // RecordingProc does not pass it on to first.
    EXPECT_EQ(GLog, (Log{"second:776"}));
    GLog.clear();
    EXPECT_TRUE(ChangeClipboardChain(first, nullptr));
    // 781 is WM_CHANGECBCHAIN in Windows numbering, sent to second.
    EXPECT_EQ(GLog, (Log{"second:781"})) << "the head hears who leaves";
    EXPECT_TRUE(ChangeClipboardChain(second, nullptr));
    // Removing the last viewer leaves the chain empty.
    EXPECT_EQ(ClipboardViewer(), nullptr);
}

// The whole binding can be replaced: every caller goes through the class.
class TCountingAPI : public TWndAPI {
public:
    // Counters of the calls routed through this binding; each override counts, then runs the base
    // version.
    int Posts = 0;
    int Sets = 0;
    bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        ++Posts;
        return TWndAPI::PostMessage(window, message, wParam, lParam);
    }
    intptr_t SetWindowLong(HWND window, int index, intptr_t value) override
    {
        ++Sets;
        return TWndAPI::SetWindowLong(window, index, value);
    }
};

TEST_F(WindowLayer, TheBindingCanBeReplaced)
{
    HWND w = Make("W");
    TCountingAPI counting;
    // SetClass installs the binding and returns the one it replaced.
    TWndAPI* previous = TWndAPI::SetClass(&counting);
    EXPECT_EQ(&TWndAPI::Class(), &counting);
    TWndAPI::Class().PostMessage(w, WM_USER, 0, 0);
    TSubclass s{"s"};
    s.Previous = SubclassWindow(TWndAPI::Class(), w, &TSubclass::Target, &s);
    UnsubclassWindow(TWndAPI::Class(), w, s.Previous, &TSubclass::Target, &s);
    TWndAPI::SetClass(nullptr);
    EXPECT_EQ(previous, &TWndAPI::Class()) << "nullptr gives the built-in binding back";
    EXPECT_EQ(counting.Posts, 1);
    // Two sets: subclassing and unsubclassing each set the window procedure through the class
    // passed in, so both land here.
    EXPECT_EQ(counting.Sets, 2);
    // Delivers the posted WM_USER while the window still exists.
    QCoreApplication::processEvents();
}

TEST(WindowMessageBox, GoesThroughTheMessageBoxSeam)
{
    TScriptedMessageBox boxes;
    // One scripted answer: the first box gets it, and mrRetry comes back as IDRETRY.
    boxes.Answer(mrRetry);
    TWndAPI& api = TWndAPI::Class();
    EXPECT_EQ(api.MessageBox(nullptr, "text", "caption", MB_RETRYCANCEL | MB_ICONWARNING), IDRETRY);
    // With no answer left the default button is used, and MB_DEFBUTTON2 of Yes/No is No.
    EXPECT_EQ(api.MessageBox(nullptr, "second", "caption", MB_YESNO | MB_DEFBUTTON2), IDNO)
        << "unscripted: the default button";
    // Each box is recorded with its caption, text and flags.
    ASSERT_EQ(boxes.Records().size(), 2u);
    EXPECT_EQ(boxes.Records()[0].Caption, "caption");
    EXPECT_EQ(boxes.Records()[0].Text, "text");
    EXPECT_EQ(boxes.Records()[0].Flags, unsigned(MB_RETRYCANCEL | MB_ICONWARNING));
}

} // namespace
