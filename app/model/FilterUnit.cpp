#include "FilterUnit.h"

#include "GeneralUnit.h"

#include "AmountText.h"
#include "ModelTexts.h"
#include "OperationsWithNumbers_Unit.h"
#include "Operations_Table_Grid_Unit.h"

#include "kdTextLiteral.h"
#include "wpExceptions.h"
#include "wpStringUtils.h"

#include <QCollator>
#include <QDate>
#include <QHash>
#include <QLocale>

#include <cmath>
#include <memory>

namespace {

int GUnitCount = 0;
std::unique_ptr<QCollator> GCollator;

QCollator& Collator()
{
    // Tests of single routines may run without the unit; build it then.
    if (!GCollator) {
        GCollator = std::make_unique<QCollator>(QLocale(QLocale::Russian, QLocale::Russia));
        GCollator->setCaseSensitivity(Qt::CaseInsensitive);
        GCollator->setNumericMode(false);
        GCollator->setIgnorePunctuation(false);
    }
    return *GCollator;
}

bool NotBlank(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 32)
            return true;
    return false;
}

long double NumberOf(const QString& text)
{
    long double v = 0;
    return OperationsWithNumbers().ParseNumber(text, v) ? v : 0;
}

// A day serial may carry a time; ranges compare whole days.
double Day(double serial)
{
    return std::floor(serial);
}

// A text criterion: blank passes everything; otherwise each distinct cell
// text is collated once.
class TTextCriterion {
public:
    explicit TTextCriterion(const QString& text) : FText(text), FActive(NotBlank(text)) {}
    bool Passes(const QString& cell)
    {
        if (!FActive || cell == FText)
            return true;
        const auto it = FSeen.constFind(cell);
        if (it != FSeen.constEnd())
            return *it;
        const bool same = SameTextIgnoringCase(cell, FText);
        FSeen.insert(cell, same);
        return same;
    }
    bool Active() const { return FActive; }

private:
    QString FText;
    bool FActive;
    QHash<QString, bool> FSeen;
};

// Purses of the purse table by name (the first of equal names), with their rates.
struct TPurseIndex {
    QStringList Names;
    QStringList RateTexts;
    std::vector<long double> Rates;
    QHash<QString, int> ByName;

    TPurseIndex()
    {
        const TMemTable* purses = MyType().PurseTable();
        for (int32_t i = 0; purses && i < purses->RowCount(); ++i) {
            const QString name = ReadField(purses, i, 0);
            const QString rate = ReadField(purses, i, PurseRateField);
            Names.append(name);
            RateTexts.append(rate);
            Rates.push_back(NumberOf(rate));
            if (NotBlank(name) && !ByName.contains(name))
                ByName.insert(name, int(i));
        }
    }
    int Find(const QString& name) const { return NotBlank(name) ? ByName.value(name, -1) : -1; }
    long double Rate(int index) const { return index >= 0 ? Rates[size_t(index)] : 0; }
};

TMemTable* Store(RefPtr<TMemTable>& store)
{
    if (!store)
        store = MakeRef<TMemTable>();
    return store.get();
}

// The per-purse filter tables rebuilt from the purse table with the given sums
// (zeros when the vectors are empty).
void WriteFilterSums(TDataGrid& view, const TPurseIndex& purses, const std::vector<long double>& sums,
                     const std::vector<long double>& lent, const std::vector<long double>& borrowed)
{
    const auto at = [](const std::vector<long double>& v, qsizetype i) { return size_t(i) < v.size() ? v[size_t(i)] : 0; };
    TMemTable* out = Store(view.PurseFilterSums);
    out->Clear();
    for (qsizetype i = 0; i < purses.Names.size(); ++i) {
        TTableRow* row = AppendEmptyRow(out, 3);
        WriteField(row, 0, purses.Names[i]);
        WriteField(row, 1, purses.RateTexts[i]);
        WriteField(row, 2, FormatGeneral(at(sums, i)));
    }
    if (!TableTraits(view.Tag).Debts)
        return;
    TMyType& my = MyType();
    TMemTable* lentOut = Store(my.DebtFilterLent);
    TMemTable* borrowedOut = Store(my.DebtFilterBorrowed);
    lentOut->Clear();
    borrowedOut->Clear();
    for (qsizetype i = 0; i < purses.Names.size(); ++i) {
        TTableRow* l = AppendEmptyRow(lentOut, 2);
        WriteField(l, 0, purses.Names[i]);
        WriteField(l, 1, FormatGeneral(at(lent, i)));
        TTableRow* b = AppendEmptyRow(borrowedOut, 2);
        WriteField(b, 0, purses.Names[i]);
        WriteField(b, 1, FormatGeneral(at(borrowed, i)));
    }
}

