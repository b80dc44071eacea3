#include "CalculationResultsUnit.h"

#include "AmountText.h"
#include "GeneralUnit.h"
#include "ModelMessages.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "Operations_Table_Grid_Unit.h"
#include "PurseTables.h"
#include "kdTextLiteral.h"


#include <cmath>
#include <vector>

namespace {

TCalculationResults* GCalculationResults = nullptr;
int GCalculationResultsStarts = 0;

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The amount of field 1 of a per-purse row; 0 when it is no number.
long double AmountAt(const TMemTable* table, int32_t row, int32_t field = 1)
{
    long double v = 0;
    CalculationResults().NumberOf(ReadField(table, row, field), v);
    return v;
}

// Adds delta to field `field` of the row. A result beyond the range is not
// written: the amount stays as it was rather than becoming no number.
void AddToAmount(TMemTable* table, int32_t row, long double delta, int32_t field = 1)
{
    if (!table || row < 0 || delta == 0)
        return;
    const long double v = AmountAt(table, row, field) + delta;
    if (std::isfinite(v))
        WriteField(table->GetRow(row), field, FormatGeneral(v));
}

// The purse's row of a per-purse table; a purse of the purse table that has
// none gets one (name, "0"), which is what TCalculationResults::SetPurseTotalRow
// stands for. -1 for a purse the purse table does not hold.
int32_t PurseTotalRow(TMemTable* table, const QString& purse)
{
    if (!table)
        return -1;
    const int32_t i = CalculationResults().FindPurseRow(table, purse);
    if (i >= 0 || !CalculationResults().IsKnownPurse(purse))
        return i;
    TTableRow* row = AppendEmptyRow(table, 2);
    if (!row)
        return -1;
    WriteField(row, 0, purse);
    WriteField(row, 1, QStringLiteral("0"));
    return table->RowCount() - 1;
}

// Rebuilds a per-purse table with one row per named purse of the purse
// table: (name, "0"), or (name, rate, "0") with the rate.
void RebuildPurseTable(TMemTable* table, bool withRate)
{
    if (!table)
        return;
    table->Clear();
    const TMemTable* purses = MyType().PurseTable();
    if (!purses)
        return;
    QStringList seen;
    for (int32_t i = 0; i < purses->RowCount(); ++i) {
        const QString name = ReadField(purses, i, 0);
        if (!OperationsWithNumbers().IsNotBlank(name) || seen.contains(name))
            continue;
        seen.append(name);
        TTableRow* row = AppendEmptyRow(table, withRate ? 3 : 2);
        if (!row)
            return;
        WriteField(row, 0, name);
        if (withRate) {
            WriteField(row, 1, ReadField(purses, i, PurseRateField));
            WriteField(row, 2, QStringLiteral("0"));
        } else {
            WriteField(row, 1, QStringLiteral("0"));
        }
    }
}

// Amounts gathered per purse while a table is recalculated.
struct TPurseSums {
    QString Name;
    long double Rate = 0;
    long double Sum = 0;
    long double Today = 0;
    long double Lent = 0;
    long double TodayLent = 0;
    long double Repaid = 0;  // repayments (repayment records and the repaid tables)
};

int32_t FindSums(const std::vector<TPurseSums>& sums, const QString& name)
{
    for (size_t i = 0; i < sums.size(); ++i)
        if (sums[i].Name == name)
            return int32_t(i);
    return -1;
}

void WriteSums(TMemTable* table, const std::vector<TPurseSums>& sums, long double TPurseSums::*member)
{
    if (!table)
        return;
    for (const TPurseSums& s : sums) {
        const int32_t i = CalculationResults().FindPurseRow(table, s.Name);
        const long double v = s.*member;
        if (i >= 0 && v != 0 && std::isfinite(v))
            WriteField(table->GetRow(i), 1, FormatGeneral(v));
    }
}

// What an offer to book found amounts came to.
enum class TAskResult { Nothing, Adjusted, Declined };

// TCalculationResults::AskRecalcPurseRepayments: the offer for one debt's
// repayments, made by FindPurseUseInRepayments.
TAskResult AskRepayments(TDataGrid& repayments, int32_t firstRow, const QString& purse, bool alreadyAsked,
                         bool found, bool ask, const QString& category, const QString& tableName)
{
    if (!found || !ask || !repayments.Table)
        return TAskResult::Nothing;
    const TCalculationResults& calc = CalculationResults();
    const bool lent = TCalculationResults::IsLent(category);
    long double a = 0;
    for (int32_t i = std::max(firstRow, 0); i < repayments.Table->RowCount(); ++i) {
        if (ReadField(repayments.Table.get(), i, 2) != purse)
            continue;
        long double amount;
        if (calc.NumberOf(ReadField(repayments.Table.get(), i, 1), amount))
            a += lent ? amount : -amount;
    }
    if (a == 0 || !std::isfinite(a))
        return TAskResult::Nothing;
    if (!alreadyAsked) {
        const QStringList lines = {T(ModelTexts::InTable) + tableName + T(ModelTexts::ByPurse) + Quoted(purse),
                                   T(ModelTexts::RecordsFound), T(ModelTexts::RecalcPurse),
                                   T(ModelTexts::WithTheseRecords)};
        if (!ModelMessages().Confirm(MessageLines(lines), true))
            return TAskResult::Declined;
    }
    CalculationResults().AdjustPurseBalance(MyType().PurseTable(), purse, TagVozvrat, a);
    return TAskResult::Adjusted;
}

// A finite number from the text of an amount or a rate; 0 otherwise.
long double ValueOf(const QString& text)
{
    long double v = 0;
    CalculationResults().NumberOf(text, v);
    return v;
}

} // namespace

