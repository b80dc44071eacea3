/*
 * Emulates window handles, window procedures and message queues on top of Qt. A table maps each
 * handle to a record that either holds a registered class window's own state or stands for a
 * QWidget. Each record also has a TWindowObject bridge, which receives posted messages as Qt
 * events and Qt timers as WM_TIMER. A sent message runs the procedure directly on the bridge's
 * thread, and from any other thread it is posted while the sender waits. Thread messages sit in
 * per-thread queues that GetMessage and PeekMessage drain while pumping Qt events. A keyboard hook
 * chain runs from an application-wide event filter, and subclassing puts thunks in place of window
 * procedures.
 */
#include "winWndAPI.h"

#include "winHooks.h"
#include "winKeys.h"
#include "winThunks.h"
#include "wpExceptions.h"

#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

bool IsMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    // This is false before a QCoreApplication exists, so calls that require the main thread refuse
    // or assert until then.
    return app && QThread::currentThread() == app->thread();
}

// ---------------------------------------------------------------------------
// Messages as Qt events

int MessageEventType()
{
    // The type is registered once, on the first call; InitializeWndAPI calls this early so the
    // type is fixed before any event is posted.
    static const int type = QEvent::registerEventType();
    return type;
}

// A cross-thread SendMessage waits on this until the window's thread has run
// the procedure, or the message was dropped with its window.
struct TSendSync {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    LRESULT Result = 0;

    void Finish(LRESULT result)
    {
        std::lock_guard<std::mutex> guard(Lock);
        // Finish can be reached twice: by the bridge after it runs the procedure, and by the
        // event's destructor. Only the first result counts.
        if (Finished)
            return;
        Finished = true;
        Result = result;
        Done.notify_all();
    }
    LRESULT Wait()
    {
        std::unique_lock<std::mutex> guard(Lock);
        // The predicate also covers a Finish that happened before Wait began, as well as spurious
        // wakeups.
        Done.wait(guard, [this] { return Finished; });
        return Result;
    }
};

class TWndMessageEvent : public QEvent {
public:
    TWndMessageEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::shared_ptr<TSendSync> sync)
        : QEvent(QEvent::Type(MessageEventType())), Window(window), Message(message), WParam(wParam),
          LParam(lParam), Sync(std::move(sync))
    {
    }
    ~TWndMessageEvent() override
    {
        // An event that is destroyed without being delivered, as Qt does with events still queued
        // for a deleted receiver, still releases a waiting sender with 0.
        if (Sync)
            Sync->Finish(0);
    }
    HWND Window;
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
    std::shared_ptr<TSendSync> Sync;
};

TWindowExceptionProc GWindowExceptionProc = nullptr;

void ShowWindowException(const std::exception_ptr& error) noexcept
{
    // Anything thrown by the installed handler is shown with the default message instead, so
    // nothing escapes this noexcept function into Qt's event dispatch.
    try {
        if (GWindowExceptionProc)
            GWindowExceptionProc(error);
        else
            ShowExceptionMessage(error);
    } catch (...) {
        ShowExceptionMessage(std::current_exception());
    }
}

// ---------------------------------------------------------------------------
// Window table

class TWindowObject;

struct TWindowRecord {
    HWND Handle = nullptr;
    QPointer<TWindowObject> Bridge;  // receives the window's posted messages and timers
    QPointer<QWidget> Widget;        // set for a widget's window
    QString ClassName;
    WNDPROC Proc = nullptr;
    intptr_t Style = 0;
    intptr_t ExStyle = 0;
    intptr_t UserData = 0;
    HWND Parent = nullptr;
    QString Text;
    QRect Bounds;
    bool Visible = false;
    bool Minimized = false;
    bool Maximized = false;
    std::map<uintptr_t, int> Timers;  // id -> Qt timer id
    // Set once destruction starts. It makes DestroyRecord run only once, and it stops IsWindow,
    // PostMessage and SetTimer from accepting the window.
    bool Destroying = false;
};
using TRecordPtr = std::shared_ptr<TWindowRecord>;

struct TWindowTable {
    std::mutex Lock;
    std::unordered_map<HWND, TRecordPtr> Windows;
    // A reverse index from widget to handle, so WindowOfWidget gives the same handle on every
    // call.
    std::unordered_map<const QObject*, HWND> ByWidget;
    std::vector<TWndClass> Classes;
    // NewHandle adds 4 before each use: the first handle is 0x104, then 0x108, and so on, and a
    // handle is not handed out twice.
    uintptr_t NextHandle = 0x100;
};

TWindowTable* GTable = nullptr;
std::mutex GTableCreate;

TWindowTable& Table()
{
    // Creation is guarded by its own mutex. Nothing here deletes the table, so the returned
    // reference stays valid.
    std::lock_guard<std::mutex> guard(GTableCreate);
    if (!GTable)
        GTable = new TWindowTable;
    return *GTable;
}

TRecordPtr FindRecord(HWND window)
{
    if (!window)
        return nullptr;
    TWindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    auto it = t.Windows.find(window);
    // This returns a shared owner, so the record outlives its removal from the table for as long
    // as the caller holds it.
    return it == t.Windows.end() ? nullptr : it->second;
}

LRESULT DeliverNow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = nullptr;
    // The procedure is read under the lock but called without it, so it can call back into the API
    // (create, send, destroy) without deadlocking on the non-recursive mutex.
    if (TRecordPtr r = FindRecord(window)) {
        std::lock_guard<std::mutex> guard(Table().Lock);
        proc = r->Proc;
    }
    if (!proc)
        return 0;
    // The call goes through the current TWndAPI, so a replacement API also sees direct deliveries.
    return TWndAPI::Class().CallWindowProc(proc, window, message, wParam, lParam);
}

// The Qt object behind a window: the window itself for a class window, a
// child of the widget for a widget's window.
class TWindowObject : public QObject {
public:
    explicit TWindowObject(HWND window, QObject* parent = nullptr) : QObject(parent), FWindow(window) {}

