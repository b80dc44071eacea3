// The editing grids in the running program: a kind picked beside the table,
// a sum typed with a formula and committed by Enter, Escape on a blank sum,
// a title click, a name renamed on the bases page, the table page layout,
// the wheel, the border drag, and a picture of each table page with an
// open editor.

#include "EditingFixture.h"

#include "CalculationResultsUnit.h"
#include "CellLogic.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "MyTypeUi.h"
#include "RashodGridUnit.h"

#include "vclControls.h"
#include "vclGrids.h"

#include <QApplication>
#include <QDateEdit>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QWheelEvent>

using namespace sessiontest;

namespace {

class EditingGrids : public EditingSession {};

} // namespace

// The whole input of an expense: a kind picked by Enter fills the input
// row and opens the sum; a formula and Enter store its value, which the
// totals and the base purse follow; a new input row waits below.
TEST_F(EditingGrids, PickedKindAndTypedFormulaMakeAnExpense)
{
    TDataGrid& view = My().RashodView;
    TDrawGrid* table = Main()->RashodGrid;
    ASSERT_EQ(view.Grid ? GridOf(view.Grid) : nullptr, table);
    const int rows = table->RowCount();
    const long double total = view.Total;
    const long double ruble = Balance(U(u"рубль"));
    table->SetRow(rows - 1);

    PickByEnter(table, Main()->VidRashodGrid, U(u"Еда"), U(u"хлеб"));
    const int row = table->Row();
    QStringList fields = RowOf(view, row);
    EXPECT_EQ(fields.mid(1, 3), (QStringList{U(u"Еда"), U(u"хлеб"), QString()}));
    EXPECT_FALSE(fields[0].isEmpty()) << "the default date";
    EXPECT_EQ(fields[6], U(u"Иван"));
    EXPECT_EQ(table->Col(), view.SumCol);
    ASSERT_EQ(Focused(), MyTypeUi().NumberEdit.data()) << "the sum's editor opens";

    Type(U(u"=2*3,5"));
    Key(Qt::Key_Return);
    const int shown = [&] {
        for (int r = 1; r < table->RowCount(); ++r)
            if (RowOf(view, r)[2] == U(u"хлеб") && RowOf(view, r)[3] == U(u"7"))
                return r;
        return -1;
    }();
    ASSERT_GT(shown, 0) << "the row keeps the formula's value";
    EXPECT_EQ(GeneralClass().CellText(TagRashod, view.SumCol, false, shown), U(u"7"));
    EXPECT_EQ(RowOf(view, shown)[4], U(u"рубль")) << "the default purse";
    EXPECT_AMOUNT(view.Total, total + 7);
    EXPECT_AMOUNT(Balance(U(u"рубль")), ruble - 7);
    // A new empty input row below the filled one.
    EXPECT_EQ(table->RowCount(), rows + 1);
    EXPECT_EQ(RowOf(view, table->RowCount() - 1).mid(1, 3), (QStringList{QString(), QString(), QString()}));
}

// Escape on a blank sum writes nothing: no "0", no booking.
TEST_F(EditingGrids, EscapeOnABlankSumWritesNothing)
{
    TDataGrid& view = My().RashodView;
    TDrawGrid* table = Main()->RashodGrid;
    table->SetRow(table->RowCount() - 1);
    PickByEnter(table, Main()->VidRashodGrid, U(u"Дом"), U(u"свет"));
    ASSERT_EQ(Focused(), MyTypeUi().NumberEdit.data());
    const int row = table->Row();
    const int rows = table->RowCount();
    const long double total = view.Total;
    const long double ruble = Balance(U(u"рубль"));

    Key(Qt::Key_Escape);
    EXPECT_FALSE(MyTypeUi().NumberEdit->isVisible());
    EXPECT_EQ(RowOf(view, row)[3], QString());
    EXPECT_EQ(RowOf(view, row)[4], QString());
    EXPECT_AMOUNT(view.Total, total);
    EXPECT_AMOUNT(Balance(U(u"рубль")), ruble);
    EXPECT_EQ(table->RowCount(), rows);
}

