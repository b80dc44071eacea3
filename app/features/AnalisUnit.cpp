// The analysis arithmetic: see AnalisUnit.h.
#include "AnalisUnit.h"

#include "AmountText.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "PelmarkGraph.h"
#include "kdIniStorage.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

QString Field(const TMemTable* table, int32_t row, int col)
{
    // A field that cannot be read (a damaged record) counts as blank.
    return ReadField(table, row, col);
}

// A text that cannot be read as a number counts as 0.
long double Number(const QString& text)
{
    long double v = 0;
    return OperationsWithNumbers().ParseNumber(text, v) ? v : 0;
}

QString Text(long double v) { return FormatGeneral(v); }

// Rounds v to the given number of decimal digits through the shared OperationsWithNumbers helper;
// the percent shares use 2 and the comparisons 0.
long double Round(uint8_t digits, long double v) { return OperationsWithNumbers().RoundToDigits(digits, v); }

// One grouping of a source table: Source gives the table with its date, sum and purse columns,
// KeyCol the column whose text groups the rows.
struct TKeySpec {
    TAnalysisTable Source;
    int KeyCol = 0;
    int NameCol = -1;  // mode 1: kind + " , " + name
};

// Keys and Values are parallel: Values[i] is the sum for Keys[i]. Total adds every counted row,
// including rows that never became a key.
struct TAggregate {
    QStringList Keys;             // in first-seen order
    QVector<long double> Values;
    long double Total = 0;
};

// Each row inside [StartDate, EndDate] adds amount × its purse's rate to its key. Rows with an
// empty date text, an empty key, or a purse missing from the purse table are skipped. A blank
// purse gives rate 0, so the row counts but adds nothing. A key whose first value is 0 is not
// recorded; it is recorded later if a nonzero value comes. Example: rows A=0 then A=5 give A at
// the second row with 5.
TAggregate Aggregate(const TKeySpec& spec, const TAnalysisSources& src, const TAnalysisParams& p)
{
    // Purse rates by name, the first row of a name wins.
    QHash<QString, long double> rates;
    for (int32_t i = 0, n = src.Purses ? src.Purses->RowCount() : 0; i < n; ++i) {
        const QString name = Field(src.Purses, i, 0);
        if (!rates.contains(name))
            rates.insert(name, Number(Field(src.Purses, i, 1)));
    }
    const auto& ops = OperationsWithNumbers();
    TAggregate out;
    QHash<QString, int> index;
    const TMemTable* t = spec.Source.Table;
    for (int32_t i = 0, n = t ? t->RowCount() : 0; i < n; ++i) {
        const QString dateText = Field(t, i, spec.Source.DateCol);
        if (dateText.isEmpty())
            continue;
        // A blank date counts as today; one that cannot be read is day 0,
        // outside any period.
        double date = 0;
        if (!ops.IsNotBlank(dateText))
            date = p.Today;
        else
            ops.ParseDate(dateText, date);
        if (date < p.StartDate || date > p.EndDate)
            continue;
        QString key = Field(t, i, spec.KeyCol);
        if (spec.NameCol >= 0) {
            const QString name = Field(t, i, spec.NameCol);
            // An empty kind stays empty and is dropped at the blank-key test below. With the name
            // filter on, a kind and name pair that is not ticked is dropped the same way.
            if (key.isEmpty())
                key.clear();
            else if (p.UseNameFilter && !p.TickedNames.contains(NameFilterKey(key, name)))
                key.clear();
            else
                key = key + QStringLiteral(" , ") + name;
        }
        if (!ops.IsNotBlank(key))
            continue;
        const long double amount = Number(Field(t, i, spec.Source.SumCol));
        const QString purse = Field(t, i, spec.Source.PurseCol());
        long double rate = 0;
        if (ops.IsNotBlank(purse)) {
            // Rates were read from the purse table's first row of each name, so a repeated purse
            // name keeps its first rate.
            auto it = rates.constFind(purse);
            if (it == rates.constEnd())
                continue;  // a purse that is not in the purse table
            rate = it.value();
        }
        const long double value = amount * rate;
        auto found = index.constFind(key);
        if (found != index.constEnd())
            out.Values[found.value()] += value;
        else if (value != 0) {
            index.insert(key, int(out.Keys.size()));
            out.Keys.append(key);
            out.Values.append(value);
        }
        out.Total += value;
    }
    return out;
}

