/*
 * Connects the four kind pickers to the table on show. AttachKindGrid hooks each grid's events to
 * the handlers here. A key, a double click or a drop becomes one WriteKindIntoRow call, then
 * OpenSumEditor on that row's sum. The anonymous-namespace adapters are the only route to the
 * MyType and MyTypeUi state, and IKindGridsHost supplies the commit rules, popups and border
 * resizing. Mouse down records the press (FPressed, FArmed, the dragged kind and name) that a
 * later move, release or double click reads. The type-ahead state is published to MyType for
 * painting and cleared on exit, on a select and on a press.
 */
#include "KindPickerUnit.h"

#include "KindGridsHost.h"

#include "CellLogic.h"
#include "CellPaint.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "MenuUnit.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "SaveLoadBase.h"

#include "LabelW.h"
#include "vclGrids.h"
#include "wpExceptions.h"

#include <QAbstractButton>
#include <QCursor>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>

#include <array>

namespace {

// The single instance, created by the first KindPickerUnit_Initialize and deleted when the start
// count falls back to zero.
TKindPickerClass* GKindPicker = nullptr;
int GKindPickerStarts = 0;

bool IsNotBlank(const QString& text)
{
    return OperationsWithNumbers().IsNotBlank(text);
}

// The table a picker feeds; 0 for a kind grid that feeds none (the bases page's).
int TableTagOfPicker(int tag)
{
    // Only the four picker Tags map to a table; IsPickerTag relies on every other Tag giving 0.
    switch (tag) {
    case TagVidRashod: return TagRashod;
    case TagVidPlan: return TagPlan;
    case TagVidDohod: return TagDohod;
    case TagVidPlanDohod: return TagPlanDohod;
    default: return 0;
    }
}

bool IsPickerTag(int tag)
{
    return TableTagOfPicker(tag) != 0;
}

// A picker of expense kinds: the kind, then the name under it.
bool IsExpensePicker(int tag)
{
    // Short-circuits, so the traits are read only for a picker Tag.
    return IsPickerTag(tag) && TableTraits(tag).Tag == TagVidRashod;
}

TDataVidGrid* KindsOf(const TDrawGrid* kindGrid)
{
    // A null grid gives null, so callers can pass an unchecked grid and test the result once.
    return kindGrid ? MyType().KindViewByTag(kindGrid->Tag()) : nullptr;
}

QString KindField(const TDataVidGrid* kinds, int col, int row)
{
    // A grid column indexes the kind table's rows (the grid shows it transposed), hence the bound
    // against RowCount. Null kinds, a missing table or any index out of range gives an empty
    // string.
    if (!kinds || !kinds->Table || col < 0 || col >= kinds->Table->RowCount() || row < 0)
        return QString();
    return ReadField(kinds->Table.get(), col, row);
}

// -- the program state (every use of the state object by this unit) -------------------

TDataGrid* CurrentTable()
{
    return MyType().CurrentView();
}

// The table on show when the picker feeds it; nullptr otherwise.
TDataGrid* FedView(const TDrawGrid* kindGrid)
{
    TDataGrid* view = CurrentTable();
    // Null unless the view on show has exactly the Tag this picker maps to. For example, the
    // TagVidPlan picker is fed only while the view's Tag is TagPlan; otherwise every pick and drag
    // from it does nothing.
    return kindGrid && view && view->Tag == TableTagOfPicker(kindGrid->Tag()) ? view : nullptr;
}

QString LoggedInUser()
{
    return MyType().UserName;
}

std::array<TDrawGrid*, 4> PickerGrids()
{
    TMyType& my = MyType();
    // Fixed order of the four pickers; callers skip entries without a kind view.
    return {GridOf(my.VidRashodGrid), GridOf(my.VidPlanGrid), GridOf(my.VidDohodGrid), GridOf(my.VidPlanDohodGrid)};
}

// The type-ahead match as the cell painter sees it: (kind column, field).
void PublishMatch(bool shown, QPoint cell, const QString& prefix)
{
    MyType().KindSearchActive = shown;
    MyType().KindSearchCell = cell;
    MyType().KindSearchPrefix = prefix;
}

void RememberClickedCell(QPoint cell)
{
    MyTypeUi().MouseCell = cell;
}

void SetPopupGrid(TDrawGrid* grid)
{
    MyTypeUi().PopupGrid = grid;
}

void SetSearchGrid(TDrawGrid* grid)
{
    MyTypeUi().SearchGrid = grid;
}

// "Исправить запись" works on the kind (Tag 1) while a picker has the focus.
void EnterKindMode(TDrawGrid* kindGrid)
{
    // Enables the edit button in kind mode (button Tag 1), makes this picker the popup grid and
    // refreshes the commands of the current page, using PageRashod when there is no notebook.
    TMyTypeUi& ui = MyTypeUi();
    if (ui.PravkaButton) {
        ui.PravkaButton->setEnabled(true);
        SetButtonTag(ui.PravkaButton, 1);
    }
    ui.PopupGrid = kindGrid;
    GeneralUi().UpdateCommandsForPage(ui.MainNotebook ? ui.MainNotebook->currentIndex() : PageRashod);
}

void UseSharedKinds(TDataVidGrid* kinds)
{
    MyType().SwitchCurrentVidView(kinds);
}

QLineEdit* NumberBox()
{
    return MyTypeUi().NumberEdit;
}

int DragTextMargin()
{
    return MyTypeUi().ButtonWidthMargin;
}

// Every grid that shows this kind table: its pickers and the bases page's.
std::vector<TDrawGrid*> GridsOfKinds(const TDataVidGrid& kinds)
{
    std::vector<TDrawGrid*> grids;
    // The bases page's grid first, then each picker whose Tag resolves to this same kind table,
    // compared by address.
    if (TDrawGrid* grid = GridOf(kinds.Grid))
        grids.push_back(grid);
    for (TDrawGrid* g : PickerGrids())
        if (g && KindsOf(g) == &kinds)
            grids.push_back(g);
    return grids;
}

// ---------------------------------------------------------------------------------------

void RepaintKindGrids(const TDataVidGrid& kinds)
{
    // Invalidates every grid showing the table, so a sort made through one picker also shows in
    // the others and on the bases page.
    for (TDrawGrid* g : GridsOfKinds(kinds))
        g->InvalidateGrid();
}

} // namespace