    bool event(QEvent* e) override
    {
        if (e->type() == MessageEventType()) {
            auto* m = static_cast<TWndMessageEvent*>(e);
            LRESULT result = 0;
            try {
                // This runs on the bridge's thread. Exceptions from the procedure are shown rather
                // than passed on into Qt.
                result = DeliverNow(m->Window, m->Message, m->WParam, m->LParam);
            } catch (...) {
                ShowWindowException(std::current_exception());
            }
            // Releases a cross-thread sender with the procedure's result; the destructor's later
            // Finish(0) is then ignored.
            if (m->Sync)
                m->Sync->Finish(result);
            return true;
        }
        return QObject::event(e);
    }

protected:
    void timerEvent(QTimerEvent* e) override
    {
        uintptr_t id = 0;
        bool found = false;
        if (TRecordPtr r = FindRecord(FWindow)) {
            std::lock_guard<std::mutex> guard(Table().Lock);
            // Maps the Qt timer id back to the caller's id. A timer that was killed while its
            // event was queued finds no entry, and the event is dropped.
            for (const auto& [userId, qtId] : r->Timers)
                if (qtId == e->timerId()) {
                    id = userId;
                    found = true;
                    break;
                }
        }
        if (!found)
            return;
        try {
            DeliverNow(FWindow, WM_TIMER, id, 0);
        } catch (...) {
            ShowWindowException(std::current_exception());
        }
    }

private:
    HWND FWindow;
};

HWND NewHandle(TWindowTable& t)
{
    t.NextHandle += 4;
    return reinterpret_cast<HWND>(t.NextHandle);
}

LRESULT DefaultWidgetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The procedure of every widget window until it is subclassed; everything goes to the API's
    // default handling.
    return TWndAPI::Class().DefWindowProc(window, message, wParam, lParam);
}

// Removes the window: WM_DESTROY, its class-window children, WM_NCDESTROY.
void DestroyRecord(const TRecordPtr& r)
{
    {
        std::lock_guard<std::mutex> guard(Table().Lock);
        // A call that comes back in, such as a WM_DESTROY handler destroying the same window
        // again, returns at once.
        if (r->Destroying)
            return;
        r->Destroying = true;
    }
    HWND h = r->Handle;
    DeliverNow(h, WM_DESTROY, 0, 0);
    std::vector<TRecordPtr> children;
    {
        std::lock_guard<std::mutex> guard(Table().Lock);
        // Children are collected under the lock and destroyed after it is released, because
        // DestroyRecord takes the lock itself and runs procedures. Children that stand for widgets
        // are skipped.
        for (const auto& [handle, child] : Table().Windows)
            if (child->Parent == h && !child->Widget)
                children.push_back(child);
    }
    for (const TRecordPtr& child : children)
        DestroyRecord(child);
    if (r->Bridge) {
        std::map<uintptr_t, int> timers;
        {
            std::lock_guard<std::mutex> guard(Table().Lock);
            // The timers are moved out under the lock and killed outside it, so a timerEvent that
            // arrives late finds no mapping.
            timers.swap(r->Timers);
        }
        for (const auto& [id, qtId] : timers)
            r->Bridge->killTimer(qtId);
    }
    // WM_NCDESTROY still reaches the procedure, because the record stays in the table until the
    // erase below.
    DeliverNow(h, WM_NCDESTROY, 0, 0);
    QPointer<TWindowObject> bridge;
    {
        std::lock_guard<std::mutex> guard(Table().Lock);
        Table().Windows.erase(h);
        if (r->Widget)
            Table().ByWidget.erase(r->Widget.data());
        // A widget's bridge is a child of the widget and goes when the widget is deleted, so only
        // a class window's bridge is scheduled for deletion below.
        bridge = r->Bridge;
    }
    // A class window's object goes later: this may run inside its own event.
    if (bridge && !r->Widget)
        bridge->deleteLater();
}

// ---------------------------------------------------------------------------
// Thread messages

struct TThreadQueue {
    std::mutex Lock;
    std::condition_variable Arrived;  // for threads without a Qt event dispatcher
    std::deque<TMsg> Messages;
    // The thread that owns the queue; PostThreadMessage wakes its event dispatcher.
    QThread* Thread = nullptr;
};

std::mutex GThreadsLock;
std::map<TThreadId, std::shared_ptr<TThreadQueue>> GThreads;
// Ids start at 1, and an Id of 0 in GCurrentThread means the thread has not registered yet.
std::atomic<TThreadId> GNextThreadId{0};

// A thread's queue is known from its first use until the thread ends; a
// message posted to an ended thread then finds nobody.
struct TThreadRegistration {
    TThreadId Id = 0;
    ~TThreadRegistration()
    {
        if (!Id)
            return;
        std::lock_guard<std::mutex> guard(GThreadsLock);
        GThreads.erase(Id);
    }
};
// Its destructor runs when the thread exits and removes the thread's queue from the registry.
thread_local TThreadRegistration GCurrentThread;

std::shared_ptr<TThreadQueue> QueueOf(TThreadId id)
{
    std::lock_guard<std::mutex> guard(GThreadsLock);
    auto it = GThreads.find(id);
    return it == GThreads.end() ? nullptr : it->second;
}

