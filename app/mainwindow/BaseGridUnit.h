#pragma once
// BaseGridUnit: TBaseGridClass, the bases page's tab control TabBase (0
// expense kinds, 1 income kinds, 2 purses and transfers, 3 users) and the
// two kind grids of its first tabs (Tags -10 and -11).
//
// What the page guarantees:
// - A kind grid shows its kind table transposed (a column per kind, its
//   names below) with one empty row to type a new name into. Names are
//   edited in place: Enter or a double click opens the editor on the cell,
//   typing opens it only on a name or on the first empty cell under a
//   kind's last name; Delete deletes a name after asking. A click on a
//   title sorts that kind's names.
// - The shared kind record (the state object's current kind view) is the
//   record of the kind tab on show, so the commit, Delete and the popups
//   act on the kinds shown.
// - Leaving a kind tab writes both kind tables and brings the pickers
//   beside the tables up to date; while the tab switches an open editor
//   writes nothing.
//
// The program state is reached through a few adapter routines in
// BaseGridUnit.cpp; the rest of the main window through IKindGridsHost.
// Needs KindPickerUnit started (a title click sorts as on the pickers).

#include "KindLogic.h"
#include "vclControls.h"

#include <set>

class QString;
class TDataVidGrid;
class TDrawGrid;
class TTabControl;

class TBaseGridClass {
public:
    // -- set-up ---------------------------------------------------------------------
    // A panel on tabBase carrying the record's grid (Tag tag), shown or not;
    // the record gets the grid, the panel and its file name. incomeFlag: 0
    // expense kinds, 1 income kinds.
    TDrawGrid* SetupKindGrid(TTabControl* tabBase, TDataVidGrid& record, int incomeFlag, int tag, bool visible,
                             const QString& fileName);
    // Both kind grids, the tab control's events; the expense kinds become the
    // shared record. The state object's TabBase is tabBase from then on.
    void SetupKindGrids(TTabControl* tabBase, TDataVidGrid& expenses, TDataVidGrid& incomes);
    // TabBase fills its parent, the kind panels its display area, the kind
    // grids their panels with equal column widths. Nothing before the set-up.
    void LayoutBasesPage(TTabControl* tabBase, TDataVidGrid& expenses, TDataVidGrid& incomes);
    // The same for the state object's tab control and kind records.
    void LayoutBasesPage();
    // Equal widths for the kind grid's columns over its panel.
    void FitGridColumns(TDataVidGrid& kinds, TTabControl* tabBase);

    // -- tabs -----------------------------------------------------------------------
    void ShowBasesTab(int tab);
    // TabBase's OnChanging (the tab being left) and OnChange (the tab shown).
    void BasesTabChanging(int tab);
    void BasesTabChange(int tab);

    // -- grid handlers --------------------------------------------------------------
    void KindGridKeyDown(TDrawGrid* grid, int& key);
    void KindGridEnter(TDrawGrid* grid);
    void KindGridKeyPress(TDrawGrid* grid, QChar& key);
    void KindKeyPress(int tag, QChar key);
    void KindGridDblClick(TDrawGrid* grid);
    void KindGridMouseDown(TDrawGrid* grid, TMouseButton button, int x, int y);
    void KindGridSelectCell(int col, int row, bool& canSelect);

private:
    // Main pages whose purse tab was shown once (its grids start on their last row).
    std::set<int> FPagesDone;
};

// The panel a kind grid of the bases page stands on (the grid's parent,
// which SetupKindGrid made); nullptr without a grid.
QWidget* KindGridPanel(const TDataVidGrid& kinds);

// The global instance (asserts when the unit has not started).
TBaseGridClass& BaseGridClass();

// Counted unit start-up.
void BaseGridUnit_Initialize();
void BaseGridUnit_Finalize();
