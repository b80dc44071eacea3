#pragma once
// GeneralUnit: TGeneralClass, the shared handlers of the table views.
//
// Row upkeep: every table keeps one empty input row at its end (a real row
// of its table, fields present and empty) and every kind grid one empty
// entry row; rows, kinds and kind entries are deleted with their
// confirmations and rights checks; each debt has a repayment table of its
// own.
//
// Running totals: a committed cell or a deleted row corrects the totals
// incrementally (the full recalculation is TCalculationResults); transfers
// are booked on and taken off the purse balances; the per-purse tables
// follow the purse list; the totals area under a table is rebuilt.
//
// The class has no fields: everything it works on lives in TMyType. Grid
// rows are 1-based (row 0 is the title row) and reach the table rows
// through the view's row map. Messages go through ModelMessages(); what the
// widgets show of the totals goes through IModelView (ProgramHost.h). The
// painting, the in-place editors and the page layout are TGeneralUiClass
// (app/model_ui/GeneralUnitUi.h).

#include <QString>

#include <cstdint>
#include <vector>

class TDataGrid;
class TDataVidGrid;
class TMemTable;
class TTableRow;

class TGeneralClass {
public:
    // -- row upkeep --------------------------------------------------------------
    // Keeps the empty row of the grid with this Tag: tables 1-4, 7, 8, 9, 40
    // through the current view, repayments (30), the bases grid (-12), the
    // bases-page kind grids (-10, -11) through the current kind view.
    void RefreshGrid(int tag);
    // When the row shown last has every key column filled (or the table is
    // empty), a new empty row is appended; expenses, incomes and transfers
    // get the set-up date in it, a debt row its repayment table.
    void AppendRowIfComplete(TDataGrid& view);
    void EnsureEmptyRepaymentRow(TDataGrid& view);
    void EnsureEmptyBaseRow();
    void EnsureEmptyKindRow(TDataVidGrid& kinds);

    // Table grids: every shown field of the row's table row is empty; kind
    // grids: no kind has an entry at that level.
    bool IsRowEmpty(int tag, int gridRow);
    // The last grid row when its kind (the V column) and the field after it
    // are both empty; -1 otherwise or without a V column.
    int FindRowWithoutName(const TDataGrid& view);
    // The first row other than skipRow whose field at column is the text; -1.
    int32_t FindOtherRowByField(const TMemTable* table, const QString& text, int32_t skipRow, int32_t column);
    // The first field from 1 of the row, other than skipField, that is the text; -1.
    int32_t FindOtherFieldInRow(const TMemTable* table, const QString& text, int32_t skipField, int32_t row);

    // Deletes a grid row and its table row (tableRow, -1 for none). On the
    // operation tables the row leaves the totals first (purseFlag: the purse
    // balance follows). The empty last row is only cleared (expenses and
    // incomes get the set-up date back).
    void DeleteTableRow(TDataGrid& view, int gridRow, bool purseFlag, int32_t tableRow);
    // Transfers: asks first (confirm); undo takes the transfer off the purses.
    void DeleteTransferRow(TDataGrid& view, int gridRow, bool undo, bool confirm);
    // Users: administrators only, never the logged-in user.
    void DeleteUserRow(int gridRow, bool confirm);
    // True for an administrator; anybody else is told he has no such rights.
    // Checked where an administrator's action runs, whatever the menus show.
    bool AdministratorOrTold() const;
    void DeleteKindColumn(TDataVidGrid& kinds, int column);
    // entry is the grid row (level 1, 2 ...) of the name in the kind's column.
    void DeleteKindCell(TDataVidGrid& kinds, int column, int entry);
    void DeleteKindCellConfirmed(TDataVidGrid& kinds, int column, int entry);

    // -- repayment tables --------------------------------------------------------
    // Adds repayment records until index exists and gives an empty one its
    // input row. False for an index no debt can have.
    bool EnsureRepaymentTable(int index);
    // A new repayment record at the end of the array; on the debts view its
    // file Debt/debt<index> is created and the index written into the last
    // debt row's hidden field.
    TDataGrid* AddRepaymentTable();
    // Sets a repayment record up (or only clears its rows when it has them)
    // and names its file after index; a debt row at that index without an
    // index of its own gets it.
    void InitRepaymentGrid(TDataGrid& record, const QString& layout, int index);
    void FreeRepaymentTables();

    // A debt row with a sum but no show flag gets "не отображать".
    void DefaultDebtShowFlag(TDataGrid& view, int gridRow);
    // Filter off in the five operation views.
    void ClearTableFilterFlags();

    // -- running totals ---------------------------------------------------------
    // Before a row is deleted.
    void RemoveRowFromTotals(TDataGrid& view, int gridRow, bool purseFlag);
    void RemoveRowFromTodayTotals(TDataGrid& view, int gridRow);

    // The one commit of a cell of an operation table: text is what the cell
    // is to hold. A sum, a purse or (debts) a category moves the row's share,
    // while the row still holds the old one, out of and into the running
    // totals, the purse totals (and, on expenses and incomes, the purse
    // balances), today's totals and the filter totals, in that order; a date
    // moves it between today's totals and the others. Then the cell is
    // written and the totals area shown. Other columns and other tables are
    // only written. False when the grid row has no table row or the cell
    // cannot be written.
    bool CommitBookedCell(TDataGrid& view, int gridRow, int col, const QString& text);

