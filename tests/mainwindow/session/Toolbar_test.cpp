// The tool bar of the running program: the administrator check, kinds
// through the helper dialog, deleting rows, edit-record mode ("Исправить
// запись" / "Принять"), the drag of the lower panel's top edge
// and the captions of a narrow window.

#include "SessionFixture.h"

#include "ButtonUnit.h"
#include "DolgUnit.h"
#include "CellPaint.h"
#include "GeneralUnitUi.h"
#include "HelperFormUnit.h"
#include "ItogiUnit.h"
#include "MyTypeUi.h"
#include "ParolUnit.h"

#include "kdMemTable.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

using namespace sessiontest;

namespace {

// The border rules apart from the window: a 250-pixel panel ending at 800,
// a kind title bar ending at 500 and 20 high, a minimum of 200.
TEST(LowerBorderRules, HeightLimitsAndRoomForTheKindGrid)
{
    const struct {
        int page;
        int currentHeight;
        int proposedTop;
        bool allowed;
    } cases[] = {
        {PageDolg, 250, 401, true},    // 399 high
        {PageDolg, 250, 400, false},   // 400 high: never
        {PageDolg, 250, 300, false},
        {PageDolg, 250, 599, true},    // 201 high
        {PageDolg, 250, 600, false},   // the minimum itself
        {PageDolg, 150, 640, true},    // below the minimum, growing: 160
        {PageDolg, 150, 660, false},   // below the minimum, shrinking: 140
        {PageRashod, 250, 541, true},  // 41 under the title bar: more than two bars
        {PageRashod, 250, 540, false},
        {PageDohod, 250, 540, false},
        {PagePlan, 250, 561, true},    // three bars on the plans page
        {PagePlan, 250, 560, false},
        {PageDolg, 250, 540, true},    // no kind grid under the debts
        {PageAnalis, 250, 401, true},
        {PageBase, 250, 450, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " top " << c.proposedTop);
        TLowerBorder rules;
        rules.Page = c.page;
        rules.PanelBottom = 800;
        rules.CurrentHeight = c.currentHeight;
        rules.MinHeight = 200;
        rules.TitleBarBottom = 500;
        rules.TitleBarHeight = 20;
        EXPECT_EQ(rules.Allows(c.proposedTop), c.allowed);
    }
}

class Toolbar : public SessionTest {
protected:
    void StartAs(const QString& user)
    {
        WriteBase();
        WriteTable(Shared(U(u"user")), {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")},
                                        {U(u"Петр"), U(u"Base1"), U(u"0"), U(u"0")}});
        StartActive(user);
        ASSERT_TRUE(MyTypeUi().HelperForm) << "the log-in step makes the helper dialog";
    }


    THelperForm* Helper() const { return qobject_cast<THelperForm*>(MyTypeUi().HelperForm.data()); }

    // The helper dialog, once it is up and set up for its job, gets the
    // text and its OK; what it showed first is kept.
    void AnswerHelper(const QString& text)
    {
        auto* timer = new QTimer(Main());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, text, ticks = 0]() mutable {
            THelperForm* helper = Helper();
            if (!helper || !helper->isVisible())
                return;
            // Without an activation the set-up is run by hand.
            if (!helper->isActiveWindow() && ++ticks < 50)
                return;
            helper->DialogActivate();
            timer->stop();
            timer->deleteLater();
            helperShown = {helper->windowTitle(), helper->Edit->text()};
            helper->Edit->setText(text);
            helper->OkButton->click();
        });
        timer->start();
    }

    QStringList KindNames() const
    {
        QStringList names;
        const TMemTable* table = My().VidRashodView.Table.get();
        for (int32_t i = 0; table && i < table->RowCount(); ++i)
            names << ReadField(table, i, 0);
        return names;
    }

    // Press on the lower panel at y, move by dy, release: as a user drags.
    void DragLowerBorder(int y, const QList<int>& moves)
    {
        QWidget* panel = Main()->Panel1;
        const int x = panel->width() / 2;
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(x, y));
        for (int dy : moves)
            QTest::mouseMove(panel, QPoint(x, y + dy));
        const int last = moves.isEmpty() ? 0 : moves.last();
        QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(x, y + last));
        QCoreApplication::processEvents();
    }

    std::pair<QString, QString> helperShown;
};