// Orders the keys by QString's < (code-unit order) through an index permutation, so each value
// moves with its key; Total is carried over unchanged.
void SortByKey(TAggregate& a)
{
    QVector<int> order(a.Keys.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return a.Keys[x] < a.Keys[y]; });
    TAggregate s;
    s.Total = a.Total;
    for (int i : order) {
        s.Keys.append(a.Keys[i]);
        s.Values.append(a.Values[i]);
    }
    a = std::move(s);
}

// Equal amounts stay in key order (stable), as in SortAnalysisRows.
void SortByAmountDescending(QVector<QStringList>& rows)
{
    // Only called before the totals row is appended, so that row never takes part; the amount is
    // read through AnalysisFieldValue, so a trailing "%" does not matter.
    std::stable_sort(rows.begin(), rows.end(), [](const QStringList& x, const QStringList& y) {
        return AnalysisFieldValue(x[2]) > AnalysisFieldValue(y[2]);
    });
}

} // namespace

QString NameFilterKey(const QString& kind, const QString& name)
{
    // The two texts are joined with a control character. This keeps ("a","bc") and ("ab","c")
    // apart as long as neither text holds it.
    return kind + QChar(0x1F) + name;
}

// Modes at or below amPlans get number, name, two amounts and a comparison; the others get number,
// name and one amount. This matches the captions built below.
int AnalysisColumnCount(int mode) { return mode <= amPlans ? 5 : 3; }

QStringList AnalysisCaptions(int mode, bool percent)
{
    using namespace ModelTexts;
    QStringList c{QString::fromUtf16(AnalisColNumber), QString::fromUtf16(AnalisColName)};
    const QString diff = QString::fromUtf16(AnalisColDifference);
    switch (mode) {
    case amKinds:
    case amNames:
        c << QString::fromUtf16(AnalisColExpenses) << QString::fromUtf16(AnalisColPlans)
          << (percent ? QString::fromUtf16(AnalisColDone) : diff);
        break;
    case amIncomeKinds:
        c << QString::fromUtf16(AnalisColIncomes) << QString::fromUtf16(AnalisColExpenses)
          << (percent ? QString::fromUtf16(AnalisColComparison) : diff);
        break;
    case amPlans:
        c << QString::fromUtf16(AnalisColPlans) << QString::fromUtf16(AnalisColExpenses)
          << (percent ? QString::fromUtf16(AnalisColDone) : diff);
        break;
    case amIncomePlans:
        c << QString::fromUtf16(AnalisColPlans);
        break;
    default:
        c << QString::fromUtf16(AnalisColSum);
    }
    return c;
}

QString AnalysisCaption(int mode, double startDate, double endDate)
{
    using namespace ModelTexts;
    // The mode is clamped to 0..8 before it indexes the titles; the two comparing groups then get
    // a "versus plans" or "versus expenses" tail.
    QString s = QStringLiteral("  ") + QString::fromUtf16(AnalisTitles[std::clamp(mode, 0, 8)]) +
                QString::fromUtf16(AnalisPeriodFrom) + DateText(startDate) + QString::fromUtf16(AnalisPeriodTo) +
                DateText(endDate);
    if (mode == amKinds || mode == amNames)
        s += QString::fromUtf16(AnalisVsPlans);
    else if (mode == amIncomeKinds || mode == amPlans)
        s += QString::fromUtf16(AnalisVsExpenses);
    return s;
}

long double AnalysisFieldValue(const QString& field)
{
    // Reads only the text before the first '%': "12.5%" gives 12.5, and an unreadable text gives
    // 0.
    const qsizetype pct = field.indexOf(u'%');
    return Number(pct < 0 ? field : field.left(pct));
}

