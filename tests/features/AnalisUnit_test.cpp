// The analysis arithmetic: grouping, comparison with plans, percent shares,
// the totals row, sorting, the cell colours, the settings section and one
// drawn chart. The sums of every mode are checked against Python's
// sqlite3 summing the same rows with GROUP BY.
#include "AnalisUnit.h"

#include "../model/ModelStateFixture.h"

#include "AmountText.h"
#include "OperationsWithNumbers_Unit.h"
#include "PelmarkGraph.h"
#include "kdIniFile.h"

#include "../common/TestUtils.h"
#include "../ui/UiTestUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// Returns the date serial of day d of March 2024, which EncodeDateSerial writes into s. The
// fixture uses days 1 and 31 as the period bounds and day 15 as today.
double Day(int d)
{
    double s = 0;
    EncodeDateSerial(2024, 3, d, s);
    return s;
}

// Builds an in-memory table with one row per list entry. Each row gets exactly as many fields as
// its list, so rows of different widths can share a table, and an empty vector gives a table with
// no rows, as noPlans uses below.
RefPtr<TMemTable> Table(const QVector<QStringList>& rows)
{
    auto t = MakeRef<TMemTable>();
    for (const QStringList& r : rows) {
        TTableRow* row = t->AddRow();
        row->SetFieldCount(int32_t(r.size()));
        for (int i = 0; i < r.size(); ++i)
            row->SetField(i, r[i]);
    }
    return t;
}

// Shared data for the arithmetic tests: March 2024 as the period, the 15th as today, and two
// purses with rates 1 and 2. The income sources reuse the expense and plan tables with the same
// columns, so an income mode sees the same rows as its expense counterpart.
class AnalisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Initialization runs before any date is parsed or amount computed; the Finalize call in
        // TearDown pairs with it for every test.
        OperationsWithNumbers_Unit_Initialize();
        // expenses: date, kind, name, sum, purse, note
        Expenses = Table({{"01.03.2024", "Еда", "Хлеб", "10", "рубль", "n1"},
                          {"02.03.2024", "Еда", "Сыр", "30,5", "рубль", "n1"},
                          {"03.03.2024", "Дом", "Свет", "100", "доллар", ""},
                          {"04.03.2024", "Дом", "Газ", "abc", "рубль", ""},   // unreadable sum: 0
                          {"05.03.2024", "Авто", "Бензин", "7", "нет", ""},   // unknown purse: skipped
                          {"", "Еда", "Хлеб", "1000", "рубль", ""},           // no date: skipped
                          {"01.04.2024", "Еда", "Хлеб", "1000", "рубль", ""}}); // outside
        // plans: kind, name, date, -, sum, purse, note
        Plans = Table({{"Еда", "Хлеб", "01.03.2024", "", "50", "рубль", ""},
                       {"Одежда", "Пальто", "02.03.2024", "", "20", "рубль", ""}});
        Purses = Table({{"рубль", "1"}, {"доллар", "2"}});
        // The two numbers are the date and sum columns. AnalisStateTest below checks the same
        // columns, 0 and 3 for expenses and 2 and 4 for plans, through DateCol and SumCol.
        Src.Expenses = {Expenses.get(), 0, 3};
        Src.Plans = {Plans.get(), 2, 4};
        Src.Incomes = {Expenses.get(), 0, 3};
        Src.IncomePlans = {Plans.get(), 2, 4};
        Src.Purses = Purses.get();
        // The period is 1 to 31 March. Today, the 15th, lies inside it, so a blank date is
        // counted.
        P.StartDate = Day(1);
        P.EndDate = Day(31);
        P.Today = Day(15);
    }
    void TearDown() override { OperationsWithNumbers_Unit_Finalize(); }

    RefPtr<TMemTable> Expenses, Plans, Purses;
    TAnalysisSources Src;
    TAnalysisParams P;
};

TEST_F(AnalisTest, KindsAgainstPlansNumeric)
{
    // A record damaged beyond its fields: its sum counts as blank (0).
    modeltest::AppendDamagedRow(Expenses.get(), {"06.03.2024", "Дом", "Газ"});
    // Traced: Дом is Свет 100 in доллар at rate 2, giving 200, plus Газ "abc" and the damaged row
    // at 0. Еда is 10 + 30,5 = 40,5 at rate 1. Авто (unknown purse), the dateless row and the
    // April row drop out. The difference is plan minus spent, and the totals 70 - 240,5 = -170,5
    // round half to even to -170. Rows come largest amount first.
    const TAnalysisResult r = ComputeAnalysisResult(Src, P);
    ASSERT_TRUE(r.HasData);
    const QVector<QStringList> expected = {
        {"1", "Дом", "200", "0", "-200"},
        {"2", "Еда", "40,5", "50", "10"},   // 9,5 rounds half to even: 10
        {"3", "Одежда", "0", "20", "20"},
        {" ", "Итого:", "240,5", "70", "-170"},
    };
    EXPECT_EQ(r.Rows, expected);
    EXPECT_EQ(r.Captions.at(4), QStringLiteral("Разница"));
}