// Enter on the picker writes into the table's current row, also when it is
// a filled one; the sum stays.
TEST_F(EditingGrids, KindPickedByEnterGoesIntoTheCurrentRow)
{
    TDataGrid& view = My().RashodView;
    TDrawGrid* table = Main()->RashodGrid;
    int target = -1;
    for (int r = 1; r < table->RowCount(); ++r)
        if (RowOf(view, r)[2] == U(u"сыр"))
            target = r;
    ASSERT_GT(target, 0);
    const QString date = RowOf(view, target)[0];
    const int rows = table->RowCount();
    table->SetRow(target);
    PickByEnter(table, Main()->VidRashodGrid, U(u"Дом"), U(u"свет"));
    int found = -1;
    for (int r = 1; r < table->RowCount(); ++r)
        if (RowOf(view, r)[0] == date && RowOf(view, r)[3] == U(u"2"))
            found = r;
    ASSERT_GT(found, 0);
    EXPECT_EQ(RowOf(view, found).mid(1, 4), (QStringList{U(u"Дом"), U(u"свет"), U(u"2"), U(u"евро")}));
    EXPECT_EQ(table->RowCount(), rows);
    EXPECT_EQ(table->Row(), found);
}

// A click on a title sorts by that column; again, the other way.
TEST_F(EditingGrids, TitleClickSorts)
{
    TDataGrid& view = My().RashodView;
    TDrawGrid* table = Main()->RashodGrid;
    const auto sums = [&] {
        QStringList s;
        for (int r = 1; r < table->RowCount(); ++r)
            if (!RowOf(view, r)[3].isEmpty())
                s << RowOf(view, r)[3];
        return s;
    };
    const QPoint title = table->CellRect(view.SumCol, 0).center();
    QTest::mouseClick(table->Viewport(), Qt::LeftButton, {}, title);
    QApplication::processEvents();
    EXPECT_EQ(view.SortColumn, view.SumCol);
    const QStringList first = sums();
    QTest::mouseClick(table->Viewport(), Qt::LeftButton, {}, title);
    QApplication::processEvents();
    const QStringList second = sums();
    EXPECT_EQ(first.size(), 3);
    QStringList reversed(first.rbegin(), first.rend());
    EXPECT_EQ(second, reversed);
    EXPECT_TRUE(first == (QStringList{U(u"2"), U(u"40"), U(u"300")}) ||
                first == (QStringList{U(u"300"), U(u"40"), U(u"2")}))
        << first.join(u' ').toStdString();
}

// A name edited in the bases page's kind grid is renamed in the kind table
// and in the expenses that use it, on screen and, after the close, on disk.
TEST_F(EditingGrids, BasesPageKindGridRenamesAName)
{
    QTest::keyClick(Main(), Qt::Key_F7);
    QApplication::processEvents();
    ASSERT_EQ(Page(), PageBase);
    TDrawGrid* grid = Main()->BaseVidRashodGrid;
    ASSERT_TRUE(grid && grid->isVisible());
    // Equal columns across the page.
    EXPECT_GE(grid->ColWidths(0) * grid->ColCount(), grid->ClientWidth() * 3 / 4);
    const QPoint cell = KindCell(My().VidRashodView, U(u"Еда"), U(u"хлеб"));
    ASSERT_GE(cell.x(), 0);
    grid->SetFocus();
    QApplication::processEvents();
    grid->SetCol(cell.x());
    grid->SetRow(cell.y());
    Key(Qt::Key_Return);
    ASSERT_EQ(Focused(), MyTypeUi().TextEdit.data());
    MyTypeUi().TextEdit->selectAll();
    Type(U(u"батон"));
    Key(Qt::Key_Return);
    EXPECT_EQ(ReadField(My().VidRashodView.Table.get(), cell.x(), cell.y()), U(u"батон"));
    int renamed = 0;
    for (int32_t r = 0; r < My().RashodView.Table->RowCount(); ++r) {
        EXPECT_NE(ReadField(My().RashodView.Table.get(), r, 2), U(u"хлеб"));
        renamed += ReadField(My().RashodView.Table.get(), r, 2) == U(u"батон");
    }
    EXPECT_EQ(renamed, 1);

    // The close writes both the kind table and the expense with the new name.
    boxes.AnswerYes();
    QTest::keyClick(Main(), Qt::Key_F10);
    QApplication::processEvents();
    ASSERT_TRUE(session->Terminated());
    QStringList names;
    for (const QStringList& row : ReadTable(Base(U(u"rashod"))))
        names << row.value(2);
    EXPECT_TRUE(names.contains(U(u"батон")));
    EXPECT_FALSE(names.contains(U(u"хлеб")));
    QStringList food;
    for (const QStringList& row : ReadTable(Base(U(u"vidrashod"))))
        if (row.value(0) == U(u"Еда"))
            food = row;
    EXPECT_TRUE(food.contains(U(u"батон")));
    EXPECT_FALSE(food.contains(U(u"хлеб")));
}

