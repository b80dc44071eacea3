// The debts page's repayment grid on a small window: cell texts and colours
// by where the focus is, the seven handlers driven by real mouse and key
// events, the current view switching between debts and repayments, and the
// pointer from the current debt to its repayments, painted in its own paint
// event (checked in the picture the window gives).
#include "../model_ui/ModelUiFixture.h"
#include "../ui/UiTestUtils.h"

#include "DolgPage.h"
#include "DolgUnit.h"

#include "GeneralUnit.h"
#include "LabelW.h"
#include "ModelTexts.h"
#include "SaveLoadBase.h"
#include "vclColors.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStackedWidget>
#include <QTest>

#include <memory>

using namespace modeltest;

namespace {

// Texts for a lent debt's type field and a shown debt's status field, taken from ModelTexts so the
// rows below and the expected caption use the model's own wording.
const QString Lent = QString::fromUtf16(ModelTexts::DebtLent);
const QString Shown = QString::fromUtf16(ModelTexts::DebtShown);

// The pointer's corners from the row's last cell and the grid's right edge.
TEST(DebtPointerShapeTest, CornersFollowTheRowAndNoPointerOffScreen)
{
    // Worked example for "row in sight": the apex sits on the cell's right edge and mid-height,
    // 500+80=580 and 100+24/2=112. The two right corners sit 4 pixels inside the grid's edge,
    // 620-4=616, and reach 18 pixels past the cell: 100-18=82 and 124+18=142. With height 25 the
    // half-height rounds down to 12. That puts the apex at 53, 30 above it to 23 but 31 below it
    // to 84.
    struct TCase {
        const char* Name;
        QRect Cell;
        int GridRight;
        bool Visible;
        QPoint Apex, Top, Bottom;
    } cases[] = {
        {"row in sight", QRect(500, 100, 80, 24), 620, true, {580, 112}, {616, 82}, {616, 142}},
        {"odd height", QRect(10, 41, 20, 25), 60, true, {30, 53}, {56, 23}, {56, 84}},
        {"scrolled away (empty rectangle)", QRect(), 620, false, {}, {}, {}},
        {"at top 0", QRect(500, 0, 80, 24), 620, false, {}, {}, {}},
    };
    // SCOPED_TRACE tags each failure with the case name, because all four cases run in one test
    // body.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDebtPointerShape s = DebtPointerShape(c.Cell, c.GridRight);
        EXPECT_EQ(s.Visible, c.Visible);
        // An invisible shape's corners are not compared; only the flag matters.
        if (!c.Visible)
            continue;
        EXPECT_EQ(s.Apex, c.Apex);
        EXPECT_EQ(s.TopRight, c.Top);
        EXPECT_EQ(s.BottomRight, c.Bottom);
    }
}

