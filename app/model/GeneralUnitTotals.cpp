// TGeneralClass: running totals, the totals area, transfers on the purse
// balances and the per-purse tables that follow the purse list.
#include "GeneralUnit.h"

#include "AmountText.h"
#include "CalculationResultsUnit.h"
#include "FilterUnit.h"
#include "ModelMessages.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "ProgramHost.h"

#include "kdTextLiteral.h"

#include <algorithm>
#include <cmath>

namespace {

QString Quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

TCalculationResults& Calc()
{
    return CalculationResults();
}

long double ValueOf(const QString& text)
{
    long double v = 0;
    Calc().NumberOf(text, v);
    return v;
}

QString Rounded(long double value)
{
    return FormatGeneral(OperationsWithNumbers().RoundToDigits(2, value));
}

// The amount text of the purse's row of a per-purse table; "0" without one.
QString AmountText(const TMemTable* table, const QString& purse, int32_t field = 1)
{
    const int32_t i = Calc().FindPurseRow(table, purse);
    return i >= 0 ? ReadField(table, i, field) : QStringLiteral("0");
}

bool IsZeroText(const QString& text)
{
    return text == QLatin1String("0");
}

void AppendRow(TMemTable* table, const QStringList& fields)
{
    TTableRow* row = AppendEmptyRow(table, int32_t(fields.size()));
    for (int i = 0; row && i < fields.size(); ++i)
        WriteField(row, i, fields[i]);
}

// The per-purse tables a purse must have a row in.
std::vector<TMemTable*> PurseTotalsTables()
{
    TMyType& my = MyType();
    my.EnsureTotalsTables();
    std::vector<TMemTable*> tables;
    for (TDataGrid* view : my.OperationViews()) {
        if (view->PurseTotals)
            tables.push_back(view->PurseTotals.get());
        if (view->TodayPurseTotals)
            tables.push_back(view->TodayPurseTotals.get());
    }
    tables.push_back(my.LentPurseTotals.get());
    tables.push_back(my.TodayLentPurseTotals.get());
    return tables;
}

void RemoveUnnamedRows(TMemTable* table)
{
    for (int32_t i = table->RowCount() - 1; i >= 0; --i)
        if (!OperationsWithNumbers().IsNotBlank(ReadField(table, i, 0)))
            table->DeleteRow(i);
}

// Both purses of a transfer row, looked up; false (with the user told)
// when one or both are gone.
struct TTransferRow {
    QString From, To, Amount;
    long double Rate1 = 0, Rate2 = 0, Sum = 0;
    int32_t FromRow = -1, ToRow = -1;
};

bool ReadTransfer(const TTableRow* row, TTransferRow& t)
{
    for (int c = TransferFromCol; c <= TransferAmountCol; ++c)
        if (!OperationsWithNumbers().IsNotBlank(ReadField(row, c)))
            return false;
    t.From = ReadField(row, TransferFromCol);
    t.To = ReadField(row, TransferToCol);
    t.Amount = ReadField(row, TransferAmountCol);
    t.Rate1 = ValueOf(ReadField(row, TransferFromRateCol));
    t.Rate2 = ValueOf(ReadField(row, TransferToRateCol));
    t.Sum = ValueOf(t.Amount);
    const TMemTable* purses = MyType().PurseTable();
    t.FromRow = Calc().FindPurseRow(purses, t.From);
    t.ToRow = Calc().FindPurseRow(purses, t.To);
    return true;
}

QString DeletedPurseLine(const QString& name)
{
    return T(ModelTexts::PurseWord) + QLatin1Char(' ') + Quoted(name) + QLatin1Char(' ') +
           T(ModelTexts::PurseWasDeleted);
}

// Moves amount out of the source and amount x rate1 / rate2 into the target
// (sign -1: back). False, with nothing changed, when the target rate is 0
// or a balance would leave the range.
bool BookTransfer(const TTransferRow& t, int sign)
{
    if (!GeneralClass().MoveBetweenPurses(t.FromRow, t.ToRow, t.Sum, t.Rate1, t.Rate2, sign))
        return false;
    MyType().PurseView.Repaint();
    return true;
}

void ReportBadTransfer()
{
    ModelMessages().ShowInfo(MessageLines({T(ModelTexts::TransferBadRate), T(ModelTexts::TransferNotBooked)}));
}

} // namespace

// ---------------------------------------------------------------------------
// Running totals