// Today is 15.03 and the period is March. A blank date counts as today; a
// date that cannot be read is day 0, outside any period; an empty date skips
// the row.
TEST_F(AnalisTest, OnlyABlankDateCountsAsToday)
{
    // Each date goes into a two-row table whose other row is always counted, so the totals read 11
    // when the date counts and 1 when it does not.
    const struct {
        const char* Date;
        bool Counted;
    } cases[] = {
        {"10.03.2024", true}, {" ", true},     {" \t ", true},       {"31.02.2024", false},
        {"вчера", false},     {"", false},     {"10.04.2024", false}, {"15.03.2024x", false},
    };
    // In notes mode both rows share the note "n" and give one data row. The last row is the totals
    // row, and column 2 holds its amount.
    P.Mode = amExpenseNotes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Date);
        // A fresh table per case. Src holds the raw pointer from get(), so it is re-pointed right
        // after Expenses takes the new table.
        Expenses = Table({{QString::fromUtf8(c.Date), "Еда", "Хлеб", "10", "рубль", "n"},
                          {"01.03.2024", "Еда", "Сыр", "1", "рубль", "n"}});
        Src.Expenses = {Expenses.get(), 0, 3};
        const TAnalysisResult r = ComputeAnalysisResult(Src, P);
        ASSERT_TRUE(r.HasData);
        EXPECT_EQ(r.Rows.last().at(2), c.Counted ? QStringLiteral("11") : QStringLiteral("1"));
    }
}

TEST_F(AnalisTest, PercentSharesAndModes)
{
    // Shares are of the 240,5 total: Дом 200/240,5 = 83,16 % and Еда 40,5/240,5 = 16,84 %. Column
    // 4 becomes spent over plan: 0 % where there is no plan, 40,5/50 = 81 % for Еда, and 240,5/70
    // = 343,57, shown as 344 %, on the totals row, whose amount and plan columns stay plain
    // numbers.
    P.Percent = true;
    TAnalysisResult r = ComputeAnalysisResult(Src, P);
    ASSERT_TRUE(r.HasData);
    EXPECT_EQ(r.Rows[0], (QStringList{"1", "Дом", "83,16%", "0", "0%"}));
    EXPECT_EQ(r.Rows[1], (QStringList{"2", "Еда", "16,84%", "50", "81%"}));
    EXPECT_EQ(r.Rows[3], (QStringList{" ", "Итого:", "240,5", "70", "344%"}));

    // Notes: three columns, sorted by amount descending, blank note skipped.
    P.Percent = false;
    P.Mode = amExpenseNotes;
    // Only Хлеб 10 and Сыр 30,5 carry a note, n1. Their sum, 40,5, is both the single data row and
    // the total, so Дом's 200 with a blank note is not in the totals.
    r = ComputeAnalysisResult(Src, P);
    EXPECT_EQ(r.Rows, (QVector<QStringList>{{"1", "n1", "40,5"}, {" ", "Итого:", "40,5"}}));

    // Names with every name unticked: no data.
    P.Mode = amNames;
    // The filter is on while TickedNames is still empty, so no kind and name pair passes.
    P.UseNameFilter = true;
    r = ComputeAnalysisResult(Src, P);
    EXPECT_FALSE(r.HasData);
    EXPECT_EQ(r.NoDataText,
              QStringLiteral("Анализ по наименованиям расходов: данных для анализа c указанными параметрами не существует"));
    // Once a pair is ticked, the key joins kind and name with " , ". Хлеб 10 against the plan 50
    // leaves a difference of 40.
    P.TickedNames.insert(NameFilterKey("Еда", "Хлеб"));
    r = ComputeAnalysisResult(Src, P);
    EXPECT_EQ(r.Rows[0], (QStringList{"1", "Еда , Хлеб", "10", "50", "40"}));
}

TEST_F(AnalisTest, Chart)
{
    // Uses the fixture's numeric result: Дом 200, Еда 40,5, Одежда 0.
    const TAnalysisResult r = ComputeAnalysisResult(Src, P);

    TPelmarkGraph graph;
    graph.resize(500, 300);
    FillAnalysisGraph(graph, r);
    // Points count from 1 in result order, so point 1 is Дом and point 3 is the zero-valued
    // Одежда, while the grid's row index 0 maps to colour 1.
    EXPECT_EQ(graph.Values().At(1, 1), 200);
    EXPECT_EQ(graph.Values().At(1, 3), 0);  // the zero row is not drawn
    EXPECT_EQ(graph.Graph().PointLabels[2], QStringLiteral("Еда: 40,5"));
    EXPECT_EQ(AnalysisRowColor(r, 0), GraphColor(1));
    EXPECT_EQ(AnalysisRowColor(r, 2), clWhite);
    // The layout is fitted and the pie drawn before the picture and ColorList are read. The colour
    // checks that follow compare against the colours this drawing produced.
    graph.FitToControl();
    graph.ShowPie();
    ASSERT_FALSE(graph.Picture().isNull());
    // The grid's colour column is the colour the pie used for that point.
    EXPECT_EQ(AnalysisRowColor(r, 0, graph.ColorList()), GraphColor(1));
    EXPECT_EQ(AnalysisRowColor(r, 1, graph.ColorList()), GraphColor(2));
    // The drawn chart is kept as a test artifact for viewing.
    graph.Picture().save(uitest::ArtifactPath(QStringLiteral("analis_chart.png")));
}

