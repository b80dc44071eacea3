/*
 * Sorts a table view by a column through the shared table sorter, and sorts a kind grid's names.
 * Both flip direction when the same column or kind is picked again. Afterwards the host reapplies
 * any filter and ticks the sort menu, then totals refresh and the grid repaints.
 * MenuUnit_Initialize must run before MenuClass().
 */
#include "MenuUnit.h"

#include "GeneralUnit.h"
#include "MyTypeUnit.h"
#include "ProgramHost.h"
#include "TableSortUnit.h"

#include "wpExceptions.h"

namespace {

TMenuClass* GMenuClass = nullptr;
int GMenuStarts = 0;

// The sort layouts by grid Tag; purses, users and repayments have none.
QString SortLayout(int tag)
{
    return TableTraits(tag).Sortable ? LayoutByTag(tag) : QString();
}

} // namespace

void TMenuClass::SortTableByColumn(TDataGrid& view, int column)
{
    ISortHost& host = Host<ISortHost>();
    host.ClearSearchHighlight();
    const QString layout = SortLayout(view.Tag);
    // A tag without a layout gives an empty string. The column must index the layout, since its
    // letter picks the comparison.
    if (layout.isEmpty() || column < 0 || column >= layout.size() || !view.Table)
        return;
    TTableSortert& sorter = TableSortert();
    sorter.Table = view.Table;
    sorter.SortColumn = column;
    sorter.Kind = CompareKindOfLetter(layout[column]);
    // Example: with column 2 sorted ascending (direction 1), picking 2 again gives 0, so the sort
    // is descending; picking 3 gives 1.
    view.SortDirection = column == view.SortColumn ? (view.SortDirection == 1 ? 0 : 1) : 1;
    view.SortColumn = column;
    sorter.Descending = view.SortDirection != 1;
    sorter.SortAllButLast();
    if (view.FilterActive)
        host.ReapplyCurrentFilter();
    host.CheckSortMenu(column, sorter.Descending);
    GeneralClass().ShowTotals(MyType().CurrentView());
    view.Repaint();
}

void TMenuClass::ToggleSortDirection(TDataVidGrid& kinds, int kindRow, bool forced)
{
    kinds.SortDirection = forced || kindRow != kinds.SortColumn ? 1 : (kinds.SortDirection == 1 ? 0 : 1);
    kinds.SortColumn = kindRow;
    if (kinds.SortDirection == 1)
        TTableSortert::SortKindsAscending(kinds);
    else
        TTableSortert::SortKindsDescending(kinds);
    kinds.Repaint();
}

TMenuClass& MenuClass()
{
    KD_ASSERT(GMenuClass != nullptr, "MenuUnit is not started");
    return *GMenuClass;
}

void MenuUnit_Initialize()
{
    // Only the first start creates the instance. Finalize deletes it when the count falls back to
    // zero and ignores extra calls.
    if (GMenuStarts++ == 0)
        GMenuClass = new TMenuClass();
}

void MenuUnit_Finalize()
{
    if (GMenuStarts > 0 && --GMenuStarts == 0) {
        delete GMenuClass;
        GMenuClass = nullptr;
    }
}