bool HoldsSomethingFrom(const TMemTable* table, int32_t row, int firstCol)
{
    const int32_t n = ReadFieldCount(table->GetRow(row));
    for (int32_t c = firstCol; c < n; ++c)
        if (NotBlank(ReadField(table, row, c)))
            return true;
    return false;
}

// A field whose bytes cannot be read holds something: such a row is never
// taken for a half-typed one.
bool KeyFieldsFilled(const TDataGrid& view, int32_t row, int firstCol)
{
    const TTableRow* r = view.Table->GetRow(row);
    for (int c = firstCol; c <= view.LastKeyCol; ++c)
        if (!FieldUnreadable(r, c) && !NotBlank(ReadField(r, c)))
            return false;
    return true;
}

// The walk both filters share: keep(i) decides; everything else follows. A
// kept row is added to the filter totals here (TFilterForm::AddRowToFilterTotals).
template <class Keep>
TFilterRunResult RunFilter(TDataGrid& view, Keep keep)
{
    TFilterRunResult result;
    TMyType& my = MyType();
    view.EnsureStores();
    const TMemTable* table = view.Table.get();
    const int32_t rows = table->RowCount();
    const TPurseIndex purses;
    const qsizetype purseCount = purses.Names.size();
    std::vector<long double> sums(size_t(purseCount), 0), lent, borrowed;
    const bool debts = TableTraits(view.Tag).Debts;
    if (debts) {
        lent.assign(size_t(purseCount), 0);
        borrowed.assign(size_t(purseCount), 0);
    }
    const QString lentCategory = T(ModelTexts::DebtLent);
    long double total = 0;
    long double lentTotal = 0;

    view.ShownFlags.assign(size_t(rows) + 1, false);
    view.RowMap.assign(1, 0);
    view.RowMap.reserve(size_t(rows) + 2);
    int32_t lastKept = -1;
    for (int32_t i = 0; i < rows; ++i) {
        if (!keep(i))
            continue;
        view.ShownFlags[size_t(i)] = true;
        view.RowMap.push_back(i + 1);
        lastKept = i;
        ++result.Kept;
        if (!KeyFieldsFilled(view, i, 0))
            result.Incomplete = true;
        const long double sum = NumberOf(ReadField(table, i, view.SumCol));
        const int p = purses.Find(ReadField(table, i, view.PurseCol()));
        total += sum * purses.Rate(p);
        if (p >= 0)
            sums[size_t(p)] += sum;
        if (debts) {
            if (ReadField(table, i, DolgCategoryCol) == lentCategory) {
                lentTotal += sum * purses.Rate(p);
                if (p >= 0)
                    lent[size_t(p)] += sum;
            } else if (p >= 0) {
                borrowed[size_t(p)] += sum;
            }
        }
    }
    // The input row closes the shown rows once, also when it was kept itself.
    if (rows > 0 && lastKept != rows - 1)
        view.RowMap.push_back(rows);
    else if (rows == 0)
        view.RowMap.push_back(0);
    view.SetGridRowCount(int(view.RowMap.size()));

    view.FilterTotal = total;
    if (debts)
        my.LentFilterTotal = lentTotal;
    WriteFilterSums(view, purses, sums, lent, borrowed);
    view.FilterActive = true;
    view.Repaint();
    return result;
}

