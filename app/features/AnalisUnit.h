#pragma once
// AnalisUnit: the analysis page's arithmetic. Sums the expense, income and
// plan tables over a period, grouped by a key, compares with the partner
// table and gives the result rows (row number, key, amount, partner amount,
// comparison; the last row is the totals row) and the chart data.
//
// What it guarantees:
//  - amounts are summed as numbers per key and written as text once; shares
//    and comparisons are computed from those sums, never from a shown text,
//    and a negative amount is negated as a number ("5", never "--5");
//  - the computation reads the row stores directly and is pure: no widgets,
//    no state; the cell texts, colours, the page geometry and the settings
//    section are plain functions as well, so the page (AnalisPanel) only
//    applies them;
//  - sorting a result keeps the totals row last and reads number columns as
//    numbers (a trailing "%" left out).

#include "CellLogic.h"
#include "CellPaint.h"
#include "kdMemTable.h"
#include "vclColors.h"

#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <vector>

class TDataGrid;
class TIniStorage;
class TPelmarkGraph;

enum TAnalysisMode : int {
    amKinds = 0,          // expenses by kind, against expense plans
    amNames = 1,          // expenses by kind and name, against expense plans
    amIncomeKinds = 2,    // incomes by kind, against expenses
    amPlans = 3,          // expense plans by kind, against expenses
    amIncomePlans = 4,
    amExpenseNotes = 5,
    amIncomeNotes = 6,
    amPlanNotes = 7,
    amIncomePlanNotes = 8,
};
constexpr int AnalysisModeCount = 9;

// A table as the analysis reads it: its date, sum and purse columns.
struct TAnalysisTable {
    const TMemTable* Table = nullptr;
    int DateCol = 0;
    int SumCol = 0;
    int PurseCol() const { return SumCol + 1; }
};

struct TAnalysisParams {
    int Mode = amKinds;
    bool Percent = false;  // "Процентный"
    double StartDate = 0;  // day serials, both ends included
    double EndDate = 0;
    double Today = 0;      // what a blank date counts as
    // Mode 1: the ticked (kind, name) pairs as NameFilterKey; no filter when
    // UseNameFilter is false.
    bool UseNameFilter = false;
    QSet<QString> TickedNames;
    friend bool operator==(const TAnalysisParams&, const TAnalysisParams&) = default;
};
QString NameFilterKey(const QString& kind, const QString& name);

struct TAnalysisSources {
    TAnalysisTable Expenses;     // kind 1, name 2, note 5
    TAnalysisTable Incomes;      // kind 1, note 4
    TAnalysisTable Plans;        // kind 0, name 1, note 6
    TAnalysisTable IncomePlans;  // kind 0, note 5
    const TMemTable* Purses = nullptr;  // name 0, rate 1
};

class TMyType;
// The four tables and the purses of the state object, with the date and sum
// columns of their views.
TAnalysisSources AnalysisSourcesOf(const TMyType& state);

struct TAnalysisResult {
    QString Title;
    QStringList Captions;     // 5 columns in modes 0-3, 3 otherwise
    QVector<QStringList> Rows;  // data rows, then the totals row
    long double FirstTotal = 0;
    long double SecondTotal = 0;
    bool HasData = false;
    QString NoDataText;       // set when there are no rows
    int DataRowCount() const { return HasData ? int(Rows.size()) - 1 : 0; }
};

int AnalysisColumnCount(int mode);
QStringList AnalysisCaptions(int mode, bool percent);
// "  " + title + " за период с " + start + " по " + end (+ the comparison note).
QString AnalysisCaption(int mode, double startDate, double endDate);

TAnalysisResult ComputeAnalysisResult(const TAnalysisSources& sources, const TAnalysisParams& params);

// The number of a result field: the text before the first "%", 0 when it
// cannot be read.
long double AnalysisFieldValue(const QString& field);