// The table takes its kind grid's width; a page too short for both grids is
// refitted: two thirds to the table, or, below 150 pixels, 50 each in a
// 140-pixel notebook with the lower panel right under it.
TEST_F(EditingGrids, TablePageLayout)
{
    THestovarForm* w = Main();
    EXPECT_EQ(w->RashodGrid->width(), w->VidRashodGrid->width());
    EXPECT_LE(w->RashodGrid->x() + w->RashodGrid->width(), w->Pages[PageRashod]->width());

    // The border dragged far down, then the window as short as it goes:
    // the table's height leaves no room for the kind grid, so the page is
    // shared two thirds to one.
    w->RashodGrid->resize(w->RashodGrid->width(), w->Pages[PageRashod]->height() - w->NameVidGridPanel->height() - 80);
    const int tableBefore = w->RashodGrid->height();
    w->resize(1100, w->minimumHeight());
    QApplication::processEvents();
    ASSERT_EQ(w->height(), w->minimumHeight());
    const int titleH = w->NameVidGridPanel->height();
    const int pageH = w->Pages[PageRashod]->height();
    ASSERT_GE(pageH, 150);
    ASSERT_LT(pageH - tableBefore - titleH, 70) << "the old split does not fit";
    EXPECT_EQ(w->RashodGrid->height(), (pageH - titleH) * 2 / 3);
    EXPECT_EQ(w->VidRashodGrid->y() + w->VidRashodGrid->height(), pageH);
    EXPECT_EQ(w->RashodGrid->width(), w->VidRashodGrid->width());

    // A lower panel pulled up so far that the notebook is under 150 pixels:
    // 140 for it, 50 for each grid, and the lower panel right under it.
    w->Panel1->resize(w->Panel1->width(), w->Panel1->height() + pageH - 100);
    w->resize(1100, w->minimumHeight() + 1);
    QApplication::processEvents();
    EXPECT_EQ(w->MainNotebook->height(), 140);
    EXPECT_EQ(w->RashodGrid->height(), 50);
    EXPECT_EQ(w->VidRashodGrid->height(), 50);
    EXPECT_EQ(w->Panel1->y(), w->MainNotebook->y() + 140);
}

