#pragma once
// Stand-ins for the toolkit controls the forms are written against, with the
// toolkit's event order where it differs from Qt's:
//  - TControlEvents: OnEnter/OnExit only when the focus moves between controls
//    of the program (window activation and popups do not count); a control
//    stays entered while the focus is on a control inside it (a grid under
//    its cell editor: the editor's exit runs, the grid's enter does not
//    again when the focus comes back), OnKeyDown with
//    virtual keys (Key = 0 swallows), OnKeyPress with a character the handler
//    may replace or swallow (#0);
//  - TRadioGroup: setting ItemIndex in code fires OnClick unless muted;
//  - TTabControl: OnChanging (may refuse) before OnChange, for user changes only;
//  - TComboBox: OnCloseUp after the chosen item is taken, whatever closed the list;
//  - TDateTimePicker: fixed dd.MM.yyyy text and a calendar opened on request.

#include "vclKeys.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGroupBox>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QRadioButton;
class QTabBar;

// ---------------------------------------------------------------------------
// Event types (the toolkit's handler signatures; Sender is the control)

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TKeyEvent = std::function<void(QObject* Sender, int& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(QObject* Sender, QChar& Key)>;
using TMouseEvent = std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;
// MousePos is in screen coordinates.
using TMouseWheelUpDownEvent =
    std::function<void(QObject* Sender, TShiftState Shift, const QPoint& MousePos, bool& Handled)>;
using TTabChangingEvent = std::function<void(QObject* Sender, bool& AllowChange)>;

// Focus changes that are not a move between controls: the window being
// (de)activated and a popup (combo list, calendar, menu) opening or closing.
bool IsWindowFocusReason(Qt::FocusReason reason);

// ---------------------------------------------------------------------------
// Focus and key events of one control

struct TControlHandlers {
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
};

// An event filter on one control that runs its TControlHandlers.
//
// Enter/exit: a control is "entered" from the first focus-in until it loses
// the focus to another control of its window. Focus lost to another window
// or to a popup (by reason or by where it went) leaves it entered, so OnExit
// does not run when a message box opens over an editor, nor when the combo
// list drops down. A control that got the focus
// while its window was inactive is entered when the window activates; any
// other control of that window still marked entered is exited first.
//
// Keys: OnKeyDown, then the control's own handling of the key unless the
// handler set Key to 0 (another key hands that key to the control instead),
// then OnKeyPress for each typed character; a character set to #0 types
// nothing, another character is typed in its place. As in the toolkit, a
// key-down set to 0 does not stop the key-press.
class TControlEvents : public QObject {
    Q_OBJECT
public:
    // The events of any widget (line edits, check boxes...), made on first use.
    static TControlEvents* Attach(QWidget* control);
    static TControlEvents* Find(const QWidget* control);

    // For controls that carry the handlers themselves (the controls of this
    // unit and the grid); handleKeys false leaves the keys to the control.
    TControlEvents(QWidget* control, TControlHandlers* handlers, bool handleKeys);

    QWidget* Control() const { return FControl; }
    TControlHandlers& Handlers() { return *FHandlers; }
    // Shorthands for Handlers() of an attached control.
    TNotifyEvent& OnEnter() { return FHandlers->OnEnter; }
    TNotifyEvent& OnExit() { return FHandlers->OnExit; }
    TKeyEvent& OnKeyDown() { return FHandlers->OnKeyDown; }
    TKeyPressEvent& OnKeyPress() { return FHandlers->OnKeyPress; }

    bool Entered() const { return FEntered; }
    // Runs the exit handler now if the control is entered, and only then: the
    // focus loss that follows (hiding the control, focusing another) does not
    // run it a second time, nor does a focus change from inside the handler.
    void DoExit();

    // A key as if typed on the control (OnKeyDown, own handling, OnKeyPress).
    void PerformKey(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text);

    // Runs the key handlers for a key event that is not the control's own
    // (the combo's list); true when the event was fully handled.
    bool HandleKey(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TControlEvents(QWidget* control);
    void DoEnter();
    void Replay(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text);
    void ReplayChar(QChar c);

    QWidget* FControl;
    TControlHandlers FOwnHandlers;
    TControlHandlers* FHandlers;
    bool FHandleKeys;
    bool FEntered = false;
    bool FReplaying = false;
};

// ---------------------------------------------------------------------------
// Radio group

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent = nullptr);
    ~TRadioGroup() override;

    QStringList Items() const { return FItems; }
    // Rebuilds the buttons; the index is kept when still in range (no click).
    void SetItems(const QStringList& items);
    int ItemIndex() const { return FItemIndex; }
    // Checks the item and, when it changes to an item (not to -1), fires
    // OnClick as a user click would, unless muted.
    void SetItemIndex(int index);
    int Columns() const { return FColumns; }
    void SetColumns(int columns);
    QRadioButton* Button(int index) const;

    // While muted no change fires OnClick (code that sets the index for
    // display only).
    bool Muted() const { return FMuted; }
    void SetMuted(bool muted) { FMuted = muted; }

    QString Caption() const { return title(); }
    void SetCaption(const QString& caption) { setTitle(caption); }
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    TNotifyEvent OnClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ButtonToggled(int index, bool checked);
    void CheckButton(int index);
    void ArrangeButtons();

    QStringList FItems;
    std::vector<QRadioButton*> FButtons;
    int FItemIndex = -1;
    int FColumns = 1;
    int FTag = 0;
    bool FMuted = false;
    bool FUpdating = false;
};