namespace {

// A row's share changes (a sum or purse typed, a category chosen): it leaves
// the running totals of both buckets as it is now and enters them as next.
// The total of all purses follows the balances where they are written.
void BookRunningChange(TDataGrid& view, const TRowShare& now, const TRowShare& next)
{
    for (const int sign : {-1, 1}) {
        const TRowShare& share = sign < 0 ? now : next;
        for (const TTotalsBucket& bucket : {Calc().AllRowsBucket(view), Calc().TodayBucket(view)})
            Calc().BookShare(bucket, share, sign, ShareRunning);
    }
}

// A row's date changes: today's totals follow when one of the two dates is
// today (the per-purse ones through AddRowToTodayTotals). False when nothing
// had to change.
bool BookDateChange(TDataGrid& view, const QString& oldDate, int gridRow, const QString& newDate)
{
    double oldDay = 0;
    double newDay = 0;
    OperationsWithNumbers().ParseDate(oldDate, oldDay);
    OperationsWithNumbers().ParseDate(newDate, newDay);
    const double today = TodayDate();
    if (oldDay == newDay || (oldDay != today && newDay != today))
        return false;
    const TTableRow* row = view.RowOf(gridRow);
    if (!row)
        return false;
    TRowShare share = Calc().ShareOfRow(view, row);
    Calc().AddRowToTodayTotals(view, gridRow, share.Category, newDate, share.Purse, share.Sum);
    const TTotalsBucket todayBucket = Calc().TodayBucket(view);
    share.Today = oldDay == today;
    Calc().BookShare(todayBucket, share, -1, ShareRunning);
    share.Today = newDay == today;
    Calc().BookShare(todayBucket, share, 1, ShareRunning);
    return true;
}

// Before a row is deleted: its share leaves the totals of all rows (or of
// today's), when the purse has a row in their per-purse table.
void RemoveShare(TDataGrid& view, const TTableRow* row, bool today)
{
    const TRowShare share = Calc().ShareOfRow(view, row);
    const TMemTable* perPurse = today ? view.TodayPurseTotals.get() : view.PurseTotals.get();
    if (!perPurse || (today && !share.Today) || Calc().FindPurseRow(perPurse, share.Purse) < 0)
        return;
    MyType().EnsureTotalsTables();
    Calc().BookShare(today ? Calc().TodayBucket(view) : Calc().AllRowsBucket(view), share, -1, ShareEverywhere);
}

} // namespace

void TGeneralClass::RemoveRowFromTotals(TDataGrid& view, int gridRow, bool purseFlag)
{
    const TTableRow* row = view.RowOf(gridRow);
    if (!row || !view.PurseTotals)
        return;
    const QString purse = ReadField(row, view.PurseCol());
    if (Calc().FindPurseRow(view.PurseTotals.get(), purse) < 0)
        return;
    RemoveShare(view, row, false);
    if (purseFlag && Calc().IsKnownPurse(purse) && TableTraits(view.Tag).EditMovesPurse) {
        // The row's sum goes back: what an expense took, what an income gave.
        // The balance's change sums the total of all purses again.
        Calc().AdjustPurseBalance(MyType().PurseTable(), purse, view.Tag, -ValueOf(ReadField(row, view.SumCol)));
    }
}

void TGeneralClass::RemoveRowFromTodayTotals(TDataGrid& view, int gridRow)
{
    if (const TTableRow* row = view.RowOf(gridRow))
        RemoveShare(view, row, true);
}

// Also serves as TGeneralClass::UpdateRunningTotals (a sum, purse or category
// booked) and TGeneralClass::ApplyRowDateChange (a date booked): the one road
// that changes a booked cell.
bool TGeneralClass::CommitBookedCell(TDataGrid& view, int gridRow, int col, const QString& text)
{
    TTableRow* row = view.RowOf(gridRow);
    if (!row)
        return false;
    const TTableCatalogEntry& table = TableTraits(view.Tag);
    if (table.Operation) {
        const TRowShare now = Calc().ShareOfRow(view, row);
        TRowShare next = now;
        if (col == view.SumCol)
            next.Sum = text;
        else if (col == view.PurseCol())
            next.Purse = text;
        else if (table.Debts && col == DolgCategoryCol)
            next.Category = text;
        if (col == view.DateCol) {
            BookDateChange(view, ReadField(row, view.DateCol), gridRow, text);
        } else if (next.Sum != now.Sum || next.Purse != now.Purse || next.Category != now.Category) {
            // While the row still holds what it held: the running totals, the
            // purse totals, today's totals, then the filter totals.
            BookRunningChange(view, now, next);
            const QString date = ReadField(row, view.DateCol);
            Calc().AddRowToPurseTotals(view, gridRow, next.Category, next.Purse, next.Sum);
            Calc().AddRowToTodayTotals(view, gridRow, next.Category, date, next.Purse, next.Sum);
            UpdateFilterTotals(view, col, text, gridRow);
        }
    }
    if (!WriteField(row, col, text))
        return false;
    view.InvalidateCell(col, gridRow);
    if (table.Operation)
        ShowTotals(&view);
    return true;
}