// Each table page with an editor open over a cell, for a person to look
// at (build folder, tests/mainwindow/session/artifacts).
TEST_F(EditingGrids, PicturesOfTablePagesWithAnOpenEditor)
{
    const QString folder = U(u"" CORVELLO_BINARY_DIR) + U(u"/tests/mainwindow/session/artifacts");
    QDir().mkpath(folder);
    const struct {
        Qt::Key key;
        int page;
        TDrawGrid* THestovarForm::*grid;
        int col;
        const char* file;
    } cases[] = {
        {Qt::Key_F2, PageRashod, &THestovarForm::RashodGrid, 5, "editor_expenses.png"},
        {Qt::Key_F3, PageDohod, &THestovarForm::DohodGrid, 4, "editor_incomes.png"},
        {Qt::Key_F4, PageDolg, &THestovarForm::DolgGrid, 3, "editor_debts.png"},
        {Qt::Key_F5, PagePlan, &THestovarForm::PlanGrid, 2, "editor_plans.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QTest::keyClick(Main(), c.key);
        QApplication::processEvents();
        ASSERT_EQ(Page(), c.page);
        TDrawGrid* grid = Main()->*c.grid;
        // The table spreads over its page (on the plans page, inside the tabs).
        EXPECT_GE(grid->width(), Main()->MainNotebook->width() * 2 / 3);
        EXPECT_GT(grid->height(), 100);
        EXPECT_GT(Main()->MainNotebook->height(), 140);
        grid->SetFocus();
        grid->SetCol(c.col);
        grid->SetRow(1);
        QApplication::processEvents();
        Key(Qt::Key_Return);
        QWidget* editor = Focused();
        ASSERT_TRUE(editor && editor != grid && grid->Viewport()->isAncestorOf(editor));
        EXPECT_TRUE(editor->isVisible());
        const QImage shot = Main()->grab().toImage();
        EXPECT_TRUE(shot.save(folder + u'/' + QString::fromLatin1(c.file)));
        Key(Qt::Key_Escape);
    }
}

// The mouse wheel over a table closes the open editor and gives the table
// the focus.
TEST_F(EditingGrids, WheelClosesTheEditor)
{
    TDrawGrid* table = Main()->RashodGrid;
    table->SetFocus();
    table->SetCol(5);
    table->SetRow(1);
    Key(Qt::Key_Return);
    ASSERT_EQ(Focused(), MyTypeUi().TextEdit.data());
    const QPointF at = table->CellRect(1, 1).center();
    QWheelEvent wheel(at, table->Viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(table->Viewport(), &wheel);
    QApplication::processEvents();
    EXPECT_FALSE(MyTypeUi().TextEdit->isVisible());
    EXPECT_EQ(Focused(), table);
}

// The border between the table and its kind grid, dragged up from the kind
// grid's top edge: the table shrinks, the kinds title bar and the kind grid
// move up, the kind grid's bottom stays.
TEST_F(EditingGrids, BorderDragMovesTheSplit)
{
    THestovarForm* w = Main();
    TDrawGrid* table = w->RashodGrid;
    TDrawGrid* kinds = w->VidRashodGrid;
    const int tableH = table->height();
    const int kindBottom = kinds->y() + kinds->height();
    QTest::mousePress(kinds->Viewport(), Qt::LeftButton, {}, QPoint(40, 1));
    QFrame* splitter = RashodGridClass().SplitterPanel();
    ASSERT_TRUE(splitter && splitter->isVisible());
    QTest::mouseMove(splitter, QPoint(10, 1 - 60));
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(10, 1 - 60));
    QApplication::processEvents();
    EXPECT_EQ(table->height(), tableH - 60);
    EXPECT_EQ(w->NameVidGridPanel->y(), table->y() + table->height());
    EXPECT_EQ(kinds->y(), w->NameVidGridPanel->y() + w->NameVidGridPanel->height());
    EXPECT_EQ(kinds->y() + kinds->height(), kindBottom);
    EXPECT_FALSE(RashodGridClass().SplitterPanel() && RashodGridClass().SplitterPanel()->isVisible());
}

// Delete on a row asks first; No keeps it, Yes takes it out with its sum.
TEST_F(EditingGrids, DeleteAsksThenTakesTheRowAndItsSum)
{
    TDataGrid& view = My().RashodView;
    TDrawGrid* table = Main()->RashodGrid;
    int target = -1;
    for (int r = 1; r < table->RowCount(); ++r)
        if (RowOf(view, r)[2] == U(u"свет"))
            target = r;
    ASSERT_GT(target, 0);
    const int rows = table->RowCount();
    const long double total = view.Total;
    const long double ruble = Balance(U(u"рубль"));
    table->SetFocus();
    table->SetRow(target);
    QApplication::processEvents();

    boxes.AnswerNo();
    Key(Qt::Key_Delete);
    EXPECT_EQ(BoxTexts(), QStringList{U(u"Вы действительно хотите удалить строку?")});
    EXPECT_EQ(table->RowCount(), rows);

    boxes.AnswerYes();
    Key(Qt::Key_Delete);
    EXPECT_EQ(table->RowCount(), rows - 1);
    for (int r = 1; r < table->RowCount(); ++r)
        EXPECT_NE(RowOf(view, r)[2], U(u"свет"));
    EXPECT_AMOUNT(view.Total, total - 300);
    EXPECT_AMOUNT(Balance(U(u"рубль")), ruble + 300);
}