// Loads the chart from the result: series 1, point i+1 = field 2 of data row
// i (zero values left out), labels key + ": " + field 2, header = title.
void FillAnalysisGraph(TPelmarkGraph& graph, const TAnalysisResult& result);
// The colour of column 0 of data row `row` in the pie: the chart's colour of
// that point, white for a zero row; the totals row and header are not asked.
TColor AnalysisRowColor(const TAnalysisResult& result, int row);
// The same from the colours the drawn pie used (white past their end), so the
// grid shows exactly what the chart shows.
TColor AnalysisRowColor(const TAnalysisResult& result, int row, const std::vector<TColor>& pieColors);

// Sorts the data rows by a column: the key column (1) as text, the number
// columns (0, 2-4) by their numbers, a trailing "%" left out, so shares and
// comparisons sort as the numbers they show; descending when !ascending;
// ties keep their order. The totals row stays last and the rows are
// renumbered 1..n, so that row i is again point i + 1 of the chart.
void SortAnalysisRows(TAnalysisResult& result, int column, bool ascending);

// What a grid cell shows (row 0 is the header, grid row g > 0 is result row
// g - 1): the caption; the totals row as stored; column 0 the row number
// unless field 2 is "0"; columns 2-4 "0" for an empty field.
QString AnalysisCellText(const TAnalysisResult& result, int gridRow, int column, bool percent);
// Column 4 is red when its number (without "%") is negative or, in the
// percent format, above 100.
bool AnalysisCellIsRed(const QString& text, int column, bool percent);

// The colours of a result cell. Header and totals row: the fixed colour; the
// selected cell by where the focus is (CellColors); in the pie, column 0 of a
// data row the pie's colour of that point; column 4 red by AnalysisCellIsRed.
struct TAnalysisCellStyle {
    bool Selected = false;
    TFocusPlace Focus = TFocusPlace::Elsewhere;
    TColor FixedColor = clGradientInactiveCaption;
    TColor SelectionColor = clHighlight;
    TColor InactiveSelectionColor = clBtnFace;
    bool Percent = false;
    // The colours of the drawn pie (the graph's colour list); empty when the
    // chart does not show a pie.
    const std::vector<TColor>* PieColors = nullptr;
};
TCellColors AnalysisCellColors(const TAnalysisResult& result, int gridRow, int column, const TAnalysisCellStyle& style);

// Where the chart and the result grid go in the page's lower panel: the chart
// at the left over 3/5 of the width and the whole height, the grid's panel
// beside it 2 pixels lower, the grid 3 pixels lower than its panel.
struct TAnalysisChartGeometry {
    QRect Graph;
    QRect GridPanel;
    QRect Grid;  // in the grid panel
};
TAnalysisChartGeometry AnalysisChartGeometry(int panelWidth, int panelHeight);
// Column widths of the result grid: a unit of (grid width - margin) / 13 in
// modes 0-3, / 9 otherwise; columns 1, 5, 3, 2, 2 units.
std::vector<int> AnalysisColumnWidths(int mode, int gridWidth, int margin);
// The hint over a result cell is shown only for a data cell (not the header,
// not the totals row, not column 0) whose text is wider than its column.
bool AnalysisHintShown(const TAnalysisResult& result, int gridRow, int column, int textWidth, int columnWidth);

// The result as the analysis view record keeps it: its table holds the
// result rows (the totals row last), its captions the column captions, its
// row map the identity over the grid's rows (title, rows) and the grid one
// row per result row plus the title row (two rows when there is no result).
void StoreAnalysisResult(const TAnalysisResult& result, TDataGrid& view);

// The "Analis" section of the settings file: the period as date texts and
// the three choices as their item texts.
struct TAnalisSettings {
    QString DataS;
    QString DataDo;
    QString Vid;
    QString Format;
    QString VidChart;
    friend bool operator==(const TAnalisSettings&, const TAnalisSettings&) = default;
};
// The item a stored text selects: its index, or 0 for a text that is no item.
int AnalysisChoiceIndex(const QString& text, const QStringList& items);
