/*
 * Child controls in the style of the window API, built on Qt widgets. CreateHandle makes a
 * TRawWindow, obtains a window handle for it, sets its style bits and subclasses it. Every message
 * then goes through ThunkTarget to the control's virtual WndProc, which ends in the class
 * procedure chosen by WindowClass. TRawWindow turns Qt mouse, resize and paint events into
 * messages sent to that handle. For a paint, wParam holds the QPainter and lParam the dirty
 * rectangle. WM_NCDESTROY undoes the subclassing and clears the handle. TWinLabel adds text
 * drawing and click detection, and TImagePanel draws a loaded image from a cache rebuilt after
 * each resize.
 */
#include "winControls.h"

#include "uiBitmapImage.h"
#include "vclColors.h"
#include "winImageUtils.h"
#include "wpExceptions.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

bool IsMainThread()
{
    // False with no application object or off the application's thread; CreateHandle asserts this.
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The window of a control: its Qt events become the window's messages.
class TRawWindow : public QWidget {
public:
    explicit TRawWindow(QWidget* parent) : QWidget(parent) {}

    void Attach(HWND window) { FWindow = window; }
    void Detach() { FWindow = nullptr; }

protected:
    bool event(QEvent* e) override
    {
        // A widget that is not attached, or whose window is destroyed, gets plain Qt handling.
        if (!FWindow || !IsWindow(FWindow))
            return QWidget::event(e);
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            const QPoint at = m->position().toPoint();
            UINT message = WM_MOUSEMOVE;
            if (e->type() != QEvent::MouseMove) {
                // Only left presses and releases are translated; other buttons go to Qt. Moves are
                // translated whatever the buttons.
                if (m->button() != Qt::LeftButton)
                    return QWidget::event(e);
                message = e->type() == QEvent::MouseButtonPress ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            }
            // The position is in widget coordinates; wParam is 0, so the messages carry no button
            // or key state.
            Send(message, 0, MakePointParam(at.x(), at.y()));
            return true;
        }
        default:
            return QWidget::event(e);
        }
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        // WM_SIZE packs width and height into lParam the same way as a point.
        if (FWindow && IsWindow(FWindow))
            Send(WM_SIZE, 0, MakePointParam(width(), height()));
    }
    void paintEvent(QPaintEvent* e) override
    {
        // Unattached, nothing is painted at all.
        if (!FWindow || !IsWindow(FWindow))
            return;
        QPainter painter(this);
        const QRect area = e->rect();
        // Erase is sent before paint, with the same painter. The pointers in wParam and lParam are
        // valid only during these synchronous sends.
        Send(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&painter), 0);
        Send(WM_PAINT, reinterpret_cast<WPARAM>(&painter), reinterpret_cast<LPARAM>(&area));
    }

private:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return TWndAPI::Class().SendMessage(FWindow, message, wParam, lParam);
    }

    HWND FWindow = nullptr;
};

// The procedure of a plain window class.
LRESULT PlainClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return TWndAPI::Class().DefWindowProc(window, message, wParam, lParam);
}

// The system's static text: the window text at the top-left, wrapped at
// words, in the window's font and the window text colour.
LRESULT StaticClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        // The painter comes from wParam, so this draws only for a WM_PAINT sent by TRawWindow.
        if (QWidget* w = WindowWidget(window)) {
            auto* painter = reinterpret_cast<QPainter*>(wParam);
            painter->setFont(w->font());
            painter->setPen(ToQColor(clWindowText));
            painter->drawText(w->rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                              TWndAPI::Class().GetWindowText(window));
        }
        return 0;
    case WM_SETTEXT: {
        // The default procedure stores the text; the update then repaints it.
        const LRESULT result = TWndAPI::Class().DefWindowProc(window, message, wParam, lParam);
        if (QWidget* w = WindowWidget(window))
            w->update();
        return result;
    }
    default:
        return TWndAPI::Class().DefWindowProc(window, message, wParam, lParam);
    }
}

} // namespace

