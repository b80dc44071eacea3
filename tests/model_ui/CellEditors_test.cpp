// Cells drawn from the tables, the in-place editors over the grid, and the
// row-action buttons, on real widgets (offscreen).
#include "ModelUiFixture.h"

#include "CellLogic.h"
#include "CellPaint.h"
#include "GeneralUnit.h"
#include "vclControls.h"
#include "vclForms.h"
#include "vclGrids.h"
#include "winKeys.h"

#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace modeltest;

namespace {

class CellEditorsTest : public TUiStateTest {
protected:
    // Each test starts with two purses, "рубль" as the base purse, the totals tables in place and
    // all four cell editors built hidden on the bare window; OpenCellEditor later shows them
    // inside the grid's viewport, as the editor tests check.
    CellEditorsTest()
    {
        SetPurses({{"рубль", "1", "1000", "1"}, {"евро", "90", "10", "0"}});
        My().BasePurseName = "рубль";
        My().EnsureTotalsTables();
        FWindow->resize(760, 300);
        // The selected-cell colour is stored as an integer; the painting test converts the same
        // value through ToQColor(TColor(...)) to compare pixels, so both go through one
        // conversion.
        Ui().SelectedCellColor = int(0xD77800);  // BGR of a blue
        Ui().SelectedCellFontColor = int(0xE0E0E0);
        Ui().TextEdit = new QLineEdit(FWindow.get());
        Ui().NumberEdit = new QLineEdit(FWindow.get());
        Ui().ComboEdit = new TComboBox(FWindow.get());
        Ui().DateEdit = new TDateTimePicker(FWindow.get());
        // Hiding them first means every isVisible check in the tests reflects what OpenCellEditor
        // or HideEditors did.
        for (QWidget* w : {(QWidget*)Ui().TextEdit, (QWidget*)Ui().NumberEdit, (QWidget*)Ui().ComboEdit.data(),
                           (QWidget*)Ui().DateEdit.data()})
            w->hide();
        // This name is what the user column writes into a record and what the expense rows carry
        // in their last field.
        My().UserName = "иван";
    }

    // MakeGrid loads the rows into the view for the tag, ties the grid to it, sizes its columns
    // from the view and makes that view current, so grid row N above the title row shows table row
    // N-1.
    TDrawGrid* MakeGrid(int tag, const QList<QStringList>& rows)
    {
        TDrawGrid* grid = new TDrawGrid(FWindow.get());
        grid->setGeometry(0, 0, 740, 200);
        TDataGrid& view = SetView(tag, rows);
        AttachGrid(view, grid);
        grid->SetTag(tag);
        grid->SetColCount(view.ColCount());
        grid->SetFixedCols(0);
        // Every cell paint goes through GeneralUi().DrawCell, so the screenshots exercise the real
        // drawing path; the draw state the grid passes is ignored.
        grid->OnDrawCell = [](TDrawGrid* g, QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState) {
            GeneralUi().DrawCell(g, canvas, col, false, row, rect);
        };
        My().SwitchCurrentView(&view);
        GeneralUi().ApplyColumnWeights(view);
        return grid;
    }

    // Members are initialised before the constructor body runs, so FWindow already exists when the
    // constructor parents the editors to it.
    std::unique_ptr<QWidget> FWindow = std::make_unique<QWidget>();
};

// The sample point sits 3 pixels inside the cell's bottom-right corner, so the cell's own border
// line is not read.
QColor Pixel(const QImage& image, const QRect& cell)
{
    return image.pixelColor(cell.right() - 3, cell.bottom() - 3);
}

} // namespace

