/*
 * Builds the two kind grids of the bases page, lays them out, switches the page's four tabs and
 * handles the kind grids' keys, mouse, entry and selection. SetupKindGrids makes both grids
 * through SetupKindGrid and hooks the tab control to BasesTabChanging (the tab being left) and
 * then BasesTabChange (the tab shown), which calls ShowBasesTab and ends with LayoutBasesPage and
 * FitGridColumns. The program state is read and written only through the small adapters in the
 * anonymous namespace. The shared kind record, switched whenever a kind tab is shown, decides
 * which grid the Delete key, mouse and popup handlers act on. One global instance exists between
 * the counted start and finish calls.
 */
#include "BaseGridUnit.h"

#include "KindGridsHost.h"
#include "KindLogic.h"
#include "KindPickerUnit.h"
#include "RashodGridUnit.h"

#include "FilterFormUnit.h"

#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "SaveLoadBase.h"

#include "vclColors.h"
#include "vclGrids.h"
#include "wpExceptions.h"

#include <QCheckBox>
#include <QCursor>
#include <QFrame>
#include <QLineEdit>
#include <QStackedWidget>

namespace {

// The single instance: made by the first BaseGridUnit_Initialize and deleted when the count of
// starts falls back to zero.
TBaseGridClass* GBaseGrid = nullptr;
int GBaseGridStarts = 0;

// -- the program state (every use of the state object by this unit) -------------------

TDataVidGrid& ExpenseKinds()
{
    return MyType().VidRashodView;
}

TDataVidGrid& IncomeKinds()
{
    return MyType().VidDohodView;
}

// The shared kind record: the record of the kind tab on show.
TDataVidGrid* SharedKinds()
{
    return MyType().CurrentVidView();
}

void UseSharedKinds(TDataVidGrid& kinds)
{
    MyType().SwitchCurrentVidView(&kinds);
}

TTabControl* StateTabBase()
{
    return MyTypeUi().TabBase;
}

void PublishTabBase(TTabControl* tabBase)
{
    MyTypeUi().TabBase = tabBase;
}

int GridRowHeight()
{
    return MyTypeUi().GridRowHeight;
}

int ColumnAllowance()
{
    return MyTypeUi().LayoutMargin;
}

// Falls back to PageBase when no notebook has been registered, so the focus rule in ShowBasesTab
// then treats the bases page as shown.
int MainPage()
{
    const QStackedWidget* notebook = MyTypeUi().MainNotebook;
    return notebook ? notebook->currentIndex() : PageBase;
}

TDataGrid& PurseView()
{
    return MyType().PurseView;
}

TDataGrid& TransferView()
{
    return MyType().TransferView;
}

TDataGrid& UserView()
{
    return MyType().UserView;
}

TDataGrid* CurrentTable()
{
    return MyType().CurrentView();
}

void ShowTable(TDataGrid& view)
{
    MyType().SwitchCurrentView(&view);
}

void RememberClickedCell(QPoint cell)
{
    MyTypeUi().MouseCell = cell;
}

int ClickedRow()
{
    return MyTypeUi().MouseCell.y();
}

void SetPopupGrid(TDrawGrid* grid)
{
    MyTypeUi().PopupGrid = grid;
}

// The kind the name dialog renames when it opens from a title's popup; -1:
// the grid's current column.
void RecordKindColumn(int col)
{
    MyType().HelperIndex = col;
}

bool SearchMarksShown()
{
    return MyType().SearchActive;
}

void ResetSearchControls()
{
    TMyTypeUi& ui = MyTypeUi();
    if (ui.WholeCheckBox)
        ui.WholeCheckBox->setChecked(false);
    if (ui.RegisterCheckBox)
        ui.RegisterCheckBox->setChecked(false);
    if (ui.SearchEdit)
        ui.SearchEdit->clear();
}

// ---------------------------------------------------------------------------------------

void ClearSearchMarks()
{
    // Does nothing when no filter form exists.
    if (TFilterForm* form = FilterForm())
        form->ClearSearchHighlight();
}

// The panel a grid of the purse tab or the users tab stands on.
QWidget* PanelOf(const TDataGrid& view)
{
    // nullptr when the view has no grid yet, which SetShown then skips.
    const TDrawGrid* grid = GridOf(view.Grid);
    return grid ? grid->parentWidget() : nullptr;
}

void SetShown(QWidget* w, bool shown)
{
    if (w)
        w->setVisible(shown);
}

} // namespace

