#pragma once
// TVclForm: the base of every form of both programs, carrying the toolkit's
// form protocol on a Qt window:
//  - OnCreate after construction (CreateForm assigns the form's variable
//    first), then the system message font;
//  - OnActivate / OnDeactivate only when the active window *within the
//    program* changes: switching to another program and back fires nothing;
//  - OnCloseQuery, then OnClose with its close action; closing the main form
//    ends the program, other forms hide;
//  - Tag, ModalResult with the toolkit's codes, ShowModal as a nested loop
//    that runs until ModalResult is set (and CloseQuery allows it);
//  - OnKeyDown / OnKeyPress / OnKeyUp with virtual keys, KeyPreview (the form
//    sees its controls' keys first and may swallow or replace them), and the
//    default and cancel buttons for Enter and Escape;
//  - an own taskbar button, modal showing over an owner that survives
//    minimising (a minimised modal form hides and comes back, owner or
//    not), the taskbar progress and the repaint after keyboard cues;
//  - a fixed size for the border styles without a sizing border, and a
//    window of fixed width as wide as its whole title (vclCaptionFit.h);
//  - one rule for the focus of a dialog: every showing enters its first
//    field afresh; a window shown over an owner comes back with the owner's
//    restore.
//
// KeyPreview and the exception display need the library's application
// object (TVclQtApplication), which the programs and the widget tests use.

#include "uiSeams.h"
#include "winKeys.h"
#include "winWndAPI.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QPointer>
#include <QMargins>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QEventLoop;
class QTimer;
class QKeyEvent;
class QPainter;
class QWindow;

// The modal results (mrOk ..) come from uiSeams.h.
enum TCloseAction { caNone, caHide, caFree, caMinimize };
// Where a form goes when it is first shown.
enum class TPosition {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
    poMainFormCenter, poOwnerFormCenter
};
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// Taskbar progress states (the shell's TBPF values).
constexpr uint8_t TBPF_NOPROGRESS = 0;
constexpr uint8_t TBPF_INDETERMINATE = 1;
constexpr uint8_t TBPF_NORMAL = 2;
constexpr uint8_t TBPF_ERROR = 4;
constexpr uint8_t TBPF_PAUSED = 8;

// The shell's taskbar list. Linux desktops have no such service, so the
// factory makes none unless one is installed (tests install a recorder).
class ITaskbarList3 {
public:
    virtual ~ITaskbarList3() = default;
    virtual int32_t HrInit() = 0;
    virtual int32_t SetProgressState(HWND window, uint8_t state) = 0;
    virtual int32_t SetProgressValue(HWND window, uint64_t completed, uint64_t total) = 0;
};
using TCreateTaskbarListProc = std::unique_ptr<ITaskbarList3> (*)();
TCreateTaskbarListProc SetTaskbarListFactory(TCreateTaskbarListProc factory);
// The registered message the shell sends when a window's taskbar button exists.
UINT TaskbarButtonCreatedMessage();

// The window parameters a form asks for (the creation rules of the form).
struct TFormWindowParams {
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
    HWND WndParent = nullptr;
    bool DesktopParent = false;
};
TFormWindowParams FormCreateParams(TFormWindowParams params, bool ownTaskbarButton, HWND ownerForm,
                                   bool hasParentControl);
// The border styles of a form: a tool-window border (value 4) is sizing.
uint32_t FormBorderStyles(TFormBorderStyle border, uint32_t style);
// A tool-window form answers its sizing borders (HTLEFT..HTBOTTOMRIGHT) as client.
LRESULT ToolWindowHitTest(LRESULT hit);
// The top-left of a window of frameSize centred over `over`, kept inside
// `screen` (its top-left corner wins when the window is larger).
QPoint CenteredPosition(QSize frameSize, QRect over, QRect screen);

class TVclForm : public QWidget {
    Q_OBJECT
public:
    explicit TVclForm(QWidget* parent = nullptr);
    ~TVclForm() override;

    // OnCreate, then the system message font, progress state 0 and the
    // themes flag. Runs once: CreateForm calls it; a form made otherwise
    // gets it at its first showing.
    void DoCreate();
    bool Created() const { return FCreated; }