// The faults the analysis used to have, each on the smallest rows that show it.
TEST_F(AnalisTest, SumsSharesAndNegationAreNumbers)
{
    // Sums accumulate as numbers: re-reading a 15-digit text after every
    // addition would lose both 0,3.
    const RefPtr<TMemTable> expenses = Table({{"01.03.2024", "Дом", "Ремонт", "100000000000000", "рубль", ""},
                                              {"02.03.2024", "Дом", "Ремонт", "0,3", "рубль", ""},
                                              {"03.03.2024", "Дом", "Ремонт", "0,3", "рубль", ""},
                                              // A refund without a plan: its difference is 5, never "--5".
                                              {"04.03.2024", "Возврат", "Чек", "-5", "рубль", ""}});
    // A table with no rows gives every kind a plan of 0.
    const RefPtr<TMemTable> noPlans = Table({});
    // A copy, so the fixture's Src stays unchanged for the percent checks that follow.
    TAnalysisSources src = Src;
    src.Expenses = {expenses.get(), 0, 3};
    src.Plans = {noPlans.get(), 2, 4};
    TAnalysisResult r = ComputeAnalysisResult(src, P);
    ASSERT_TRUE(r.HasData);
    // 100000000000000 + 0,3 + 0,3 is 100000000000000,6, shown rounded to 100000000000001, and the
    // plan of 0 minus it gives the negated value. The refund's 0 - (-5) is 5.
    EXPECT_EQ(r.Rows[0], (QStringList{"1", "Дом", "100000000000001", "0", "-100000000000001"}));
    EXPECT_EQ(r.Rows[1], (QStringList{"2", "Возврат", "-5", "0", "5"}));

    // Percent comparisons come from the amounts: Еда spent 40,5 of a plan of
    // 50 is 81 %, whatever share of all expenses 40,5 is.
    P.Percent = true;
    r = ComputeAnalysisResult(Src, P);
    EXPECT_EQ(r.Rows[1][2], QStringLiteral("16,84%"));
    EXPECT_EQ(r.Rows[1][4], QStringLiteral("81%"));
    // Mode 3 compares the other way round: expenses 40,5 of plans 50.
    P.Mode = amPlans;
    r = ComputeAnalysisResult(Src, P);
    const auto food = std::find_if(r.Rows.begin(), r.Rows.end(), [](const QStringList& x) { return x[1] == "Еда"; });
    ASSERT_NE(food, r.Rows.end());
    EXPECT_EQ((*food)[4], QStringLiteral("81%"));
}

// Shares sort by their numbers: as texts "10%" would come before "9,5%".
TEST_F(AnalisTest, NumberColumnsSortAsNumbers)
{
    // A result built by hand, with captions for amKinds in percent mode. Column 2 holds 10, 83,16
    // and 9,5, which sort as numbers to в, б, а ascending. Column 3 holds 20, 3 and 100, and
    // column 4 holds -100, 5 and 40, giving б, а, в.
    TAnalysisResult r;
    r.HasData = true;
    r.Captions = AnalysisCaptions(amKinds, true);
    r.Rows = {{"1", "б", "10%", "20", "-100%"},
              {"2", "а", "83,16%", "3", "5%"},
              {"3", "в", "9,5%", "100", "40%"},
              {" ", "Итого:", "30", "123", "24%"}};
    const struct {
        int Column;
        bool Ascending;
        const char* Keys;
    } cases[] = {
        {2, true, "вба"}, {2, false, "абв"}, {3, true, "абв"}, {3, false, "вба"},
        {4, true, "бав"}, {1, true, "абв"},  {1, false, "вба"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.Column << (c.Ascending ? " up" : " down"));
        TAnalysisResult sorted = r;
        SortAnalysisRows(sorted, c.Column, c.Ascending);
        QString keys;
        // DataRowCount covers the rows before the totals. Each sort renumbers column 0 from 1 and
        // leaves the totals row last and untouched.
        for (int i = 0; i < sorted.DataRowCount(); ++i) {
            keys += sorted.Rows[i][1];
            EXPECT_EQ(sorted.Rows[i][0], QString::number(i + 1));
        }
        EXPECT_EQ(keys, QString::fromUtf8(c.Keys));
        EXPECT_EQ(sorted.Rows.last(), r.Rows.last());
    }
}

// Equal amounts keep their order whichever way the rows are sorted: the
// computation's descending sort by amount leaves ties in key order, and a
// column sort leaves them in the order they had, ascending and descending.
TEST_F(AnalisTest, EqualAmountsKeepTheirOrderBothWays)
{
    // Kinds а, б, в and notes а, б, в of 10 each, in another order in the table.
    const RefPtr<TMemTable> expenses = Table({{"01.03.2024", "в", "x", "10", "рубль", "в"},
                                              {"02.03.2024", "а", "x", "10", "рубль", "а"},
                                              {"03.03.2024", "г", "x", "30", "рубль", "г"},
                                              {"04.03.2024", "б", "x", "10", "рубль", "б"},
                                              {"05.03.2024", "д", "x", "5", "рубль", "д"}});
    // Plans for two kinds without expenses: rows of amount 0.
    const RefPtr<TMemTable> plans =
        Table({{"я", "x", "01.03.2024", "", "20", "рубль", ""}, {"ю", "x", "02.03.2024", "", "20", "рубль", ""}});
    // Repoints the fixture's own Src. Each test gets a fresh fixture, so no other test sees these
    // tables.
    Src.Expenses = {expenses.get(), 0, 3};
    Src.Plans = {plans.get(), 2, 4};
    // Joins the keys of the data rows with spaces, leaving out the totals row.
    const auto keys = [](const TAnalysisResult& r) {
        QStringList out;
        for (int i = 0; i < r.DataRowCount(); ++i)
            out << r.Rows[i][1];
        return out.join(u' ');
    };

    P.Mode = amExpenseNotes;
    // г 30 comes first and д 5 last. The three rows of 10 come out а б в, in key order, although
    // the table lists them в, а, б.
    EXPECT_EQ(keys(ComputeAnalysisResult(Src, P)), QStringLiteral("г а б в д"));
    P.Mode = amKinds;
    const TAnalysisResult computed = ComputeAnalysisResult(Src, P);
    // In kinds mode the plan-only kinds ю and я join with an amount of 0, again in key order among
    // themselves.
    ASSERT_EQ(keys(computed), QStringLiteral("г а б в д ю я"));

    // Amounts 30 10 10 10 5 0 0; plans 0 0 0 0 0 20 20; differences -30 -10 -10 -10 -5 20 20.
    const struct {
        int Column;
        bool Ascending;
        const char16_t* Keys;
    } cases[] = {
        {2, true, u"ю я д а б в г"},  {2, false, u"г а б в д ю я"}, {3, true, u"г а б в д ю я"},
        {3, false, u"ю я г а б в д"}, {4, true, u"г а б в д ю я"},  {4, false, u"ю я д а б в г"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.Column << (c.Ascending ? " up" : " down"));
        TAnalysisResult sorted = computed;
        SortAnalysisRows(sorted, c.Column, c.Ascending);
        EXPECT_EQ(keys(sorted), QString::fromUtf16(c.Keys));
    }
}