QWidget* KindGridPanel(const TDataVidGrid& kinds)
{
    const TDrawGrid* grid = GridOf(kinds.Grid);
    return grid ? grid->parentWidget() : nullptr;
}

// ---------------------------------------------------------------------------
// Set-up

TDrawGrid* TBaseGridClass::SetupKindGrid(TTabControl* tabBase, TDataVidGrid& record, int incomeFlag, int tag,
                                         bool visible, const QString& fileName)
{
    (void)incomeFlag;  // the Tag tells the two records apart
    // Without a tab control nothing is built and the record keeps no grid; later code checks
    // GridOf before use.
    if (!tabBase)
        return nullptr;
    const QRect display = tabBase->DisplayRect();
    QFrame* panel = new QFrame(tabBase);
    // The panel starts at the display area's top-left, 3 pixels narrower than the tab control and
    // ending 20 pixels above its bottom; std::max keeps both sizes at least 1 for a tab control
    // not yet sized. Example: a 400x300 tab with display top 24 gives a 397x256 panel.
    panel->setGeometry(display.left(), display.top(), std::max(1, tabBase->width() - 3),
                       std::max(1, tabBase->height() - display.top() - 20));
    panel->setVisible(visible);

    TDrawGrid* grid = new TDrawGrid(panel);
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    if (GridRowHeight() > 0)
        grid->SetDefaultRowHeight(GridRowHeight());
    grid->SetFixedColor(ToQColor(clGradientInactiveCaption));
    grid->SetOptions(DefaultGridOptions | goColSizing);
    grid->SetTabStop(false);
    grid->SetScrollBars(ssBoth);
    grid->setGeometry(0, 0, panel->width(), panel->height());
    grid->SetTag(tag);

    // The handlers hold a QPointer, so an event arriving after the grid is gone passes nullptr,
    // which each handler checks.
    QPointer<TDrawGrid> g(grid);
    grid->OnKeyPress = [this, g](QObject*, QChar& key) { KindGridKeyPress(g, key); };
    // Cells are not painted while the load state suspends drawing; otherwise GeneralUi draws them.
    grid->OnDrawCell = [](TDrawGrid* sender, QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState) {
        if (!LoadState().DrawingSuspended)
            GeneralUi().DrawCell(sender, canvas, col, false, row, rect);
    };
    grid->OnDblClick = [this, g](QObject*) { KindGridDblClick(g); };
    grid->OnMouseDown = [this, g](QObject*, TMouseButton button, TShiftState, int x, int y) {
        KindGridMouseDown(g, button, x, y);
    };
    grid->OnSelectCell = [this](TDrawGrid*, int col, int row, bool& can) { KindGridSelectCell(col, row, can); };
    grid->OnEnter = [this, g](QObject*) { KindGridEnter(g); };
    // The wheel closes the open editor (its commit goes to its own cell)
    // and gives the grid the focus before the grid moves.
    const auto wheel = [](QObject* sender, TShiftState shift, const QPoint& pos, bool& handled) {
        RashodGridClass().GridMouseWheel(sender, shift, pos, handled);
    };
    grid->OnMouseWheelDown = wheel;
    grid->OnMouseWheelUp = wheel;

    // The record now owns the grid link, its file name and a sort state reset to column 0 with
    // direction 1.
    record.Grid = LinkGrid(grid);
    record.FileName = fileName;
    record.SortColumn = 0;
    record.SortDirection = 1;
    // The names so far, and the empty row a new name is typed into.
    const TKindGridSize size = KindGridSize(record.Table.get(), true);
    record.SetGridColCount(size.Cols);
    record.SetGridRowCount(size.Rows);
    return grid;
}

