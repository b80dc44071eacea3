#include "vclForms.h"

#include "vclApplication.h"
#include "vclCaptionFit.h"
#include "winHooks.h"
#include "wpExceptions.h"
#include "wpScreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

TCreateTaskbarListProc GTaskbarListFactory = nullptr;
UINT GTaskbarButtonCreatedMessage = 0;
int GStartupShowCommand = 1;  // SW_SHOWNORMAL until the application is hidden
TThemesProbe GThemesProbe = nullptr;
bool GThemesRepaintSetting = true;

QObject* GKeyTarget = nullptr;
bool GKeyTargetKnown = false;

// Which window of the program is active: OnActivate and OnDeactivate follow
// its changes only. Losing the focus to another program (no focus window)
// and coming back to the same window are no change.
class TFormActivation : public QObject {
public:
    using QObject::QObject;

    void Note(QWindow* window)
    {
        if (!window)
            return;
        Qt::WindowType type = window->type();
        if (type == Qt::Popup || type == Qt::ToolTip)
            return;  // a dropped-down list or menu leaves its form active
        // An owner coming back from a minimise brings back the forms that
        // went down with it: they take its activation, and the form that was
        // active stays so (no deactivation that would close it).
        bool passedOn = false;
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* over = qobject_cast<TVclForm*>(w); over && over->AwaitsOwnerRestore())
                    passedOn = over->ComeBackWithOwner(window) || passedOn;
        if (passedOn || window == FLastWindow)
            return;
        TVclForm* form = nullptr;
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->windowHandle() == window) {
                    form = qobject_cast<TVclForm*>(w);
                    break;
                }
        QPointer<TVclForm> old = FLastForm;
        FLastWindow = window;
        FLastForm = form;
        try {
            if (old && old != form)
                old->DoDeactivate();
            if (form && form != old)
                form->DoActivate();
        } catch (...) {
            // Raised from a window-system event, outside any Qt delivery.
            HandleToolkitException(std::current_exception());
        }
    }

    TVclForm* LastForm() const { return FLastForm.data(); }

private:
    QPointer<QWindow> FLastWindow;
    QPointer<TVclForm> FLastForm;
};

QPointer<TFormActivation> GActivation;

TFormActivation* Activation()
{
    if (!GActivation && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        GActivation = new TFormActivation(QCoreApplication::instance());
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, GActivation.data(),
                         [](QWindow* window) { NoteFocusWindow(window); });
    }
    return GActivation.data();
}

bool ApplicationTerminated()
{
    TVCLApplication* app = CurrentVCLApplication();
    return app && app->Terminated();
}

bool IsMainForm(const TVclForm* form)
{
    TVCLApplication* app = CurrentVCLApplication();
    return app && app->MainForm() == form;
}

uint64_t ProgressValue(float fraction)
{
    return uint64_t(std::lround(double(fraction) * 2147483647.0));
}

} // namespace

// ---------------------------------------------------------------------------
// Pure rules

TFormWindowParams FormCreateParams(TFormWindowParams params, bool ownTaskbarButton, HWND ownerForm,
                                   bool hasParentControl)
{
    if (ownTaskbarButton) {
        params.ExStyle = (params.ExStyle & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW;
        params.WndParent = nullptr;
        params.DesktopParent = true;
    }
    if (ownerForm) {
        params.WndParent = ownerForm;
        params.DesktopParent = false;
    }
    if ((params.WndParent || params.DesktopParent) && !hasParentControl)
        params.Style &= ~WS_CHILD;
    return params;
}

uint32_t FormBorderStyles(TFormBorderStyle border, uint32_t style)
{
    if (border == TFormBorderStyle::bsToolWindow)
        style |= WS_THICKFRAME;
    return style;
}

LRESULT ToolWindowHitTest(LRESULT hit)
{
    return hit >= HTLEFT && hit <= HTBOTTOMRIGHT ? HTCLIENT : hit;
}

QPoint CenteredPosition(QSize frameSize, QRect over, QRect screen)
{
    int x = over.x() + (over.width() - frameSize.width()) / 2;
    int y = over.y() + (over.height() - frameSize.height()) / 2;
    // The lower bound last: a window larger than the screen keeps its top-left corner on it.
    x = std::max(std::min(x, screen.right() + 1 - frameSize.width()), screen.left());
    y = std::max(std::min(y, screen.bottom() + 1 - frameSize.height()), screen.top());
    return QPoint(x, y);
}

TCreateTaskbarListProc SetTaskbarListFactory(TCreateTaskbarListProc factory)
{
    TCreateTaskbarListProc previous = GTaskbarListFactory;
    GTaskbarListFactory = factory;
    return previous;
}

UINT TaskbarButtonCreatedMessage()
{
    if (!GTaskbarButtonCreatedMessage)
        GTaskbarButtonCreatedMessage = TWndAPI::Class().RegisterWindowMessage(QStringLiteral("TaskbarButtonCreated"));
    return GTaskbarButtonCreatedMessage;
}

// ---------------------------------------------------------------------------
// TVclForm

TVclForm::TVclForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
    Activation();
}