TEST_F(AnalisTest, CellColoursLayoutAndHint)
{
    P.Percent = true;
    // Grid rows here are offset by one from r.Rows: grid row 0 is the header, rows 1 to 3 are Дом,
    // Еда and Одежда, and row 4 is the totals.
    const TAnalysisResult r = ComputeAnalysisResult(Src, P);
    ASSERT_EQ(r.Rows.size(), 4);  // Дом, Еда, Одежда, totals
    // Pie colours are indexed by grid row, so entry 0 is never used for a data row.
    const std::vector<TColor> pie{0, 0x112233, 0x445566, 0x778899};
    const TColor sel = 0x00C0FF;
    const TColor inactive = 0xDDDDDD;
    // The cases cover the header, the totals row's red 344 %, selection in each focus place, the
    // colour column with and without pie colours, and a plain 81 % cell.
    const struct {
        int Row;
        int Col;
        bool Selected;
        TFocusPlace Focus;
        bool Pie;
        TColor Background;
        TColor Text;
    } cases[] = {
        {0, 1, false, TFocusPlace::Grid, false, clGradientInactiveCaption, clBtnText},  // header
        {4, 4, true, TFocusPlace::Grid, false, clGradientInactiveCaption, clRed},       // totals: 344 % > 100
        {1, 1, true, TFocusPlace::Grid, false, sel, clHighlightText},
        {1, 1, true, TFocusPlace::EditBox, false, clWhite, clBtnText},
        {1, 1, true, TFocusPlace::Elsewhere, false, inactive, clBtnText},
        {2, 2, false, TFocusPlace::Grid, false, clWhite, clBtnText},
        {1, 0, false, TFocusPlace::Grid, true, 0x112233, clBtnText},   // the pie's colour of point 1
        {2, 0, false, TFocusPlace::Grid, true, 0x445566, clBtnText},
        {3, 0, false, TFocusPlace::Grid, true, clWhite, clBtnText},    // Одежда spent "0%": no slice
        {3, 0, false, TFocusPlace::Grid, false, clWhite, clBtnText},   // no pie, no colour
        {2, 4, false, TFocusPlace::Grid, false, clWhite, clBtnText},   // 81 %
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.Row << " col " << c.Col);
        TAnalysisCellStyle style;
        style.Selected = c.Selected;
        style.Focus = c.Focus;
        style.SelectionColor = sel;
        style.InactiveSelectionColor = inactive;
        style.Percent = true;
        style.PieColors = c.Pie ? &pie : nullptr;
        const TCellColors colors = AnalysisCellColors(r, c.Row, c.Col, style);
        EXPECT_EQ(colors.Background, c.Background);
        EXPECT_EQ(colors.Text, c.Text);
    }

    // For a 1000 by 400 area the graph takes the left 600 pixels and the grid panel the remaining
    // 400, with the heights shown.
    const TAnalysisChartGeometry g = AnalysisChartGeometry(1000, 400);
    EXPECT_EQ(g.Graph, QRect(0, 0, 600, 400));
    EXPECT_EQ(g.GridPanel, QRect(600, 0, 400, 398));
    EXPECT_EQ(g.Grid, QRect(0, 0, 400, 395));
    // In both layouts the widths add up to the width minus the second argument: 390 = 400 - 10 and
    // 387 = 400 - 13.
    EXPECT_EQ(AnalysisColumnWidths(amKinds, 400, 10), (std::vector<int>{30, 150, 90, 60, 60}));
    EXPECT_EQ(AnalysisColumnWidths(amExpenseNotes, 400, 13), (std::vector<int>{43, 215, 129}));

    // The hint appears for data cells in text columns, and only when the first width exceeds the
    // second: 80 against 50, but not 50 against 50.
    EXPECT_TRUE(AnalysisHintShown(r, 1, 1, 80, 50));
    EXPECT_FALSE(AnalysisHintShown(r, 1, 1, 50, 50));
    EXPECT_FALSE(AnalysisHintShown(r, 0, 1, 80, 50));  // header
    EXPECT_FALSE(AnalysisHintShown(r, 4, 1, 80, 50));  // totals row
    EXPECT_FALSE(AnalysisHintShown(r, 1, 0, 80, 50));  // number column
}