void TBaseGridClass::SetupKindGrids(TTabControl* tabBase, TDataVidGrid& expenses, TDataVidGrid& incomes)
{
    if (!tabBase)
        return;
    // Published first, so StateTabBase returns this control to every handler wired below.
    PublishTabBase(tabBase);
    // The expense grid starts visible and the income grid hidden, matching tab 0 on show.
    SetupKindGrid(tabBase, expenses, 0, TagBaseVidRashod, true, QStringLiteral("vidrashod"));
    SetupKindGrid(tabBase, incomes, 1, TagBaseVidDohod, false, QStringLiteral("viddohod"));
    QPointer<TTabControl> tabs(tabBase);
    tabBase->OnChange = [this, tabs](QObject*) {
        if (tabs)
            BasesTabChange(tabs->TabIndex());
    };
    tabBase->OnChanging = [this, tabs](QObject*, bool&) {
        if (tabs)
            BasesTabChanging(tabs->TabIndex());
    };
    // The expense record becomes the shared one, matching the visible grid.
    UseSharedKinds(expenses);
    // A record whose grid was not made gets no OnKeyDown handler.
    for (TDataVidGrid* kinds : {&expenses, &incomes}) {
        TDrawGrid* grid = GridOf(kinds->Grid);
        if (!grid)
            continue;
        QPointer<TDrawGrid> g(grid);
        grid->OnKeyDown = [this, g](QObject*, int& key, TShiftState) { KindGridKeyDown(g, key); };
    }
}

void TBaseGridClass::LayoutBasesPage(TTabControl* tabBase, TDataVidGrid& expenses, TDataVidGrid& incomes)
{
    const TDataVidGrid* shared = SharedKinds();
    // Returns until the set-up has given the shared record a grid.
    if (!tabBase || !shared || !shared->Grid)
        return;
    if (QWidget* parent = tabBase->parentWidget())
        tabBase->setGeometry(0, 0, parent->width(), parent->height());
    const QRect display = tabBase->DisplayRect();
    // Both panels take the display area, including the hidden one, so a later tab switch needs no
    // extra sizing.
    for (TDataVidGrid* kinds : {&expenses, &incomes}) {
        if (QWidget* panel = KindGridPanel(*kinds))
            panel->setGeometry(display);
        FitGridColumns(*kinds, tabBase);
    }
}

void TBaseGridClass::LayoutBasesPage()
{
    LayoutBasesPage(StateTabBase(), ExpenseKinds(), IncomeKinds());
}

void TBaseGridClass::FitGridColumns(TDataVidGrid& kinds, TTabControl* tabBase)
{
    TDrawGrid* grid = GridOf(kinds.Grid);
    if (!grid)
        return;
    if (QWidget* panel = KindGridPanel(kinds)) {
        if (tabBase)
            panel->resize(tabBase->DisplayRect().width(), panel->height());
        grid->setGeometry(0, 0, panel->width(), panel->height());
    }
    // The grid lines take their share, so equal columns fill the width
    // without a horizontal scroll bar.
    const int width = KindColumnWidth(grid->ClientWidth() - grid->ColCount() * grid->GridLineWidth(),
                                      ColumnAllowance(), grid->ColCount());
    for (int c = 0; c < grid->ColCount(); ++c)
        grid->SetColWidths(c, width);
}

// ---------------------------------------------------------------------------
// Tabs

