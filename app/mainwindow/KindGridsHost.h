#pragma once
// KindGridsHost: what the kind grids of the bases page and the kind pickers
// beside the tables need from the rest of the main window: the cell
// editors' commit, the lower panel, the purse tab's layout, the popup menus
// and the border between a table and its kind grid. Each unit that owns one
// of these fills it in; an unset host does nothing (a pick then neither
// re-sorts nor re-selects the row it wrote).

class QPoint;
class TDataGrid;
class TDrawGrid;

class IKindGridsHost {
public:
    virtual ~IKindGridsHost() = default;

    // -- the cell editors' commit ------------------------------------------------------
    // While set, an editor that loses the focus writes nothing (a tab switch
    // of the bases page hides the editors under it).
    virtual void SetEditingSuspended(bool suspended) { (void)suspended; }
    // A pick wrote the kind (and name) into grid row gridRow of the view: the
    // rules a typed commit follows after its write (with resort, the row
    // re-sorted as after a typed commit). Returns the grid row that shows the
    // row afterwards.
    virtual int KindWrittenIntoRow(TDataGrid& view, int gridRow, bool resort)
    {
        return (void)view, (void)resort, gridRow;
    }
    // The end date last typed into a plan of this Tag (4 or 40), a day
    // serial; 0 when none.
    virtual double RememberedPlanEnd(int tag) { return (void)tag, 0.0; }

    // -- the main window around the bases page -------------------------------------------
    // Tabs 0-1: the lower panel under the notebook with only its search
    // group; tabs 2-3: the lower panel hidden and the notebook at its full
    // height. TabBase stands at the notebook's top either way.
    virtual void ArrangeBasesPage(int tab) { (void)tab; }
    // The purses-and-transfers tab: its grids and panels laid out again.
    virtual void LayoutPurseBasesPage() {}
    virtual void RelayoutPurses() {}

    // -- popup menus -----------------------------------------------------------------------
    // The bases page's kind grid: for a kind column (a title on tab 0) or for
    // an entry. The grid is already the popup's grid.
    virtual void PopupKindMenu(TDrawGrid* grid, bool kindColumn, const QPoint& globalPos)
    {
        (void)grid, (void)kindColumn, (void)globalPos;
    }
    // A kind picker's popup.
    virtual void PopupPickerMenu(TDrawGrid* grid, const QPoint& globalPos) { (void)grid, (void)globalPos; }

    // -- the movable border between a table and the kind grid under it --------------------
    // Whether a press at client y of a kind grid takes the border (and so is
    // no click on a title).
    virtual bool InBorderZone(TDrawGrid* kindGrid, int y) { return (void)kindGrid, (void)y, false; }
    virtual void StartGridResize(TDrawGrid* kindGrid, int x, int y) { (void)kindGrid, (void)x, (void)y; }
    virtual void TrackGridResize(TDrawGrid* kindGrid, int x, int y) { (void)kindGrid, (void)x, (void)y; }
    virtual void EndGridResize(TDrawGrid* kindGrid) { (void)kindGrid; }
};

// Installs the host (nullptr: none) and returns the previous one.
IKindGridsHost* SetKindGridsHost(IKindGridsHost* host);
// The host in force (a do-nothing one when none is installed).
IKindGridsHost& KindGridsHost();