TVclForm::~TVclForm()
{
    if (FModalLoop)
        FModalLoop->exit(0);
}

void TVclForm::DoCreate()
{
    if (FCreated)
        return;
    FCreated = true;
    FormCreate();
    // After OnCreate, as the toolkit's DoCreate ends: what OnCreate measured
    // used the form's own font.
    QFont f = font();
    if (SetSystemMessageFont(f))
        setFont(f);
    FProgressState = TBPF_NOPROGRESS;
    FThemesRepaint = GThemesRepaintSetting;
}

void TVclForm::FormCreate()
{
    if (OnCreate)
        OnCreate();
}

void TVclForm::FormShow()
{
    if (OnShow)
        OnShow();
}

void TVclForm::FormHide()
{
    if (OnHide)
        OnHide();
}

void TVclForm::FormActivate()
{
    if (OnActivate)
        OnActivate();
}

void TVclForm::FormDeactivate()
{
    if (OnDeactivate)
        OnDeactivate();
}

void TVclForm::FormResize()
{
    if (OnResize)
        OnResize();
}

void TVclForm::FormPaint(QPainter& canvas)
{
    if (OnPaint)
        OnPaint(canvas);
}

void TVclForm::FormCloseQuery(bool& canClose)
{
    if (OnCloseQuery)
        OnCloseQuery(canClose);
}

void TVclForm::FormClose(TCloseAction& action)
{
    if (OnClose)
        OnClose(action);
}

void TVclForm::FormKeyDown(uint16_t& key, TShiftState shift)
{
    if (OnKeyDown)
        OnKeyDown(key, shift);
}

void TVclForm::FormKeyUp(uint16_t& key, TShiftState shift)
{
    if (OnKeyUp)
        OnKeyUp(key, shift);
}

void TVclForm::FormKeyPress(QChar& key)
{
    if (OnKeyPress)
        OnKeyPress(key);
}

void TVclForm::DoKeyDown(uint16_t& key, TShiftState shift)
{
    FormKeyDown(key, shift);
}

void TVclForm::DoKeyUp(uint16_t& key, TShiftState shift)
{
    FormKeyUp(key, shift);
}

void TVclForm::DoKeyPress(QChar& key)
{
    FormKeyPress(key);
}

void TVclForm::DoActivate()
{
    FormActivate();
}

void TVclForm::DoDeactivate()
{
    FormDeactivate();
}

TVclForm* TVclForm::FormOf(QWidget* widget)
{
    return widget ? qobject_cast<TVclForm*>(widget->window()) : nullptr;
}