void TBaseGridClass::ShowBasesTab(int tab)
{
    TDataVidGrid& expenses = ExpenseKinds();
    TDataVidGrid& incomes = IncomeKinds();
    QWidget* pursePanel = PanelOf(PurseView());
    QWidget* usersPanel = PanelOf(UserView());
    // Tabs 0 and 1 show a kind grid and switch the shared record to it; tabs 2 and 3 show the
    // purse or the users table and hide both kind panels. Any other index changes nothing.
    switch (tab) {
    case 0:
    case 1: {
        TDataVidGrid& shown = tab == 0 ? expenses : incomes;
        TDataVidGrid& hidden = tab == 0 ? incomes : expenses;
        UseSharedKinds(shown);
        SetShown(KindGridPanel(shown), true);
        SetShown(KindGridPanel(hidden), false);
        SetShown(pursePanel, false);
        SetShown(usersPanel, false);
        break;
    }
    case 2:
    case 3: {
        TDataGrid& view = tab == 2 ? PurseView() : UserView();
        SetShown(tab == 2 ? pursePanel : usersPanel, true);
        ShowTable(view);
        GeneralUi().LayoutTablePage(view);
        if (TDrawGrid* grid = GridOf(view.Grid)) {
            grid->show();
            // The grid takes the focus only while the bases page is the notebook's page, so a tab
            // change on another page does not pull the focus away.
            if (MainPage() == PageBase)
                grid->SetFocus();
        }
        SetShown(KindGridPanel(expenses), false);
        SetShown(KindGridPanel(incomes), false);
        SetShown(tab == 2 ? usersPanel : pursePanel, false);
        break;
    }
    default:
        break;
    }
}

void TBaseGridClass::BasesTabChanging(int tab)
{
    // An editor hidden by the switch writes nothing.
    KindGridsHost().SetEditingSuspended(true);
    // Editing stays suspended until the end of BasesTabChange, so that call must follow this one
    // or the editors remain blocked.
    GeneralUi().HideEditors();
    switch (tab) {
    case 0:
    case 1:
        // The names edited here show beside the tables at once.
        SaveLoadBase().SaveKindTables();
        KindPickerClass().SyncAllKindGrids();
        break;
    case 2:
        // On leaving tab 2 both the purse view and the current view are redrawn when the current
        // one is the transfer or the purse table; for the purse table itself that means two
        // redraws.
        if (TDataGrid* view = CurrentTable(); view && (view->Tag == TagTransfer || view->Tag == TagPurse)) {
            GeneralClass().RedrawTable(PurseView());
            GeneralClass().RedrawTable(*view);
        }
        break;
    default:
        break;
    }
}

void TBaseGridClass::BasesTabChange(int tab)
{
    // The tab's commands and the grid it enters: the tool bar laid out once.
    TToolBarHold hold;
    IKindGridsHost& host = KindGridsHost();
    ClearSearchMarks();
    host.SetEditingSuspended(true);
    ShowBasesTab(tab);
    GeneralUi().UpdateCommandsForPage(MainPage());
    if (tab == 2 || tab == 3) {
        // insert(...).second is true only the first time for each main page, so the purse and
        // transfer grids jump to their last row once per page.
        if (tab == 2 && FPagesDone.insert(MainPage()).second) {
            GeneralUi().SelectLastRowStart(GridOf(PurseView().Grid));
            GeneralUi().SelectLastRowStart(GridOf(TransferView().Grid));
        }
        host.ArrangeBasesPage(tab);
        if (TDataGrid* view = CurrentTable())
            GeneralUi().RefreshGrid(GridOf(view->Grid));
        host.LayoutPurseBasesPage();
    } else {
        host.ArrangeBasesPage(tab);
    }
    // Editing is allowed again only after the tab has been shown and arranged.
    host.SetEditingSuspended(false);
    GeneralUi().AlignPanelToNotebook();
    host.RelayoutPurses();
    GeneralUi().ArrangeRecordButtons();
    // Comes last, so the kind grids are fitted after the panel and notebook have their final
    // sizes.
    LayoutBasesPage();
}

// ---------------------------------------------------------------------------
// Grid handlers

void TBaseGridClass::KindGridKeyDown(TDrawGrid* grid, int& key)
{
    TDataVidGrid* shared = SharedKinds();
    // Delete acts only on the grid of the shared record, that is, the kind tab on show.
    if (key == VK_DELETE && grid && shared && GridOf(shared->Grid) == grid)
        GeneralClass().DeleteKindCellConfirmed(*shared, grid->Col(), grid->Row());
}

