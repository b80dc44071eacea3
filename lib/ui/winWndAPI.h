#pragma once
// The library's window layer. The library was written against window
// handles, window procedures and messages; here a window is a Qt object:
// either a plain object made by CreateWindow from a registered class, or a
// widget given a handle with WindowOfWidget. Messages are Qt events to that
// object and reach the window's procedure on the window's own thread; timers
// are Qt timers of the object; a message loop is the Qt event loop with a
// small per-thread queue for thread messages (WM_QUIT).
//
// Every caller reaches the layer through TWndAPI::Class(), so tests (or a
// descendant) can replace the whole binding.

#include "uiSeams.h"

#include <QRect>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <exception>

class QObject;
class QWidget;

struct HWND__;
using HWND = HWND__*;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Message numbers the library uses.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MENUCHAR = 0x0120;
constexpr UINT WM_UPDATEUISTATE = 0x0128;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_DRAWCLIPBOARD = 0x0308;
constexpr UINT WM_CHANGECBCHAIN = 0x030D;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTBOTTOMRIGHT = 17;
constexpr LRESULT MNC_CLOSE = 1;

constexpr int GWL_WNDPROC = -4;
constexpr int GWL_HWNDPARENT = -8;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_USERDATA = -21;

constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
constexpr uint32_t WS_EX_APPWINDOW = 0x00040000;

// MB_* flags and the modal results come from uiSeams.h.
constexpr UINT MB_RTLREADING = 0x100000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
constexpr int IDC_ARROW = 32512;

// Show states and their show commands.
enum class TShowState {
    Hide, Maximize, Minimize, Restore, Show, ShowDefault, ShowMaximized, ShowMinimized,
    ShowMinNoActive, ShowNA, ShowNoActivate, ShowNormal
};
int ShowCommandOf(TShowState state);

struct TMsg {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    uint32_t time = 0;
};

// The message record hook handlers receive.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

struct TWndClass {
    QString ClassName;
    WNDPROC WndProc = nullptr;
    uint32_t Style = 0;
    int Cursor = 0;
    void* Instance = nullptr;
};

struct TCreateWindowParams {
    uint32_t ExStyle = 0;
    QString ClassName;
    QString WindowName;
    uint32_t Style = 0;
    QRect Bounds;
    HWND Parent = nullptr;
};

// lParam of WM_CREATE.
struct TCreateStruct {
    void* CreateParams = nullptr;
    const TCreateWindowParams* Params = nullptr;
};

class TWndAPI {
public:
    virtual ~TWndAPI() = default;

    // The binding every caller uses; SetClass(nullptr) restores the built-in
    // one. Returns the previous binding.
    static TWndAPI& Class();
    static TWndAPI* SetClass(TWndAPI* api);

    virtual char16_t* AllocChars(size_t count);
    virtual void FreeChars(char16_t* chars);
    // nullptr for an empty string, else a zero-terminated copy from AllocChars.
    virtual char16_t* DupWideString(const QString& text);
    // length < 0: up to the terminating zero; else exactly length characters.
    virtual QString WideFromBuffer(const char16_t* buffer, int length);

    virtual bool RegisterClass(const TWndClass& windowClass);
    virtual bool UnregisterClass(const QString& className, void* instance);
    virtual HWND CreateWindow(const TCreateWindowParams& params, void* createParam);
    virtual bool DestroyWindow(HWND window);
    // Returns whether the window was visible before.
    virtual bool ShowWindow(HWND window, TShowState state, bool direct);

    virtual LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Window messages are delivered by the Qt loop while these wait; they
    // return the thread's own messages (PostQuitMessage, PostThreadMessage,
    // PostMessage to no window). GetMessage is false for WM_QUIT.
    virtual bool GetMessage(TMsg& msg, HWND window, UINT filterMin, UINT filterMax);
    virtual bool PeekMessage(TMsg& msg, HWND window, UINT filterMin, UINT filterMax, UINT remove);
    virtual bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool SendNotifyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool TranslateMessage(const TMsg& msg);
    virtual LRESULT DispatchMessage(const TMsg& msg);

    virtual QString GetWindowText(HWND window);
    virtual bool SetWindowText(HWND window, const QString& text);
    virtual intptr_t GetWindowLong(HWND window, int index);
    virtual intptr_t SetWindowLong(HWND window, int index, intptr_t value);
    // The normal rectangle of a minimised window; a child's in its parent's
    // client coordinates.
    virtual QRect GetWindowBounds(HWND window);
    // Through the message-box seam (uiSeams.h), over the active window.
    virtual int MessageBox(HWND owner, const QString& text, const QString& caption, UINT flags);
    virtual UINT RegisterWindowMessage(const QString& name);
};