// WM_QUIT is taken only when nothing else waits, as a quit request comes
// after what was posted before it.
bool TakeThreadMessage(TMsg& msg, UINT filterMin, UINT filterMax, bool remove, bool allowQuit)
{
    std::shared_ptr<TThreadQueue> q = QueueOf(CurrentThreadId());
    // WM_QUIT is skipped during the scan, so a matching message behind it is still returned first.
    // With the queue [WM_QUIT, X], a call returns X, and only a later call with allowQuit returns
    // the quit.
    std::lock_guard<std::mutex> guard(q->Lock);
    auto quit = q->Messages.end();
    for (auto it = q->Messages.begin(); it != q->Messages.end(); ++it) {
        if (it->message == WM_QUIT) {
            if (quit == q->Messages.end())
                quit = it;
            continue;
        }
        // A filter of 0..0 matches every message; otherwise both bounds are inclusive.
        bool match = (filterMin == 0 && filterMax == 0) || (it->message >= filterMin && it->message <= filterMax);
        if (!match)
            continue;
        msg = *it;
        if (remove)
            q->Messages.erase(it);
        return true;
    }
    // GetMessage's first try passes allowQuit false, which leaves the quit to be taken after Qt
    // events have been pumped.
    if (!allowQuit || quit == q->Messages.end())
        return false;
    msg = *quit;
    if (remove)
        q->Messages.erase(quit);
    return true;
}

bool QuitWaiting()
{
    std::shared_ptr<TThreadQueue> q = QueueOf(CurrentThreadId());
    std::lock_guard<std::mutex> guard(q->Lock);
    for (const TMsg& m : q->Messages)
        if (m.message == WM_QUIT)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// The process's keyboard hook

struct TKeyboardHookEntry {
    HHOOK Handle;
    HOOKPROC Proc;
};
std::vector<TKeyboardHookEntry> GKeyboardHooks;  // newest first
// Hook handles count 1, 2, 3 and so on and are not reused.
uintptr_t GNextHook = 0;

class TKeyboardHookFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Keys reach a Qt window once, before any widget sees them; at the
        // widgets they would be seen again on their way up to the parents.
        if ((e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) || !watched->isWindowType() ||
            GKeyboardHooks.empty())
            return false;
        auto* key = static_cast<QKeyEvent*>(e);
        bool up = e->type() == QEvent::KeyRelease;
        bool alt = key->modifiers().testFlag(Qt::AltModifier);
        KBDLLHOOKSTRUCT info{};
        info.vkCode = VirtualKeyOf(*key);
        info.scanCode = key->nativeScanCode();
        info.flags = (up ? LLKHF_UP : 0) | (alt ? LLKHF_ALTDOWN : 0);
        info.time = uint32_t(key->timestamp());
        // With Alt held, the message is the SYS variant: a release with Alt gives WM_SYSKEYUP.
        WPARAM wParam = up ? (alt ? WM_SYSKEYUP : WM_KEYUP) : (alt ? WM_SYSKEYDOWN : WM_KEYDOWN);
        // Only the newest hook is called here; older hooks run only if it calls CallNextHookEx.
        HOOKPROC first = GKeyboardHooks.front().Proc;
        LRESULT result = 0;
        try {
            result = first(HC_ACTION, wParam, reinterpret_cast<LPARAM>(&info));
        } catch (...) {
            ShowWindowException(std::current_exception());
        }
        // A nonzero result from the hook swallows the key before any widget sees it.
        return result != 0;
    }
};
TKeyboardHookFilter* GKeyboardFilter = nullptr;

// ---------------------------------------------------------------------------
// Subclassing

class TReleaseThunk : public TUiRootObject {
public:
    KD_CLASS(TReleaseThunk)
    explicit TReleaseThunk(WNDPROC previous) : Previous(previous) {}
    // The procedure that lay below the released subclass; the pass-through thunk forwards every
    // message to it.
    WNDPROC Previous;
};

struct TSubclassRecord {
    HWND Window;
    TWndProcTarget Target;
    void* Object;
    WNDPROC Thunk;
    WNDPROC Previous;
    // Set once the subclass was removed while another subclass sat above it and its thunk was
    // rebound to ReleaseProc.
    bool PassThrough;
};
std::vector<TSubclassRecord> GSubclasses;  // newest first

LRESULT ReleaseProc(void* object, TWndProcArgs* args)
{
    auto* release = static_cast<TReleaseThunk*>(object);
    RefPtr<TReleaseThunk> hold(release);
    LRESULT result =
        TWndAPI::Class().CallWindowProc(release->Previous, args->Window, args->Message, args->WParam, args->LParam);
    // The last message of the window: nothing will call the thunk again.
    // (At WM_DESTROY a subclass above may still pass WM_NCDESTROY down to it.)
    if (args->Message == WM_NCDESTROY) {
        // The record is found by ReleaseProc and the release object, which were stored in it when
        // the thunk was rebound. Because PassThrough is set, the record is erased and the thunk
        // freed, which the thunk allows since it is not on the stack.
        UnsubclassWindow(TWndAPI::Class(), args->Window, release->Previous, &ReleaseProc, release);
        release->Release();
    }
    return result;
}

struct TWidgetSubclass {
    QPointer<QWidget> Widget;
    QPointer<QObject> Filter;
};
std::vector<TWidgetSubclass> GWidgetSubclasses;  // newest first


HWND GClipboardViewer = nullptr;
// Made on the first SetClipboardViewer in a GUI application, and disconnected by FinalizeWndAPI.
QMetaObject::Connection GClipboardConnection;

void ClipboardChanged()
{
    // Only the current viewer is sent WM_DRAWCLIPBOARD.
    if (GClipboardViewer)
        TWndAPI::Class().SendMessage(GClipboardViewer, WM_DRAWCLIPBOARD, 0, 0);
}

TWndAPI GBuiltInAPI;
// When SetClass has set it, it takes the place of the built-in API for every call through
// TWndAPI::Class().
TWndAPI* GAPI = nullptr;

} // namespace

// ---------------------------------------------------------------------------

int ShowCommandOf(TShowState state)
{
    // The table is indexed by the TShowState's numeric value, and the command number it gives
    // drives both branches of ShowWindow.
    static const int Commands[] = {0, 3, 6, 9, 5, 10, 3, 2, 7, 8, 4, 1};
    return Commands[int(state)];
}

TWndAPI& TWndAPI::Class()
{
    return GAPI ? *GAPI : GBuiltInAPI;
}