TEST_F(Toolbar, BasesOfUsersAreForAdministratorsOnly)
{
    StartAs(U(u"Петр"));
    Key(Qt::Key_F7);
    MyTypeUi().TabBase->TabBar()->setCurrentIndex(3);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Main()->BaseUserButton->isVisible());
    boxes.Clear();
    beeps.Clear();
    Main()->BaseUserButton->click();
    EXPECT_EQ(beeps.Count(), 1);
    ASSERT_EQ(BoxTexts(), QStringList{U(u"У Вас отсутствуют права администратора!")});
    EXPECT_EQ(boxes.Records().back().Kind, mtInformation);
    EXPECT_EQ(boxes.Records().back().DefaultButton, mbOK);
    EXPECT_EQ(session->LogIn().Mode(), 1) << "the log-in form was not shown in another mode";
}

TEST_F(Toolbar, AnAdministratorGetsTheLogInFormInItsBasesMode)
{
    StartAs(U(u"Иван"));
    Key(Qt::Key_F7);
    MyTypeUi().TabBase->TabBar()->setCurrentIndex(3);
    QCoreApplication::processEvents();
    boxes.Clear();
    beeps.Clear();
    Main()->BaseUserButton->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(session->LogIn().Mode(), 1);
    EXPECT_TRUE(BoxTexts().isEmpty());
    EXPECT_EQ(beeps.Count(), 0);
    session->LogIn().HideForm();
    Main()->SetWindowEnabled(true);
}

TEST_F(Toolbar, AKindAddedAndRenamedThroughTheHelperReachesTheTableTheGridsAndTheFile)
{
    StartAs(U(u"Иван"));
    Key(Qt::Key_F7);
    ASSERT_EQ(MyTypeUi().TabBase->TabIndex(), 0);
    ASSERT_TRUE(Main()->AddVidButton->isVisible() && Main()->AddVidButton->isEnabled());

    AnswerHelper(U(u"Транспорт"));
    Main()->AddVidButton->click();
    EXPECT_EQ(helperShown.first, U(u"Введите название вида расхода"));
    EXPECT_EQ(KindNames(), (QStringList{U(u"Еда"), U(u"Дом"), U(u"Транспорт")}));
    EXPECT_EQ(Main()->BaseVidRashodGrid->ColCount(), 3);
    EXPECT_EQ(Main()->BaseVidRashodGrid->Col(), 2);

    // Renamed where it stands; a used kind renames its rows too.
    Main()->BaseVidRashodGrid->SetCol(0);
    AnswerHelper(U(u"Питание"));
    Main()->RenameVidButton->click();
    EXPECT_EQ(helperShown.second, U(u"Еда")) << "the dialog offers the old name";
    EXPECT_EQ(KindNames(), (QStringList{U(u"Питание"), U(u"Дом"), U(u"Транспорт")}));
    EXPECT_EQ(ReadField(My().RashodView.Table.get(), 2, 1), U(u"Питание"));

    // Leaving the page writes the kinds; the picker beside the expenses shows them.
    Key(Qt::Key_F2);
    EXPECT_EQ(Main()->VidRashodGrid->ColCount(), 3);
    const QList<QStringList> saved = ReadTable(Base(U(u"vidrashod")));
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[0].first(), U(u"Питание"));
    EXPECT_EQ(saved[2], QStringList{U(u"Транспорт")});
}

TEST_F(Toolbar, AKindColumnGoesOnlyAfterYesAndTheColumnsShareTheGrid)
{
    StartAs(U(u"Иван"));
    Key(Qt::Key_F7);
    TDrawGrid* grid = Main()->BaseVidRashodGrid;
    grid->SetCol(1);
    boxes.AnswerNo();
    Main()->DelVidButton->click();
    EXPECT_EQ(BoxTexts().last(), U(u"Вы действительно хотите удалить столбец?"));
    EXPECT_EQ(KindNames().size(), 2);
    boxes.AnswerYes();
    Main()->DelVidButton->click();
    EXPECT_EQ(KindNames(), QStringList{U(u"Еда")});
    ASSERT_EQ(grid->ColCount(), 1);
    EXPECT_GE(grid->ColWidths(0), grid->ClientWidth() / 2) << "the one column takes the grid";
}