// ---------------------------------------------------------------------------
// The totals area

void TGeneralClass::ShowTotals(TDataGrid* view)
{
    if (!view || !view->TotalsRows)
        return;
    TMyType& my = MyType();
    BuildTotalsTable(*view);
    BuildPurseBalances();
    if (view->FilterActive)
        BuildFilterTotals(*view);
    Host<IModelView>().TotalsShown(*view, view->Tag == TagVozvrat ? my.DolgView : *view);
}

void TGeneralClass::BuildTotalsTable(TDataGrid& view)
{
    TMyType& my = MyType();
    TDataGrid& source = view.Tag == TagVozvrat ? my.DolgView : view;
    TMemTable* out = source.TotalsRows.get();
    if (!out || !source.PurseTotals)
        return;
    my.EnsureTotalsTables();
    out->Clear();
    const TMemTable* totals = source.PurseTotals.get();
    for (int32_t i = 0; i < totals->RowCount(); ++i) {
        const QString purse = ReadField(totals, i, 0);
        if (!OperationsWithNumbers().IsNotBlank(purse))
            continue;
        const QString all = ReadField(totals, i, 1);
        if (!TableTraits(source.Tag).Debts) {
            const QString today = AmountText(source.TodayPurseTotals.get(), purse);
            if (!IsZeroText(all) || !IsZeroText(today))
                AppendRow(out, {purse, today, all});
            continue;
        }
        const QString lent = AmountText(my.LentPurseTotals.get(), purse);
        const QString borrowedRepaid = AmountText(my.BorrowedRepaidPurse.get(), purse);
        const QString lentRepaid = AmountText(my.LentRepaidPurse.get(), purse);
        if (IsZeroText(all) && IsZeroText(lent) && IsZeroText(borrowedRepaid) && IsZeroText(lentRepaid))
            continue;
        const long double borrowed = ValueOf(all) - ValueOf(lent);
        AppendRow(out, {purse, lent, FormatGeneral(borrowed), borrowedRepaid, lentRepaid,
                        Rounded(borrowed - ValueOf(borrowedRepaid)), Rounded(ValueOf(lent) - ValueOf(lentRepaid))});
    }
}

std::vector<int> TotalsGridColumnWidths(bool debts, int gridWidth, int scrollBoxWidth, int colCount)
{
    std::vector<int> widths;
    if (colCount <= 0)
        return widths;
    if (!debts) {
        widths.assign(size_t(colCount), std::max((scrollBoxWidth - 40) / colCount, 0));
        return widths;
    }
    const int unit = std::max((gridWidth - 40) / (colCount + 1), 0);
    int used = 0;
    for (int c = 0; c < colCount - 1; ++c) {
        const int w = (c == 0 || c == 4) ? unit + unit / 3 : unit;
        widths.push_back(w);
        used += w;
    }
    widths.push_back(std::max(gridWidth - used - 5, 0));
    return widths;
}

void TGeneralClass::BuildPurseBalances()
{
    TMyType& my = MyType();
    my.EnsureTotalsTables();
    TMemTable* out = my.PurseBalances.get();
    out->Clear();
    const TMemTable* purses = my.PurseTable();
    if (!purses)
        return;
    for (int32_t i = 0; i < purses->RowCount(); ++i) {
        // The text "0" hides a purse, not a value of 0: a balance that is no
        // number shows (as 0), so it can be seen and put right.
        const QString name = ReadField(purses, i, 0);
        const QString balance = ReadField(purses, i, PurseBalanceField);
        if (!name.isEmpty() && !IsZeroText(balance))
            AppendRow(out, {name, Rounded(ValueOf(balance))});
    }
}