bool TVclForm::OwnsWindow(const QWidget* window) const
{
    for (const QWidget* w = window ? window->parentWidget() : nullptr; w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

TVclForm* TVclForm::ActiveForm()
{
    TFormActivation* a = Activation();
    return a ? a->LastForm() : nullptr;
}

void TVclForm::SetModalResult(int result)
{
    FModalResult = result;
    if (FModal && result != mrNone)
        WakeModalLoop();
}

void TVclForm::WakeModalLoop()
{
    if (FModalLoop)
        FModalLoop->exit(0);
}

bool TVclForm::CloseQuery()
{
    bool canClose = true;
    FormCloseQuery(canClose);
    return canClose;
}

bool TVclForm::CloseModal()
{
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        FormClose(action);
    }
    if (action == caNone) {
        FModalResult = mrNone;
        return false;
    }
    if (action == caFree)
        deleteLater();
    return true;
}

int TVclForm::ShowModal()
{
    KD_ASSERT(!isVisible() && isEnabled() && !FModal, "Cannot make a visible window modal");
    if (!FCreated)
        DoCreate();
    QPointer<QWidget> previousActive = QApplication::activeWindow();
    const Qt::WindowModality previousModality = windowModality();
    QEventLoop loop;
    FModal = true;
    FModalResult = mrNone;
    FModalLoop = &loop;
    struct TEnd {
        TVclForm* Form;
        QPointer<QWidget>& Previous;
        Qt::WindowModality Modality;
        ~TEnd()
        {
            Form->FModalLoop = nullptr;
            Form->hide();
            Form->FModal = false;
            if (Form->FMinimizedWhileModal && !Form->FOwner) {
                QCoreApplication::instance()->removeEventFilter(Form);
                Form->FMinimizedWhileModal = false;
            }
            Form->setWindowModality(Modality);
            // As the toolkit does: the window active before gets the activation back.
            if (Previous && Previous->isVisible())
                Previous->activateWindow();
        }
    } end{this, previousActive, previousModality};
    setWindowModality(Qt::ApplicationModal);
    FEnterPending = true;
    show();
    raise();
    activateWindow();
    for (;;) {
        if (ApplicationTerminated()) {
            FModalResult = mrCancel;
            break;
        }
        if (FModalResult != mrNone) {
            if (CloseModal())
                break;
            continue;
        }
        loop.exec(QEventLoop::DialogExec);
        if (FModalResult == mrNone && !ApplicationTerminated()) {
            // Something else ended the loop (a quit of all loops): nothing
            // would wake it again.
            FModalResult = mrCancel;
            break;
        }
    }
    return FModalResult;
}

int TVclForm::ShowModalOver(QWidget* owner)
{
    if (!owner || !owner->testAttribute(Qt::WA_WState_Created))
        return ShowModal();
    const Qt::WindowFlags flags = windowFlags();
    FOwner = owner;
    // Parented to the owner the form is its transient window; the filter on
    // the owner stands in for the owner's replaced window procedure.
    QWidget* const parent = parentWidget();
    setParent(owner, flags);
    owner->installEventFilter(this);
    struct TRestore {
        TVclForm* Form;
        QPointer<QWidget> Parent;
        Qt::WindowFlags Flags;
        ~TRestore()
        {
            if (Form->FOwner)
                Form->FOwner->removeEventFilter(Form);
            Form->FOwner = nullptr;
            Form->FMinimizedWhileModal = false;
            // Back under the parent it had: a form its window owns goes with
            // it, however often it was shown.
            Form->setParent(Parent, Flags);
        }
    } restore{this, parent, flags};
    return ShowModal();
}

void TVclForm::ShowOver(QWidget* owner)
{
    QWidget* window = owner ? owner->window() : nullptr;
    if (window == this || (window && !window->isVisible()))
        window = nullptr;
    if (!isVisible()) {
        // The window type and the modality take effect at a showing only.
        FShownOver = window;
        Qt::WindowFlags flags = windowFlags();
        const Qt::WindowFlags type = flags & Qt::WindowType_Mask;
        if (window && type == Qt::Window)
            flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
        else if (!window && FDialogOver && type == Qt::Dialog)
            flags = (flags & ~Qt::WindowType_Mask) | Qt::Window;
        FDialogOver = window && (type == Qt::Window || FDialogOver);
        if (flags != windowFlags())
            setWindowFlags(flags);
        const bool modal = window && !window->isEnabled();
        setWindowModality(modal ? Qt::WindowModal : Qt::NonModal);
        if (modal)
            window->installEventFilter(this);
        if (window)
            create();
        ApplyShownOver();
        FEnterPending = true;
    }
    show();
    raise();
    activateWindow();
}

QWidget* TVclForm::FirstField() const
{
    const auto enterable = [this](const QWidget* w) {
        return w->window() == this && w->isEnabled() && w->isVisibleTo(this);
    };
    if (FActiveControl && FActiveControl != this && enterable(FActiveControl))
        return FActiveControl;
    // The first field Tab reaches: the parts of a compound field (a date's
    // editor) pass the focus to the field itself.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && enterable(w))
            return w;
    return nullptr;
}

void TVclForm::EnterField(QWidget* field)
{
    if (!field || field->window() != this)
        return;
    FEnterPending = false;
    // A field that kept the focus would not see it come: it is left first,
    // so that it is entered as by Tab (a date field selects its day).
    if (QWidget* focused = QApplication::focusWidget(); focused && (focused == field || field->isAncestorOf(focused)))
        focused->clearFocus();
    // In a window not active yet this is the field its activation enters.
    field->setFocus(Qt::TabFocusReason);
}

QWidget* TVclForm::OwnerWindow() const
{
    if (FShownOver)
        return FShownOver;
    if (FOwner)
        return FOwner->window();
    QWidget* parent = parentWidget();
    return parent ? parent->window() : nullptr;
}

void TVclForm::WatchOwner()
{
    UnwatchOwner();
    QWidget* owner = OwnerWindow();
    if (!owner || owner == this)
        return;
    FWatchedOwner = owner;
    owner->installEventFilter(this);
}

void TVclForm::UnwatchOwner()
{
    FAwaitsOwnerRestore = false;
    if (!FWatchedOwner)
        return;
    // The same filter serves the owner of a modal showing: left to it.
    if (FWatchedOwner != FShownOver && FWatchedOwner != FOwner)
        FWatchedOwner->removeEventFilter(this);
    FWatchedOwner = nullptr;
}

bool TVclForm::ComeBackWithOwner(QWindow* activated)
{
    if (!FAwaitsOwnerRestore)
        return false;
    if (activated == windowHandle()) {
        // Back by itself once the owner is up again (not while it goes down).
        if (FWatchedOwner && !FWatchedOwner->isMinimized())
            FAwaitsOwnerRestore = false;
        return false;
    }
    if (!FWatchedOwner || FWatchedOwner->windowHandle() != activated || FWatchedOwner->isMinimized())
        return false;
    FAwaitsOwnerRestore = false;
    if (!isVisible())
        return false;
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    return true;
}

void TVclForm::ApplyShownOver()
{
    QWindow* handle = windowHandle();
    QWindow* over = FShownOver ? FShownOver->windowHandle() : nullptr;
    if (handle && over)
        handle->setTransientParent(over);
}

void TVclForm::OwnerActivated()
{
    if (FMinimizedWhileModal) {
        FMinimizedWhileModal = false;
        if (FOwner)
            FOwner->showNormal();
        else
            QCoreApplication::instance()->removeEventFilter(this);
        show();
    }
}

bool TVclForm::eventFilter(QObject* watched, QEvent* e)
{
    // The window system's report of the window's state reaches the window
    // first, whether or not the form's own state then changes.
    if (watched == FWatchedWindow && e->type() == QEvent::WindowStateChange && e->spontaneous())
        NoteReportedState(FWatchedWindow->windowStates());
    if (watched == FWatchedOwner && e->type() == QEvent::WindowStateChange && !FModal && isVisible() &&
        FWatchedOwner->isMinimized())
        FAwaitsOwnerRestore = true;
    if (e->type() == QEvent::WindowActivate && watched != this) {
        // The owner, or without one any window of the program (watched
        // through the application while the form is hidden).
        const bool ownerless = !FOwner && FMinimizedWhileModal && watched->isWidgetType() &&
                               static_cast<QWidget*>(watched)->isWindow();
        if (watched == FOwner || ownerless) {
            OwnerActivated();
            if (isVisible()) {
                activateWindow();
                update();
                return true;
            }
        }
        // The window kept out of reach passes the activation on to the form
        // over it, as the window manager does not always.
        if (watched == FShownOver && windowModality() != Qt::NonModal && isVisible()) {
            activateWindow();
            // The window manager may drop that request while it still handles
            // the click on the owner: asked again a moment later if the owner,
            // or no window at all, has the activation then (the keys typed
            // next would be lost).
            for (int ms : {150, 600})
                QTimer::singleShot(ms, this, [this] {
                    if (!isVisible() || !FShownOver || windowModality() == Qt::NonModal)
                        return;
                    const QWindow* focus = QGuiApplication::focusWindow();
                    if (focus == windowHandle() || (focus && focus != FShownOver->windowHandle()))
                        return;
                    raise();
                    activateWindow();
                });
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TVclForm::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::WindowStateChange) {
        WatchWindowStates();
        if (!e->spontaneous())
            NoteAskedState(windowState());
    }
    if (e->type() == QEvent::WindowStateChange && isMinimized() && FModal && !FMinimizedWhileModal) {
        // Minimising the modal form hides it and minimises its owner, if it
        // has one; activating the owner (without one, any window of the
        // program) brings it back. A modal form is never left minimised on
        // its own, out of reach while its loop waits.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        hide();
        if (FOwner)
            FOwner->showMinimized();
        else
            QCoreApplication::instance()->installEventFilter(this);
        FMinimizedWhileModal = true;
    }
    QWidget::changeEvent(e);
}

void TVclForm::Close()
{
    if (FModal) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    FormClose(action);
    if (action == caNone)
        return;
    if (IsMainForm(this)) {
        CurrentVCLApplication()->Terminate();
        return;
    }
    switch (action) {
    case caHide: hide(); break;
    case caMinimize: showMinimized(); break;
    case caFree:
        hide();
        deleteLater();
        break;
    default: break;
    }
}

void TVclForm::closeEvent(QCloseEvent* e)
{
    // The close box and close() take the toolkit's way; it hides the form
    // itself when it should.
    e->ignore();
    Close();
}

void TVclForm::SetButtonModalResult(QAbstractButton* button, int result)
{
    connect(button, &QAbstractButton::clicked, this, [this, result] { SetModalResult(result); });
}

void TVclForm::SetBorderStyle(TFormBorderStyle style)
{
    if (FBorderStyle == style)
        return;
    const bool wasFixed = HasFixedSize();
    FBorderStyle = style;
    ApplyBorderStyle();
    if (HasFixedSize())
        FixSize();
    else if (wasFixed)
        FreeSize();
}

bool TVclForm::HasFixedSize() const
{
    return FBorderStyle == TFormBorderStyle::bsSingle || FBorderStyle == TFormBorderStyle::bsDialog ||
           FBorderStyle == TFormBorderStyle::bsToolWindow;
}

void TVclForm::FreeSize()
{
    QWidget::setMinimumSize(0, 0);
    QWidget::setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TVclForm::FixSize()
{
    QWidget::setFixedSize(size());
}

void TVclForm::resize(const QSize& size)
{
    if (!HasFixedSize()) {
        QWidget::resize(size);
        return;
    }
    FreeSize();
    QWidget::resize(size);
    FixSize();
}

void TVclForm::setGeometry(const QRect& rect)
{
    if (!HasFixedSize()) {
        QWidget::setGeometry(rect);
        return;
    }
    FreeSize();
    QWidget::setGeometry(rect);
    FixSize();
}

void TVclForm::ApplyBorderStyle()
{
    Qt::WindowFlags flags;
    switch (FBorderStyle) {
    case TFormBorderStyle::bsNone: flags = Qt::Window | Qt::FramelessWindowHint; break;
    case TFormBorderStyle::bsSingle:
        flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
        break;
    case TFormBorderStyle::bsSizeable: flags = Qt::Window; break;
    case TFormBorderStyle::bsDialog:
        flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                Qt::MSWindowsFixedSizeDialogHint;
        break;
    case TFormBorderStyle::bsToolWindow:
        flags = Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
        break;
    case TFormBorderStyle::bsSizeToolWin: flags = Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint; break;
    }
    if (FDialogOver && (flags & Qt::WindowType_Mask) == Qt::Window)
        flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;  // still shown over its owner (ShowOver)
    bool visible = isVisible();
    setWindowFlags(flags);
    if (visible)
        show();
}

void TVclForm::SetTaskbarButton(bool value)
{
    if (FTaskbarButton == value)
        return;
    FTaskbarButton = value;
    ApplyWindowParams();
}

TFormWindowParams TVclForm::WindowParams() const
{
    TFormWindowParams base;
    base.Style = FormBorderStyles(FBorderStyle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN);
    // Forms belong to the application's hidden window unless told otherwise.
    if (TVCLApplication* app = CurrentVCLApplication())
        base.WndParent = app->GetHandle();
    HWND owner = FOwner ? WindowOfWidget(FOwner.data()) : nullptr;
    return FormCreateParams(base, FTaskbarButton, owner, false);
}

void TVclForm::ApplyWindowParams()
{
    // The owner's window is the transient parent through the Qt parent; a
    // form with an own taskbar button has none. What the hidden application
    // window did for the other forms has no counterpart here.
    QWindow* handle = windowHandle();
    if (!handle)
        return;
    TFormWindowParams p = WindowParams();
    if (p.DesktopParent)
        handle->setTransientParent(nullptr);
}

void TVclForm::ApplyPosition()
{
    TPosition position = FPosition;
    if (position == TPosition::poDesigned || position == TPosition::poDefault ||
        position == TPosition::poDefaultPosOnly || position == TPosition::poDefaultSizeOnly)
        return;
    FPosition = TPosition::poDesigned;  // once, as the toolkit does
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect area = screen->availableGeometry();
    QRect over = area;
    if (position == TPosition::poDesktopCenter) {
        over = area = screen->availableVirtualGeometry();
    } else if (position == TPosition::poMainFormCenter || position == TPosition::poOwnerFormCenter) {
        QWidget* base = nullptr;
        if (position == TPosition::poOwnerFormCenter)
            base = FOwner ? FOwner.data() : (parentWidget() ? parentWidget()->window() : nullptr);
        if (!base)
            if (TVCLApplication* app = CurrentVCLApplication())
                base = app->MainForm();
        if (base && base != this && base->isVisible())
            over = base->frameGeometry();
    }
    QSize frame = frameGeometry().size();
    if (QWindow* handle = windowHandle()) {
        QMargins m = handle->frameMargins();
        frame = size().grownBy(m);
    }
    move(CenteredPosition(frame, over, area));
}

void TVclForm::SetProgress(uint8_t state, float fraction)
{
    FProgressState = state;
    FProgressFraction = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
    if (!FTaskbarList)
        return;
    HWND h = WindowOfWidget(this);
    FTaskbarList->SetProgressState(h, FProgressState);
    if (FProgressState >= TBPF_NORMAL && FProgressState <= TBPF_PAUSED)
        FTaskbarList->SetProgressValue(h, ProgressValue(FProgressFraction), 2147483647);
}

void TVclForm::TaskbarButtonCreated()
{
    FTaskbarList = GTaskbarListFactory ? GTaskbarListFactory() : nullptr;
    if (!FTaskbarList)
        return;
    HWND h = WindowOfWidget(this);
    FTaskbarList->HrInit();
    FTaskbarList->SetProgressState(h, FProgressState);
    if (FProgressState >= TBPF_NORMAL && FProgressState <= TBPF_PAUSED)
        FTaskbarList->SetProgressValue(h, ProgressValue(FProgressFraction), 2147483647);
}

void TVclForm::UpdateUIState()
{
    if (FThemesRepaint && ThemesActiveOnVista()) {
        FRepaintPending = true;
        update();
    }
}

bool TVclForm::event(QEvent* e)
{
    // The base handler may delete the form (a deferred delete after a close
    // with caFree, or a handler that frees it): nothing of the form is read
    // once it has gone.
    const QEvent::Type type = e->type();
    const QPointer<TVclForm> alive(this);
    const bool handled = QWidget::event(e);
    if (!alive)
        return handled;
    // The frame shows up with the window manager's first configure or paint.
    if (FPendingFrame) {
        if ((type == QEvent::Move || type == QEvent::Resize) && e->spontaneous())
            NoteGeometryChange();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
            type == QEvent::WindowActivate || type == QEvent::UpdateRequest || type == QEvent::Paint)
            ApplyPendingFrame();
    }
    return handled;
}

void TVclForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    WatchWindowStates();
    if (e->spontaneous())
        return;  // restored by the window system, not shown by the program
    if (!FCreated)
        DoCreate();
    // A place set while the window was hidden (a slow load before the first
    // show) waits for the frame from the show on.
    if (FPendingFrame) {
        FPendingUntil = QDeadlineTimer(PendingFrameMs);
        PollPendingFrame();
    }
    ApplyWindowParams();
    // Before the place: a centred form is centred at its final width.
    FitWindowToCaption(this);
    ApplyPosition();
    ApplyShownOver();  // before the window system shows the window
    WatchOwner();
    FormShow();
    // A dialog's showing: the field OnShow chose, else its first one.
    if (FEnterPending)
        EnterFirstField();
    FEnterPending = false;
    if (FTaskbarButton && !FTaskbarButtonNotified) {
        FTaskbarButtonNotified = true;
        TaskbarButtonCreated();
    }
}

void TVclForm::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (e->spontaneous())
        return;
    UnwatchOwner();
    if (FShownOver && !FModal) {
        // Done with: the owner is no longer kept out of reach by it.
        FShownOver->removeEventFilter(this);
        FShownOver = nullptr;
        setWindowModality(Qt::NonModal);
    }
    FormHide();
}

void TVclForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    FormResize();
}

void TVclForm::paintEvent(QPaintEvent* e)
{
    if (FRepaintPending) {
        FRepaintPending = false;
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            RepaintControlTree(child);
    }
    QWidget::paintEvent(e);
    QPainter canvas(this);
    FormPaint(canvas);
}

bool TVclForm::HandleDialogKey(QKeyEvent* e)
{
    Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return false;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The button the key was for acts as the default one.
        QObject* target = GKeyTargetKnown ? GKeyTarget : QApplication::focusWidget();
        auto* focused = qobject_cast<QPushButton*>(target);
        if (focused && isAncestorOf(focused) && focused->isEnabled()) {
            focused->click();
            return true;
        }
        if (FDefaultButton && FDefaultButton->isVisible() && FDefaultButton->isEnabled()) {
            FDefaultButton->click();
            return true;
        }
    } else if (e->key() == Qt::Key_Escape) {
        if (FCancelButton && FCancelButton->isVisible() && FCancelButton->isEnabled()) {
            FCancelButton->click();
            return true;
        }
    }
    return false;
}

namespace {

// Whether a key event at the form was sent to the form itself, not passed up
// from a control that did not take it (the toolkit gives the form only its
// own keys, or its controls' keys first with KeyPreview).
bool OwnKeyEvent(TVclForm* form)
{
    if (GKeyTargetKnown)
        return GKeyTarget == form;
    QWidget* focus = QApplication::focusWidget();
    return !focus || focus == form || !form->isAncestorOf(focus);
}

} // namespace