TEST_F(Toolbar, DeletingAnExpenseAsksAndTakesItOutOfTheTotals)
{
    StartAs(U(u"Иван"));
    TDataGrid& view = My().RashodView;
    TDrawGrid* grid = Main()->RashodGrid;
    // Sorted by date: row 1 is 01.03 "свет" 300 рубль.
    ASSERT_EQ(ReadField(view.RowOf(1), 3), U(u"300"));
    const long double total = view.Total;
    const int rows = view.Table->RowCount();
    grid->SetRow(1);

    boxes.AnswerNo();
    Main()->DeleteButton->click();
    EXPECT_EQ(BoxTexts().last(), U(u"Вы действительно хотите удалить строку?"));
    EXPECT_EQ(view.Table->RowCount(), rows);

    boxes.AnswerYes();
    Main()->DeleteButton->click();
    EXPECT_EQ(view.Table->RowCount(), rows - 1);
    EXPECT_EQ(double(view.Total), double(total - 300));
    // The totals grid's row of the purse: today, then all time.
    ASSERT_TRUE(view.TotalsRows);
    bool found = false;
    for (int32_t i = 0; i < view.TotalsRows->RowCount(); ++i)
        if (ReadField(view.TotalsRows.get(), i, 0) == U(u"рубль")) {
            found = true;
            EXPECT_EQ(ReadField(view.TotalsRows.get(), i, 2), U(u"40"));
        }
    EXPECT_TRUE(found);

    // Nothing to delete on the analysis page.
    Key(Qt::Key_F6);
    boxes.Clear();
    ButtonClass().DeleteButtonClick();
    EXPECT_TRUE(BoxTexts().isEmpty());
    EXPECT_EQ(view.Table->RowCount(), rows - 1);
}

TEST_F(Toolbar, DeleteActsOnTheRecordOfThePageAndTabOnShow)
{
    StartAs(U(u"Иван"));
    // A repayment of the debt on the debts page (the repayment grid's record
    // is the view while that grid has the focus).
    Key(Qt::Key_F4);
    Main()->DolgGrid->SetRow(1);
    DolgClass().ShowDebtRepayments(1, Main()->DolgGrid);
    ASSERT_EQ(My().RepaymentShown, 0);
    TDataGrid* repayments = My().RepaymentView(0);
    ASSERT_TRUE(repayments && repayments->Table);
    const int32_t repaymentRows = repayments->Table->RowCount();
    const int32_t debtRows = My().DolgView.Table->RowCount();
    My().SwitchCurrentView(repayments);
    Main()->VozvratDolgGrid->SetRow(1);
    boxes.AnswerYes();
    Main()->DeleteButton->click();
    EXPECT_EQ(repayments->Table->RowCount(), repaymentRows - 1);
    EXPECT_EQ(ReadField(repayments->Table.get(), 0, 0), U(u"04.03.2024"));
    EXPECT_EQ(My().DolgView.Table->RowCount(), debtRows) << "the debt stays";

    // The second name of "Еда" on the bases page's first tab.
    Key(Qt::Key_F7);
    Main()->BaseVidRashodGrid->SetCol(0);
    Main()->BaseVidRashodGrid->SetRow(2);
    const QString first = ReadField(My().VidRashodView.Table.get(), 0, 1);
    boxes.AnswerYes();
    Main()->DeleteButton->click();
    EXPECT_EQ(ReadField(My().VidRashodView.Table.get(), 0, 1), first);
    EXPECT_TRUE(ReadField(My().VidRashodView.Table.get(), 0, 2).isEmpty());

    // A user on the users tab; the logged-in one never.
    MyTypeUi().TabBase->TabBar()->setCurrentIndex(3);
    QCoreApplication::processEvents();
    TDrawGrid* users = GridOf(My().UserView.Grid);
    ASSERT_TRUE(users);
    users->SetRow(2);
    ASSERT_EQ(ReadField(My().UserView.RowOf(2), 0), U(u"Петр"));
    boxes.AnswerYes();
    Main()->DeleteButton->click();
    EXPECT_EQ(My().UserView.Table->RowCount(), 2) << "Иван and the input row";
    EXPECT_EQ(ReadField(My().UserView.Table.get(), 0, 0), U(u"Иван"));
}

