#pragma once
// CalculationResultsUnit: the money totals of the tables, rebuilt from the
// rows and kept per row, and the purse questions asked when a purse name
// turns up.
//
// Per operation view (expenses, incomes, debts, both plans) and per
// repayment view: the running total and today's total in base-purse units
// (a sum times its purse's rate, field 1 of the purse's row; 0 for a purse
// the purse table does not hold), the per-purse totals in each purse's own
// units, and a (name, rate, amount) table per purse. For debts also the lent
// totals and the repaid totals of both directions, and the remaining amount
// of every repayment row.
//
// Amounts are texts in the tables and long double while computed; results
// are written with the general float text. A field that is no number counts
// as nothing.
//
// Per-purse tables are looked up by purse name, never by position: a purse
// that was added or deleted cannot shift the amounts onto another purse. A
// row whose purse is not in the purse table adds to no purse's row.

#include <QString>

#include <cstdint>

class TDataGrid;
class TMemTable;
class TTableRow;

// The totals a row's sum books into: those of all rows, or those of the rows
// dated today. Every routine that books a row works on a bucket, so the
// "all" and "today" totals are kept by the same code.
struct TTotalsBucket {
    bool TodayOnly = false;                // only a share dated today counts
    long double* Total = nullptr;          // the record's running (today's) total
    TMemTable* PurseTotals = nullptr;      // the record's per-purse (today's per-purse) totals
    long double* LentTotal = nullptr;      // debts: all (today's) lent debts; nullptr for the others
    TMemTable* LentPurseTotals = nullptr;  // debts: lent per purse (today's)
};

// What one row books: its category (debts), its purse and sum texts, and
// whether it is dated today.
struct TRowShare {
    QString Category;
    QString Purse;
    QString Sum;
    bool Today = false;
};

// The parts of a bucket a share is booked in.
enum TShareParts : unsigned {
    ShareRunning = 1,   // the totals in base-purse units (sum x rate)
    SharePerPurse = 2,  // the per-purse tables (the purse's own units)
    ShareEverywhere = ShareRunning | SharePerPurse,
};

class TCalculationResults {
public:
    // -- look-ups ------------------------------------------------------------
    // The first row whose field 0 is the name; -1 for none or a blank name.
    int32_t FindPurseRow(const TMemTable* table, const QString& purse) const;
    int32_t FindTodayPurseRow(const TMemTable* table, const QString& purse) const;
    // The rate of a purse of the purse table (field 1); 0 when the purse is
    // not there or its rate is no number.
    long double PurseRate(const QString& purse) const;
    bool IsKnownPurse(const QString& purse) const;
    // A finite number, or false (value 0).
    bool NumberOf(const QString& text, long double& value) const;
    // The text is a date and that date is today.
    bool IsToday(const QString& date) const;
    // "дано в долг"; anything else counts as borrowed.
    static bool IsLent(const QString& category);

    // -- buckets ---------------------------------------------------------------
    TTotalsBucket AllRowsBucket(TDataGrid& record);
    TTotalsBucket TodayBucket(TDataGrid& record);
    // The share the row holds now (sum and purse from the record's columns).
    TRowShare ShareOfRow(const TDataGrid& record, const TTableRow* row) const;
    // Puts a share in (sign 1) or takes it out (sign -1) of the parts of a
    // bucket. A sum that is no number books nothing, nor a share not dated
    // today in a today bucket; a lent debt also books in the lent totals.
    // Taking out finds the purse's row of a per-purse table; putting in gives
    // a purse of the purse table a row when it has none.
    void BookShare(const TTotalsBucket& bucket, const TRowShare& share, int sign, unsigned parts);

    // -- per row -------------------------------------------------------------
    // An edit of a row: its contribution by what it holds now is taken out
    // and that of the given category, purse and sum put in; on expenses and
    // incomes the purse balances follow (the old purse gets back what the
    // row took, the new one is charged). Grid rows are 1-based. Adding whole
    // rows is RecalculateTable's.
    void AddRowToPurseTotals(TDataGrid& record, int gridRow, const QString& category, const QString& purse,
                             const QString& sum);
    // The same for today's per-purse totals and today's lent-per-purse: the
    // row's date now out, the given date in.
    void AddRowToTodayTotals(TDataGrid& record, int gridRow, const QString& category, const QString& date,
                             const QString& purse, const QString& sum);
    // The repaid totals of both directions in base-purse units.
    void SumDebtTotals();
    // The remaining amounts of a repayment table from row repaymentRow on
    // (1-based): the debt's sum times its purse's rate, less each repayment
    // times its purse's rate. The given purse and amount stand for that
    // row's. A repayment in a purse the purse table does not hold takes
    // nothing off and keeps the remaining amount stored with it; a debt in
    // such a purse keeps every stored remaining amount.
    void UpdateRepaymentRemainders(TDataGrid& repayments, int repaymentRow, const QString& purse,
                                   const QString& amount, int debtGridRow);

    // -- whole tables --------------------------------------------------------
    // Rebuilds every total of the record from its rows (nothing for
    // transfers); for debts also the lent and repaid totals and the
    // remaining amounts of every repayment table.
    void RecalculateTable(TDataGrid& record);
    // The purse's balance (field 2) by the table's Tag: expenses minus,
    // incomes, debts, transfers and repayments plus; an exact sum on the
    // balance text, then the total of all purses is summed again.
    void AdjustPurseBalance(TMemTable* purseTable, const QString& purse, int tag, long double amount);

    // -- purse questions -----------------------------------------------------
    // Whether a row uses the purse (transfers: as source or target); with ask
    // the user is offered to book what those rows amount to.
    bool FindPurseUse(TDataGrid& record, const QString& purse, const QString& tableName, bool ask);
    void AskRecalcPurse(TDataGrid& record, int32_t firstRow, const QString& purse, bool found, bool ask,
                        const QString& tableName);
    void AskRecalcPurseTransfers(TDataGrid& record, int32_t firstRow, const QString& purse, bool found, bool ask,
                                 const QString& tableName);
    // Whether a repayment of any debt uses the purse; with ask, shown debts
    // are offered one by one until the user says No.
    bool FindPurseUseInRepayments(TDataGrid& debts, const QString& purse, bool ask);
    void CheckPurseInTable(TDataGrid& record, const QString& purse, const QString& tableName);
    void CheckPurseInRepayments(TDataGrid& debts, const QString& purse, const QString& tableName);
    // Every table, in the order expenses, incomes, debts, both plans,
    // repayments, transfers.
    void CheckPurseInAllTables(const QString& purse);
};

// The global instance (asserts when the unit has not started).
TCalculationResults& CalculationResults();

// Counted unit start-up.
void CalculationResultsUnit_Initialize();
void CalculationResultsUnit_Finalize();
