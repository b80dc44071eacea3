// The operation grids and the in-place editors on real widgets (offscreen,
// the window activated so the focus moves as it does for a user): typing,
// Enter, Escape and the arrows; a message box inside an exit; the choice
// list and the calendar; deleting; sorting by a title click; the border
// between two grids; the colours; and a picture of a grid with an open editor.

#include "../model/ModelStateFixture.h"
#include "../model_ui/ModelUiFixture.h"
#include "../ui/UiTestUtils.h"

#include "CellCommit.h"
#include "DolgUnit.h"
#include "EditUnit.h"
#include "FilterUnit.h"
#include "RashodGridUnit.h"

#include "CellLogic.h"
#include "CellPaint.h"
#include "ModelTexts.h"
#include "vclControls.h"
#include "vclForms.h"
#include "vclGrids.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace modeltest;

namespace {

#define EXPECT_AMOUNT(a, b) EXPECT_NEAR(double(a), double(b), 1e-6)

// A message sink that shows a real modal box, closed a moment later, as the
// program's box takes the focus from the editor that raised it.
class TModalMessages : public IModelMessages {
public:
    void ShowError(const QString& text) override { Show("error: " + text); }
    void ShowInfo(const QString& text) override { Show("info: " + text); }
    bool Confirm(const QString& text, bool) override
    {
        Show("confirm: " + text);
        return true;
    }
    void Beep() override { Lines.append("beep"); }
    QStringList Lines;
    int FocusLostToBox = 0;

private:
    void Show(const QString& line)
    {
        Lines.append(line);
        QWidget* owner = QApplication::activeWindow();
        QMessageBox box(QMessageBox::Information, QString(), line, QMessageBox::Ok, owner);
        uitest::WhenModal([this](QWidget* modal) {
            QTimer::singleShot(20, modal, [this, modal] {
                if (QApplication::focusWidget() && QApplication::focusWidget()->window() == modal)
                    ++FocusLostToBox;
                static_cast<QDialog*>(modal)->accept();
            });
        });
        box.exec();
        // What the window manager does when a dialog closes: its owner is
        // active again (the offscreen platform leaves no window active).
        if (owner) {
            owner->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(owner));
        }
    }
    THostInstallation<IModelMessages> FInstallation{this};
};

class GridsTest : public TUiStateTest {
protected:
    GridsTest()
    {
        DolgUnit_Initialize();
        FilterUnit_Initialize();
        RashodGridUnit_Initialize();
        SetPurses({{"рубль", "1", "1000", "1"}, {"доллар", "2", "100", "0"}, {"евро", "0,5", "50", "0"}, {}});
        My().PurseView.ResetRowMap(5);
        My().BasePurseName = "рубль";
        My().UserName = "иван";
        My().EnsureTotalsTables();
        for (int tag : {TagRashod, TagDohod, TagDolg, TagPlan, TagPlanDohod})
            SetView(tag, {});
        EditState() = TEditState();

        FForm = std::make_unique<TVclForm>();
        Ui().MainForm = FForm.get();
        FForm->resize(820, 420);
        FGrid = new TDrawGrid(FForm.get());
        FGrid->setGeometry(10, 40, 780, 260);
        EditClass().CreateCellEditors(FForm.get());
    }
    ~GridsTest() override
    {
        FForm.reset();
        RashodGridUnit_Finalize();
        FilterUnit_Finalize();
        DolgUnit_Finalize();
    }

    // The expenses table on the grid, set up as the main window does it.
    TDataGrid& Expenses(const QList<QStringList>& rows)
    {
        TDataGrid& view = SetView(TagRashod, rows);
        view.AttachGrid(LinkGrid(FGrid));
        RashodGridClass().SetupTableGrid(view, FGrid, LayoutByTag(TagRashod));
        Fill(view.Table.get(), rows);
        view.RowCount = view.Table->RowCount();
        view.SetGridRowCount(view.RowCount + 1);
        view.ResetRowMap(view.RowCount + 1);
        FGrids.Rashod = FGrid;
        FGrids.MainForm = FForm.get();
        RashodGridClass().SetGridTags(FGrids);
        RashodGridClass().AttachGridEvents(FGrids);
        RashodGridClass().ApplyGridColors(FGrids);
        My().SwitchCurrentView(&view);
        CalculationResults().RecalculateTable(view);
        GeneralClass().SumPurses();
        GeneralUi().ApplyColumnWeights(view);
        return view;
    }
    TDataGrid& StandardExpenses()
    {
        return Expenses({{"14.03.2024", "Еда", "Хлеб", "100", "доллар", "", "петр"},
                         {"15.03.2024", "Дом", "Свет", "50", "рубль", "", "петр"},
                         {"15.03.2024", "", "", "", "", "", ""}});
    }