LPARAM MakePointParam(int x, int y)
{
    // Each coordinate is cut to 16 signed bits: x = -1, y = 2 gives 0x0002FFFF, and x = 70000
    // wraps to 4464.
    return LPARAM(uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16));
}

QPoint PointOfParam(LPARAM param)
{
    // The reverse: 0x0002FFFF gives (-1, 2).
    return QPoint(int16_t(uint16_t(param & 0xFFFF)), int16_t(uint16_t((param >> 16) & 0xFFFF)));
}

// ---------------------------------------------------------------------------
// TWinControl

QWidget* TWinControl::Widget() const
{
    return FHandle ? WindowWidget(FHandle) : nullptr;
}

void TWinControl::CreateOn(HWND parent)
{
    FClassName = QString::fromLatin1(className());
    FParent = parent;
    // The handle is created before SetParent, which then passes the parent's font to the new
    // window.
    CreateHandle();
    SetParent(parent);
}

void TWinControl::CreateParams(TControlParams& params)
{
    // Resets first, so an override that calls the base and then changes fields (as TWinLabel does)
    // starts from these defaults.
    params = TControlParams();
    params.Style = WS_CHILD;
    params.Parent = FParent;
}

void TWinControl::WindowClass(TWndClass& windowClass)
{
    windowClass = TWndClass();
    windowClass.ClassName = FClassName;
    windowClass.WndProc = &PlainClassProc;
}

void TWinControl::CreateHandle()
{
    KD_ASSERT(IsMainThread(), "Assertion failure");
    TControlParams params;
    CreateParams(params);
    TWndClass windowClass;
    WindowClass(windowClass);
    // A class without a procedure falls back to the plain one.
    FDefaultProc = windowClass.WndProc ? windowClass.WndProc : &PlainClassProc;

    // A child window needs a parent that has a widget to live on.
    QWidget* parentWidget = WindowWidget(params.Parent);
    // A child whose parent has no widget raises EINVAL; a window without WS_CHILD may have no
    // parent widget.
    if (!parentWidget && (params.Style & WS_CHILD))
        RaiseLastOSError(EINVAL);
    auto* widget = new TRawWindow(parentWidget);
    widget->setGeometry(params.X, params.Y, params.Width, params.Height);
    widget->setWindowTitle(params.Caption);
    if (windowClass.Cursor == IDC_ARROW)
        widget->setCursor(Qt::ArrowCursor);
    TWndAPI& api = TWndAPI::Class();
    FHandle = WindowOfWidget(widget);
    if (!FHandle) {
        // The widget is deleted when no handle could be made for it.
        delete widget;
        RaiseLastOSError(EINVAL);
    }
    api.SetWindowLong(FHandle, GWL_STYLE, intptr_t(params.Style));
    api.SetWindowLong(FHandle, GWL_EXSTYLE, intptr_t(params.ExStyle));
    // The previous procedure is kept for UnsubclassWindow on WM_NCDESTROY.
    FPrevious = SubclassWindow(api, FHandle, &ThunkTarget, this);
    // Attached before it is shown, so the resize and paint that showing causes already become
    // messages.
    widget->Attach(FHandle);
    widget->setVisible((params.Style & WS_VISIBLE) != 0);
}

LRESULT TWinControl::ThunkTarget(void* object, TWndProcArgs* args)
{
    return static_cast<TWinControl*>(object)->WndProc(args->Window, args->Message, args->WParam, args->LParam);
}

LRESULT TWinControl::CallDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return TWndAPI::Class().CallWindowProc(FDefaultProc, window, message, wParam, lParam);
}

