#pragma once
// PursePage: the widgets of the bases page's purses-and-transfers tab (tab
// 2) and users tab (tab 3): the panels, the purse, transfer and users
// grids, the transfer caption panel, their layout, their handlers (cell
// selection, leaving, title-click sorting, the right-click popup) and the
// drag of the border between the purse grid and the transfer grid.
//
// What it guarantees:
//  - the main window keeps one TBasesPage and hands it, with TBasesMetrics,
//    to the entry points (TPurseClass::SetupPurseTables, LayoutBasesPage,
//    LayoutUsersPanel, RelayoutPurses); set-up makes each widget once;
//  - the geometry is computed by plain functions (PurseTabGeometry,
//    BorderDragTop) that are tested without widgets;
//  - the handlers the grids carry hold guarded pointers only, so no event
//    that comes while the window is torn down reaches a freed record;
//  - the program state (buttons, menus, the logged-in user, the records)
//    is reached in PursePage.cpp's adapter functions only.
// GUI thread only.

#include "PurseUnit.h"

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QRect>

class QFrame;
class QMenu;
class TDrawGrid;
class TTabControl;

// The numbers the layout takes from the main window.
struct TBasesMetrics {
    int TabsHeight = 0;       // the height kept for TabBase
    int CaptionHeight = 0;    // the page caption panel's height; 0: the font's height + 6
    int ScrollAllowance = 0;  // the scroll-bar allowance of the column widths
    int TablesWidth = 0;      // main window client width - left button panel (kind grids)
};

// The numbers as the running program has them: the scroll-bar allowance
// and the tables' width from the state object, the rest as given.
TBasesMetrics ProgramBasesMetrics(int tabsHeight, int captionHeight);

// The drag of the transfer grid's top border (the purse grid above it grows
// or shrinks, the transfer grid's bottom stays).
class TGridBorderDrag : public QObject {
    Q_OBJECT
public:
    TGridBorderDrag(TDrawGrid* upper, QWidget* caption, TDrawGrid* lower, QObject* parent = nullptr);

    // A press in the top 3 pixels of the lower grid (its client y) starts it.
    bool Start(int y);
    // The mouse over the lower grid (client y): the split cursor near the
    // border; while dragging the splitter line follows within the limits.
    void Track(int y);
    // The release: the split applied; false when nothing was dragged.
    bool End();
    bool Dragging() const { return FDragging; }
    QFrame* Splitter() const { return FSplitter; }

private:
    QPointer<TDrawGrid> FUpper;
    QPointer<QWidget> FCaption;
    QPointer<TDrawGrid> FLower;
    QPointer<QFrame> FSplitter;
    bool FDragging = false;
    int FPressY = 0;
    int FStartTop = 0;
};

// The widgets of tabs 2 and 3. Tabs is the main window's; SetupPurseTables
// makes the rest.
struct TBasesPage {
    QPointer<TTabControl> Tabs;             // TabBase
    QPointer<QWidget> PursePanel;           // tab 2: purse panel controls, grids, caption
    QPointer<QWidget> UsersPanel;           // tab 3
    QPointer<QWidget> TransferCaption;      // "Таблица переноса денег между кошельками"
    QPointer<TLabelW> TransferCaptionLabel;
    QPointer<TGridBorderDrag> BorderDrag;
    TPursePanel Panel;                      // the base purse box and its neighbours
};

// Where everything of tab 2 goes, in the tab control's coordinates (the
// panel) and the panel's (the rest): the tab control at 0,0 as wide as its
// parent and tabsHeight high; the panel fills the tab's display area; the
// purse grid from purseTop, a third of the panel high, 3 pixels narrower;
// the caption 3 pixels under it; the transfer grid below to the bottom.
struct TPurseTabGeometry {
    QRect Tabs;
    QRect Panel;
    QRect PurseGrid;
    QRect Caption;
    QRect TransferGrid;
};
TPurseTabGeometry PurseTabGeometry(int parentWidth, int tabsHeight, const QRect& displayRect, int purseTop,
                                   int captionHeight);

// The new top of the lower grid while its border is dragged: start + moved,
// taken only more than 50 pixels below where the upper grid's caption would
// start and more than 6 above the panel's bottom; otherwise the previous top.
int BorderDragTop(int previousTop, int startTop, int moved, int upperTop, int captionSpace, int panelHeight);
