#pragma once
// ButtonUnit: TButtonClass, what the main window's tool-bar buttons do
// ("Исправить запись" aside: that is the page panel's, MainBtnPanelUnit.h),
// and the drag of the border between the page and the lower panel.
//
// What it guarantees:
// - Each button acts on the page and tab on show and on nothing else; a
//   button with no target there (the analysis page, no helper dialog) does
//   nothing. The menu items reach these handlers through the buttons'
//   click(), so a disabled button also keeps its menu item from acting.
// - "Базы пользователей" opens the log-in form's bases mode for an
//   administrator only; anybody else hears a beep and reads "У Вас
//   отсутствуют права администратора!".
// - Kinds are added, renamed and changed passwords through the helper
//   dialog; a kind column goes only after "Вы действительно хотите удалить
//   столбец?" was answered Да, and the columns then share the grid again.
// - The lower panel's top edge (its top 5 pixels) can be dragged: the
//   panel never reaches 400 pixels, never shrinks below its minimum (a
//   panel already below it may only grow), and on the table pages leaves
//   the kind grid at least two title bars of room (three on the plans
//   page). On release the page's grids, the totals and the chart are fitted
//   to the new border; the height is the one the settings keep.
//
// One global instance (ButtonUnit_Initialize / _Finalize); the drag state
// lives in it.

#include <QPoint>
#include <QPointer>

class QFrame;
class QObject;
class QWidget;
class THestovarForm;

// Whether the lower panel may take a new top edge (coordinates of the
// panel's parent). The plain rules of the border drag, apart from widgets.
struct TLowerBorder {
    int Page = 0;
    int PanelBottom = 0;
    int CurrentHeight = 0;
    int MinHeight = 0;
    // The kind grid's title bar on the table pages (its bottom edge and
    // height); no title bar: Height 0.
    int TitleBarBottom = 0;
    int TitleBarHeight = 0;

    static constexpr int MaxHeight = 400;
    static constexpr int GripHeight = 5;

    bool Allows(int proposedTop) const;
};

class TButtonClass {
public:
    // -- wiring --------------------------------------------------------------------
    // The clicks of the seven buttons of the form's tool bar.
    void AttachToolbarButtons(THestovarForm* form);
    // Mouse moves and presses of the lower panel (Panel1).
    void AttachLowerPanelEvents(THestovarForm* form);

    // -- the buttons -----------------------------------------------------------------
    void ParolButtonClick();
    void BaseUserButtonClick();
    void DeleteButtonClick();
    void AddVidButtonClick();
    void RenameVidButtonClick();
    void DelVidButtonClick();
    void TransferMoneyButtonClick();

    // -- the border between the page and the lower panel ---------------------------------
    // x, y: the mouse in the lower panel's coordinates.
    void LowerPanelMouseMove(int x, int y);
    // A press in the top strip (any button) starts a drag; elsewhere ends one.
    void LowerPanelMouseDown(int x, int y);
    // While dragging the lower panel holds the mouse: its moves and its
    // release (in its own coordinates) move and drop the splitter.
    void SplitterMouseMove(int y);
    void SplitterMouseUp();
    // The lower panel takes the height from the splitter to the bottom and
    // the page (table and kind grids, the bases tabs, the chart) is fitted
    // above it by the window's own layout.
    void ApplyLowerPanelBorder();

    bool Dragging() const { return FDragging; }
    QFrame* Splitter() const { return FSplitter; }
    // The rules for the page on show, the panel as it stands.
    TLowerBorder BorderRules() const;

private:
    void CreateLowerSplitter();

    bool FDragging = false;
    QPoint FPress;          // where the drag began, in the lower panel
    int FPressTop = 0;      // the splitter's top then, in the panel's parent
    QPointer<QFrame> FSplitter;
    QPointer<QObject> FPanelEvents;
};

// The global instance (asserts when the unit has not started).
TButtonClass& ButtonClass();
bool ButtonClassStarted();

// Counted unit start-up.
void ButtonUnit_Initialize();
void ButtonUnit_Finalize();