    // Handlers the program assigns (derived forms may override the Form*
    // routines instead; those call the handlers).
    std::function<void()> OnCreate;
    std::function<void()> OnShow;
    std::function<void()> OnHide;
    std::function<void()> OnActivate;
    std::function<void()> OnDeactivate;
    std::function<void()> OnResize;
    std::function<void(QPainter& canvas)> OnPaint;
    std::function<void(bool& canClose)> OnCloseQuery;
    std::function<void(TCloseAction& action)> OnClose;
    std::function<void(uint16_t& key, TShiftState shift)> OnKeyDown;
    std::function<void(uint16_t& key, TShiftState shift)> OnKeyUp;
    std::function<void(QChar& key)> OnKeyPress;

    // The toolkit's Width and Height include the window frame; Qt's sizes are
    // client sizes. The frame is known once the window exists (0 before).
    virtual QMargins FrameMargins() const;
    int FrameWidth() const;
    int FrameHeight() const;
    // Sizes the form so that its outer size, frame included, is w x h.
    void SetFrameSize(int w, int h);
    // Puts the frame's top left at x, y with the outer size w x h. The window
    // manager frames a window some time after it is shown, and a window just
    // taken out of the maximized state first keeps that state's frame: for a
    // few seconds the place is applied again whenever the frame changes.
    // The place is kept as given, whatever frame the window gets. What the
    // user does meanwhile wins: a maximise or un-maximise the program did not
    // ask for, or a move or resize of the framed window to a place other than
    // the one given, ends the following at once, and a maximized window is
    // never given the place.
    void SetFrameGeometry(int x, int y, int w, int h);
    // True while a place given through SetFrameGeometry is still applied
    // again when the frame changes.
    bool FollowsFrame() const { return FPendingFrame.has_value(); }
    // The outer place and size of the window in its normal (not maximized)
    // state: the one kept by SetFrameGeometry while the client stands where
    // the form last put it, so a frame that changes later, or never settles,
    // does not change it; once the window was really moved or resized (the
    // user, the window manager's own rules), the normal client rectangle
    // with the frame it has now.
    QRect NormalFrameGeometry() const;

    intptr_t Tag() const { return FTag; }
    void SetTag(intptr_t tag) { FTag = tag; }

    int ModalResult() const { return FModalResult; }
    // While the form is shown modally, a non-zero result ends ShowModal once
    // CloseQuery allows it.
    void SetModalResult(int result);
    // Shows the form modally and runs a loop until ModalResult is set, the
    // application terminates (mrCancel) or the loop is left otherwise
    // (mrCancel); then hides it, re-activates the window that was active
    // before and returns the result.
    int ShowModal();
    // ShowModal over an owner form: the form stays with the owner when either
    // is minimised. Without an owner, or one not shown yet, a plain ShowModal.
    int ShowModalOver(QWidget* owner);
    bool IsModal() const { return FModal; }
    // Shows the form, without a loop of its own, over the window of owner:
    // the window manager keeps it above that window (a dialog window
    // transient for it: X11 marks no plain window so), and while that window
    // is disabled for the form (out of reach until the form is done with)
    // the form is modal for it. Without an owner on screen, a plain show.
    void ShowOver(QWidget* owner);
    QWidget* ShownOver() const { return FShownOver; }

    // How a dialog takes the focus, the same on every showing through
    // ShowModal, ShowModalOver and ShowOver: it enters its first field
    // (the active control when one is set, else the first field Tab
    // reaches), as Tab enters it, whatever had the focus when the last
    // showing ended (a button clicked, a field left half-typed). The focus
    // lands in it when the window system activates the window.
    QWidget* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(QWidget* control) { FActiveControl = control; }
    // The field a showing enters now (nullptr: the form has none).
    QWidget* FirstField() const;
    // Puts the focus into field as Tab would, entered anew when it has the
    // focus already. The one way a dialog chooses its field: called from
    // OnShow it stands for the first field of this showing.
    void EnterField(QWidget* field);
    void EnterFirstField() { EnterField(FirstField()); }

    // The window the form is shown over: the one ShowOver or ShowModalOver
    // was given, else its parent's window.
    QWidget* OwnerWindow() const;
    // The owner was minimised while the form was on show: its next
    // activation (the restore) brings the form back with the activation.
    bool AwaitsOwnerRestore() const { return FAwaitsOwnerRestore; }
    // Takes the activation from its owner coming back from a minimise;
    // false when it was not waiting for that.
    bool ComeBackWithOwner(QWindow* activated);

