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
class QWidget;
class TComboBox;
class TDataGrid;
class TDrawGrid;
class TLabelW;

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
    // -- set-up ------------------------------------------------------------------
    // The purse (Tag 8, "SII", top 70) and users (Tag 9, "SBA", top 0) grids,
    // then the transfer grid (Tag 7, "DCICIIS"); each is made once on the
    // panel given (nothing when its grid exists).
    void SetupPurseTables(QWidget* pursePanel, QWidget* usersPanel);
    TDrawGrid* SetupPurseTable(TDataGrid& view, QWidget* parent, int tag, int top, const QString& layout,
                               bool visible);
    TDrawGrid* SetupTransferTable(TDataGrid& view, QWidget* parent, int tag, const QString& layout,
                                  bool visible);
    // The panel's controls on the first call, then the box refilled with the
    // purse names (table order, blank names left out), the base purse shown.
    void FillPurseBox(TPursePanel& panel, QWidget* parent);
    // The names the base purse box holds.
    QStringList PurseNames() const;

    // -- base purse ----------------------------------------------------------------
    // The user picked a purse in the base purse box. A base whose rate is 0,
    // or rates that would leave the number range, are refused (the box goes
    // back to the old base purse); false then.
    bool PurseBoxChange(TPursePanel& panel);
    bool ChangeBasePurse(const QString& chosen);

    // -- deleting --------------------------------------------------------------------
    // Only on the purse view, never on its empty last row; true when deleted.
    bool DeletePurseRow(TDataGrid& view, int gridRow, TPursePanel* panel = nullptr);
    // True when the user refused; tags collects the tables that use the purse.
    bool CheckPurseUnused(const QString& name, TTagSet& tags);
    // Recomputes the concerned tables and tells the user what stays.
    void ListTablesUsingPurse(const TTagSet& tags);
    // "в таблице расходов,  долгов." for the tables of the set.
    static QString TablesText(const TTagSet& tags);

    // -- renaming --------------------------------------------------------------------
    // The name of the purse in grid row gridRow becomes newName: the purse
    // table, the per-purse totals, the base purse name, the box, and through
    // the rename hook the tables that name it. A blank or taken name is
    // refused (false).
    bool RenamePurse(TDataGrid& view, int gridRow, const QString& newName, TPursePanel* panel = nullptr);

    // -- popup ------------------------------------------------------------------------
    // Visibility of the bases popup's items 0..4 for the tab (2 purses, 3 users);
    // the main window applies it to its menu.
    struct TPopupItems {
        bool Visible[5] = {true, true, true, true, true};
    };
    TPopupItems UpdateBasesPopup(int tab, bool editEnabled, bool deleteEnabled, bool baseUserEnabled,
                                 bool passwordEnabled) const;
};

// The global instance (asserts when the unit has not started).
TPurseClass& PurseClass();

// Counted unit start-up.
void PurseUnit_Initialize();
void PurseUnit_Finalize();