    void ShowActive()
    {
        FForm->show();
        FForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
        FGrid->SetFocus();
        QApplication::processEvents();
    }
    // Keys go where the focus is, as typed.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : FGrid;
        QTest::keyClick(target, key, mods);
        QApplication::processEvents();
    }
    void Type(const QString& text)
    {
        for (QChar c : text) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : FGrid;
            QTest::keyClick(target, c.toLatin1() ? c.toLatin1() : ' ');
        }
        QApplication::processEvents();
    }
    void Select(int col, int row)
    {
        FGrid->SetCol(col);
        FGrid->SetRow(row);
    }
    QString Cell(int col, int row) { return ReadField(My().RashodView.RowOf(row), col); }
    long double Balance(const QString& purse)
    {
        long double v = 0;
        CalculationResults().NumberOf(
            ReadField(My().PurseTable(), CalculationResults().FindPurseRow(My().PurseTable(), purse), 2), v);
        return v;
    }

    std::unique_ptr<TVclForm> FForm;
    TDrawGrid* FGrid = nullptr;
    TOperationGrids FGrids;
};

} // namespace

// Typing on the sum opens the number box with the key; Enter commits and
// moves on past the filled purse to the note's text box.
TEST_F(GridsTest, TypingEnterCommitsAndMovesOn)
{
    TDataGrid& view = StandardExpenses();
    ShowActive();
    Select(3, 1);
    Type("150");
    QLineEdit* number = Ui().NumberEdit;
    ASSERT_TRUE(number->isVisible());
    EXPECT_EQ(number->text(), "150");
    EXPECT_EQ(QApplication::focusWidget(), number);
    Key(Qt::Key_Return);
    EXPECT_EQ(Cell(3, 1), "150");
    EXPECT_EQ(Cell(6, 1), "иван");
    EXPECT_AMOUNT(view.Total, 350);
    EXPECT_AMOUNT(Balance("доллар"), 50);
    EXPECT_FALSE(number->isVisible());
    EXPECT_EQ(FGrid->Col(), 5);
    EXPECT_TRUE(Ui().TextEdit->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Ui().TextEdit.data());
    Type("ok");
    Key(Qt::Key_Return);
    EXPECT_EQ(Cell(5, 1), "ok");
    EXPECT_TRUE(FMessages.Take().isEmpty());
}

// Escape puts the stored text back and writes nothing; the row keeps its user.
TEST_F(GridsTest, EscapeWritesNothing)
{
    TDataGrid& view = StandardExpenses();
    ShowActive();
    Select(3, 1);
    Type("999");
    Key(Qt::Key_Escape);
    EXPECT_EQ(Cell(3, 1), "100");
    EXPECT_EQ(Cell(6, 1), "петр");
    EXPECT_AMOUNT(view.Total, 250);
    EXPECT_FALSE(Ui().NumberEdit->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), FGrid);

    // Escape on a blank sum writes no "0".
    Select(3, 3);
    WriteField(view.RowOf(3), 1, u"Еда");
    Key(Qt::Key_Return);
    ASSERT_TRUE(Ui().NumberEdit->isVisible());
    Key(Qt::Key_Escape);
    EXPECT_EQ(Cell(3, 3), "");
    EXPECT_EQ(Cell(6, 3), "");
}

// Up and Down commit and move; Left and Right move the caret while there is
// text, and leave the cell when the box is empty.
TEST_F(GridsTest, ArrowsCommitAndMove)
{
    StandardExpenses();
    ShowActive();
    Select(3, 1);
    Type("77");
    Key(Qt::Key_Left);
    EXPECT_TRUE(Ui().NumberEdit->isVisible());
    Key(Qt::Key_Down);
    EXPECT_EQ(Cell(3, 1), "77");
    EXPECT_EQ(FGrid->Row(), 2);
    EXPECT_FALSE(Ui().NumberEdit->isVisible());
    Select(5, 2);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Ui().TextEdit->isVisible());
    Ui().TextEdit->clear();
    Key(Qt::Key_Right);
    EXPECT_FALSE(Ui().TextEdit->isVisible());
    EXPECT_EQ(FGrid->Col(), 6);
}

