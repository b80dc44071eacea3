// The page panel: F2-F7 and clicks switch pages with everything that
// follows the page; the hover highlight through the 20 ms timer.

#include "SessionFixture.h"

#include "AnalisPanel.h"
#include "ItogiUnit.h"
#include "MyTypeUi.h"

#include "LabelW.h"
#include "vclColors.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QTimer>

#include <functional>

using namespace sessiontest;

namespace {

class PagePanel : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        WriteBase();
        StartActive();
    }
    TPageEntry* Entry(int page) const { return Main()->Entries[size_t(page)]; }
};

TEST_F(PagePanel, FunctionKeysSwitchToTheirPageWithTitleViewLowerPanelAndTotalsCaption)
{
    const struct {
        Qt::Key key;
        int page;
        const char16_t* title;
        const TDataGrid* view;
        const char16_t* totals;
        bool lowerPanel;
    } cases[] = {
        {Qt::Key_F3, PageDohod, u"Таблица доходов", &My().DohodView, u"Итоги по доходам", true},
        {Qt::Key_F4, PageDolg, u"Таблица долгов", &My().DolgView, u"Итоги по долгам", true},
        {Qt::Key_F5, PagePlan, u"Таблица планов", &My().PlanView, u"Итоги по планам", true},
        // The analysis page computes on entry and shows its caption.
        {Qt::Key_F6, PageAnalis, u"  Анализ по видам расходов за период с ", nullptr, u"Итоги", true},
        {Qt::Key_F7, PageBase, u"Базы", nullptr, u"Итоги", true},
        {Qt::Key_F2, PageRashod, u"Таблица расходов", &My().RashodView, u"Итоги по расходам", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        Key(c.key);
        EXPECT_EQ(Page(), c.page);
        if (c.page == PageAnalis)
            EXPECT_TRUE(Main()->NameGridLabel->TextW().startsWith(U(c.title))) << Main()->NameGridLabel->TextW().toStdString();
        else
            EXPECT_EQ(Main()->NameGridLabel->TextW(), U(c.title));
        if (c.view) {
            EXPECT_EQ(My().CurrentView(), c.view);
        }
        EXPECT_EQ(MyTypeUi().ItogiLabel->TextW(), U(c.totals)) << "the bases page keeps the caption it had";
        EXPECT_EQ(Main()->Panel1->isVisibleTo(Main()), c.lowerPanel);
        for (int p = 0; p < 6; ++p)
            EXPECT_EQ(Entry(p)->Lowered(), p == c.page);
        // The tool bar goes on the analysis page only.
        EXPECT_EQ(Main()->ToolBar->isVisibleTo(Main()), c.page != PageAnalis);
    }
    // F2 on the expenses page changes nothing.
    const int row = Main()->RashodGrid->Row();
    Key(Qt::Key_F2);
    EXPECT_EQ(Page(), PageRashod);
    EXPECT_EQ(Main()->RashodGrid->Row(), row);
}

TEST_F(PagePanel, LowerPanelGroupsFollowThePageAndTheBasesTabs)
{
    Key(Qt::Key_F6);
    EXPECT_FALSE(MyTypeUi().SearchBox->isVisibleTo(Main()));
    EXPECT_FALSE(MyTypeUi().FilterCheckListBox->isVisibleTo(Main()));
    EXPECT_TRUE(MyTypeUi().ItogiGroupBox->isVisibleTo(Main()));
    Key(Qt::Key_F7);
    ASSERT_EQ(MyTypeUi().TabBase->TabIndex(), 0);
    EXPECT_TRUE(Main()->Panel1->isVisibleTo(Main()));
    EXPECT_TRUE(MyTypeUi().SearchBox->isVisibleTo(Main())) << "the kind tabs keep the search";
    EXPECT_FALSE(MyTypeUi().ItogiGroupBox->isVisibleTo(Main()));
    // The purses tab has no lower panel; its grid is the view.
    MyTypeUi().TabBase->TabBar()->setCurrentIndex(2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Main()->Panel1->isVisibleTo(Main()));
    EXPECT_EQ(My().CurrentView(), &My().PurseView);
    EXPECT_TRUE(GridOf(My().PurseView.Grid)->isVisibleTo(Main()));
    EXPECT_GT(GridOf(My().PurseView.Grid)->height(), 0);
    MyTypeUi().TabBase->TabBar()->setCurrentIndex(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(My().CurrentView(), &My().UserView);
    EXPECT_TRUE(GridOf(My().UserView.Grid)->isVisibleTo(Main()));
    Key(Qt::Key_F2);
    EXPECT_TRUE(Main()->Panel1->isVisibleTo(Main()));
    EXPECT_TRUE(MyTypeUi().FilterCheckListBox->isVisibleTo(Main()));
}

TEST_F(PagePanel, OnlyTheFirstVisitSelectsTheLastRowAndAClickOnImageOrCaptionSwitchesToo)
{
    QTest::mouseClick(Entry(PageDolg)->Image(), Qt::LeftButton);
    ASSERT_EQ(Page(), PageDolg);
    EXPECT_EQ(Main()->DolgGrid->Row(), Main()->DolgGrid->RowCount() - 1);
    Main()->DolgGrid->SetRow(1);
    QTest::mouseClick(Entry(PageRashod)->Label(), Qt::LeftButton);
    ASSERT_EQ(Page(), PageRashod);
    QTest::mouseClick(Entry(PageDolg), Qt::LeftButton);
    ASSERT_EQ(Page(), PageDolg);
    EXPECT_EQ(Main()->DolgGrid->Row(), 1) << "a second visit keeps the selection";
    // The repayments of the current debt are on show beside it.
    EXPECT_EQ(My().RepaymentShown, 0);
    EXPECT_EQ(Main()->VozvratDolgGrid->RowCount(), 4) << "two repayments, the input row, the title";
}

TEST_F(PagePanel, F4IsLeftToAShownDatePicker)
{
    TDateTimePicker picker(Main()->RashodGrid->Viewport());
    MyTypeUi().DateEdit = &picker;
    picker.show();
    Key(Qt::Key_F4);
    EXPECT_EQ(Page(), PageRashod);
    picker.hide();
    Key(Qt::Key_F4);
    EXPECT_EQ(Page(), PageDolg);
    MyTypeUi().DateEdit = nullptr;
}

TEST_F(PagePanel, LeavingTheKindTabsWritesBothKindTablesAndReloadsTheKindGrids)
{
    Key(Qt::Key_F7);
    ASSERT_EQ(MyTypeUi().TabBase->TabIndex(), 0);
    // A kind typed on the bases page.
    TTableRow* row = AppendEmptyRow(My().VidRashodView.Table.get(), 1);
    WriteField(row, 0, U(u"Транспорт"));
    Key(Qt::Key_F2);
    EXPECT_EQ(ReadTable(Base(U(u"vidrashod"))).last(), QStringList{U(u"Транспорт")});
    EXPECT_EQ(Main()->VidRashodGrid->ColCount(), 3) << "the expenses page's kind grid read it back";
}

TEST_F(PagePanel, AResizeLaysTheWindowOutAndTheLastEntryStaysVisible)
{
    for (const QSize size : {QSize(900, 700), QSize(1200, 900)}) {
        Main()->resize(size);
        QCoreApplication::processEvents();
        SCOPED_TRACE(size.width());
        const QWidget* panel = Main()->MainBtnPanel;
        // The page right of the panel, its lower panel under it down to the
        // panel's bottom, all as wide as the tool bar.
        EXPECT_EQ(Main()->MainNotebook->x(), panel->width());
        EXPECT_EQ(Main()->MainNotebook->width(), Main()->ClientArea->width() - panel->width() - 5);
        EXPECT_EQ(Main()->Panel1->y(), Main()->MainNotebook->y() + Main()->MainNotebook->height());
        EXPECT_EQ(Main()->Panel1->y() + Main()->Panel1->height(), panel->height());
        EXPECT_EQ(Main()->ToolBar->width(), Main()->MainNotebook->width());
        // The table fills the page at its kind grid's width.
        EXPECT_EQ(Main()->RashodGrid->width(), Main()->MainNotebook->width());
        EXPECT_EQ(Main()->RashodGrid->width(), Main()->VidRashodGrid->width());
        EXPECT_LE(Main()->RashodGrid->y() + Main()->RashodGrid->height(), Main()->VidRashodGrid->y());
    }
    // The minimum height keeps the last entry on the screen.
    const QWidget* last = Entry(PageBase);
    EXPECT_GE(Main()->minimumHeight(), last->mapTo(Main(), QPoint(0, last->height())).y());
}

TEST_F(PagePanel, TheHoverFollowsTheCursorAndEndsWithinATickAfterItLeaves)
{
    QPoint cursor(-1, -1);
    MainBtnPanelClass().CursorPos = [&cursor] { return cursor; };
    TPageEntry* entry = Entry(PageDohod);
    const QColor panelColour = ToQColor(clGradientInactiveCaption);
    EXPECT_EQ(entry->BackgroundColor(), panelColour);

    cursor = entry->mapToGlobal(entry->rect().center());
    QTest::mouseMove(entry->Image(), entry->Image()->rect().center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(entry->Hovered());
    EXPECT_EQ(entry->BackgroundColor(), ToQColor(clHighlight));
    EXPECT_TRUE(MyTypeUi().MainBtnPanelTimer->isActive());
    EXPECT_EQ(MyTypeUi().MainBtnPanelTimer->interval(), 20);

    // Straight to the next entry: the timer moves the highlight.
    TPageEntry* next = Entry(PageDolg);
    cursor = next->mapToGlobal(next->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return next->Hovered() && !entry->Hovered(); }, 200));

    // Off the panel: the last entry loses its highlight and the timer stops.
    cursor = Main()->mapToGlobal(Main()->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !next->Hovered(); }, 200));
    EXPECT_EQ(next->BackgroundColor(), panelColour);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !MyTypeUi().MainBtnPanelTimer->isActive(); }, 200));
    MainBtnPanelClass().CursorPos = nullptr;
}