TWndAPI* TWndAPI::SetClass(TWndAPI* api)
{
    // Returns the API in force before the call, which is the built-in one when none was set.
    // Passing nullptr goes back to the built-in API.
    TWndAPI* previous = &Class();
    GAPI = api;
    return previous;
}

char16_t* TWndAPI::AllocChars(size_t count)
{
    return new char16_t[count];
}

void TWndAPI::FreeChars(char16_t* chars)
{
    delete[] chars;
}

char16_t* TWndAPI::DupWideString(const QString& text)
{
    // An empty text gives nullptr rather than an empty string. Non-null results are freed with
    // FreeChars.
    if (text.isEmpty())
        return nullptr;
    // For example, "abc" takes 4 chars, the last one being the terminator.
    char16_t* p = AllocChars(size_t(text.size()) + 1);
    std::memcpy(p, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    p[text.size()] = 0;
    return p;
}

QString TWndAPI::WideFromBuffer(const char16_t* buffer, int length)
{
    if (!buffer)
        return QString();
    // A negative length means the string is zero-terminated, and the length is counted up to the
    // first 0.
    if (length < 0) {
        qsizetype n = 0;
        while (buffer[n])
            ++n;
        return QString::fromUtf16(buffer, n);
    }
    return QString::fromUtf16(buffer, length);
}

bool TWndAPI::RegisterClass(const TWndClass& windowClass)
{
    if (windowClass.ClassName.isEmpty() || !windowClass.WndProc)
        return false;
    TWindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    // Class names compare case-insensitively, so registering "FOO" after "Foo" fails.
    for (const TWndClass& c : t.Classes)
        if (c.ClassName.compare(windowClass.ClassName, Qt::CaseInsensitive) == 0)
            return false;
    t.Classes.push_back(windowClass);
    return true;
}

bool TWndAPI::UnregisterClass(const QString& className, void*)
{
    TWindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    // Only class windows count here: a widget window carries its widget's class name, not a
    // registered one.
    for (const auto& [h, r] : t.Windows)
        if (!r->Widget && r->ClassName.compare(className, Qt::CaseInsensitive) == 0)
            return false;  // still in use
    for (auto it = t.Classes.begin(); it != t.Classes.end(); ++it)
        if (it->ClassName.compare(className, Qt::CaseInsensitive) == 0) {
            t.Classes.erase(it);
            return true;
        }
    return false;
}

HWND TWndAPI::CreateWindow(const TCreateWindowParams& params, void* createParam)
{
    TWindowTable& t = Table();
    auto r = std::make_shared<TWindowRecord>();
    {
        std::lock_guard<std::mutex> guard(t.Lock);
        const TWndClass* cls = nullptr;
        // RegisterClass refuses duplicates, so at most one class matches.
        for (const TWndClass& c : t.Classes)
            if (c.ClassName.compare(params.ClassName, Qt::CaseInsensitive) == 0)
                cls = &c;
        if (!cls)
            return nullptr;
        // A parent handle must be in the table, or creation fails before a handle is used up.
        if (params.Parent && !t.Windows.count(params.Parent))
            return nullptr;
        r->Handle = NewHandle(t);
        r->ClassName = cls->ClassName;
        r->Proc = cls->WndProc;
        r->Style = intptr_t(params.Style);
        r->ExStyle = intptr_t(params.ExStyle);
        r->Parent = params.Parent;
        r->Text = params.WindowName;
        r->Bounds = params.Bounds;
        r->Visible = (params.Style & WS_VISIBLE) != 0;
        // A class window's bridge has no Qt parent and belongs to the thread that creates the
        // window, so its posted messages and timers run on that thread.
        r->Bridge = new TWindowObject(r->Handle);
        t.Windows.emplace(r->Handle, r);
    }
    TCreateStruct cs{createParam, &params};
    // The record is already in the table during WM_CREATE, so the procedure can use the handle. A
    // result of -1 destroys the window again, which sends WM_DESTROY and WM_NCDESTROY.
    if (DeliverNow(r->Handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyRecord(r);
        return nullptr;
    }
    return r->Handle;
}

bool TWndAPI::DestroyWindow(HWND window)
{
    TRecordPtr r = FindRecord(window);
    // Only the bridge's thread can destroy the window; any other thread gets false.
    if (!r || !r->Bridge || r->Bridge->thread() != QThread::currentThread())
        return false;
    // The widget is taken before DestroyRecord so it can still be deleted once the record is gone.
    // deleteLater lets this call run from inside the widget's own events.
    QPointer<QWidget> widget = r->Widget;
    DestroyRecord(r);
    if (widget)
        widget->deleteLater();
    return true;
}

bool TWndAPI::ShowWindow(HWND window, TShowState state, bool direct)
{
    TRecordPtr r = FindRecord(window);
    if (!r)
        return false;
    int command = ShowCommandOf(state);
    if (QWidget* w = r->Widget.data()) {
        bool wasVisible = w->isVisible();
        // Without `direct` the new state is written like a placement: the
        // window does not take the activation.
        bool activate = direct && command != 4 && command != 7 && command != 8;
        // Commands 4, 7 and 8 never activate, and no command activates without direct. For those,
        // the attribute is set for this call only and put back to its earlier value afterwards.
        bool hadAttribute = w->testAttribute(Qt::WA_ShowWithoutActivating);
        if (!activate)
            w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        switch (command) {
        case 0: w->hide(); break;
        case 3: w->showMaximized(); break;
        case 2:
        case 6:
        case 7: w->showMinimized(); break;
        case 1:
        case 9:
        case 10: w->showNormal(); break;
        case 4:
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            w->show();
            break;
        case 5:
        case 8: w->show(); break;
        default: break;
        }
        if (!activate)
            w->setAttribute(Qt::WA_ShowWithoutActivating, hadAttribute);
        // The return value is whether the window was visible before the call.
        return wasVisible;
    }
    std::lock_guard<std::mutex> guard(Table().Lock);
    bool wasVisible = r->Visible;
    // Any command other than 0 makes a class window visible.
    r->Visible = command != 0;
    switch (command) {
    case 2:
    case 6:
    case 7: r->Minimized = true; break;
    case 3:
        r->Minimized = false;
        r->Maximized = true;
        break;
    case 9:
        // Restore brings a minimised window back to what it was before.
        if (r->Minimized)
            r->Minimized = false;
        else
            r->Maximized = false;
        break;
    case 1:
    case 4:
    case 10:
        r->Minimized = false;
        r->Maximized = false;
        break;
    default: break;
    }
    // WS_VISIBLE in the style follows the visibility flag, so GetWindowLong(GWL_STYLE) agrees with
    // IsWindowVisible.
    if (r->Visible)
        r->Style |= WS_VISIBLE;
    else
        r->Style &= ~intptr_t(WS_VISIBLE);
    return wasVisible;
}

LRESULT TWndAPI::CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(window, message, wParam, lParam) : 0;
}

LRESULT TWndAPI::DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        // By default WM_CLOSE destroys the window, which succeeds only on the bridge's thread.
        DestroyWindow(window);
        return 0;
    case WM_SETTEXT: {
        // lParam is a zero-terminated UTF-16 string, as SetWindowText passes it.
        QString text = WideFromBuffer(reinterpret_cast<const char16_t*>(lParam), -1);
        TRecordPtr r = FindRecord(window);
        if (!r)
            return 0;
        if (QWidget* w = r->Widget.data()) {
            w->setWindowTitle(text);
        } else {
            std::lock_guard<std::mutex> guard(Table().Lock);
            r->Text = text;
        }
        // Returns 1 on success, which SetWindowText turns into true.
        return 1;
    }
    case WM_GETTEXTLENGTH:
        // The length is the window's own text length in UTF-16 units.
        return GetWindowText(window).size();
    case WM_NCHITTEST:
        return HTCLIENT;
    default:
        return 0;
    }
}