// ---------------------------------------------------------------------------
// Look-ups

int32_t TCalculationResults::FindPurseRow(const TMemTable* table, const QString& purse) const
{
    return Operations_Table_Grid().FindRow(purse, table, 0);
}

int32_t TCalculationResults::FindTodayPurseRow(const TMemTable* table, const QString& purse) const
{
    return FindPurseRow(table, purse);
}

long double TCalculationResults::PurseRate(const QString& purse) const
{
    const TMemTable* purses = MyType().PurseTable();
    const int32_t i = FindPurseRow(purses, purse);
    return i >= 0 ? ValueOf(ReadField(purses, i, PurseRateField)) : 0;
}

bool TCalculationResults::IsKnownPurse(const QString& purse) const
{
    return FindPurseRow(MyType().PurseTable(), purse) >= 0;
}

bool TCalculationResults::NumberOf(const QString& text, long double& value) const
{
    if (OperationsWithNumbers().ParseNumber(text, value) && std::isfinite(value))
        return true;
    value = 0;
    return false;
}

bool TCalculationResults::IsToday(const QString& date) const
{
    double d;
    return OperationsWithNumbers().ParseDate(date, d) && d == TodayDate();
}

bool TCalculationResults::IsLent(const QString& category)
{
    return category == QStringView(ModelTexts::DebtLent);
}

// ---------------------------------------------------------------------------
// Buckets

TTotalsBucket TCalculationResults::AllRowsBucket(TDataGrid& record)
{
    TMyType& my = MyType();
    const bool debts = TableTraits(record.Tag).Debts;
    return {false, &record.Total, record.PurseTotals.get(), debts ? &my.LentTotal : nullptr,
            debts ? my.LentPurseTotals.get() : nullptr};
}

TTotalsBucket TCalculationResults::TodayBucket(TDataGrid& record)
{
    TMyType& my = MyType();
    const bool debts = TableTraits(record.Tag).Debts;
    return {true, &record.TodayTotal, record.TodayPurseTotals.get(), debts ? &my.TodayLentTotal : nullptr,
            debts ? my.TodayLentPurseTotals.get() : nullptr};
}

TRowShare TCalculationResults::ShareOfRow(const TDataGrid& record, const TTableRow* row) const
{
    return {TableTraits(record.Tag).Debts ? ReadField(row, DolgCategoryCol) : QString(),
            ReadField(row, record.PurseCol()), ReadField(row, record.SumCol), IsToday(ReadField(row, record.DateCol))};
}

