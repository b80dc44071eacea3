#pragma once
// MenuUnit: the commands of the main menu that act on the table views.
// Here: sorting a table view by a column and the names of a kind. The menus
// themselves are widgets (MainMenuUnit in the main window); they, the filter
// form and the search box plug in through ISortHost (ProgramHost.h).

class TDataGrid;
class TDataVidGrid;

class TMenuClass {
public:
    // Sorts the view by the column: the same column again reverses the
    // order, another column sorts ascending. The empty last row stays last.
    // Only the tables with a sort layout (expenses, incomes, debts, both
    // plans, transfers); other views are left alone.
    void SortTableByColumn(TDataGrid& view, int column);
    // Sorts the names of one kind: ascending when forced or for another kind
    // than last time, else the other way round.
    void ToggleSortDirection(TDataVidGrid& kinds, int kindRow, bool forced);
};

// The global instance (asserts when the unit has not started).
TMenuClass& MenuClass();

// Counted unit start-up.
void MenuUnit_Initialize();
void MenuUnit_Finalize();
