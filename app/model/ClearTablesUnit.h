#pragma once
// ClearTablesUnit: "Очистить таблицы" without its dialog. A request names a
// period, the tables ticked (in the dialog's list order) and whether the
// purses are summed again; ClearTablesInPeriod deletes exactly the rows of
// the ticked tables dated inside the period (both ends included) and leaves
// every other table alone. The request is a value taken from the dialog
// before anything is asked, so nothing the dialog does afterwards (a
// re-activation resetting its pickers) can change what is deleted.

#include <QString>

#include <array>

class TDataGrid;

// The dialog's six tables, in list order.
inline constexpr int ClearTableCount = 6;

struct TClearRequest {
    double From = 0;  // date serials
    double To = 0;
    std::array<bool, ClearTableCount> Tables{};
    bool RecalculatePurses = false;
};

// The table file name of list entry i ("rashod" ... "transfer_purse").
QString ClearTableName(int index);
// The view holding that table.
TDataGrid* ClearTableView(int index);

// Deletes the period in every ticked table (TSaveLoadBaseClass::
// DeleteRowsInPeriod), then sums the purses again when asked. The totals of
// the view on show are the caller's (they belong to the page on show).
// Returns how many tables were cleared.
int ClearTablesInPeriod(const TClearRequest& request);