// The custom test with its criteria prepared once per run: whether one table
// row passes the custom filter.
class TFieldTest {
public:
    TFieldTest(const TDataGrid& view, const TCustomFilterValues& f)
        : FView(view), FFilter(f), FKind(f.Kind), FName(f.Name), FPurse(f.Purse), FUser(f.User),
          FKindCol(FilterKindColumn(view.Tag)), FNameCol(FilterNameColumn(view.Tag))
    {
        // -1 (the dialog's "no bound") and an unset value both leave that side open.
        FHasFrom = f.SumFrom && *f.SumFrom != -1;
        FHasTo = f.SumTo && *f.SumTo != -1;
    }

    bool operator()(int32_t i)
    {
        const TMemTable* table = FView.Table.get();
        double date = 0;
        if (!OperationsWithNumbers().ParseDate(ReadField(table, i, FView.DateCol), date))
            return false;
        date = Day(date);
        if ((FFilter.DateFrom && date < Day(*FFilter.DateFrom)) || (FFilter.DateTo && date > Day(*FFilter.DateTo)))
            return false;
        // The text criteria first: a hash lookup is cheaper than reading a number.
        if (FKind.Active() && FKindCol >= 0 && !FKind.Passes(ReadField(table, i, FKindCol)))
            return false;
        if (FName.Active() && FNameCol >= 0 && !FName.Passes(ReadField(table, i, FNameCol)))
            return false;
        if (FPurse.Active() && !FPurse.Passes(ReadField(table, i, FView.PurseCol())))
            return false;
        if (FUser.Active() && !FUser.Passes(ReadField(table, i, FView.ColCount() - 1)))
            return false;
        long double sum = 0;
        if (!OperationsWithNumbers().ParseNumber(ReadField(table, i, FView.SumCol), sum))
            return false;
        if ((FHasFrom && sum < *FFilter.SumFrom) || (FHasTo && sum > *FFilter.SumTo))
            return false;
        // A number in the sum column already is something from column 1 on.
        return FView.SumCol >= 1 || HoldsSomethingFrom(table, i, 1);
    }

private:
    const TDataGrid& FView;
    const TCustomFilterValues& FFilter;
    TTextCriterion FKind, FName, FPurse, FUser;
    int FKindCol, FNameCol;
    bool FHasFrom = false, FHasTo = false;
};

// Upper case of every BMP unit, built with the unit: the search upper-cases
// every shown cell, so a table lookup beats a fresh string per cell.
std::vector<char16_t> GUpper;

bool HasSurrogate(QStringView text)
{
    for (QChar c : text)
        if (c.isSurrogate())
            return true;
    return false;
}

QString Upper(const QString& text)
{
    if (GUpper.empty() || HasSurrogate(text))
        return ChangeCase(text, 0, text.size(), ccUpper);
    QString out(text.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        d[i] = GUpper[text[i].unicode()];
    return out;
}

// One search text prepared once for many cells; whole-cell collations are
// remembered per distinct cell text. Match is TFilterForm::MatchText: -1 when
// the cell is shorter than the text; without the case flag both are
// upper-cased first; whole: 1 when the whole cell equals the text (exactly
// with the case flag, by the collation without), else -1; otherwise the
// 1-based position of the first occurrence, -1 when absent.
class TSearchMatcher {
public:
    TSearchMatcher(const QString& text, bool caseFlag, bool whole)
        : FText(caseFlag ? text : Upper(text)), FCase(caseFlag), FWhole(whole),
          FFast(!caseFlag && !GUpper.empty() && !HasSurrogate(FText))
    {
    }

    int Match(const QString& cell)
    {
        const qsizetype n = FText.size();
        if (cell.size() < n)
            return -1;
        if (FWhole) {
            if (FCase)
                return cell == FText ? 1 : -1;
            const auto it = FSeen.constFind(cell);
            if (it != FSeen.constEnd())
                return *it;
            const int r = SameTextIgnoringCase(Upper(cell), FText) ? 1 : -1;
            FSeen.insert(cell, r);
            return r;
        }
        if (!FFast || HasSurrogate(cell)) {
            const qsizetype at = (FCase ? cell : Upper(cell)).indexOf(FText, 0, Qt::CaseSensitive);
            return at < 0 ? -1 : int(at) + 1;
        }
        // Upper-cased on the fly, no copy of the cell.
        const char16_t* c = reinterpret_cast<const char16_t*>(cell.constData());
        const char16_t* t = reinterpret_cast<const char16_t*>(FText.constData());
        for (qsizetype i = 0; i + n <= cell.size(); ++i) {
            qsizetype k = 0;
            while (k < n && GUpper[c[i + k]] == t[k])
                ++k;
            if (k == n)
                return int(i) + 1;
        }
        return -1;
    }

private:
    QString FText;
    bool FCase;
    bool FWhole;
    bool FFast;
    QHash<QString, int> FSeen;
};

// Adds delta to a sum field of the named purse's row of a filter table.
void AddToSumField(TMemTable* table, const QString& purse, int field, long double delta)
{
    if (!table)
        return;
    const int32_t r = FilterFindRowByName(table, purse);
    if (r < 0)
        return;
    TTableRow* row = table->GetRow(r);
    WriteField(row, field, FormatGeneral(NumberOf(ReadField(row, field)) + delta));
}

} // namespace