TEST_F(Toolbar, ThePasswordButtonChangesTheDigestOfTheUsersRow)
{
    StartAs(U(u"Иван"));
    Key(Qt::Key_F7);
    MyTypeUi().TabBase->TabBar()->setCurrentIndex(3);
    QCoreApplication::processEvents();
    GridOf(My().UserView.Grid)->SetRow(1);
    ASSERT_TRUE(Main()->ParolButton->isVisible() && Main()->ParolButton->isEnabled());
    // The old password is empty; the new one typed twice.
    auto* timer = new QTimer(Main());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, ticks = 0]() mutable {
        THelperForm* helper = Helper();
        if (!helper || !helper->isVisible() || (!helper->isActiveWindow() && ++ticks < 50))
            return;
        helper->DialogActivate();
        timer->stop();
        timer->deleteLater();
        helperShown = {helper->windowTitle(), QString::number(helper->Tag())};
        helper->Edit->clear();
        helper->ParolEdit->setText(U(u"щи"));
        helper->ParolEdit1->setText(U(u"щи"));
        helper->OkButton->click();
    });
    timer->start();
    Main()->ParolButton->click();
    EXPECT_EQ(helperShown.first, U(u"Введите пароль"));
    EXPECT_EQ(helperShown.second, U(u"3"));
    EXPECT_EQ(ReadField(My().UserView.RowOf(1), 3), ParolClass().PasswordDigest(U(u"щи")));
}

