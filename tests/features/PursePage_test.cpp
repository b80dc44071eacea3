// The bases page's purse and users tabs on a small window: the geometry
// rules, set-up and layout on real widgets, the cell selection's buttons and
// popup by user and column, title-click sorting and the right-click popup by
// mouse, the drag of the border between the purse and transfer grids, and a
// picture of the purse tab.
#include "../model_ui/ModelUiFixture.h"
#include "../ui/UiTestUtils.h"

#include "PursePage.h"
#include "PurseTexts.h"
#include "PurseUnit.h"

#include "GeneralUnit.h"
#include "LabelW.h"
#include "vclColors.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <numeric>

using namespace modeltest;

namespace {

// Each case passes the parent width, tabs height, display rect, purse top and caption height, and
// spells out the expected rects. In "ordinary" the display is 792x468, so the purse grid is 789
// wide (792-3) and 156 high (468/3). The caption starts at 70+156+3=229 and is 20 high. The
// transfer grid runs from 249 to the display's bottom, 468-249=219 high. In the low case the
// transfer grid would start at 135 inside a 96-high display, and its expected height is 0, not
// negative.
TEST(PurseTabGeometryTest, PanelGridsAndCaptionShareTheTab)
{
    struct TCase {
        const char* Name;
        int ParentWidth, TabsHeight;
        QRect Display;
        int PurseTop, CaptionH;
        QRect Purse, Caption, Transfer;
    } cases[] = {
        {"ordinary", 800, 500, QRect(4, 28, 792, 468), 70, 20, QRect(0, 70, 789, 156), QRect(0, 229, 789, 20),
         QRect(0, 249, 789, 219)},
        {"too low for the transfer grid", 300, 120, QRect(2, 20, 296, 96), 70, 30, QRect(0, 70, 293, 32),
         QRect(0, 105, 293, 30), QRect(0, 135, 293, 0)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The tabs always take the full parent width at the given height, and the panel is the
        // display rect unchanged.
        const TPurseTabGeometry g = PurseTabGeometry(c.ParentWidth, c.TabsHeight, c.Display, c.PurseTop, c.CaptionH);
        EXPECT_EQ(g.Tabs, QRect(0, 0, c.ParentWidth, c.TabsHeight));
        EXPECT_EQ(g.Panel, c.Display);
        EXPECT_EQ(g.PurseGrid, c.Purse);
        EXPECT_EQ(g.Caption, c.Caption);
        EXPECT_EQ(g.TransferGrid, c.Transfer);
    }
}

// The arguments are held fixed (start 250, current 250, upper top 70, caption 23, panel 400) and
// only the move varies. A move reaching 144 to 393 is taken as 250+moved. One pixel past either
// end (-107 or +144) gives back the starting 250, not the limit.
TEST(BorderDragTopTest, TheBorderStaysClearOfTheCaptionAndTheBottom)
{
    // Upper grid at 70, caption space 23, panel 400 high, lower grid at 250.
    struct TCase {
        int Moved, Expected;
    } cases[] = {
        {-50, 200}, {100, 350}, {-106, 144}, {-107, 250}, {-105, 145}, {143, 393}, {144, 250}, {0, 250},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BorderDragTop(250, 250, c.Moved, 70, 23, 400), c.Expected) << "moved " << c.Moved;
}

// Every test gets a fresh window and fresh tables, so the sort direction, the row order and the
// enabled buttons start the same in each test.
class TPursePageTest : public TUiStateTest {
protected:
    TPursePageTest()
    {
        PurseUnit_Initialize();
        TMyType& my = My();
        Ui().LayoutMargin = 10;
        Ui().SelectedCellColor = int(TColor(0xCC6633));
        Ui().SelectedCellFontColor = int(TColor(0xB0B0B0));
        my.UserName = "Иван";
        // Three named purses plus the empty input row, which makes the purse grid's row 4 the
        // empty row that the right-click test uses.
        SetPurses({{"рубль", "1", "1000", "1"}, {"евро", "90", "10", "0"}, {"доллар", "80", "0", "0"}, {"", "", "", ""}});
        my.BasePurseName = "рубль";
        my.EnsureTotalsTables();
        SetupTableView(my.UserView, TagUser);
        // Иван matches UserName, so users-grid row 1 is the "own row" and row 2 the "other row" in
        // the selection cases.
        Fill(my.UserView.Table.get(), {{"Иван", "Base1", "1", ""}, {"Анна", "Base1", "0", ""}, {"", "", "", ""}});
        my.UserView.RowCount = 3;
        SetupTableView(my.TransferView, TagTransfer);
        // The notes column (6) starts as "б","а" with the empty row after; the sort and drag tests
        // start from this order.
        Fill(my.TransferView.Table.get(), {{"03.03.2024", "рубль", "1", "евро", "90", "900", "б"},
                                           {"01.03.2024", "евро", "90", "доллар", "80", "2", "а"},
                                           {"", "", "", "", "", "", ""}});
        my.TransferView.RowCount = 3;

        FWindow = std::make_unique<QWidget>();
        FWindow->resize(820, 520);
        auto* tabs = new TTabControl(FWindow.get());
        tabs->SetTabs({"Названия расходов", "Названия доходов", "Кошельки", "Пользователи"});
        // Index 2 is the purse tab, which the layout and the selection cases expect to be current.
        tabs->SetTabIndex(2);
        FPage.Tabs = tabs;
        Ui().TabBase = tabs;

        PurseClass().SetupPurseTables(FPage, my.PurseView, my.UserView, my.TransferView);
        // The box gets the three named purses and not the empty row; the Delete test's first check
        // counts on this.
        PurseClass().FillPurseBox(FPage.Panel, FPage.PursePanel);
        // One grid row more than table rows, for the title row: the purse table's 4 rows become
        // grid rows 1 to 4 under title row 0.
        for (TDataGrid* v : {&my.PurseView, &my.UserView, &my.TransferView}) {
            v->RowCount = v->Table->RowCount();
            v->ResetRowMap(v->RowCount + 1);
            v->SetGridRowCount(v->RowCount + 1);
        }
        FPage.PursePanel->show();
        my.SwitchCurrentView(&my.PurseView);

        // The selection handlers enable these buttons through Ui(), so they must be registered
        // before any cell is selected.
        for (QPushButton** b : {&FEdit, &FDelete, &FBaseUser, &FPassword})
            *b = new QPushButton(FWindow.get());
        Ui().PravkaButton = FEdit;
        Ui().DeleteButton = FDelete;
        Ui().BaseUserButton = FBaseUser;
        Ui().ParolButton = FPassword;
        // The order of the five items matters: the selection cases index them 0 to 4 in this
        // order.
        FPopup = std::make_unique<QMenu>();
        for (const char* item : {"Исправить запись", "Удалить запись", "Перенести деньги", "Базы пользователей",
                                 "Сменить пароль"})
            FPopup->addAction(QString::fromUtf8(item));
        Ui().PopupMenu3 = FPopup.get();
        auto* bar = new QMenuBar(FWindow.get());
        bar->addMenu("Файл");
        QMenu* actions = bar->addMenu("Действия");
        for (int i = 0; i < 9; ++i)
            actions->addAction(QString::number(i));
        // Item 7 of "Действия" stands as the password item, whose visibility the cases compare
        // with the password button's state.
        FPasswordItem = actions->actions()[7];
        bar->hide();  // only its items are looked at
        Ui().MyMenu = bar;

        // TabsHeight 500 produces the 820x500 tab geometry checked later. ScrollAllowance 10 is
        // why the purse and transfer columns split the client width less 20.
        FMetrics.TabsHeight = 500;
        FMetrics.ScrollAllowance = 10;
        FWindow->show();
        FWindow->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(FWindow.get()));
        // The layout runs only after the window is active and shown, so the widgets already have
        // real sizes when it measures them.
        PurseClass().RelayoutPurses(FPage, FMetrics, my.PurseView, my.UserView, my.TransferView);
        QApplication::processEvents();
    }
    // The popup and the window are destroyed before PurseUnit_Finalize, while the unit the grids
    // were set up through is still initialized.
    ~TPursePageTest() override
    {
        FPopup.reset();
        FWindow.reset();
        PurseUnit_Finalize();
    }

    TDrawGrid* PurseGrid() { return GridOf(My().PurseView.Grid); }
    TDrawGrid* TransferGrid() { return GridOf(My().TransferView.Grid); }
    TDrawGrid* UsersGrid() { return GridOf(My().UserView.Grid); }

    std::unique_ptr<QWidget> FWindow;
    std::unique_ptr<QMenu> FPopup;
    TBasesPage FPage;
    TBasesMetrics FMetrics;
    QPushButton* FEdit = nullptr;
    QPushButton* FDelete = nullptr;
    QPushButton* FBaseUser = nullptr;
    QPushButton* FPassword = nullptr;
    QAction* FPasswordItem = nullptr;
};

TEST_F(TPursePageTest, SetUpOnceAndLaidOutOnTheTab)
{
    TDrawGrid* purse = PurseGrid();
    TDrawGrid* transfer = TransferGrid();
    ASSERT_TRUE(purse && transfer && UsersGrid());
    EXPECT_EQ(purse->parentWidget(), FPage.PursePanel.data());
    EXPECT_EQ(transfer->parentWidget(), FPage.PursePanel.data());
    EXPECT_EQ(UsersGrid()->parentWidget(), FPage.UsersPanel.data());
    EXPECT_EQ(FPage.TransferCaptionLabel->TextW(), QString::fromUtf16(PurseTexts::TransferCaption));
    EXPECT_TRUE(FPage.TransferCaptionLabel->font().bold());
    EXPECT_EQ(FPage.TransferCaption->palette().color(QPalette::Window), ToQColor(clGradientInactiveCaption));

    // Set-up again makes nothing new.
    PurseClass().SetupPurseTables(FPage, My().PurseView, My().UserView, My().TransferView);
    // A second set-up must reuse the existing purse and transfer grids: the count stays 2 and the
    // purse grid pointer is unchanged.
    EXPECT_EQ(FPage.PursePanel->findChildren<TDrawGrid*>().size(), 2);
    EXPECT_EQ(PurseGrid(), purse);

    const QRect display = FPage.Tabs->DisplayRect();
    EXPECT_EQ(FPage.Tabs->geometry(), QRect(0, 0, 820, 500));
    EXPECT_EQ(FPage.PursePanel->geometry(), display);
    // The same rule the geometry test checks: top 70, width three less than the display, height a
    // third of it.
    EXPECT_EQ(purse->geometry(), QRect(0, 70, display.width() - 3, display.height() / 3));
    // The caption sits 3 pixels below the purse grid, and the transfer grid follows the caption
    // directly and ends at the display's bottom.
    EXPECT_EQ(FPage.TransferCaption->y(), purse->geometry().bottom() + 1 + 3);
    EXPECT_EQ(transfer->y(), FPage.TransferCaption->geometry().bottom() + 1);
    EXPECT_EQ(transfer->geometry().bottom() + 1, display.height());
    EXPECT_EQ(FPage.UsersPanel->geometry(), display);
    EXPECT_EQ(UsersGrid()->geometry(), QRect(QPoint(0, 0), display.size()));

    // Equal columns out of the client width less twice the allowance.
    for (TDrawGrid* g : {purse, transfer}) {
        // For example, a 700-wide client over 7 columns gives (700-20)/7 = 97 per column.
        const int unit = (g->ClientWidth() - 20) / g->ColCount();
        for (int c = 0; c < g->ColCount(); ++c)
            EXPECT_EQ(g->ColWidths(c), unit) << g->Tag() << " col " << c;
    }
    // The purse panel's controls stay above the purse grid.
    EXPECT_LT(FPage.Panel.CheckBox->geometry().bottom(), purse->y());
}

TEST_F(TPursePageTest, CellSelectionSetsTheButtonsAndThePopupByUserAndColumn)
{
    struct TCase {
        const char* Name;
        int Tag;
        bool Admin;
        int Col, Row;
        bool Edit, Password;
        // Visibility of the five popup items, in the order they were added.
        bool Items[5];
    } cases[] = {
        {"purse grid, name", TagPurse, false, 0, 1, true, true, {true, true, false, false, false}},
        {"purse grid, last column", TagPurse, false, 2, 1, false, true, {true, true, false, false, false}},
        {"admin, own row", TagUser, true, 2, 1, true, true, {true, true, false, true, true}},
        {"admin, other row", TagUser, true, 1, 2, true, false, {true, true, false, true, false}},
        {"user, own row, first column", TagUser, false, 0, 1, true, true, {true, true, false, true, true}},
        {"user, own row, second column", TagUser, false, 1, 1, false, true, {false, true, false, true, true}},
        {"user, other row", TagUser, false, 0, 2, false, false, {false, true, false, true, false}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        My().Administrator = c.Admin;
        // Both are enabled first, so a case that expects false shows the handler disabled them
        // rather than that they were never on.
        FEdit->setEnabled(true);
        FPassword->setEnabled(true);
        TDrawGrid* grid = c.Tag == TagPurse ? PurseGrid() : UsersGrid();
        FPage.Tabs->SetTabIndex(c.Tag == TagPurse ? 2 : 3);
        // Through another cell, so the selection really moves.
        grid->SetRow(c.Row == 1 ? 2 : 1);
        grid->SetCol(c.Col);
        grid->SetRow(c.Row);
        EXPECT_EQ(FEdit->isEnabled(), c.Edit);
        EXPECT_EQ(FPassword->isEnabled(), c.Password);
        EXPECT_EQ(FPasswordItem->isVisible(), c.Password);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(FPopup->actions()[i]->isVisible(), c.Items[i]) << "item " << i;
    }
    // While a restored base is reloaded nothing changes.
    My().ArchiveFlag1 = true;
    FEdit->setEnabled(true);
    PurseGrid()->SetCol(2);
    EXPECT_TRUE(FEdit->isEnabled());
    My().ArchiveFlag1 = false;
}

TEST_F(TPursePageTest, TitleClickSortsTheTransfersAndAgainReverses)
{
    TDrawGrid* grid = TransferGrid();
    // The title cell of the notes column, in the viewport's coordinates.
    const QPoint title = grid->CellRect(6, 0).center();
    auto notes = [] { return Column(MyType().TransferView.Table.get(), 6); };
    QTest::mouseClick(grid->Viewport(), Qt::LeftButton, Qt::NoModifier, title);
    // The first click sorts ascending and the second reverses. In both directions the empty input
    // row stays last.
    EXPECT_EQ(notes(), QStringList({"а", "б", ""}));
    QTest::mouseClick(grid->Viewport(), Qt::LeftButton, Qt::NoModifier, title);
    EXPECT_EQ(notes(), QStringList({"б", "а", ""})) << "the empty row stays last";
    EXPECT_EQ(My().TransferView.SortDirection, 0);
    // MouseCell keeps the title cell that was last clicked.
    EXPECT_EQ(Ui().MouseCell, QPoint(6, 0));
}

TEST_F(TPursePageTest, RightClickOnAFilledCellSelectsItAndOpensTheBasesPopup)
{
    TDrawGrid* grid = PurseGrid();
    // Column 1, row 2 is the second column of "евро"; the right click must move the selection
    // there before the popup opens.
    QTest::mouseClick(grid->Viewport(), Qt::RightButton, Qt::NoModifier, grid->CellRect(1, 2).center());
    QApplication::processEvents();
    EXPECT_TRUE(FPopup->isVisible());
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 2);
    // The transfer item stays hidden for this cell.
    EXPECT_FALSE(FPopup->actions()[2]->isVisible());
    FPopup->hide();
    // The empty last row opens nothing.
    QTest::mouseClick(grid->Viewport(), Qt::RightButton, Qt::NoModifier, grid->CellRect(0, 4).center());
    QApplication::processEvents();
    EXPECT_FALSE(FPopup->isVisible());
}

TEST_F(TPursePageTest, DraggingTheTransferGridsTopBorderMovesItWithinItsLimits)
{
    TDrawGrid* purse = PurseGrid();
    TDrawGrid* transfer = TransferGrid();
    QWidget* vp = transfer->Viewport();
    const int purseH = purse->height();
    const int top = transfer->y();
    const int bottom = transfer->geometry().bottom();

    // A press one pixel below the transfer grid's top edge grabs the border. The later press at 10
    // shows how narrow this zone is.
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(50, 1));
    ASSERT_TRUE(FPage.BorderDrag->Dragging());
    // A move of 40 pixels only moves the splitter line; the grids change size on release.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 41), vp->mapToGlobal(QPointF(50, 41)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    EXPECT_TRUE(FPage.BorderDrag->Splitter()->isVisible());
    EXPECT_EQ(FPage.BorderDrag->Splitter()->y(), top + 40);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(50, 41));
    EXPECT_FALSE(FPage.BorderDrag->Dragging());
    // The 40 pixels go from the transfer grid to the purse grid, and the caption follows the purse
    // grid.
    EXPECT_EQ(purse->height(), purseH + 40);
    EXPECT_EQ(transfer->y(), top + 40);
    EXPECT_EQ(transfer->geometry().bottom(), bottom) << "the bottom stays";
    EXPECT_EQ(FPage.TransferCaption->y(), purse->geometry().bottom() + 4);
    // The order and the direction stay as the fixture left them: a press and release on the
    // viewport here is not taken as a title click.
    EXPECT_EQ(Column(My().TransferView.Table.get(), 6), QStringList({"б", "а", ""})) << "a drag does not sort";
    EXPECT_EQ(My().TransferView.SortDirection, 1);

    // Far beyond the bottom: the border stays where it was.
    const int before = transfer->y();
    // A move of 2000 pixels is past the lower limit, so the drag is refused and the top stays
    // where it was, not at the limit.
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(50, 0));
    QMouseEvent far(QEvent::MouseMove, QPointF(50, 2000), vp->mapToGlobal(QPointF(50, 2000)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &far);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(50, 2000));
    EXPECT_EQ(transfer->y(), before);

    // A press below the border is no drag.
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    EXPECT_FALSE(FPage.BorderDrag->Dragging());
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
}

