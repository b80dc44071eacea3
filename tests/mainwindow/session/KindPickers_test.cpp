// The kind grids as a person meets them in the running program: the picker
// that takes the focus on a row's kind, "Исправить запись" and a double
// click, a press on the picker's top border, the bases page's kind grids
// and their Sort menu, and the repayments beside a deleted debt.

#include "EditingFixture.h"

#include "DolgUnit.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "KindPickerUnit.h"
#include "MainMenuUnit.h"
#include "MyTypeUi.h"
#include "RashodGridUnit.h"

#include "LabelW.h"
#include "vclControls.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>

using namespace sessiontest;

namespace {

class KindPickers : public EditingSession {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        WriteBase();
        // Each row names a kind that is not the first cell of its picker
        // (the names are sorted at the start), so a picker showing any
        // other cell is seen.
        WriteTable(Base(U(u"vidrashod")), {{U(u"Еда"), U(u"хлеб"), U(u"сыр")}, {U(u"Дом"), U(u"свет"), U(u"газ")}});
        WriteTable(Base(U(u"viddohod")),
                   {{U(u"Работа"), U(u"Зарплата"), U(u"Премия")}, {U(u"Прочее"), U(u"Подарок"), U(u"Находка")}});
        WriteTable(Base(U(u"dohod")), {{U(u"01.03.2024"), U(u"Находка"), U(u"5000"), U(u"рубль"), U(u""), U(u"Иван")},
                                       {U(u"02.03.2024"), U(u"Премия"), U(u"700"), U(u"рубль"), U(u""), U(u"Иван")}});
        WriteTable(Base(U(u"planrashod")), {{U(u"Еда"), U(u"хлеб"), U(u"01.03.2024"), U(u"31.03.2024"), U(u"100"),
                                             U(u"рубль"), U(u""), U(u"Иван")}});
        WriteTable(Base(U(u"plandohod")),
                   {{U(u"Находка"), U(u"01.03.2024"), U(u"31.03.2024"), U(u"200"), U(u"рубль"), U(u""), U(u"Иван")}});
        // Two debts, each with its repayments.
        WriteTable(Base(U(u"dolg")), {{U(u"дано в долг"), U(u"01.03.2024"), U(u"01.05.2024"), U(u"Петр"), U(u"500"),
                                       U(u"рубль"), U(u""), U(u"отображать"), U(u"Иван"), U(u"0")},
                                      {U(u"дано в долг"), U(u"02.03.2024"), U(u"01.05.2024"), U(u"Анна"), U(u"80"),
                                       U(u"рубль"), U(u""), U(u"отображать"), U(u"Иван"), U(u"1")}});
        WriteTable(Base(U(u"Debt/debt1")), {{U(u"03.03.2024"), U(u"20"), U(u"рубль"), U(u"60")}});
        StartActive();
        QApplication::processEvents();
    }

    // A key on the main window (the page keys F2-F7).
    void PageKey(Qt::Key key)
    {
        QTest::keyClick(Main(), key);
        QApplication::processEvents();
    }
    static void ClickTab(TTabControl* tabs, int tab)
    {
        QTabBar* bar = tabs->findChild<QTabBar*>();
        ASSERT_TRUE(bar);
        bar->setCurrentIndex(tab);
        QApplication::processEvents();
    }
    // The picker cell a table row names: the kind's column and the name's
    // row; income rows name the picked name alone.
    static QPoint NamedCell(const TDataVidGrid& kinds, const QString& kind, const QString& name)
    {
        if (!kind.isEmpty())
            return KindCell(kinds, kind, name);
        const TMemTable* t = kinds.Table.get();
        for (int32_t k = 0; t && k < t->RowCount(); ++k)
            for (int32_t f = 1; f < ReadFieldCount(t->GetRow(k)); ++f)
                if (ReadField(t, k, f) == name)
                    return QPoint(int(k), int(f));
        return QPoint(-1, -1);
    }
    // Every row of a view, in a fixed order: what "nothing changed" compares.
    QStringList Rows(const TDataGrid& view) const
    {
        QStringList rows;
        for (int r = 1; r < view.GridRowCount(); ++r)
            rows << RowOf(view, r).join(u'|');
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    QMenu* SortMenu() const { return Main()->TopMenus[3]; }
    static QStringList RowFields(const TMemTable* table, int32_t row)
    {
        QStringList fields;
        for (int32_t f = 0; f < ReadFieldCount(table->GetRow(row)); ++f)
            fields << ReadField(table, row, f);
        return fields;
    }
};

}  // namespace