LRESULT TWinControl::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFONT:
        // The font is stored and applied to the widget; a null font clears the stored one but
        // leaves the widget's font.
        FFont = reinterpret_cast<HFONT>(wParam);
        if (QWidget* w = WindowWidget(window); w && FFont)
            w->setFont(*FFont);
        break;
    case WM_GETFONT:
        // Answered from the stored font without calling the default; with none stored, the default
        // procedure answers.
        if (FFont)
            return reinterpret_cast<LRESULT>(FFont);
        break;
    default:
        break;
    }
    // Every message, the font ones included, still reaches the default procedure.
    const LRESULT result = CallDefault(window, message, wParam, lParam);
    // After the default procedure has handled WM_NCDESTROY, the widget is detached so later Qt
    // events are not turned into messages.
    if (message == WM_NCDESTROY) {
        if (auto* w = dynamic_cast<TRawWindow*>(WindowWidget(window)))
            w->Detach();
        UnsubclassWindow(TWndAPI::Class(), window, FPrevious, &ThunkTarget, this);
        FHandle = nullptr;
    }
    return result;
}

void TWinControl::SetParent(HWND parent)
{
    TWndAPI& api = TWndAPI::Class();
    QWidget* w = Widget();
    if (!w)
        return;
    QWidget* parentWidget = WindowWidget(parent);
    // Qt hides a widget whose parent changes, so the visibility is saved and restored around
    // setParent.
    if (parentWidget && w->parentWidget() != parentWidget) {
        const bool visible = w->isVisible();
        w->setParent(parentWidget);
        w->setVisible(visible);
    }
    // The parent handle is recorded even when the parent has no widget.
    api.SetWindowLong(FHandle, GWL_HWNDPARENT, reinterpret_cast<intptr_t>(parent));
    FParent = parent;
    // The parent's font; a parent without one leaves the inherited font.
    const LRESULT font = parent ? api.SendMessage(parent, WM_GETFONT, 0, 0) : 0;
    if (font)
        api.SendMessage(FHandle, WM_SETFONT, WPARAM(font), 0);
}

QRect TWinControl::GetBounds() const
{
    return FHandle ? TWndAPI::Class().GetWindowBounds(FHandle) : QRect();
}

void TWinControl::SetBounds(const QRect& bounds)
{
    if (QWidget* w = Widget())
        w->setGeometry(bounds);
}

void TWinControl::SetText(const QString& text)
{
    if (FHandle)
        TWndAPI::Class().SetWindowText(FHandle, text);
}

void TWinControl::SetVisible(bool visible)
{
    if (FHandle)
        TWndAPI::Class().ShowWindow(FHandle, visible ? TShowState::Show : TShowState::Hide, true);
}

void TWinControl::Dispose()
{
    if (FHandle) {
        // Hidden before the window is destroyed.
        if (QWidget* w = Widget())
            w->hide();
        // WM_DESTROY and WM_NCDESTROY come back through WndProc, which clears the handle.
        TWndAPI::Class().DestroyWindow(FHandle);
        // Cleared here too, in case destruction did not pass through WndProc.
        FHandle = nullptr;
    }
    TUiRootObject::Dispose();
}

// ---------------------------------------------------------------------------
// TWinLabel

void TWinLabel::CreateParams(TControlParams& params)
{
    TWinControl::CreateParams(params);
    // A new label is 31 by 13 unless the caller sets bounds.
    params.Width = 31;
    params.Height = 13;
    params.ExStyle |= WS_EX_TRANSPARENT;
}

void TWinLabel::WindowClass(TWndClass& windowClass)
{
    // The system's static class under the label's own name.
    TWinControl::WindowClass(windowClass);
    windowClass.WndProc = &StaticClassProc;
}