// A debts page: a notebook on page 2, the debts grid and the repayment grid
// side by side, the repayment caption, the pointer; menus as the main window
// builds them (four items in the table popup's place, five main menus).
class TDebtsPageTest : public TUiStateTest {
protected:
    // Builds the debts page with the geometry the pixel and pointer tests depend on: debts grid at
    // x 0..600 and the repayment grid at 600..900, both starting at y 20.
    TDebtsPageTest()
    {
        // The unit is initialised before any DolgClass call below; the destructor finalises it
        // last.
        DolgUnit_Initialize();
        TMyType& my = My();
        Ui().LayoutMargin = 24;
        Ui().SelectedCellColor = int(TColor(0xCC6633));      // blue-ish, BGR
        Ui().SelectedCellFontColor = int(TColor(0xB0B0B0));  // grey
        // One purse with 500 in it, the value the delete test later sees drop to 470. The trailing
        // empty row keeps the table's usual empty last row.
        SetPurses({{"рубль", "1", "500", "1"}, {"", "", "", ""}});
        FWindow = std::make_unique<QWidget>();
        FWindow->resize(900, 360);
        auto* notebook = new QStackedWidget(FWindow.get());
        notebook->setGeometry(0, 0, 900, 360);
        // Three pages so that index PageDolg exists; MainNotebook is what ActivateRepaymentView
        // checks to know which page is showing.
        for (int i = 0; i < 3; ++i)
            notebook->addWidget(new QWidget);
        notebook->setCurrentIndex(PageDolg);
        Ui().MainNotebook = notebook;
        FPage = notebook->widget(PageDolg);

        FCaption = new TLabelW(FPage);
        FCaption->setGeometry(600, 0, 300, 20);
        // The caption label ShowDebtRepayments writes into; the destructor unregisters it before
        // the page is gone.
        SetRepaymentCaptionLabel(FCaption);

        FDebts = new TDrawGrid(FPage);
        FDebts->setGeometry(0, 20, 600, 300);
        // Two lent debts, Петр for 100 and Анна for 40. Their last fields, 0 and 1, match the
        // RepaymentShown each row leads to in the tests below.
        TDataGrid& debts = SetView(TagDolg, {
            {Lent, "01.03.2024", "", "Петр", "100", "рубль", "", Shown, "Иван", "0"},
            {Lent, "02.03.2024", "", "Анна", "40", "рубль", "", Shown, "Иван", "1"},
            {"", "", "", "", "", "", "", "", "", ""},
        });
        AttachGrid(debts, FDebts);
        FDebts->SetTag(TagDolg);
        FDebts->SetColCount(debts.ColCount());
        // Debts cells are painted by the shared general DrawCell, as on the real page.
        FDebts->OnDrawCell = [](TDrawGrid* g, QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState) {
            GeneralUi().DrawCell(g, canvas, col, false, row, rect);
        };
        GeneralUi().ApplyColumnWeights(debts);
        my.SwitchCurrentView(&debts);

        FRepay = new TDrawGrid(FPage);
        FRepay->setGeometry(600, 20, 300, 300);
        FRepay->SetTag(TagVozvrat);
        // Four unfixed columns of 70 pixels fit in the 300-pixel grid, so every repayment cell is
        // on screen for the click and pixel tests.
        FRepay->SetColCount(4);
        FRepay->SetFixedCols(0);
        for (int c = 0; c < 4; ++c)
            FRepay->SetColWidths(c, 70);
        // Wires the repayment handlers that the tests then reach through real key and mouse
        // events.
        DolgClass().AttachRepaymentGridEvents(*FRepay);
        LinkRepaymentGrid(FRepay);
        // One repayment table per debt row, indices 0 and 1.
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(GeneralClass().EnsureRepaymentTable(i));
        }
        // Debt 0's repayments: the remainders run 100-30=70 and then 70-20=50. The empty last row
        // is the input row.
        Fill(my.Repayments[0]->Table.get(), {{"05.03.2024", "30", "рубль", "70"},
                                             {"06.03.2024", "20", "рубль", "50"},
                                             {"", "", "", ""}});
        my.Repayments[0]->RowCount = 3;

        FEdit = new QLineEdit(FWindow.get());
        FEdit->setGeometry(0, 330, 100, 20);
        Ui().TextEdit = FEdit;
        // The number editor lives on the repayment viewport and starts hidden; its visibility is
        // what the tests read as "the editor opened".
        auto* number = new QLineEdit(FRepay->Viewport());
        number->hide();
        Ui().NumberEdit = number;

        FPopup = std::make_unique<QMenu>();
        for (const char* item : {"Удалить строку", "Редактировать", "a", "b", "c"})
            FPopup->addAction(QString::fromUtf8(item));
        Ui().MyPopupMenu = FPopup.get();
        FMenuBar = new QMenuBar(FWindow.get());
        for (const char* item : {"Файл", "Действия", "Администрирование", "Сортировка", "Помощь"})
            FMenuBar->addMenu(QString::fromUtf8(item));
        FMenuBar->hide();  // only its items are looked at
        Ui().MyMenu = FMenuBar;

        // The pointer is created on the page and tied to the debts grid, so it can follow that
        // grid's current row.
        CreateDebtPointer(FPage, FDebts);
        FWindow->show();
        FWindow->activateWindow();
        // Waiting for activation is needed before setFocus and key clicks can reach the grids.
        EXPECT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
        // Starts with debt row 1 shown, so RepaymentShown is 0 and the caption names Петр.
        FDebts->SetRow(1);
        DolgClass().ShowDebtRepayments(1, FDebts);
    }
    // The popup and window go first, while the unit is still initialised, and only then is the
    // caption unset and the unit finalised.
    ~TDebtsPageTest() override
    {
        FPopup.reset();
        FWindow.reset();
        SetRepaymentCaptionLabel(nullptr);
        DolgUnit_Finalize();
    }

    // Cell rectangles are viewport-relative while grab() images the whole grid, hence the shift by
    // the viewport position. The sample sits 3 pixels in from the bottom-right corner, inside the
    // cell's fill.
    QColor PixelIn(int col, int row)
    {
        QApplication::processEvents();
        const QImage image = FRepay->grab().toImage();
        const QRect r = FRepay->CellRect(col, row).translated(FRepay->Viewport()->pos());
        return image.pixelColor(r.right() - 3, r.bottom() - 3);
    }

    std::unique_ptr<QWidget> FWindow;
    std::unique_ptr<QMenu> FPopup;
    QMenuBar* FMenuBar = nullptr;
    QWidget* FPage = nullptr;
    TLabelW* FCaption = nullptr;
    TDrawGrid* FDebts = nullptr;
    TDrawGrid* FRepay = nullptr;
    QLineEdit* FEdit = nullptr;
};