    // Rebuilds the totals rows, purse balances and filter totals of the view;
    // the widgets show them (IModelView::TotalsShown).
    void ShowTotals(TDataGrid* view);
    void BuildTotalsTable(TDataGrid& view);
    void BuildPurseBalances();
    void BuildFilterTotals(TDataGrid& view);

    // The total of all purses (rate x balance over the purse table), stored
    // in the state and shown: ShowPurseTotal over the rate and the balance.
    // Whatever writes a balance or a rate calls it.
    void SumPurses();
    // Sum of field a x field b over the purse rows where both are numbers,
    // stored as the total of all purses and shown in the purse total label
    // (IModelView::PurseTotalShown).
    long double ShowPurseTotal(int a, int b);
    // Source balance -= amount, target += amount x rate1 / rate2 (sign -1:
    // the inverse), as exact sums on the balance texts; then the total of
    // all purses. False, with nothing written, for a zero target rate, a
    // missing row or a result out of range.
    bool MoveBetweenPurses(int32_t fromRow, int32_t toRow, long double amount, long double rate1, long double rate2,
                           int sign);
    // The debts' base-purse totals and the lent totals from the rows.
    void RecalcDebtTotals();

    // A complete transfer row: source -= amount, target += amount x rate1 /
    // rate2. Deleted purses, a zero target rate or a result out of range
    // book nothing and tell the user.
    void ApplyTransfer(TDataGrid& view, int gridRow);
    // The inverse, before a transfer row is edited or deleted. flag chooses
    // the long report of deleted purses.
    void RevertTransfer(TDataGrid& view, int gridRow, bool flag);

    // Every purse of the purse table has a row in the per-purse tables of
    // the five operation views (and the lent tables); rows without a name go.
    void SyncPurseTotalsTables();
    // A purse renamed: its row of every table keyed by purse name (these, the
    // repaid and filter tables, each repayment table's own) takes the new name.
    void RenamePurseInTotals(const QString& oldName, const QString& newName);
    // A purse's rate changed: the base-purse totals are rescaled.
    void AdjustPurseTotalsByRate(const QString& purse, long double newRate, long double oldRate);
    // The commit of a purse grid cell (column col of grid row gridRow).
    void SetPurseCell(const QString& text, TDataGrid& view, int col, int gridRow);
    // A named purse row without a rate gets the rate "1" (a rate that is no
    // number counts as 1 everywhere); true when the row changed.
    bool CompletePurseRow(TTableRow* row);
    // A kind (or with nameFlag a name under a kind) renamed in every row.
    void RenameKindInRows(TDataGrid& view, int kindCol, bool nameFlag, const QString& newName,
                          const QString& newKind, const QString& oldName, const QString& oldKind);

    // -- cell texts (GeneralUnitCells.cpp) ------------------------------------------
    // The text of a cell of the grid with this Tag, as DrawCell paints it;
    // tests and the search read the same text. ownRecord: the table's own
    // record rather than the current view.
    QString CellText(int tag, int col, bool ownRecord, int row);
    // The record DrawCell reads for a Tag.
    TDataGrid* DrawViewByTag(int tag, bool ownRecord);
    // False when the grid row has no table row (text empty).
    bool TableCellText(const TDataGrid& view, int col, int gridRow, QString& text);
    bool KindCellText(const TDataVidGrid& kinds, int kindIndex, int entry, QString& text);
    bool IsDebtRepaid(const TDataGrid& view, int gridRow);
    // Grey for a repaid debt, red for one past its due date.
    int DebtMark(const TDataGrid& view, int gridRow);
    void RedrawTable(TDataGrid& view);
    void RedrawTableCells(TDataGrid& view, bool flag);
    // Kind link: column (kind row) and grid row of a kind and a name; false
    // when the kind (or the name) is not there.
    bool FindKindPosition(const TMemTable* kinds, const QString& kind, const QString& name, int& col, int& row,
                          bool kindOnly);
    // The kind-table cell (kind row, field) that a table row names: its kind
    // and name, or for income kinds the first field from 1 holding its name.
    // A kind found without its name gives the kind's first name. False when
    // the row names no kind or it is not in the table.
    bool FindKindCellOfRow(const TMemTable* kinds, const TDataGrid& view, int gridRow, int& col, int& row);
};

// Column widths of the totals grid, the one rule of both its layouts (the
// totals panels' and ShowTotals'): on the debts page a unit of (grid width -
// 40) / (columns + 1), columns 0 and 4 a third wider, the last the rest less
// 5; elsewhere (scroll box width - 40) / columns each.
std::vector<int> TotalsGridColumnWidths(bool debts, int gridWidth, int scrollBoxWidth, int colCount);

// The global instance (asserts when the unit has not started).
TGeneralClass& GeneralClass();

// Counted unit start-up.
void GeneralUnit_Initialize();
void GeneralUnit_Finalize();
