// The table views with their grids: the grid follows the view's rows, and
// the totals area under a table is fitted to what the totals hold.
#include "ModelUiFixture.h"

#include "CalculationResultsUnit.h"
#include "GeneralUnit.h"
#include "LabelW.h"
#include "vclGrids.h"

#include <QListWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace modeltest;

namespace {

// Checks that table views keep their draw grids in step. SetupTableView sizes a grid from the
// view's tag, and refreshes follow rows that are written or deleted. A destroyed grid leaves the
// view working, and repayment records share one linked grid. ShowTotals fits the totals grids to
// their box, and the purse list box follows the purse names. Before each test the fixture sets
// three named purses plus an empty row and makes the totals tables. Every widget is parented to
// FWindow.
class ModelGridsTest : public TUiStateTest {
protected:
    ModelGridsTest()
    {
        // The purse names, rates and amounts that the totals and purse-list checks below count on.
        SetPurses({{"рубль", "1", "1000", "1"}, {"доллар", "2", "100", "0"}, {"евро", "0,5", "50", "0"}, {}});
        My().EnsureTotalsTables();
    }
    // Qt parent of every widget a test makes, so they are destroyed with the fixture even when a
    // test never deletes them.
    std::unique_ptr<QWidget> FWindow = std::make_unique<QWidget>();
};

} // namespace

TEST_F(ModelGridsTest, GridFollowsTheViewsRows)
{
    TDrawGrid* grid = new TDrawGrid(FWindow.get());
    Ui().GridRowHeight = 21;
    TDataGrid& view = My().RashodView;
    SetupTableView(view, TagRashod, grid);
    EXPECT_EQ(grid->Tag(), TagRashod);
    EXPECT_EQ(grid->ColCount(), 7);
    EXPECT_EQ(grid->DefaultRowHeight(), 21);
    EXPECT_EQ(grid->RowCount(), 2);

    My().SwitchCurrentView(&view);
    GeneralUi().RefreshGrid(grid);
    // The view's table starts with one row, which the grid shows below its title row.
    ASSERT_EQ(view.Table->RowCount(), 1);
    WriteField(view.RowOf(1), 1, QStringLiteral("Еда"));
    WriteField(view.RowOf(1), 2, QStringLiteral("Хлеб"));
    GeneralUi().RefreshGrid(grid);
    // Writing into row 1 gives the grid three rows: the title, the filled row and a further empty
    // one.
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(view.GridRowCount(), 3);
    // Deleting the filled row brings the grid back to two rows and the table back to one.
    GeneralClass().DeleteTableRow(view, 1, true, view.TableRowOf(1));
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(view.Table->RowCount(), 1);

    // The grid may go away with its form; the view goes on without it.
    delete grid;
    // Destroying the grid clears the view's pointer, so SetGridRowCount and Repaint below must
    // cope with no grid.
    EXPECT_FALSE(view.Grid);
    view.SetGridRowCount(4);
    EXPECT_EQ(view.GridRowCount(), 4);
    view.Repaint();
}

// Every repayment record shows in the one repayment grid beside the debts.
TEST_F(ModelGridsTest, RepaymentRecordsShareTheRepaymentGrid)
{
    TMyType& my = My();
    TDrawGrid* grid = new TDrawGrid(FWindow.get());
    // The grid is linked before the record is added, and the new record takes it as its grid.
    LinkRepaymentGrid(grid);
    SetView(TagDolg, {{"дано в долг", "", "", "", "", "", "", "", "", ""}});
    TDataGrid* record = GeneralClass().AddRepaymentTable();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(GridOf(record->Grid), grid);
    EXPECT_EQ(grid->Tag(), TagVozvrat);
    EXPECT_EQ(grid->ColCount(), 4);
    EXPECT_EQ(grid->RowCount(), 2);
    // The first repayment record is numbered 0 in its file name.
    EXPECT_EQ(record->FileName, "Debt/debt0");
    // Field 9 of the debt row, blank when set, now reads 0.
    EXPECT_EQ(ReadField(my.DolgView.Table.get(), 0, 9), "0");
}