void TVclForm::keyPressEvent(QKeyEvent* e)
{
    if (OwnKeyEvent(this)) {
        uint16_t key = VirtualKeyOf(*e);
        if (key) {
            DoKeyDown(key, ShiftStateFromModifiers(e->modifiers()));
            if (key == 0) {
                e->accept();
                return;
            }
        }
        QString text = e->text();
        if (text.size() == 1) {
            QChar c = text.front();
            DoKeyPress(c);
            if (c.isNull()) {
                e->accept();
                return;
            }
        }
    }
    if (HandleDialogKey(e)) {
        e->accept();
        return;
    }
    e->ignore();
}

void TVclForm::keyReleaseEvent(QKeyEvent* e)
{
    if (OwnKeyEvent(this)) {
        uint16_t key = VirtualKeyOf(*e);
        if (key) {
            DoKeyUp(key, ShiftStateFromModifiers(e->modifiers()));
            if (key == 0) {
                e->accept();
                return;
            }
        }
    }
    e->ignore();
}

// ---------------------------------------------------------------------------
// Key preview

TKeyTargetScope::TKeyTargetScope(QObject* target) : FPrevious(GKeyTarget), FPreviousKnown(GKeyTargetKnown)
{
    GKeyTarget = target;
    GKeyTargetKnown = true;
}

