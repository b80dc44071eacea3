// The bases page's purses tab, the debts page's repayments with their
// pointer, the search panel and the filter presets, driven through the
// running program.

#include "SessionFixture.h"

#include "DolgPage.h"
#include "DolgUnit.h"
#include "FilterFormUnit.h"
#include "FilterUnit.h"
#include "MainMenuUnit.h"
#include "GeneralUnitUi.h"
#include "ItogiUnit.h"
#include "MyTypeUi.h"

#include "LabelW.h"
#include "vclColors.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>

#include <set>

using namespace sessiontest;

namespace {

double Serial(int y, int m, int d)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

double FifthOfMarch()
{
    return Serial(2024, 3, 5);
}

// Typed like the user: QTest::keyClicks knows ASCII only.
void TypeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCoreApplication::processEvents();
}

class BasesDebts : public SessionTest {
protected:
    TTodaySource FOldToday = nullptr;

    void SetUp() override
    {
        SessionTest::SetUp();
        FOldToday = SetTodaySource(&FifthOfMarch);
        WriteBase();
        WriteTable(Base(U(u"transfer_purse")),
                   {{U(u"03.03.2024"), U(u"рубль"), U(u"1"), U(u"евро"), U(u"90"), U(u"90"), U(u"")},
                    {U(u"01.03.2024"), U(u"евро"), U(u"90"), U(u"рубль"), U(u"1"), U(u"1"), U(u"")}});
        StartActive();
    }
    void TearDown() override
    {
        SessionTest::TearDown();
        SetTodaySource(FOldToday);
    }
    // The user clicks a tab of the bases page.
    void ClickBasesTab(int tab)
    {
        QTabBar* bar = Main()->TabBase->findChild<QTabBar*>();
        ASSERT_TRUE(bar);
        bar->setCurrentIndex(tab);
        QCoreApplication::processEvents();
    }
    TDrawGrid* Grid(const TDataGrid& view) const { return GridOf(view.Grid); }
    QImage Shot(QWidget* w) const { return w->grab().toImage(); }
    // The colours inside a rectangle of an image.
    static std::set<QRgb> Colours(const QImage& image, const QRect& r)
    {
        std::set<QRgb> colours;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                colours.insert(image.pixel(x, y) & 0xFFFFFF);
        return colours;
    }
};

TEST_F(BasesDebts, PurseTabPutsTheTransferCaptionBetweenTheGridsAndPaintsTheSelectionReadably)
{
    Key(Qt::Key_F7);
    ClickBasesTab(2);
    ASSERT_EQ(Main()->TabBase->TabIndex(), 2);
    EXPECT_EQ(My().CurrentView(), &My().PurseView);
    TDrawGrid* purses = Grid(My().PurseView);
    TDrawGrid* transfers = Grid(My().TransferView);
    QWidget* caption = Main()->BasesPage.TransferCaption;
    ASSERT_TRUE(purses && transfers && caption);
    for (QWidget* w : {static_cast<QWidget*>(purses), caption, static_cast<QWidget*>(transfers)})
        EXPECT_TRUE(w->isVisible());
    // The panel fills the tab's display area; the purse grid a third of it.
    QWidget* panel = Main()->BasesPage.PursePanel;
    EXPECT_EQ(panel->geometry(), Main()->TabBase->DisplayRect());
    EXPECT_EQ(Main()->TabBase->geometry(), Main()->Pages[PageBase]->rect());
    EXPECT_EQ(purses->height(), panel->height() / 3);
    EXPECT_EQ(caption->y(), purses->y() + purses->height() + 3) << "3 pixels under the purse grid";
    EXPECT_EQ(caption->height(), Main()->NameGridPanel->height());
    EXPECT_EQ(transfers->y(), caption->y() + caption->height());
    EXPECT_EQ(transfers->y() + transfers->height(), panel->height());
    EXPECT_EQ(transfers->x(), purses->x());
    EXPECT_EQ(transfers->width(), purses->width());
    EXPECT_EQ(purses->width(), panel->width() - 3);
    EXPECT_GE(purses->y(), Main()->BasesPage.Panel.CheckBox->y() + Main()->BasesPage.Panel.CheckBox->height())
        << "the purse grid starts under the base purse box";
    // The caption's label lies inside it.
    const QRect label = Main()->BasesPage.TransferCaptionLabel->geometry();
    EXPECT_TRUE(caption->rect().contains(label)) << label.y() << " " << label.height();

    // The selected cell, focused or not: its background is neither the text's
    // colour nor black, and its text shows in it.
    GeneralUi().SelectCell(purses, 1, 0);
    for (bool focused : {true, false}) {
        SCOPED_TRACE(focused);
        if (focused)
            purses->setFocus();
        else
            transfers->setFocus();
        QCoreApplication::processEvents();
        const QRect cell = purses->CellRect(0, 1).adjusted(1, 1, -1, -1);
        const QImage shot = Shot(purses->Viewport());
        const QRgb background = shot.pixel(cell.right() - 1, cell.bottom() - 1) & 0xFFFFFF;
        EXPECT_NE(background, 0u);
        const std::set<QRgb> colours = Colours(shot, cell);
        EXPECT_GE(colours.size(), 2u) << "the purse's name shows on the selection";
    }
    EXPECT_NE(MyTypeUi().SelectedCellColor, 0);
    EXPECT_NE(MyTypeUi().SelectedCellFontColor, 0);
    Shot(Main()).save(QStringLiteral(CORVELLO_BINARY_DIR "/bases-purses.png"));

    // A narrower window lays the tab out again.
    Main()->resize(Main()->width() - 120, Main()->height() - 80);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->geometry(), Main()->TabBase->DisplayRect());
    EXPECT_EQ(caption->y(), purses->y() + purses->height() + 3);
    EXPECT_EQ(transfers->y() + transfers->height(), panel->height());

    // The kind tabs: their grid fills the tab's display area.
    ClickBasesTab(0);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(Main()->BaseVidRashodGrid->isVisible());
    EXPECT_EQ(Main()->BaseVidRashodGrid->size(), Main()->TabBase->DisplayRect().size());
}