bool TWndAPI::GetMessage(TMsg& msg, HWND, UINT filterMin, UINT filterMax)
{
    for (;;) {
        // Messages other than WM_QUIT are returned first.
        if (TakeThreadMessage(msg, filterMin, filterMax, true, false))
            return true;
        if (QuitWaiting()) {
            // What was posted to windows before the quit is delivered first.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // When the quit is all that is left, msg holds WM_QUIT and GetMessage returns false; a
            // non-quit message taken here returns true.
            if (TakeThreadMessage(msg, filterMin, filterMax, true, true))
                return msg.message != WM_QUIT;
        }
        // A thread with a Qt dispatcher is woken by PostThreadMessage through wakeUp; a thread
        // without one is woken through Arrived.
        if (QAbstractEventDispatcher::instance()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else {
            // A thread without a Qt loop has only its thread messages.
            std::shared_ptr<TThreadQueue> q = QueueOf(CurrentThreadId());
            std::unique_lock<std::mutex> guard(q->Lock);
            q->Arrived.wait(guard, [&] { return !q->Messages.empty(); });
        }
    }
}

bool TWndAPI::PeekMessage(TMsg& msg, HWND, UINT filterMin, UINT filterMax, UINT remove)
{
    // Qt events are pumped first, so posted window messages and timers are delivered before the
    // queue is read. Unlike GetMessage, this can return WM_QUIT at once when nothing else matches.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return TakeThreadMessage(msg, filterMin, filterMax, (remove & PM_REMOVE) != 0, true);
}

bool TWndAPI::PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window posts to the calling thread's queue.
    if (!window)
        return PostThreadMessage(CurrentThreadId(), message, wParam, lParam);
    TWindowTable& t = Table();
    std::lock_guard<std::mutex> guard(t.Lock);
    auto it = t.Windows.find(window);
    if (it == t.Windows.end() || it->second->Destroying || !it->second->Bridge)
        return false;
    // The message is delivered later on the bridge's thread through TWindowObject::event, and the
    // poster gets no result.
    QCoreApplication::postEvent(it->second->Bridge.data(),
                                new TWndMessageEvent(window, message, wParam, lParam, nullptr));
    return true;
}

LRESULT TWndAPI::SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto sync = std::make_shared<TSendSync>();
    {
        TWindowTable& t = Table();
        std::lock_guard<std::mutex> guard(t.Lock);
        auto it = t.Windows.find(window);
        if (it == t.Windows.end() || !it->second->Bridge)
            return 0;
        // From another thread, the message is posted and the caller blocks until the bridge's
        // thread has run it. On the bridge's own thread it runs at once, without going through the
        // event queue.
        if (it->second->Bridge->thread() != QThread::currentThread()) {
            QCoreApplication::postEvent(it->second->Bridge.data(),
                                        new TWndMessageEvent(window, message, wParam, lParam, sync));
        } else {
            sync.reset();
        }
    }
    // The wait starts after the table lock is released, so the window's thread can run DeliverNow,
    // which needs that lock.
    if (sync)
        return sync->Wait();
    return DeliverNow(window, message, wParam, lParam);
}

bool TWndAPI::SendNotifyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        TWindowTable& t = Table();
        std::lock_guard<std::mutex> guard(t.Lock);
        auto it = t.Windows.find(window);
        if (it == t.Windows.end() || !it->second->Bridge)
            return false;
        // Unlike SendMessage, the cross-thread case returns without waiting.
        if (it->second->Bridge->thread() != QThread::currentThread()) {
            QCoreApplication::postEvent(it->second->Bridge.data(),
                                        new TWndMessageEvent(window, message, wParam, lParam, nullptr));
            return true;
        }
    }
    DeliverNow(window, message, wParam, lParam);
    return true;
}

bool TWndAPI::TranslateMessage(const TMsg&)
{
    // Qt delivers the characters with the key events.
    return false;
}