void TCalculationResults::BookShare(const TTotalsBucket& bucket, const TRowShare& share, int sign, unsigned parts)
{
    long double sum;
    if ((bucket.TodayOnly && !share.Today) || !NumberOf(share.Sum, sum))
        return;
    const bool lent = bucket.LentTotal && IsLent(share.Category);
    if (parts & ShareRunning) {
        const long double amount = sign * (sum * PurseRate(share.Purse));
        *bucket.Total += amount;
        if (lent)
            *bucket.LentTotal += amount;
    }
    if (parts & SharePerPurse) {
        auto rowOf = [&](TMemTable* table) {
            return sign > 0 ? PurseTotalRow(table, share.Purse) : FindPurseRow(table, share.Purse);
        };
        AddToAmount(bucket.PurseTotals, rowOf(bucket.PurseTotals), sign * sum);
        if (lent)
            AddToAmount(bucket.LentPurseTotals, rowOf(bucket.LentPurseTotals), sign * sum);
    }
}

// ---------------------------------------------------------------------------
// Per row

void TCalculationResults::AddRowToPurseTotals(TDataGrid& record, int gridRow, const QString& category,
                                              const QString& purse, const QString& sum)
{
    const TTableRow* row = record.RowOf(gridRow);
    if (!row || !record.PurseTotals || !IsOperationTag(record.Tag))
        return;
    TMyType& my = MyType();
    my.EnsureTotalsTables();
    const TTotalsBucket all = AllRowsBucket(record);
    const TRowShare now = ShareOfRow(record, row);
    // The row's contribution by what it holds now out, the given one in; on
    // expenses and incomes the purses follow.
    const bool movesPurse = TableTraits(record.Tag).EditMovesPurse;
    long double v;
    BookShare(all, now, -1, SharePerPurse);
    if (movesPurse && NumberOf(now.Sum, v))
        AdjustPurseBalance(my.PurseTable(), now.Purse, record.Tag, -v);
    BookShare(all, {category, purse, sum, now.Today}, 1, SharePerPurse);
    if (movesPurse && NumberOf(sum, v))
        AdjustPurseBalance(my.PurseTable(), purse, record.Tag, v);
}

void TCalculationResults::AddRowToTodayTotals(TDataGrid& record, int gridRow, const QString& category,
                                              const QString& date, const QString& purse, const QString& sum)
{
    const TTableRow* row = record.RowOf(gridRow);
    if (!row || !record.TodayPurseTotals || !IsOperationTag(record.Tag))
        return;
    MyType().EnsureTotalsTables();
    const TTotalsBucket today = TodayBucket(record);
    const TRowShare now = ShareOfRow(record, row);
    BookShare(today, now, -1, SharePerPurse);
    BookShare(today, {category, purse, sum, IsToday(date)}, 1, SharePerPurse);
}

void TCalculationResults::SumDebtTotals()
{
    TMyType& my = MyType();
    my.EnsureTotalsTables();
    // Each repaid amount with the rate of its own purse, found by name.
    auto total = [this](const TMemTable* table) {
        long double t = 0;
        for (int32_t i = 0; i < table->RowCount(); ++i)
            t += PurseRate(ReadField(table, i, 0)) * AmountAt(table, i);
        return t;
    };
    my.BorrowedRepaidTotal = total(my.BorrowedRepaidPurse.get());
    my.LentRepaidTotal = total(my.LentRepaidPurse.get());
}