TKeyTargetScope::~TKeyTargetScope()
{
    GKeyTarget = FPrevious;
    GKeyTargetKnown = FPreviousKnown;
}

bool PreviewFormKey(QWidget* receiver, QKeyEvent* event, std::unique_ptr<QKeyEvent>& replacement)
{
    TVclForm* form = TVclForm::FormOf(receiver);
    if (!form)
        return false;
    if (event->type() == QEvent::KeyPress && event->key() == Qt::Key_Alt)
        form->UpdateUIState();  // Alt shows the keyboard cues
    if (form == receiver || !form->KeyPreview())
        return false;
    uint16_t key = VirtualKeyOf(*event);
    TShiftState shift = ShiftStateFromModifiers(event->modifiers());
    if (event->type() == QEvent::KeyRelease) {
        if (key) {
            form->DoKeyUp(key, shift);
            if (key == 0)
                return true;
        }
        return false;
    }
    if (key) {
        form->DoKeyDown(key, shift);
        if (key == 0)
            return true;
    }
    QString text = event->text();
    if (text.size() == 1) {
        QChar c = text.front();
        const QChar original = c;
        form->DoKeyPress(c);
        if (c.isNull())
            return true;
        if (c != original)
            replacement = std::make_unique<QKeyEvent>(event->type(), event->key(), event->modifiers(),
                                                      event->nativeScanCode(), event->nativeVirtualKey(),
                                                      event->nativeModifiers(), QString(c), event->isAutoRepeat(),
                                                      event->count());
    }
    return false;
}