// ---------------------------------------------------------------------------
// Set-up

void TKindPickerClass::AttachKindGrid(TDrawGrid* kindGrid, int tag)
{
    // A non-picker Tag is refused, so the bases page's kind grids never get these handlers.
    if (!kindGrid || !IsPickerTag(tag))
        return;
    kindGrid->SetTag(tag);
    kindGrid->SetFixedCols(0);
    kindGrid->SetFixedRows(1);
    // The handlers capture a QPointer, so one firing after the grid is gone receives nullptr
    // rather than a dangling pointer.
    QPointer<TDrawGrid> g(kindGrid);
    kindGrid->OnEnter = [this, g](QObject*) { KindGridEnter(g); };
    kindGrid->OnExit = [this, g](QObject*) { KindGridExit(g); };
    kindGrid->OnSelectCell = [this](TDrawGrid* sender, int col, int row, bool& can) {
        KindGridSelectCell(sender, col, row, can);
    };
    kindGrid->OnDrawCell = [this](TDrawGrid* sender, QPainter& canvas, int col, int row, const QRect& rect,
                                  TGridDrawState) { KindGridDrawCell(sender, canvas, col, row, rect); };
    kindGrid->OnMouseDown = [this, g](QObject*, TMouseButton button, TShiftState shift, int x, int y) {
        KindGridMouseDown(g, button, shift, x, y);
    };
    kindGrid->OnMouseMove = [this, g](QObject*, TShiftState, int x, int y) { KindGridMouseMove(g, x, y); };
    kindGrid->OnMouseUp = [this, g](QObject*, TMouseButton button, TShiftState, int, int) {
        KindGridMouseUp(g, button);
    };
    // The key handler chosen fixes the operation Tag that KindKeyPress compares with the fed
    // view's Tag.
    if (IsExpensePicker(tag))
        kindGrid->OnKeyPress = [this, g](QObject*, QChar& key) { ExpenseKindKeyPress(g, key); };
    else
        kindGrid->OnKeyPress = [this, g](QObject*, QChar& key) { IncomeKindKeyPress(g, key); };
    // The expense and income double clicks both end in PlanKindDblClick; the remaining Tags reach
    // it directly.
    if (tag == TagVidRashod)
        kindGrid->OnDblClick = [this, g](QObject*) { ExpenseKindDblClick(g); };
    else if (tag == TagVidDohod)
        kindGrid->OnDblClick = [this, g](QObject*) { IncomeKindDblClick(g); };
    else
        kindGrid->OnDblClick = [this, g](QObject*) { PlanKindDblClick(g); };
    // A grid whose Tag has no kind view yet keeps its size until SyncKindGrid runs later.
    if (const TDataVidGrid* kinds = KindsOf(kindGrid))
        SyncKindGrid(kindGrid, *kinds);
}