void TGeneralClass::BuildFilterTotals(TDataGrid& view)
{
    TMyType& my = MyType();
    my.EnsureTotalsTables();
    TMemTable* out = view.FilterTotals.get();
    if (!out)
        return;
    out->Clear();
    if (!TableTraits(view.Tag).Debts) {
        const TMemTable* sums = view.PurseFilterSums.get();
        for (int32_t i = 0; sums && i < sums->RowCount(); ++i) {
            const QString sum = ReadField(sums, i, 2);
            if (!IsZeroText(sum))
                AppendRow(out, {ReadField(sums, i, 0), sum});
        }
        return;
    }
    const TMemTable* lent = my.DebtFilterLent.get();
    const TMemTable* borrowed = my.DebtFilterBorrowed.get();
    QStringList names;
    for (const TMemTable* t : {lent, borrowed})
        for (int32_t i = 0; i < t->RowCount(); ++i) {
            const QString name = ReadField(t, i, 0);
            if (!names.contains(name))
                names.append(name);
        }
    for (const QString& name : names) {
        const QString l = AmountText(lent, name);
        const QString b = AmountText(borrowed, name);
        if (!IsZeroText(l) || !IsZeroText(b))
            AppendRow(out, {name, l, b});
    }
}

// ---------------------------------------------------------------------------
// Purses

void TGeneralClass::SumPurses()
{
    ShowPurseTotal(PurseRateField, PurseBalanceField);
}

long double TGeneralClass::ShowPurseTotal(int a, int b)
{
    // The one place the total of all purses is summed: it is stored here as
    // well as shown, so no road that changes a balance or a rate can leave
    // a stale total behind.
    TMyType& my = MyType();
    long double total = 0;
    if (const TMemTable* purses = my.PurseTable())
        for (int32_t i = 0; i < purses->RowCount(); ++i) {
            long double x, y;
            if (Calc().NumberOf(ReadField(purses, i, a), x) && Calc().NumberOf(ReadField(purses, i, b), y))
                total += x * y;
        }
    my.PursesTotal = total;
    Host<IModelView>().PurseTotalShown(T(ModelTexts::PurseTotalLabel) + Rounded(total) + QStringLiteral(" (") +
                                       my.BasePurseName + QLatin1Char(')'));
    return total;
}

bool TGeneralClass::MoveBetweenPurses(int32_t fromRow, int32_t toRow, long double amount, long double rate1,
                                      long double rate2, int sign)
{
    TMemTable* purses = MyType().PurseTable();
    if (!purses || rate2 == 0 || !purses->GetRow(fromRow) || !purses->GetRow(toRow))
        return false;
    // Exact sums on the balance texts: a transfer booked and taken back
    // leaves both balances as they were. The target's share is written as
    // the program writes any computed amount, the same text both ways.
    const long double moved = amount * rate1 / rate2;
    if (!std::isfinite(moved))
        return false;
    const QString from =
        AddAmountTexts(ReadField(purses, fromRow, PurseBalanceField), ShortestAmountText(amount), -sign);
    const QString to = AddAmountTexts(ReadField(purses, toRow, PurseBalanceField), FormatGeneral(moved), sign);
    if (from.isEmpty() || to.isEmpty())
        return false;
    WriteField(purses->GetRow(toRow), PurseBalanceField, to);
    WriteField(purses->GetRow(fromRow), PurseBalanceField, from);
    SumPurses();
    return true;
}

void TGeneralClass::RecalcDebtTotals()
{
    TMyType& my = MyType();
    TDataGrid& debts = my.DolgView;
    my.LentTotal = 0;
    my.TodayLentTotal = 0;
    debts.Total = 0;
    debts.TodayTotal = 0;
    if (!debts.Table)
        return;
    // Every row of the table, shown by the filter or not.
    for (int32_t r = 0; r < debts.Table->RowCount(); ++r) {
        const TTableRow* row = debts.Table->GetRow(r);
        long double sum;
        const QString purse = ReadField(row, debts.PurseCol());
        if (!Calc().NumberOf(ReadField(row, debts.SumCol), sum) || !OperationsWithNumbers().IsNotBlank(purse))
            continue;
        const long double a = sum * Calc().PurseRate(purse);
        const bool today = Calc().IsToday(ReadField(row, debts.DateCol));
        if (TCalculationResults::IsLent(ReadField(row, DolgCategoryCol))) {
            my.LentTotal += a;
            if (today)
                my.TodayLentTotal += a;
        }
        debts.Total += a;
        if (today)
            debts.TodayTotal += a;
    }
}