QString FilterPresetName(int preset)
{
    switch (preset) {
    case FilterToday:
        return T(ModelTexts::PresetToday);
    case FilterWeek:
        return T(ModelTexts::PresetWeek);
    case FilterLast7:
        return T(ModelTexts::PresetLast7);
    case FilterMonth:
        return T(ModelTexts::PresetMonth);
    case FilterLast30:
        return T(ModelTexts::PresetLast30Short);
    case FilterCustom:
        return T(ModelTexts::PresetCustom);
    default:
        return QString();
    }
}

QStringList FilterPresetItems()
{
    return {T(ModelTexts::PresetNone),  T(ModelTexts::PresetToday), T(ModelTexts::PresetWeek),
            T(ModelTexts::PresetLast7), T(ModelTexts::PresetMonth), T(ModelTexts::PresetLast30),
            T(ModelTexts::PresetCustom)};
}

bool FilterPresetRange(int preset, double today, double& from, double& to)
{
    today = Day(today);
    to = today;
    switch (preset) {
    case FilterToday:
        from = today;
        return true;
    case FilterWeek: {
        // Day of the week with Sunday 1 ... Saturday 7 (serial 0 was a
        // Saturday); Sunday counts as 8 so the week runs Monday to Sunday.
        const long long serial = (long long)today;
        int d = int(((serial - 1) % 7 + 7) % 7) + 1;
        if (d == 1)
            d = 8;
        from = today - d + 2;
        return true;
    }
    case FilterLast7:
        from = today - 6;
        return true;
    case FilterMonth: {
        const QDate day = QDate(1899, 12, 30).addDays((long long)today);
        if (!day.isValid() || !EncodeDateSerial(day.year(), day.month(), 1, from))
            from = today;
        return true;
    }
    case FilterLast30:
        from = today - 29;
        return true;
    default:
        from = to = 0;
        return false;
    }
}

bool SameTextIgnoringCase(const QString& a, const QString& b)
{
    return Collator().compare(a, b) == 0;
}

TCustomFilterValues MakeCustomFilter(double dateFrom, double dateTo, const QString& sumFrom, const QString& sumTo,
                                     const QString& kind, const QString& name, const QString& purse,
                                     const QString& user)
{
    TCustomFilterValues f;
    f.DateFrom = dateFrom;
    f.DateTo = dateTo;
    long double v = 0;
    if (OperationsWithNumbers().ParseNumber(sumFrom, v) && v != -1)
        f.SumFrom = v;
    if (OperationsWithNumbers().ParseNumber(sumTo, v) && v != -1)
        f.SumTo = v;
    f.Kind = kind;
    f.Name = name;
    f.Purse = purse;
    f.User = user;
    return f;
}

int FilterKindColumn(int tag)
{
    return TableTraits(tag).KindCol;
}

int FilterNameColumn(int tag)
{
    return TableTraits(tag).NameCol;
}