// The item a stored text selects (the settings file's section itself is the
// settings loader's).
TEST_F(AnalisTest, StoredChoiceSelectsItsItem)
{
    // Any text that matches no item, including an empty one, selects item 0.
    const QStringList items{"Круговая", "Прямоугольная", "Линейная"};
    EXPECT_EQ(AnalysisChoiceIndex("Линейная", items), 2);
    EXPECT_EQ(AnalysisChoiceIndex("Квадратная", items), 0);
    EXPECT_EQ(AnalysisChoiceIndex("", items), 0);
}

TEST_F(AnalisTest, SortCellsAndColours)
{
    // Numeric result with rows Дом, Еда and Одежда. Sorting the keys descending as text puts
    // Одежда, Еда, Дом, since О comes after Е and Д.
    TAnalysisResult r = ComputeAnalysisResult(Src, P);
    SortAnalysisRows(r, 1, false);  // keys descending, as text
    EXPECT_EQ(r.Rows[0][1], QStringLiteral("Одежда"));
    EXPECT_EQ(r.Rows[0][0], QStringLiteral("1"));
    SortAnalysisRows(r, 2, true);   // amounts ascending, as numbers: 0 < 40,5 < 200
    EXPECT_EQ(r.Rows[0][1], QStringLiteral("Одежда"));
    EXPECT_EQ(r.Rows[2][1], QStringLiteral("Дом"));
    EXPECT_EQ(r.Rows.last()[1], QStringLiteral("Итого:"));

    // CellText takes grid rows: row 0 gives captions, row 1 is now the zero-valued Одежда with no
    // number, and row 4 gives the totals row's blank number.
    EXPECT_EQ(AnalysisCellText(r, 0, 4, false), QStringLiteral("Разница"));
    EXPECT_EQ(AnalysisCellText(r, 1, 0, false), QString());  // zero row: no number
    EXPECT_EQ(AnalysisCellText(r, 2, 0, false), QStringLiteral("2"));
    EXPECT_EQ(AnalysisCellText(r, 4, 0, false), QStringLiteral(" "));

    // Red applies only to column 4: a negative plain number, or a percent over 100. "101" without
    // percent, column 3 and unreadable text stay black.
    struct { const char* Text; int Column; bool Percent; bool Red; } cases[] = {
        {"-5", 4, false, true}, {"5", 4, false, false}, {"101%", 4, true, true},
        {"100%", 4, true, false}, {"101", 4, false, false}, {"-5", 3, false, false}, {"x", 4, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnalysisCellIsRed(QString::fromUtf8(c.Text), c.Column, c.Percent), c.Red) << c.Text;
}

// ---------------------------------------------------------------------------
// Every mode against an outside oracle: Python's sqlite3 sums the same rows
// with GROUP BY. Python only turns the texts into values (a date it cannot
// read lies in no period, a sum it cannot read is 0, a blank date is today,
// a blank purse has rate 0) and drops what the rules drop (an empty date, a
// blank key, an unknown purse); the period, the purse rates and the sums are
// SQL's.

const char* const SumOracle = R"PY(
import datetime, json, sqlite3, sys
d = json.load(sys.stdin)

def day(t):
    if t == "":
        return None
    if t.strip() == "":
        return d["today"]
    try:
        return datetime.datetime.strptime(t.strip(), "%d.%m.%Y").date().isoformat()
    except ValueError:
        return "0000-00-00"

def num(t):
    try:
        return float(t.replace(",", "."))
    except ValueError:
        return 0.0

db = sqlite3.connect(":memory:")
db.execute("CREATE TABLE purse(name TEXT PRIMARY KEY, rate REAL)")
for name, rate in d["purses"]:
    db.execute("INSERT OR IGNORE INTO purse VALUES (?, ?)", (name, num(rate)))
out = {}
for q in d["queries"]:
    db.execute("DROP TABLE IF EXISTS r")
    db.execute("CREATE TABLE r(key TEXT, day TEXT, amount REAL, purse TEXT, blank INTEGER)")
    ticked = None if q["ticked"] is None else set(tuple(p) for p in q["ticked"])
    for row in d["tables"][q["table"]]:
        f = lambda i: row[i] if i < len(row) else ""
        when = day(f(q["date"]))
        if when is None:
            continue
        key = f(q["key"][0])
        if len(q["key"]) == 2:
            name = f(q["key"][1])
            if key == "" or (ticked is not None and (key, name) not in ticked):
                key = ""
            else:
                key = key + " , " + name
        if key.strip() == "":
            continue
        purse = f(q["purse"])
        db.execute("INSERT INTO r VALUES (?, ?, ?, ?, ?)", (key, when, num(f(q["sum"])), purse, purse.strip() == ""))
    v = "r.amount * COALESCE(purse.rate, 0)"
    where = ("FROM r LEFT JOIN purse ON purse.name = r.purse "
             "WHERE r.day BETWEEN ? AND ? AND (r.blank OR purse.name IS NOT NULL)")
    rows = db.execute("SELECT r.key, SUM(%s) %s GROUP BY r.key HAVING SUM(%s <> 0) > 0" % (v, where, v), d["period"])
    total = db.execute("SELECT TOTAL(%s) %s" % (v, where), d["period"]).fetchone()[0]
    out[q["id"]] = {"rows": dict(rows.fetchall()), "total": total}
print(json.dumps(out, ensure_ascii=False))
)PY";

