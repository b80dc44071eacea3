#pragma once
// PurseUnit: TPurseClass, the purses-and-transfers tab of the bases page.
//
// A purse is a named wallet with a balance and a rate against the base
// purse; every total is in base-purse units. This unit keeps the purse panel
// (the base purse box, the purse total label and the "insert the base purse"
// check box), changes the base purse (rates and totals rescaled), deletes
// purses with their checks, and sets up the purse, transfer and users grids.
//
// The class has no fields: the state lives in TMyType, and the panel's
// controls in a TPursePanel the main window keeps. Messages go through
// ModelMessages().

#include <QPointer>
#include <QString>
#include <QStringList>

#include <set>

class QCheckBox;
class QMenu;
class QWidget;
class TComboBox;
class TDataGrid;
class TDataVidGrid;
class TDrawGrid;
class TGridBorderDrag;
class TLabelW;
class TTabControl;
struct TBasesMetrics;
struct TBasesPage;

// The controls of the purse panel, made once by FillPurseBox.
struct TPursePanel {
    QPointer<TLabelW> Label;        // "Базовый кошелек : "
    QPointer<TComboBox> Box;        // the base purse box
    QPointer<TLabelW> TotalLabel;   // "Общая сумма в кошельке : " ...
    QPointer<QCheckBox> CheckBox;   // insert the base purse by default
};


using TTagSet = std::set<int>;

class TPurseClass {
public:
    // Which of the bases popup's items 0..4 are shown.
    struct TPopupItems {
        bool Visible[5] = {true, true, true, true, true};
    };

    // -- set-up ------------------------------------------------------------------
    // On the page's tab control: the purse panel with the purse grid (Tag 8,
    // "SII", top 70), the transfer caption and the transfer grid (Tag 7,
    // "DCICIIS"), the users panel with the users grid (Tag 9, "SBA", top 0),
    // the handlers wired. Each widget is made once (PursePage.cpp).
    void SetupPurseTables(TBasesPage& page, TDataGrid& purses, TDataGrid& users, TDataGrid& transfers);
    // A panel on parent with the view's grid at top (nothing when the grid
    // exists); the transfer grid goes on the panel given.
    TDrawGrid* SetupPurseTable(TDataGrid& view, QWidget* parent, int tag, int top, const QString& layout,
                               bool visible);
    TDrawGrid* SetupTransferTable(TDataGrid& view, QWidget* panel, int tag, const QString& layout,
                                  bool visible);

    // -- layout (PursePage.cpp) ------------------------------------------------------
    // Editors hidden; the tab control, the purse panel, the purse grid, the
    // transfer caption and the transfer grid placed (PurseTabGeometry).
    void LayoutBasesPage(TBasesPage& page, const TBasesMetrics& metrics);
    // The users panel fills the tab's display area, the users grid the panel.
    void LayoutUsersPanel(TBasesPage& page);
    // Equal shares of the grid's client width less twice the allowance, by
    // the view's relative widths, in whole pixels.
    void FitTableColumns(TDataGrid& view, int scrollAllowance);
    // A kind grid of the bases page: its panel as wide as the tabs, the grid
    // TablesWidth wide and as high as the tab's display area, equal columns.
    void FitGridColumns(TDataVidGrid& kinds, TTabControl* tabs, const TBasesMetrics& metrics);
    // After a resize, a tab change or a page change: everything of tabs 2 and 3.
    void RelayoutPurses(TBasesPage& page, const TBasesMetrics& metrics, TDataGrid& purses, TDataGrid& users,
                        TDataGrid& transfers);

    // -- grid handlers (PursePage.cpp) ---------------------------------------------------
    // Purse and users grids: the edit and password buttons and the popup
    // follow the cell (tab: the bases page's tab).
    void PurseGridSelectCell(TDrawGrid* grid, int col, int row, int tab);
    // Purse and transfer grids: the in-place editors go (not when the focus
    // went into one of the grid's own editors).
    void PurseGridExit(TDrawGrid* grid);
    // Purse, users and transfer grids: the clicked cell recorded; a title
    // click sorts; a right click on a filled cell selects it and opens the
    // bases popup; a press on the transfer grid's top border starts the drag.
    void PurseGridMouseDown(TDrawGrid* grid, bool rightButton, int x, int y, int tab, TGridBorderDrag* drag);
    void TransferGridMouseMove(TGridBorderDrag* drag, int y);
    // The popup's items 0..4 shown as the items say.
    static void ApplyBasesPopup(QMenu* popup, const TPopupItems& items);
    // The panel's controls on the first call; then the box, from now on
    // filled with the purse list (TGeneralUiClass::ShowPurseNames), refilled.
    void FillPurseBox(TPursePanel& panel, QWidget* parent);

    // -- base purse ----------------------------------------------------------------
    // The user picked a purse in the base purse box. A base whose rate is 0,
    // or rates that would leave the number range, are refused (the box goes
    // back to the old base purse); false then.
    bool PurseBoxChange(TPursePanel& panel);
    bool ChangeBasePurse(const QString& chosen);

    // -- renaming --------------------------------------------------------------------
    // Before a purse is renamed: true when the rename reaches every table
    // that may name it; otherwise the user is told which tables could not be
    // read, why and what to do, and nothing is renamed.
    static bool RenameReachesEveryTable();

    // -- deleting --------------------------------------------------------------------
    // Only on the purse view, never on its empty last row; true when deleted.
    // The purse list and the box follow (IModelView::PurseNamesChanged).
    bool DeletePurseRow(TDataGrid& view, int gridRow);
    // True when the user refused; tags collects the tables that use the purse.
    bool CheckPurseUnused(const QString& name, TTagSet& tags);
    // Recomputes the concerned tables and tells the user what stays.
    void ListTablesUsingPurse(const TTagSet& tags);
    // "в таблице расходов,  долгов." for the tables of the set.
    static QString TablesText(const TTagSet& tags);

    // -- popup ------------------------------------------------------------------------
    // Visibility of the bases popup's items 0..4 for the tab (2 purses, 3 users).
    TPopupItems UpdateBasesPopup(int tab, bool editEnabled, bool deleteEnabled, bool baseUserEnabled,
                                 bool passwordEnabled) const;
};

// The global instance (asserts when the unit has not started).
TPurseClass& PurseClass();

// Counted unit start-up.
void PurseUnit_Initialize();
void PurseUnit_Finalize();
