// Totals panels: the texts of every grid for a state, the painting rules,
// the hint bands and layout numbers, and the hint panel over a cut cell.

#include "../model_ui/ModelUiFixture.h"

#include "ItogiUnit.h"

#include "GeneralUnit.h"
#include "ModelTexts.h"
#include "MyTypeUnit.h"
#include "kdMemTable.h"
#include "LabelW.h"
#include "vclGrids.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QTest>

using namespace modeltest;
using Itogi::TGridKind;

namespace {

// Fixture for the totals tests: the unit is initialized and the totals tables are made before each
// test, and finalized after it, so no state carries over between tests.
class ItogiTest : public TUiStateTest {
protected:
    ItogiTest()
    {
        ItogiUnit_Initialize();
        // The totals row caption carries this base purse name in parentheses, as every expected
        // totals caption below shows.
        My().BasePurseName = QStringLiteral("рубль");
        My().EnsureTotalsTables();
    }
    ~ItogiTest() override { ItogiUnit_Finalize(); }
};

// Four rows cover the header, the two purse rows of TotalsRows and a closing totals row. Columns
// run name, today and total. TodayTotal 10.004 shows as "10" and Total 402.678 as "402,68":
// amounts are rounded to two places with a comma and trailing zeros dropped.
TEST_F(ItogiTest, TotalsGridTextsOfAnExpensesView)
{
    TDataGrid& view = SetView(TagRashod, {});
    view.TotalsRows = MakeRef<TMemTable>();
    Fill(view.TotalsRows.get(), {{QStringLiteral("рубль"), QStringLiteral("10"), QStringLiteral("110,5")},
                                 {QStringLiteral("доллар"), QStringLiteral("0"), QStringLiteral("3")}});
    view.TodayTotal = 10.004L;
    view.Total = 402.678L;
    // Row rows - 1 is the totals row; rows 1 to rows - 2 read TotalsRows in order.
    const int rows = 4;
    struct Case { int col, row; QString text; } cases[] = {
        {0, 0, QStringLiteral("Потрачено")}, {1, 0, QStringLiteral("Сегодня")}, {2, 0, QStringLiteral("Всего")},
        {0, 1, QStringLiteral("рубль")}, {2, 1, QStringLiteral("110,5")}, {0, 2, QStringLiteral("доллар")},
        {0, 3, QStringLiteral("Итого (рубль)")}, {1, 3, QStringLiteral("10")}, {2, 3, QStringLiteral("402,68")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Itogi::TotalsCellText(view, c.col, c.row, rows), c.text) << c.col << "," << c.row;
    // A grid taller than the rows: empty name, "0" amounts.
    EXPECT_EQ(Itogi::TotalsCellText(view, 0, 3, 5), QString());
    // With rows = 5, row 3 is no longer the last, so it reads TotalsRows row 2, which does not
    // exist.
    EXPECT_EQ(Itogi::TotalsCellText(view, 1, 3, 5), QStringLiteral("0"));
    // Only the header of column 0 depends on the view's tag; the other cells keep their texts.
    view.Tag = TagDohod;
    EXPECT_EQ(Itogi::TotalsCellText(view, 0, 0, rows), QStringLiteral("Доходы"));
    view.Tag = TagPlanDohod;
    EXPECT_EQ(Itogi::TotalsCellText(view, 0, 0, rows), QStringLiteral("Запланировано"));
}

// Seven columns: name, lent, borrowed, each side's returns, and what each side still owes.
TEST_F(ItogiTest, DebtTotalsOfLentBorrowedAndReturned)
{
    // 300 lent, 200 borrowed, 50 of the lent returned.
    My().DolgView.Total = 500;
    // The expected totals row matches 500 - 300 = 200 borrowed, 200 - 0 = 200 still owed by us and
    // 300 - 50 = 250 still owed to us.
    My().LentTotal = 300;
    My().BorrowedRepaidTotal = 0;
    My().LentRepaidTotal = 50;
    My().DolgView.TotalsRows = MakeRef<TMemTable>();
    Fill(My().DolgView.TotalsRows.get(), {{QStringLiteral("рубль"), QStringLiteral("300"), QStringLiteral("200"),
                                           QStringLiteral("0"), QStringLiteral("50"), QStringLiteral("200"),
                                           QStringLiteral("250")}});
    // The purse table with its empty input row.
    SetPurses({{"рубль", "1", "0", "1"}, {"", "", "", ""}});
    const int rows = 4;
    // The two-word header texts are split across neighbouring columns 3 and 4, and a blank cell
    // follows Total and Remainder.
    const QStringList title = {"Долги", "Всего", "", "Возврат", "долга", "Остаток", ""};
    const QStringList captions = {"", "Дано", "Взято", "Я вернул", "Мне вернули", "Я должен", "Мне должны"};
    const QStringList purse = {"рубль", "300", "200", "0", "50", "200", "250"};
    const QStringList total = {"Итого (рубль)", "300", "200", "0", "50", "200", "250"};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(Itogi::DebtTotalsText(c, 0, rows), title[c]) << c;
        EXPECT_EQ(Itogi::DebtTotalsText(c, 1, rows), captions[c]) << c;
        EXPECT_EQ(Itogi::DebtTotalsText(c, 2, rows), purse[c]) << c;
        EXPECT_EQ(Itogi::DebtTotalsText(c, 3, rows), total[c]) << c;
    }
    // A purse row r shows only while the purse table has a row r - 1.
    SetPurses({{"рубль", "1", "0", "1"}});
    // Row 2 needs purse table row 1, which is now gone, so column 0 is empty and the amounts read
    // "0".
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(Itogi::DebtTotalsText(c, 2, rows), c == 0 ? QString() : QStringLiteral("0")) << c;
}

TEST_F(ItogiTest, PurseAndFilterTexts)
{
    // The totals row shows PursesTotal rounded to two places: 1234.5678 gives "1234,57".
    My().PursesTotal = 1234.5678L;
    Fill(My().PurseBalances.get(), {{QStringLiteral("рубль"), QStringLiteral("1000")}});
    EXPECT_EQ(Itogi::PurseTotalsText(0, 0, 3), QStringLiteral("В кошельке"));
    // Only column 0 of the header row has a text.
    EXPECT_EQ(Itogi::PurseTotalsText(1, 0, 3), QString());
    EXPECT_EQ(Itogi::PurseTotalsText(1, 1, 3), QStringLiteral("1000"));
    EXPECT_EQ(Itogi::PurseTotalsText(0, 2, 3), QStringLiteral("Итого (рубль)"));
    EXPECT_EQ(Itogi::PurseTotalsText(1, 2, 3), QStringLiteral("1234,57"));

    TDataGrid& view = SetView(TagRashod, {});
    // -0.004 rounds to "0", not to a negative zero.
    view.FilterTotal = -0.004L;
    EXPECT_EQ(Itogi::FilterCellText(view, 0, 0, 2), QStringLiteral("Фильтр"));
    EXPECT_EQ(Itogi::FilterCellText(view, 1, 1, 2), QStringLiteral("0"));

    // The filter totals row shows 70 lent and 100 - 70 = 30 borrowed; the purse row comes from
    // FilterTotals.
    My().LentFilterTotal = 70;
    My().DolgView.FilterTotal = 100;
    My().DolgView.FilterTotals = MakeRef<TMemTable>();
    Fill(My().DolgView.FilterTotals.get(), {{QStringLiteral("доллар"), QStringLiteral("0"), QStringLiteral("30")}});
    const QStringList expected[] = {{"Фильтр", "В долг", ""}, {"Кошелек", "Дано", "Взято"},
                                    {"доллар", "0", "30"}, {"Итого (рубль)", "70", "30"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(Itogi::FilterTotalsText(c, r, 4), expected[r][c]) << c << "," << r;
}

// The balance text "0" hides a purse; any other text shows it, rounded
// (a text that is no number counts as 0).
TEST_F(ItogiTest, ABalanceOfZeroHasNoRow)
{
    // Each case sets the balance text of a named purse.
    const struct {
        const char* Balance;
        const char* Shown;  // nullptr: no row
    } cases[] = {
        {"150,25", "150,25"}, {"0", nullptr}, {"-2", "-2"}, {"12,3456", "12,35"},
        {"abc", "0"},         {"0,00", "0"},  {"", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Balance);
        // The second purse has an empty name, so its balance of 5 must never appear as a row.
        SetPurses({{QStringLiteral("рубль"), QStringLiteral("1"), QString::fromUtf8(c.Balance), QStringLiteral("1")},
                   {QString(), QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("0")}});
        GeneralClass().BuildPurseBalances();
        // Two rows are added to the balances table for the header and the totals row.
        const int rows = My().PurseBalances->RowCount() + 2;
        // "0,00" is not the exact text "0", so it keeps its row and shows "0".
        ASSERT_EQ(rows, c.Shown ? 3 : 2) << "a purse without a name has no row";
        if (c.Shown) {
            EXPECT_EQ(Itogi::PurseTotalsText(0, 1, rows), QStringLiteral("рубль"));
            EXPECT_EQ(Itogi::PurseTotalsText(1, 1, rows), QString::fromUtf8(c.Shown));
        }
    }
}

// Styles are compared as whole TCellStyle values. On a grid of 5 rows, row 0 and the last row
// differ from the body rows. On the debts page, row 1 takes the header style in all three grids.
TEST(ItogiRules, StylesBandsAndLayout)
{
    using S = Itogi::TCellStyle;
    struct Case { TGridKind kind; int col, row; bool debts, debtsCurrent; S style; } cases[] = {
        {TGridKind::Totals, 1, 0, false, false, {true, -1}},
        {TGridKind::Totals, 1, 1, false, false, {false, 0}},
        {TGridKind::Totals, 1, 1, true, true, {true, -1}},
        {TGridKind::Totals, 0, 4, false, false, {true, -1}},
        {TGridKind::Totals, 1, 4, false, false, {true, 0}},
        {TGridKind::Filter, 1, 0, false, false, {true, 0}},
        {TGridKind::Filter, 1, 0, true, true, {true, -1}},
        {TGridKind::Filter, 1, 1, true, false, {false, -1}},
        {TGridKind::Filter, 1, 1, true, true, {true, -1}},
        // Row 1 of the debts page is painted the same in all three grids.
        {TGridKind::PurseBalances, 1, 1, true, true, {true, -1}},
        {TGridKind::PurseBalances, 0, 1, true, false, {true, -1}},
        {TGridKind::PurseBalances, 1, 1, false, false, {false, 0}},
        {TGridKind::PurseBalances, 1, 0, false, false, {true, -1}},
    };
    // The grid height is 5 in every case, so row 4 is the last row.
    for (const Case& c : cases)
        EXPECT_EQ(Itogi::CellStyle(c.kind, c.col, c.row, 5, c.debts, c.debtsCurrent), c.style)
            << int(c.kind) << " " << c.col << "," << c.row;

    // Totals: x 10 is inside the band and x 11 is not. Filter: 50,90 and 195,50 are inside but
    // 0,50 is not. PurseBalances has no band at 6,6.
    EXPECT_TRUE(Itogi::InEdgeBand(TGridKind::Totals, 10, 50, 200, 100));
    EXPECT_FALSE(Itogi::InEdgeBand(TGridKind::Totals, 11, 50, 200, 100));
    EXPECT_FALSE(Itogi::InEdgeBand(TGridKind::PurseBalances, 6, 6, 200, 100));
    EXPECT_FALSE(Itogi::InEdgeBand(TGridKind::Filter, 0, 50, 200, 100));
    EXPECT_TRUE(Itogi::InEdgeBand(TGridKind::Filter, 50, 90, 200, 100));
    EXPECT_TRUE(Itogi::InEdgeBand(TGridKind::Filter, 195, 50, 200, 100));

    // At height 100 the totals grid stays at the top. At 200 both grids move down, to 33 and 106.
    EXPECT_EQ(Itogi::CenterTops(100, 40, 50).TotalsTop, 0);
    EXPECT_EQ(Itogi::CenterTops(100, 40, 50).BalancesTop, 45);
    EXPECT_EQ(Itogi::CenterTops(200, 40, 50).TotalsTop, 33);
    EXPECT_EQ(Itogi::CenterTops(200, 40, 50).BalancesTop, 106);
    // Without debts, a width of 340 gives three equal columns of 100.
    EXPECT_EQ(TotalsGridColumnWidths(false, 0, 340, 3), (std::vector<int>{100, 100, 100}));
    // Debts: unit (440 - 40) / 8 = 50; columns 0 and 4 get 66, the last the rest.
    EXPECT_EQ(TotalsGridColumnWidths(true, 440, 0, 7), (std::vector<int>{66, 50, 50, 50, 66, 50, 103}));
}

// The totals panels' layout and the totals of a view both size the totals
// grid's columns: whichever runs last, the widths are the same.
TEST_F(ItogiTest, TotalsColumnsKeepTheirWidthsWhicheverLayoutRunsLast)
{
    // The window, group box and scroll box give the layout real sizes to work from.
    QWidget window;
    window.resize(800, 600);
    auto* group = new QGroupBox(&window);
    group->setGeometry(0, 0, 610, 300);
    auto* box = new QScrollArea(group);
    box->setGeometry(5, 20, 580, 260);
    Ui().ItogiGroupBox = group;
    Ui().ItogiScrollBox = box;
    Ui().FilterItogiBox = new QGroupBox(&window);
    SetPurses({{"рубль", "1", "10", "1"}, {"", "", "", ""}});
    // Both the three-column grid and the seven-column debts grid are checked.
    for (int tag : {TagRashod, TagDolg}) {
        SCOPED_TRACE(tag);
        TDataGrid& view = SetView(tag, {});
        My().SwitchCurrentView(&view);
        ItogiObject().CreateTotalsPanels();
        TDrawGrid* grid = Ui().ItogiGrid;
        ASSERT_TRUE(grid);
        const auto widths = [grid] {
            std::vector<int> w;
            for (int c = 0; c < grid->ColCount(); ++c)
                w.push_back(grid->ColWidths(c));
            return w;
        };
        // ShowTotals, then the layout, then ShowTotals again. The widths must match after each
        // order.
        GeneralClass().ShowTotals(&view);
        ItogiObject().ResizeTotalsPanels();
        const std::vector<int> afterLayout = widths();
        ASSERT_EQ(int(afterLayout.size()), tag == TagDolg ? 7 : 3);
        GeneralClass().ShowTotals(&view);
        EXPECT_EQ(widths(), afterLayout);
        // The scroll box's geometry of 580 by 260 set above is replaced by the layout's size.
        EXPECT_EQ(box->size(), QSize(600, 275)) << "the scroll box fills the group box the same way";
    }
}

TEST_F(ItogiTest, CutCellShowsTheHintPanel)
{
    QWidget window;
    window.resize(800, 600);
    auto* group = new QGroupBox(&window);
    group->setGeometry(0, 0, 600, 300);
    auto* box = new QScrollArea(group);
    box->setGeometry(0, 20, 580, 260);
    Ui().ItogiGroupBox = group;
    Ui().ItogiScrollBox = box;
    Ui().FilterItogiBox = new QGroupBox(&window);
    TDataGrid& view = SetView(TagRashod, {});
    view.TotalsRows = MakeRef<TMemTable>();
    const QString longName = QStringLiteral("очень длинное название кошелька для проверки подсказки");
    Fill(view.TotalsRows.get(), {{longName, QStringLiteral("1"), QStringLiteral("2")}});
    My().SwitchCurrentView(&view);
    ItogiObject().CreateTotalsPanels();
    TDrawGrid* grid = Ui().ItogiGrid;
    ASSERT_TRUE(grid);
    // Three rows: the header, the one purse row, and the totals row.
    grid->SetRowCount(3);
    grid->resize(500, 200);
    // Column 0 is narrowed to 60 pixels, so the long purse name is cut off in its cell.
    grid->SetColWidths(0, 60);
    window.show();
    // Cell rectangles are taken only once the window is exposed, so they hold real geometry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect cell = grid->CellRect(0, 1);
    // The pointer sits 30 pixels inside the cut name cell.
    ItogiObject().TotalsGridMouseMove(cell.left() + 30, cell.center().y());
    QWidget* panel = ItogiObject().HintPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(ItogiObject().HintLabel()->Caption(), longName);
    // Near the grid's left edge the panel goes away.
    ItogiObject().TotalsGridMouseMove(5, cell.center().y());
    EXPECT_FALSE(panel->isVisible());
    // A short text that fits its column shows no hint.
    const QRect title = grid->CellRect(1, 1);
    // Column 1 of the purse row holds "1", which fits its column.
    ItogiObject().TotalsGridMouseMove(title.center().x(), title.center().y());
    EXPECT_FALSE(panel->isVisible());
    // Painting runs once more after the hint has been hidden.
    grid->repaint();
}

} // namespace