// A small deterministic generator of table texts.
class TRowMaker {
public:
    // One linear congruential step on an unsigned state, so it wraps modulo 2^32. The upper bits
    // are then reduced to 0..n-1, which needs n > 0. A fixed seed gives the same tables on every
    // run, for both the code and the oracle.
    int Next(int n)
    {
        FState = FState * 1103515245u + 12345u;
        return int((FState >> 16) % unsigned(n));
    }
    // Draws one listed text. A text listed twice, such as рубль in Purse, is drawn twice as often.
    QString Pick(std::initializer_list<const char*> texts)
    {
        const int i = Next(int(texts.size()));
        return QString::fromUtf8(*(texts.begin() + i));
    }
    QString Date()
    {
        // Values 0 to 4, each 1 in 40, give the edge cases. Otherwise the date is 20.02.2024 plus
        // 0 to 49 days, so with 2024's 29 February the dates run from 20 February to 9 April, on
        // both sides of the March period.
        const int k = Next(40);
        if (k == 0)
            return "";            // skipped
        if (k == 1)
            return " ";           // today
        if (k == 2)
            return "31.02.2024";  // no such day
        if (k == 3)
            return "01.03.2024";  // the first day of the period
        if (k == 4)
            return "31.03.2024";  // the last
        double serial = 0;
        EncodeDateSerial(2024, 2, 20, serial);
        return DateText(serial + Next(50));
    }
    // Includes texts read as 0 ("abc" and the empty one), a negative amount and zero.
    QString Sum() { return Pick({"12,5", "100", "3,25", "abc", "-7", "0", "", "1999,99", "40"}); }
    // евро and битый have rates that are no number, so both count at 0. нет is no purse at all and
    // drops its row, and "" is a blank purse, kept at rate 0.
    QString Purse() { return Pick({"рубль", "рубль", "доллар", "евро", "", "нет", "битый"}); }
    QString Kind() { return Pick({"Еда", "Дом", "Авто", "Связь", "", " "}); }
    QString Name() { return Pick({"Хлеб", "Сыр", "Свет", "", "Бензин"}); }
    QString Note() { return Pick({"n1", "n2", "", "долг", " "}); }

private:
    unsigned FState = 20240315u;
};

// Key lists one column, or two that join as kind and name. The purse is the column after Sum, and
// Ticked applies the name filter.
struct TOracleQuery {
    const char* Id;
    const char* Table;
    std::vector<int> Key;
    int Date;
    int Sum;
    bool Ticked;
};

class AnalisOracleTest : public AnalisTest {
protected:
    void SetUp() override
    {
        // Runs the base SetUp first, then replaces its tables and purses.
        AnalisTest::SetUp();
        TRowMaker m;
        QVector<QStringList> exp, inc, plan, iplan;
        // The calls run in a fixed order within each iteration, and each advances the generator,
        // so reordering them changes every table. Incomes are date, kind, sum, purse, note, and
        // income plans are kind, date, -, sum, purse, note.
        for (int i = 0; i < 400; ++i) {
            exp.append({m.Date(), m.Kind(), m.Name(), m.Sum(), m.Purse(), m.Note()});
            inc.append({m.Date(), m.Kind(), m.Sum(), m.Purse(), m.Note()});
            plan.append({m.Kind(), m.Name(), m.Date(), "", m.Sum(), m.Purse(), m.Note()});
            iplan.append({m.Kind(), m.Date(), "", m.Sum(), m.Purse(), m.Note()});
        }
        // A kind and a note whose rows are all worth 0 (sum 0, a purse of rate
        // 0): they never make a row of their own.
        exp.append({"05.03.2024", "Подарки", "Цветы", "0", "рубль", "пусто"});
        // Подарки has 0 in рубль and 15 in евро at rate 0, both worth 0. Its plan of 30 рубль
        // still gives it a row through the plans partner in the compared modes.
        exp.append({"06.03.2024", "Подарки", "Цветы", "15", "евро", "пусто"});
        plan.append({"Подарки", "Цветы", "07.03.2024", "", "30", "рубль", ""});
        FRows = {{"exp", exp}, {"inc", inc}, {"plan", plan}, {"iplan", iplan}};
        // A purse listed twice: its first row counts. Rates that are no number are 0.
        FPurses = {{"рубль", "1"}, {"доллар", "2,5"}, {"евро", "x"}, {"битый", ""}, {"рубль", "3"}};
        // The tables are rebuilt from the same rows that Oracle sends to Python, so both sides
        // read identical texts.
        Expenses = Table(exp);
        Incomes = Table(inc);
        Plans = Table(plan);
        IncomePlans = Table(iplan);
        Purses = Table(FPurses);
        Src.Expenses = {Expenses.get(), 0, 3};
        // Incomes are dated in column 0 with the sum in 2, and income plans in 1 and 3, matching
        // the layouts above and the oracle queries.
        Src.Incomes = {Incomes.get(), 0, 2};
        Src.Plans = {Plans.get(), 2, 4};
        Src.IncomePlans = {IncomePlans.get(), 1, 3};
        Src.Purses = Purses.get();
        // {"Авто", ""} ticks the Авто rows whose name is blank.
        FTicked = {{"Еда", "Хлеб"}, {"Дом", "Свет"}, {"Авто", ""}, {"Связь", "Сыр"}};
        P.TickedNames.clear();
        for (const auto& t : FTicked)
            P.TickedNames.insert(NameFilterKey(t.first, t.second));
    }