TAnalysisResult ComputeAnalysisResult(const TAnalysisSources& src, const TAnalysisParams& p)
{
    // An out-of-range mode is clamped to the last valid one rather than rejected.
    const int mode = std::clamp(p.Mode, 0, AnalysisModeCount - 1);
    TAnalysisResult r;
    r.Title = QString::fromUtf16(ModelTexts::AnalisTitles[mode]);
    r.Captions = AnalysisCaptions(mode, p.Percent);
    const int width = AnalysisColumnCount(mode);

    TKeySpec first, second;
    bool hasSecond = true;
    const TKeySpec expensesByKind{src.Expenses, 1, -1};
    switch (mode) {
    case amKinds: first = expensesByKind; second = {src.Plans, 0, -1}; break;
    case amNames: first = {src.Expenses, 1, 2}; second = {src.Plans, 0, 1}; break;
    case amIncomeKinds: first = {src.Incomes, 1, -1}; second = expensesByKind; break;
    case amPlans: first = {src.Plans, 0, -1}; second = expensesByKind; break;
    case amIncomePlans: first = {src.IncomePlans, 0, -1}; hasSecond = false; break;
    case amExpenseNotes: first = {src.Expenses, 5, -1}; hasSecond = false; break;
    case amIncomeNotes: first = {src.Incomes, 4, -1}; hasSecond = false; break;
    case amPlanNotes: first = {src.Plans, 6, -1}; hasSecond = false; break;
    default: first = {src.IncomePlans, 5, -1}; hasSecond = false; break;
    }

    TAggregate a = Aggregate(first, src, p);
    SortByKey(a);
    r.FirstTotal = a.Total;
    for (int i = 0; i < a.Keys.size(); ++i) {
        long double v = a.Values[i];
        // Percent mode shows each key's share of the first total, rounded to 2 digits. For
        // example, 30 and 10 of 40 give 75 and 25; a zero total gives 0 for every row.
        if (p.Percent)
            v = a.Total == 0 ? 0 : Round(2, v / a.Total * 100);
        QStringList row;
        for (int f = 0; f < width; ++f)
            row << QString();
        row[1] = a.Keys[i];
        row[2] = Text(v);
        r.Rows.append(row);
    }
    const QString pct = QStringLiteral("%");
    TAggregate b;
    if (hasSecond) {
        b = Aggregate(second, src, p);
        SortByKey(b);
        r.SecondTotal = b.Total;
    }
    // With no first-aggregation rows, only the title, captions, totals and no-data text are
    // filled, and the result is returned before HasData is set.
    if (r.Rows.isEmpty()) {
        r.NoDataText = r.Title + QString::fromUtf16(ModelTexts::AnalisNoData);
        return r;
    }
    // Rows are matched to the second aggregation by key. For kinds and names, an expense of 80
    // against a plan of 100 gives difference 100 − 80 = 20, or 80/100 × 100 = 80 in percent mode.
    // For plans, the plan 100 is "actual" and the result is 100 − 80 = 20 and again 80.
    if (mode == amKinds || mode == amNames || mode == amPlans) {
        const bool plansFirst = mode == amPlans;
        QHash<QString, int> planIndex;
        for (int i = 0; i < b.Keys.size(); ++i)
            planIndex.insert(b.Keys[i], i);
        QVector<bool> used(b.Keys.size(), false);
        long double collected = 0;
        // The first aggregation's rows are still in key order, one per key of a.
        for (int i = 0; i < a.Keys.size(); ++i) {
            QStringList& row = r.Rows[i];
            auto it = planIndex.constFind(row[1]);
            const long double actual = a.Values[i];
            // A key with no counterpart gets "0" in column 3, and the minus-counterpart rule in
            // column 4: −actual for kinds and names, actual for plans.
            if (it == planIndex.constEnd()) {
                row[3] = QStringLiteral("0");
                row[4] = p.Percent ? QStringLiteral("0") : Text(plansFirst ? actual : -actual);
                continue;
            }
            used[it.value()] = true;
            const long double other = b.Values[it.value()];
            collected += other;
            row[3] = Text(other);
            long double cmp;
            if (!p.Percent)
                cmp = plansFirst ? actual - other : other - actual;
            else if (plansFirst)
                cmp = actual == 0 ? 0 : other / actual * 100;
            else
                cmp = other == 0 ? 0 : actual / other * 100;
            row[4] = Text(Round(0, cmp));
        }
        // Second-aggregation keys with no first row are appended with amount "0". They still count
        // toward SecondTotal, which ends as the sum of all its values, matched or not.
        for (int i = 0; i < b.Keys.size(); ++i) {
            if (used[i])
                continue;
            collected += b.Values[i];
            QStringList row{QString(), b.Keys[i], QStringLiteral("0"), Text(b.Values[i]),
                            p.Percent ? QStringLiteral("0") : Text(Round(0, plansFirst ? -b.Values[i] : b.Values[i]))};
            r.Rows.append(row);
        }
        r.SecondTotal = collected;
        // The descending amount sort runs before the "%" marks are added; the unmatched rows with
        // amount 0 fall below the positive amounts.
        SortByAmountDescending(r.Rows);
        if (p.Percent)
            for (QStringList& row : r.Rows) {
                row[2] += pct;
                row[4] += pct;
            }
    } else if (mode == amIncomeKinds) {
        for (QStringList& row : r.Rows) {
            // Incomes by kind are not matched by key: the comparison columns show dashes, and the
            // expenses total is only used in the totals row.
            row[3] = row[4] = QStringLiteral("----");
            if (p.Percent)
                row[2] += pct;
        }
    } else {
        SortByAmountDescending(r.Rows);
        if (p.Percent)
            for (QStringList& row : r.Rows)
                row[2] += pct;
    }
    // The totals row.
    QStringList totals{QStringLiteral(" "), QString::fromUtf16(ModelTexts::AnalisTotals), Text(r.FirstTotal)};
    if (width == 5) {
        const long double f = r.FirstTotal, s = r.SecondTotal;
        const bool firstMinusSecond = mode == amIncomeKinds || mode == amPlans;
        long double cmp;
        if (!p.Percent)
            cmp = firstMinusSecond ? f - s : s - f;
        else if (firstMinusSecond)
            cmp = f == 0 ? 0 : s / f * 100;
        else
            cmp = s == 0 ? 0 : f / s * 100;
        totals << Text(s) << Text(Round(0, cmp)) + (p.Percent ? pct : QString());
    }
    // Numbering follows the final sorted order and stops before the totals row, which is appended
    // after.
    for (int i = 0; i < r.Rows.size(); ++i)
        r.Rows[i][0] = QString::number(i + 1);
    r.Rows.append(totals);
    r.HasData = true;
    return r;
}