// ---------------------------------------------------------------------------
// Unit routines

void HideApplicationFromTaskbar()
{
    if (TVCLApplication* app = CurrentVCLApplication(); app && app->GetHandle()) {
        TWndAPI& api = TWndAPI::Class();
        HWND h = app->GetHandle();
        intptr_t ex = api.GetWindowLong(h, GWL_EXSTYLE);
        api.SetWindowLong(h, GWL_EXSTYLE, (ex & ~intptr_t(WS_EX_APPWINDOW)) | intptr_t(WS_EX_TOOLWINDOW));
    }
    GStartupShowCommand = 0;
}

int StartupShowCommand()
{
    return GStartupShowCommand;
}

void SetStartupShowCommand(int command)
{
    GStartupShowCommand = command;
}

bool FitFontToHeight(QFont& font, int limit)
{
    if (QFontMetrics(font).height() <= limit)
        return true;
    QFont f = font;
    int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    // Always towards smaller sizes, so the search ends at size 1.
    for (--px; px > 0; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).height() <= limit) {
            font = f;
            return true;
        }
    }
    return false;
}

bool SetSystemMessageFont(QFont& font, int dpiY)
{
    if (dpiY <= 0)
        dpiY = ScreenResolution().DpiY;
    int limit = ScaleByDpi(25, dpiY) - 10;
    QFont f = QApplication::font("QMessageBox");
    if (!FitFontToHeight(f, limit))
        return false;
    font = f;
    return true;
}

bool ThemesActiveOnVista()
{
    return GThemesProbe ? GThemesProbe() : false;
}

TThemesProbe SetThemesProbe(TThemesProbe probe)
{
    TThemesProbe previous = GThemesProbe;
    GThemesProbe = probe;
    return previous;
}

void SetThemesRepaintSetting(bool value)
{
    GThemesRepaintSetting = value;
}

void RepaintControlTree(QWidget* control)
{
    if (!control)
        return;
    control->update();
    for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        RepaintControlTree(child);
}

void NoteFocusWindow(QWindow* window)
{
    if (TFormActivation* a = Activation())
        a->Note(window);
}

namespace {
int GFormsStartCount = 0;
}

void InitializeVclForms()
{
    if (GFormsStartCount++ > 0)
        return;
    GTaskbarButtonCreatedMessage = TWndAPI::Class().RegisterWindowMessage(QStringLiteral("TaskbarButtonCreated"));
    Activation();
}

void FinalizeVclForms()
{
    if (GFormsStartCount == 0 || --GFormsStartCount > 0)
        return;
    GTaskbarButtonCreatedMessage = 0;
    GStartupShowCommand = 1;
}

// ---------------------------------------------------------------------------
// Outer size

QMargins TVclForm::FrameMargins() const
{
    const QWindow* window = windowHandle();
    return window ? window->frameMargins() : QMargins();
}

int TVclForm::FrameWidth() const
{
    const QMargins m = FrameMargins();
    return width() + m.left() + m.right();
}

int TVclForm::FrameHeight() const
{
    const QMargins m = FrameMargins();
    return height() + m.top() + m.bottom();
}

void TVclForm::SetFrameSize(int w, int h)
{
    const QMargins m = FrameMargins();
    resize(std::max(0, w - m.left() - m.right()), std::max(0, h - m.top() - m.bottom()));
}

void TVclForm::SetFrameGeometry(int x, int y, int w, int h)
{
    FPendingFrame.reset();  // the geometry below must not bring back an older place
    const QRect place(x, y, w, h);
    const QMargins m = FrameMargins();
    // The client's own rectangle, never move(): a place given with the frame
    // lets the window manager shift the client whenever the frame changes,
    // and the kept place could no longer tell such a shift from the user's.
    QRect client = place.marginsRemoved(m);
    client.setSize(client.size().expandedTo(QSize(0, 0)));
    FFormerClient = geometry();
    setGeometry(client);
    FKeptFrame = place;
    FKeptClient = geometry();
    FKeptMargins = m;
    FPendingFrame = place;
    FPendingMargins = m;
    FPendingUntil = QDeadlineTimer(PendingFrameMs);
    PollPendingFrame();
}

