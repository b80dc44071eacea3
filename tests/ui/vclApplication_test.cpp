// TVCLApplication over the Qt application: start-up, the loop and its end,
// exceptions that reach the loop, the box, the application's window and its
// hooks, the clipboard chain.
#include "uiSeams.h"
#include "vclApplication.h"
#include "winHooks.h"
#include "wpExceptions.h"

#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A box that lets something happen while it is open (another window takes
// the activation), then answers OK.
class TBoxThatTakesTheFocus : public IMessageBoxUi {
public:
    // On construction the box becomes the active message box and keeps the previous one, which the
    // destructor restores; nested instances must end in reverse order.
    explicit TBoxThatTakesTheFocus(std::function<void()> whileOpen)
        : FWhileOpen(std::move(whileOpen)), FPrevious(SetMessageBoxUi(this))
    {
    }
    ~TBoxThatTakesTheFocus() override { SetMessageBoxUi(FPrevious); }
    // ShowDialog answers OK at once; only MessageBox runs the callback.
    int ShowDialog(const QString&, int, TMsgDlgButtons, int) override { return mrOk; }
    int MessageBox(const QString&, const QString&, unsigned) override
    {
        // The callback runs while the box counts as open, so whatever it activates does so inside
        // the call the application wraps.
        FWhileOpen();
        return mrOk;
    }

private:
    std::function<void()> FWhileOpen;
    IMessageBoxUi* FPrevious;
};

// Counts calls of the handler registered for event 0; the tests that check it expect exactly one
// call once Run or Finalize has finished.
struct TEventZero {
    int Fired = 0;
    void On(TRefObject*, int, TRefObject*) { ++Fired; }
    // Binds On to this object, so the struct must outlive its registration with the application.
    TEventHandler H() { return TEventHandler::Of<&TEventZero::On>(this); }
};

class TCountingForm : public TVclForm {
public:
    // WhenCreated runs inside FormCreate, after the base class's own FormCreate.
    explicit TCountingForm(std::function<void()> whenCreated = {}) : WhenCreated(std::move(whenCreated)) {}
    int Shown = 0;
    std::function<void()> WhenCreated;

protected:
    void FormCreate() override
    {
        TVclForm::FormCreate();
        if (WhenCreated)
            WhenCreated();
    }
    // Counts shows without calling the base, so Shown tells whether Run showed the form.
    void FormShow() override { ++Shown; }
};

class VclApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test main started the framework: the factory makes the application.
        app = GetVCLApplication();
        // Registered before each test, so zero.Fired starts from 0 in every test.
        app->AddHandler(0, zero.H());
    }
    void TearDown() override
    {
        // Finalize only runs here if the test has not already called it itself.
        if (!app->Finalized())
            app->Finalize();
        FreeApplication();
        // Handles events this test left pending before the next test starts.
        QCoreApplication::processEvents();
    }
    // Fixture-wide script: every box a test raises is recorded, not shown.
    TScriptedMessageBox boxes;
    TVCLApplication* app = nullptr;
    TEventZero zero;
};

TEST_F(VclApplication, InitializeOnceAndTheLoopEndsWhenTheMainFormCloses)
{
    app->Initialize();
    EXPECT_TRUE(app->Initialized());
    // The loop ends on the main form, not on Qt's last-window rule.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    TCountingForm* login = nullptr;
    TCountingForm* other = nullptr;
    app->CreateForm(login);
    app->CreateForm(other);
    EXPECT_EQ(app->MainForm(), login) << "the first form made is the main form";
    bool otherClosedWhileRunning = false;
    // Runs inside the loop: closing the other form only hides it and leaves the loop going, then
    // closing the main form ends it.
    QTimer::singleShot(10, [&] {
        other->show();
        other->close();  // an ordinary form only hides
        otherClosedWhileRunning = app->Running() && !other->isVisible() && !app->Terminated();
        login->close();
    });
    app->Run();
    EXPECT_TRUE(otherClosedWhileRunning);
    EXPECT_EQ(login->Shown, 1) << "Run shows the main form";
    EXPECT_FALSE(login->isVisible()) << "Finalize hides every form";
    EXPECT_TRUE(app->Terminated());
    EXPECT_EQ(zero.Fired, 1);
    EXPECT_TRUE(app->Finalized());
}