// A box shown inside the exit takes the focus; the exit still commits once,
// and a refused entry stays open over its cell with the focus back.
TEST_F(GridsTest, MessageBoxInsideTheExitCommitsOnce)
{
    TDataGrid& view = StandardExpenses();
    ShowActive();
    TModalMessages boxes;
    Select(3, 1);
    Key(Qt::Key_Return);
    Ui().NumberEdit->clear();
    Type("=3-8");
    Key(Qt::Key_Return);
    EXPECT_EQ(boxes.Lines, QStringList({"info: Сумма не может быть отрицательной"}));
    EXPECT_EQ(boxes.FocusLostToBox, 1);
    EXPECT_EQ(Cell(3, 1), "100");
    EXPECT_EQ(FGrid->Col(), 3);
    ASSERT_TRUE(Ui().NumberEdit->isVisible());
    EXPECT_EQ(Ui().NumberEdit->text(), "=3-8");
    EXPECT_EQ(QApplication::focusWidget(), Ui().NumberEdit.data());
    EXPECT_EQ(Ui().NumberEdit->selectedText(), "=3-8") << "what is typed next replaces it";

    // A faulty formula: one box, the editor open again; then a good entry.
    Ui().NumberEdit->setText("2(3)");
    Key(Qt::Key_Return);
    EXPECT_EQ(boxes.Lines.size(), 2);
    EXPECT_EQ(boxes.Lines.last(), "error: Неправильная формула");
    ASSERT_TRUE(Ui().NumberEdit->isVisible());
    Ui().NumberEdit->setText("20");
    Key(Qt::Key_Return);
    EXPECT_EQ(Cell(3, 1), "20");
    EXPECT_EQ(boxes.Lines.size(), 2);
    EXPECT_AMOUNT(view.Total, 90);
    Key(Qt::Key_Escape);  // the note's box that Enter opened

    // A click elsewhere (another control of the window) commits too, once.
    QLineEdit other(FForm.get());
    other.setGeometry(10, 320, 100, 20);
    other.show();
    Select(3, 2);
    Key(Qt::Key_Return);
    Ui().NumberEdit->setText("=1-2");
    other.setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(boxes.Lines.size(), 3);
    EXPECT_EQ(Cell(3, 2), "50");
}

// Opening the choice list or the calendar commits nothing; a choice made in
// the list does, Escape in the list or in the box never does.
TEST_F(GridsTest, ChoiceListAndCalendar)
{
    TDataGrid& view = StandardExpenses();
    ShowActive();
    TComboBox* combo = Ui().ComboEdit;
    Select(4, 1);
    Key(Qt::Key_Return);
    ASSERT_TRUE(combo->isVisible());
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_EQ(combo->Text(), "доллар");
    QAbstractItemView* list = combo->view();
    // Escape in the list: closed, nothing written.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(Cell(4, 1), "доллар");
    EXPECT_EQ(Cell(6, 1), "петр");

    // A choice made in the list with Enter: written, booked, moved on.
    Select(4, 1);
    Key(Qt::Key_Return);
    ASSERT_TRUE(combo->DroppedDown());
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(Cell(4, 1), "евро");
    EXPECT_AMOUNT(view.Total, 50 + 50);
    EXPECT_AMOUNT(Balance("доллар"), 200);
    EXPECT_AMOUNT(Balance("евро"), -50);
    EXPECT_EQ(FGrid->Col(), 5);
    Key(Qt::Key_Escape);

    // The date picker: Down opens the calendar without a commit; Enter commits.
    TDateTimePicker* picker = Ui().DateEdit;
    Select(0, 1);
    Key(Qt::Key_Return);
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->Text(), "14.03.2024");
    Key(Qt::Key_Down);
    EXPECT_TRUE(picker->DroppedDown());
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(Cell(0, 1), "14.03.2024");
    picker->CloseUp();
    QApplication::processEvents();
    picker->setFocus();
    picker->SetDate(QDate(2024, 3, 15));
    Key(Qt::Key_Return);
    EXPECT_EQ(Cell(0, 1), "15.03.2024");
    EXPECT_AMOUNT(view.TodayTotal, 50 * 1 + 100 * 0.5);
    Key(Qt::Key_Escape);

    // Escape in the picker drops the picked date. A written date would sort
    // the row away from grid row 2, so the row is found again by its name.
    Select(0, 2);
    const QString name = Cell(2, 2);
    ASSERT_FALSE(name.isEmpty());
    const auto rowNamed = [this, &name] {
        for (int r = 1; r < FGrid->RowCount(); ++r)
            if (Cell(2, r) == name)
                return r;
        return -1;
    };
    Key(Qt::Key_Return);
    picker->SetDate(QDate(2024, 1, 1));
    Key(Qt::Key_Escape);
    EXPECT_EQ(Cell(0, rowNamed()), "15.03.2024");
    EXPECT_FALSE(picker->isVisible());

    // On blank cells the list preselects the base purse and the calendar
    // shows today: opening them still writes nothing.
    WriteField(view.RowOf(2), 4, u"");
    WriteField(view.RowOf(2), 0, u"");
    Select(4, 2);
    Key(Qt::Key_Return);
    ASSERT_TRUE(combo->DroppedDown());
    EXPECT_EQ(combo->Text(), "рубль");
    EXPECT_EQ(Cell(4, 2), "");
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(Cell(4, 2), "");
    Select(0, 2);
    Key(Qt::Key_Return);
    Key(Qt::Key_Down);
    EXPECT_TRUE(picker->DroppedDown());
    EXPECT_EQ(Cell(0, 2), "");
    picker->CloseUp();
    QApplication::processEvents();
    EXPECT_EQ(Cell(0, 2), "");
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(FMessages.Take().isEmpty());
}

