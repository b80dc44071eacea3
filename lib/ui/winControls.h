#pragma once
// Raw window controls: small reference-counted objects that own one child
// window each, for places where the toolkit's controls cannot go (inside a
// file dialog). TWinControl is the common part, TWinLabel a static text,
// TWinPanel a plain container and TImagePanel a panel showing a picture
// scaled to fit.
//
// A control's window is a plain widget given a handle by the window layer
// (WindowOfWidget). The widget turns its Qt events into the window's
// messages (WM_SIZE, WM_ERASEBKGND, WM_PAINT, mouse buttons), and the
// control subclasses the window with a thunk bound to its WndProc, which
// passes messages on to its window class's own procedure. So a descendant
// changes behaviour the way the original does, by answering messages.
//
// Main thread only.

#include "FastDIB.h"
#include "kdUiRoots.h"
#include "kdApplication.h"
#include "kdImage.h"
#include "winWndAPI.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// Messages and styles beyond those of the window layer.
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr uint32_t WS_EX_TRANSPARENT = 0x00000020;
constexpr uint32_t CS_DBLCLKS = 0x0008;

// A font handle: the address of a font the sender keeps alive while the
// window uses it (as a font handle is the sender's to delete).
using HFONT = const QFont*;

// Message parameters here: WM_ERASEBKGND and WM_PAINT carry the painter in
// wParam, WM_PAINT the rectangle to paint (const QRect*) in lParam; mouse
// messages the client position in lParam (x low word, y high word, signed);
// WM_SIZE the client size likewise.
LPARAM MakePointParam(int x, int y);
QPoint PointOfParam(LPARAM param);

// The creation record.
struct TControlParams {
    QString Caption;
    uint32_t Style = WS_CHILD;
    uint32_t ExStyle = 0;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    HWND Parent = nullptr;
};

class TWinControl : public TUiRootObject {
public:
    KD_CLASS(TWinControl)

    // A control of type T with its window on parent (a window with a widget).
    // Failure to make the window raises the last-OS-error exception.
    template <class T>
    static RefPtr<T> Create(HWND parent)
    {
        RefPtr<T> control = MakeRef<T>();
        control->CreateOn(parent);
        return control;
    }

    HWND Handle() const { return FHandle; }
    // The font last set with WM_SETFONT (nil: the parent widget's font applies).
    HFONT FontHandle() const { return FFont; }
    // The window class's own procedure, to which messages are passed on.
    WNDPROC DefaultProc() const { return FDefaultProc; }
    // The window class name: the object's class name.
    const QString& WindowClassName() const { return FClassName; }
    // The window's widget (nil once the window is gone).
    QWidget* Widget() const;

    void SetParent(HWND parent);
    // The rectangle in the parent's client coordinates.
    QRect GetBounds() const;
    void SetBounds(const QRect& bounds);
    void SetText(const QString& text);
    void SetVisible(bool visible);

    // Slot 0: destroys the window.
    void Dispose() override;
    // Slot 1: the creation record (zero-filled, WS_CHILD, on the parent).
    virtual void CreateParams(TControlParams& params);
    // Slot 2: the window class.
    virtual void WindowClass(TWndClass& windowClass);
    // Slot 3: one message. WM_SETFONT keeps the font, WM_GETFONT answers it;
    // everything goes on to the default procedure; after WM_NCDESTROY the
    // thunk is removed and the handle cleared.
    virtual LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    TWinControl() = default;
    void CreateOn(HWND parent);
    void CreateHandle();
    LRESULT CallDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT ThunkTarget(void* object, TWndProcArgs* args);

    HWND FHandle = nullptr;
    HFONT FFont = nullptr;
    WNDPROC FDefaultProc = nullptr;
    WNDPROC FPrevious = nullptr;  // the window's procedure under the thunk
    QString FClassName;
    HWND FParent = nullptr;
};

// A static text, transparent, 31 x 13 by default.
class TWinLabel : public TWinControl {
public:
    KD_CLASS(TWinLabel)
    // A press and release of the left button inside the label.
    TNotifyEvent OnClick;

    void CreateParams(TControlParams& params) override;
    void WindowClass(TWndClass& windowClass) override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool FCaptured = false;
};

// A plain container: double clicks, the arrow cursor, no background.
class TWinPanel : public TWinControl {
public:
    KD_CLASS(TWinPanel)
    void WindowClass(TWndClass& windowClass) override;
};

// A panel showing a picture scaled to fit its client area, never enlarged,
// centred on the button face colour. The picture is the library's image,
// loaded through the image loaders and scaled by MakePreviewBitmap.
class TImagePanel : public TWinPanel {
public:
    KD_CLASS(TImagePanel)
    // True when a picture was loaded; a file no loader takes (or any
    // failure) leaves the panel empty.
    bool LoadFromFile(const QString& path);
    void Clear();
    // The loaded picture; nil when none.
    TImage* Image() const { return FImage.get(); }
    // The scaled picture as last painted (dropped on every resize); nil
    // before the first paint.
    TDibBitmap* CachedPicture() const { return FCache.get(); }

    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(QPainter& painter, const QRect& paintRect);

    RefPtr<TImage> FImage;
    RefPtr<TDibBitmap> FCache;
    QImage FCacheImage;  // FCache as Qt paints it
};