namespace {

// The remaining amounts of a repayment table from row `from` (0-based) on;
// the given purse and amount stand for that row's.
void UpdateRemainders(TDataGrid& repayments, int32_t from, const QString& purse, const QString& amount,
                      const TTableRow* debt)
{
    TMemTable* table = repayments.Table.get();
    const TCalculationResults& calc = CalculationResults();
    const TMyType& my = MyType();
    // A debt in a purse the list does not hold has no remainders to compute:
    // the stored ones stay as they are.
    const QString debtPurse = debt ? ReadField(debt, my.DolgView.PurseCol()) : QString();
    if (debt && !calc.IsKnownPurse(debtPurse))
        return;
    long double left = 0;
    if (debt)
        left = ValueOf(ReadField(debt, my.DolgView.SumCol)) * calc.PurseRate(debtPurse);
    // A repayment in an unknown purse takes nothing off and keeps the
    // remainder it was stored with (a purse renamed while this table could
    // not be read must not cost it its figure): the rows after it go on from
    // the last remainder there was.
    for (int32_t k = 0; k < table->RowCount(); ++k) {
        TTableRow* row = table->GetRow(k);
        const bool given = k == from;
        const QString p = given ? purse : ReadField(row, 2);
        if (!calc.IsKnownPurse(p))
            continue;
        QString text;
        left -= ValueOf(given ? amount : ReadField(row, 1)) * calc.PurseRate(p);
        if (std::isfinite(left))
            text = FormatGeneral(left);
        if (k >= from && ReadField(row, 3) != text)
            WriteField(row, 3, text);
    }
    repayments.Repaint();
}

} // namespace

void TCalculationResults::UpdateRepaymentRemainders(TDataGrid& repayments, int repaymentRow, const QString& purse,
                                                    const QString& amount, int debtGridRow)
{
    if (!repayments.Table || repaymentRow < 1)
        return;
    UpdateRemainders(repayments, repaymentRow - 1, purse, amount, MyType().DolgView.RowOf(debtGridRow));
}

// ---------------------------------------------------------------------------
// Whole tables