TEST_F(BasesDebts, PurseGridSortsByTitleClickAndTheTransferBorderDrags)
{
    Key(Qt::Key_F7);
    ClickBasesTab(2);
    TDrawGrid* purses = Grid(My().PurseView);
    TDrawGrid* transfers = Grid(My().TransferView);
    QWidget* caption = Main()->BasesPage.TransferCaption;
    ASSERT_TRUE(purses && transfers && caption);

    // Clicks on a title of the transfer grid sort the transfers by that
    // column, one way and back; the purse grid's titles sort nothing.
    const auto sources = [this] {
        return QStringList{ReadField(My().TransferView.RowOf(1), 1), ReadField(My().TransferView.RowOf(2), 1)};
    };
    const QStringList ascending = {U(u"евро"), U(u"рубль")};
    const QStringList descending = {U(u"рубль"), U(u"евро")};
    const QPoint sourceTitle = transfers->CellRect(1, 0).center();
    QTest::mouseClick(transfers->Viewport(), Qt::LeftButton, {}, sourceTitle);
    EXPECT_EQ(sources(), ascending);
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // a second click, not a double click
    QTest::mouseClick(transfers->Viewport(), Qt::LeftButton, {}, sourceTitle);
    EXPECT_EQ(sources(), descending);
    const QString firstPurse = ReadField(My().PurseView.RowOf(1), 0);
    QTest::mouseClick(purses->Viewport(), Qt::LeftButton, {}, purses->CellRect(0, 0).center());
    EXPECT_EQ(ReadField(My().PurseView.RowOf(1), 0), firstPurse);

    // The cell selection follows the purse grid: "Исправить запись" off on its
    // last column.
    GeneralUi().SelectCell(purses, 1, purses->ColCount() - 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Main()->PravkaButton->isEnabled());
    GeneralUi().SelectCell(purses, 1, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Main()->PravkaButton->isEnabled());

    // The transfer grid's top border dragged 40 pixels down: the purse grid
    // grows, the caption follows, the transfer grid keeps its bottom.
    const int purseHeight = purses->height();
    const int bottom = transfers->y() + transfers->height();
    QWidget* port = transfers->Viewport();
    const QPoint top(20, 1);
    QTest::mousePress(port, Qt::LeftButton, {}, top);
    QMouseEvent move(QEvent::MouseMove, QPointF(top + QPoint(0, 40)), port->mapToGlobal(QPointF(top + QPoint(0, 40))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &move);
    QTest::mouseRelease(port, Qt::LeftButton, {}, top + QPoint(0, 40));
    QCoreApplication::processEvents();
    EXPECT_EQ(purses->height(), purseHeight + 40);
    EXPECT_EQ(caption->y(), purses->y() + purses->height() + 3);
    EXPECT_EQ(transfers->y(), caption->y() + caption->height());
    EXPECT_EQ(transfers->y() + transfers->height(), bottom);
}

TEST_F(BasesDebts, DebtsPageShowsTheCurrentDebtsRepaymentsWithThePointer)
{
    Key(Qt::Key_F4);
    ASSERT_EQ(Page(), PageDolg);
    TDrawGrid* debts = Main()->DolgGrid;
    TDrawGrid* repayments = Main()->VozvratDolgGrid;
    // Both grids reach down to the lower panel: no empty band between.
    QWidget* dolgPage = Main()->Pages[PageDolg];
    const int pageBottom = dolgPage->mapTo(Main(), QPoint(0, dolgPage->height())).y();
    EXPECT_EQ(pageBottom, Main()->Panel1->mapTo(Main(), QPoint(0, 0)).y());
    EXPECT_EQ(debts->geometry().bottom() + 1, dolgPage->height());
    EXPECT_EQ(repayments->geometry().bottom() + 1, dolgPage->height());
    EXPECT_EQ(repayments->y(), debts->y());
    debts->setFocus();
    GeneralUi().SelectCell(debts, 1, 0);
    Main()->RedrawDebtPointer();
    QCoreApplication::processEvents();
    // The repayments of the debt in row 1, painted by their own grid.
    const TDataGrid* shown = My().RepaymentView(My().RepaymentShown);
    ASSERT_TRUE(shown);
    EXPECT_EQ(DolgClass().RepaymentCellText(*shown, 1, 1), U(u"100"));
    EXPECT_EQ(DolgClass().RepaymentCellText(*shown, 1, 2), U(u"50"));
    EXPECT_TRUE(Main()->VozvratDolgLabel->TextW().contains(U(u"Петр")));
    // Its caption sits inside its title bar as the kinds' title does, clear of the grid.
    const QRect caption = Main()->VozvratDolgLabel->geometry();
    EXPECT_EQ(caption.y(), Main()->NameVidGridLabel->y());
    EXPECT_LE(caption.bottom(), Main()->VozvratDolgPanel->height() - 1);
    // The repayment grid's handlers are the debts page's own.
    for (bool wired : {bool(repayments->OnDrawCell), bool(repayments->OnKeyPress), bool(repayments->OnDblClick),
                       bool(repayments->OnEnter), bool(repayments->OnExit), bool(repayments->OnMouseDown),
                       bool(repayments->OnKeyDown)})
        EXPECT_TRUE(wired);
    const QImage grid = Shot(repayments->Viewport());
    EXPECT_GE(Colours(grid, repayments->CellRect(1, 1).adjusted(2, 2, -2, -2)).size(), 2u)
        << "the repayment's amount is painted";
    // The selected repayment cell takes a selection colour.
    GeneralUi().SelectCell(repayments, 1, 0);
    repayments->setFocus();
    QCoreApplication::processEvents();
    const QRect sel = repayments->CellRect(0, 1);
    const QRgb selBackground = Shot(repayments->Viewport()).pixel(sel.right() - 2, sel.bottom() - 2) & 0xFFFFFF;
    const std::set<QRgb> selection = {ToQColor(TColor(MyTypeUi().SelectedCellColor)).rgb() & 0xFFFFFF,
                                      ToQColor(TColor(MyTypeUi().SelectedCellFontColor)).rgb() & 0xFFFFFF};
    EXPECT_TRUE(selection.count(selBackground)) << std::hex << selBackground;
    EXPECT_EQ(My().CurrentView(), shown) << "the repayment grid's enter makes its view current";

    // The pointer stands beside the debt's row and is painted on the page.
    TDebtPointer* pointer = DebtPointer();
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->parentWidget(), Main()->Pages[PageDolg]);
    const TDebtPointerShape shape = pointer->CurrentShape();
    ASSERT_TRUE(shape.Visible);
    const QRect last = debts->CellRect(debts->ColCount() - 1, 1);
    QWidget* page0 = Main()->Pages[PageDolg];
    const QPoint rowMiddle =
        debts->Viewport()->mapTo(page0, QPoint(last.x() + last.width(), last.y() + last.height() / 2)) - pointer->pos();
    EXPECT_EQ(shape.Apex, rowMiddle);
    const QImage page = Shot(Main()->Pages[PageDolg]);
    const QPoint inside((shape.Apex.x() + shape.TopRight.x() * 2) / 3, shape.Apex.y());
    EXPECT_EQ(page.pixel(inside + pointer->pos()) & 0xFFFFFF,
              ToQColor(clGradientInactiveCaption).rgb() & 0xFFFFFF);
    Shot(Main()).save(QStringLiteral(CORVELLO_BINARY_DIR "/debts-repayments.png"));
}