// Delete asks first; No keeps the row, Yes deletes it with its totals; the
// input row is only emptied.
TEST_F(GridsTest, DeleteAsksFirst)
{
    TDataGrid& view = StandardExpenses();
    ShowActive();
    Select(2, 1);
    FMessages.Answer(false);
    Key(Qt::Key_Delete);
    EXPECT_EQ(FMessages.Take(), QStringList({"confirm: Вы действительно хотите удалить строку?"}));
    EXPECT_EQ(view.Table->RowCount(), 3);
    FMessages.Answer(true);
    Key(Qt::Key_Delete);
    EXPECT_EQ(view.Table->RowCount(), 2);
    EXPECT_AMOUNT(view.Total, 50);
    EXPECT_AMOUNT(Balance("доллар"), 200);
    Select(2, 2);
    FMessages.Answer(true);
    Key(Qt::Key_Delete);
    EXPECT_EQ(view.Table->RowCount(), 2);
    EXPECT_EQ(Cell(0, 2), "15.03.2024");
}

// A click on a title sorts by it, a second reverses; releasing the mouse on
// the title keeps the column widths. Selecting the user column disables
// "Исправить запись".
TEST_F(GridsTest, TitleClickSortsAndKeepsWidths)
{
    TDataGrid& view = Expenses({{"01.03.2024", "Еда", "б", "30", "рубль", "", ""},
                                {"02.03.2024", "Еда", "а", "10", "рубль", "", ""},
                                {"03.03.2024", "Еда", "в", "20", "рубль", "", ""},
                                {"15.03.2024", "", "", "", "", "", ""}});
    ShowActive();
    const QPoint title = FGrid->CellRect(3, 0).center();
    QTest::mouseClick(FGrid->Viewport(), Qt::LeftButton, Qt::NoModifier, title);
    EXPECT_EQ(view.SortColumn, 3);
    EXPECT_EQ(Column(view.Table.get(), 3, false), QStringList({"10", "20", "30"}));
    QTest::mouseClick(FGrid->Viewport(), Qt::LeftButton, Qt::NoModifier, title, 300);
    EXPECT_EQ(Column(view.Table.get(), 3, false), QStringList({"30", "20", "10"}));
    EXPECT_EQ(view.SortDirection, 0);
    EXPECT_EQ(ReadField(view.Table.get(), 3, 0), "15.03.2024");  // the input row stays last

    FGrid->SetColWidths(2, 123);
    QTest::mouseRelease(FGrid->Viewport(), Qt::LeftButton, Qt::NoModifier, FGrid->CellRect(1, 0).center());
    EXPECT_EQ(view.ColWidths[2], 123);

    QPushButton pravka(FForm.get());
    Ui().PravkaButton = &pravka;
    Select(6, 1);
    EXPECT_FALSE(pravka.isEnabled());
    Select(5, 1);
    EXPECT_TRUE(pravka.isEnabled());
    Ui().PravkaButton = nullptr;
}