// Cases cover the title row, a field of each filled row, the empty input row and a row past the
// end, all of which must give a text without failing.
TEST_F(TDebtsPageTest, CellsShowTheirFieldsAndDamagedRowsSayItInEveryCell)
{
    TDataGrid& rec = *My().Repayments[0];
    EXPECT_EQ(My().RepaymentShown, 0);
    EXPECT_EQ(FCaption->TextW(), QString::fromUtf16(ModelTexts::RepaymentCaptionLead) + " | " + Lent + " | Петр | 100 | рубль | ");
    struct TCase {
        int Col, Row;
        const char* Text;
    } cases[] = {
        {0, 0, "Дата"}, {1, 1, "30"}, {3, 2, "50"}, {2, 3, ""}, {0, 9, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DolgClass().RepaymentCellText(rec, c.Col, c.Row), QString::fromUtf8(c.Text)) << c.Col << "," << c.Row;
    // A row without an amount shows neither purse nor remainder.
    Fill(rec.Table.get(), {{"05.03.2024", "", "рубль", "70"}, {"1", "2", "3", "4", "5"}, {"", "", "", ""}});
    EXPECT_EQ(DolgClass().RepaymentCellText(rec, 0, 1), "05.03.2024");
    EXPECT_EQ(DolgClass().RepaymentCellText(rec, 2, 1), "");
    EXPECT_EQ(DolgClass().RepaymentCellText(rec, 3, 1), "");
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(DolgClass().RepaymentCellText(rec, c, 2), QString::fromUtf16(ModelTexts::CellDamaged));
}

TEST_F(TDebtsPageTest, SelectedCellColourFollowsTheFocus)
{
    // The selected cell is (1,1). The cases differ only in where the keyboard focus is, which
    // alone decides that cell's colour.
    FRepay->SetSelection(TGridRect{1, 1, 1, 1});
    struct TCase {
        const char* Name;
        QWidget* Focus;
        QColor Selected;
    } cases[] = {
        {"grid focused", FRepay, ToQColor(TColor(0xCC6633))},
        {"an in-place edit focused", FEdit, QColor(Qt::white)},
        {"focus elsewhere", FDebts, ToQColor(TColor(0xB0B0B0))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Focus->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(c.Focus->hasFocus());
        EXPECT_EQ(PixelIn(1, 1), c.Selected);
        EXPECT_EQ(PixelIn(2, 1), QColor(Qt::white)) << "other cells stay white";
        EXPECT_EQ(PixelIn(1, 0), FRepay->FixedColor()) << "the title row in the fixed colour";
    }
}

TEST_F(TDebtsPageTest, NothingIsPaintedWhileTheTablesAreReplaced)
{
    // While tables are being replaced the draw handler must leave the canvas untouched; an
    // all-black image proves no pixel was written.
    LoadState().DrawingSuspended = true;
    QImage image(100, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        DolgClass().RepaymentGridDrawCell(FRepay, p, 1, 1, QRect(0, 0, 100, 30));
    }
    LoadState().DrawingSuspended = false;
    EXPECT_EQ(uitest::CountPixelsNot(image, image.rect(), qRgb(0, 0, 0)), 0);
    // The same must hold when RepaymentShown points past the two tables, instead of indexing out
    // of range.
    My().RepaymentShown = 7;  // outside the array
    {
        QPainter p(&image);
        DolgClass().RepaymentGridDrawCell(FRepay, p, 1, 1, QRect(0, 0, 100, 30));
    }
    EXPECT_EQ(uitest::CountPixelsNot(image, image.rect(), qRgb(0, 0, 0)), 0);
}

TEST_F(TDebtsPageTest, TypedKeysOpenTheEditorExceptTheIgnoredOnes)
{
    struct TCase {
        const char* Name;
        Qt::Key Key;
        QString Text;
        bool Opens;
        QString EditText;
    } cases[] = {
        {"space", Qt::Key_Space, " ", false, ""},
        {"backspace", Qt::Key_Backspace, "\b", false, ""},
        {"escape", Qt::Key_Escape, "\x1b", false, ""},
        {"a digit starts the amount", Qt::Key_7, "7", true, "7"},
        {"enter keeps the amount", Qt::Key_Return, "\r", true, "30"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a closed editor, a focused grid and the amount cell selected, so
        // one case cannot leak into the next.
        Ui().NumberEdit->hide();
        FRepay->SetFocus();
        FRepay->SetSelection(TGridRect{1, 1, 1, 1});
        QApplication::processEvents();
        QTest::keyClick(FRepay, c.Key, Qt::NoModifier);
        QApplication::processEvents();
        EXPECT_EQ(Ui().NumberEdit->isVisible(), c.Opens);
        if (c.Opens) {
            EXPECT_EQ(Ui().NumberEdit->text(), c.EditText);
        }
    }
}

TEST_F(TDebtsPageTest, DeleteKeyAsksAndRemovesTheRepaymentUnbookingIt)
{
    FRepay->SetFocus();
    FRepay->SetSelection(TGridRect{0, 1, 0, 1});
    // Scripts the confirmation answer; the first Delete is refused and must leave all three rows.
    FMessages.Answer(false);
    QTest::keyClick(FRepay, Qt::Key_Delete);
    EXPECT_EQ(My().Repayments[0]->Table->RowCount(), 3) << "No keeps the row";
    FMessages.Answer(true);
    QTest::keyClick(FRepay, Qt::Key_Delete);
    // After confirming, the 30 row is gone, leaving 20 and the input row.
    EXPECT_EQ(Column(My().Repayments[0]->Table.get(), 1), QStringList({"20", ""}));
    // A shown lent debt: its repayment of 30 had come into the purse; it goes out again.
    EXPECT_EQ(ReadField(My().PurseTable(), 0, PurseBalanceField), "470");
    // The remainder is recomputed from the debt: 100-20=80.
    EXPECT_EQ(Column(My().Repayments[0]->Table.get(), 3, false), QStringList({"80"}))
        << "the remainder follows";
}

TEST_F(TDebtsPageTest, RightClickOnAFilledRowOpensTheTablePopupWithTwoItems)
{
    // Row 2 is the second filled repayment, so the popup opens there and the click also moves the
    // grid's current cell.
    const QRect cell = FRepay->CellRect(2, 2);
    QTest::mouseClick(FRepay->Viewport(), Qt::RightButton, Qt::NoModifier, cell.center());
    QApplication::processEvents();
    EXPECT_TRUE(FPopup->isVisible());
    EXPECT_EQ(Ui().PopupGrid, FRepay);
    EXPECT_EQ(FRepay->Col(), 2);
    EXPECT_EQ(FRepay->Row(), 2);
    const QList<QAction*> items = FPopup->actions();
    // Only the first two items, delete and edit, are shown for repayments; the other three are
    // hidden.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(items[i]->isVisible(), i < 2) << i;
    FPopup->hide();
    // The empty input row: no popup.
    QTest::mouseClick(FRepay->Viewport(), Qt::RightButton, Qt::NoModifier, FRepay->CellRect(1, 3).center());
    QApplication::processEvents();
    EXPECT_FALSE(FPopup->isVisible());
}

TEST_F(TDebtsPageTest, EnteringEitherGridMakesItsViewCurrentOnTheDebtsPageOnly)
{
    // A filter selector must exist for the test to see it disabled when repayments become current.
    auto* selector = new TRadioGroup(FWindow.get());
    Ui().FilterCheckListBox = selector;
    FRepay->SetFocus();
    QApplication::processEvents();
    EXPECT_EQ(My().CurrentView(), My().Repayments[0].get());
    EXPECT_FALSE(selector->isEnabled()) << "the filter does not act on repayments";
    const QList<QAction*> menus = FMenuBar->actions();
    // Menus 2 and 3 are hidden for the repayment view, menu 1 stays; entering the debts grid
    // brings 2 and 3 back.
    EXPECT_FALSE(menus[2]->isVisible());
    EXPECT_FALSE(menus[3]->isVisible());
    EXPECT_TRUE(menus[1]->isVisible());

    EXPECT_TRUE(DolgClass().ActivateRepaymentView(FDebts));
    EXPECT_EQ(My().CurrentView(), &My().DolgView);
    EXPECT_TRUE(menus[2]->isVisible());
    EXPECT_TRUE(menus[3]->isVisible());

    // On another page the handler returns false and must not change the current view.
    Ui().MainNotebook->setCurrentIndex(PageRashod);
    EXPECT_FALSE(DolgClass().ActivateRepaymentView(FRepay));
    EXPECT_EQ(My().CurrentView(), &My().DolgView) << "another page keeps its view";
}

TEST_F(TDebtsPageTest, DoubleClickOpensTheEditorAfterAClickOnADataRowOnly)
{
    // The first press records the clicked cell; a click on the title row opens nothing.
    QTest::mouseClick(FRepay->Viewport(), Qt::LeftButton, Qt::NoModifier, FRepay->CellRect(1, 0).center());
    // The press records the clicked cell in MouseCell; the double-click handler acts on that cell
    // rather than on the grid's selection.
    EXPECT_EQ(Ui().MouseCell, QPoint(1, 0));
    DolgClass().RepaymentGridDblClick(FRepay);
    EXPECT_FALSE(Ui().NumberEdit->isVisible());
    QTest::mouseClick(FRepay->Viewport(), Qt::LeftButton, Qt::NoModifier, FRepay->CellRect(1, 2).center());
    EXPECT_EQ(Ui().MouseCell, QPoint(1, 2));
    DolgClass().RepaymentGridDblClick(FRepay);
    EXPECT_TRUE(Ui().NumberEdit->isVisible());
    EXPECT_EQ(Ui().NumberEdit->text(), "20");
}

// The pointer sits beside the current debt and follows it; a picture of
// the page is left for a person to look at.
TEST_F(TDebtsPageTest, PointerBesideTheCurrentDebtFollowsTheRow)
{
    // The mean of the three corners lies inside the triangle, so its pixel shows the pointer's
    // fill.
    auto centroid = [](const TDebtPointerShape& s) {
        return (s.Apex + s.TopRight + s.BottomRight) / 3;
    };
    auto pageImage = [this] {
        QApplication::processEvents();
        return FPage->grab().toImage();
    };
    const QColor fill = ToQColor(clGradientInactiveCaption);
    const TDebtPointer* pointer = DebtPointer();
    ASSERT_NE(pointer, nullptr);

    TDebtPointerShape s = pointer->CurrentShape();
    ASSERT_TRUE(s.Visible);
    const QRect cell = FDebts->CellRect(FDebts->ColCount() - 1, 1);
    // The apex is at mid-height of the current row's last cell, mapped from viewport to page
    // coordinates, the same rule the shape test checks.
    EXPECT_EQ(s.Apex.y(), FDebts->Viewport()->mapTo(FPage, cell.topLeft()).y() + cell.height() / 2);
    QImage image = pageImage();
    image.save(uitest::ArtifactPath(QStringLiteral("debts-page-repayments.png")));
    EXPECT_EQ(image.pixelColor(centroid(s)), fill);
    const QPoint first = centroid(s);

    // Moving to debt row 2 must repaint both the new pointer below and the old spot, and switch
    // RepaymentShown to 1.
    FDebts->SetRow(2);
    DolgClass().ShowDebtRepayments(2, FDebts);
    s = pointer->CurrentShape();
    image = pageImage();
    EXPECT_EQ(image.pixelColor(centroid(s)), fill);
    EXPECT_GT(centroid(s).y(), first.y());
    EXPECT_NE(image.pixelColor(first), fill) << "the old pointer is gone";
    EXPECT_EQ(My().RepaymentShown, 1);

    // With the debts grid hidden the pointer reports no shape.
    FDebts->hide();
    EXPECT_FALSE(pointer->CurrentShape().Visible);
}

// A debt row scrolled out of sight leaves the caption and the repayments as
// they are; once it is in sight again they are its own.
TEST_F(TDebtsPageTest, RepaymentsStayWhileTheDebtRowIsOutOfSight)
{
    // Just enough height for the title row and row 1, so row 2 has an empty cell rectangle.
    FDebts->setGeometry(0, 20, 600, FDebts->RowHeights(0) * 2 + 4);  // the title and one row
    QApplication::processEvents();
    const QString first = FCaption->TextW();
    ASSERT_TRUE(first.contains(QStringLiteral("Петр")));
    ASSERT_TRUE(FDebts->CellRect(0, 2).isEmpty()) << "the second debt is out of sight";

    // Asking for an out-of-sight row changes neither the caption nor RepaymentShown.
    DolgClass().ShowDebtRepayments(2, FDebts);
    EXPECT_EQ(FCaption->TextW(), first);
    EXPECT_EQ(My().RepaymentShown, 0);

    // Scrolling row 2 into sight makes the same call take effect.
    FDebts->SetTopRow(2);
    ASSERT_FALSE(FDebts->CellRect(FDebts->ColCount() - 1, 2).isEmpty());
    DolgClass().ShowDebtRepayments(2, FDebts);
    EXPECT_TRUE(FCaption->TextW().contains(QStringLiteral("Анна")));
    EXPECT_EQ(My().RepaymentShown, 1);
}

} // namespace