void TBaseGridClass::KindGridEnter(TDrawGrid* grid)
{
    // Entering a kind grid always clears the picker's marked grid and the search controls; the
    // search marks are cleared and the grid repainted only when marks are shown.
    KindPickerClass().SetMarkedGrid(nullptr);
    if (SearchMarksShown()) {
        ClearSearchMarks();
        if (grid)
            grid->InvalidateGrid();
    }
    ResetSearchControls();
}

void TBaseGridClass::KindGridKeyPress(TDrawGrid* grid, QChar& key)
{
    if (grid)
        KindKeyPress(grid->Tag(), key);
}

void TBaseGridClass::KindKeyPress(int tag, QChar key)
{
    if (!IsKindTag(tag))
        return;
    // Backspace, Tab, Escape and Space are ignored; Enter opens the editor with the cell's text,
    // and any other character opens it with that character as the starting text.
    switch (key.unicode()) {
    case 8:
    case 9:
    case 27:
    case 32:
        return;
    case 13:
        GeneralUi().StartCellEdit(tag, false, QString());
        return;
    default:
        // Only a name, or the first empty cell under a kind's last name
        // (StartCellEdit asks IsNextCellToFill), takes a typed character.
        GeneralUi().StartCellEdit(tag, false, QString(key));
    }
}

void TBaseGridClass::KindGridDblClick(TDrawGrid* grid)
{
    // Row 0 holds the titles, so a double click there opens no editor.
    if (grid && ClickedRow() > 0)
        GeneralUi().StartCellEdit(grid->Tag(), false, QString());
}

void TBaseGridClass::KindGridMouseDown(TDrawGrid* grid, TMouseButton button, int x, int y)
{
    TDataVidGrid* shared = SharedKinds();
    if (!grid || !shared)
        return;
    int col = -1, row = -1;
    grid->MouseToCell(x, y, col, row);
    if (button == mbLeft) {
        // A left click counts only on the shared record's grid. It stores the cell for the
        // double-click test, and on the title row it sorts that kind.
        if (GridOf(shared->Grid) != grid)
            return;
        RememberClickedCell(QPoint(col, row));
        if (row == 0)
            KindPickerClass().KindTitleClick(*shared, col);
        return;
    }
    // Only a right click on a cell goes on; on tabs other than 0 the title row has no popup, and
    // neither has a blank cell.
    if (button != mbRight || col < 0 || row < 0)
        return;
    const TTabControl* tabs = StateTabBase();
    const int tab = tabs ? tabs->TabIndex() : 0;
    if (tab != 0 && row == 0)
        return;
    if (!OperationsWithNumbers().IsNotBlank(GeneralClass().CellText(grid->Tag(), col, false, row)))
        return;
    // A data cell is selected first so the popup acts on it; a title leaves the selection as it
    // is.
    if (row > 0)
        GeneralUi().SelectCell(grid, row, col);
    SetPopupGrid(grid);
    // Only a title on tab 0 is a kind column; otherwise -1 makes the name dialog use the grid's
    // current column.
    const bool kindColumn = tab == 0 && row == 0;
    RecordKindColumn(kindColumn ? col : -1);
    KindGridsHost().PopupKindMenu(grid, kindColumn, QCursor::pos());
}

void TBaseGridClass::KindGridSelectCell(int col, int row, bool& canSelect)
{
    (void)canSelect;
    // canSelect is left unchanged, so every cell can be selected; moving only cancels the record
    // edit mode.
    GeneralUi().CancelEditRecordMode(col, row);
}

// ---------------------------------------------------------------------------

TBaseGridClass& BaseGridClass()
{
    KD_ASSERT(GBaseGrid != nullptr, "BaseGridUnit is not started");
    return *GBaseGrid;
}

void BaseGridUnit_Initialize()
{
    // Nested starts share one instance; BaseGridUnit_Finalize deletes it when the count reaches
    // zero and ignores calls once the count is already zero.
    if (GBaseGridStarts++ == 0)
        GBaseGrid = new TBaseGridClass();
}

void BaseGridUnit_Finalize()
{
    if (GBaseGridStarts > 0 && --GBaseGridStarts == 0) {
        delete GBaseGrid;
        GBaseGrid = nullptr;
    }
}
