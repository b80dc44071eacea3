// The analysis arithmetic: grouping, comparison with plans, percent shares,
// the totals row, the cache and one drawn chart.
#include "AnalisUnit.h"

#include "../model/ModelStateFixture.h"

#include "AmountText.h"
#include "OperationsWithNumbers_Unit.h"
#include "PelmarkGraph.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

double Day(int d)
{
    double s = 0;
    EncodeDateSerial(2024, 3, d, s);
    return s;
}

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

class AnalisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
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
        Src.Expenses = {Expenses.get(), 0, 3};
        Src.Plans = {Plans.get(), 2, 4};
        Src.Incomes = {Expenses.get(), 0, 3};
        Src.IncomePlans = {Plans.get(), 2, 4};
        Src.Purses = Purses.get();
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

TEST_F(AnalisTest, PercentSharesAndModes)
{
    P.Percent = true;
    TAnalysisResult r = ComputeAnalysisResult(Src, P);
    ASSERT_TRUE(r.HasData);
    EXPECT_EQ(r.Rows[0], (QStringList{"1", "Дом", "83,16%", "0", "0%"}));
    EXPECT_EQ(r.Rows[1], (QStringList{"2", "Еда", "16,84%", "50", "81%"}));
    EXPECT_EQ(r.Rows[3], (QStringList{" ", "Итого:", "240,5", "70", "344%"}));

    // Notes: three columns, sorted by amount descending, blank note skipped.
    P.Percent = false;
    P.Mode = amExpenseNotes;
    r = ComputeAnalysisResult(Src, P);
    EXPECT_EQ(r.Rows, (QVector<QStringList>{{"1", "n1", "40,5"}, {" ", "Итого:", "40,5"}}));

    // Names with every name unticked: no data.
    P.Mode = amNames;
    P.UseNameFilter = true;
    r = ComputeAnalysisResult(Src, P);
    EXPECT_FALSE(r.HasData);
    EXPECT_EQ(r.NoDataText,
              QStringLiteral("Анализ по наименованиям расходов: данных для анализа c указанными параметрами не существует"));
    P.TickedNames.insert(NameFilterKey("Еда", "Хлеб"));
    r = ComputeAnalysisResult(Src, P);
    EXPECT_EQ(r.Rows[0], (QStringList{"1", "Еда , Хлеб", "10", "50", "40"}));
}

TEST_F(AnalisTest, CacheAndChart)
{
    TAnalysisCache cache;
    cache.Get(Src, P);
    cache.Get(Src, P);
    EXPECT_EQ(cache.ComputeCount(), 1);
    cache.Invalidate();
    const TAnalysisResult& r = cache.Get(Src, P);
    EXPECT_EQ(cache.ComputeCount(), 2);

    TPelmarkGraph graph;
    graph.resize(500, 300);
    FillAnalysisGraph(graph, r);
    EXPECT_EQ(graph.Values().At(1, 1), 200);
    EXPECT_EQ(graph.Values().At(1, 3), 0);  // the zero row is not drawn
    EXPECT_EQ(graph.Graph().PointLabels[2], QStringLiteral("Еда: 40,5"));
    EXPECT_EQ(AnalysisRowColor(r, 0), GraphColor(1));
    EXPECT_EQ(AnalysisRowColor(r, 2), clWhite);
    graph.FitToControl();
    graph.ShowPie();
    ASSERT_FALSE(graph.Picture().isNull());
    // The grid's colour column is the colour the pie used for that point.
    EXPECT_EQ(AnalysisRowColor(r, 0, graph.ColorList()), GraphColor(1));
    EXPECT_EQ(AnalysisRowColor(r, 1, graph.ColorList()), GraphColor(2));
    graph.Picture().save(QDir::tempPath() + QStringLiteral("/analis_chart.png"));
}

TEST_F(AnalisTest, SortCellsAndColours)
{
    TAnalysisResult r = ComputeAnalysisResult(Src, P);
    SortAnalysisRows(r, 1, false);  // keys descending, as text
    EXPECT_EQ(r.Rows[0][1], QStringLiteral("Одежда"));
    EXPECT_EQ(r.Rows[0][0], QStringLiteral("1"));
    SortAnalysisRows(r, 2, true);   // amounts ascending, as numbers: 0 < 40,5 < 200
    EXPECT_EQ(r.Rows[0][1], QStringLiteral("Одежда"));
    EXPECT_EQ(r.Rows[2][1], QStringLiteral("Дом"));
    EXPECT_EQ(r.Rows.last()[1], QStringLiteral("Итого:"));

    EXPECT_EQ(AnalysisCellText(r, 0, 4, false), QStringLiteral("Разница"));
    EXPECT_EQ(AnalysisCellText(r, 1, 0, false), QString());  // zero row: no number
    EXPECT_EQ(AnalysisCellText(r, 2, 0, false), QStringLiteral("2"));
    EXPECT_EQ(AnalysisCellText(r, 4, 0, false), QStringLiteral(" "));

    struct { const char* Text; int Column; bool Percent; bool Red; } cases[] = {
        {"-5", 4, false, true}, {"5", 4, false, false}, {"101%", 4, true, true},
        {"100%", 4, true, false}, {"101", 4, false, false}, {"-5", 3, false, false}, {"x", 4, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnalysisCellIsRed(QString::fromUtf8(c.Text), c.Column, c.Percent), c.Red) << c.Text;
}

} // namespace

// The state object's own tables and columns.
#include "../model_ui/ModelUiFixture.h"

namespace {

class AnalisStateTest : public modeltest::TUiStateTest {};

TEST_F(AnalisStateTest, ReadsTheStateTables)
{
    SetPurses({{"рубль", "1", "0", "1"}, {"евро", "3", "0", ""}});
    SetView(TagRashod, {{"02.03.2024", "Еда", "Хлеб", "10", "рубль", ""},
                        {"03.03.2024", "Еда", "Сыр", "5", "евро", ""}});
    SetView(TagPlan, {{"Еда", "Хлеб", "01.03.2024", "31.03.2024", "40", "рубль", ""}});
    const TAnalysisSources s = AnalysisSourcesOf(My());
    EXPECT_EQ(s.Expenses.DateCol, 0);
    EXPECT_EQ(s.Expenses.SumCol, 3);
    EXPECT_EQ(s.Plans.DateCol, 2);
    EXPECT_EQ(s.Plans.SumCol, 4);
    TAnalysisParams p;
    ASSERT_TRUE(OperationsWithNumbers().ParseDate(QStringLiteral("01.03.2024"), p.StartDate));
    ASSERT_TRUE(OperationsWithNumbers().ParseDate(QStringLiteral("31.03.2024"), p.EndDate));
    p.Today = p.EndDate;
    const TAnalysisResult r = ComputeAnalysisResult(s, p);
    EXPECT_EQ(r.Rows, (QVector<QStringList>{{"1", "Еда", "25", "40", "15"}, {" ", "Итого:", "25", "40", "15"}}));
    EXPECT_EQ(AnalysisCaption(amKinds, p.StartDate, p.EndDate),
              QStringLiteral("  Анализ по видам расходов за период с 01.03.2024 по 31.03.2024. Сравнение с планами."));
}

} // namespace