// Data row i becomes point i + 1 of series 1, the same number AnalysisRowColor passes to
// GraphColor. Zero amounts are skipped without shifting the later points, so grid rows and chart
// points stay paired.
void FillAnalysisGraph(TPelmarkGraph& graph, const TAnalysisResult& result)
{
    graph.ClearData();
    graph.SetHeader(result.Title);
    for (int i = 0; i < result.DataRowCount(); ++i) {
        const QStringList& row = result.Rows[i];
        const long double v = AnalysisFieldValue(row[2]);
        if (v == 0)
            continue;
        graph.SetValue(1, i + 1, double(v));
        graph.SetPointLabel(i + 1, row[1] + QStringLiteral(": ") + row[2]);
        graph.SetSeriesLegend(i + 1, row[2]);
    }
    graph.UpdateScale();
}

TColor AnalysisRowColor(const TAnalysisResult& result, int row)
{
    // Rows outside the data rows, and rows whose amount text is exactly "0" or "0%", stay white;
    // they have no chart point.
    if (row < 0 || row >= result.DataRowCount())
        return clWhite;
    const QString& f = result.Rows[row][2];
    if (f == QStringLiteral("0") || f == QStringLiteral("0%"))
        return clWhite;
    return GraphColor(row + 1);
}

TColor AnalysisRowColor(const TAnalysisResult& result, int row, const std::vector<TColor>& pieColors)
{
    // The pie colours are indexed by point number, so row r needs an entry at r + 1; a shorter
    // list leaves the row white.
    if (AnalysisRowColor(result, row) == clWhite || size_t(row + 1) >= pieColors.size())
        return clWhite;
    return pieColors[size_t(row + 1)];
}