void TGeneralClass::ApplyTransfer(TDataGrid& view, int gridRow)
{
    TTransferRow t;
    if (view.Tag != TagTransfer || !ReadTransfer(view.RowOf(gridRow), t))
        return;
    const QString notBooked = T(ModelTexts::TransferNotBooked);
    if (t.FromRow < 0 && t.ToRow < 0) {
        ModelMessages().ShowInfo(MessageLines({T(ModelTexts::TransferPursesDeleted), notBooked}));
        return;
    }
    if (t.FromRow < 0 || t.ToRow < 0) {
        ModelMessages().ShowInfo(MessageLines({DeletedPurseLine(t.FromRow < 0 ? t.From : t.To), notBooked}));
        return;
    }
    if (t.FromRow == t.ToRow)
        return;
    if (!BookTransfer(t, 1))
        ReportBadTransfer();
}

void TGeneralClass::RevertTransfer(TDataGrid& view, int gridRow, bool flag)
{
    TTransferRow t;
    if (view.Tag != TagTransfer || !ReadTransfer(view.RowOf(gridRow), t))
        return;
    if (t.FromRow < 0 || t.ToRow < 0) {
        QStringList lines;
        if (flag) {
            lines << T(ModelTexts::RevertTransferIntro)
                  << T(ModelTexts::RevertFromPurse) + QLatin1Char(' ') + Quoted(t.From) + QLatin1Char(' ') +
                         T(ModelTexts::RevertToPurse) + QLatin1Char(' ') + Quoted(t.To) + QLatin1Char(' ') +
                         T(ModelTexts::RevertAmount) + t.Amount;
            if (t.FromRow < 0 && t.ToRow < 0)
                lines << T(ModelTexts::BothPursesDeleted);
            else
                lines << DeletedPurseLine(t.FromRow < 0 ? t.From : t.To);
            lines << T(ModelTexts::FixPursesByHand1) + T(ModelTexts::FixPursesByHand2);
        } else {
            // Two texts, two lines: only texts written to be joined share one.
            lines << T(ModelTexts::TransferPursesDeleted) << T(ModelTexts::TransferNotBooked1)
                  << T(ModelTexts::TransferNotBooked2);
        }
        ModelMessages().ShowInfo(MessageLines(lines));
        MyType().PurseView.Repaint();
        return;
    }
    if (t.FromRow == t.ToRow)
        return;
    // A booking that was refused (zero rate) has nothing to take back, and
    // is refused the same way here.
    BookTransfer(t, -1);
}

void TGeneralClass::SyncPurseTotalsTables()
{
    TMyType& my = MyType();
    const std::vector<TMemTable*> tables = PurseTotalsTables();
    if (const TMemTable* purses = my.PurseTable())
        for (int32_t i = 0; i < purses->RowCount(); ++i) {
            const QString name = ReadField(purses, i, 0);
            if (!OperationsWithNumbers().IsNotBlank(name))
                continue;
            for (TMemTable* t : tables)
                if (Calc().FindPurseRow(t, name) < 0)
                    AppendRow(t, {name, QStringLiteral("0")});
        }
    for (TMemTable* t : tables)
        RemoveUnnamedRows(t);
}

void TGeneralClass::RenamePurseInTotals(const QString& oldName, const QString& newName)
{
    for (TMemTable* t : PurseTotalsTables()) {
        const int32_t i = Calc().FindPurseRow(t, oldName);
        if (i >= 0)
            WriteField(t->GetRow(i), 0, newName);
        RemoveUnnamedRows(t);
    }
    // Every other table keyed by purse name keeps its figures under the new
    // name: the repaid tables, the filter sums and each repayment table's
    // own totals. A row left under the old name would count for no purse.
    TMyType& my = MyType();
    std::vector<TMemTable*> keyed = {my.BorrowedRepaidPurse.get(), my.LentRepaidPurse.get(), my.DebtFilterLent.get(),
                                     my.DebtFilterBorrowed.get()};
    for (TDataGrid* view : my.OperationViews())
        keyed.push_back(view->PurseFilterSums.get());
    for (const auto& record : my.Repayments)
        for (const RefPtr<TMemTable>& t : {record->PurseTotals, record->TodayPurseTotals, record->PurseFilterSums})
            keyed.push_back(t.get());
    for (TMemTable* t : keyed) {
        const int32_t i = t ? Calc().FindPurseRow(t, oldName) : -1;
        if (i >= 0)
            WriteField(t->GetRow(i), 0, newName);
    }
}