LRESULT TWndAPI::DispatchMessage(const TMsg& msg)
{
    // Thread messages, which have a null hwnd, are not delivered to any procedure.
    if (!msg.hwnd)
        return 0;
    return DeliverNow(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

QString TWndAPI::GetWindowText(HWND window)
{
    TRecordPtr r = FindRecord(window);
    if (!r)
        return QString();
    // A widget window's text is its window title.
    if (QWidget* w = r->Widget.data())
        return w->windowTitle();
    std::lock_guard<std::mutex> guard(Table().Lock);
    return r->Text;
}

bool TWndAPI::SetWindowText(HWND window, const QString& text)
{
    if (!IsWindow(window))
        return false;
    // The copy keeps the UTF-16 buffer alive while WM_SETTEXT runs.
    QString copy = text;  // utf16() is zero-terminated
    return SendMessage(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.utf16())) != 0;
}

intptr_t TWndAPI::GetWindowLong(HWND window, int index)
{
    TRecordPtr r = FindRecord(window);
    if (!r)
        return 0;
    std::lock_guard<std::mutex> guard(Table().Lock);
    switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<intptr_t>(r->Proc);
    case GWL_HWNDPARENT: return reinterpret_cast<intptr_t>(r->Parent);
    case GWL_STYLE: {
        intptr_t style = r->Style;
        if (QWidget* w = r->Widget.data()) {
            // For a widget, the WS_CHILD and WS_VISIBLE bits come from the widget's current state
            // rather than from the stored style.
            style = (style & ~intptr_t(WS_CHILD | WS_VISIBLE)) | (w->isWindow() ? 0 : WS_CHILD) |
                    (w->isVisible() ? WS_VISIBLE : 0);
        }
        return style;
    }
    case GWL_EXSTYLE: return r->ExStyle;
    case GWL_USERDATA: return r->UserData;
    default: return 0;
    }
}

intptr_t TWndAPI::SetWindowLong(HWND window, int index, intptr_t value)
{
    TRecordPtr r = FindRecord(window);
    if (!r)
        return 0;
    std::lock_guard<std::mutex> guard(Table().Lock);
    intptr_t previous = 0;
    switch (index) {
    case GWL_WNDPROC:
        previous = reinterpret_cast<intptr_t>(r->Proc);
        // Subclassing installs its thunk by replacing GWL_WNDPROC, and the old procedure is
        // returned so it can be chained.
        r->Proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_HWNDPARENT:
        previous = reinterpret_cast<intptr_t>(r->Parent);
        r->Parent = reinterpret_cast<HWND>(value);
        break;
    case GWL_STYLE:
        previous = r->Style;
        r->Style = value;
        break;
    case GWL_EXSTYLE:
        previous = r->ExStyle;
        r->ExStyle = value;
        break;
    case GWL_USERDATA:
        previous = r->UserData;
        r->UserData = value;
        break;
    // An unknown index changes nothing and returns 0.
    default: break;
    }
    return previous;
}

QRect TWndAPI::GetWindowBounds(HWND window)
{
    TRecordPtr r = FindRecord(window);
    if (!r)
        return QRect();
    if (QWidget* w = r->Widget.data()) {
        if (!w->isWindow())
            return w->geometry();  // already in the parent's client coordinates
        // A minimised top-level window reports its normal geometry rather than its minimised
        // frame.
        return w->isMinimized() ? w->normalGeometry() : w->frameGeometry();
    }
    std::lock_guard<std::mutex> guard(Table().Lock);
    return r->Bounds;
}

int TWndAPI::MessageBox(HWND, const QString& text, const QString& caption, UINT flags)
{
    return MessageBoxUi()->MessageBox(text, caption, flags);
}

UINT TWndAPI::RegisterWindowMessage(const QString& name)
{
    // Message ids come from the hook manager's name table.
    return HookManager().IdByName(name);
}

// ---------------------------------------------------------------------------

bool IsWindow(HWND window)
{
    TRecordPtr r = FindRecord(window);
    // A window that is being destroyed no longer counts as a window, even though it is still in
    // the table.
    return r && !r->Destroying;
}

HWND WindowOfWidget(QWidget* widget)
{
    if (!widget)
        return nullptr;
    TWindowTable& t = Table();
    TRecordPtr r;
    {
        std::lock_guard<std::mutex> guard(t.Lock);
        auto it = t.ByWidget.find(widget);
        // The handle is made on the first request for a widget and reused afterwards.
        if (it != t.ByWidget.end())
            return it->second;
        r = std::make_shared<TWindowRecord>();
        r->Handle = NewHandle(t);
        r->Widget = widget;
        // The widget's Qt class name serves as the window class name.
        r->ClassName = QString::fromLatin1(widget->metaObject()->className());
        r->Proc = &DefaultWidgetProc;
        // Top-level widgets start with WS_OVERLAPPEDWINDOW, and GetWindowLong recomputes WS_CHILD
        // and WS_VISIBLE from the widget on every read.
        r->Style = widget->isWindow() ? WS_OVERLAPPEDWINDOW : 0;
        t.Windows.emplace(r->Handle, r);
        t.ByWidget.emplace(widget, r->Handle);
    }
    r->Bridge = new TWindowObject(r->Handle, widget);
    std::weak_ptr<TWindowRecord> weak = r;
    // A weak pointer lets the connection outlive the record; if the record is already gone when
    // the widget is destroyed, the lambda does nothing.
    QObject::connect(widget, &QObject::destroyed, [weak] {
        if (TRecordPtr rec = weak.lock())
            DestroyRecord(rec);
    });
    return r->Handle;
}

QObject* WindowObject(HWND window)
{
    TRecordPtr r = FindRecord(window);
    if (!r)
        return nullptr;
    // A widget window answers with its widget, and a class window with its bridge.
    if (r->Widget)
        return r->Widget.data();
    return r->Bridge.data();
}

QWidget* WindowWidget(HWND window)
{
    TRecordPtr r = FindRecord(window);
    return r ? r->Widget.data() : nullptr;
}

QString WindowClassName(HWND window)
{
    TRecordPtr r = FindRecord(window);
    return r ? r->ClassName : QString();
}