// ---------------------------------------------------------------------------
// The rest of the window layer

bool IsWindow(HWND window);
// The handle of a widget, made on first request; the widget's destruction
// destroys the window (WM_DESTROY, WM_NCDESTROY).
HWND WindowOfWidget(QWidget* widget);
// The Qt object of a window (the widget for a widget's window).
QObject* WindowObject(HWND window);
QWidget* WindowWidget(HWND window);
QString WindowClassName(HWND window);
bool IsWindowVisible(HWND window);
bool IsIconic(HWND window);
bool IsZoomed(HWND window);

// Timers of a window: WM_TIMER with wParam = id every interval ms. Only on
// the window's own thread; false when the timer cannot be made.
bool SetTimer(HWND window, uintptr_t id, UINT intervalMs);
bool KillTimer(HWND window, uintptr_t id);

using TThreadId = uint32_t;
TThreadId CurrentThreadId();
void PostQuitMessage(int exitCode);
// Drops the calling thread's queued thread messages (a loop that is gone
// leaves its WM_QUIT behind).
void DiscardThreadMessages();
bool PostThreadMessage(TThreadId thread, UINT message, WPARAM wParam, LPARAM lParam);

// Where an exception from a window procedure goes when the procedure was
// called from the event loop (a posted message, a timer): the application
// installs its own display. The default reports it (ShowExceptionMessage).
using TWindowExceptionProc = void (*)(const std::exception_ptr& error);
TWindowExceptionProc SetWindowExceptionProc(TWindowExceptionProc proc);

// The clipboard viewer chain: SetClipboardViewer makes the window the head
// and returns the previous head; a clipboard change sends WM_DRAWCLIPBOARD to
// the head, which passes it down the chain; ChangeClipboardChain takes a
// window out (the head is told with WM_CHANGECBCHAIN).
HWND SetClipboardViewer(HWND window);
bool ChangeClipboardChain(HWND remove, HWND next);
HWND ClipboardViewer();

// ---------------------------------------------------------------------------
// The process's own low-level keyboard hook. There is no desktop-wide hook on
// Linux (and a program must not see other programs' keys): the hook sees the
// keys of this program's windows, before any widget does.

using HHOOK = struct HHOOK__*;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);
constexpr int WH_KEYBOARD_LL = 13;
constexpr int HC_ACTION = 0;
constexpr uint32_t LLKHF_ALTDOWN = 0x20;
constexpr uint32_t LLKHF_UP = 0x80;

struct KBDLLHOOKSTRUCT {
    uint32_t vkCode;
    uint32_t scanCode;
    uint32_t flags;
    uint32_t time;
    uintptr_t dwExtraInfo;
};

// Newest hook first; a non-zero result swallows the key.
HHOOK SetWindowsHookEx(int hookId, HOOKPROC proc);
bool UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
int InstalledKeyboardHooks();

// ---------------------------------------------------------------------------
// Subclassing

// The arguments of a window procedure, as the thunk hands them to its target.
struct TWndProcArgs {
    HWND Window;
    UINT Message;
    uint32_t Reserved;
    WPARAM WParam;
    LPARAM LParam;
};
using TWndProcTarget = LRESULT (*)(void* object, TWndProcArgs* args);

// Replaces the window's procedure by a thunk that calls target(object, args);
// returns the previous procedure, which the target passes messages on to.
// Main thread only.
WNDPROC SubclassWindow(TWndAPI& api, HWND window, TWndProcTarget target, void* object);
// Undoes SubclassWindow. Under a later subclass the thunk stays as a
// pass-through to the previous procedure until the window is destroyed.
void UnsubclassWindow(TWndAPI& api, HWND window, WNDPROC previous, TWndProcTarget target, void* object);
int SubclassRecordCount();

// Widgets are subclassed with event filters: Qt calls the newest first and
// lets any of them go in any order. Main thread only; removing a filter that
// was never installed asserts.
void SubclassWidget(QWidget* widget, QObject* filter);
void UnsubclassWidget(QWidget* widget, QObject* filter);

// Start-up and shut-down of the unit (counted: the first start acts, the last end).
void InitializeWndAPI();
void FinalizeWndAPI();