TEST_F(Toolbar, EditRecordModeTakesThePickedEntryToTheBasesPageAndPrinyatBringsItBack)
{
    StartAs(U(u"Иван"));
    TDrawGrid* picker = Main()->VidRashodGrid;
    QPushButton* pravka = Main()->PravkaButton;
    // The kind picker beside the expenses has "сыр" of "Еда" (column 0, level 2).
    picker->SetCol(0);
    picker->SetRow(2);
    MyTypeUi().PopupGrid = picker;
    SetButtonTag(pravka, 1);
    // The Actions menu's first item follows the button.
    QMenu* actions = Main()->TopMenus[1];
    if (actions->actions().isEmpty())
        actions->addAction(U(u"Исправить запись"));
    QAction* first = actions->actions().first();

    pravka->click();
    ASSERT_EQ(Page(), PageBase);
    EXPECT_EQ(MyTypeUi().TabBase->TabIndex(), 0);
    EXPECT_EQ(ButtonTag(pravka), 2);
    EXPECT_EQ(pravka->text(), U(u"Принять"));
    EXPECT_EQ(first->text(), U(u"Принять"));
    EXPECT_EQ(Main()->BaseVidRashodGrid->Col(), 0);
    EXPECT_EQ(Main()->BaseVidRashodGrid->Row(), 2);
    // The kind buttons wait until the entry is accepted.
    EXPECT_FALSE(Main()->AddVidButton->isEnabled());

    // A resize keeps the mode's caption.
    Main()->resize(Main()->width() - 20, Main()->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(pravka->text(), U(u"Принять"));

    pravka->click();
    EXPECT_EQ(Page(), PageRashod) << "back to the page the user came from";
    EXPECT_EQ(ButtonTag(pravka), 0);
    EXPECT_EQ(pravka->text(), U(u"Исправить запись"));
    EXPECT_EQ(picker->Col(), 0);
    EXPECT_EQ(picker->Row(), 2);

    // A page switch ends the mode as well.
    MyTypeUi().PopupGrid = picker;
    SetButtonTag(pravka, 1);
    pravka->click();
    ASSERT_EQ(ButtonTag(pravka), 2);
    Key(Qt::Key_F3);
    EXPECT_EQ(ButtonTag(pravka), 0);
    EXPECT_EQ(pravka->text(), U(u"Исправить запись"));
    EXPECT_EQ(first->text(), U(u"Исправить запись"));
}

TEST_F(Toolbar, AddingFromAPickerOpensItsKindTabAtTheFirstFreeEntry)
{
    StartAs(U(u"Иван"));
    const struct {
        Qt::Key pageKey;
        TDrawGrid* picker;
        int pickerCol;
        int tab;
        TDataVidGrid* kinds;
        TDrawGrid* baseGrid;
        int col;
        int row;
    } cases[] = {
        // "Дом" has one name: the free entry is its second level.
        {Qt::Key_F2, Main()->VidRashodGrid, 1, 0, &My().VidRashodView, Main()->BaseVidRashodGrid, 1, 2},
        {Qt::Key_F3, Main()->VidDohodGrid, 0, 1, &My().VidDohodView, Main()->BaseVidDohodGrid, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        Key(c.pageKey);
        c.picker->SetCol(c.pickerCol);
        MyTypeUi().PopupGrid = c.picker;
        MainBtnPanelClass().AddVidMenuClick();
        ASSERT_EQ(Page(), PageBase);
        EXPECT_EQ(MyTypeUi().TabBase->TabIndex(), c.tab);
        EXPECT_EQ(My().CurrentVidView(), c.kinds);
        EXPECT_EQ(c.baseGrid->Col(), c.col);
        EXPECT_EQ(c.baseGrid->Row(), c.row);
    }
}

TEST_F(Toolbar, TheLowerPanelBorderDragsWithinItsLimitsAndThePageFollows)
{
    StartAs(U(u"Иван"));
    QWidget* panel = Main()->Panel1;
    const int bottom = panel->y() + panel->height();
    ASSERT_EQ(panel->height(), 250);

    // The cursor tells the grip strip.
    QTest::mouseMove(panel, QPoint(50, 2));
    EXPECT_EQ(panel->cursor().shape(), Qt::SplitVCursor);
    EXPECT_EQ(MyTypeUi().ItogiGroupBox->cursor().shape(), Qt::ArrowCursor) << "not the panel's";
    QTest::mouseMove(panel, QPoint(50, 7));  // above the boxes, below the strip
    EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);

    // A press below the strip drags nothing.
    DragLowerBorder(20, {-60});
    EXPECT_EQ(panel->height(), 250);

    // Up by 100, then towards 400: the last allowed place is kept.
    DragLowerBorder(2, {-100, -160});
    EXPECT_EQ(panel->height(), 350);
    EXPECT_EQ(panel->y() + panel->height(), bottom);
    DragLowerBorder(2, {-49});
    EXPECT_EQ(panel->height(), 399);
    DragLowerBorder(2, {1, 2});
    EXPECT_EQ(panel->height(), 397);
    DragLowerBorder(2, {-3});
    EXPECT_EQ(panel->height(), 397) << "never 400";
    // Down, never below the minimum.
    DragLowerBorder(2, {150, 400});
    EXPECT_EQ(panel->height(), 247);
    // The search group's layout gives the minimum; the panel stays above it.
    const int minimum = MyTypeUi().LowerPanelMinHeight;
    ASSERT_GT(minimum, 0);
    ASSERT_LT(minimum, 246);
    DragLowerBorder(2, {247 - minimum});
    EXPECT_EQ(panel->height(), 247);
    DragLowerBorder(2, {246 - minimum});
    EXPECT_EQ(panel->height(), minimum + 1);

    // Up again by 119: the page is fitted above the panel.
    DragLowerBorder(2, {-119});
    ASSERT_EQ(panel->height(), minimum + 120);
    const QWidget* notebook = Main()->MainNotebook;
    EXPECT_EQ(notebook->y() + notebook->height(), panel->y());
    const TDrawGrid* kinds = Main()->VidRashodGrid;
    EXPECT_EQ(kinds->y() + kinds->height(), kinds->parentWidget()->height()) << "the kind grid ends at the panel";
    EXPECT_LE(Main()->RashodGrid->y() + Main()->RashodGrid->height(), kinds->y());
    EXPECT_FALSE(ButtonClass().Splitter()->isVisible());
    // The boxes of the lower panel fill its new height.
    EXPECT_EQ(MyTypeUi().ItogiGroupBox->height(), minimum + 120 - 25);

    // The analysis page's chart takes the page above the panel.
    Key(Qt::Key_F6);
    DragLowerBorder(2, {-40});
    const int chosen = minimum + 160;  // a stored height under 250 is read as 250
    EXPECT_EQ(panel->height(), chosen);
    EXPECT_EQ(notebook->y() + notebook->height(), panel->y());
    EXPECT_EQ(Main()->ChartPanel->height(), notebook->height());

    // The height is the one the next start uses.
    Key(Qt::Key_F2);
    boxes.AnswerYes();
    CloseMain();
    session.reset();
    logIn.reset();
    Start(U(u"Иван"));
    EXPECT_EQ(Main()->Panel1->height(), chosen);
}

} // namespace