TEST_F(ModelGridsTest, TotalsAreaFitsTheTotals)
{
    TMyTypeUi& ui = Ui();
    QWidget* box = new QWidget(FWindow.get());
    box->resize(420, 400);
    ui.ItogiGrid = new TDrawGrid(box);
    ui.ItogiGrid->resize(400, 50);
    ui.PurseBalanceGrid = new TDrawGrid(box);
    ui.FilterItogiGrid = new TDrawGrid(box);
    ui.NoFilterLabel = new TLabelW(box);
    ui.PurseTotalLabel = new TLabelW(box);

    TDataGrid& debts = SetView(TagDolg, {{"дано в долг", "", "", "a", "300", "рубль", "", "", "", ""},
                                         {"взято в долг", "", "", "b", "200", "доллар", "", "", "", ""},
                                         {}});
    CalculationResults().RecalculateTable(debts);
    GeneralClass().ShowTotals(&debts);
    TDrawGrid* totals = ui.ItogiGrid;
    EXPECT_EQ(totals->ColCount(), 7);
    EXPECT_EQ(totals->RowCount(), 2 + 3);  // two purses, title, captions, total
    // The column unit is the 400-pixel grid width less 40, split into eight: (400 - 40) / 8 = 45.
    const int w = (400 - 40) / 8;
    // Columns 0 and 4 get a third more, 45 + 15 = 60, while the others get 45.
    EXPECT_EQ(totals->ColWidths(0), w + w / 3);
    EXPECT_EQ(totals->ColWidths(1), w);
    EXPECT_EQ(totals->ColWidths(4), w + w / 3);
    // The last column takes what remains after four 45s and two 60s, less 5: 400 - 300 - 5 = 95.
    EXPECT_EQ(totals->ColWidths(6), 400 - (4 * w + 2 * (w + w / 3)) - 5);
    // Each of the five rows gets two pixels beyond the default row height, so the grid shows them
    // all without scrolling.
    EXPECT_EQ(totals->height(), (totals->DefaultRowHeight() + 2) * 5);
    EXPECT_EQ(ui.PurseBalanceGrid->RowCount(), 3 + 2);
    // The purse balance grid is moved below the refitted totals grid.
    EXPECT_GT(ui.PurseBalanceGrid->y(), totals->y() + totals->height());
    EXPECT_TRUE(ui.FilterItogiGrid->isHidden());
    EXPECT_FALSE(ui.NoFilterLabel->isHidden());

    TDataGrid& rashod = SetView(TagRashod, {{"15.03.2024", "Еда", "а", "10", "евро", "", ""}, {}});
    CalculationResults().RecalculateTable(rashod);
    // Filter sums set by hand: only the euro's is non-zero, so only the euro reaches FilterTotals.
    Fill(rashod.PurseFilterSums.get(), {{"рубль", "1", "0"}, {"евро", "0,5", "10"}});
    rashod.FilterActive = true;
    GeneralClass().ShowTotals(&rashod);
    EXPECT_EQ(totals->ColCount(), 3);
    EXPECT_EQ(totals->RowCount(), 1 + 2);
    // No scroll box: the one the layout would give a grid this wide (+ 30).
    EXPECT_EQ(totals->ColWidths(2), (400 + 30 - 40) / 3);
    EXPECT_EQ(Rows(rashod.FilterTotals.get()), QList<QStringList>({{"евро", "10"}}));
    EXPECT_FALSE(ui.FilterItogiGrid->isHidden());
    EXPECT_TRUE(ui.NoFilterLabel->isHidden());
    EXPECT_EQ(ui.FilterItogiGrid->ColCount(), 2);
    EXPECT_EQ(ui.FilterItogiGrid->RowCount(), 1 + 2);
    // Centred in its box, 10 pixels kept below; at the top once 10 or fewer are free.
    const int filterHeight = ui.FilterItogiGrid->height();
    EXPECT_EQ(ui.FilterItogiGrid->y(), (400 - filterHeight - 10) / 2);
    // With 10 free pixels the grid sits at 0, with 11 at (11 - 10) / 2 = 0, and with 13 at 1.
    for (const int free : {10, 11, 13}) {
        box->resize(420, filterHeight + free);
        GeneralClass().ShowTotals(&rashod);
        EXPECT_EQ(ui.FilterItogiGrid->y(), free <= 10 ? 0 : (free - 10) / 2) << free;
    }

    // The three purse amounts weighed by their rates: 1000·1 + 100·2 + 50·0,5 = 1225.
    EXPECT_NEAR(double(GeneralClass().ShowPurseTotal(1, 2)), 1225, 1e-9);
    EXPECT_EQ(ui.PurseTotalLabel->TextW(), QStringLiteral("Общая сумма в кошельке : 1225 (рубль)"));
}

TEST_F(ModelGridsTest, PurseListFollowsThePurseNames)
{
    TMyType& my = My();
    TMyTypeUi& ui = Ui();
    ui.ListBoxPurse = new QListWidget(FWindow.get());
    TDataGrid& purses = my.PurseView;
    purses.ResetRowMap(5);
    // Writing a purse name refills the list box with all names in row order and makes the first
    // one current.
    GeneralClass().SetPurseCell("фунт", purses, 0, 4);
    QStringList items;
    for (int i = 0; i < ui.ListBoxPurse->count(); ++i)
        items.append(ui.ListBoxPurse->item(i)->text());
    EXPECT_EQ(items, QStringList({"рубль", "доллар", "евро", "фунт"}));
    ASSERT_NE(ui.ListBoxPurse->currentItem(), nullptr);
    EXPECT_EQ(ui.ListBoxPurse->currentItem()->text(), "рубль");

    // A mouse press on the list leaves no current row and no selection.
    GeneralUi().ListBoxPurseMouseDown();
    EXPECT_EQ(ui.ListBoxPurse->currentRow(), -1);
    EXPECT_TRUE(ui.ListBoxPurse->selectedItems().isEmpty());
}