// Also serves, in one pass over the rows, as the adding mode of
// AddRowToPurseTotals and AddRowToTodayTotals and as
// TCalculationResults::AddDebtRowTotals for every row.
void TCalculationResults::RecalculateTable(TDataGrid& record)
{
    if (record.Tag == TagTransfer)
        return;
    TMyType& my = MyType();
    my.EnsureTotalsTables();
    record.EnsureStores();
    const bool debts = TableTraits(record.Tag).Debts;

    record.Total = 0;
    record.TodayTotal = 0;
    RebuildPurseTable(record.PurseTotals.get(), false);
    RebuildPurseTable(record.TodayPurseTotals.get(), false);
    RebuildPurseTable(record.PurseFilterSums.get(), true);
    if (debts) {
        my.LentTotal = 0;
        my.TodayLentTotal = 0;
        RebuildPurseTable(my.LentPurseTotals.get(), false);
        RebuildPurseTable(my.TodayLentPurseTotals.get(), false);
        RebuildPurseTable(my.BorrowedRepaidPurse.get(), false);
        RebuildPurseTable(my.LentRepaidPurse.get(), false);
    }
    if (!IsOperationTag(record.Tag))
        return;

    // The purses once, by name (the first row of a name counts, as in every
    // look-up), then one pass over the rows. A household has a handful of
    // purses: a scan of them is faster than hashing every row's purse.
    std::vector<TPurseSums> sums;
    if (const TMemTable* purses = my.PurseTable()) {
        for (int32_t i = 0; i < purses->RowCount(); ++i) {
            const QString name = ReadField(purses, i, 0);
            if (OperationsWithNumbers().IsNotBlank(name) && FindSums(sums, name) < 0)
                sums.push_back({name, ValueOf(ReadField(purses, i, PurseRateField))});
        }
    }
    const double today = TodayDate();
    // A date text ends in its four year digits: a row of another year is not
    // today, and most rows are passed over without parsing their date.
    const QString todayText = DateText(today);
    const QStringView year = QStringView(todayText).right(4);
    auto isTodayText = [&](const QString& text) {
        qsizetype end = text.size();
        while (end > 0 && text[end - 1].unicode() <= 32)
            --end;
        if (end < 4 || QStringView(text).mid(end - 4, 4) != year)
            return false;
        double d;
        return OperationsWithNumbers().ParseDate(text, d) && d == today;
    };
    const TMemTable* rows = record.Table.get();
    const int32_t sumCol = record.SumCol;
    const int32_t purseCol = record.PurseCol();
    for (int32_t r = 0; r < rows->RowCount(); ++r) {
        const TTableRow* row = rows->GetRow(r);
        long double sum;
        if (!NumberOf(ReadField(row, sumCol), sum))
            continue;
        const int32_t p = FindSums(sums, ReadField(row, purseCol));
        if (p < 0)
            continue;  // rate 0 and no purse row: nothing to add anywhere
        TPurseSums& s = sums[size_t(p)];
        const bool isToday = isTodayText(ReadField(row, record.DateCol));
        const bool lent = debts && IsLent(ReadField(row, DolgCategoryCol));
        const long double amount = sum * s.Rate;
        record.Total += amount;
        s.Sum += sum;
        if (isToday) {
            record.TodayTotal += amount;
            s.Today += sum;
        }
        if (lent) {
            my.LentTotal += amount;
            s.Lent += sum;
            if (isToday) {
                my.TodayLentTotal += amount;
                s.TodayLent += sum;
            }
        }
    }
    WriteSums(record.PurseTotals.get(), sums, &TPurseSums::Sum);
    WriteSums(record.TodayPurseTotals.get(), sums, &TPurseSums::Today);
    if (!debts)
        return;
    WriteSums(my.LentPurseTotals.get(), sums, &TPurseSums::Lent);
    WriteSums(my.TodayLentPurseTotals.get(), sums, &TPurseSums::TodayLent);

    // Repayments: every repayment record starts again from nothing.
    for (const auto& rep : my.Repayments) {
        rep->Total = 0;
        if (!rep->PurseTotals)
            rep->PurseTotals = MakeRef<TMemTable>();
        RebuildPurseTable(rep->PurseTotals.get(), false);
    }
    std::vector<long double> lentRepaid(sums.size(), 0);
    std::vector<long double> borrowedRepaid(sums.size(), 0);
    // Each table once, against the sum of the debt that owns it.
    const std::vector<int32_t> tables = RepaymentTablesOfRows(rows);
    for (int32_t r = 0; r < rows->RowCount(); ++r) {
        const TTableRow* row = rows->GetRow(r);
        TDataGrid* rep = my.RepaymentView(tables[size_t(r)]);
        if (!rep || !rep->Table)
            continue;
        const bool lent = IsLent(ReadField(row, DolgCategoryCol));
        std::vector<long double> repSums(sums.size(), 0);
        for (int32_t k = 0; k < rep->Table->RowCount(); ++k) {
            const TTableRow* pay = rep->Table->GetRow(k);
            const int32_t p = FindSums(sums, ReadField(pay, 2));
            if (p < 0)
                continue;
            const long double amount = ValueOf(ReadField(pay, 1));
            repSums[size_t(p)] += amount;
            (lent ? lentRepaid : borrowedRepaid)[size_t(p)] += amount;
            rep->Total += sums[size_t(p)].Rate * amount;
        }
        for (size_t i = 0; i < sums.size(); ++i)
            sums[i].Repaid = repSums[i];
        WriteSums(rep->PurseTotals.get(), sums, &TPurseSums::Repaid);
        if (rep->Table->RowCount() > 0) {
            const TTableRow* first = rep->Table->GetRow(0);
            UpdateRemainders(*rep, 0, ReadField(first, 2), ReadField(first, 1), row);
        }
    }
    for (size_t i = 0; i < sums.size(); ++i)
        sums[i].Repaid = lentRepaid[i];
    WriteSums(my.LentRepaidPurse.get(), sums, &TPurseSums::Repaid);
    for (size_t i = 0; i < sums.size(); ++i)
        sums[i].Repaid = borrowedRepaid[i];
    WriteSums(my.BorrowedRepaidPurse.get(), sums, &TPurseSums::Repaid);
    SumDebtTotals();
}

