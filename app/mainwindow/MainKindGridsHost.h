#pragma once
// MainKindGridsHost: the running program's side of the editing grids. It
// builds the main window's operation grids, kind pickers, cell editors and
// the bases page's kind grids through their units (TRashodGridClass,
// TKindPickerClass, TEditClass, TBaseGridClass) at the steps of the main
// window's creation, and answers what those units ask of the main window
// (IKindGridsHost, TOperationGridHooks).
//
// Guarantees:
//  - every table grid and kind grid of the main window carries its unit's
//    handlers, and the four shared cell editors exist once the window is
//    created, so a user edits through the one commit path (CellCommit);
//  - a kind pick follows the rules of a typed commit after its write: the
//    default purse, the totals, a new empty row once the key columns are
//    filled, and for an Enter pick the row re-sorted and re-selected;
//  - while editing is suspended (a tab of the bases page switching) an
//    editor losing the focus writes nothing;
//  - the host is installed for the session's lifetime (its unit start-up)
//    and puts back the one installed before.

#include "KindGridsHost.h"
#include "RashodGridUnit.h"

class THestovarForm;

// The grids of the main window as TRashodGridClass takes them.
TOperationGrids MainWindowGrids(THestovarForm& form);

// Creation step 9: the five operation grids set up on their view records.
void SetupMainTableGrids(THestovarForm& form);
// Creation step 11: the grid events (with the main window's hooks), the
// kind pickers, the cell editors and the bases page's kind grids.
void AttachMainWindowGrids(THestovarForm& form);

class TMainKindGridsHost : public IKindGridsHost {
public:
    TMainKindGridsHost();
    ~TMainKindGridsHost() override;
    TMainKindGridsHost(const TMainKindGridsHost&) = delete;
    TMainKindGridsHost& operator=(const TMainKindGridsHost&) = delete;

    void SetEditingSuspended(bool suspended) override;
    int KindWrittenIntoRow(TDataGrid& view, int gridRow, bool resort) override;
    double RememberedPlanEnd(int tag) override;

    void ArrangeBasesPage(int tab) override;
    void LayoutPurseBasesPage() override;
    void RelayoutPurses() override;

    void PopupKindMenu(TDrawGrid* grid, bool kindColumn, const QPoint& globalPos) override;
    void PopupPickerMenu(TDrawGrid* grid, const QPoint& globalPos) override;

    bool InBorderZone(TDrawGrid* kindGrid, int y) override;
    void StartGridResize(TDrawGrid* kindGrid, int x, int y) override;
    void TrackGridResize(TDrawGrid* kindGrid, int x, int y) override;
    void EndGridResize(TDrawGrid* kindGrid) override;

private:
    IKindGridsHost* FPrevious;
};

// Counted start-up: the running program's host installed (the session's
// unit list starts it after the grid units) and removed again.
void MainKindGridsHost_Initialize();
void MainKindGridsHost_Finalize();