void TGeneralClass::AdjustPurseTotalsByRate(const QString& purse, long double newRate, long double oldRate)
{
    TMyType& my = MyType();
    for (TDataGrid* view : {&my.RashodView, &my.DohodView, &my.PlanView, &my.PlanDohodView}) {
        const int32_t i = Calc().FindPurseRow(view->PurseTotals.get(), purse);
        if (i >= 0) {
            const long double amount = ValueOf(ReadField(view->PurseTotals.get(), i, 1));
            view->Total = view->Total - oldRate * amount + newRate * amount;
        }
        const int32_t j = Calc().FindTodayPurseRow(view->TodayPurseTotals.get(), purse);
        if (j >= 0) {
            const long double amount = ValueOf(ReadField(view->TodayPurseTotals.get(), j, 1));
            view->TodayTotal = view->TodayTotal - oldRate * amount + newRate * amount;
        }
    }
    RecalcDebtTotals();
    ShowTotals(my.CurrentView());
}

void TGeneralClass::SetPurseCell(const QString& text, TDataGrid& view, int col, int gridRow)
{
    if (!view.Table || col < 0 || gridRow < 1)
        return;
    TMyType& my = MyType();
    TTableRow* row = view.RowOf(gridRow);
    if (!row) {
        // The current grid row lies past the last purse row: a new purse.
        if (!AppendEmptyRow(view.Table.get(), PurseFieldCount))
            return;
        view.RowCount = view.Table->RowCount();
        if (int(view.RowMap.size()) <= gridRow)
            view.RowMap.resize(size_t(gridRow) + 1, 0);
        view.RowMap[size_t(gridRow)] = view.Table->RowCount();
        row = view.RowOf(gridRow);
    }
    const QString oldText = ReadField(row, col);
    WriteField(row, col, text);
    if (col == PurseRateField && !OperationsWithNumbers().IsNumber(text))
        WriteField(row, col, QStringLiteral("1"));
    else if (col == PurseBalanceField && !OperationsWithNumbers().IsNumber(text))
        WriteField(row, col, QStringLiteral("0"));
    view.InvalidateCell(col, gridRow);
    // Whatever cell was typed, a purse with a name has a rate: without one
    // its balance would count for nothing and the row could not be saved.
    if (CompletePurseRow(row))
        view.InvalidateCell(PurseRateField, gridRow);
    if (col == PurseRateField || col == PurseBalanceField) {
        my.PursesTotal = ShowPurseTotal(PurseRateField, PurseBalanceField);
        return;
    }
    if (col != 0)
        return;
    if (OperationsWithNumbers().IsNotBlank(oldText))
        RenamePurseInTotals(oldText, text);
    SyncPurseTotalsTables();
    Host<IModelView>().PurseNamesChanged();
}

bool TGeneralClass::CompletePurseRow(TTableRow* row)
{
    const bool named = FieldUnreadable(row, 0) || OperationsWithNumbers().IsNotBlank(ReadField(row, 0));
    if (!row || !named || !RecordIsWhole(row) || !FieldIsEmpty(row, PurseRateField))
        return false;
    return WriteField(row, PurseRateField, u"1");
}

void TGeneralClass::RenameKindInRows(TDataGrid& view, int kindCol, bool nameFlag, const QString& newName,
                                     const QString& newKind, const QString& oldName, const QString& oldKind)
{
    const TOperationsWithNumbers& ops = OperationsWithNumbers();
    if (!view.Table || !ops.IsNotBlank(newKind) || !ops.IsNotBlank(oldKind))
        return;
    if (nameFlag && !ops.IsNotBlank(newName))
        return;
    TMemTable* table = view.Table.get();
    bool changed = false;
    for (int32_t i = 0; i < table->RowCount(); ++i) {
        TTableRow* row = table->GetRow(i);
        if (ReadField(row, kindCol) != oldKind)
            continue;
        if (!nameFlag) {
            WriteField(row, kindCol, newKind);
            changed = true;
        } else if (ReadField(row, kindCol + 1) == oldName) {
            WriteField(row, kindCol + 1, newName);
            changed = true;
        }
    }
    if (changed)
        view.Repaint();
}