// Enter on a row's kind (after its date, or on the kind cell itself) hands
// the focus to the picker beside the table, which shows the row's own kind
// and name: a second Enter writes back what the row held, on every page.
TEST_F(KindPickers, ThePickerTakingTheFocusShowsTheRowsOwnKind)
{
    TMyType& my = My();
    const struct {
        const char* what;
        Qt::Key page;
        int planTab;  // -1: no plans tab
        TDataGrid* view;
        TDrawGrid* table;
        TDrawGrid* picker;
        const TDataVidGrid* kinds;
        int kindCol;  // -1: the row holds the name alone
        int textCol;
        QString kind, text;
        int startCol;  // Enter opens the editor here first
    } cases[] = {
        {"expenses, after the date", Qt::Key_F2, -1, &my.RashodView, Main()->RashodGrid, Main()->VidRashodGrid,
         &my.VidRashodView, 1, 2, U(u"Еда"), U(u"хлеб"), 0},
        {"incomes, after the date", Qt::Key_F3, -1, &my.DohodView, Main()->DohodGrid, Main()->VidDohodGrid,
         &my.VidDohodView, -1, 1, QString(), U(u"Находка"), 0},
        {"expense plans, on the kind", Qt::Key_F5, 0, &my.PlanView, Main()->PlanGrid, Main()->VidPlanGrid,
         &my.VidRashodView, 0, 1, U(u"Еда"), U(u"хлеб"), 0},
        {"income plans, on the kind", Qt::Key_F5, 1, &my.PlanDohodView, Main()->PlanDohodGrid, Main()->VidPlanDohodGrid,
         &my.VidDohodView, -1, 0, QString(), U(u"Находка"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PageKey(c.page);
        if (c.planTab >= 0)
            ClickTab(Main()->TabPlan, c.planTab);
        ASSERT_EQ(my.CurrentView(), c.view);
        const int row = FindRow(*c.view, c.textCol, c.text);
        ASSERT_GT(row, 0);
        const QPoint own = NamedCell(*c.kinds, c.kind, c.text);
        ASSERT_GE(own.x(), 0);
        ASSERT_NE(own, QPoint(0, 1)) << "the row's kind is not the picker's first cell";

        c.table->SetFocus();
        GeneralUi().SelectCell(c.table, row, c.startCol);
        QApplication::processEvents();
        Key(Qt::Key_Return);
        if (Focused() == MyTypeUi().DateEdit.data())
            Key(Qt::Key_Return);  // the date committed as it was
        ASSERT_EQ(Focused(), c.picker);
        EXPECT_EQ(QPoint(c.picker->Col(), c.picker->Row()), own);

        const QStringList before = Rows(*c.view);
        Key(Qt::Key_Return);
        EXPECT_EQ(Rows(*c.view), before);
        GeneralUi().HideEditors();
    }
}

// "Исправить запись" on a row's kind, then a double click on the picker:
// the kind goes into that row, not into a new one; the same through the
// table's popup command "Редактировать". Leaving the picker ends the mode.
TEST_F(KindPickers, DoubleClickAfterEditRecordFillsTheRowBeingEdited)
{
    TDataGrid& view = My().RashodView;
    TDrawGrid* table = Main()->RashodGrid;
    TDrawGrid* picker = Main()->VidRashodGrid;
    const int rows = view.GridRowCount();

    const struct {
        const char* what;
        QString name, kindPicked, namePicked;
        bool popup;
    } cases[] = {
        {"the button", U(u"сыр"), U(u"Дом"), U(u"газ"), false},
        {"the popup", U(u"свет"), U(u"Еда"), U(u"хлеб"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int row = FindRow(view, 2, c.name);
        ASSERT_GT(row, 0);
        table->SetFocus();
        GeneralUi().SelectCell(table, row, 1);
        QApplication::processEvents();
        if (c.popup) {
            QTest::mouseClick(table->Viewport(), Qt::RightButton, {}, table->CellRect(1, row).center());
            QApplication::processEvents();
            QMenu* popup = MyTypeUi().MyPopupMenu;
            ASSERT_TRUE(popup && popup->isVisible());
            QAction* edit = popup->actions().value(1);
            ASSERT_TRUE(edit);
            ASSERT_EQ(edit->text(), U(u"Редактировать"));
            popup->hide();
            edit->trigger();
        } else {
            QTest::mouseClick(Main()->PravkaButton, Qt::LeftButton);
        }
        QApplication::processEvents();
        ASSERT_EQ(Focused(), picker);

        const QPoint cell = KindCell(My().VidRashodView, c.kindPicked, c.namePicked);
        ASSERT_GE(cell.x(), 0);
        QStringList expected = RowOf(view, row);
        expected[1] = c.kindPicked;
        expected[2] = c.namePicked;
        DoubleClick(picker, cell.x(), cell.y());
        EXPECT_EQ(RowOf(view, row), expected) << "the rest of the row kept";
        EXPECT_EQ(table->Row(), row);
        EXPECT_EQ(view.GridRowCount(), rows) << "no new row";
        EXPECT_TRUE(RowOf(view, rows - 1).mid(1, 2).join(QString()).isEmpty());
        EXPECT_FALSE(KindPickerClass().EditRecordFlag()) << "the picker was left for the sum";
        GeneralUi().HideEditors();
    }

    // Without the command a double click fills the input row.
    table->SetFocus();
    GeneralUi().SelectCell(table, 1, 1);
    const QPoint cell = KindCell(My().VidRashodView, U(u"Дом"), U(u"свет"));
    DoubleClick(picker, cell.x(), cell.y());
    EXPECT_EQ(RowOf(view, rows - 1).mid(1, 2), (QStringList{U(u"Дом"), U(u"свет")}));
    GeneralUi().HideEditors();
}

// A press on the picker's top pixels drags the border to the table and
// leaves the names as they are; a press lower on a title sorts them.
TEST_F(KindPickers, APressOnThePickersBorderSortsNothing)
{
    PageKey(Qt::Key_F2);
    TDrawGrid* picker = Main()->VidRashodGrid;
    TDataVidGrid& kinds = My().VidRashodView;
    const QString file = Base(U(u"vidrashod"));
    const QPoint title = picker->CellRect(1, 0).center();
    const QStringList before = RowFields(kinds.Table.get(), 1);
    ASSERT_EQ(before, (QStringList{U(u"Дом"), U(u"газ"), U(u"свет")})) << "sorted at the start";
    const QByteArray saved = testutil::ReadText(file);

    for (int y : {0, 2}) {
        SCOPED_TRACE(y);
        const QPoint border(title.x(), y);
        QTest::mousePress(picker->Viewport(), Qt::LeftButton, {}, border);
        QApplication::processEvents();
        EXPECT_TRUE(RashodGridClass().SplitterPanel()) << "the border is taken";
        QWidget* grabber = QWidget::mouseGrabber();
        QTest::mouseRelease(grabber ? grabber : picker->Viewport(), Qt::LeftButton, {},
                            grabber ? QPoint(1, 1) : border);
        QApplication::processEvents();
        EXPECT_EQ(RowFields(kinds.Table.get(), 1), before);
        EXPECT_EQ(testutil::ReadText(file), saved);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    }

    QTest::mouseClick(picker->Viewport(), Qt::LeftButton, {}, title);
    QApplication::processEvents();
    EXPECT_EQ(RowFields(kinds.Table.get(), 1), (QStringList{U(u"Дом"), U(u"свет"), U(u"газ")}));
    EXPECT_NE(testutil::ReadText(file), saved);
}

// The bases page's kind grids keep an empty row under the longest kind,
// after the load and after every return to the page, and a name typed
// there is added with a new empty row under it.
TEST_F(KindPickers, BasesKindGridsKeepTheirInputRow)
{
    PageKey(Qt::Key_F7);
    ClickTab(Main()->TabBase, 0);
    TDrawGrid* grid = Main()->BaseVidRashodGrid;
    TDataVidGrid& kinds = My().VidRashodView;
    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        EXPECT_EQ(grid->ColCount(), 2);
        EXPECT_EQ(grid->RowCount(), 4) << "title, two names, the input row";
        EXPECT_TRUE(GeneralClass().CellText(grid->Tag(), 0, false, 3).isEmpty());
        PageKey(Qt::Key_F2);
        PageKey(Qt::Key_F7);
    }
    // The income grid the same.
    ClickTab(Main()->TabBase, 1);
    EXPECT_EQ(GridOf(My().VidDohodView.Grid)->RowCount(), 4);
    ClickTab(Main()->TabBase, 0);

    grid->SetFocus();
    GeneralUi().SelectCell(grid, 3, 0);
    QApplication::processEvents();
    Type(U(u"мёд"));
    ASSERT_EQ(Focused(), MyTypeUi().TextEdit.data());
    Key(Qt::Key_Return);
    EXPECT_EQ(RowFields(kinds.Table.get(), 0), (QStringList{U(u"Еда"), U(u"сыр"), U(u"хлеб"), U(u"мёд")}));
    EXPECT_EQ(grid->RowCount(), 5);
}

// The Sort menu sorts the table on show: on the kind tabs of the bases page
// there is none, so the menu is off there; it comes back with a table.
TEST_F(KindPickers, TheSortMenuIsOffOnTheKindTabs)
{
    QAction* sort = SortMenu()->menuAction();
    const auto usable = [sort] { return sort->isVisible() && sort->isEnabled(); };
    PageKey(Qt::Key_F7);
    for (int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        ClickTab(Main()->TabBase, tab);
        EXPECT_FALSE(usable());
    }
    ClickTab(Main()->TabBase, 2);
    EXPECT_TRUE(usable());
    ClickTab(Main()->TabBase, 0);
    EXPECT_FALSE(usable());

    PageKey(Qt::Key_F2);
    ASSERT_TRUE(usable());
    Q_EMIT SortMenu()->aboutToShow();  // as when it opens
    const QList<QAction*> items = SortMenu()->actions();
    ASSERT_EQ(items.size(), My().RashodView.Captions.size() + 2);
    EXPECT_EQ(items[0]->text(), My().RashodView.Captions[0]);
}

// Deleting the debt whose repayments are on show puts the repayments of the
// debt now current beside the table, and none once no debt is left.
TEST_F(KindPickers, DeletingADebtShowsTheRepaymentsOfTheNextOne)
{
    PageKey(Qt::Key_F4);
    TDrawGrid* debts = Main()->DolgGrid;
    TDrawGrid* repayments = Main()->VozvratDolgGrid;
    TLabelW* caption = Main()->VozvratDolgLabel;
    debts->SetFocus();
    GeneralUi().SelectCell(debts, 1, 0);
    QApplication::processEvents();
    ASSERT_TRUE(caption->TextW().contains(U(u"Петр")));
    ASSERT_EQ(repayments->RowCount(), 4) << "two repayments and the input row";

    boxes.AnswerYes();
    Key(Qt::Key_Delete);
    ASSERT_EQ(FindRow(My().DolgView, 3, U(u"Петр")), -1);
    EXPECT_FALSE(caption->TextW().contains(U(u"Петр")));
    EXPECT_TRUE(caption->TextW().contains(U(u"Анна")));
    const TDataGrid* shown = My().RepaymentView(My().RepaymentShown);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Grid, My().VozvratDolgGrid);
    EXPECT_EQ(DolgClass().RepaymentCellText(*shown, 1, 1), U(u"20"));
    EXPECT_EQ(repayments->RowCount(), 3);

    boxes.AnswerYes();
    debts->SetFocus();
    GeneralUi().SelectCell(debts, 1, 0);
    Key(Qt::Key_Delete);
    ASSERT_EQ(FindRow(My().DolgView, 3, U(u"Анна")), -1);
    EXPECT_EQ(caption->TextW(), U(u"  Возврат долга"));
    shown = My().RepaymentView(My().RepaymentShown);
    EXPECT_TRUE(!shown || DolgClass().RepaymentCellText(*shown, 1, 1).isEmpty());
    EXPECT_LE(repayments->RowCount(), 2);
}
