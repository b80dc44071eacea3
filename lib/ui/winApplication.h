#pragma once
// TWinApplication: the application with an event queue, busy objects and an
// orderly shut-down; TKdApplication: its variant with a hidden window of its
// own and a message loop, for programs without the widget toolkit.

#include "kdApplication.h"
#include "winAppEventList.h"
#include "winWndAPI.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

// The process's exit code (what a shut-down that gives up ends the process with).
int ExitCode();
void SetExitCode(int code);

class TWinApplication : public TApplication {
public:
    KD_CLASS(TWinApplication)
    TWinApplication();

    void PostEvent(int code, RefPtr<TRefObject> data) override;
    bool SendEvent(int code, RefPtr<TRefObject> data) override;
    // Fires queued events until no busy object remains, then closes the
    // queue. Gives up after the time-out: the report goes to stderr (no one
    // may be there to close a box) and the process ends with ExitCode().
    void Finalize() override;
    // Makes the window on the first call.
    void Initialize() override;
    void AddBusyObject(TRefObject* object) override;
    void RemoveBusyObject(TRefObject* object) override;

    virtual void CreateHandle() = 0;
    virtual HWND GetHandle() = 0;
    virtual void ProcessMessages() = 0;

    // Cancels a mouse capture, then reports the exception (1.150 reporting).
    void ShowException(const std::exception_ptr& error);

    bool Finalized() const { return FFinalized; }
    int BusyCount() const;
    TWinAppEventList* EventQueue() const { return FQueue.get(); }
    TEvent& WakeEvent() { return *FWake; }
    // The shut-down wait: 29999 ms in 100 ms steps (tests shorten it).
    void SetFinalizeTiming(uint32_t timeoutMs, uint32_t stepMs);

protected:
    void Dispose() override;
    // The hooks of the application's window: the hook manager's hooks, the
    // default procedure unless handled, then the after-hooks.
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool callDefault);

private:
    // The wake event before the queue, which is made with it.
    RefPtr<TEvent> FWake = MakeRef<TEvent>();
    RefPtr<TWinAppEventList> FQueue;
    mutable std::mutex FLock;
    std::unique_ptr<std::vector<RefPtr<TRefObject>>> FBusy;
    bool FFinalized = false;
    uint32_t FTimeoutMs = 29999;
    uint32_t FStepMs = 100;
};

class TKdApplication : public TWinApplication {
public:
    KD_CLASS(TKdApplication)
    TKdApplication();

    bool Terminated() override { return FTerminated.load(); }
    QString GetTitle() override { return FTitle; }
    void SetTitle(const QString& title) override;
    // The message loop until WM_QUIT, then event 0 and Finalize.
    void Run() override;
    // From any thread: WM_QUIT to the main thread's loop.
    void Terminate() override;
    void Finalize() override;
    void CreateHandle() override;
    HWND GetHandle() override { return FHandle; }
    void ProcessMessages() override;

protected:
    void Dispose() override;

private:
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND FHandle = nullptr;
    std::atomic<bool> FTerminated{false};
    QString FTitle;
    TThreadId FMainThread = 0;
    bool FClassRegistered = false;
};

// The window class of TKdApplication's window.
inline const char* const KdApplicationClassName = "TKdApplication";
constexpr uint32_t KdApplicationWindowStyle = 0x06CF0000;

// The timer factory the unit installs (makes the library's TTimer).
class TCustomTimer;
using TCreateTimerProc = TCustomTimer* (*)();
TCreateTimerProc TimerFactory();
void SetTimerFactory(TCreateTimerProc factory);

// Start-up: installs the factories (asserts "Duplicate winApplicaton in uses"
// when an application factory is already there). Shut-down frees the
// application and removes the factories. Counted: the first start acts, the
// last end.
void InitializeWinApplication();
void FinalizeWinApplication();
// The factory InitializeWinApplication installs.
void CreateKdApplication();