void TKindPickerClass::SyncKindGrid(TDrawGrid* kindGrid, const TDataVidGrid& kinds)
{
    if (!kindGrid)
        return;
    // Both counts come from KindGridSize. The repaint runs even when the counts are unchanged,
    // because the names under them may differ.
    const TKindGridSize size = KindGridSize(kinds.Table.get(), false);
    kindGrid->SetColCount(size.Cols);
    kindGrid->SetRowCount(size.Rows);
    kindGrid->InvalidateGrid();
}

void TKindPickerClass::SyncAllKindGrids()
{
    for (TDrawGrid* g : PickerGrids())
        if (const TDataVidGrid* kinds = KindsOf(g))
            SyncKindGrid(g, *kinds);
}

// ---------------------------------------------------------------------------
// Handlers

void TKindPickerClass::KindGridEnter(TDrawGrid* kindGrid)
{
    if (!kindGrid)
        return;
    // Remembers the table grid the user came from before the picker switches the edit button to
    // kind mode.
    if (const TDataGrid* view = CurrentTable())
        FMarkedGrid = GridOf(view->Grid);
    EnterKindMode(kindGrid);
}

void TKindPickerClass::KindGridExit(TDrawGrid* kindGrid)
{
    // Leaving makes the picker the search grid and ends edit mode. A later double click then
    // targets the first row without a name rather than the edited row.
    SetSearchGrid(kindGrid);
    FEditRecord = false;
    ClearTypeAhead(kindGrid);
}

void TKindPickerClass::KindGridSelectCell(TDrawGrid* kindGrid, int col, int row, bool& canSelect)
{
    (void)col;
    (void)row;
    // A running drag keeps the picked cell under the pointer's way.
    if (FDragging) {
        canSelect = false;
        return;
    }
    // Selection moves made by the type-ahead itself (FSelectingMatch set) keep the match; any
    // other selection ends the search.
    if (!FSelectingMatch)
        ClearTypeAhead(kindGrid);
}

void TKindPickerClass::KindGridDrawCell(TDrawGrid* kindGrid, QPainter& canvas, int col, int row, const QRect& rect)
{
    // Nothing is painted while loading has drawing suspended.
    if (!kindGrid || LoadState().DrawingSuspended)
        return;
    // The cell of the current match is painted as a selection with its prefix marked; every other
    // cell goes to the common painter.
    if (FTypeAhead.Shown && FTypeAhead.Found == QPoint(col, row)) {
        const QString text = GeneralClass().CellText(kindGrid->Tag(), col, false, row);
        GeneralUi().DrawSelectedMatchCell(kindGrid, canvas, col, FTypeAhead.Prefix, text, row, rect);
        return;
    }
    GeneralUi().DrawCell(kindGrid, canvas, col, false, row, rect);
}

void TKindPickerClass::KindGridMouseDown(TDrawGrid* kindGrid, TMouseButton button, TShiftState shift, int x, int y)
{
    // The second press of a double click: the pick is the double click's.
    if (!kindGrid || (shift & ssDouble))
        return;
    // A drag whose release never came (the window lost the mouse) ends here.
    if (FDragging) {
        FDragging = false;
        if (FDragPanel)
            FDragPanel->hide();
    }
    ClearTypeAhead(kindGrid);
    int col = -1, row = -1;
    kindGrid->MouseToCell(x, y, col, row);
    FPressed = QPoint(col, row);
    RememberClickedCell(FPressed);
    // A title press may sort the kind here, before the dragged kind and name are read from the
    // table.
    KindTitleMouseDown(kindGrid, button, col, row, y);
    const TDataVidGrid* kinds = KindsOf(kindGrid);
    // Row 0 of a kind column is the kind; the pressed row holds the name.
    FDraggedKind = KindField(kinds, col, 0);
    FDraggedName = KindField(kinds, col, row);
    // Only a left press on a data row arms a drag, and its point is where the next move is
    // measured from.
    FArmed = false;
    if (button == mbLeft && row >= 1) {
        FArmed = true;
        FPressPoint = QPointF(x, y);
    } else if (button == mbRight && row >= 1 && IsNotBlank(FDraggedName) &&
               !GeneralClass().IsRowEmpty(kindGrid->Tag(), row)) {
        // A right press opens the picker menu only on a data cell that has a name in a non-empty
        // row. It first selects that cell so the menu acts on it.
        GeneralUi().SelectCell(kindGrid, row, col);
        SetPopupGrid(kindGrid);
        KindGridsHost().PopupPickerMenu(kindGrid, QCursor::pos());
    }
    // Every left press, title or data row, is also passed on to the host's border resize.
    if (button == mbLeft)
        KindGridsHost().StartGridResize(kindGrid, x, y);
}