TEST_F(BasesDebts, SearchPanelIsLaidOutForItsBoxAndStepsThroughHits)
{
    // The layout follows the scroll box it lies in.
    QScrollArea* box = Main()->ScrollBox2;
    const int m = MyTypeUi().LayoutMargin;
    EXPECT_EQ(Main()->SearchEdit->geometry().topLeft(), QPoint(0, Main()->SearchEdit->y()));
    EXPECT_EQ(Main()->SearchEdit->width(), (box->width() - m) * 2 / 3 - m);
    EXPECT_EQ(Main()->SearchForwardButton->x(), Main()->SearchEdit->width() + 10);
    EXPECT_EQ(Main()->SearchBackButton->y(), Main()->SearchForwardButton->height() + 3);
    EXPECT_EQ(Main()->SearchForwardButton->height(), MyTypeUi().ButtonHeight);
    EXPECT_EQ(Main()->WholeCheckBox->x(), 0);
    EXPECT_GT(Main()->WholeCheckBox->y(), Main()->SearchEdit->y());
    EXPECT_GT(Main()->RegisterCheckBox->y(), Main()->WholeCheckBox->y());
    // The check boxes and the two stacked buttons both fit the group at
    // the minimum: it is (panel - 25) / 2 - 5 high.
    EXPECT_GE(MyTypeUi().LowerPanelMinHeight,
              (Main()->RegisterCheckBox->y() + 2 * Main()->RegisterCheckBox->height()) * 2);
    const int group = (MyTypeUi().LowerPanelMinHeight - 25) / 2 - 5;
    EXPECT_GE(group - (Main()->SeathGroupBox->height() - box->height()),
              Main()->SearchBackButton->y() + Main()->SearchBackButton->height());
    const QStringList wholeCaptions = {U(u"слово целиком"), U(u"целиком")};
    EXPECT_TRUE(wholeCaptions.contains(Main()->WholeCheckBox->text()));
    // Nothing covers the buttons.
    EXPECT_LE(Main()->ResultSeathLabel->x() + Main()->ResultSeathLabel->width(), Main()->SearchBackButton->x());
    // Every control inside the box.
    for (QWidget* w : std::initializer_list<QWidget*>{Main()->SearchEdit, Main()->SearchForwardButton,
                                                      Main()->SearchBackButton, Main()->WholeCheckBox,
                                                      Main()->RegisterCheckBox})
        EXPECT_LE(w->x() + w->width(), box->width()) << w->metaObject()->className();

    // Expenses by date: свет (row 1), сыр (row 2), хлеб (row 3); "Еда" in rows 2 and 3.
    QLineEdit* edit = Main()->SearchEdit;
    edit->setFocus();
    TypeText(edit, U(u"Еда"));
    ASSERT_EQ(My().SearchMatches.size(), 2u);
    EXPECT_EQ(My().SearchMatches[0], QPoint(1, 2));
    EXPECT_EQ(My().SearchMatches[1], QPoint(1, 3));
    EXPECT_EQ(My().SearchMatchIndex, 0);
    EXPECT_TRUE(Main()->ResultSeathLabel->TextW().endsWith(U(u"2")));
    EXPECT_TRUE(Main()->ResultSeathLabel->TextW().startsWith(u'C')) << "the prefix's Latin C";
    const struct {
        QPushButton* button;
        int index;
    } steps[] = {{Main()->SearchForwardButton, 1}, {Main()->SearchForwardButton, 0}, {Main()->SearchBackButton, 1},
                 {Main()->SearchBackButton, 0}, {Main()->SearchBackButton, 1}};
    for (const auto& s : steps) {
        QTest::mouseClick(s.button, Qt::LeftButton);
        EXPECT_EQ(My().SearchMatchIndex, s.index);
    }
    // Enter in the edit searches forward.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(My().SearchMatchIndex, 0);

    // Whole word and case, as the options are ticked.
    const struct {
        const char16_t* text;
        bool whole, caseFlag;
        size_t hits;
    } cases[] = {
        {u"ед", false, false, 2}, {u"ед", false, true, 0}, {u"Ед", false, true, 2},
        {u"ед", true, false, 0},  {u"еда", true, false, 2}, {u"еда", true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString() + (c.whole ? " whole" : "") + (c.caseFlag ? " case" : ""));
        if (Main()->WholeCheckBox->isChecked() != c.whole)
            QTest::mouseClick(Main()->WholeCheckBox, Qt::LeftButton, {}, QPoint(5, Main()->WholeCheckBox->height() / 2));
        if (Main()->RegisterCheckBox->isChecked() != c.caseFlag)
            QTest::mouseClick(Main()->RegisterCheckBox, Qt::LeftButton, {},
                              QPoint(5, Main()->RegisterCheckBox->height() / 2));
        ASSERT_EQ(Main()->WholeCheckBox->isChecked(), c.whole);
        ASSERT_EQ(Main()->RegisterCheckBox->isChecked(), c.caseFlag);
        edit->clear();
        TypeText(edit, U(c.text));
        EXPECT_EQ(My().SearchMatches.size(), c.hits);
        if (c.hits == 0) {
            EXPECT_EQ(Main()->ResultSeathLabel->TextW(), U(u"Совпадений нет"));
        }
    }
}