int RemoveIncompleteRows(TDataGrid& view)
{
    TMemTable* table = view.Table.get();
    // A debt row owns a repayment table and its file: an incomplete one
    // stays (a filter only hides it) rather than leave them orphaned.
    if (!table || view.Tag == TagDolg)
        return 0;
    // What a removed row carries leaves the totals and the purse first; the
    // rows are walked from the end, so grid row i + 1 of an identity map
    // shows table row i until that row goes.
    const bool booked = IsOperationTag(view.Tag);
    if (booked)
        view.ResetRowMap(table->RowCount() + 1);
    int removed = 0;
    for (int32_t i = table->RowCount() - 2; i >= 0; --i)
        if (!KeyFieldsFilled(view, i, 1)) {
            if (booked) {
                GeneralClass().RemoveRowFromTotals(view, i + 1, true);
                GeneralClass().RemoveRowFromTodayTotals(view, i + 1);
            }
            table->DeleteRow(i);
            ++removed;
        }
    view.RowCount = table->RowCount();
    return removed;
}

void FilterShowAllRows(TDataGrid& view, bool repaint)
{
    view.EnsureStores();
    RemoveIncompleteRows(view);
    TMemTable* table = view.Table.get();
    const int32_t rows = table->RowCount();
    view.RowCount = rows;
    view.ShownFlags.assign(size_t(rows) + 1, true);
    view.SetGridRowCount(rows + 1);
    view.ResetRowMap(rows + 1);
    if (TableTraits(view.Tag).NewRowDated && rows > 0 && view.SetupDate > 0 &&
        !HoldsSomethingFrom(table, rows - 1, 1)) {
        // Only a still empty input row takes the default date: a date typed
        // into a half-filled row stays.
        WriteField(table->GetRow(rows - 1), view.DateCol, DateText(view.SetupDate));
        view.InvalidateCell(view.DateCol, rows);
    }
    view.FilterActive = false;
    view.FilterTotal = 0;
    if (TableTraits(view.Tag).Debts)
        MyType().LentFilterTotal = 0;
    WriteFilterSums(view, TPurseIndex(), {}, {}, {});
    if (repaint)
        view.Repaint();
}

TFilterRunResult FilterByPeriod(TDataGrid& view, double from, double to)
{
    const double lo = Day(from), hi = Day(to);
    return RunFilter(view, [&view, lo, hi](int32_t i) {
        const TMemTable* table = view.Table.get();
        double date = 0;
        if (!OperationsWithNumbers().ParseDate(ReadField(table, i, view.DateCol), date))
            return false;
        date = Day(date);
        return lo <= date && date <= hi && HoldsSomethingFrom(table, i, 1);
    });
}

TFilterRunResult FilterByFields(TDataGrid& view, const TCustomFilterValues& filter)
{
    TFieldTest test(view, filter);
    return RunFilter(view, [&test](int32_t i) { return test(i); });
}

int32_t FilterFindRowByName(const TMemTable* table, const QString& name)
{
    return FindRowByColumn(table, 0, name);
}

