// TGeneralClass: running totals, the totals area, transfers on the purse
// balances and the per-purse tables that follow the purse list.
#include "GeneralUnit.h"

#include "AmountText.h"
#include "CalculationResultsUnit.h"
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

// Adds delta to the amount (field 1) of the purse's row of a per-purse
// table, when it has one.
void AddToPurseRow(TMemTable* table, const QString& purse, long double delta)
{
    const int32_t i = Calc().FindPurseRow(table, purse);
    if (i < 0 || delta == 0)
        return;
    const long double v = ValueOf(ReadField(table, i, 1)) + delta;
    if (std::isfinite(v))
        WriteField(table->GetRow(i), 1, FormatGeneral(v));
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
    TMemTable* purses = MyType().PurseTable();
    if (t.Rate2 == 0)
        return false;
    const long double from = ValueOf(ReadField(purses, t.FromRow, PurseBalanceField)) - sign * t.Sum;
    const long double to =
        ValueOf(ReadField(purses, t.ToRow, PurseBalanceField)) + sign * (t.Sum * t.Rate1 / t.Rate2);
    if (!std::isfinite(from) || !std::isfinite(to))
        return false;
    WriteField(purses->GetRow(t.ToRow), PurseBalanceField, FormatGeneral(to));
    WriteField(purses->GetRow(t.FromRow), PurseBalanceField, FormatGeneral(from));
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

void TGeneralClass::UpdateRunningTotals(TDataGrid& view, int gridRow, const QString& category,
                                        const QString& newPurse, const QString& newSum, int sumCol)
{
    if (!IsOperationTag(view.Tag))
        return;
    const TTableRow* row = view.RowOf(gridRow);
    if (!row)
        return;
    TMyType& my = MyType();
    const TTableCatalogEntry& table = TableTraits(view.Tag);
    const bool debts = table.Debts;
    const bool today = Calc().IsToday(ReadField(row, view.DateCol));
    long double sum;
    if (Calc().NumberOf(ReadField(row, sumCol), sum)) {
        const long double a = sum * Calc().PurseRate(ReadField(row, sumCol + 1));
        if (debts && TCalculationResults::IsLent(ReadField(row, DolgCategoryCol))) {
            my.LentTotal -= a;
            if (today)
                my.TodayLentTotal -= a;
        }
        view.Total -= a;
        if (today)
            view.TodayTotal -= a;
        if (table.EditMovesPurse)
            my.PursesTotal -= table.PurseEffect * a;
    }
    if (Calc().NumberOf(newSum, sum)) {
        const long double a = sum * Calc().PurseRate(newPurse);
        if (debts && TCalculationResults::IsLent(category)) {
            my.LentTotal += a;
            if (today)
                my.TodayLentTotal += a;
        }
        view.Total += a;
        if (today)
            view.TodayTotal += a;
        if (table.EditMovesPurse)
            my.PursesTotal += table.PurseEffect * a;
    }
    ShowTotals(&view);
}

void TGeneralClass::ApplyRowDateChange(TDataGrid& view, const QString& oldDate, int gridRow, const QString& newDate)
{
    if (!IsOperationTag(view.Tag))
        return;
    double oldDay = 0;
    double newDay = 0;
    OperationsWithNumbers().ParseDate(oldDate, oldDay);
    OperationsWithNumbers().ParseDate(newDate, newDay);
    const double today = TodayDate();
    if (oldDay == newDay || (oldDay != today && newDay != today))
        return;
    const TTableRow* row = view.RowOf(gridRow);
    if (!row)
        return;
    TMyType& my = MyType();
    const bool debts = TableTraits(view.Tag).Debts;
    const QString category = debts ? ReadField(row, DolgCategoryCol) : QString();
    const QString purse = ReadField(row, view.PurseCol());
    const QString sumText = ReadField(row, view.SumCol);
    Calc().AddRowToTodayTotals(view, gridRow, false, category, newDate, purse, sumText);
    long double sum;
    if (Calc().NumberOf(sumText, sum)) {
        const long double a = sum * Calc().PurseRate(purse);
        const bool lent = debts && TCalculationResults::IsLent(category);
        if (oldDay == today) {
            view.TodayTotal -= a;
            if (lent)
                my.TodayLentTotal -= a;
        }
        if (newDay == today) {
            view.TodayTotal += a;
            if (lent)
                my.TodayLentTotal += a;
        }
    }
    ShowTotals(&view);
}

void TGeneralClass::RemoveRowFromTotals(TDataGrid& view, int gridRow, bool purseFlag)
{
    const TTableRow* row = view.RowOf(gridRow);
    if (!row || !view.PurseTotals)
        return;
    const QString purse = ReadField(row, view.PurseCol());
    if (Calc().FindPurseRow(view.PurseTotals.get(), purse) < 0)
        return;
    TMyType& my = MyType();
    my.EnsureTotalsTables();
    const long double rate = Calc().PurseRate(purse);
    const long double sum = ValueOf(ReadField(row, view.SumCol));
    if (TableTraits(view.Tag).Debts && TCalculationResults::IsLent(ReadField(row, DolgCategoryCol))) {
        AddToPurseRow(my.LentPurseTotals.get(), purse, -sum);
        my.LentTotal -= sum * rate;
    }
    AddToPurseRow(view.PurseTotals.get(), purse, -sum);
    view.Total -= sum * rate;
    if (purseFlag && Calc().IsKnownPurse(purse) && TableTraits(view.Tag).EditMovesPurse) {
        // The row's sum goes back: what an expense took, what an income gave.
        Calc().AdjustPurseBalance(my.PurseTable(), purse, view.Tag, -sum);
        my.PursesTotal = ShowPurseTotal(PurseRateField, PurseBalanceField);
    }
}

void TGeneralClass::RemoveRowFromTodayTotals(TDataGrid& view, int gridRow)
{
    const TTableRow* row = view.RowOf(gridRow);
    if (!row || !view.TodayPurseTotals || !Calc().IsToday(ReadField(row, view.DateCol)))
        return;
    const QString purse = ReadField(row, view.PurseCol());
    if (Calc().FindTodayPurseRow(view.TodayPurseTotals.get(), purse) < 0)
        return;
    TMyType& my = MyType();
    my.EnsureTotalsTables();
    const long double rate = Calc().PurseRate(purse);
    const long double sum = ValueOf(ReadField(row, view.SumCol));
    if (TableTraits(view.Tag).Debts && TCalculationResults::IsLent(ReadField(row, DolgCategoryCol))) {
        AddToPurseRow(my.TodayLentPurseTotals.get(), purse, -sum);
        my.TodayLentTotal -= sum * rate;
    }
    AddToPurseRow(view.TodayPurseTotals.get(), purse, -sum);
    view.TodayTotal -= sum * rate;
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
        const QString name = ReadField(purses, i, 0);
        const long double balance = ValueOf(ReadField(purses, i, PurseBalanceField));
        if (!name.isEmpty() && balance != 0)
            AppendRow(out, {name, Rounded(balance)});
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
    TMyType& my = MyType();
    long double total = 0;
    if (const TMemTable* purses = my.PurseTable())
        for (int32_t i = 0; i < purses->RowCount(); ++i)
            total += ValueOf(ReadField(purses, i, PurseRateField)) * ValueOf(ReadField(purses, i, PurseBalanceField));
    my.PursesTotal = total;
}

long double TGeneralClass::ShowPurseTotal(int a, int b)
{
    TMyType& my = MyType();
    long double total = 0;
    if (const TMemTable* purses = my.PurseTable())
        for (int32_t i = 0; i < purses->RowCount(); ++i) {
            long double x, y;
            if (Calc().NumberOf(ReadField(purses, i, a), x) && Calc().NumberOf(ReadField(purses, i, b), y))
                total += x * y;
        }
    Host<IModelView>().PurseTotalShown(T(ModelTexts::PurseTotalLabel) + Rounded(total) + QStringLiteral(" (") +
                                       my.BasePurseName + QLatin1Char(')'));
    return total;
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
            lines << T(ModelTexts::TransferPursesDeleted)
                  << T(ModelTexts::TransferNotBooked1) + QLatin1Char(' ') + T(ModelTexts::TransferNotBooked2);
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
    const std::vector<TMemTable*> tables = PurseTotalsTables();
    for (TMemTable* t : tables) {
        const int32_t i = Calc().FindPurseRow(t, oldName);
        if (i >= 0)
            WriteField(t->GetRow(i), 0, newName);
        RemoveUnnamedRows(t);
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
