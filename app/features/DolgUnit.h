#pragma once
// DolgUnit: TDolgClass, the debts and their repayments.
//
// Every debt row has a repayment table of its own, kept in the file
// Debt/debt<index> of the base folder; the index is the debt row's hidden
// field 9 and the position of the table in TMyType::Repayments. File names
// are made from the parsed number only, never from the field's text.
//
// Bookings (the state every operation keeps true):
// 1. a shown debt ("отображать") moves its purse's balance: lent -amount,
//    borrowed +amount; a hidden one moves nothing;
// 2. each repayment of a shown debt moves its purse's balance the other way;
// 3. every repayment, shown or not, counts in the repaid-per-purse table and
//    the repaid total of its direction;
// 4. a repayment table's running total and per-purse totals are its rows'.
// A purse the purse table does not hold moves nothing. The debts' own totals
// (lent sums, running totals) belong to TGeneralClass and
// TCalculationResults; this unit only adds the bookings above.
//
// The class has no fields; the state lives in TMyType.

#include <QString>

#include <cstdint>

class QPainter;
class QRect;
class QWidget;
class TDataGrid;
class TDebtPointer;
class TDrawGrid;
class TLabelW;
class TMemTable;
class TTableRow;

class TDolgClass {
public:
    // -- repayment files ---------------------------------------------------------
    // <base folder>/Debt, created when missing; false (folder empty) when the
    // base folder is not known or the folder cannot be made.
    bool RepaymentFolder(QString& folder);
    // <folder>/debt<index>.
    QString RepaymentFileName(const QString& folder, int32_t index);

    // Builds the repayment array for the debts view (index field k) and
    // loads every debt's file; then the repayment totals are rebuilt. A
    // damaged file is kept aside and reported, an unreadable one held (never
    // saved over); its debt shows no repayments. Debt rows of the previous
    // format (more than k + 2 fields: one repayment inline) are converted.
    // False when the folder cannot be made (nothing loaded).
    bool LoadRepaymentTables(TDataGrid& debts, int k);
    // The previous format: converts when a debt row carries more than k + 2
    // fields. True when it converted.
    bool CheckRepaymentTable(TDataGrid& debts, int k);
    // Saves the repayment table of every debt row whose index is at most
    // highestIndex (-1: every one). False when any file was not written.
    bool SaveRepaymentTables(TDataGrid& debts, int highestIndex = -1);
    void FreeRepaymentTables();

    // -- helpers -------------------------------------------------------------------
    // The look-ups of a purse or a row by one field are FindRowByColumn's
    // (Operations_Table_Grid_Unit.h), as everywhere else.
    // The repayment table a debt table row owns (RepaymentTablesOfRows):
    // field 9 parsed, or the row number when the field is blank; -1 for a
    // field that is no index or names a table an earlier row owns.
    int32_t RepaymentIndexOf(const TMemTable* debts, int32_t tableRow);
    // The lowest repayment index no row owns, with no rows in memory and no
    // file on disk; false when the folder cannot be had.
    bool FreeRepaymentIndex(const TMemTable* debts, int32_t& index);

    // -- deleting a debt -----------------------------------------------------------
    // Before a debt row is deleted: its repayments leave the repaid totals
    // (and, with adjust, the balances of a shown debt), the debt its purse's
    // balance (adjust), and the later repayment tables and files move down
    // one index.
    void ReleaseDebtRow(TDataGrid& debts, int gridRow, bool adjust);
    void UnbookRepayments(const TTableRow* debt, TDataGrid& repayments, bool adjust);
    void UnbookDebt(const TTableRow* debt);
    // Removes repayment table `index` and renames the later files down one
    // number, lowest first, each step one rename(2): a failure stops there
    // with every file still under some name, and is reported. False on a
    // failure (the tables in memory are renumbered either way and the next
    // save writes them all).
    bool RenumberRepaymentFiles(int32_t index);