void TVclForm::PollPendingFrame()
{
    if (!FFramePoll) {
        FFramePoll = new QTimer(this);
        FFramePoll->setInterval(PendingFramePollMs);
        connect(FFramePoll, &QTimer::timeout, this, [this] {
            ApplyPendingFrame();
            // Done when the place is no longer followed (its time is up, or
            // the user moved, resized or maximised the window); a hidden
            // window waits for its show, which polls again.
            if (!FPendingFrame || !isVisible())
                FFramePoll->stop();
        });
    }
    if (FPendingFrame && isVisible() && !FFramePoll->isActive())
        FFramePoll->start();
}

QRect TVclForm::NormalFrameGeometry() const
{
    const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    const QRect client = normal ? geometry() : normalGeometry();
    const QMargins m = FrameMargins();
    // A frame drawn anew keeps either the client's place or the frame's own
    // (the client then shifts by the change of the frame's left and top).
    const QPoint shift(m.left() - FKeptMargins.left(), m.top() - FKeptMargins.top());
    if (FKeptFrame && (client == FKeptClient || client == FKeptClient.translated(shift)))
        return *FKeptFrame;
    return client.marginsAdded(m);
}

void TVclForm::ApplyPendingFrame()
{
    if (!FPendingFrame || !isVisible())
        return;  // a hidden window waits for its show
    if (FPendingUntil.hasExpired()) {
        FPendingFrame.reset();
        return;
    }
    // A place given to a maximized window would take it out of that state.
    if (ShowsOtherThanNormal())
        return;
    const QMargins m = FrameMargins();
    if (m.isNull() || m == FPendingMargins)
        return;
    FPendingMargins = m;
    // The client's own rectangle inside the frame: move() compares the frame
    // place with the one Qt last knew, which still has the older frame, and
    // may skip a place that is already right by that measure.
    QRect client = FPendingFrame->marginsRemoved(m);
    client.setSize(client.size().expandedTo(QSize(0, 0)));
    FFormerClient = geometry();
    setGeometry(client);
    FKeptClient = geometry();
    FKeptMargins = m;
    // A window manager may change the frame a moment after the first (openbox
    // frames a window first without borders, then with them): the next one
    // is followed too.
    FPendingUntil = QDeadlineTimer(PendingFrameMs);
}

// ---------------------------------------------------------------------------
// The user's changes while a place is followed

void TVclForm::WatchWindowStates()
{
    QWindow* window = windowHandle();
    if (!window || window == FWatchedWindow)
        return;
    if (FWatchedWindow)
        FWatchedWindow->removeEventFilter(this);
    FWatchedWindow = window;
    window->installEventFilter(this);
    // A window not shown yet has no state the window system reported.
    FReportedStates = window->isVisible() ? window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)
                                          : Qt::WindowStates();
    FAskedStates.clear();
}

void TVclForm::NoteAskedState(Qt::WindowStates state)
{
    const Qt::WindowStates sized = state & (Qt::WindowMaximized | Qt::WindowFullScreen);
    if (sized == (FAskedStates.empty() ? FReportedStates : FAskedStates.back()))
        return;  // nothing for the window system to answer
    FAskedStates.push_back(sized);
    // A window system that never answers (no window manager) leaves them here.
    constexpr size_t kept = 4;
    if (FAskedStates.size() > kept)
        FAskedStates.erase(FAskedStates.begin());
}

void TVclForm::NoteReportedState(Qt::WindowStates state)
{
    const Qt::WindowStates sized = state & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const auto asked = std::find(FAskedStates.begin(), FAskedStates.end(), sized);
    if (asked != FAskedStates.end()) {
        // The answer to the program's own request (those before it were
        // passed over). Back in the normal state the window manager puts the
        // window where it remembers it: the place is given again.
        FAskedStates.erase(FAskedStates.begin(), asked + 1);
        if (FPendingFrame) {
            FPendingMargins = QMargins(-1, -1, -1, -1);
            // The form takes the state reported only after this.
            QTimer::singleShot(0, this, [this] { ApplyPendingFrame(); });
        }
    } else if (sized != FReportedStates) {
        FPendingFrame.reset();  // maximized or given its size back by the user
    }
    FReportedStates = sized;
}

void TVclForm::NoteGeometryChange()
{
    const QWindow* window = windowHandle();
    if (!window || !FAskedStates.empty() || ShowsOtherThanNormal())
        return;  // the window system is still answering a state asked for
    if (FrameMargins() != FPendingMargins)
        return;  // a frame drawn anew: the place follows it
    // The window's own geometry: the form's takes a move before the resize
    // that came with it. A report of the place the window had before the
    // program's last request is a late one, not the user's.
    const QRect client = window->geometry();
    if (client != FKeptClient && client != FFormerClient)
        FPendingFrame.reset();  // moved or resized by the user
}

bool TVclForm::ShowsOtherThanNormal() const
{
    constexpr Qt::WindowStates other = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;
    const QWindow* window = windowHandle();
    return (windowState() & other) || (window && (window->windowStates() & other));
}