void TKindPickerClass::KindGridMouseMove(TDrawGrid* kindGrid, int x, int y)
{
    if (!kindGrid)
        return;
    if (FDragging) {
        // While dragging, the panel follows the pointer, mapped from the viewport into the window
        // and 14 px above it; no resize tracking then.
        if (FDragPanel) {
            QWidget* window = FDragPanel->parentWidget();
            const QPoint at = window->mapFromGlobal(kindGrid->Viewport()->mapToGlobal(QPoint(x, y)));
            FDragPanel->move(at.x(), at.y() - 14);
        }
        return;
    }
    // A drag can only start over a picker that feeds the table on show.
    if (FedView(kindGrid))
        DragKindToTable(kindGrid, x, y);
    KindGridsHost().TrackGridResize(kindGrid, x, y);
}

void TKindPickerClass::KindGridMouseUp(TDrawGrid* kindGrid, TMouseButton button)
{
    // Only a left release drops. FArmed is cleared on any release, so no later move can start a
    // drag without a new press.
    if (FDragging && button == mbLeft)
        FinishDrag(kindGrid);
    FArmed = false;
    KindGridsHost().EndGridResize(kindGrid);
}

void TKindPickerClass::ExpenseKindKeyPress(TDrawGrid* kindGrid, QChar& key)
{
    KindKeyPress(kindGrid, key, TagRashod);
}

void TKindPickerClass::IncomeKindKeyPress(TDrawGrid* kindGrid, QChar& key)
{
    KindKeyPress(kindGrid, key, TagDohod);
}

void TKindPickerClass::KindKeyPress(TDrawGrid* kindGrid, QChar& key, int operationTag)
{
    const TDataVidGrid* kinds = KindsOf(kindGrid);
    if (!kinds)
        return;
    // The current cell: after the arrow keys the pressed one is another.
    const QString name = KindField(kinds, kindGrid->Col(), kindGrid->Row());
    // A blank current cell drops the key entirely, type-ahead included.
    if (!IsNotBlank(name))
        return;
    const QString kind = KindField(kinds, kindGrid->Col(), 0);
    TDataGrid* view = FedView(kindGrid);
    if (!view)
        return;
    // The picker feeds its operation table or the plan table beside it.
    if (view->Tag == operationTag)
        ApplyKindByKey(kindGrid, *view, kind, name, key);
    else
        ApplyPlanKindByKey(kindGrid, *view, key, name, kind);
}

void TKindPickerClass::ExpenseKindDblClick(TDrawGrid* kindGrid)
{
    // Shares the plan pickers' path; FedView decides where the pick lands.
    PlanKindDblClick(kindGrid);
}

void TKindPickerClass::IncomeKindDblClick(TDrawGrid* kindGrid)
{
    PlanKindDblClick(kindGrid);
}

void TKindPickerClass::PlanKindDblClick(TDrawGrid* kindGrid)
{
    // A data cell that was pressed and holds a name.
    if (!kindGrid || FPressed.y() < 1 || FPressed.x() < 0)
        return;
    if (!IsNotBlank(KindField(KindsOf(kindGrid), kindGrid->Col(), kindGrid->Row())))
        return;
    if (TDataGrid* view = FedView(kindGrid))
        ApplyKindByDoubleClick(kindGrid, *view);
}

// ---------------------------------------------------------------------------
// Picks

