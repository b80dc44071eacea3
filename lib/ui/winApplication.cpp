/*
 * Two application classes sharing one event path. TWinApplication sends PostEvent and SendEvent
 * through a TWinAppEventList aimed at GetHandle(), keeps busy objects alive, and runs a bounded
 * shut-down. TKdApplication owns a hidden tool window whose static procedure forwards every
 * message to HandleWindowMessage of the single live instance. There the hook manager's hooks, the
 * queue's Dispatch among them, handle the message. Run loops until WM_QUIT, then fires event 0 and
 * Finalize. TKdApplication's Finalize destroys the window and class before the base drain. The
 * unit's start and end functions install and remove the application and timer factories, counting
 * nested calls.
 */
#include "winApplication.h"

#include "winHooks.h"
#include "winTimer.h"
#include "wpExceptions.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Atomic, so any thread may set it while the shut-down reads it.
std::atomic<int> GExitCode{0};
// Null until InitializeWinApplication installs CreateLibraryTimer; the last FinalizeWinApplication
// sets it back to null.
TCreateTimerProc GCreateTimer = nullptr;

TCustomTimer* CreateLibraryTimer()
{
    // Each call returns a new library timer.
    return new TTimer;
}

} // namespace

int ExitCode()
{
    return GExitCode.load();
}

void SetExitCode(int code)
{
    GExitCode.store(code);
}

TCreateTimerProc TimerFactory()
{
    return GCreateTimer;
}

void SetTimerFactory(TCreateTimerProc factory)
{
    GCreateTimer = factory;
}

// ---------------------------------------------------------------------------
// TWinApplication

TWinApplication::TWinApplication() : FQueue(MakeRef<TWinAppEventList>(this, FWake.get())) {}

void TWinApplication::Dispose()
{
    // Reports the assertion, then goes on disposing anyway.
    if (!FFinalized)
        ReportAssertion("Application MUST be finalesed before destroy!", UnitNameOfFile(__FILE__).c_str(), __LINE__);
    // The queue is released before the busy list.
    FQueue = nullptr;
    {
        std::lock_guard<std::mutex> guard(FLock);
        FBusy.reset();
    }
    TApplication::Dispose();
}

void TWinApplication::PostEvent(int code, RefPtr<TRefObject> data)
{
    FQueue->Post(GetHandle(), code, std::move(data));
}

bool TWinApplication::SendEvent(int code, RefPtr<TRefObject> data)
{
    return FQueue->Send(GetHandle(), code, std::move(data));
}

void TWinApplication::Initialize()
{
    // Only the first call creates the window; later calls keep the existing handle.
    if (!GetHandle())
        CreateHandle();
}

void TWinApplication::SetFinalizeTiming(uint32_t timeoutMs, uint32_t stepMs)
{
    FTimeoutMs = timeoutMs;
    FStepMs = stepMs;
}

int TWinApplication::BusyCount() const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FBusy ? int(FBusy->size()) : 0;
}

void TWinApplication::Finalize()
{
    using Clock = std::chrono::steady_clock;
    // A steady clock, so changes to the wall clock neither shorten nor stretch the wait.
    const Clock::time_point start = Clock::now();
    bool timedOut = false;
    for (;;) {
        // Checked at the top of each pass: with the defaults (29999 ms and 100 ms steps), busy
        // objects that never leave end the wait after about 30 seconds.
        if (Clock::now() - start > std::chrono::milliseconds(FTimeoutMs)) {
            timedOut = true;
            break;
        }
        // Queued events fire on every pass, including those posted during the previous wait.
        FQueue->ProcessPending();
        if (BusyCount() == 0)
            break;
        // A wake from Post, Send or RemoveBusyObject cuts the step short; resetting it makes the
        // next pass wait again.
        if (FWake->WaitFor(FStepMs))
            FWake->ResetEvent();
    }
    // Closed only after the drain: from now on Post drops its data and Send returns false.
    FQueue->Close();
    FFinalized = true;
    if (timedOut) {
        std::string text = AssertionText("Application busy objects were not released",
                                         UnitNameOfFile(__FILE__).c_str(), __LINE__);
        text += "\n";
        // A raw write to the error descriptor, unbuffered and with its result ignored, since the
        // process ends on the next line.
        ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
        (void)ignored;
        // Ends the process at once, without destructors or exit handlers, so objects still busy
        // are never torn down.
        std::_Exit(ExitCode());
    }
}

