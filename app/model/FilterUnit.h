#pragma once
// FilterUnit: which table rows a filter keeps, the filter totals, and the text
// search over a grid. No widgets are needed here: a view's grid, when it
// exists, is only told to repaint. The dialog and the search controls are the
// features' TFilterForm.
//
// A filter never changes what is stored, except that showing all rows first
// removes incomplete rows (all but the last) from the table, as the row upkeep
// always did. It decides which table rows the grid shows through the view's
// row map and shown flags, and gathers the filtered totals on the way.
//
// Filtering walks the table once: every purse's rate is looked up once per
// run, and each distinct text criterion is compared with the locale collator
// once per distinct cell text, so a keystroke never costs one collation per row.

#include "MyTypeUnit.h"

#include <QPoint>
#include <QString>

#include <vector>

class TDataVidGrid;

// Presets of the filter radio group.
enum : int {
    FilterNone = 0,
    FilterToday = 1,
    FilterWeek = 2,
    FilterLast7 = 3,
    FilterMonth = 4,
    FilterLast30 = 5,
    FilterCustom = 6,
};

// "Сегодня" ... "Настраиваемый" for 1..6 (5 is "30 дней"); empty otherwise.
QString FilterPresetName(int preset);
// The items of the preset radio group, "Нет" first.
QStringList FilterPresetItems();
// The inclusive date range of presets 1..5 for the given today (a day
// serial); false for any other preset.
bool FilterPresetRange(int preset, double today, double& from, double& to);

// Whole-text equality ignoring case, by the Russian collation whatever the
// environment's locale: "ёлка" equals "ЁЛКА" but not "елка".
bool SameTextIgnoringCase(const QString& a, const QString& b);

// The custom filter as typed in the dialog: a sum bound that is not a number,
// or -1, is no bound.
TCustomFilterValues MakeCustomFilter(double dateFrom, double dateTo, const QString& sumFrom, const QString& sumTo,
                                     const QString& kind, const QString& name, const QString& purse,
                                     const QString& user);

// The table columns a custom filter's kind and name criteria look at for a
// view Tag; -1 where the table has none (the criterion then always passes).
int FilterKindColumn(int tag);
int FilterNameColumn(int tag);

// What one filter run kept.
struct TFilterRunResult {
    int Kept = 0;             // table rows kept
    bool Incomplete = false;  // a kept row lacks a key field
};

// Removes every table row but the last that has a blank field in columns 1 to
// the last key column, its sum taken out of the totals and the purse first;
// debts keep theirs (their repayments stay tied to them). Returns how many went.
int RemoveIncompleteRows(TDataGrid& view);

// Every row shown: incomplete rows removed, row map identity over the table
// rows plus the title, every shown flag set, the filter off (total 0, the
// per-purse filter sums rebuilt at 0 from the purse table; on debts the
// state's lent and borrowed filter tables too). Expenses and incomes get the
// view's default date in the date column of their last row. The grid, when
// there is one, is repainted with repaint.
void FilterShowAllRows(TDataGrid& view, bool repaint);

// Keeps the rows whose date parses and lies in [from, to] and that hold
// something from column 1 on. Row map, shown flags, grid row count, filtered
// total and per-purse filter sums follow; the filter is marked active.
TFilterRunResult FilterByPeriod(TDataGrid& view, double from, double to);

// As FilterByPeriod, with the custom test: the date within the set bounds, the
// sum a number within the set bounds, and each non-blank text criterion equal
// (whole text, ignoring case) to its cell: kind and name by the table
// (FilterKindColumn / FilterNameColumn), purse the column after the sum,
// user the last column.
TFilterRunResult FilterByFields(TDataGrid& view, const TCustomFilterValues& filter);

// Keeps the filter totals right while a shown row changes: called before the
// row's cell in column col (the sum, the purse or column 0) takes newText.
void UpdateFilterTotals(TDataGrid& view, int col, const QString& newText, int gridRow);

// The row of a name in a table whose field 0 is the name; -1 for a blank name
// or when absent.
int32_t FilterFindRowByName(const TMemTable* table, const QString& name);

// The search hits (column, grid row) of a table view in row order: grid rows
// 1..GridRowCount-1 through the row map, columns 0..ColCount-1.
std::vector<QPoint> SearchViewCells(const TDataGrid& view, const QString& text, bool whole, bool caseFlag);
// The same over a kind grid: column c, row r is field r of kind row c.
std::vector<QPoint> SearchKindCells(const TDataVidGrid& view, const QString& text, bool whole, bool caseFlag);

// The next current hit: moves by direction, wrapping at both ends.
int StepSearchHit(int current, int count, int direction);

// Counted unit start-up: the first Initialize builds the collator, the
// matching last Finalize frees it.
void FilterUnit_Initialize();
void FilterUnit_Finalize();