int TKindPickerClass::WriteKindIntoRow(TDataGrid& view, int gridRow, TKindPickWay way, const TKindPick& pick)
{
    // WriteKindPick gets the view's setup date, the plan end last typed for this Tag (0 when none)
    // and the logged-in user. It returns the columns it wrote, and an empty list means the view
    // takes no picks.
    const std::vector<int> written =
        WriteKindPick(view, gridRow, way, pick, view.SetupDate, KindGridsHost().RememberedPlanEnd(view.Tag),
                      LoggedInUser());
    if (written.empty())
        return -1;
    // Only the written cells are invalidated before the grid refresh. The host then applies the
    // typed commit's rules, re-sorting only for a Key pick, and returns the row's new grid row.
    for (int col : written)
        view.InvalidateCell(col, gridRow);
    GeneralUi().RefreshGrid(GridOf(view.Grid));
    return KindGridsHost().KindWrittenIntoRow(view, gridRow, way == TKindPickWay::Key);
}

void TKindPickerClass::OpenSumEditor(TDataGrid& view, int gridRow, bool numberBox)
{
    TDrawGrid* grid = GridOf(view.Grid);
    const TKindPickPlan plan = KindPickPlan(view.Tag);
    // A -1 row from a refused pick, a title row, a missing grid or a plan without a sum column
    // opens nothing.
    if (!grid || !plan.Valid || gridRow < 1)
        return;
    // The table takes the focus before its sum cell is selected, so the editor opens over the
    // table.
    grid->SetFocus();
    GeneralUi().SelectCell(grid, gridRow, plan.SumCol);
    // An Enter pick on an operation table opens the number box; every other pick announces the
    // cell change and opens the generic cell editor.
    if (numberBox) {
        GeneralUi().ShowEditBox(grid, NumberBox(), QString(), true, grid->Row(), grid->Col());
    } else {
        GeneralUi().CellChanged(grid);
        GeneralUi().OpenCellEditor(grid, grid->Col(), QString(), false, grid->Row());
    }
}

void TKindPickerClass::ApplyKindByKey(TDrawGrid* kindGrid, TDataGrid& view, const QString& kind,
                                      const QString& name, QChar key)
{
    switch (key.unicode()) {
    // Enter writes into the table's current row, then opens the number box on the sum of wherever
    // the host placed that row.
    case 13: {
        if (!view.Grid)
            return;
        GeneralUi().RefreshGrid(GridOf(view.Grid));
        OpenSumEditor(view, WriteKindIntoRow(view, view.Grid->Row(), TKindPickWay::Key, TKindPick{kind, name}),
                      true);
        return;
    }
    // Escape gives the focus back to the table and writes nothing.
    case 27:
        if (view.Grid)
            view.Grid->SetFocus();
        return;
    // Tab is swallowed; every other character goes to the type-ahead.
    case 9:
        return;
    default:
        TypeAheadInKindGrid(kindGrid, key);
    }
}

void TKindPickerClass::ApplyPlanKindByKey(TDrawGrid* kindGrid, TDataGrid& view, QChar key, const QString& text,
                                          const QString& kind)
{
    switch (key.unicode()) {
    case 13: {
        if (!view.Grid)
            return;
        GeneralUi().RefreshGrid(GridOf(view.Grid));
        OpenSumEditor(view, WriteKindIntoRow(view, view.Grid->Row(), TKindPickWay::Key, TKindPick{kind, text}),
                      false);
        return;
    }
    case 27:
        if (view.Grid)
            view.Grid->SetFocus();
        return;
    // On a plan's picker both Tab and space are swallowed, so a space never reaches the search
    // there.
    case 9:
    case 32:
        return;
    default:
        TypeAheadInKindGrid(kindGrid, key);
    }
}

void TKindPickerClass::ApplyKindByDoubleClick(TDrawGrid* kindGrid, TDataGrid& view)
{
    const TDataVidGrid* kinds = KindsOf(kindGrid);
    if (!kindGrid || !kinds || !view.Grid)
        return;
    GeneralUi().RefreshGrid(GridOf(view.Grid));
    int row;
    // In edit mode the edited row takes the pick. Otherwise it goes to the first row without a
    // name, or to the last grid row when there is none.
    if (FEditRecord) {
        row = view.Grid->Row();
    } else {
        row = GeneralClass().FindRowWithoutName(view);
        if (row < 0) {
            // The grid is refreshed again before its row count is read for the last row.
            GeneralUi().RefreshGrid(GridOf(view.Grid));
            row = view.GridRowCount() - 1;
        }
    }
    // The kind comes from the title row of the current column, the name from the current cell.
    const TKindPick pick{KindField(kinds, kindGrid->Col(), 0), KindField(kinds, kindGrid->Col(), kindGrid->Row())};
    OpenSumEditor(view, WriteKindIntoRow(view, row, TKindPickWay::DoubleClick, pick), false);
}