LRESULT TWinLabel::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The erase is reported done without painting, so the label draws no background;
    // StaticClassProc draws only the text.
    if (message == WM_ERASEBKGND)
        return 1;
    // The press takes the mouse (Qt grabs it for the widget), so that a
    // release inside the label after a press on it is a click.
    if (message == WM_LBUTTONDOWN)
        FCaptured = true;
    const LRESULT result = TWinControl::WndProc(window, message, wParam, lParam);
    if (message == WM_LBUTTONUP) {
        const bool captured = FCaptured;
        FCaptured = false;
        QWidget* w = WindowWidget(window);
        // A click needs a press on the label and a release inside its area: on a 31-pixel-wide
        // label, press at (5,5) and release at (40,5) fires nothing. OnClick runs after the
        // default processing.
        if (captured && w && w->rect().contains(PointOfParam(lParam)) && OnClick)
            OnClick(this);
    }
    return result;
}

// ---------------------------------------------------------------------------
// TWinPanel

void TWinPanel::WindowClass(TWndClass& windowClass)
{
    // Does not call the base: the class name comes from WindowClassName(), with double clicks and
    // the arrow cursor, which CreateHandle turns into Qt's arrow cursor.
    windowClass = TWndClass();
    windowClass.ClassName = WindowClassName();
    windowClass.Style = CS_DBLCLKS;
    windowClass.WndProc = &PlainClassProc;
    windowClass.Cursor = IDC_ARROW;
}

// ---------------------------------------------------------------------------
// TImagePanel

bool TImagePanel::LoadFromFile(const QString& path)
{
    // Cleared first, so the old image is gone even when loading fails.
    Clear();
    try {
        FImage = LoadImage(path);
    } catch (...) {
        // Any exception from loading counts as failure and makes the result false.
        FImage = nullptr;
    }
    if (QWidget* w = Widget())
        w->update();
    return FImage != nullptr;
}

void TImagePanel::Clear()
{
    FImage = nullptr;
    FCache = nullptr;
    FCacheImage = QImage();
    if (QWidget* w = Widget())
        w->update();
}

void TImagePanel::Paint(QPainter& painter, const QRect& paintRect)
{
    const QColor face = ToQColor(clBtnFace);
    QWidget* w = WindowWidget(Handle());
    const QRect client = w ? w->rect() : QRect();
    // With no image or an empty area, the dirty area is filled with the button face colour.
    if (!FImage || client.isEmpty()) {
        painter.fillRect(paintRect, face);
        return;
    }
    if (!FCache) {
        // Scaled and turned into Qt's picture once per size, not per paint.
        FCache = MakePreviewBitmap(FImage.get(), client.width(), client.height(), true, true, ColorToRGB(clBtnFace));
        FCacheImage = BitmapToImage(FCache.get());
    }
    const QImage& picture = FCacheImage;
    // Centred: a 200 by 80 picture in a 200 by 100 client gives left 0 and top 10. The top and
    // bottom strips are 10 rows each, and the side strips have zero width.
    const int left = (client.width() - picture.width()) / 2;
    const int top = (client.height() - picture.height()) / 2;
    const int right = left + picture.width();
    const int bottom = top + picture.height();
    painter.drawImage(left, top, picture);
    // The strips around the picture.
    painter.fillRect(QRect(0, 0, client.width(), top), face);
    painter.fillRect(QRect(0, bottom, client.width(), client.height() - bottom), face);
    painter.fillRect(QRect(0, top, left, picture.height()), face);
    painter.fillRect(QRect(right, top, client.width() - right, picture.height()), face);
}

LRESULT TImagePanel::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // A resize drops the cache so the next paint rescales; the message still goes on to the
        // base.
        FCache = nullptr;
        FCacheImage = QImage();
        if (QWidget* w = WindowWidget(window))
            w->update();
        break;
    case WM_PAINT:
        // Painting is done here and not passed to the base.
        Paint(*reinterpret_cast<QPainter*>(wParam), *reinterpret_cast<const QRect*>(lParam));
        return 0;
    case WM_ERASEBKGND:
        // The erase is skipped because Paint covers the whole client area, picture and strips
        // together.
        return 1;
    default:
        break;
    }
    return TWinPanel::WndProc(window, message, wParam, lParam);
}
