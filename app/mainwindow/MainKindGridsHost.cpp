/*
 * Connects the main window's operation grids, kind pickers, cell editors and bases-page kind grids
 * to their units, and implements the host that those units call back into. MainWindowGrids gathers
 * the grids the form holds, plus the purse, user and transfer grids from the state object's views,
 * into one TOperationGrids. SetupMainTableGrids and AttachMainWindowGrids run as steps of window
 * creation. The hooks installed there hold a guarded pointer to the form. The host installs itself
 * when constructed and puts the previous host back when destroyed, and a counted start-up keeps a
 * single instance. Most host methods look up the main window on each call and forward to the
 * purse, grid or menu units.
 */
#include "MainKindGridsHost.h"

#include "BaseGridUnit.h"
#include "Dantrel.h"
#include "EditUnit.h"
#include "KindPickerUnit.h"
#include "MainBtnPanelUnit.h"
#include "MainMenuUnit.h"

#include "CellCommit.h"
#include "DolgUnit.h"
#include "KindLogic.h"
#include "PursePage.h"
#include "PurseUnit.h"

#include "CellPaint.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"

#include "LabelW.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QMenu>
#include <QStackedWidget>

namespace {

// The only host of the counted start-up. It is null before the first Initialize and after the last
// matching Finalize.
TMainKindGridsHost* GHost = nullptr;
// The number of Initialize calls not yet matched by a Finalize.
int GHostStarts = 0;

int ShownPage(const THestovarForm& form)
{
    // -1 when the notebook does not exist, so a comparison with any page index fails.
    return form.MainNotebook ? form.MainNotebook->currentIndex() : -1;
}

TBasesMetrics BasesMetrics(const THestovarForm& form)
{
    // As the window's own bases layout: the transfer caption as high as the
    // page caption.
    const QWidget* page = form.Pages[PageBase];
    // A missing bases page or caption panel is counted as height 0.
    return ProgramBasesMetrics(page ? page->height() : 0, form.NameGridPanel ? form.NameGridPanel->height() : 0);
}

// Whether a pick wrote the column the view is sorted by.
bool PickWroteSortColumn(const TDataGrid& view)
{
    // The pick plan for the view's tag says which columns a pick writes. An invalid plan means a
    // pick writes none, so no re-sort is needed.
    const TKindPickPlan plan = KindPickPlan(view.Tag);
    const int sort = view.SortColumn;
    if (!plan.Valid)
        return false;
    // The kind column, the text column and the last column are always checked first, whatever the
    // plan's period setting.
    if (sort == plan.KindCol || sort == plan.TextCol || sort == view.ColCount() - 1)
        return true;
    // With a period, sorting by its two columns counts. For example, with PeriodCol 3, a sort on
    // column 3 or 4 gives true and the date column is not checked.
    if (plan.PeriodCol >= 0)
        return sort == plan.PeriodCol || sort == plan.PeriodCol + 1;
    return sort == view.DateCol;
}

} // namespace

TOperationGrids MainWindowGrids(THestovarForm& form)
{
    TOperationGrids g;
    TMyType& my = MyType();
    g.Rashod = form.RashodGrid;
    g.Dohod = form.DohodGrid;
    g.Dolg = form.DolgGrid;
    g.Plan = form.PlanGrid;
    g.PlanDohod = form.PlanDohodGrid;
    g.VidRashod = form.VidRashodGrid;
    g.VidDohod = form.VidDohodGrid;
    g.VidPlan = form.VidPlanGrid;
    g.VidPlanDohod = form.VidPlanDohodGrid;
    g.VozvratDolg = form.VozvratDolgGrid;
    g.TabPlan = form.TabPlan;
    g.BaseVidRashod = form.BaseVidRashodGrid;
    g.BaseVidDohod = form.BaseVidDohodGrid;
    // These three grids belong to views held in the state object, not to the form.
    g.Purse = GridOf(my.PurseView.Grid);
    g.User = GridOf(my.UserView.Grid);
    g.Transfer = GridOf(my.TransferView.Grid);
    g.MainForm = &form;
    return g;
}