    // The oracle's sums of every query.
    QJsonObject Oracle(const std::vector<TOracleQuery>& queries)
    {
        // Sends all tables, the purses, the ticked pairs and each query to Python as JSON. The
        // period and today match Day(1), Day(31) and Day(15) from the base fixture.
        QJsonObject tables;
        for (const auto& [name, rows] : FRows) {
            QJsonArray t;
            for (const QStringList& r : rows)
                t.append(QJsonArray::fromStringList(r));
            tables.insert(QString::fromUtf8(name), t);
        }
        QJsonArray purses;
        for (const QStringList& r : FPurses)
            purses.append(QJsonArray::fromStringList(r));
        QJsonArray ticked;
        for (const auto& t : FTicked)
            ticked.append(QJsonArray{t.first, t.second});
        QJsonArray qs;
        for (const TOracleQuery& q : queries) {
            QJsonArray key;
            for (int k : q.Key)
                key.append(k);
            // The purse column is taken as Sum + 1, as in every table layout here. Ticked goes as
            // null when the query does not filter.
            qs.append(QJsonObject{{"id", q.Id}, {"table", q.Table}, {"key", key}, {"date", q.Date}, {"sum", q.Sum},
                                  {"purse", q.Sum + 1}, {"ticked", q.Ticked ? QJsonValue(ticked) : QJsonValue()}});
        }
        const QJsonObject input{{"tables", tables}, {"purses", purses}, {"queries", qs},
                                {"period", QJsonArray{"2024-03-01", "2024-03-31"}}, {"today", "2024-03-15"}};
        // Python's output is parsed as one JSON object. If nothing comes back the object is empty,
        // and the caller asserts on that.
        const QByteArray out = testutil::RunPython(SumOracle, QJsonDocument(input).toJson(QJsonDocument::Compact));
        const QJsonObject answer = QJsonDocument::fromJson(out).object();
        EXPECT_FALSE(answer.isEmpty()) << "python3 gave no answer";
        return answer;
    }

    std::vector<std::pair<const char*, QVector<QStringList>>> FRows;
    QVector<QStringList> FPurses;
    std::vector<std::pair<QString, QString>> FTicked;
    RefPtr<TMemTable> Incomes, IncomePlans;
};

// Reads a cell back as a number, including shares that end in %.
double Num(const QString& field)
{
    return double(AnalysisFieldValue(field));
}

// Within the rounding to 0 decimals the comparisons get.
constexpr double Whole = 0.5 + 1e-6;
constexpr double Exact = 1e-6;