void TWinApplication::AddBusyObject(TRefObject* object)
{
    std::lock_guard<std::mutex> guard(FLock);
    // The list exists only while it has entries; null means no busy object.
    if (!FBusy)
        FBusy = std::make_unique<std::vector<RefPtr<TRefObject>>>();
    // The list holds a reference, keeping the object alive while busy. An object added twice is
    // listed twice and needs two removals.
    FBusy->emplace_back(object);
}

void TWinApplication::RemoveBusyObject(TRefObject* object)
{
    RefPtr<TRefObject> removed;  // released outside the lock
    {
        std::lock_guard<std::mutex> guard(FLock);
        KD_ASSERT(FBusy != nullptr, "No busy objects");
        auto it = FBusy->begin();
        for (; it != FBusy->end(); ++it)
            if (it->get() == object)
                break;
        KD_ASSERT(it != FBusy->end(), "Busy object not found");
        // Only the first matching entry is removed.
        removed = std::move(*it);
        FBusy->erase(it);
        if (FBusy->empty())
            FBusy.reset();
    }
    // A shut-down waiting for the last busy object need not sleep out its step.
    FWake->SetEvent();
}

void TWinApplication::ShowException(const std::exception_ptr& error)
{
    // Mouse grabs and popups are looked up only in a widget application, not in a bare core
    // application.
    if (QCoreApplication::instance() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Releasing the grab and closing the popup lets the message box that follows receive
        // input.
        if (QWidget* grabber = QWidget::mouseGrabber())
            grabber->releaseMouse();
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    ShowExceptionMessage(error);
}

LRESULT TWinApplication::HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                             bool callDefault)
{
    // Result starts at 0 and is returned as is when no hook sets it and the default procedure is
    // not called.
    TMessage m{message, wParam, lParam, 0};
    bool handled = false;
    try {
        // An exception from a hook is shown, not thrown out of the window procedure; handled keeps
        // whatever the hooks set before the throw.
        HookManager().CallMsgHooks(this, window, handled, m);
    } catch (...) {
        ShowException(std::current_exception());
    }
    if (!handled && callDefault)
        m.Result = TWndAPI::Class().DefWindowProc(window, message, wParam, lParam);
    // The after-hooks run in every case, exception or not, and see the final result.
    HookManager().CallAfterHooks(this, window, m);
    return m.Result;
}

// ---------------------------------------------------------------------------
// TKdApplication

namespace {
// The instance the static WindowProc forwards to: set by the constructor, cleared by Dispose only
// while it is still this instance.
TKdApplication* GKdApplication = nullptr;
}

// The thread that constructs the application is taken as the main thread; Terminate compares
// against it.
TKdApplication::TKdApplication() : FMainThread(CurrentThreadId())
{
    GKdApplication = this;
}

void TKdApplication::Dispose()
{
    // Destroys the window if Finalize has not already done so.
    if (FHandle)
        TWndAPI::Class().DestroyWindow(FHandle);
    FHandle = nullptr;
    if (GKdApplication == this)
        GKdApplication = nullptr;
    // A WM_QUIT that no loop took (Terminate without Run) must not end the
    // next loop of this thread.
    DiscardThreadMessages();
    TWinApplication::Dispose();
}

LRESULT TKdApplication::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that arrive while no application exists get only default processing.
    if (!GKdApplication)
        return TWndAPI::Class().DefWindowProc(window, message, wParam, lParam);
    return GKdApplication->HandleWindowMessage(window, message, wParam, lParam, true);
}