TEST_F(TPursePageTest, LeavingThePurseGridHidesTheEditorsButNotForItsOwnEditor)
{
    // A second editor outside the grid, to take the focus away from the grid's own editor.
    auto* other = new QLineEdit(FWindow.get());
    other->show();
    // Parented to the purse grid's viewport and registered as TextEdit, so PurseGridExit sees it
    // as the grid's own editor.
    auto* editor = new QLineEdit(PurseGrid()->Viewport());
    Ui().TextEdit = editor;
    editor->show();
    editor->setFocus();
    QApplication::processEvents();
    PurseClass().PurseGridExit(PurseGrid());
    EXPECT_TRUE(editor->isVisible()) << "the grid's own editor taking the focus leaves it shown";
    other->setFocus();
    QApplication::processEvents();
    PurseClass().PurseGridExit(PurseGrid());
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(TPursePageTest, DeleteKeyOnThePurseGridTakesThePurseOutOfTheBaseBoxToo)
{
    ASSERT_EQ(FPage.Panel.Box->count(), 3);
    PurseGrid()->SetFocus();
    // Grid row 3 is "доллар", the third named purse.
    PurseGrid()->SetRow(3);
    // The two answers are queued in the order the delete asks its questions.
    FMessages.Answer(true);  // delete the purse?
    FMessages.Answer(true);  // the transfers use it: delete anyway?
    QTest::keyClick(PurseGrid(), Qt::Key_Delete);
    // The purse table loses "доллар" and keeps its empty input row.
    EXPECT_EQ(Column(My().PurseTable(), 0), QStringList({"рубль", "евро", ""}));
    EXPECT_EQ(FPage.Panel.Box->findText("доллар"), -1);
    EXPECT_EQ(FPage.Panel.Box->count(), 2);
}

TEST_F(TPursePageTest, KindGridOfTheBasesPageTakesTheTablesWidthAndEqualColumns)
{
    auto* panel = new QWidget(FPage.Tabs);
    TDataVidGrid kinds;
    auto* grid = new TDrawGrid(panel);
    kinds.Grid = LinkGrid(grid);
    grid->SetColCount(4);
    TBasesMetrics m = FMetrics;
    m.TablesWidth = 600;
    // TablesWidth 600 sets the grid's width; the panel takes the tabs' width and the display
    // height.
    PurseClass().FitGridColumns(kinds, FPage.Tabs, m);
    EXPECT_EQ(panel->width(), FPage.Tabs->width());
    EXPECT_EQ(grid->size(), QSize(600, FPage.Tabs->DisplayRect().height()));
    // This grid splits its client width less one allowance (10), where the purse and transfer
    // grids subtract twice the allowance.
    const int w = (grid->ClientWidth() - 10) / 4;
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(grid->ColWidths(c), w);
}

TEST_F(TPursePageTest, PictureOfThePurseTab)
{
    PurseGrid()->SetFocus();
    QApplication::processEvents();
    // The image is taken with the purse grid focused on the purse tab; the colour check at the end
    // reads this image, not the later one.
    const QImage image = FWindow->grab().toImage();
    ASSERT_TRUE(image.save(uitest::ArtifactPath(QStringLiteral("bases-page-purses.png"))));
    // The users tab alike.
    FPage.Tabs->SetTabIndex(3);
    FPage.PursePanel->hide();
    FPage.UsersPanel->show();
    QApplication::processEvents();
    EXPECT_TRUE(FWindow->grab().toImage().save(uitest::ArtifactPath(QStringLiteral("bases-page-users.png"))));
    FPage.UsersPanel->hide();
    FPage.PursePanel->show();
    FPage.Tabs->SetTabIndex(2);
    QApplication::processEvents();
    // The caption panel shows in the fixed colour right of its label.
    const QRect caption = FPage.TransferCaption->geometry().translated(FPage.PursePanel->mapTo(FWindow.get(), QPoint()));
    // The pixel is 5 pixels inside the caption's right edge, where the panel's own colour shows
    // and not its label.
    EXPECT_EQ(image.pixelColor(caption.right() - 5, caption.center().y()), ToQColor(clGradientInactiveCaption));
}

} // namespace