// Ties keep their earlier order in both directions (a stable sort), as the
// analysis asks of its own sort. The table pages' sorter reverses ties on a
// descending sort, because it negates its whole comparison; the analysis does
// not take that over: a descending click on amounts would then reshuffle
// equal amounts against their key order at every click, and equal rows would
// swap places with no change the user asked for.
void SortAnalysisRows(TAnalysisResult& result, int column, bool ascending)
{
    const int n = result.DataRowCount();
    // Columns are checked against the five-column count. In a three-column mode, columns 3 and 4
    // read as empty, so every key is 0 and the stable sort keeps the order.
    if (n < 2 || column < 0 || column >= AnalysisColumnCount(0))
        return;
    auto field = [column](const QStringList& row) { return column < row.size() ? row[column] : QString(); };
    if (column == 1) {
        std::stable_sort(result.Rows.begin(), result.Rows.begin() + n, [&](const QStringList& x, const QStringList& y) {
            return ascending ? field(x) < field(y) : field(y) < field(x);
        });
    } else {
        // Each number is read once, not once per comparison.
        std::vector<std::pair<long double, int>> keys(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            keys[size_t(i)] = {AnalysisFieldValue(field(result.Rows[i])), i};
        std::stable_sort(keys.begin(), keys.end(), [ascending](const auto& x, const auto& y) {
            return ascending ? x.first < y.first : y.first < x.first;
        });
        QVector<QStringList> sorted;
        sorted.reserve(result.Rows.size());
        for (const auto& k : keys)
            sorted.append(std::move(result.Rows[k.second]));
        // The row after the first n, the totals row, is put back last untouched; the renumbering
        // below covers only the data rows.
        sorted.append(std::move(result.Rows.last()));
        result.Rows = std::move(sorted);
    }
    for (int i = 0; i < n; ++i)
        result.Rows[i][0] = QString::number(i + 1);
}

TCellColors AnalysisCellColors(const TAnalysisResult& result, int gridRow, int column, const TAnalysisCellStyle& style)
{
    // Grid row 0 is the title row and grid row k shows Rows[k − 1], so the totals row is grid row
    // Rows.size().
    const int last = int(result.Rows.size());  // the grid row of the totals row
    const bool fixed = gridRow == 0 || (result.HasData && gridRow == last);
    TCellColors c = CellColors(fixed, style.Selected && !fixed, style.Focus, TCellMark::None, style.FixedColor,
                               style.SelectionColor, style.InactiveSelectionColor);
    // Only the number cell of a data row takes the row's pie colour; the red test below also
    // covers the totals row.
    if (!fixed && column == 0 && style.PieColors)
        c.Background = AnalysisRowColor(result, gridRow - 1, *style.PieColors);
    if (gridRow > 0 && AnalysisCellIsRed(AnalysisCellText(result, gridRow, column, style.Percent), column, style.Percent))
        c.Text = clRed;
    return c;
}

TAnalysisChartGeometry AnalysisChartGeometry(int panelWidth, int panelHeight)
{
    TAnalysisChartGeometry g;
    const int w = std::max(0, panelWidth);
    const int h = std::max(0, panelHeight);
    // The chart takes 3/5 of the width. A 1000 × 600 panel gives a 600 × 600 chart and a grid
    // panel at x 600, 400 × 598, with the grid 400 × 595 inside it.
    const int graphWidth = w * 3 / 5;
    g.Graph = QRect(0, 0, graphWidth, h);
    g.GridPanel = QRect(graphWidth, 0, w - graphWidth, std::max(0, h - 2));
    g.Grid = QRect(0, 0, g.GridPanel.width(), std::max(0, g.GridPanel.height() - 3));
    return g;
}

std::vector<int> AnalysisColumnWidths(int mode, int gridWidth, int margin)
{
    const bool five = AnalysisColumnCount(mode) == 5;
    // Widths are shares of the width left after the margin: 1+5+3+2+2 = 13 parts, or 1+5+3 = 9.
    // For example, 540 − 20 over 13 gives 40, so the widths are 40, 200, 120, 80, 80.
    const int unit = int(std::lround(double(gridWidth - margin) / (five ? 13 : 9)));
    std::vector<int> widths{unit, 5 * unit, 3 * unit};
    if (five)
        widths.insert(widths.end(), {2 * unit, 2 * unit});
    for (int& w : widths)
        w = std::max(w, 0);
    return widths;
}

bool AnalysisHintShown(const TAnalysisResult& result, int gridRow, int column, int textWidth, int columnWidth)
{
    // Hints cover data rows only: grid row Rows.size() is the totals row and is excluded, as is
    // the number column.
    return result.HasData && gridRow > 0 && gridRow < int(result.Rows.size()) && column > 0 &&
           textWidth > columnWidth;
}

void StoreAnalysisResult(const TAnalysisResult& result, TDataGrid& view)
{
    // The table is rebuilt from scratch each time. The grid gets one extra row for the titles, or
    // 2 rows (titles and one empty row) when there is no data.
    view.EnsureStores();
    TMemTable* table = view.Table.get();
    table->Clear();
    for (const QStringList& fields : result.Rows) {
        TTableRow* row = AppendEmptyRow(table, int32_t(fields.size()));
        for (int f = 0; row && f < fields.size(); ++f)
            WriteField(row, f, fields[f]);
    }
    view.Captions = result.Captions;
    view.RowCount = table->RowCount();
    const int gridRows = result.HasData ? int(result.Rows.size()) + 1 : 2;
    view.ResetRowMap(gridRows);
    view.SetGridRowCount(gridRows);
}

int AnalysisChoiceIndex(const QString& text, const QStringList& items)
{
    // An unknown text gives indexOf −1, which is raised to item 0.
    return std::max<int>(0, int(items.indexOf(text)));
}

QString AnalysisCellText(const TAnalysisResult& result, int gridRow, int column, bool /*percent*/)
{
    if (gridRow == 0)
        return column < result.Captions.size() ? result.Captions[column] : QString();
    const int row = gridRow - 1;
    if (row < 0 || row >= result.Rows.size())
        return QString();
    const QStringList& f = result.Rows[row];
    const QString text = column < f.size() ? f[column] : QString();
    if (row == result.Rows.size() - 1)
        return text;
    // The number stays blank only when the amount text is exactly "0". Missing or empty amount
    // cells of data rows show "0", while the totals row is shown as stored.
    if (column == 0)
        return f.size() > 2 && f[2] != QStringLiteral("0") ? text : QString();
    if (column >= 2 && text.isEmpty())
        return QStringLiteral("0");
    return text;
}

bool AnalysisCellIsRed(const QString& text, int column, bool percent)
{
    // Only the comparison column turns red: below 0, or above 100 in percent mode. For example,
    // "−20" and "120%" are red; "80%" is not.
    if (column != 4)
        return false;
    const long double v = AnalysisFieldValue(text);
    return v < 0 || (percent && v > 100);
}

TAnalysisSources AnalysisSourcesOf(const TMyType& state)
{
    // Each source takes its view's table with the view's date and sum columns; the purse rates
    // come from the state's purse table.
    auto of = [](const TDataGrid& v) { return TAnalysisTable{v.Table.get(), v.DateCol, v.SumCol}; };
    TAnalysisSources s;
    s.Expenses = of(state.RashodView);
    s.Incomes = of(state.DohodView);
    s.Plans = of(state.PlanView);
    s.IncomePlans = of(state.PlanDohodView);
    s.Purses = state.PurseTable();
    return s;
}