bool IsWindowVisible(HWND window)
{
    TRecordPtr r = FindRecord(window);
    if (!r)
        return false;
    if (QWidget* w = r->Widget.data())
        return w->isVisible();
    std::lock_guard<std::mutex> guard(Table().Lock);
    return r->Visible;
}

bool IsIconic(HWND window)
{
    TRecordPtr r = FindRecord(window);
    if (!r)
        return false;
    if (QWidget* w = r->Widget.data())
        return w->isMinimized();
    std::lock_guard<std::mutex> guard(Table().Lock);
    return r->Minimized;
}

bool IsZoomed(HWND window)
{
    TRecordPtr r = FindRecord(window);
    if (!r)
        return false;
    if (QWidget* w = r->Widget.data())
        return w->isMaximized();
    std::lock_guard<std::mutex> guard(Table().Lock);
    // A minimised window is not reported as zoomed, but Maximized is kept so that restoring
    // returns to the maximised state.
    return r->Maximized && !r->Minimized;
}

bool SetTimer(HWND window, uintptr_t id, UINT intervalMs)
{
    TRecordPtr r = FindRecord(window);
    // Timers run on the bridge's thread, so only that thread can set them, and a window being
    // destroyed takes no new ones.
    if (!r || !r->Bridge || r->Bridge->thread() != QThread::currentThread() || r->Destroying)
        return false;
    // Setting an id that already exists replaces its Qt timer instead of adding a second one.
    KillTimer(window, id);
    // Qt returns 0 when no timer could be started.
    int qtId = r->Bridge->startTimer(int(intervalMs), Qt::PreciseTimer);
    if (qtId == 0)
        return false;
    std::lock_guard<std::mutex> guard(Table().Lock);
    r->Timers[id] = qtId;
    return true;
}

bool KillTimer(HWND window, uintptr_t id)
{
    TRecordPtr r = FindRecord(window);
    // The same thread rule as for SetTimer applies: only the bridge's thread can kill a timer.
    if (!r || !r->Bridge || r->Bridge->thread() != QThread::currentThread())
        return false;
    int qtId = 0;
    {
        std::lock_guard<std::mutex> guard(Table().Lock);
        auto it = r->Timers.find(id);
        if (it == r->Timers.end())
            return false;
        qtId = it->second;
        r->Timers.erase(it);
    }
    r->Bridge->killTimer(qtId);
    return true;
}

TThreadId CurrentThreadId()
{
    if (GCurrentThread.Id == 0) {
        // fetch_add returns the old value, so the first thread to register gets 1 and the next
        // gets 2.
        GCurrentThread.Id = GNextThreadId.fetch_add(1) + 1;
        auto q = std::make_shared<TThreadQueue>();
        q->Thread = QThread::currentThread();
        std::lock_guard<std::mutex> guard(GThreadsLock);
        // A thread registers on its first call here, and PostThreadMessage finds no queue for a
        // thread that has never called it.
        GThreads.emplace(GCurrentThread.Id, std::move(q));
    }
    return GCurrentThread.Id;
}

void DiscardThreadMessages()
{
    std::shared_ptr<TThreadQueue> q = QueueOf(CurrentThreadId());
    std::lock_guard<std::mutex> guard(q->Lock);
    q->Messages.clear();
}

void PostQuitMessage(int exitCode)
{
    PostThreadMessage(CurrentThreadId(), WM_QUIT, WPARAM(exitCode), 0);
}

bool PostThreadMessage(TThreadId thread, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Under the registry's lock the thread cannot end and take its QThread along.
    std::lock_guard<std::mutex> registry(GThreadsLock);
    auto it = GThreads.find(thread);
    if (it == GThreads.end())
        return false;
    TThreadQueue& q = *it->second;
    {
        std::lock_guard<std::mutex> guard(q.Lock);
        // Thread messages carry no window, and each post is appended at the end, WM_QUIT included.
        q.Messages.push_back(TMsg{nullptr, message, wParam, lParam, 0});
    }
    q.Arrived.notify_all();
    // Wakes a thread that is blocked in processEvents(WaitForMoreEvents) inside GetMessage.
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(q.Thread))
        d->wakeUp();
    return true;
}

TWindowExceptionProc SetWindowExceptionProc(TWindowExceptionProc proc)
{
    TWindowExceptionProc previous = GWindowExceptionProc;
    GWindowExceptionProc = proc;
    return previous;
}

HWND SetClipboardViewer(HWND window)
{
    // Connected once, and only in a GUI application; a core application reports no clipboard
    // changes.
    if (!GClipboardConnection && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GClipboardConnection = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &ClipboardChanged);
    HWND previous = GClipboardViewer;
    // Returns the previous viewer; only the latest one is notified.
    GClipboardViewer = window;
    return previous;
}

bool ChangeClipboardChain(HWND remove, HWND next)
{
    if (!GClipboardViewer)
        return false;
    // Removing the current viewer makes next the viewer; otherwise the viewer is sent
    // WM_CHANGECBCHAIN with remove and next.
    if (GClipboardViewer == remove) {
        GClipboardViewer = next;
        return true;
    }
    TWndAPI::Class().SendMessage(GClipboardViewer, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(remove),
                                 reinterpret_cast<LPARAM>(next));
    return true;
}

HWND ClipboardViewer()
{
    return GClipboardViewer;
}

HHOOK SetWindowsHookEx(int hookId, HOOKPROC proc)
{
    // Only the low-level keyboard hook is supported, and only on the main thread; every other
    // request returns nullptr.
    if (hookId != WH_KEYBOARD_LL || !proc || !IsMainThread())
        return nullptr;
    if (!GKeyboardFilter) {
        GKeyboardFilter = new TKeyboardHookFilter;
        // An application-wide filter sees events for every object, and the filter itself picks out
        // the key events of windows.
        QCoreApplication::instance()->installEventFilter(GKeyboardFilter);
    }
    HHOOK h = reinterpret_cast<HHOOK>(++GNextHook);
    // New hooks go in front, so the latest one is called first.
    GKeyboardHooks.insert(GKeyboardHooks.begin(), TKeyboardHookEntry{h, proc});
    return h;
}