// ---------------------------------------------------------------------------
// Drag

void TKindPickerClass::DragKindToTable(TDrawGrid* kindGrid, int x, int y)
{
    const QPointF at(x, y);
    const bool withName = IsExpensePicker(kindGrid->Tag());
    // Any move that does not start the drag resets FPressPoint to the pointer. DragMoved therefore
    // compares consecutive positions, not the distance from the press. An expense picker also
    // needs a kind.
    if (FDraggedName.isEmpty() || (withName && FDraggedKind.isEmpty()) || !FArmed || !DragMoved(FPressPoint, at)) {
        FPressPoint = at;
        return;
    }
    TDataGrid* view = FedView(kindGrid);
    if (!view || !view->Grid)
        return;
    // Starting clears the marked grid and gives the table the focus and a repaint before the panel
    // appears.
    FMarkedGrid = nullptr;
    FDragging = true;
    view->Grid->SetFocus();
    view->Repaint();

    QWidget* window = kindGrid->window();
    // The panel is rebuilt only when missing or parented to another window; the label is its child
    // and goes with it.
    if (!FDragPanel || FDragPanel->parentWidget() != window) {
        delete FDragPanel;
        FDragPanel = new QFrame(window);
        FDragPanel->setFrameShape(QFrame::Box);
        FDragPanel->setAutoFillBackground(true);
        FDragLabel = new TLabelW(FDragPanel);
        FDragLabel->move(2, 2);
    }
    const QFontMetrics fm(window->font());
    // A '0' advance per character plus the margin. For example, 8 px digits, a 10-character name
    // and a 20 px margin give a 100 px label in a 104 px panel.
    const int width = fm.horizontalAdvance(u'0') * int(FDraggedName.size()) + DragTextMargin();
    FDragLabel->SetTextW(FDraggedName);
    FDragLabel->resize(width, fm.height());
    FDragPanel->resize(width + 4, fm.height() + 4);
    const QPoint pointer = window->mapFromGlobal(kindGrid->Viewport()->mapToGlobal(QPoint(x, y)));
    // 14 px above the pointer, the same offset the move handler keeps.
    FDragPanel->move(pointer.x(), pointer.y() - 14);
    FDragPanel->raise();
    FDragPanel->show();
}

void TKindPickerClass::FinishDrag(TDrawGrid* kindGrid)
{
    FDragging = false;
    FArmed = false;
    if (!FDragPanel)
        return;
    // The drop point is the panel's top-left corner in global coordinates, read before hiding it.
    const QPoint corner = FDragPanel->mapToGlobal(QPoint(0, 0));
    FDragPanel->hide();
    TDataGrid* view = FedView(kindGrid);
    TDrawGrid* grid = view ? GridOf(view->Grid) : nullptr;
    if (!grid)
        return;
    // A corner outside the fed table's grid writes nothing; the panel is already hidden.
    if (!QRect(grid->mapToGlobal(QPoint(0, 0)), grid->size()).contains(corner))
        return;
    grid->SetFocus();
    GeneralUi().RefreshGrid(grid);
    // A drop always targets the last grid row.
    const int row = view->GridRowCount() - 1;
    OpenSumEditor(*view, WriteKindIntoRow(*view, row, TKindPickWay::Drop, TKindPick{FDraggedKind, FDraggedName}),
                  false);
}

// ---------------------------------------------------------------------------
// Titles and sorting

void TKindPickerClass::KindTitleMouseDown(TDrawGrid* kindGrid, TMouseButton button, int col, int row, int y)
{
    TDataVidGrid* kinds = KindsOf(kindGrid);
    // Only a left press on the title row of an existing kind column can sort.
    if (button != mbLeft || row != 0 || !kinds || !kinds->Table || col < 0 || col >= kinds->Table->RowCount())
        return;
    // That press drags the border to the table above.
    if (KindGridsHost().InBorderZone(kindGrid, y))
        return;
    // The clicked kind table becomes the current kind view before it is sorted and saved.
    UseSharedKinds(kinds);
    KindTitleClick(*kinds, col);
}