TEST_F(CellEditorsTest, ExpensesGridIsPaintedFromTheTable)
{
    TDrawGrid* grid = MakeGrid(TagRashod, {{"01.03.2024", "Еда", "Хлеб", "45,5", "рубль", "", "иван"},
                                           {"02.03.2024", "Дом", "Свет", "1200", "рубль", "за март", "иван"},
                                           {"03.03.2024", "Еда"},
                                           {"04.03.2024", "Еда", "Сыр", "300", "евро", "", "иван"},
                                           {"15.03.2024", "", "", "", "", "", ""}});
    // Table row 3 appears in grid row 4, so this damaged field is the one drawn in grid cell (2,
    // 4).
    PutUnreadable(My().RashodView.Table.get(), 3, 2);
    // With sort column 3, the title of column 3 carries the sort marker that the check at the end
    // looks for.
    My().RashodView.SortColumn = 3;
    FWindow->show();
    grid->SetCol(2);
    grid->SetRow(2);
    grid->SetFocus();
    QApplication::processEvents();
    const QImage shot = grid->Viewport()->grab().toImage();
    // The image is written to the working directory only for inspection; no check reads it back.
    shot.save(QStringLiteral("cells_expenses_grid.png"));

    // Title row in the fixed colour, the focused selected cell in the kept
    // selection colour, other cells white.
    EXPECT_EQ(Pixel(shot, grid->CellRect(0, 0)), grid->FixedColor());
    EXPECT_EQ(Pixel(shot, grid->CellRect(2, 2)), ToQColor(TColor(0xD77800)));
    EXPECT_EQ(Pixel(shot, grid->CellRect(1, 1)), QColor(Qt::white));
    // Some ink in a filled cell, none in an empty one.
    auto inked = [&](int col, int row) {
        const QRect r = grid->CellRect(col, row).adjusted(1, 1, -1, -1);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (shot.pixelColor(x, y).lightness() < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(2, 1));
    // Grid row 3 is the table row with only two fields, so its column 4 has no stored value to
    // draw.
    EXPECT_TRUE(inked(4, 3));  // "ячейка повреждена"
    EXPECT_TRUE(inked(2, 4));  // "Ошибка"
    EXPECT_FALSE(inked(5, 1));
    // The sort marker in the sort column's title.
    const QRect head = grid->CellRect(3, 0);
    const QPoint tip = SortMarkerPoints(head, 1)[1];
    EXPECT_NE(shot.pixelColor(tip), grid->FixedColor());
}

TEST_F(CellEditorsTest, OverdueDebtIsRed)
{
    // The picker test shows the fixture's today as 15.03.2024; the first debt's date 14.03.2024 is
    // earlier, so only grid row 1 should show red, and the second debt has no such date.
    TDrawGrid* grid = MakeGrid(TagDolg, {{"дано в долг", "01.03.2024", "14.03.2024", "x", "100", "рубль", "", "", "", ""},
                                         {"дано в долг", "01.03.2024", "", "y", "100", "рубль", "", "", "", ""}});
    FWindow->show();
    grid->SetCol(0);
    grid->SetRow(2);
    QApplication::processEvents();
    const QImage shot = grid->Viewport()->grab().toImage();
    auto hasRed = [&](int col, int row) {
        const QRect r = grid->CellRect(col, row);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Red means a strong red channel with weak green and blue, so black text and the
                // white background both fail the test.
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasRed(3, 1));
    EXPECT_FALSE(hasRed(3, 2));
}

TEST_F(CellEditorsTest, EditorsOpenInsideTheGridOverTheCell)
{
    TDrawGrid* grid = MakeGrid(TagRashod, {{"5.03.2024", "Еда", "Хлеб", "45", "", "", ""}, {"", "", "", "", "", "", ""}});
    FWindow->show();
    QApplication::processEvents();
    TGeneralUiClass& g = GeneralUi();

    // A 9-character date opens the picker on today, in dd.MM.yyyy.
    g.OpenCellEditor(grid, 0, QString(), false, 1);
    TDateTimePicker* picker = Ui().DateEdit;
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->parentWidget(), grid->Viewport());
    // Over the cell, and wider than a narrow cell: the whole date shows.
    const QRect cell = grid->CellRect(0, 1);
    EXPECT_EQ(picker->geometry().topLeft(), cell.topLeft());
    EXPECT_EQ(picker->height(), cell.height());
    // The picker never gets narrower than its size hint, so a date is never clipped by a narrow
    // column.
    EXPECT_EQ(picker->width(), std::max(cell.width(), picker->sizeHint().width()));
    EXPECT_EQ(picker->Text(), "15.03.2024");
    EXPECT_EQ(picker->toolTip(), "Alt+Down - открытие ComboBox");
    g.HideEditors();
    EXPECT_FALSE(picker->isVisible());

    // The purse combo on a blank cell preselects the base purse.
    WriteField(My().RashodView.RowOf(1), 4, u"");
    g.OpenCellEditor(grid, 4, QString(), false, 1);
    TComboBox* combo = Ui().ComboEdit;
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->parentWidget(), grid->Viewport());
    EXPECT_EQ(combo->Items(), QStringList({"рубль", "евро"}));
    EXPECT_EQ(combo->Text(), "рубль");
    // Closing any open dropdown before HideEditors keeps a popup list from outliving its hidden
    // combo.
    combo->SetDroppedDown(false);
    g.HideEditors();

    // The numeric box keeps a typed digit, drops a letter, sits 2 pixels in.
    g.OpenCellEditor(grid, 3, "7", false, 1);
    QLineEdit* number = Ui().NumberEdit;
    EXPECT_TRUE(number->isVisible());
    EXPECT_EQ(number->text(), "7");
    // The numeric box is inset 2 pixels from the cell's top-left only; its right and bottom edges
    // match the cell.
    EXPECT_EQ(number->geometry(), grid->CellRect(3, 1).adjusted(2, 2, 0, 0));
    g.HideEditors();
    g.OpenCellEditor(grid, 3, "x", false, 1);
    // The letter is dropped, so the box shows the cell's stored sum instead.
    EXPECT_EQ(number->text(), "45");
    g.HideEditors();

    // No sum without a kind: the box stays shut on the empty row.
    g.OpenCellEditor(grid, 3, QString(), false, 2);
    EXPECT_FALSE(number->isVisible());
}