TEST(GridColors, BlendTowardsWhite)
{
    struct TCase {
        TColor Color;
        int Weight;
        TColor Result;
    };
    const TCase cases[] = {
        {0x000000, 128, 0x7F7F7F}, {0xFFFFFF, 200, 0xFFFFFF}, {0x0000FF, 128, 0x7F7FFF},
        {0xD77800, 100, 0xE6AC63}, {0xD77800, 30, 0xDB871D},  {0x102030, 0, 0x102030},
        {0x102030, 256, 0xFFFFFF},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TRashodGridClass::TowardsWhite(c.Color, c.Weight), c.Result)
            << std::hex << c.Color << " " << c.Weight;
}

// The border between a table and its kind grid: never within 50 pixels of
// the caption above the table, never within 6 of the notebook's bottom; a
// drop moves the grids and keeps the lower grid's bottom.
TEST_F(GridsTest, BorderDragStaysInItsBand)
{
    StandardExpenses();
    QWidget* page = new QWidget(FForm.get());
    page->setGeometry(0, 30, 800, 380);
    QWidget* caption = new QWidget(FForm.get());
    caption->setGeometry(0, 0, 800, 20);
    FGrid->setParent(page);
    FGrid->setGeometry(0, 20, 780, 200);
    FGrid->show();
    QWidget* between = new QWidget(page);
    between->setGeometry(0, 220, 780, 20);
    TDrawGrid* lower = new TDrawGrid(page);
    lower->setGeometry(0, 240, 780, 140);
    TRashodGridClass& r = RashodGridClass();
    r.CaptionPanel = caption;
    r.BetweenPanel = between;
    ShowActive();
    r.StartGridResize(lower, 5, 1);
    ASSERT_NE(r.SplitterPanel(), nullptr);
    const TSplitBounds b = r.SplitBounds();
    EXPECT_EQ(b.NotebookTop, 30);
    EXPECT_EQ(b.NotebookHeight, 380);
    for (const auto& [top, allowed] : std::vector<std::pair<int, bool>>{
             {100, false}, {101, true}, {403, true}, {404, false}})
        EXPECT_EQ(b.Allows(top), allowed) << top;

    EXPECT_EQ(r.SplitterPanel()->y(), 30 + 240);
    r.SplitterMouseMove(1 - 500);  // far above: refused
    EXPECT_EQ(r.SplitterPanel()->y(), 270);
    r.SplitterMouseMove(1 - 70);
    EXPECT_EQ(r.SplitterPanel()->y(), 200);
    r.SplitterMouseUp();
    QApplication::processEvents();
    EXPECT_EQ(FGrid->height(), 200 - 30 - 20 - 20);
    EXPECT_EQ(between->y(), 20 + 130);
    EXPECT_EQ(lower->y(), 170);
    EXPECT_EQ(lower->y() + lower->height(), 380);
}

// A picture of the grid with rows, the sort triangle and an open editor.
TEST_F(GridsTest, PictureWithSortMarkAndOpenEditor)
{
    TDataGrid& view = StandardExpenses();
    view.SortColumn = 3;
    ShowActive();
    Select(5, 2);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Ui().TextEdit->isVisible());
    Ui().TextEdit->setText(QString::fromUtf8("заметка"));
    QApplication::processEvents();
    const QImage shot = FForm->grab().toImage();
    shot.save(uitest::ArtifactPath("operation_grid_with_editor.png"));
    const QPoint origin = FGrid->Viewport()->mapTo(FForm.get(), QPoint(0, 0));
    const QRect head = FGrid->CellRect(3, 0).translated(origin);
    const QPoint tip = SortMarkerPoints(head, 1)[1];
    EXPECT_NE(shot.pixelColor(tip), FGrid->FixedColor());
    // The fixed colour is the blended one; the editor covers its cell in white.
    EXPECT_EQ(FGrid->FixedColor(),
              ToQColor(TRashodGridClass::TowardsWhite(GeneralUi().ResolveColor(clGradientInactiveCaption), 128)));
    const QRect editor = Ui().TextEdit->geometry().translated(origin);
    EXPECT_GT(uitest::CountPixelsNot(shot, editor, 0xFFFFFF), 0);  // its text
    EXPECT_EQ(shot.pixelColor(editor.right() - 2, editor.bottom() - 1), QColor(Qt::white));
}