TEST_F(BasesDebts, FilterPresetShowsItsTotalOrNoFilterInTheFilterTotalsBox)
{
    // The main menu's Filter submenu: the preset's item is checked through
    // the program's hook.
    QMenu* filterMenu = MainMenu() ? MainMenu()->FilterMenu() : nullptr;
    ASSERT_TRUE(filterMenu);
    TRadioGroup* presets = Main()->FilterCheckListBox;
    TLabelW* noFilter = MyTypeUi().NoFilterLabel;
    ASSERT_TRUE(noFilter);
    EXPECT_TRUE(Main()->FilterGroupBox->isAncestorOf(noFilter)) << "in the filter totals' box";
    EXPECT_FALSE(Main()->ItogiGroupBox->isAncestorOf(noFilter));
    EXPECT_EQ(MyTypeUi().FilterScrollBox.data(), Main()->ScrollBox3);
    EXPECT_TRUE(noFilter->isVisible());
    EXPECT_EQ(noFilter->TextW(), U(u"Фильтр отсутствует"));

    // "Текущий месяц" with today 05.03.2024: every expense, 40 + 300 + 2 x 90.
    Main()->SearchEdit->setFocus();
    presets->Button(4)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(My().RashodView.FilterMode, 4);
    EXPECT_FALSE(noFilter->isVisible());
    TDrawGrid* filterGrid = MyTypeUi().FilterItogiGrid;
    ASSERT_TRUE(filterGrid && filterGrid->isVisible());
    EXPECT_TRUE(Main()->ScrollBox3->isAncestorOf(filterGrid));
    EXPECT_EQ(ItogiObject().FilterCellText(1, filterGrid->RowCount() - 1), U(u"520"));
    EXPECT_TRUE(filterMenu->actions()[4]->isChecked());
    EXPECT_TRUE(Main()->RashodGrid->hasFocus()) << "the grid takes the focus";

    // "Сегодня" keeps the 05.03 row only; its item checked, the month's not.
    presets->Button(1)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(ItogiObject().FilterCellText(1, filterGrid->RowCount() - 1), U(u"40"));
    EXPECT_TRUE(filterMenu->actions()[1]->isChecked());
    EXPECT_FALSE(filterMenu->actions()[4]->isChecked());

    // "Нет": the filter totals give way to "Фильтр отсутствует".
    presets->Button(0)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(noFilter->isVisible());
    EXPECT_FALSE(filterGrid->isVisible());
    EXPECT_TRUE(filterMenu->actions()[0]->isChecked());

    // "Настраиваемый" cancelled: every row back, and neither the caption
    // nor the menu still names a filter.
    presets->Button(1)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Main()->NameGridLabel->TextW().contains(U(u"Фильтр : Сегодня")));
    bool asked = false;
    QTimer::singleShot(0, Main(), [&] {
        asked = FilterForm()->isVisible();
        FilterForm()->CancelButtonF_Click();
    });
    presets->Button(6)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked);
    EXPECT_EQ(My().RashodView.FilterMode, FilterNone);
    EXPECT_EQ(presets->ItemIndex(), FilterNone);
    EXPECT_EQ(Main()->NameGridLabel->TextW(), U(u"Таблица расходов"));
    EXPECT_TRUE(noFilter->isVisible());
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(filterMenu->actions()[i]->isChecked(), i == 0) << i;

    // On the debts page a preset keeps the current debt's repayments and
    // pointer up to date.
    Key(Qt::Key_F4);
    GeneralUi().SelectCell(Main()->DolgGrid, 1, 0);
    Main()->VozvratDolgLabel->SetTextW(QString());
    presets->Button(4)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(My().DolgView.FilterMode, 4);
    EXPECT_TRUE(Main()->VozvratDolgLabel->TextW().contains(U(u"Петр")));
    ASSERT_TRUE(DebtPointer());
    EXPECT_TRUE(DebtPointer()->CurrentShape().Visible);
}

} // namespace
