#pragma once
// RashodGridUnit: TRashodGridClass sets up and drives the five operation
// grids of the main window (expenses, incomes, debts, expense plans, income
// plans): their view records, Tags, colours and events; deleting a row; the
// first sort by date; the tabs of the plans page; and the movable border
// between a table grid and the grid under it.
//
// Guarantees:
//  - the grids hold no data: every cell is painted from its table when the
//    grid asks, so the cost of a repaint does not grow with the table;
//  - deleting asks first; an incomplete row is emptied in place with its
//    bookings taken out, so the trailing input row never goes and no total
//    keeps a sum that is no longer there;
//  - the border between two grids stays at least 50 pixels under the
//    caption above the table and 6 pixels above the notebook's bottom.
//
// The main window creates the widgets and hands them over (TOperationGrids);
// what belongs to its menus and panels is reached through TOperationGridHooks
// (an unset hook does nothing).

#include "vclColors.h"
#include "vclKeys.h"

#include <QPoint>
#include <QPointer>
#include <QString>

#include <initializer_list>

#include <cstdint>
#include <functional>

class QFrame;
class QObject;
class QPainter;
class QRect;
class QWidget;
class TDataGrid;
class TDataVidGrid;
class TDrawGrid;
class TLabelW;
class TTabControl;

// The grids the main window made. Null entries are left alone.
struct TOperationGrids {
    TDrawGrid* Rashod = nullptr;
    TDrawGrid* Dohod = nullptr;
    TDrawGrid* Dolg = nullptr;
    TDrawGrid* Plan = nullptr;
    TDrawGrid* PlanDohod = nullptr;
    TDrawGrid* VidRashod = nullptr;
    TDrawGrid* VidDohod = nullptr;
    TDrawGrid* VidPlan = nullptr;
    TDrawGrid* VidPlanDohod = nullptr;
    TDrawGrid* VozvratDolg = nullptr;
    TTabControl* TabPlan = nullptr;
    // Coloured along with the others.
    TDrawGrid* BaseVidRashod = nullptr;
    TDrawGrid* BaseVidDohod = nullptr;
    TDrawGrid* Purse = nullptr;
    TDrawGrid* User = nullptr;
    TDrawGrid* Transfer = nullptr;
    // Parent of the kind-drag hint panel and of the border splitter.
    QWidget* MainForm = nullptr;
};

// What the grids need of the main window.
struct TOperationGridHooks {
    // The Sort menu for the table on show.
    std::function<void()> RebuildSortMenu;
    // The grids' popup menu made ready for a right click on a row.
    std::function<void(TDrawGrid* grid, int row)> PrepareGridPopup;
    // The page caption label of the plans page.
    std::function<void(const QString& caption)> SetPageCaption;
    // The search controls and the totals panels laid out again after a plans tab change.
    std::function<void()> LayoutLowerPanel;
    // The kind pickers' own handlers on a kind grid beside a table.
    std::function<void(TDrawGrid* kindGrid)> AttachKindGrid;
    // The repayment grid's handlers.
    std::function<void(TDrawGrid* grid)> AttachRepaymentGrid;
};

// Where the border between two grids may go (client coordinates of the main
// window): below the caption panel above the table plus 50, above the
// notebook's bottom less 6.
struct TSplitBounds {
    int NotebookTop = 0;
    int NotebookHeight = 0;
    int CaptionHeight = 0;  // the panel above the table grid
    bool Allows(int top) const
    {
        return top > NotebookTop + CaptionHeight + 50 && top < NotebookTop + NotebookHeight - 6;
    }
};

class TRashodGridClass {
public:
    // -- set-up ----------------------------------------------------------------------
    // The view record of the table the layout code names (its grid already
    // stored in it, or given): captions, widths, key columns, sort by date
    // ascending, no filter, default date today; the grid gets the program's
    // row height, its Tag and its columns, at 0, 0.
    void SetupTableGrid(TDataGrid& view, TDrawGrid* grid, const QString& layout);
    void SetGridTags(const TOperationGrids& grids);
    void AttachGridEvents(const TOperationGrids& grids);
    // The purse, users and transfer grids of the bases page: their own unit
    // wires the mouse, the selection and Delete; typing, Enter, a double
    // click on a data row, the wheel and entering them are the table grids'.
    void AttachBasesTableGrid(TDrawGrid* grid);
    void CreateHintPanel(QWidget* mainForm);