void TCalculationResults::AdjustPurseBalance(TMemTable* purseTable, const QString& purse, int tag, long double amount)
{
    const long double sign = TableTraits(tag).PurseEffect;
    if (sign == 0)
        return;
    const int32_t i = FindPurseRow(purseTable, purse);
    if (i < 0 || amount == 0)
        return;
    // An exact sum on the balance text: what a row adds, its deletion takes
    // away to the last kopeck, however large the amount.
    const QString v =
        AddAmountTexts(ReadField(purseTable, i, PurseBalanceField), ShortestAmountText(amount), sign > 0 ? 1 : -1);
    if (v.isEmpty())
        return;
    WriteField(purseTable->GetRow(i), PurseBalanceField, v);
    if (purseTable == MyType().PurseTable())
        GeneralClass().SumPurses();
}

// ---------------------------------------------------------------------------
// Purse questions

bool TCalculationResults::FindPurseUse(TDataGrid& record, const QString& purse, const QString& tableName, bool ask)
{
    const TMemTable* rows = record.Table.get();
    if (!rows || !OperationsWithNumbers().IsNotBlank(purse))
        return false;
    const bool transfers = record.Tag == TagTransfer;
    int32_t first = -1;
    for (int32_t i = 0; i < rows->RowCount() && first < 0; ++i) {
        const TTableRow* row = rows->GetRow(i);
        if (transfers ? (ReadField(row, TransferFromCol) == purse || ReadField(row, TransferToCol) == purse)
                      : ReadField(row, record.PurseCol()) == purse)
            first = i;
    }
    const bool found = first >= 0;
    if (transfers)
        AskRecalcPurseTransfers(record, first, purse, found, ask, tableName);
    else
        AskRecalcPurse(record, first, purse, found, ask, tableName);
    return found;
}

namespace {

void AskAndAdjust(const QString& purse, const QString& tableName, long double a, int tag)
{
    if (a == 0 || !std::isfinite(a))
        return;
    // Shown to two decimals: the sum of many amounts carries binary noise
    // in its last digits.
    const QString amount = FormatGeneral(OperationsWithNumbers().RoundToDigits(2, a));
    const QStringList lines = {T(ModelTexts::InTable) + tableName + T(ModelTexts::ByPurse) + Quoted(purse),
                               T(ModelTexts::RecordsForSum) + amount + QStringLiteral(" (") + Quoted(purse) +
                                   QLatin1Char(')'),
                               T(ModelTexts::RecalcPurse), T(ModelTexts::WithThisSum)};
    if (ModelMessages().Confirm(MessageLines(lines), true))
        CalculationResults().AdjustPurseBalance(MyType().PurseTable(), purse, tag, a);
}

} // namespace

void TCalculationResults::AskRecalcPurse(TDataGrid& record, int32_t firstRow, const QString& purse, bool found,
                                         bool ask, const QString& tableName)
{
    if (!found || !ask || !record.Table)
        return;
    const TMemTable* rows = record.Table.get();
    long double a = 0;
    for (int32_t i = std::max(firstRow, 0); i < rows->RowCount(); ++i) {
        const TTableRow* row = rows->GetRow(i);
        if (ReadField(row, record.PurseCol()) != purse)
            continue;
        const long double sum = ValueOf(ReadField(row, record.SumCol));
        if (TableTraits(record.Tag).EditMovesPurse)
            a += sum;
        else if (TableTraits(record.Tag).Debts && ReadField(row, DolgShowFlagCol) == QStringView(ModelTexts::DebtShown))
            a += IsLent(ReadField(row, DolgCategoryCol)) ? -sum : sum;
    }
    AskAndAdjust(purse, tableName, a, record.Tag);
}