bool UnhookWindowsHookEx(HHOOK hook)
{
    for (auto it = GKeyboardHooks.begin(); it != GKeyboardHooks.end(); ++it)
        if (it->Handle == hook) {
            GKeyboardHooks.erase(it);
            if (GKeyboardHooks.empty() && GKeyboardFilter) {
                // May run inside the filter's own call.
                QCoreApplication::instance()->removeEventFilter(GKeyboardFilter);
                GKeyboardFilter->deleteLater();
                GKeyboardFilter = nullptr;
            }
            return true;
        }
    return false;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    // The entry after a hook is the next older one. Calling on from the oldest hook returns 0, and
    // so does an unknown handle.
    for (size_t i = 0; i < GKeyboardHooks.size(); ++i)
        if (GKeyboardHooks[i].Handle == hook)
            return i + 1 < GKeyboardHooks.size() ? GKeyboardHooks[i + 1].Proc(code, wParam, lParam) : 0;
    return 0;
}

int InstalledKeyboardHooks()
{
    return int(GKeyboardHooks.size());
}

WNDPROC SubclassWindow(TWndAPI& api, HWND window, TWndProcTarget target, void* object)
{
    KD_ASSERT(IsMainThread(), "Windows are subclassed on the main thread only");
    KD_ASSERT(IsWindow(window), "Window does not exist");
    // Each subclass gets its own thunk, so the window procedure stays a plain function pointer
    // that still carries target and object.
    WNDPROC thunk = MakeWndProcThunk(target, object);
    auto previous = reinterpret_cast<WNDPROC>(api.SetWindowLong(window, GWL_WNDPROC, reinterpret_cast<intptr_t>(thunk)));
    // The record is stored newest first, together with the previous procedure, which
    // UnsubclassWindow must pass back exactly to find it.
    GSubclasses.insert(GSubclasses.begin(), TSubclassRecord{window, target, object, thunk, previous, false});
    return previous;
}

void UnsubclassWindow(TWndAPI& api, HWND window, WNDPROC previous, TWndProcTarget target, void* object)
{
    KD_ASSERT(IsMainThread(), "Windows are subclassed on the main thread only");
    auto it = GSubclasses.begin();
    // All four values must match, because the same target can subclass a window twice with
    // different objects.
    for (; it != GSubclasses.end(); ++it)
        if (it->Window == window && it->Object == object && it->Target == target && it->Previous == previous)
            break;
    KD_ASSERT(it != GSubclasses.end(), "Window was never subclassed");
    bool exists = FindRecord(window) != nullptr;
    // A window that is already gone has no current procedure, and its record and thunk are simply
    // dropped.
    WNDPROC current = exists ? reinterpret_cast<WNDPROC>(api.GetWindowLong(window, GWL_WNDPROC)) : nullptr;
    if (exists && current != it->Thunk && !it->PassThrough) {
        // Another subclass sits on top and holds our thunk as its previous
        // procedure: keep the thunk, passing everything on, until the window goes.
        auto* release = new TReleaseThunk(previous);
        it->Object = release;
        it->Target = &ReleaseProc;
        it->PassThrough = true;
        RebindWndProcThunk(it->Thunk, &ReleaseProc, release);
        return;
    }
    // When our thunk is the current procedure, the previous one is put back; a pass-through record
    // that is no longer current is just forgotten.
    if (exists && current == it->Thunk)
        api.SetWindowLong(window, GWL_WNDPROC, reinterpret_cast<intptr_t>(previous));
    WNDPROC thunk = it->Thunk;
    GSubclasses.erase(it);
    FreeThunk(thunk);
}

int SubclassRecordCount()
{
    return int(GSubclasses.size());
}

void SubclassWidget(QWidget* widget, QObject* filter)
{
    KD_ASSERT(IsMainThread(), "Windows are subclassed on the main thread only");
    KD_ASSERT(widget != nullptr && filter != nullptr, "Window does not exist");
    widget->installEventFilter(filter);
    GWidgetSubclasses.insert(GWidgetSubclasses.begin(), TWidgetSubclass{widget, filter});
}

void UnsubclassWidget(QWidget* widget, QObject* filter)
{
    KD_ASSERT(IsMainThread(), "Windows are subclassed on the main thread only");
    // Forget the records of widgets and filters that are gone.
    std::erase_if(GWidgetSubclasses, [](const TWidgetSubclass& s) { return !s.Widget || !s.Filter; });
    auto it = GWidgetSubclasses.begin();
    for (; it != GWidgetSubclasses.end(); ++it)
        if (it->Widget == widget && it->Filter == filter)
            break;
    KD_ASSERT(it != GWidgetSubclasses.end(), "Window was never subclassed");
    widget->removeEventFilter(filter);
    GWidgetSubclasses.erase(it);
}

int GStartCount = 0;

void InitializeWndAPI()
{
    // Nested initialisations are counted, and only the first one does the setup.
    if (GStartCount++ > 0)
        return;
    // Registers the event type, creates the table and registers the calling thread's queue before
    // any other use.
    MessageEventType();
    Table();
    CurrentThreadId();
    GAPI = nullptr;
}

void FinalizeWndAPI()
{
    // A finalisation without a matching initialisation is ignored, and only the last one tears
    // down.
    if (GStartCount == 0 || --GStartCount > 0)
        return;
    // The window table and the thread queues are left in place; only the clipboard link, the
    // viewer, the API override and the exception handler are reset.
    if (GClipboardConnection)
        QObject::disconnect(GClipboardConnection);
    GClipboardConnection = {};
    GClipboardViewer = nullptr;
    GAPI = nullptr;
    GWindowExceptionProc = nullptr;
}
