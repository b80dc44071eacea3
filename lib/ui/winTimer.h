#pragma once
// The library's timers: WM_TIMER on the application's window, picked up by a
// message hook of each timer. (The programs' own timers are Qt timers of
// their forms; these serve the library.)

#include "kdUiRoots.h"
#include "kdMethod.h"
#include "winWndAPI.h"
#include "wpExceptions.h"

class TCustomTimer;
// (timer, the WM_TIMER message)
using TTimerEvent = TMethod<void(TCustomTimer* timer, TMessage& message)>;

// A timer that cannot be made.
class ETimerError : public TCommonException {
public:
    using TCommonException::TCommonException;
    KD_CLASS(ETimerError)
};

class TCustomTimer : public TUiRootObject {
public:
    KD_CLASS(TCustomTimer)
    virtual bool GetEnabled() const = 0;
    virtual UINT GetInterval() const = 0;
    virtual TTimerEvent GetOnTimer() const = 0;
    virtual void SetEnabled(bool value) = 0;
    virtual void SetInterval(UINT value) = 0;
    virtual void SetOnTimer(const TTimerEvent& value) = 0;
};

class TCustomWinTimer : public TCustomTimer {
public:
    KD_CLASS(TCustomWinTimer)
    bool GetEnabled() const override { return FEnabled; }
    UINT GetInterval() const override { return FInterval; }
    TTimerEvent GetOnTimer() const override { return FOnTimer; }
    // Each setter re-arms the timer when the value changes (the handler's always).
    void SetEnabled(bool value) override;
    void SetInterval(UINT value) override;
    void SetOnTimer(const TTimerEvent& value) override;

protected:
    virtual void Update() = 0;
    void Dispose() override;  // disables the timer

    bool FEnabled = false;
    UINT FInterval = 1000;
    TTimerEvent FOnTimer;
};

class TTimer : public TCustomWinTimer {
public:
    KD_CLASS(TTimer)
    bool Running() const { return FRunning; }

protected:
    // Stops the running timer, then arms it again when it has an interval,
    // is enabled and has a handler. Raises ETimerError when it cannot be armed.
    void Update() override;

private:
    void TimerHook(HWND window, TMessage& message, bool& handled);
    bool FRunning = false;
    HWND FWindow = nullptr;
    const void* FHookKey = nullptr;
};

// A new timer from the installed factory (the library's TTimer).
RefPtr<TCustomTimer> CreateTimer();