// Mutes a radio group for a scope.
class TRadioGroupMute {
public:
    explicit TRadioGroupMute(TRadioGroup* group) : FGroup(group), FWasMuted(group->Muted()) { group->SetMuted(true); }
    ~TRadioGroupMute()
    {
        if (FGroup)
            FGroup->SetMuted(FWasMuted);
    }
    TRadioGroupMute(const TRadioGroupMute&) = delete;
    TRadioGroupMute& operator=(const TRadioGroupMute&) = delete;

private:
    QPointer<TRadioGroup> FGroup;
    bool FWasMuted;
};

// ---------------------------------------------------------------------------
// Tab control: a tab row over a client area that holds the page's controls

class TTabControl : public QWidget {
    Q_OBJECT
public:
    explicit TTabControl(QWidget* parent = nullptr);
    ~TTabControl() override;

    QStringList Tabs() const;
    void SetTabs(const QStringList& tabs);
    int TabIndex() const { return FTabIndex; }
    // As in the toolkit, a change made in code fires neither event.
    void SetTabIndex(int index);
    QTabBar* TabBar() const { return FTabBar; }
    // The client area under the tabs, in the control's coordinates.
    QRect DisplayRect() const;

    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    // User changes only: OnChanging while TabIndex still gives the old tab
    // (AllowChange false keeps it), then OnChange with the new one.
    TTabChangingEvent OnChanging;
    TNotifyEvent OnChange;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void TabBarChanged(int index);
    void LayoutTabs();

    QTabBar* FTabBar;
    int FTabIndex = -1;
    int FTag = 0;
    bool FSetting = false;
};

// ---------------------------------------------------------------------------
// Combo box

enum TComboBoxStyle { csDropDown, csDropDownList };

class TComboBox : public QComboBox, public TControlHandlers {
    Q_OBJECT
public:
    explicit TComboBox(QWidget* parent = nullptr);
    ~TComboBox() override;

    TComboBoxStyle Style() const { return isEditable() ? csDropDown : csDropDownList; }
    void SetStyle(TComboBoxStyle style);
    QStringList Items() const;
    // Replaces the items; nothing is selected afterwards.
    void SetItems(const QStringList& items);
    int ItemIndex() const { return currentIndex(); }
    // Changes made in code fire no OnChange, as in the toolkit.
    void SetItemIndex(int index);
    QString Text() const { return currentText(); }
    // Drop-down lists select the item of that text (none when missing).
    void SetText(const QString& text);

    bool DroppedDown() const;
    // Opening fires OnDropDown; closing fires OnCloseUp.
    void SetDroppedDown(bool dropped);

    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    TControlEvents* Events() const { return FEvents; }

    // The user changed the selection or the typed text.
    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    // The list closed (item chosen, Escape, click elsewhere, closed in code).
    // The chosen item is already current.
    TNotifyEvent OnCloseUp;

    void showPopup() override;
    void hidePopup() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ListHidden();
    void FireCloseUp();
    bool ListKey(QKeyEvent* event);

    TControlEvents* FEvents;
    QPointer<QWidget> FListWindow;
    int FTag = 0;
    int FSetting = 0;
    bool FCloseUpPending = false;
};