TEST_F(VclApplication, TerminateWhileTheFirstFormIsMadeKeepsTheLoopFromStarting)
{
    // The single-instance exit ends the program while its first form is made.
    TCountingForm* login = nullptr;
    TCountingForm* seenInCreate = nullptr;
    // Terminate is called while the first form is being created, before Run starts.
    app->CreateForm(login, [&] {
        seenInCreate = login;  // the variable is assigned before OnCreate
        app->Terminate();
    });
    EXPECT_EQ(seenInCreate, login);
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    app->Run();
    // Returning within a second shows Run did not start a loop waiting for a quit that already
    // happened.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(login->Shown, 0) << "the main form is never shown";
    EXPECT_EQ(zero.Fired, 1);
    EXPECT_TRUE(app->Finalized());
    // The kept quit request must not end a later loop.
    bool later = false;
    // A fresh wait loop must see this timer fire; a quit request left over from above would end
    // that loop and fail the wait.
    QTimer::singleShot(20, [&] { later = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return later; }, 1000));
}

TEST_F(VclApplication, TerminateFromAnotherThreadEndsTheLoop)
{
    TCountingForm* main = nullptr;
    app->CreateForm(main);
    // A worker calls Terminate after 30 ms; Run must return for the join to follow.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        app->Terminate();
    });
    app->Run();
    stopper.join();
    EXPECT_EQ(zero.Fired, 1);
}

TEST_F(VclApplication, ExceptionsThatReachTheLoopAreShownAndTheLoopGoesOn)
{
    app->SetTitle(QString::fromUtf16(u"Корвелло"));
    TCountingForm* main = nullptr;
    app->CreateForm(main);
    int after = 0;
    // Each timer throws inside the loop; every throw is caught and handled, and the loop goes on
    // to the last timer, which closes the form.
    QTimer::singleShot(5, [] { throw std::runtime_error("Файл не найден"); });
    QTimer::singleShot(10, [] { throw EAbort("silent"); });
    QTimer::singleShot(15, [] { throw Exception("Готово?"); });
    // Without a message the box shows the message as it is: empty, not the
    // name of the class.
    QTimer::singleShot(20, [] { throw 42; });
    QTimer::singleShot(25, [] { throw std::runtime_error(""); });
    QTimer::singleShot(30, [&] {
        ++after;
        main->close();
    });
    app->Run();
    EXPECT_EQ(after, 1);
    const std::vector<TMessageRecord>& shown = boxes.Records();
    // Five throws give four boxes, since the EAbort raises none.
    ASSERT_EQ(shown.size(), 4u) << "an EAbort is never shown";
    EXPECT_EQ(shown[0].Source, TMessageRecord::Box);
    // The message gains a full stop, the application title is the caption, and only the error icon
    // is set.
    EXPECT_EQ(shown[0].Text, QString::fromUtf16(u"Файл не найден."));
    EXPECT_EQ(shown[0].Caption, QString::fromUtf16(u"Корвелло"));
    EXPECT_EQ(shown[0].Flags, unsigned(MB_ICONERROR));
    // A closing question mark still gets a full stop added.
    EXPECT_EQ(shown[1].Text, QString::fromUtf16(u"Готово?."));
    EXPECT_EQ(shown[2].Text, QString());
    EXPECT_EQ(shown[3].Text, QString());
    EXPECT_EQ(shown[2].Flags, unsigned(MB_ICONERROR));
}