TEST_F(AnalisOracleTest, EveryModeSumsAsSqliteDoes)
{
    // Each query is one table grouped by one key. Note queries key on the note column, and the
    // name queries filter by the ticked pairs.
    const std::vector<TOracleQuery> queries = {
        {"exp.kind", "exp", {1}, 0, 3, false},   {"exp.name", "exp", {1, 2}, 0, 3, true},
        {"inc.kind", "inc", {1}, 0, 2, false},   {"plan.kind", "plan", {0}, 2, 4, false},
        {"plan.name", "plan", {0, 1}, 2, 4, true}, {"iplan.kind", "iplan", {0}, 1, 3, false},
        {"exp.note", "exp", {5}, 0, 3, false},   {"inc.note", "inc", {4}, 0, 2, false},
        {"plan.note", "plan", {6}, 2, 4, false}, {"iplan.note", "iplan", {5}, 1, 3, false},
    };
    const QJsonObject oracle = Oracle(queries);
    ASSERT_FALSE(oracle.isEmpty());
    // Mode: the first aggregation and the partner (empty: none).
    const std::map<int, std::pair<const char*, const char*>> modes = {
        {amKinds, {"exp.kind", "plan.kind"}},   {amNames, {"exp.name", "plan.name"}},
        {amIncomeKinds, {"inc.kind", "exp.kind"}}, {amPlans, {"plan.kind", "exp.kind"}},
        {amIncomePlans, {"iplan.kind", ""}},    {amExpenseNotes, {"exp.note", ""}},
        {amIncomeNotes, {"inc.note", ""}},      {amPlanNotes, {"plan.note", ""}},
        {amIncomePlanNotes, {"iplan.note", ""}},
    };
    for (const auto& [mode, names] : modes) {
        for (const bool percent : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (percent ? " percent" : " numeric"));
            const QJsonObject first = oracle.value(names.first).toObject();
            const QJsonObject second = names.second[0] ? oracle.value(names.second).toObject() : QJsonObject();
            const QVariantMap a = first.value("rows").toObject().toVariantMap();
            const QVariantMap b = second.value("rows").toObject().toVariantMap();
            const double totalA = first.value("total").toDouble();
            const double totalB = second.value("total").toDouble();
            ASSERT_FALSE(a.isEmpty()) << "the fixture leaves every mode some rows";

            P.Mode = mode;
            P.Percent = percent;
            // The name filter is on only in the names mode, which matches the oracle's ticked
            // queries.
            P.UseNameFilter = mode == amNames;
            const TAnalysisResult r = ComputeAnalysisResult(Src, P);
            ASSERT_TRUE(r.HasData);
            // Only these three modes put a partner per row, so their keys are the union of both
            // groupings.
            const bool compared = mode == amKinds || mode == amNames || mode == amPlans;
            QSet<QString> expectedKeys;
            for (auto it = a.begin(); it != a.end(); ++it)
                expectedKeys.insert(it.key());
            if (compared)
                for (auto it = b.begin(); it != b.end(); ++it)
                    expectedKeys.insert(it.key());
            QSet<QString> keys;
            for (int i = 0; i < r.DataRowCount(); ++i) {
                const QStringList& row = r.Rows[i];
                SCOPED_TRACE(row.join(u'|').toStdString());
                keys.insert(row[1]);
                EXPECT_EQ(row[0], QString::number(i + 1));
                const double amount = a.value(row[1], 0.0).toDouble();
                const double partner = b.value(row[1], 0.0).toDouble();
                // A share is the key's amount over the first total, shown to two decimals, hence
                // the tolerance of 0.005.
                const double share = totalA == 0 ? 0 : amount / totalA * 100;
                EXPECT_NEAR(Num(row[2]), percent ? share : amount, percent ? 0.005 + Exact : Exact);
                EXPECT_EQ(row[2].endsWith(u'%'), percent);
                if (compared) {
                    EXPECT_NEAR(Num(row[3]), partner, Exact);
                    const bool both = a.contains(row[1]) && b.contains(row[1]);
                    // Numeric: plans - expenses; percent: expenses / plans from the amounts.
                    const double difference = mode == amPlans ? amount - partner : partner - amount;
                    const double done = mode == amPlans ? (amount == 0 ? 0 : partner / amount * 100)
                                                        : (partner == 0 ? 0 : amount / partner * 100);
                    // A share where either side has no rows for the key shows exactly "0%".
                    if (percent && !both) {
                        EXPECT_EQ(row[4], QStringLiteral("0%"));
                    } else {
                        EXPECT_NEAR(Num(row[4]), percent ? done : difference, Whole);
                    }
                } else if (mode == amIncomeKinds) {
                    EXPECT_EQ(row[3], QStringLiteral("----"));
                    EXPECT_EQ(row[4], QStringLiteral("----"));
                }
                // Order: incomes by kind stay in key order, the others by amount, largest first.
                if (i > 0) {
                    if (mode == amIncomeKinds) {
                        EXPECT_LT(r.Rows[i - 1][1], row[1]);
                    } else {
                        EXPECT_GE(Num(r.Rows[i - 1][2]), Num(row[2]));
                    }
                }
            }
            EXPECT_EQ(keys, expectedKeys);

            const QStringList& totals = r.Rows.last();
            EXPECT_EQ(totals[1], QStringLiteral("Итого:"));
            EXPECT_NEAR(Num(totals[2]), totalA, Exact);
            // Only five-column modes compare totals. Incomes by kind and plans take first minus
            // second, while the others take plan minus spent.
            if (AnalysisColumnCount(mode) == 5) {
                EXPECT_NEAR(Num(totals[3]), totalB, Exact);
                const bool firstMinusSecond = mode == amIncomeKinds || mode == amPlans;
                const double difference = firstMinusSecond ? totalA - totalB : totalB - totalA;
                const double ratio = firstMinusSecond ? (totalA == 0 ? 0 : totalB / totalA * 100)
                                                      : (totalB == 0 ? 0 : totalA / totalB * 100);
                EXPECT_NEAR(Num(totals[4]), percent ? ratio : difference, Whole);
                EXPECT_EQ(totals[4].endsWith(u'%'), percent);
            }
        }
    }
}

} // namespace

// The state object's own tables and columns.
#include "../model_ui/ModelUiFixture.h"

namespace {

// A fixture that builds the application's state tables. SetPurses, SetView and My come from it.
class AnalisStateTest : public modeltest::TUiStateTest {};

TEST_F(AnalisStateTest, ReadsTheStateTables)
{
    SetPurses({{"рубль", "1", "0", "1"}, {"евро", "3", "0", ""}});
    SetView(TagRashod, {{"02.03.2024", "Еда", "Хлеб", "10", "рубль", ""},
                        {"03.03.2024", "Еда", "Сыр", "5", "евро", ""}});
    SetView(TagPlan, {{"Еда", "Хлеб", "01.03.2024", "31.03.2024", "40", "рубль", ""}});
    // Column positions come from the state object's views, so they are checked before computing.
    const TAnalysisSources s = AnalysisSourcesOf(My());
    EXPECT_EQ(s.Expenses.DateCol, 0);
    EXPECT_EQ(s.Expenses.SumCol, 3);
    EXPECT_EQ(s.Plans.DateCol, 2);
    EXPECT_EQ(s.Plans.SumCol, 4);
    TAnalysisParams p;
    ASSERT_TRUE(OperationsWithNumbers().ParseDate(QStringLiteral("01.03.2024"), p.StartDate));
    ASSERT_TRUE(OperationsWithNumbers().ParseDate(QStringLiteral("31.03.2024"), p.EndDate));
    // Today is set to the period's last day, and both rows are dated within March.
    p.Today = p.EndDate;
    const TAnalysisResult r = ComputeAnalysisResult(s, p);
    // Хлеб 10 at rate 1 plus Сыр 5 at евро's rate 3 gives 25. Against the plan of 40 the
    // difference is 15.
    EXPECT_EQ(r.Rows, (QVector<QStringList>{{"1", "Еда", "25", "40", "15"}, {" ", "Итого:", "25", "40", "15"}}));
    EXPECT_EQ(AnalysisCaption(amKinds, p.StartDate, p.EndDate),
              QStringLiteral("  Анализ по видам расходов за период с 01.03.2024 по 31.03.2024. Сравнение с планами."));
}

} // namespace