void SetupMainTableGrids(THestovarForm& form)
{
    TMyType& my = MyType();
    const struct {
        TDataGrid* View;
        TDrawGrid* Grid;
        int Tag;
    } grids[] = {{&my.RashodView, form.RashodGrid, TagRashod},
                 {&my.DohodView, form.DohodGrid, TagDohod},
                 {&my.DolgView, form.DolgGrid, TagDolg},
                 {&my.PlanView, form.PlanGrid, TagPlan},
                 {&my.PlanDohodView, form.PlanDohodGrid, TagPlanDohod}};
    // Each of the five tables is set up with the layout for its tag. Column sizing and thumb
    // tracking are then added to the options the grid has after that setup.
    for (const auto& [view, grid, tag] : grids) {
        RashodGridClass().SetupTableGrid(*view, grid, LayoutByTag(tag));
        grid->SetOptions(grid->Options() | goColSizing | goThumbTracking);
    }
}

void AttachMainWindowGrids(THestovarForm& form)
{
    TMyType& my = MyType();
    TRashodGridClass& rashod = RashodGridClass();
    TOperationGridHooks& hooks = rashod.Hooks;
    // The hooks keep a guarded pointer. Once the form is destroyed it reads null and the caption
    // hook does nothing.
    QPointer<THestovarForm> f(&form);
    hooks.SetPageCaption = [f](const QString& caption) {
        if (f)
            f->NameGridLabel->SetTextW(caption);
    };
    // The Sort menu follows the table on show; the grids' popup its cell.
    hooks.RebuildSortMenu = [] {
        if (TMainMenuClass* menus = MainMenu())
            menus->RebuildSortMenu();
    };
    hooks.PrepareGridPopup = [](TDrawGrid* grid, int row) {
        if (TMainMenuClass* menus = MainMenu())
            menus->PrepareGridPopup(grid, false, row);
    };
    // This hook always lays out the lower panel for the plans page.
    hooks.LayoutLowerPanel = [] { MainBtnPanelClass().LayoutLowerPanel(PagePlan); };
    hooks.AttachKindGrid = [](TDrawGrid* kindGrid) { KindPickerClass().AttachKindGrid(kindGrid, kindGrid->Tag()); };
    hooks.AttachRepaymentGrid = [](TDrawGrid* grid) { DolgClass().AttachRepaymentGridEvents(*grid); };
    // The kind title bar between a table and its picker moves with the border.
    rashod.BetweenPanel = form.NameVidGridPanel;
    rashod.CaptionPanel = form.NameGridPanel;

    rashod.AttachGridEvents(MainWindowGrids(form));
    // The plans tab: the panels and the kinds title bar go with the tab
    // before the tab's view, filter and totals are shown.
    if (form.TabPlan) {
        // The handler already set on the tab is kept and called afterwards, so the form's
        // ShowPlanTab arranges the panels before it runs.
        auto planChange = form.TabPlan->OnChange;
        form.TabPlan->OnChange = [f, planChange](QObject* sender) {
            if (f)
                f->ShowPlanTab(f->TabPlan->TabIndex());
            if (planChange)
                planChange(sender);
        };
    }
    EditClass().CreateCellEditors(&form);

    // The base grid unit creates the kind grids inside TabBase. Only after that can the form's
    // grid pointers and tab panels be read from the two views.
    BaseGridClass().SetupKindGrids(form.TabBase, my.VidRashodView, my.VidDohodView);
    form.BaseVidRashodGrid = GridOf(my.VidRashodView.Grid);
    form.BaseVidDohodGrid = GridOf(my.VidDohodView.Grid);
    form.BaseTabPanels[0] = KindGridPanel(my.VidRashodView);
    form.BaseTabPanels[1] = KindGridPanel(my.VidDohodView);
}

// ---------------------------------------------------------------------------

TMainKindGridsHost::TMainKindGridsHost() : FPrevious(SetKindGridsHost(this)) {}

TMainKindGridsHost::~TMainKindGridsHost()
{
    // Puts back whichever host was installed before this one, so installs and removals nest.
    SetKindGridsHost(FPrevious);
}

void TMainKindGridsHost::SetEditingSuspended(bool suspended)
{
    // The flag sits in the shared edit state, where the editors read it when they lose the focus.
    EditState().EditingSuspended = suspended;
}