    // -- changing a debt -------------------------------------------------------------
    // After the commit wrote newValue into column col of the debt: the old
    // bookings (rules 1 to 3) are replaced by the new ones.
    void ApplyDebtChange(TDataGrid& debts, int gridRow, int col, const QString& oldValue, const QString& newValue);
    void ApplyDebtKindChange(TDataGrid& debts, int gridRow, const QString& oldCategory);
    void ApplyShowFlagChange(TDataGrid& debts, int gridRow, const QString& oldFlag);

    // -- repayments ----------------------------------------------------------------------
    // After the commit wrote newValue into column col (1 amount, 2 purse) of
    // repayment grid row repRow of the debt in debts grid row debtRow. With
    // col 1 it also serves as TDolgClass::ApplyRepaymentAmountChange.
    void ApplyRepaymentChange(TDataGrid& repayments, int repRow, int col, const QString& oldValue,
                              const QString& newValue, int debtRow);
    void MoveRepaymentBetweenPurses(TDataGrid& repayments, const QString& newPurse, const QString& newAmount,
                                    const QString& oldPurse, const QString& oldAmount, int debtRow, int repRow);
    // Undoes the bookings of one repayment (grid row repRow).
    void RevertRepayment(TDataGrid& repayments, TDataGrid& debts, int repRow, int debtRow);
    // Asks, reverts and removes the row (the last row is only emptied).
    // False when the user said No.
    bool DeleteRepaymentRow(TDataGrid& repayments, int repRow, int debtRow);

    // -- showing -----------------------------------------------------------------------
    // "  Возврат долга: | category | debtor | amount | purse | " or "  Возврат долга".
    QString PanelCaption(const TTableRow* debt);
    void SetPanelCaption(TLabelW* label, const QString& text);
    // The repayment table of debts grid row `row` goes on show; its index.
    int FillRepaymentGrid(int row);
    // Debts grid only: the caption and the repayments of the row.
    void ShowDebtRepayments(int row, TDrawGrid* grid);
    // The text a repayment cell shows (row 0 the captions).
    QString RepaymentCellText(const TDataGrid& repayments, int col, int row);

    // -- the repayment grid (DolgPage.cpp) ------------------------------------------
    // The grid's seven handlers: drawing, key press, double click, enter,
    // exit, mouse down and key down. The grid is the events record here:
    // the handlers go into its own events.
    void AttachRepaymentGridEvents(TDrawGrid& grid);
    // The repayment view on show, painted; nothing when the index is outside
    // the array or while the tables are being replaced.
    void RepaymentGridDrawCell(TDrawGrid* grid, QPainter& canvas, int col, int row, const QRect& rect);
    // One cell of the view on the grid: text 2 pixels in, opaque, clipped;
    // the selected cell by where the focus is; then the search marks.
    void DrawRepaymentCell(const TDataGrid& view, TDrawGrid* grid, QPainter& canvas, int col, int row,
                           const QRect& rect);
    void RepaymentGridKeyPress(TDrawGrid* grid, QChar& key);
    void RepaymentGridDblClick(TDrawGrid* grid);
    void RepaymentGridEnter(TDrawGrid* grid);
    void RepaymentGridExit(TDrawGrid* grid);
    void RepaymentGridMouseDown(TDrawGrid* grid, bool rightButton, int x, int y);
    void RepaymentGridKeyDown(TDrawGrid* grid, int& key);
    // Debts page only: the debts view (grid Tag 3) or the repayment view on
    // show (Tag 30) becomes the current view; the table menus are hidden
    // while the repayments are current. False when nothing changed.
    bool ActivateRepaymentView(TDrawGrid* grid);
    // The pointer from the current debt to its repayments is painted again
    // (in the pointer's own paint event).
    void RedrawDebtPointer(TDebtPointer* pointer);
};

TDolgClass& DolgClass();

// The caption label of the repayment panel, owned by the main window (nil:
// the caption is not shown).
void SetRepaymentCaptionLabel(TLabelW* label);

// Counted unit start-up.
void DolgUnit_Initialize();
void DolgUnit_Finalize();