    // The toolkit's Close: CloseQuery, OnClose, then by the action hide,
    // minimise, free or (the main form) end the program. A modal form gets
    // ModalResult mrCancel instead.
    void Close();
    bool CloseQuery();

    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool value) { FKeyPreview = value; }
    // Enter clicks the default button (unless a button has the focus: that
    // one is clicked), Escape the cancel button.
    void SetDefaultButton(QAbstractButton* button) { FDefaultButton = button; }
    void SetCancelButton(QAbstractButton* button) { FCancelButton = button; }
    // A button that sets the form's ModalResult when clicked.
    void SetButtonModalResult(QAbstractButton* button, int result);

    // Applied at the next showing, then the position is poDesigned.
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition position) { FPosition = position; }

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    // A single, dialog or tool-window border cannot be dragged: the form's
    // smallest and largest sizes are its size, which the window manager
    // keeps to (on Linux it offers every other window a sizing border).
    bool HasFixedSize() const;
    // The program sizes a fixed form through these; they move the fixed
    // size along. (A resize through QWidget stays bound by it.)
    void resize(int w, int h) { resize(QSize(w, h)); }
    void resize(const QSize& size);
    void setGeometry(int x, int y, int w, int h) { setGeometry(QRect(x, y, w, h)); }
    void setGeometry(const QRect& rect);

    // An own taskbar button: the form is a window of its own, not one that
    // belongs to the main form.
    bool TaskbarButton() const { return FTaskbarButton; }
    void SetTaskbarButton(bool value);
    // The parameters the form's window gets now.
    TFormWindowParams WindowParams() const;

    // Taskbar progress (no shell service on Linux; kept for the program's
    // calls and tested through the factory).
    uint8_t ProgressState() const { return FProgressState; }
    void SetProgress(uint8_t state, float fraction);
    // What the form does on "TaskbarButtonCreated".
    void TaskbarButtonCreated();

    // The keyboard-cue change (Alt shows the accelerators): with themes on
    // the form is repainted whole at its next paint.
    void UpdateUIState();
    bool RepaintPending() const { return FRepaintPending; }
    bool ThemesRepaint() const { return FThemesRepaint; }

    bool MinimizedWhileModal() const { return FMinimizedWhileModal; }
    QWidget* ModalOwner() const { return FOwner; }

    // The form a widget belongs to (its window), or nullptr.
    static TVclForm* FormOf(QWidget* widget);
    // True when window is a window of this form's own: a box or dialog shown
    // over it (parented to it or to one of its windows).
    bool OwnsWindow(const QWidget* window) const;
    // The last form that was active within the program.
    static TVclForm* ActiveForm();

    // Runs the key handlers; the key or character set to 0 swallows it.
    void DoKeyDown(uint16_t& key, TShiftState shift);
    void DoKeyUp(uint16_t& key, TShiftState shift);
    void DoKeyPress(QChar& key);
    void DoActivate();
    void DoDeactivate();
    // Wakes the modal loop (the application is terminating).
    void WakeModalLoop();