// Returns the row where the written record ends up: gridRow, or the row ResortAfterEdit selected
// when it reports one. The grid is refreshed only when this view is the current one.
int TMainKindGridsHost::KindWrittenIntoRow(TDataGrid& view, int gridRow, bool resort)
{
    TCellCommit& commit = CellCommit();
    // A sum already in the row gets the default purse, as after typing it.
    commit.CommitTypedValue(view, view.SumCol, gridRow);
    GeneralClass().ShowTotals(&view);
    if (MyType().CurrentView() == &view)
        GeneralClass().RefreshGrid(view.Tag);
    int row = gridRow;
    if (resort && PickWroteSortColumn(view)) {
        // Example: a pick writes row 5 of a view sorted by its kind column, and the re-sort moves
        // the record to row 2, so 2 is returned. A negative result keeps 5.
        const int selected = commit.ResortAfterEdit(view, view.SortColumn, gridRow);
        if (selected >= 0)
            row = selected;
    }
    view.Repaint();
    return row;
}

double TMainKindGridsHost::RememberedPlanEnd(int tag)
{
    const TEditState& st = EditState();
    if (tag == TagPlan)
        return st.PlanEndDate;
    if (tag == TagPlanDohod)
        return st.PlanDohodEndDate;
    // Only the two plan tables remember an end date; any other tag gives 0.
    return 0;
}

void TMainKindGridsHost::ArrangeBasesPage(int tab)
{
    THestovarForm* form = HestovarForm();
    // When the bases page is not shown, no tab is arranged.
    if (form && ShownPage(*form) == PageBase)
        form->ShowBasesTab(tab);
}

void TMainKindGridsHost::LayoutPurseBasesPage()
{
    if (THestovarForm* form = HestovarForm())
        PurseClass().LayoutBasesPage(form->BasesPage, BasesMetrics(*form));
}

void TMainKindGridsHost::RelayoutPurses()
{
    THestovarForm* form = HestovarForm();
    if (!form)
        return;
    TMyType& my = MyType();
    PurseClass().RelayoutPurses(form->BasesPage, BasesMetrics(*form), my.PurseView, my.UserView, my.TransferView);
}

void TMainKindGridsHost::PopupKindMenu(TDrawGrid* grid, bool kindColumn, const QPoint& globalPos)
{
    ::PopupKindMenu(grid, kindColumn, globalPos);
}

void TMainKindGridsHost::PopupPickerMenu(TDrawGrid* grid, const QPoint& globalPos)
{
    ::PopupPickerMenu(grid, globalPos);
}

bool TMainKindGridsHost::InBorderZone(TDrawGrid* kindGrid, int y)
{
    // A null kind grid is never in the border zone. Otherwise only y is tested, by the grid unit's
    // static check.
    return kindGrid && TRashodGridClass::InBorderZone(y);
}

void TMainKindGridsHost::StartGridResize(TDrawGrid* kindGrid, int x, int y)
{
    RashodGridClass().StartGridResize(kindGrid, x, y);
}

void TMainKindGridsHost::TrackGridResize(TDrawGrid* kindGrid, int x, int y)
{
    (void)x;
    // Only the vertical position moves the border, so x is not passed on.
    RashodGridClass().TrackGridResize(kindGrid, y);
}

void TMainKindGridsHost::EndGridResize(TDrawGrid* kindGrid)
{
    (void)kindGrid;
    // A drag in progress holds the mouse and ends on its own release.
    if (!RashodGridClass().SplitterPanel())
        RashodGridClass().EndGridResize();
}

void MainKindGridsHost_Initialize()
{
    // Only the first call creates the host; later calls only count.
    if (GHostStarts++ == 0)
        GHost = new TMainKindGridsHost();
}

void MainKindGridsHost_Finalize()
{
    // A Finalize without a matching Initialize does nothing. Only the last one clears the handlers
    // and frees the host.
    if (GHostStarts > 0 && --GHostStarts == 0) {
        // The grid units end before the main window may be freed: a control
        // that loses the focus while the window goes must not reach them.
        if (THestovarForm* form = HestovarForm())
            for (QWidget* w : form->findChildren<QWidget*>())
                if (TControlEvents* events = TControlEvents::Find(w)) {
                    events->OnEnter() = nullptr;
                    events->OnExit() = nullptr;
                }
        delete GHost;
        GHost = nullptr;
    }
}