// The analysis page computes on entry: the fixture's March expenses by kind
// fill the result grid (title row, one row per kind, the total row).
TEST_F(PagePanel, AnalysisPageShowsTheExpensesOfThePeriodByKind)
{
    TAnalisClass& page = AnalisClass();
    ASSERT_NE(page.TopPanel(), nullptr) << "the main window builds the page";
    ASSERT_NE(page.ResultGrid(), nullptr);
    page.DateFrom()->SetDate(QDate(2024, 3, 1));
    page.DateTo()->SetDate(QDate(2024, 3, 31));
    const int computed = page.ComputeCount();
    Key(Qt::Key_F6);
    ASSERT_EQ(Page(), PageAnalis);
    EXPECT_EQ(page.ComputeCount(), computed + 1);
    ASSERT_TRUE(page.HasAnalysisData());
    EXPECT_TRUE(page.ResultGrid()->isVisibleTo(Main()));
    EXPECT_TRUE(page.TopPanel()->isVisibleTo(Main()));
    EXPECT_EQ(page.ResultGrid()->RowCount(), 4);
    // Largest first: Дом 300, then Еда.
    EXPECT_EQ(page.ResultCellText(1, 1), U(u"Дом"));
    EXPECT_EQ(page.ResultCellText(1, 2), U(u"300"));
    EXPECT_EQ(page.ResultCellText(2, 1), U(u"Еда"));
    // The chart and grid stay inside the page after a resize.
    Main()->resize(Main()->width() - 100, Main()->height() - 60);
    QCoreApplication::processEvents();
    const QRect chart = Main()->ChartPanel->rect();
    ASSERT_EQ(page.GridPanel()->parentWidget(), Main()->ChartPanel);
    EXPECT_TRUE(chart.contains(page.GridPanel()->geometry())) << chart.width() << "x" << chart.height();
    // Another page and back computes again.
    Key(Qt::Key_F2);
    Key(Qt::Key_F6);
    EXPECT_EQ(page.ComputeCount(), computed + 2);
}

} // namespace