// ---------------------------------------------------------------------------
// Date picker (date only, short format, drop-down calendar; Tab leaves the
// field; in the calendar the arrows move the day, Enter or a click picks it,
// Escape closes it on the date it opened on; OnChange tells the picked date
// only, not each day passed).
//
// Entered from the keyboard (Tab, Shift+Tab, a cell's editor opened) the
// field selects its day; a click selects the part under it, whether or not
// the field had the focus before. Left and Right select the previous and next
// part (round from the year to the day), Home and End the day and the year,
// before any typing as during it. Typed digits go into the part they start in
// and on into the next ones, and make one whole dd.MM.yyyy text that is taken
// only whole: at its last digit, or when the typing ends (Enter, leaving the
// field, a click, the calendar, a step). Typing begun in the month or the
// year that runs on past the year (a digit more, or a separator after the
// year's digits) is a whole date: it is read again from the day, so a date
// typed whole means the same wherever the click landed. A text that names no
// date (31.11, 29.02 of a plain year, a year out of range) is refused with a
// message that names the text and what is wrong with it, and the date stays
// what it was; no part is fixed up to fit the others.

class TDateTimePicker : public QDateEdit, public TControlHandlers {
    Q_OBJECT
public:
    // The one date format of both programs, whatever the environment's locale.
    static constexpr const char* DateFormat = "dd.MM.yyyy";

    explicit TDateTimePicker(QWidget* parent = nullptr);
    ~TDateTimePicker() override;

    // The date taken; digits still being typed are not part of it yet.
    QDate Date() const { return date(); }
    // Changes made in code fire no OnChange; they drop what is being typed.
    void SetDate(const QDate& value);
    QString Text() const { return date().toString(QLatin1String(DateFormat)); }

    bool Typing() const { return FTyping; }
    // The text as typed so far (the date's text when nothing is typed).
    QString TypedText() const { return FTyping ? FTyped : Text(); }
    // Ends the typing: true when the typed text was taken (or nothing was
    // typed), false when it was refused (the message shown, the date kept).
    bool FinishTyping();
    // Drops what was typed; the date stays.
    void CancelTyping();

    // The field's context menu: the editing actions, its paste taking the
    // clipboard's text as Ctrl+V does (the caller owns the menu).
    QMenu* CreateContextMenu();
    // The paste action of a line edit's standard menu, or nullptr.
    static QAction* FindPasteAction(const QMenu* menu);

    bool DroppedDown() const;
    // Opens the calendar under the field (what F4, Alt+Down and Down do).
    void DropDown();
    void CloseUp();

    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    TControlEvents* Events() const { return FEvents; }

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
#if QT_CONFIG(wheelevent)
    void wheelEvent(QWheelEvent* event) override;
#endif
    // Tab and Shift+Tab go to the next or previous field, as from any other
    // field (the parts are reached with Left and Right); a refused typed
    // text keeps the focus here.
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QValidator::State validate(QString& input, int& pos) const override;

private:
    bool TypeKey(QKeyEvent* event);
    void TypeDigit(QChar digit);
    void TypeSeparator(QChar separator);
    void RetypeRunFromDay();
    // Why a typed text is not taken, for the refusal's message.
    QString RefusalText(const QString& typed) const;
    // The part (0-2) the caret or the selection is in; selects a part.
    int ShownPart() const;
    static int PartAt(int position);
    void SelectPart(int part);
    void BeginTyping();
    void EndTyping();
    void ShowText(const QString& text, int selectedPart);
    bool PasteText(const QString& text);
    bool PasteClipboard();

    TControlEvents* FEvents;
    QPointer<QWidget> FCalendarWindow;
    QPointer<QWidget> FCalendarView;
    QPointer<QWidget> FCalendarDays;  // the view's viewport: the clicks on the days
    int FTag = 0;
    int FSetting = 0;
    // The calendar open: the date it opened on, whether a day was picked
    // (Enter, a click) rather than the calendar closed (Escape, elsewhere).
    bool FBrowsing = false;
    bool FPicked = false;
    QDate FDropDate;
    // The typing: the whole text, the part the digits go into and the digits
    // typed into it so far (a year typed whole and held keeps its four).
    bool FTyping = false;
    QString FTyped;
    int FTypedPart = 0;
    QString FPartDigits;
    // The digits and separators typed since the typing began, while no other
    // key came between, and the part they began in.
    QString FRun;
    bool FRunOpen = false;
    int FRunStart = 0;
};