void TCalculationResults::AskRecalcPurseTransfers(TDataGrid& record, int32_t firstRow, const QString& purse,
                                                  bool found, bool ask, const QString& tableName)
{
    if (!found || !ask || !record.Table)
        return;
    const TMemTable* rows = record.Table.get();
    long double a = 0;
    for (int32_t i = std::max(firstRow, 0); i < rows->RowCount(); ++i) {
        const TTableRow* row = rows->GetRow(i);
        const QString from = ReadField(row, TransferFromCol);
        const QString to = ReadField(row, TransferToCol);
        if (from == to)
            continue;
        const long double amount = ValueOf(ReadField(row, TransferAmountCol));
        if (to == purse) {
            // As the transfer was booked: amount x first rate / second rate.
            const long double rate2 = ValueOf(ReadField(row, TransferToRateCol));
            if (rate2 != 0)
                a += amount * ValueOf(ReadField(row, TransferFromRateCol)) / rate2;
        } else if (from == purse) {
            a -= amount;
        }
    }
    AskAndAdjust(purse, tableName, a, TagTransfer);
}

bool TCalculationResults::FindPurseUseInRepayments(TDataGrid& debts, const QString& purse, bool ask)
{
    const TMemTable* rows = debts.Table.get();
    if (!rows || !OperationsWithNumbers().IsNotBlank(purse))
        return false;
    TMyType& my = MyType();
    bool anyFound = false;
    bool asked = false;
    const std::vector<int32_t> tables = RepaymentTablesOfRows(rows);
    for (int32_t r = 0; r < rows->RowCount(); ++r) {
        const TTableRow* row = rows->GetRow(r);
        TDataGrid* rep = my.RepaymentView(tables[size_t(r)]);
        if (!rep || !rep->Table)
            continue;
        int32_t first = -1;
        for (int32_t k = 0; k < rep->Table->RowCount() && first < 0; ++k)
            if (ReadField(rep->Table.get(), k, 2) == purse)
                first = k;
        if (first < 0)
            continue;
        anyFound = true;
        if (ReadField(row, DolgShowFlagCol) != QStringView(ModelTexts::DebtShown))
            continue;
        const TAskResult answer =
            AskRepayments(*rep, first, purse, asked, true, ask, ReadField(row, DolgCategoryCol),
                          T(TableTraits(TagVozvrat).NameInMessages));
        // Only a No ends the scan; a debt whose repayments there come to
        // nothing does not keep the later debts from being offered.
        if (answer == TAskResult::Declined)
            break;
        if (answer == TAskResult::Adjusted)
            asked = true;
    }
    return anyFound;
}

void TCalculationResults::CheckPurseInTable(TDataGrid& record, const QString& purse, const QString& tableName)
{
    if (FindPurseUse(record, purse, tableName, true))
        RecalculateTable(record);
}

void TCalculationResults::CheckPurseInRepayments(TDataGrid& debts, const QString& purse, const QString& tableName)
{
    (void)tableName;  // the question names the repayment table itself
    if (FindPurseUseInRepayments(debts, purse, true))
        RecalculateTable(debts);
}

void TCalculationResults::CheckPurseInAllTables(const QString& purse)
{
    auto name = [](int tag) { return T(TableTraits(tag).NameInMessages); };
    // The purse-naming tables' list, the repayments asked about as one
    // before the transfers.
    const std::vector<TPurseTable> tables = PurseNamingTables();
    for (const TPurseTable& t : tables)
        if (IsOperationTag(t.Tag))
            CheckPurseInTable(*t.View, purse, name(t.Tag));
    CheckPurseInRepayments(MyType().DolgView, purse, name(TagVozvrat));
    for (const TPurseTable& t : tables)
        if (t.Tag == TagTransfer)
            CheckPurseInTable(*t.View, purse, name(t.Tag));
}

// ---------------------------------------------------------------------------

TCalculationResults& CalculationResults()
{
    KD_ASSERT(GCalculationResults != nullptr, "CalculationResultsUnit is not started");
    return *GCalculationResults;
}

void CalculationResultsUnit_Initialize()
{
    if (GCalculationResultsStarts++ == 0)
        GCalculationResults = new TCalculationResults();
}

void CalculationResultsUnit_Finalize()
{
    if (GCalculationResultsStarts > 0 && --GCalculationResultsStarts == 0) {
        delete GCalculationResults;
        GCalculationResults = nullptr;
    }
}