// The page's commands reach the tool-bar buttons and the menu items at their
// places; the users tab keeps "Удалить строку" and "Исправить запись".
TEST_F(GridsTest, CommandsReachButtonsAndMenus)
{
    TMyType& my = My();
    QWidget* bar = new QWidget(FForm.get());
    QPushButton* pravka = new QPushButton(bar);
    QPushButton* del = new QPushButton(bar);
    QPushButton* addVid = new QPushButton(bar);
    QPushButton* parol = new QPushButton(bar);
    MyTypeUi().PravkaButton = pravka;
    MyTypeUi().DeleteButton = del;
    MyTypeUi().AddVidButton = addVid;
    MyTypeUi().ParolButton = parol;
    QMenuBar* menu = new QMenuBar(FForm.get());
    MyTypeUi().MyMenu = menu;
    const QList<QStringList> items = {
        {"Калькулятор", "-", "Выгрузить", "Выгрузить как", "-", "Копия", "Восстановить", "-", "Выход"},
        {"Исправить запись", "Удалить", "-", "Добавить вид", "Удалить вид", "Переименовать", "Базы", "Пароль", "-",
         "Фильтр", "-", "Печать"},
        {"Очистить таблицы"},
        {"Дата"},
        {"Помощь"}};
    for (const QStringList& list : items) {
        QMenu* sub = menu->addMenu(list.first());
        for (const QString& text : list)
            text == "-" ? (void)sub->addSeparator() : (void)sub->addAction(text);
    }
    TTabControl* tabs = new TTabControl(FForm.get());
    tabs->SetTabs({"База расходов", "База доходов", "Кошельки", "Пользователи"});
    MyTypeUi().TabBase = tabs;
    SetView(TagUser, {{"петр", "база", "Администратор", ""}, {"иван", "база", "Обычный пользователь", ""}, {}});
    FForm->show();
    auto operation = [&](int i) { return menu->actions()[1]->menu()->actions()[i]; };

    my.Administrator = false;
    GeneralUi().UpdateCommandsForPage(PageAnalis);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(menu->actions()[1]->isVisible());
    EXPECT_FALSE(menu->actions()[3]->isVisible());
    EXPECT_FALSE(menu->actions()[2]->isEnabled());
    EXPECT_TRUE(menu->actions()[0]->menu()->actions()[2]->isEnabled());

    tabs->SetTabIndex(3);
    GeneralUi().UpdateCommandsForPage(PageBase);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(del->isVisible());
    EXPECT_TRUE(pravka->isVisible());
    EXPECT_FALSE(pravka->isEnabled());  // another user's row, no rights
    EXPECT_TRUE(parol->isVisible());
    EXPECT_FALSE(addVid->isVisible());
    EXPECT_FALSE(operation(3)->isVisible());
    EXPECT_TRUE(operation(7)->isVisible());
    EXPECT_FALSE(operation(9)->isVisible());   // no filter on the bases page
    EXPECT_FALSE(menu->actions()[0]->menu()->actions()[2]->isEnabled());

    tabs->SetTabIndex(0);
    SetButtonTag(pravka, 2);
    GeneralUi().UpdateCommandsForPage(PageBase);
    EXPECT_TRUE(addVid->isVisible());
    EXPECT_FALSE(addVid->isEnabled());
    EXPECT_FALSE(operation(3)->isEnabled());
    EXPECT_FALSE(parol->isVisible());
    for (QPointer<QAbstractButton>* b : {&MyTypeUi().PravkaButton, &MyTypeUi().DeleteButton, &MyTypeUi().AddVidButton, &MyTypeUi().ParolButton})
        *b = nullptr;
    MyTypeUi().MyMenu = nullptr;
    MyTypeUi().TabBase = nullptr;
}

// Moving onto the last row scrolls the grid so that row shows whole; the row
// added for the moment is gone again.
TEST_F(GridsTest, LastRowScrolledIntoView)
{
    QList<QStringList> rows;
    for (int i = 0; i < 40; ++i)
        rows.append({"01.03.2024", "Еда", "Хлеб", QString::number(i + 1), "рубль", "", ""});
    rows.append({"15.03.2024", "", "", "", "", "", ""});
    TDataGrid& view = Expenses(rows);
    ShowActive();
    const int last = FGrid->RowCount() - 1;
    FGrid->SetRow(last);
    FGrid->SetTopRow(1);
    GeneralUi().CellChanged(FGrid);
    EXPECT_EQ(FGrid->RowCount(), 42);
    EXPECT_EQ(view.GridRowCount(), 42);
    const QRect cell = FGrid->CellRect(0, last);
    EXPECT_FALSE(cell.isEmpty());
    EXPECT_LE(cell.bottom(), FGrid->ClientHeight());
    EXPECT_EQ(FGrid->TopRow(), last - FGrid->VisibleRowCount() + 1);
}