// A full stop is added unless the text is empty or ends with a character at or below the full
// stop's code point, such as '!', ')', a space or '.'; '?', '/', digits and letters lie above it
// and get one.
TEST(ExceptionDisplayText, FullStopAfterCharactersAboveTheFullStop)
{
    struct {
        const char16_t* In;
        const char16_t* Out;
    } cases[] = {
        {u"abc", u"abc."}, {u"abc!", u"abc!"}, {u"abc)", u"abc)"}, {u"abc?", u"abc?."},
        {u"5", u"5."},     {u"a.", u"a."},     {u"", u""},         {u"сумма", u"сумма."},
        {u"x ", u"x "},    {u"a/", u"a/."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExceptionDisplayText(QString::fromUtf16(c.In)), QString::fromUtf16(c.Out))
            << QString::fromUtf16(c.In).toStdString();
}

TEST_F(VclApplication, MessageBoxGivesActivationAndFocusBack)
{
    // The form lives on the stack; the edit is its child and goes with it.
    TCountingForm form;
    auto* edit = new QLineEdit(&form);
    form.show();
    form.activateWindow();
    // Waits for real activation, so the later check compares against a state that truly held.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    QWidget thief;
    // While the box is open another window takes the activation; app->MessageBox must hand
    // activation and focus back to the form and its edit.
    TBoxThatTakesTheFocus box([&] {
        thief.show();
        thief.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&thief));
    });
    // The box answers mrOk, which comes back as IDOK.
    EXPECT_EQ(app->MessageBox("text", "caption", MB_OK), IDOK);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST_F(VclApplication, ApplicationWindowIsHiddenFromTheTaskbarAndOffersItsMessagesToTheHooks)
{
    // The factory made the application hidden from the taskbar.
    HWND h = app->GetHandle();
    intptr_t ex = TWndAPI::Class().GetWindowLong(h, GWL_EXSTYLE);
    EXPECT_EQ(ex & WS_EX_TOOLWINDOW, intptr_t(WS_EX_TOOLWINDOW));
    EXPECT_EQ(ex & WS_EX_APPWINDOW, 0);
    EXPECT_EQ(StartupShowCommand(), 0);

    struct THook {
        int Calls = 0;
        // Setting Result and handled makes SendMessage return 5 from the hook instead of the
        // window procedure.
        void On(HWND, TMessage& m, bool& handled)
        {
            ++Calls;
            m.Result = 5;
            handled = true;
        }
    } hook;
    // A registered message gives an id tied to the name, apart from fixed message ids.
    UINT id = TWndAPI::Class().RegisterWindowMessage("test message");
    HookManager().AddMsgHooks(app, {id}, TMsgHookHandler::Of<&THook::On>(&hook));
    EXPECT_EQ(TWndAPI::Class().SendMessage(h, id, 0, 0), 5);
    app->Finalize();  // unhooks the window
    // After Finalize the hook is no longer asked: the call returns 0 and the count stays at 1.
    EXPECT_EQ(TWndAPI::Class().SendMessage(h, id, 0, 0), 0);
    EXPECT_EQ(hook.Calls, 1);
    // Removes the registration so the stack-local hook is not left behind after the test.
    HookManager().RemoveMsgHooks(app, {id}, TMsgHookHandler::Of<&THook::On>(&hook));
}

// Shared by every viewer window: each entry is the window text, a colon and the message number,
// and it is cleared before each check.
std::vector<std::string> GViewerLog;

LRESULT ViewerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWCLIPBOARD || message == WM_CHANGECBCHAIN) {
        GViewerLog.push_back(TWndAPI::Class().GetWindowText(window).toStdString() + ":" + std::to_string(message));
        return 11;
    }
    return TWndAPI::Class().DefWindowProc(window, message, wParam, lParam);
}