namespace {

// Each shown tool-bar button whose caption is wider than the room its
// button gives the text: "caption (text width > room)".
QStringList CutCaptions(QWidget* bar)
{
    QStringList cut;
    for (QPushButton* b : bar->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(bar))
            continue;
        QStyleOptionButton option;
        option.initFrom(b);
        option.rect = b->rect();
        option.text = b->text();
        const int room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).width();
        const int text = b->fontMetrics().horizontalAdvance(b->text());
        if (text > room)
            cut << QStringLiteral("%1 (%2 > %3)").arg(b->text()).arg(text).arg(room);
    }
    return cut;
}

// A window 700 wide: at the start, on every page and bases tab, in and out
// of a grid, after a widening and a narrowing, each caption is whole on its
// button (the short ones where the long do not fit).
TEST_F(Toolbar, CaptionsAreWholeOnEveryPageOfANarrowWindow)
{
    WriteBase();
    WriteTable(Shared(U(u"user")), {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")}});
    testutil::WriteText(Base(U(u"Corvello.ini")), "[MainForm]\r\nMaximized=0\r\nWidth=700\r\nHeight=800\r\n"
                                                  "Left=40\r\nTop=30\r\n");
    StartActive();
    ASSERT_LE(Main()->width(), 700);
    QWidget* bar = Main()->ToolBar;
    EXPECT_EQ(CutCaptions(bar).join(u'|').toStdString(), "") << "at the start";
    const struct {
        Qt::Key key;
        int tab;  // of the bases page, -1 none
    } steps[] = {{Qt::Key_F3, -1}, {Qt::Key_F2, -1}, {Qt::Key_F4, -1}, {Qt::Key_F5, -1}, {Qt::Key_F7, 0},
                 {Qt::Key_F7, 1},  {Qt::Key_F7, 2},  {Qt::Key_F7, 3},  {Qt::Key_F2, -1}};
    for (const auto& s : steps) {
        Key(s.key);
        if (s.tab >= 0) {
            MyTypeUi().TabBase->TabBar()->setCurrentIndex(s.tab);
            QCoreApplication::processEvents();
        }
        SCOPED_TRACE(testing::Message() << "page " << Page() << " tab " << s.tab);
        EXPECT_EQ(CutCaptions(bar).join(u'|').toStdString(), "");
        // Into the page's grid and out of it again.
        if (TDataGrid* view = My().CurrentView(); view && view->Grid) {
            GridOf(view->Grid)->setFocus(Qt::MouseFocusReason);
            QCoreApplication::processEvents();
            EXPECT_EQ(CutCaptions(bar).join(u'|').toStdString(), "") << "in the grid";
        }
    }
    // Into the debts' repayments and back to the debts, twice: the commands
    // change with the grid, and the captions are laid out again with them,
    // whatever the bar looked like before (here squeezed by hand).
    Key(Qt::Key_F4);
    Main()->DolgGrid->SetFocus();
    GeneralUi().SelectCell(Main()->DolgGrid, 1, 0);
    Main()->RedrawDebtPointer();
    QCoreApplication::processEvents();
    for (int entering = 1; entering <= 2; ++entering) {
        SCOPED_TRACE(testing::Message() << "the repayments entered, time " << entering);
        TDataGrid* record = My().RepaymentView(My().RepaymentShown);
        ASSERT_NE(record, nullptr);
        for (QPushButton* b : bar->findChildren<QPushButton*>())
            b->resize(b->width() / 2, b->height());
        ASSERT_NE(CutCaptions(bar).join(u'|').toStdString(), "");
        GridOf(record->Grid)->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        ASSERT_EQ(My().CurrentView(), record);
        EXPECT_EQ(CutCaptions(bar).join(u'|').toStdString(), "") << "in the repayments";
        Main()->DolgGrid->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        EXPECT_EQ(CutCaptions(bar).join(u'|').toStdString(), "") << "back in the debts";
    }
    Main()->resize(1100, Main()->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(CutCaptions(bar).join(u'|').toStdString(), "") << "widened";
    EXPECT_EQ(Main()->DeleteButton->text(), U(u"Удалить строку")) << "the long captions where they fit";
    Main()->resize(700, Main()->height());
    QCoreApplication::processEvents();
    Key(Qt::Key_F3);
    EXPECT_EQ(CutCaptions(bar).join(u'|').toStdString(), "") << "narrowed again";
}

// How often a widget was hidden while the counter watched it.
class THides : public QObject {
public:
    explicit THides(QWidget* watched) : FWatched(watched) { watched->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (object == FWatched && event->type() == QEvent::Hide)
            ++Count;
        return false;
    }

private:
    QWidget* FWatched;
};

// A page switch lays the tool bar out once: the bar goes away and comes
// back one time, not once per arrangement, on a first and a later visit of
// every page and bases tab, in a narrow window, into the edit-record mode and
// out of it. It ends with the commands of the state it leaves and every
// caption whole.
TEST_F(Toolbar, APageSwitchLaysTheBarOutOnce)
{
    WriteBase();
    WriteTable(Shared(U(u"user")), {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")}});
    testutil::WriteText(Base(U(u"Corvello.ini")), "[MainForm]\r\nMaximized=0\r\nWidth=700\r\nHeight=800\r\n"
                                                  "Left=40\r\nTop=30\r\n");
    StartActive();
    QWidget* bar = Main()->ToolBar;
    THides hides(bar);
    for (int visit = 0; visit < 2; ++visit)
        for (Qt::Key key : {Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F7, Qt::Key_F2, Qt::Key_F6, Qt::Key_F2}) {
            hides.Count = 0;
            QTest::keyClick(Main(), key);
            SCOPED_TRACE(testing::Message() << "visit " << visit << " page " << Page());
            EXPECT_LE(hides.Count, 1);
            EXPECT_EQ(bar->isVisible(), Page() != PageAnalis);
            EXPECT_EQ(CutCaptions(bar).join(u'|').toStdString(), "");
            QCoreApplication::processEvents();
        }

    // The bases page's tabs, each a first and a later time.
    QTest::keyClick(Main(), Qt::Key_F7);
    for (int tab : {1, 2, 3, 0, 1, 2, 3, 0}) {
        hides.Count = 0;
        MyTypeUi().TabBase->TabBar()->setCurrentIndex(tab);
        SCOPED_TRACE(testing::Message() << "tab " << tab);
        EXPECT_LE(hides.Count, 1);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(CutCaptions(bar).join(u'|').toStdString(), "");
        QCoreApplication::processEvents();
    }
    QTest::keyClick(Main(), Qt::Key_F2);

    // Into the edit-record mode and out of it by a switch: the caption of
    // the mode, then the plain one and the kind buttons back, laid out once
    // each time.
    QPushButton* pravka = Main()->PravkaButton;
    Main()->VidRashodGrid->SetCol(0);
    Main()->VidRashodGrid->SetRow(2);
    MyTypeUi().PopupGrid = Main()->VidRashodGrid;
    SetButtonTag(pravka, 1);
    hides.Count = 0;
    pravka->click();
    EXPECT_LE(hides.Count, 1);
    ASSERT_EQ(ButtonTag(pravka), 2);
    ASSERT_EQ(Page(), PageBase);
    EXPECT_EQ(pravka->text(), U(u"Принять"));
    EXPECT_FALSE(Main()->AddVidButton->isEnabled());
    QCoreApplication::processEvents();
    // A click on the page's own entry (F7 leaves a page on show alone).
    hides.Count = 0;
    Main()->Entries[size_t(PageBase)]->click();
    EXPECT_LE(hides.Count, 1);
    EXPECT_EQ(ButtonTag(pravka), 0);
    EXPECT_NE(pravka->text(), U(u"Принять"));
    EXPECT_TRUE(Main()->AddVidButton->isVisible() && Main()->AddVidButton->isEnabled()) << "the mode is over";
    EXPECT_EQ(CutCaptions(bar).join(u'|').toStdString(), "");

    // Once more into the mode, and out by "Принять", back to the expenses.
    QTest::keyClick(Main(), Qt::Key_F2);
    MyTypeUi().PopupGrid = Main()->VidRashodGrid;
    SetButtonTag(pravka, 1);
    pravka->click();
    ASSERT_EQ(ButtonTag(pravka), 2);
    QCoreApplication::processEvents();
    hides.Count = 0;
    pravka->click();
    EXPECT_LE(hides.Count, 1);
    EXPECT_EQ(Page(), PageRashod);
    EXPECT_EQ(ButtonTag(pravka), 0);
    EXPECT_NE(pravka->text(), U(u"Принять"));
    EXPECT_EQ(CutCaptions(bar).join(u'|').toStdString(), "");
}

}  // namespace