namespace {

// Every page and every bases tab with the fixture's rows, kept as pictures
// for a person to look at (build folder, tests/mainwindow/session/artifacts).
// Each picture is of what it is named after: its page and tab on show, the
// page's grid inside the picture with its first row painted.
TEST_F(PagePanel, PicturesOfEveryPageWithRows)
{
    const QString folder = U(u"" CORVELLO_BINARY_DIR) + U(u"/tests/mainwindow/session/artifacts");
    QDir().mkpath(folder);
    TAnalisClass& analysis = AnalisClass();
    analysis.DateFrom()->SetDate(QDate(2024, 3, 1));
    analysis.DateTo()->SetDate(QDate(2024, 3, 31));
    // The pixels of a cell that differ from its background (its corner's
    // colour): the text drawn on it.
    const auto ink = [](const QImage& image, const QRect& cell) {
        const QRect r = cell.adjusted(1, 1, -1, -1).intersected(image.rect());
        if (r.isEmpty())
            return 0;
        const QRgb background = image.pixel(r.topLeft());
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += image.pixel(x, y) != background;
        return n;
    };
    const auto rowInk = [&ink](const QImage& image, const TDrawGrid* grid, int row, QPoint origin) {
        int n = 0;
        for (int col = 0; col < grid->ColCount(); ++col)
            n += ink(image, grid->CellRect(col, row).translated(origin));
        return n;
    };
    const struct {
        Qt::Key key;
        int page;
        int tab;  // of the bases page
        std::function<TDrawGrid*()> grid;
        QString file;
        bool names = true;  // a row under the title; the base's income kinds have none
    } pictures[] = {
        {Qt::Key_F2, PageRashod, -1, [this] { return Main()->RashodGrid; }, U(u"page-0.png")},
        {Qt::Key_F3, PageDohod, -1, [this] { return Main()->DohodGrid; }, U(u"page-1.png")},
        {Qt::Key_F4, PageDolg, -1, [this] { return Main()->DolgGrid; }, U(u"page-2.png")},
        {Qt::Key_F5, PagePlan, -1, [this] { return Main()->VidPlanGrid; }, U(u"page-3.png")},
        {Qt::Key_F6, PageAnalis, -1, [&analysis] { return analysis.ResultGrid(); }, U(u"page-4.png")},
        {Qt::Key_F7, PageBase, 0, [this] { return Main()->BaseVidRashodGrid; }, U(u"page-5.png")},
        {Qt::Key_F7, PageBase, 1, [this] { return Main()->BaseVidDohodGrid; }, U(u"page-5-tab-1.png"), false},
        {Qt::Key_F7, PageBase, 2, [this] { return GridOf(My().PurseView.Grid); }, U(u"page-5-tab-2.png")},
        {Qt::Key_F7, PageBase, 3, [this] { return GridOf(My().UserView.Grid); }, U(u"page-5-tab-3.png")},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.file.toStdString());
        Key(p.key);
        if (p.tab >= 0) {
            MyTypeUi().TabBase->TabBar()->setCurrentIndex(p.tab);
            QCoreApplication::processEvents();
            EXPECT_EQ(MyTypeUi().TabBase->TabIndex(), p.tab);
        }
        EXPECT_EQ(Page(), p.page);
        TDrawGrid* grid = p.grid();
        ASSERT_NE(grid, nullptr);
        EXPECT_TRUE(grid->isVisibleTo(Main()));
        ASSERT_GT(grid->RowCount(), p.names ? 1 : 0) << "rows to show";
        const QImage image = Main()->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(folder + u'/' + p.file));
        const QPoint origin = grid->Viewport()->mapTo(Main(), QPoint());
        const QRect shown(origin, grid->Viewport()->size());
        EXPECT_TRUE(image.rect().contains(shown)) << "the grid lies in the picture";
        if (p.names) {
            EXPECT_GT(rowInk(image, grid, 1, origin), 20) << "the first row's texts are painted";
        }
        EXPECT_GT(rowInk(image, grid, 0, origin), 20) << "the titles are painted";
    }
}

} // namespace