void TKdApplication::CreateHandle()
{
    TWndAPI& api = TWndAPI::Class();
    // The class is registered once per application. Finalize unregisters it and clears the flag,
    // so a later CreateHandle registers it again.
    if (!FClassRegistered) {
        TWndClass wc;
        wc.ClassName = QString::fromLatin1(KdApplicationClassName);
        wc.WndProc = &TKdApplication::WindowProc;
        wc.Cursor = IDC_ARROW;
        // A failed registration leaves the flag false, so the next call tries again.
        FClassRegistered = api.RegisterClass(wc);
    }
    TCreateWindowParams p;
    p.ExStyle = WS_EX_TOOLWINDOW;
    p.ClassName = QString::fromLatin1(KdApplicationClassName);
    p.WindowName = FTitle;
    p.Style = KdApplicationWindowStyle;
    // The application is passed as the window's creation parameter.
    FHandle = api.CreateWindow(p, this);
    if (!FHandle)
        RaiseLastOSError(0);
}

void TKdApplication::SetTitle(const QString& title)
{
    FTitle = title;
    // The title is kept without a window too; CreateHandle uses FTitle as the window's name.
    if (FHandle)
        TWndAPI::Class().SetWindowText(FHandle, title);
}

void TKdApplication::Run()
{
    TWndAPI& api = TWndAPI::Class();
    try {
        // The inner catch shows an exception from one message and keeps looping. The outer one
        // still fires event 0 and finalizes, then rethrows.
        while (!Terminated()) {
            try {
                TMsg msg;
                // GetMessage returns false only for WM_QUIT, which ends the loop and marks the
                // application terminated.
                if (!api.GetMessage(msg, nullptr, 0, 0)) {
                    FTerminated = true;
                    break;
                }
                api.TranslateMessage(msg);
                api.DispatchMessage(msg);
            } catch (...) {
                ShowException(std::current_exception());
            }
        }
    } catch (...) {
        // Event code 0, with no data, tells listeners the loop has ended.
        Fire(this, 0, nullptr);
        Finalize();
        throw;
    }
    Fire(this, 0, nullptr);
    Finalize();
}

void TKdApplication::ProcessMessages()
{
    TWndAPI& api = TWndAPI::Class();
    TMsg msg;
    // PeekMessage does not block: the loop stops when the queue is empty. On WM_QUIT it marks the
    // application terminated and leaves the remaining messages queued.
    while (api.PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            FTerminated = true;
            break;
        }
        api.TranslateMessage(msg);
        api.DispatchMessage(msg);
    }
}

void TKdApplication::Terminate()
{
    // On the main thread the quit goes to its own queue; any other thread addresses the main
    // thread's queue by its id.
    if (CurrentThreadId() == FMainThread)
        PostQuitMessage(0);
    else
        PostThreadMessage(FMainThread, WM_QUIT, 0, 0);
}

void TKdApplication::Finalize()
{
    TWndAPI& api = TWndAPI::Class();
    // After the window is gone the base shut-down drains events through ProcessPending, not
    // through window messages.
    if (FHandle) {
        api.DestroyWindow(FHandle);
        FHandle = nullptr;
    }
    if (FClassRegistered) {
        api.UnregisterClass(QString::fromLatin1(KdApplicationClassName), nullptr);
        FClassRegistered = false;
    }
    TWinApplication::Finalize();
}

// ---------------------------------------------------------------------------
// Unit start-up

void CreateKdApplication()
{
    new TKdApplication;  // registers itself as the singleton, which holds this reference
}

namespace {
int GWinStartCount = 0;
}

void InitializeWinApplication()
{
    // A nested start only counts.
    if (GWinStartCount > 0) {
        ++GWinStartCount;
        return;
    }
    // Asserted only on the first start.
    KD_ASSERT(AppFactory() == nullptr, "Duplicate winApplicaton in uses");
    GWinStartCount = 1;
    SetAppFactory(&CreateKdApplication);
    SetTimerFactory(&CreateLibraryTimer);
}

void FinalizeWinApplication()
{
    // An end with the count already at zero does nothing; only the last end acts.
    if (GWinStartCount == 0 || --GWinStartCount > 0)
        return;
    // The application is freed before the factories are removed.
    FreeApplication();
    SetAppFactory(nullptr);
    SetTimerFactory(nullptr);
}