void UpdateFilterTotals(TDataGrid& view, int col, const QString& newText, int gridRow)
{
    if (!view.FilterActive || (col != view.SumCol && col != view.PurseCol() && col != 0))
        return;
    const TTableRow* row = view.RowOf(gridRow);
    if (!row)
        return;
    TMyType& my = MyType();
    const TPurseIndex purses;
    const long double oldSum = NumberOf(ReadField(row, view.SumCol));
    long double newSum = oldSum;
    if (col == view.SumCol) {
        // The amount the commit will store; its error box is the commit's to show.
        // Read as NormalizeAmount reads it: a leading "=" and a trailing operator dropped.
        long double v = 0;
        QString formula = newText;
        if (formula.startsWith(u'='))
            formula.remove(0, 1);
        if (!formula.isEmpty() && QStringView(u"+-*/").contains(formula.back()))
            formula.chop(1);
        QString evaluated;
        if (OperationsWithNumbers().ParseNumber(formula, v))
            newSum = v;
        else if (NotBlank(formula) && OperationsWithNumbers().EvaluateExpression(formula, 2, evaluated))
            newSum = NumberOf(evaluated);
        else
            newSum = 0;
    }
    const QString oldPurse = ReadField(row, view.PurseCol());
    const long double oldRate = purses.Rate(purses.Find(oldPurse));
    const QString newPurse = col == view.PurseCol() ? newText : oldPurse;
    const long double newRate = purses.Rate(purses.Find(newPurse));

    TMemTable* sums = view.PurseFilterSums.get();
    if (col == view.PurseCol()) {
        AddToSumField(sums, oldPurse, 2, -oldSum);
        AddToSumField(sums, newPurse, 2, newSum);
    } else if (col == view.SumCol) {
        AddToSumField(sums, oldPurse, 2, newSum - oldSum);
    }
    view.FilterTotal = view.FilterTotal - oldSum * oldRate + newSum * newRate;

    if (!TableTraits(view.Tag).Debts)
        return;
    const QString lentText = T(ModelTexts::DebtLent);
    const QString borrowedText = T(ModelTexts::DebtBorrowed);
    const QString oldCategory = ReadField(row, DolgCategoryCol);
    const QString newCategory = col == 0 ? newText : oldCategory;
    if (oldCategory == lentText) {
        my.LentFilterTotal -= oldSum * oldRate;
        AddToSumField(my.DebtFilterLent.get(), oldPurse, 1, -oldSum);
    } else if (oldCategory == borrowedText) {
        AddToSumField(my.DebtFilterBorrowed.get(), oldPurse, 1, -oldSum);
    }
    if (newCategory == lentText) {
        my.LentFilterTotal += newSum * newRate;
        AddToSumField(my.DebtFilterLent.get(), newPurse, 1, newSum);
    } else if (newCategory == borrowedText) {
        AddToSumField(my.DebtFilterBorrowed.get(), newPurse, 1, newSum);
    }
}

std::vector<QPoint> SearchViewCells(const TDataGrid& view, const QString& text, bool whole, bool caseFlag)
{
    std::vector<QPoint> hits;
    if (!view.Table)
        return hits;
    TSearchMatcher matcher(text, caseFlag, whole);
    const int rows = view.GridRowCount();
    const int cols = view.ColCount();
    for (int r = 1; r < rows; ++r) {
        const int32_t tr = view.TableRowOf(r);
        if (tr < 0)
            continue;
        for (int c = 0; c < cols; ++c)
            if (matcher.Match(ReadField(view.Table.get(), tr, c)) > 0)
                hits.emplace_back(c, r);
    }
    return hits;
}

std::vector<QPoint> SearchKindCells(const TDataVidGrid& view, const QString& text, bool whole, bool caseFlag)
{
    std::vector<QPoint> hits;
    const TMemTable* table = view.Table.get();
    if (!table)
        return hits;
    TSearchMatcher matcher(text, caseFlag, whole);
    const int rows = view.GridRowCount();
    const int cols = view.GridColCount();
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < cols && c < table->RowCount(); ++c)
            if (matcher.Match(ReadField(table, c, r)) > 0)
                hits.emplace_back(c, r);
    return hits;
}

int StepSearchHit(int current, int count, int direction)
{
    if (count <= 0)
        return -1;
    int next = current + direction;
    if (next >= count)
        next = 0;
    if (next < 0)
        next = count - 1;
    return next;
}

void FilterUnit_Initialize()
{
    if (GUnitCount++ == 0) {
        Collator();
        GUpper.resize(0x10000);
        for (uint32_t u = 0; u < 0x10000; ++u) {
            const uint32_t up = UpperCodePoint(u);
            // A unit whose upper case leaves the BMP keeps itself.
            GUpper[u] = char16_t(up < 0x10000 && !(u >= 0xD800 && u < 0xE000) ? up : u);
        }
    }
}

void FilterUnit_Finalize()
{
    if (GUnitCount <= 0) {
        ReportAssertion("FilterUnit_Finalize without Initialize", __FILE__, __LINE__);
        return;
    }
    if (--GUnitCount == 0) {
        GCollator.reset();
        GUpper.clear();
        GUpper.shrink_to_fit();
    }
}