    // -- colours ---------------------------------------------------------------------
    // Each channel moved weight/256 of the way to white: the library's
    // BlendBGR (kdColorTypes.h) with white as the target.
    static TColor TowardsWhite(TColor color, int weight);
    void SetGridColors(TDrawGrid* grid);
    // Needs no started unit: the main window sets the colours at creation.
    static void SelectionColor();
    void ApplyGridColors(const TOperationGrids& grids);

    // -- rows and sorting -------------------------------------------------------------
    // "Вы действительно хотите удалить строку?" first; false when the user said No.
    bool DeleteRowWithConfirm(TDataGrid& view, int gridRow);
    void SortByDateAtStart(TDataGrid& view);
    // A click in the title row sorts by that column (again: the other way).
    void SortByTitleClick(TDataGrid& view, int x, int y);
    // Every kind's names ascending, when the main window is first activated.
    void SortKindsAtStart(TDataVidGrid& kinds);
    void SortAllKindsAtStart();

    // -- plans page ------------------------------------------------------------------
    void PlanTabChanging(QObject* sender, bool& allow);
    void PlanTabChange(QObject* sender);

    // -- the border between a table grid and the grid below it ------------------------
    // A press this close to the lower grid's top (client y) takes the border.
    static bool InBorderZone(int y) { return y >= 0 && y <= 2; }
    void StartGridResize(TDrawGrid* lower, int x, int y);
    void TrackGridResize(TDrawGrid* lower, int y);
    void EndGridResize();
    void CreateSplitterPanel(TDrawGrid* lower);
    void SplitterMouseMove(int y);
    void SplitterMouseUp();
    void ApplyGridSplit(TDrawGrid* upper, TDrawGrid* lower, QWidget* between);
    TSplitBounds SplitBounds() const;
    QFrame* SplitterPanel() const { return FSplitter; }

    // -- handlers of the table grids -------------------------------------------------------
    void GridDrawCell(TDrawGrid* grid, QPainter& canvas, int col, int row, const QRect& rect);
    void GridKeyPress(QObject* sender, QChar& key);
    void GridTypeKey(TDrawGrid* grid, QChar& key);
    void GridDblClick(QObject* sender);
    void GridEnter(QObject* sender);
    void GridExit(QObject* sender);
    void GridMouseDown(QObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void GridMouseUp(QObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void GridKeyDown(QObject* sender, int& key, TShiftState shift);
    void GridSelectCell(TDrawGrid* grid, int col, int row, bool& canSelect);
    void GridMouseWheel(QObject* sender, TShiftState shift, const QPoint& pos, bool& handled);
    void DebtsGridTopLeftChanged(QObject* sender);
    void KindGridDrawCell(TDrawGrid* grid, QPainter& canvas, int col, int row, const QRect& rect);

    TOperationGridHooks Hooks;

    // The kind drag of the kind pickers.
    QString DraggedKind;
    QString DraggedName;
    bool DragArmed = false;
    QPointer<QFrame> HintPanel;
    QPointer<TLabelW> HintLabel;
    int PressedRow = -1;
    int PressedCol = -1;
    QPoint PressPoint;
    // The grid the kind pickers write into (cleared when a table grid is entered).
    QPointer<TDrawGrid> MarkedGrid;
    // The row of the last left click in a table grid (0: the title row).
    int ClickedRow = -1;
    // The panels between the grids and above the table (main window's; the
    // state object's page title panel and grid panel when unset).
    QPointer<QWidget> BetweenPanel;
    QPointer<QWidget> CaptionPanel;
    int LeftPanelWidth = 0;

private:
    QPointer<QFrame> FSplitter;
    QPointer<TDrawGrid> FLower;
    bool FDragging = false;
    QPoint FPress;
    QPoint FPressCell{-1, -1};
};

TRashodGridClass& RashodGridClass();

// Counted unit start-up (starts EditUnit too).
void RashodGridUnit_Initialize();
void RashodGridUnit_Finalize();