void TKindPickerClass::KindTitleClick(TDataVidGrid& kinds, int col)
{
    if (!kinds.Table || col < 0 || col >= kinds.Table->RowCount())
        return;
    // Each sort is saved at once, and the repaint reaches every grid of this kind table.
    MenuClass().ToggleSortDirection(kinds, col, false);
    SaveLoadBase().SaveKindTable(kinds);
    RepaintKindGrids(kinds);
}

// ---------------------------------------------------------------------------
// Type-ahead

void TKindPickerClass::TypeAheadInKindGrid(TDrawGrid* kindGrid, QChar key)
{
    TDataVidGrid* kinds = KindsOf(kindGrid);
    if (!kinds || !kinds->Table)
        return;
    const int kind = kindGrid->Col();
    if (kind < 0 || kind >= kinds->Table->RowCount())
        return;
    // The names ascending; a kind already in that order is left as it is
    // (sorting it again would change nothing but cost a rewrite per key).
    if (kinds->SortColumn != kind || kinds->SortDirection != 1 || !NamesSortedAscending(kinds->Table.get(), kind)) {
        MenuClass().ToggleSortDirection(*kinds, kind, true);
        RepaintKindGrids(*kinds);
    }

    // Keeps KindGridSelectCell from ending the search while this routine moves the selection
    // itself.
    FSelectingMatch = true;
    // On a miss the character is not kept. The hint goes, the selection returns to the kind's
    // first name at the top, and the earlier match state is republished.
    if (!TypeAheadKey(FTypeAhead, key, kinds->Table.get(), kind)) {
        HideHint();
        GeneralUi().SelectCell(kindGrid, 1, kind);
        kindGrid->SetTopRow(1);
        PublishMatch(FTypeAhead.Shown, FTypeAhead.Found, FTypeAhead.Prefix);
        kindGrid->InvalidateGrid();
    } else {
        // On a hit the matched cell is selected and announced as a cell change. The prefix is then
        // shown in the hint at the viewport's lower right.
        PublishMatch(true, FTypeAhead.Found, FTypeAhead.Prefix);
        GeneralUi().SelectCell(kindGrid, FTypeAhead.Found.y(), FTypeAhead.Found.x());
        GeneralUi().CellChanged(kindGrid);
        kindGrid->InvalidateGrid();
        ShowHint(kindGrid, FTypeAhead.Prefix);
    }
    FSelectingMatch = false;
}

void TKindPickerClass::ClearTypeAhead(TDrawGrid* kindGrid)
{
    // Repaint only when a match was shown, so leaving an idle picker costs no redraw.
    const bool shown = FTypeAhead.Shown;
    FTypeAhead.Clear();
    PublishMatch(false, FTypeAhead.Found, QString());
    HideHint();
    if (shown && kindGrid)
        kindGrid->InvalidateGrid();
}

void TKindPickerClass::ShowHint(TDrawGrid* kindGrid, const QString& text)
{
    QWidget* parent = kindGrid->Viewport();
    // One label serves all pickers, so it is recreated whenever its parent is not this grid's
    // viewport.
    if (!FHint || FHint->parentWidget() != parent) {
        delete FHint;
        FHint = new TLabelW(parent);
        FHint->SetParentColor(false);
        FHint->SetColor(clInfoBk);
        FHint->SetFontColor(clInfoText);
    }
    FHint->SetTextW(text);
    FHint->AdjustSize();
    // Lower-right corner with a 2 px gap, clamped to 0 when the text is wider or taller than the
    // viewport.
    FHint->move(std::max(0, parent->width() - FHint->width() - 2), std::max(0, parent->height() - FHint->height() - 2));
    FHint->raise();
    FHint->show();
}

void TKindPickerClass::HideHint()
{
    if (FHint) {
        FHint->SetTextW(QString());
        FHint->hide();
    }
}

// ---------------------------------------------------------------------------

TKindPickerClass& KindPickerClass()
{
    // Using the unit before KindPickerUnit_Initialize trips the assertion.
    KD_ASSERT(GKindPicker != nullptr, "KindPickerUnit is not started");
    return *GKindPicker;
}

void KindPickerUnit_Initialize()
{
    // Only the first start creates the instance; nested starts just count.
    if (GKindPickerStarts++ == 0)
        GKindPicker = new TKindPickerClass();
}

void KindPickerUnit_Finalize()
{
    // A finalize at count zero does nothing; the one that brings the count to zero deletes the
    // instance.
    if (GKindPickerStarts > 0 && --GKindPickerStarts == 0) {
        delete GKindPicker;
        GKindPicker = nullptr;
    }
}
