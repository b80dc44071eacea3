/*
 * Runs the library's timers as WM_TIMER messages on the application's window, with the timer's own
 * address as the timer id, and catches them through a message hook keyed on the application. Every
 * setter leads into Update. Update first tears down any running timer and then decides whether to
 * arm it again, so FRunning, FWindow and FHookKey record what the next Update has to undo.
 */
#include "winTimer.h"

#include "winApplication.h"
#include "winHooks.h"

void TCustomWinTimer::SetEnabled(bool value)
{
    if (FEnabled == value)
        return;
    FEnabled = value;
    Update();
}

void TCustomWinTimer::SetInterval(UINT value)
{
    if (FInterval == value)
        return;
    FInterval = value;
    Update();
}

void TCustomWinTimer::SetOnTimer(const TTimerEvent& value)
{
    FOnTimer = value;
    Update();
}

void TCustomWinTimer::Dispose()
{
    if (FEnabled) {
        FEnabled = false;
        // Dispose must not throw, so a failure to stop the timer is reported as an assertion and
        // disposal goes on.
        try {
            Update();
        } catch (...) {
            ReportAssertion("Timer could not be stopped", UnitNameOfFile(__FILE__).c_str(), __LINE__);
        }
    }
    TCustomTimer::Dispose();
}

void TTimer::Update()
{
    if (FRunning) {
        KillTimer(FWindow, uintptr_t(this));
        // Removal uses the stored window and hook key rather than asking for the application
        // again, so it undoes exactly what the last arming did.
        HookManager().RemoveMsgHooks(FHookKey, {WM_TIMER}, TMsgHookHandler::Of<&TTimer::TimerHook>(this));
        FRunning = false;
        FWindow = nullptr;
        FHookKey = nullptr;
    }
    // No interval, disabled, or no handler: any one of these leaves the timer stopped after the
    // teardown above.
    if (FInterval == 0 || !FEnabled || !FOnTimer)
        return;
    auto* app = dynamic_cast<TWinApplication*>(GetApplication());
    HWND window = app ? app->GetHandle() : nullptr;
    if (!window || !SetTimer(window, uintptr_t(this), FInterval))
        throw ETimerError();
    // The application's window offers its messages to the application's hooks.
    HookManager().AddMsgHooks(app, {WM_TIMER}, TMsgHookHandler::Of<&TTimer::TimerHook>(this));
    FHookKey = app;
    FWindow = window;
    FRunning = true;
}

void TTimer::TimerHook(HWND, TMessage& message, bool& handled)
{
    // Every timer's hook sees every WM_TIMER on the application's window, and the id, which is
    // this timer's address, picks out its own.
    if (message.Msg != WM_TIMER || message.WParam != WPARAM(uintptr_t(this)))
        return;
    handled = true;
    if (FOnTimer)
        FOnTimer(this, message);
}

RefPtr<TCustomTimer> CreateTimer()
{
    TCreateTimerProc factory = TimerFactory();
    KD_ASSERT(factory != nullptr, "Timer factory not Assigned");
    return AdoptRef(factory());
}