TEST_F(VclApplication, ClipboardNotifierJoinsTheViewerChain)
{
    TWndAPI& api = TWndAPI::Class();
    TWndClass wc;
    wc.ClassName = "TViewer";
    wc.WndProc = &ViewerProc;
    api.RegisterClass(wc);
    TCreateWindowParams p;
    p.ClassName = "TViewer";
    p.WindowName = "next";
    HWND next = api.CreateWindow(p, nullptr);
    p.WindowName = "after";
    HWND after = api.CreateWindow(p, nullptr);
    // Puts next at the head of the chain before the application joins, so next becomes the
    // application's next viewer.
    SetClipboardViewer(next);  // a viewer before us

    struct TNotified {
        int Calls = 0;
        void On(TRefObject*) { ++Calls; }
    } notified;
    // Setting a notifier makes the application join the chain.
    app->SetClipboardNotifier(TNotifyEvent::Of<&TNotified::On>(&notified));
    EXPECT_EQ(app->NextClipboardViewer(), next);
    GViewerLog.clear();
    // A clipboard change must reach the notifier once and be passed on to next.
    QGuiApplication::clipboard()->setText("copied");
    EXPECT_TRUE(QTest::qWaitFor([&] { return notified.Calls == 1; }, 1000));
    EXPECT_EQ(GViewerLog, (std::vector<std::string>{"next:776"})) << "passed down the chain";

    // Someone else leaves: the message goes down the chain.
    GViewerLog.clear();
    // WPARAM names the window leaving and LPARAM its successor; since the leaving window is not
    // the application's next viewer, the message is forwarded to next.
    api.SendMessage(app->GetHandle(), WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(after), 0);
    EXPECT_EQ(GViewerLog, (std::vector<std::string>{"next:781"}));
    // Our next viewer leaves: the one after it becomes the next.
    GViewerLog.clear();
    // The application's own next viewer leaves, so it takes the successor and forwards nothing.
    api.SendMessage(app->GetHandle(), WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(next),
                    reinterpret_cast<LPARAM>(after));
    EXPECT_EQ(app->NextClipboardViewer(), after);
    EXPECT_TRUE(GViewerLog.empty());

    // An empty notifier makes the application leave the chain, handing the head on to its next
    // viewer.
    app->SetClipboardNotifier(TNotifyEvent());
    EXPECT_EQ(ClipboardViewer(), after) << "we left the chain, handing the head on";
    // Takes after out of the chain before the windows are destroyed.
    ChangeClipboardChain(after, nullptr);
    api.DestroyWindow(next);
    api.DestroyWindow(after);
    api.UnregisterClass("TViewer", nullptr);
}

TEST_F(VclApplication, TerminateEndsAModalFormWithCancel)
{
    TCountingForm* main = nullptr;
    app->CreateForm(main);
    TCountingForm dialog;
    int result = -1;
    // The inner timer is set from the outer one, so it fires while ShowModal's own loop runs.
    QTimer::singleShot(5, [&] {
        QTimer::singleShot(20, [&] { app->Terminate(); });
        // Blocks in the modal loop until Terminate ends it with mrCancel.
        result = dialog.ShowModal();
    });
    app->Run();
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(zero.Fired, 1);
}

TEST_F(VclApplication, EventsPostedFromAnotherThreadFireDuringTheLoop)
{
    TCountingForm* main = nullptr;
    app->CreateForm(main);
    struct TStop {
        TVCLApplication* App;
        bool MainThread = false;
        void On(TRefObject*, int, TRefObject*)
        {
            // True only if the posted event was handled on the thread that owns the application,
            // not on the worker.
            MainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            App->MainForm()->close();
        }
    } stop{app};
    // Handler for event 3, which the worker posts below.
    app->AddHandler(3, TEventHandler::Of<&TStop::On>(&stop));
    std::thread poster([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        app->PostEvent(3, nullptr);
    });
    app->Run();
    poster.join();
    EXPECT_TRUE(stop.MainThread);
}

TEST(VclApplicationDispose, ClipboardNotifierLeftSetAsserts)
{
    // Catches the report raised when the application is freed with its notifier still set.
    TReportRecorder recorder;
    TVCLApplication* app = GetVCLApplication();
    struct TNotified {
        void On(TRefObject*) {}
    } notified;
    // The notifier is left set on purpose, so freeing the application must report it.
    app->SetClipboardNotifier(TNotifyEvent::Of<&TNotified::On>(&notified));
    app->Finalize();
    FreeApplication();
    EXPECT_TRUE(recorder.Contains("'Remove clipboard notifier before destroy'"));
    // Takes the current head out of the clipboard chain so later tests do not inherit it.
    ChangeClipboardChain(ClipboardViewer(), nullptr);
}

} // namespace