TEST_F(CellEditorsTest, UserColumnWritesTheUserAndMovesOn)
{
    TDrawGrid* grid = MakeGrid(TagRashod, {{"01.03.2024", "Еда", "Хлеб", "45", "рубль", "", ""}});
    grid->SetRowCount(3);
    My().RashodView.SetGridRowCount(3);
    // Grid row 1 shows table row 0; grid row 2 starts out pointing at row 0 too and should be
    // given the new table row 1 once the user is written.
    My().RashodView.RowMap = {0, 1, 0};
    FWindow->show();
    QApplication::processEvents();
    grid->SetCol(6);
    grid->SetRow(1);
    GeneralUi().OpenCellEditor(grid, 6, QString(), false, 1);
    EXPECT_EQ(ReadField(My().RashodView.Table.get(), 0, 6), "иван");
    // The next row got its table row; the selection went past its date.
    EXPECT_EQ(My().RashodView.Table->RowCount(), 2);
    EXPECT_EQ(My().RashodView.TableRowOf(2), 1);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Col(), 1);
}

TEST_F(CellEditorsTest, UsersGridNeedsRights)
{
    // The scripted beep records the beep into FMessages, so the test can check the beep came
    // before the rights message.
    TScriptedBeep beep;
    TDrawGrid* grid = MakeGrid(TagUser, {{"иван", "база", "0", ""}});
    FWindow->show();
    // The rights check happens when the editor opens, so the flag must be set before each
    // OpenCellEditor call.
    My().Administrator = false;
    GeneralUi().OpenCellEditor(grid, 0, QString(), false, 1);
    EXPECT_EQ(FMessages.Take(), QStringList({"beep", "info: У Вас отсутствуют права администратора!"}));
    EXPECT_FALSE(Ui().TextEdit->isVisible());
    My().Administrator = true;
    GeneralUi().OpenCellEditor(grid, 0, QString(), false, 1);
    EXPECT_TRUE(Ui().TextEdit->isVisible());
    EXPECT_EQ(Ui().TextEdit->text(), "иван");
}

TEST_F(CellEditorsTest, ArrowKeysMoveTheSelection)
{
    TDrawGrid* grid = MakeGrid(TagRashod, {{"01.03.2024", "Еда", "Хлеб", "45", "рубль", "", "иван"}});
    FWindow->show();
    QApplication::processEvents();
    TGeneralUiClass& g = GeneralUi();
    grid->SetCol(0);
    grid->SetRow(1);
    // Left at column 0 does not wrap; the column stays 0.
    g.MoveSelectionByKey(grid, VK_LEFT);
    EXPECT_EQ(grid->Col(), 0);
    g.MoveSelectionByKey(grid, VK_RIGHT);
    EXPECT_EQ(grid->Col(), 1);
    // Down on the last, complete row: the empty row comes first, then the move.
    g.MoveSelectionByKey(grid, VK_DOWN);
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Row(), 2);
    g.MoveSelectionByKey(grid, VK_UP);
    // Two moves up from grid row 2 end on row 1: the second move stops there instead of entering
    // the title row 0.
    g.MoveSelectionByKey(grid, VK_UP);
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(CellEditorsTest, RecordButtonsTakeShortCaptionsWhenNarrow)
{
    TVclForm* form = new TVclForm();
    // The unique_ptr owns the form, and the bar and its buttons are Qt children of it, so all of
    // them go when the test ends.
    std::unique_ptr<TVclForm> owner(form);
    Ui().MainForm = form;
    QWidget* bar = new QWidget(form);
    Ui().ButtonWidthMargin = 16;
    QPushButton* buttons[5];
    for (QPushButton*& b : buttons)
        b = new QPushButton(bar);
    Ui().PravkaButton = buttons[0];
    Ui().DeleteButton = buttons[1];
    Ui().AddVidButton = buttons[2];
    Ui().DelVidButton = buttons[3];
    Ui().RenameVidButton = buttons[4];
    form->resize(2000, 400);
    GeneralUi().ArrangeRecordButtons();
    EXPECT_EQ(buttons[0]->text(), "Исправить запись");
    // On the wide form the first button starts 10 pixels from the left and each next one follows
    // after a 10-pixel gap.
    EXPECT_EQ(buttons[0]->x(), 10);
    EXPECT_EQ(buttons[1]->x(), 10 + buttons[0]->width() + 10);
    form->resize(300, 400);
    // Edit-record mode (Tag 2) reads "Принять"; a focused kind picker (Tag 1) does not.
    SetButtonTag(buttons[0], 2);
    GeneralUi().ArrangeRecordButtons();
    EXPECT_EQ(buttons[0]->text(), "Принять");
    EXPECT_EQ(buttons[4]->text(), "Переименовать");
    SetButtonTag(buttons[0], 1);
    GeneralUi().ArrangeRecordButtons();
    EXPECT_EQ(buttons[0]->text(), "Исправить");

    // The kind picker still holds Tag 1 here, so the page's commands are set for that state:
    // delete disabled and add-kind hidden.
    GeneralUi().UpdateCommandsForPage(PageRashod);
    EXPECT_FALSE(buttons[1]->isEnabled());  // no deleting while the kind picker has the record
    EXPECT_TRUE(buttons[2]->isHidden());
}
