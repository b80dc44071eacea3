// TRashodGridClass: the operation grids of the main window.
#include "RashodGridUnit.h"

#include "kdColorTypes.h"
#include "CellCommit.h"
#include "EditUnit.h"

#include "CellLogic.h"
#include "DolgUnit.h"
#include "FilterFormUnit.h"
#include "GeneralUnit.h"
#include "CellPaint.h"
#include "GeneralUnitUi.h"
#include "GridLink.h"
#include "MenuUnit.h"
#include "ModelMessages.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "SaveLoadBase.h"
#include "TableSortUnit.h"

#include "LabelW.h"
#include "vclControls.h"
#include "vclGrids.h"

#include "kdColorTypes.h"
#include "kdTextLiteral.h"
#include "wpExceptions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCursor>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>

namespace {

// The single grid-class object, created by the first RashodGridUnit_Initialize and deleted by the
// last RashodGridUnit_Finalize; every handler lambda reaches it through RashodGridClass().
TRashodGridClass* GRashodGrid = nullptr;
// Counts Initialize calls that have not yet been matched by Finalize, so nested starts share one
// object.
int GStarts = 0;

// Returns null for any sender that is not a TDrawGrid, so each handler checks the result before
// using it.
TDrawGrid* GridOf(QObject* sender)
{
    return qobject_cast<TDrawGrid*>(sender);
}

// The record a table grid shows.
TDataGrid* ViewOfGrid(const TDrawGrid* grid)
{
    // Finds the view through the grid's tag; a null grid gives a null view instead of a lookup.
    return grid ? MyType().ViewByTag(grid->Tag()) : nullptr;
}

int CurrentPage()
{
    // Gives -1 when there is no notebook; GridEnter then falls back to the page that belongs to
    // the grid's tag.
    const QStackedWidget* notebook = MyTypeUi().MainNotebook;
    return notebook ? notebook->currentIndex() : -1;
}

// The 3-pixel bar that follows the mouse while the border is dragged.
class TSplitterFrame : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // The frame grabs the mouse during a drag, so its move and release events arrive here and are
    // passed on to the grid class, which moves the bar or ends the drag.
    void mouseMoveEvent(QMouseEvent* e) override { RashodGridClass().SplitterMouseMove(int(e->position().y())); }
    void mouseReleaseEvent(QMouseEvent*) override { RashodGridClass().SplitterMouseUp(); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

void TRashodGridClass::SetupTableGrid(TDataGrid& view, TDrawGrid* grid, const QString& layout)
{
    // The tag is the first of the five table tags whose record is this view or whose layout equals
    // the given one; if none matches, the view keeps its own tag.
    TMyType& my = MyType();
    int tag = view.Tag;
    for (int t : {TagRashod, TagDohod, TagDolg, TagPlan, TagPlanDohod})
        if (&view == my.ViewByTag(t) || LayoutByTag(t) == layout) {
            tag = t;
            break;
        }
    if (!grid)
        grid = GridOf(view.Grid);
    // When no grid is passed, the grid comes from the view itself; a view with no grid still gets
    // its record state reset below.
    SetupTableView(view, tag, grid);
    view.Layout = layout;
    // One zero width per column, so the widths match the column count before any stored widths are
    // applied.
    view.ColWidths.assign(size_t(view.ColCount()), 0);
    // Each set-up starts sorted on the date column in one direction, with no filter and a zero
    // filter total.
    view.SortColumn = view.DateCol;
    view.SortDirection = 1;
    view.FilterMode = 0;
    view.FilterTotal = 0;
    view.FilterActive = false;
    view.SetupDate = TodayDate();
    // The record is ready at this point; only the widget settings below need a grid.
    if (!grid)
        return;
    if (MyTypeUi().GridRowHeight > 0)
        grid->SetDefaultRowHeight(MyTypeUi().GridRowHeight);
    grid->move(0, 0);
    grid->SetColCount(view.ColCount());
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    // At least two rows: one fixed title row plus one data row, even for an empty table.
    grid->SetRowCount(std::max(view.GridRowCount(), 2));
}

void TRashodGridClass::SetGridTags(const TOperationGrids& grids)
{
    // Pairs each grid with its tag; grids that are null are skipped, so a form may lack some of
    // them.
    const std::pair<TDrawGrid*, int> tags[] = {
        {grids.Rashod, TagRashod},       {grids.Dohod, TagDohod},         {grids.Dolg, TagDolg},
        {grids.Plan, TagPlan},           {grids.PlanDohod, TagPlanDohod}, {grids.VidRashod, TagVidRashod},
        {grids.VidDohod, TagVidDohod},   {grids.VidPlan, TagVidPlan},     {grids.VidPlanDohod, TagVidPlanDohod},
        {grids.VozvratDolg, TagVozvrat},
    };
    for (const auto& [grid, tag] : tags)
        if (grid)
            grid->SetTag(tag);
}

void TRashodGridClass::AttachGridEvents(const TOperationGrids& grids)
{
    // No grid is marked after the handlers are attached again.
    MarkedGrid = nullptr;
    // Only the five table grids get the full set of editing, mouse and key handlers; kind grids
    // and the repayment grid are handled further down.
    for (TDrawGrid* grid : {grids.Rashod, grids.Dohod, grids.Dolg, grids.Plan, grids.PlanDohod}) {
        if (!grid)
            continue;
        grid->OnDrawCell = [](TDrawGrid* g, QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState) {
            RashodGridClass().GridDrawCell(g, canvas, col, row, rect);
        };
        grid->OnKeyPress = [](QObject* s, QChar& key) { RashodGridClass().GridKeyPress(s, key); };
        grid->OnDblClick = [](QObject* s) { RashodGridClass().GridDblClick(s); };
        grid->OnEnter = [](QObject* s) { RashodGridClass().GridEnter(s); };
        // The debts grid has no exit handler, so leaving it neither records the search grid nor
        // enables the edit button.
        if (grid != grids.Dolg)
            grid->OnExit = [](QObject* s) { RashodGridClass().GridExit(s); };
        grid->OnMouseDown = [](QObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            RashodGridClass().GridMouseDown(s, b, sh, x, y);
        };
        grid->OnMouseUp = [](QObject* s, TMouseButton b, TShiftState sh, int x, int y) {
            RashodGridClass().GridMouseUp(s, b, sh, x, y);
        };
        grid->OnKeyDown = [](QObject* s, int& key, TShiftState sh) { RashodGridClass().GridKeyDown(s, key, sh); };
        grid->OnSelectCell = [](TDrawGrid* g, int col, int row, bool& can) {
            RashodGridClass().GridSelectCell(g, col, row, can);
        };
        const auto wheel = [](QObject* s, TShiftState sh, const QPoint& pos, bool& handled) {
            RashodGridClass().GridMouseWheel(s, sh, pos, handled);
        };
        grid->OnMouseWheelDown = wheel;
        grid->OnMouseWheelUp = wheel;
        // Only the debts grid reacts to scrolling, so the repayments shown below it keep up with
        // its top row.
        if (grid == grids.Dolg)
            grid->OnTopLeftChanged = [](QObject* s) { RashodGridClass().DebtsGridTopLeftChanged(s); };
    }
    // The hook attaches the repayment grid first; the wheel handlers are assigned after it, so
    // they are the ones that remain.
    if (grids.VozvratDolg && Hooks.AttachRepaymentGrid)
        Hooks.AttachRepaymentGrid(grids.VozvratDolg);
    // The repayments host the editors too: the wheel closes them before the
    // grid moves, as on the tables.
    if (grids.VozvratDolg) {
        const auto wheel = [](QObject* s, TShiftState sh, const QPoint& pos, bool& handled) {
            RashodGridClass().GridMouseWheel(s, sh, pos, handled);
        };
        grids.VozvratDolg->OnMouseWheelDown = wheel;
        grids.VozvratDolg->OnMouseWheelUp = wheel;
    }
    // Kind grids get only the drawing handler here; anything else they need comes from the hook.
    for (TDrawGrid* grid : {grids.VidRashod, grids.VidDohod, grids.VidPlan, grids.VidPlanDohod}) {
        if (!grid)
            continue;
        grid->OnDrawCell = [](TDrawGrid* g, QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState) {
            RashodGridClass().KindGridDrawCell(g, canvas, col, row, rect);
        };
        if (Hooks.AttachKindGrid)
            Hooks.AttachKindGrid(grid);
    }
    if (grids.TabPlan) {
        grids.TabPlan->OnChanging = [](QObject* s, bool& allow) { RashodGridClass().PlanTabChanging(s, allow); };
        grids.TabPlan->OnChange = [](QObject* s) { RashodGridClass().PlanTabChange(s); };
    }
    // The hint panel goes on the given main form, or on the UI's main form when none is given.
    CreateHintPanel(grids.MainForm ? grids.MainForm : MyTypeUi().MainForm.data());
}

void TRashodGridClass::AttachBasesTableGrid(TDrawGrid* grid)
{
    if (!grid)
        return;
    // The bases tables share key entry, focus and wheel handling with the operation grids but keep
    // their own mouse handler.
    grid->OnKeyPress = [](QObject* s, QChar& key) { RashodGridClass().GridKeyPress(s, key); };
    // Their mouse handler records the pressed cell in the state object.
    grid->OnDblClick = [](QObject* s) {
        TDrawGrid* g = GridOf(s);
        // Row 0 is the title row, so a double click there opens no editor.
        if (g && MyTypeUi().MouseCell.y() > 0)
            GeneralUi().OpenCellEditor(g, g->Col(), QString(), false, g->Row());
    };
    grid->OnEnter = [](QObject* s) { RashodGridClass().GridEnter(s); };
    const auto wheel = [](QObject* s, TShiftState sh, const QPoint& pos, bool& handled) {
        RashodGridClass().GridMouseWheel(s, sh, pos, handled);
    };
    grid->OnMouseWheelDown = wheel;
    grid->OnMouseWheelUp = wheel;
}

void TRashodGridClass::CreateHintPanel(QWidget* mainForm)
{
    // The panel is built once; later calls, or calls without a form, change nothing.
    if (!mainForm || HintPanel)
        return;
    auto* panel = new QFrame(mainForm);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, ToQColor(clWindow));
    panel->setPalette(pal);
    panel->setFont(mainForm->font());
    // The panel is as tall as one grid row and at least 1 pixel when no row height is set yet.
    panel->resize(panel->width(), std::max(MyTypeUi().GridRowHeight, 1));
    panel->hide();
    auto* label = new TLabelW(panel);
    label->move(2, 2);
    HintPanel = panel;
    HintLabel = label;
}

// ---------------------------------------------------------------------------
// Colours

TColor TRashodGridClass::TowardsWhite(TColor color, int weight)
{
    return ::BlendBGR(weight, TColor(0xFFFFFF), color);
}

void TRashodGridClass::SetGridColors(TDrawGrid* grid)
{
    if (grid)
        grid->SetFixedColor(ToQColor(TowardsWhite(GeneralUi().ResolveColor(clGradientInactiveCaption), 128)));
}

void TRashodGridClass::SelectionColor()
{
    const TColor highlight = GeneralUi().ResolveColor(clHighlight);
    // Both selection colours come from the system highlight colour; the two weights, 100 and 30,
    // give a cell shade and a different font shade.
    MyTypeUi().SelectedCellColor = int(TowardsWhite(highlight, 100));
    MyTypeUi().SelectedCellFontColor = int(TowardsWhite(highlight, 30));
}

void TRashodGridClass::ApplyGridColors(const TOperationGrids& grids)
{
    TMyType& my = MyType();
    for (TDrawGrid* grid : {grids.Rashod, grids.Dohod, grids.Dolg, grids.Plan, grids.PlanDohod, grids.VidRashod,
                            grids.VidDohod, grids.VidPlan, grids.VidPlanDohod, grids.BaseVidRashod, grids.BaseVidDohod,
                            grids.Purse, grids.User, grids.Transfer})
        SetGridColors(grid);
    // The repayment grid is coloured only while a repayment view is shown.
    if (my.RepaymentView(my.RepaymentShown))
        SetGridColors(grids.VozvratDolg);
    SelectionColor();
}

// ---------------------------------------------------------------------------
// Rows and sorting

bool TRashodGridClass::DeleteRowWithConfirm(TDataGrid& view, int gridRow)
{
    // If the user declines, nothing is deleted and false goes back to the caller.
    if (!ModelMessages().Confirm(T(ModelTexts::ConfirmDeleteRow), true))
        return false;
    CellCommit().DeleteRow(view, gridRow);
    // The main form is repainted so totals and other widgets reflect the removed row.
    if (QWidget* main = MyTypeUi().MainForm)
        main->update();
    return true;
}

void TRashodGridClass::SortByDateAtStart(TDataGrid& view)
{
    if (!view.Table)
        return;
    // The sorter is one shared object, so all four fields are set before sorting; otherwise values
    // left from an earlier sort would be used.
    TTableSortert& sorter = TableSortert();
    sorter.Table = view.Table;
    sorter.SortColumn = view.DateCol;
    sorter.Kind = CompareDate;
    sorter.Descending = false;
    sorter.SortAllButLast();
    // The cells are redrawn because the rows changed order.
    GeneralClass().RedrawTableCells(view, true);
}

void TRashodGridClass::SortByTitleClick(TDataGrid& view, int x, int y)
{
    if (!view.Grid)
        return;
    int col = -1;
    int row = -1;
    // Row 0 is the title row; only a click that lands on a title cell with a column sorts the
    // table by that column.
    GridOf(view.Grid)->MouseToCell(x, y, col, row);
    if (row == 0 && col >= 0)
        MenuClass().SortTableByColumn(view, col);
}

void TRashodGridClass::SortKindsAtStart(TDataVidGrid& kinds)
{
    if (!kinds.Table)
        return;
    // Calls ToggleSortDirection once for every row of the kinds table, passing true each time; an
    // empty table or a missing one does nothing.
    for (int32_t k = 0; k < kinds.Table->RowCount(); ++k)
        MenuClass().ToggleSortDirection(kinds, k, true);
}

void TRashodGridClass::SortAllKindsAtStart()
{
    SortKindsAtStart(MyType().VidRashodView);
    SortKindsAtStart(MyType().VidDohodView);
}

// ---------------------------------------------------------------------------
// Plans page

void TRashodGridClass::PlanTabChanging(QObject* sender, bool& allow)
{
    // The current view is the record itself, never a copy: nothing to copy back.
    (void)sender;
    // Switching plan tabs is never refused.
    allow = true;
}

void TRashodGridClass::PlanTabChange(QObject* sender)
{
    TMyType& my = MyType();
    auto* tabs = qobject_cast<TTabControl*>(sender);
    if (!tabs)
        tabs = MyTypeUi().TabPlan;
    // Tab 1 selects the income plan; any other index, and 0 when there is no tab control, selects
    // the expense plan.
    const int tab = tabs ? tabs->TabIndex() : 0;
    TDataGrid& view = tab == 1 ? my.PlanDohodView : my.PlanView;
    TDataGrid& other = tab == 1 ? my.PlanView : my.PlanDohodView;
    QWidget* panel = view.Grid ? GridOf(view.Grid)->parentWidget() : nullptr;
    QWidget* otherPanel = other.Grid ? GridOf(other.Grid)->parentWidget() : nullptr;
    // The other panel is hidden only when it differs from this one; if both grids sit on one
    // panel, hiding it would also hide the grid being shown.
    if (otherPanel && otherPanel != panel)
        otherPanel->hide();
    if (panel)
        panel->show();
    // The current view and kind view are switched before focus, filter and totals, so the steps
    // below act on the newly shown plan.
    my.SwitchCurrentView(&view);
    my.SwitchCurrentVidView(tab == 1 ? &my.VidDohodView : &my.VidRashodView);
    if (view.Grid && panel && panel->isVisible())
        view.Grid->SetFocus();
    if (Hooks.RebuildSortMenu)
        Hooks.RebuildSortMenu();
    // The caption is taken from the tab text only when the index lies within the tab list.
    if (Hooks.SetPageCaption && tabs && tab >= 0 && tab < tabs->Tabs().size())
        Hooks.SetPageCaption(tabs->Tabs()[tab]);

    // The tab's own filter, a custom one from its stored values (no dialog).
    TFilterForm* form = FilterForm();
    if (form && MyTypeUi().FilterCheckListBox) {
        {
            // The mute lasts only for this block, so choosing the stored filter mode does not fire
            // the radio group's handler; the preset is then applied once, with the dialog kept
            // closed.
            TRadioGroupMute mute(MyTypeUi().FilterCheckListBox);
            MyTypeUi().FilterCheckListBox->SetItemIndex(view.FilterMode);
        }
        form->SetDialogAllowed(false);
        form->FilterPresetClick();
        form->SetDialogAllowed(true);
    } else if (view.FilterActive || view.FilterMode != 0) {
        ReapplyFilterOf(view);
    }
    TGeneralClass& g = GeneralClass();
    g.ShowTotals(&view);
    GeneralUi().ArrangePanelControls(MyTypeUi().LowerPanel, MyTypeUi().ItogiGroupBox, MyTypeUi().FilterCheckListBox,
                                     MyTypeUi().FilterItogiBox, MyTypeUi().SearchBox);
    if (Hooks.LayoutLowerPanel)
        Hooks.LayoutLowerPanel();
    view.Repaint();
    GeneralUi().LayoutTablePage(view);
    GeneralUi().ScrollShownKindGrid();
}

// ---------------------------------------------------------------------------
// The border between two grids

TSplitBounds TRashodGridClass::SplitBounds() const
{
    // Fields left unset stay at their defaults when the notebook or main widget is missing.
    TSplitBounds b;
    QWidget* main = FSplitter ? FSplitter->parentWidget() : MyTypeUi().MainForm.data();
    QWidget* notebook = MyTypeUi().MainNotebook ? static_cast<QWidget*>(MyTypeUi().MainNotebook.data())
                                                : (FLower ? FLower->parentWidget() : nullptr);
    if (notebook && main) {
        // The notebook's top is mapped into the main widget's coordinates, which is where the
        // splitter bar moves.
        b.NotebookTop = notebook->mapTo(main, QPoint(0, 0)).y();
        b.NotebookHeight = notebook->height();
    }
    const QWidget* caption = CaptionPanel ? CaptionPanel.data() : MyTypeUi().GridPanel.data();
    b.CaptionHeight = caption ? caption->height() : 0;
    return b;
}

void TRashodGridClass::StartGridResize(TDrawGrid* lower, int x, int y)
{
    // A press outside the border zone of the lower grid starts no drag.
    if (!lower || !InBorderZone(y))
        return;
    TMyType& my = MyType();
    if (TDataGrid* view = my.CurrentView(); view && view->Grid) {
        // The pressed cell of the current view is remembered and repainted before the bar appears.
        FPressCell = QPoint(GridOf(view->Grid)->Col(), GridOf(view->Grid)->Row());
        view->Grid->InvalidateCell(FPressCell.x(), FPressCell.y());
    }
    CreateSplitterPanel(lower);
    if (!FSplitter)
        return;
    // Grabbing the mouse sends every move and the release to the bar, even once the pointer leaves
    // it.
    FSplitter->grabMouse(Qt::SplitVCursor);
    FDragging = true;
    // Moves are applied as offsets from this press point.
    FPress = QPoint(x, y);
}

void TRashodGridClass::TrackGridResize(TDrawGrid* lower, int y)
{
    if (!lower)
        return;
    if (InBorderZone(y))
        lower->setCursor(Qt::SplitVCursor);
    else
        lower->unsetCursor();
    // Moves the bar by the distance from the press: a press at y 100 and a move to y 110 shift it
    // 10 pixels down; here no bounds are checked, unlike SplitterMouseMove.
    if (FDragging && FSplitter)
        FSplitter->move(FSplitter->x(), FSplitter->y() + (y - FPress.y()));
}

void TRashodGridClass::CreateSplitterPanel(TDrawGrid* lower)
{
    QWidget* main = MyTypeUi().MainForm ? MyTypeUi().MainForm.data() : (lower ? lower->window() : nullptr);
    if (!lower || !main)
        return;
    // Any earlier bar is deleted, so at most one exists.
    if (FSplitter)
        delete FSplitter.data();
    auto* panel = new TSplitterFrame(main);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setAutoFillBackground(true);
    panel->setCursor(Qt::SplitVCursor);
    const QPoint at = lower->mapTo(main, QPoint(0, 0));
    // The bar spans the lower grid's width, starts at LeftPanelWidth when that is positive, and is
    // 3 pixels high.
    panel->setGeometry(LeftPanelWidth > 0 ? LeftPanelWidth : at.x(), at.y(), lower->width(), 3);
    panel->show();
    panel->raise();
    FSplitter = panel;
    FLower = lower;
}

void TRashodGridClass::SplitterMouseMove(int y)
{
    if (!FDragging || !FSplitter)
        return;
    const int top = FSplitter->y() + (y - FPress.y());
    // The bar moves only to positions the notebook bounds allow; other moves leave it where it is.
    if (SplitBounds().Allows(top))
        FSplitter->move(FSplitter->x(), top);
}

void TRashodGridClass::SplitterMouseUp()
{
    if (!FSplitter || !FLower)
        return;
    TMyType& my = MyType();
    FSplitter->hide();
    TDrawGrid* upper = nullptr;
    QWidget* between = BetweenPanel ? BetweenPanel.data() : MyTypeUi().PageTitlePanel.data();
    if (TDataGrid* view = my.CurrentView()) {
        // On the transfer and purse pages the upper grid is always the purse grid, not the current
        // view's grid.
        if (view->Tag == TagTransfer || view->Tag == TagPurse)
            upper = GridOf(my.PurseView.Grid);
        else
            upper = GridOf(view->Grid);
    }
    // When the upper grid is the lower grid itself, nothing is resized.
    if (upper && upper != FLower)
        ApplyGridSplit(upper, FLower, between);
    EndGridResize();
}

void TRashodGridClass::ApplyGridSplit(TDrawGrid* upper, TDrawGrid* lower, QWidget* between)
{
    if (!upper || !lower || !FSplitter)
        return;
    QWidget* main = FSplitter->parentWidget();
    const int betweenH = between ? between->height() : 0;
    const int upperTop = upper->mapTo(main, QPoint(0, 0)).y();
    // Example: bar at y 300, upper top 100, panel between 20 high gives an upper height of 180;
    // with the upper grid at y 100 the panel moves to 280 and the lower grid starts at 300.
    const int upperH = FSplitter->y() - upperTop - betweenH;
    // Too small a height stops before anything is resized.
    if (upperH < 1)
        return;
    // The lower grid's bottom edge stays fixed: with y 320 and height 200 the bottom is 520, so a
    // new top of 300 gives height 220.
    const int bottom = lower->y() + lower->height();
    upper->resize(upper->width(), upperH);
    int lowerTop = upper->y() + upperH;
    if (between) {
        between->move(between->x(), lowerTop);
        lowerTop += betweenH;
    }
    // Here the upper grid and panel have already moved; only the lower grid is left as it was when
    // it would get no height.
    if (bottom - lowerTop < 1)
        return;
    lower->setGeometry(lower->x(), lowerTop, lower->width(), bottom - lowerTop);
    GeneralUi().KindGridMoved(lower);
    upper->SetFocus();
    GeneralUi().CellChanged(upper);
    GeneralUi().ScrollShownKindGrid();
    upper->InvalidateGrid();
    lower->InvalidateGrid();
}

void TRashodGridClass::EndGridResize()
{
    if (FSplitter) {
        // deleteLater is used because this runs from the bar's own release handler, and deleting
        // it at once would destroy the object whose event is still running.
        FSplitter->releaseMouse();
        FSplitter->hide();
        FSplitter->deleteLater();
    }
    FSplitter = nullptr;
    if (FLower)
        FLower->unsetCursor();
    FLower = nullptr;
    FDragging = false;
}

// ---------------------------------------------------------------------------
// Handlers

void TRashodGridClass::GridDrawCell(TDrawGrid* grid, QPainter& canvas, int col, int row, const QRect& rect)
{
    // While drawing is suspended no cell is painted.
    if (LoadState().DrawingSuspended)
        return;
    GeneralUi().DrawCell(grid, canvas, col, false, row, rect);
}

void TRashodGridClass::KindGridDrawCell(TDrawGrid* grid, QPainter& canvas, int col, int row, const QRect& rect)
{
    if (LoadState().DrawingSuspended)
        return;
    GeneralUi().DrawCell(grid, canvas, col, false, row, rect);
}

void TRashodGridClass::GridKeyPress(QObject* sender, QChar& key)
{
    if (TDrawGrid* grid = GridOf(sender))
        GridTypeKey(grid, key);
}

void TRashodGridClass::GridTypeKey(TDrawGrid* grid, QChar& key)
{
    TMyType& my = MyType();
    const int tag = grid->Tag();
    // Typing in the user grid needs administrator rights or an enabled edit button; otherwise the
    // key only beeps and shows a notice.
    if (tag == TagUser && !my.Administrator && !(MyTypeUi().PravkaButton && MyTypeUi().PravkaButton->isEnabled())) {
        ModelMessages().Beep();
        ModelMessages().ShowInfo(T(ModelTexts::NoAdminRights));
        return;
    }
    const char16_t c = key.unicode();
    // Backspace, tab, escape and space are left to the grid itself.
    if (c == 8 || c == 9 || c == 27 || c == 32)
        return;
    const QChar typed = key;
    // The key is cleared so the grid does not also process it; Enter and other characters are
    // handled here.
    key = QChar(0);
    if (c == 13) {
        const TDataGrid* view = ViewOfGrid(grid);
        // Enter on the last column of the debts grid opens nothing, and the key is already
        // cleared.
        if (tag == TagDolg && view && grid->Col() == view->LastCol)
            return;
        GeneralUi().OpenCellEditor(grid, grid->Col(), QString(), false, grid->Row());
        return;
    }
    // Any other character opens the editor with that character as its starting text.
    GeneralUi().OpenCellEditor(grid, grid->Col(), QString(typed), false, grid->Row());
}

void TRashodGridClass::GridDblClick(QObject* sender)
{
    TDrawGrid* grid = GridOf(sender);
    // ClickedRow is set by the mouse-down handler; row 0, the title, opens no editor.
    if (grid && ClickedRow > 0)
        GeneralUi().OpenCellEditor(grid, grid->Col(), QString(), false, grid->Row());
}

void TRashodGridClass::GridEnter(QObject* sender)
{
    TDrawGrid* grid = GridOf(sender);
    if (!grid)
        return;
    TMyType& my = MyType();
    const int tag = grid->Tag();
    if (MyTypeUi().FilterCheckListBox)
        MyTypeUi().FilterCheckListBox->setEnabled(true);
    // Only table grids, repayments, purse and transfer make their record the current view; other
    // grids keep the current one.
    if (IsOperationTag(tag) || tag == TagVozvrat || tag == TagPurse || tag == TagTransfer) {
        TDataGrid* view = my.ViewByTag(tag);
        if (view && my.CurrentView() != view)
            my.SwitchCurrentView(view);
    }
    MarkedGrid = nullptr;
    for (QCheckBox* box : {MyTypeUi().WholeCheckBox.data(), MyTypeUi().RegisterCheckBox.data()})
        if (box)
            box->setChecked(false);
    // The edit button's tag is reset and no record cell is under edit, shown by (-1, -1).
    SetButtonTag(MyTypeUi().PravkaButton, 0);
    my.EditRecordCell = QPoint(-1, -1);
    const int page = CurrentPage();
    // The page from the notebook wins; the page of the tag is used when there is no notebook.
    GeneralUi().UpdateCommandsForPage(page >= 0 ? page : PageOfTag(tag));
    grid->InvalidateCell(grid->Col(), grid->Row());
    if (TFilterForm* form = FilterForm())
        form->ClearSearchHighlight();
    grid->InvalidateGrid();
    if (MyTypeUi().SearchEdit)
        MyTypeUi().SearchEdit->clear();
    if (tag == TagTransfer && Hooks.RebuildSortMenu)
        Hooks.RebuildSortMenu();
}

void TRashodGridClass::GridExit(QObject* sender)
{
    TDrawGrid* grid = GridOf(sender);
    // The grid being left is kept as the search target, and may be null when the sender is no
    // grid.
    MyTypeUi().SearchGrid = grid;
    if (MyTypeUi().PravkaButton && MyTypeUi().PravkaButton->isVisible())
        MyTypeUi().PravkaButton->setEnabled(true);
}

void TRashodGridClass::GridSelectCell(TDrawGrid* grid, int col, int row, bool& canSelect)
{
    (void)canSelect;
    if (!grid)
        return;
    DolgClass().ShowDebtRepayments(row, grid);
    if (QAbstractButton* pravka = MyTypeUi().PravkaButton)
        pravka->setEnabled(col != grid->ColCount() - 1);
}

void TRashodGridClass::DebtsGridTopLeftChanged(QObject* sender)
{
    if (TDrawGrid* grid = GridOf(sender))
        DolgClass().ShowDebtRepayments(grid->Row(), grid);
}

void TRashodGridClass::GridMouseWheel(QObject* sender, TShiftState shift, const QPoint& pos, bool& handled)
{
    (void)shift;
    (void)pos;
    (void)handled;
    // Editors are hidden before the grid scrolls; handled stays untouched, so the grid still
    // scrolls.
    GeneralUi().HideEditors();
    if (TDrawGrid* grid = GridOf(sender))
        grid->SetFocus();
}

void TRashodGridClass::GridMouseDown(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)
{
    (void)shift;
    TDrawGrid* grid = GridOf(sender);
    if (!grid)
        return;
    TMyType& my = MyType();
    int col = -1;
    int row = -1;
    grid->MouseToCell(x, y, col, row);
    TDataGrid* view = my.CurrentView();
    // Left clicks count only on the current view's grid; a title-row click sorts, and on the debts
    // grid the repayments are shown again.
    if (button == mbLeft && view && GridOf(view->Grid) == grid) {
        ClickedRow = row;
        if (row == 0) {
            SortByTitleClick(*view, x, y);
            grid->InvalidateGrid();
        }
        if (grid->Tag() == TagDolg)
            DolgClass().ShowDebtRepayments(grid->Row(), grid);
    } else if (button == mbRight && row > 0 && col >= 0 && !GeneralClass().IsRowEmpty(grid->Tag(), row)) {
        GeneralUi().SelectCell(grid, row, col);
        MyTypeUi().PopupGrid = grid;
        if (Hooks.PrepareGridPopup)
            Hooks.PrepareGridPopup(grid, row);
        if (MyTypeUi().MyPopupMenu)
            MyTypeUi().MyPopupMenu->popup(QCursor::pos());
    }
}

void TRashodGridClass::GridMouseUp(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)
{
    (void)shift;
    TDrawGrid* grid = GridOf(sender);
    TDataGrid* view = MyType().CurrentView();
    if (!grid || button != mbLeft || !view)
        return;
    int col = -1;
    int row = -1;
    grid->MouseToCell(x, y, col, row);
    if (row != 0)
        return;
    // The widths dragged in the title row are kept for the settings file
    // and for every later layout of the page.
    std::vector<int> widths(size_t(grid->ColCount()));
    for (int c = 0; c < grid->ColCount(); ++c)
        widths[size_t(c)] = grid->ColWidths(c);
    GeneralUi().KeepColumnWidths(*view, widths);
}

void TRashodGridClass::GridKeyDown(QObject* sender, int& key, TShiftState shift)
{
    (void)shift;
    TDrawGrid* grid = GridOf(sender);
    TDataGrid* view = MyType().CurrentView();
    if (!grid || key != VK_DELETE || !view)
        return;
    // The key is cleared so the grid does nothing more with Delete; the row goes only after
    // confirmation.
    key = 0;
    DeleteRowWithConfirm(*view, grid->Row());
}

// ---------------------------------------------------------------------------
// Unit

TRashodGridClass& RashodGridClass()
{
    // Calling this before RashodGridUnit_Initialize, or after the last Finalize, stops at the
    // assertion.
    KD_ASSERT(GRashodGrid != nullptr, "RashodGridUnit is not started");
    return *GRashodGrid;
}

void RashodGridUnit_Initialize()
{
    // Only the first start brings up EditUnit and creates the object; later starts only raise the
    // count.
    if (GStarts++ == 0) {
        EditUnit_Initialize();
        GRashodGrid = new TRashodGridClass();
    }
}

void RashodGridUnit_Finalize()
{
    // Only the last matching Finalize deletes the object and then finalizes EditUnit, the reverse
    // of start order; a Finalize with the count at 0 does nothing.
    if (GStarts > 0 && --GStarts == 0) {
        delete GRashodGrid;
        GRashodGrid = nullptr;
        EditUnit_Finalize();
    }
}