protected:
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormHide();
    virtual void FormActivate();
    virtual void FormDeactivate();
    virtual void FormResize();
    virtual void FormPaint(QPainter& canvas);
    virtual void FormCloseQuery(bool& canClose);
    virtual void FormClose(TCloseAction& action);
    virtual void FormKeyDown(uint16_t& key, TShiftState shift);
    virtual void FormKeyUp(uint16_t& key, TShiftState shift);
    virtual void FormKeyPress(QChar& key);

    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool CloseModal();
    void ApplyPendingFrame();
    void WatchWindowStates();
    void NoteAskedState(Qt::WindowStates state);
    void NoteReportedState(Qt::WindowStates state);
    void NoteGeometryChange();
    bool ShowsOtherThanNormal() const;
    void ApplyWindowParams();
    void ApplyPosition();
    void ApplyBorderStyle();
    void FreeSize();
    void FixSize();
    bool HandleDialogKey(QKeyEvent* e);
    void OwnerActivated();
    void ApplyShownOver();

    bool FCreated = false;
    std::optional<QRect> FPendingFrame;
    // The place given by SetFrameGeometry and the client rectangle the form
    // put it at (with the frame known then).
    std::optional<QRect> FKeptFrame;
    QRect FKeptClient;
    QMargins FKeptMargins;
    QMargins FPendingMargins;  // the frame the pending place was last applied with
    QDeadlineTimer FPendingUntil;
    // The maximized and full-screen states the program asked for that the
    // window system has not reported yet, oldest first, and the last one it
    // reported: a report that answers none of them and changes the state is
    // the user's (or the window manager's own).
    std::vector<Qt::WindowStates> FAskedStates;
    Qt::WindowStates FReportedStates;
    QPointer<QWindow> FWatchedWindow;
    QRect FFormerClient;  // the client's place before the last one given
    // How long after the show (or the frame's last change) a place set
    // through SetFrameGeometry follows the window manager's frame.
    static constexpr int PendingFrameMs = 3000;
    // While a place follows the frame: the window manager may draw the frame
    // anew with no event the form sees (only its extents property changes),
    // so the frame is looked at this often too.
    static constexpr int PendingFramePollMs = 40;
    QTimer* FFramePoll = nullptr;
    void PollPendingFrame();
    intptr_t FTag = 0;
    int FModalResult = mrNone;
    bool FModal = false;
    QEventLoop* FModalLoop = nullptr;
    bool FKeyPreview = false;
    QPointer<QAbstractButton> FDefaultButton;
    QPointer<QAbstractButton> FCancelButton;
    TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
    TPosition FPosition = TPosition::poDesigned;
    // Fields of the form's own protocol.
    QPointer<QWidget> FOwner;  // set only while ShowModalOver runs
    QPointer<QWidget> FShownOver;  // set only while shown through ShowOver
    QPointer<QWidget> FActiveControl;
    QPointer<QWidget> FWatchedOwner;  // followed for its minimise while on show
    bool FAwaitsOwnerRestore = false;
    bool FEnterPending = false;  // a dialog's showing that no field entered yet
    void WatchOwner();
    void UnwatchOwner();
    bool FDialogOver = false;      // a plain window made a dialog for it
    bool FTaskbarButton = false;
    bool FMinimizedWhileModal = false;
    std::unique_ptr<ITaskbarList3> FTaskbarList;
    uint8_t FProgressState = TBPF_NOPROGRESS;
    float FProgressFraction = 0;
    bool FThemesRepaint = false;
    bool FRepaintPending = false;
    bool FTaskbarButtonNotified = false;
};

// ---------------------------------------------------------------------------
// Unit routines

// Hides the application's own window from the taskbar: its window loses
// WS_EX_APPWINDOW and gains WS_EX_TOOLWINDOW, and the start-up show command
// becomes 0 (hidden).
void HideApplicationFromTaskbar();
int StartupShowCommand();
void SetStartupShowCommand(int command);

// The system message font for a form, shrunk until its height is at most
// 25 px scaled by the dpi / 96 (ScaleByDpi), minus 10. False, with the font
// unchanged, when no size fits. dpiY 0 takes the screen's (wpScreen).
bool SetSystemMessageFont(QFont& font, int dpiY = 0);
// The shrinking step alone: from `font`, the largest pixel size whose line
// height is at most `limit`.
bool FitFontToHeight(QFont& font, int limit);

// Themes on a Windows version with keyboard-cue repaint problems. Never on
// Linux; the probe lets the repaint logic be exercised.
bool ThemesActiveOnVista();
using TThemesProbe = bool (*)();
TThemesProbe SetThemesProbe(TThemesProbe probe);
// The unit's setting that new forms take as their themes-repaint flag.
void SetThemesRepaintSetting(bool value);

// Repaints a control and, recursively, all its child widgets.
void RepaintControlTree(QWidget* control);

// The activation rule's entry: the window that has the focus within the
// program now (nullptr: none of ours, e.g. another program is active).
void NoteFocusWindow(QWindow* window);

// Key preview, called by the application object for every key event before
// delivery. True: swallowed. A replaced character comes back in replacement,
// which is then delivered instead.
bool PreviewFormKey(QWidget* receiver, QKeyEvent* event, std::unique_ptr<QKeyEvent>& replacement);
// Marks the widget a key event is delivered to first, so a form can tell its
// own keys from those its controls passed up.
class TKeyTargetScope {
public:
    explicit TKeyTargetScope(QObject* target);
    ~TKeyTargetScope();
    TKeyTargetScope(const TKeyTargetScope&) = delete;
    TKeyTargetScope& operator=(const TKeyTargetScope&) = delete;

private:
    QObject* FPrevious;
    bool FPreviousKnown;
};

// Counted: the first start acts, the last end.
void InitializeVclForms();
void FinalizeVclForms();
