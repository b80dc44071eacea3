// Whole scenarios as a household goes through them, in the running program:
// the log-in and the close with every file written, the filter presets on a
// fixed clock, the custom filter, sorting, the users' rights, the
// calculator, a backup restored over changed rows, and a debt repaid from
// two purses. Each checks what the user sees or finds on disk.

#include "SessionFixture.h"

#include "ArhiveUnit.h"
#include "CalcUnit.h"
#include "CellCommit.h"
#include "DolgUnit.h"
#include "GeneralUnit.h"
#include "FilterFormUnit.h"
#include "GeneralUnitUi.h"
#include "ItogiUnit.h"
#include "MainMenuUnit.h"
#include "MyTypeUi.h"
#include "OperationsWithNumbers_Unit.h"

#include "LabelW.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <random>

using namespace sessiontest;

namespace {

// Turns a calendar day into the day count the program's today source returns: whole days from the
// fixed epoch day written here. The epoch day itself gives 0, the day after it gives 1, and
// earlier days give negative counts.
double Serial(int y, int m, int d)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

// The program's "today", set per test.
double gToday = 0;
// A plain function rather than a lambda, so that it can be passed to SetTodaySource as a function
// pointer. It reads the global so that SetToday can move the clock without installing a new
// source.
double FixedToday()
{
    return gToday;
}

// Each test starts from the base that WriteBase leaves on disk. A test may swap in a fixed clock,
// and TearDown puts the program's own clock back.
class Scenarios : public SessionTest {
protected:
    // The today source that was in place before this test's first SetToday. It stays null until
    // then, so TearDown restores a source only when a test changed the clock.
    TTodaySource FOldToday = nullptr;

    void SetUp() override
    {
        SessionTest::SetUp();
        // The base is written after the session fixture is set up. Tests that replace a table with
        // WriteTable do so before StartActive, so that the program reads their rows instead.
        WriteBase();
    }
    void TearDown() override
    {
        SessionTest::TearDown();
        // The original clock is restored only after the session is torn down, so the program keeps
        // the fixed day for as long as it runs.
        if (FOldToday)
            SetTodaySource(FOldToday);
    }
    void SetToday(int y, int m, int d)
    {
        gToday = Serial(y, m, d);
        // SetTodaySource hands back the source it replaced.
        TTodaySource old = SetTodaySource(&FixedToday);
        // Only the first replaced source is kept. A second SetToday gets FixedToday back as the
        // old source, and storing that would leave the fixed clock in place after the test.
        if (!FOldToday)
            FOldToday = old;
    }
    // The action at position index in the top-level menu numbered menu. QList::value returns null
    // for an index past the end, so a missing item gives a null pointer rather than an
    // out-of-range read.
    QAction* Item(int menu, int index) const { return Main()->TopMenus[size_t(menu)]->actions().value(index); }
    // One column of the rows the grid shows, top to bottom, without the
    // input row (always the table's last).
    static QStringList Column(const TDataGrid& view, int col)
    {
        // Grid row 0 is the title row, so reading starts at grid row 1. TableRowOf maps each shown
        // row through the current filter and sort. Example: three stored rows plus the input row
        // give RowCount 4 and input 3, so only table rows 0 to 2 are collected, in the order the
        // grid shows them.
        QStringList texts;
        const int32_t input = view.Table->RowCount() - 1;
        for (int row = 1; row < view.GridRowCount(); ++row) {
            const int32_t tableRow = view.TableRowOf(row);
            if (tableRow >= 0 && tableRow < input)
                texts << ReadField(view.Table.get(), tableRow, col);
        }
        return texts;
    }
    // The label above the grid. The filter presets append their name to it, which the filter tests
    // check.
    QString Caption() const { return Main()->NameGridLabel->TextW(); }
    QString FilterTotal() const
    {
        // The totals grid that appears only while a filter is active.
        TDrawGrid* grid = MyTypeUi().FilterItogiGrid;
        // Reads column 1 of that grid's last row. It gives an empty string when the grid is
        // missing or hidden, so a test expecting a total fails if the filter panel is not shown.
        return grid && grid->isVisible() ? ItogiObject().FilterCellText(1, grid->RowCount() - 1) : QString();
    }
    // Runs f once up() names the window that opened (modal: the loop is its own).
    template <class Up, class F>
    void WhileUp(Up up, F f)
    {
        // The zero-delay timer runs only once an event loop spins, which is the modal loop opened
        // by the action that follows. WhileUp must therefore be called before that action; the
        // action's call returns only after f has closed the window.
        QTimer::singleShot(0, Main(), [up, f] {
            QWidget* w = nullptr;
            (void)QTest::qWaitFor([&] { return (w = up()) != nullptr; }, 3000);
            // Runs inside the modal window's own loop, so key clicks sent here reach the dialog
            // while it is open.
            f(w);
        });
    }
    static QList<QStringList> Rows(const TMemTable* table)
    {
        // Every row, the input row included. The number of fields is taken per row, so rows of
        // different lengths are copied as they are. A null table gives an empty list.
        QList<QStringList> rows;
        for (int32_t i = 0; table && i < table->RowCount(); ++i) {
            QStringList fields;
            for (int32_t f = 0; f < ReadFieldCount(table->GetRow(i)); ++f)
                fields << ReadField(table, i, f);
            rows << fields;
        }
        return rows;
    }
    // Every table the program holds for the base, repayments included.
    QMap<QString, QList<QStringList>> Tables() const
    {
        // A snapshot keyed by short names. Comparing two snapshots compares every cell of every
        // table, so any change in any table makes them unequal.
        QMap<QString, QList<QStringList>> tables;
        tables[U(u"rashod")] = Rows(My().RashodView.Table.get());
        tables[U(u"dohod")] = Rows(My().DohodView.Table.get());
        tables[U(u"dolg")] = Rows(My().DolgView.Table.get());
        tables[U(u"purse")] = Rows(My().PurseTable());
        tables[U(u"vidrashod")] = Rows(My().VidRashodView.Table.get());
        for (int i = 0; i < My().DolgView.Table->RowCount(); ++i) {
            // Field 9 of a debt row holds the index of its repayment table, for example "0" for
            // the table stored as Debt/debt0. Only debts whose repayment view exists add an entry.
            const int index = ReadField(My().DolgView.Table.get(), i, 9).toInt();
            if (TDataGrid* pay = My().RepaymentView(index))
                tables[U(u"debt") + QString::number(index)] = Rows(pay->Table.get());
        }
        return tables;
    }
};

TEST_F(Scenarios, LogInShowsTheRowsByDateAndF10WithYesWritesEveryFile)
{
    // The base from SetUp is loaded with its rows shown sorted by date, even though a later test
    // writes them in another order.
    StartActive();
    EXPECT_EQ(Page(), PageRashod);
    EXPECT_EQ(Column(My().RashodView, 0), (QStringList{U(u"01.03.2024"), U(u"03.03.2024"), U(u"05.03.2024")}));
    EXPECT_EQ(Column(My().RashodView, 2), (QStringList{U(u"свет"), U(u"сыр"), U(u"хлеб")}));

    // The queued Yes answers the exit question that F10 raises. Without it the close would wait
    // for an answer.
    boxes.AnswerYes();
    Key(Qt::Key_F10);
    EXPECT_EQ(BoxTexts(), QStringList{U(u"Выйти из программы?")});
    ASSERT_TRUE(session->Terminated());

    // Each table as the row store writes these rows: by date, the user
    // types spelled out, the debt's repayment index, the remainders.
    const QString expected = root.path() + U(u"/expected/");
    const struct {
        const char16_t* file;
        QList<QStringList> rows;
    } tables[] = {
        {u"rashod",
         {{U(u"01.03.2024"), U(u"Дом"), U(u"свет"), U(u"300"), U(u"рубль"), U(u"март"), U(u"Иван")},
          {U(u"03.03.2024"), U(u"Еда"), U(u"сыр"), U(u"2"), U(u"евро"), U(u""), U(u"Иван")},
          {U(u"05.03.2024"), U(u"Еда"), U(u"хлеб"), U(u"40"), U(u"рубль"), U(u""), U(u"Иван")}}},
        {u"dohod", {{U(u"01.03.2024"), U(u"Зарплата"), U(u"5000"), U(u"рубль"), U(u""), U(u"Иван")}}},
        {u"dolg",
         {{U(u"дано в долг"), U(u"01.03.2024"), U(u"01.05.2024"), U(u"Петр"), U(u"500"), U(u"рубль"), U(u""),
           U(u"отображать"), U(u"Иван"), U(u"0")}}},
        {u"Debt/debt0",
         {{U(u"02.03.2024"), U(u"100"), U(u"рубль"), U(u"400")}, {U(u"04.03.2024"), U(u"50"), U(u"рубль"), U(u"350")}}},
        {u"purse", {{U(u"рубль"), U(u"1"), U(u"1000"), U(u"1")}, {U(u"евро"), U(u"90"), U(u"10"), U(u"0")}}},
        {u"vidrashod", {{U(u"Еда"), U(u"сыр"), U(u"хлеб")}, {U(u"Дом"), U(u"свет")}}},  // names sorted
        {u"viddohod", {{U(u"Зарплата")}}},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(U(t.file).toStdString());
        WriteTable(expected + U(t.file), t.rows);
        // On a mismatch, the first row the program actually wrote is printed, joined with '|', to
        // show how the two files differ.
        EXPECT_EQ(testutil::ReadText(Base(U(t.file))), testutil::ReadText(expected + U(t.file)))
            << testutil::N(ReadTable(Base(U(t.file))).value(0).join(u'|')).toStdString();
    }
    // The user type, shown as a word here, is written to the shared users file in that form.
    WriteTable(expected + U(u"user"), {{U(u"Иван"), U(u"Base1"), U(u"Администратор"), U(u"0")}});
    EXPECT_EQ(testutil::ReadText(Shared(U(u"user"))), testutil::ReadText(expected + U(u"user")));
    WriteTable(expected + U(u"baseuser"), {{U(u"Base1")}});
    EXPECT_EQ(testutil::ReadText(Shared(U(u"baseuser"))), testutil::ReadText(expected + U(u"baseuser")));

    // Both settings files parse; the window's place and the last user.
    const QByteArray ini = testutil::RunPython(
        "import configparser,sys\n"
        "for path in sys.stdin.read().split('\\n'):\n"
        "    c=configparser.RawConfigParser(); c.optionxform=str\n"
        "    c.read(path, encoding='utf-8-sig')\n"
        "    print(c.get('MainForm','Width',fallback='-') + ' ' + c.get('User','LastUser',fallback='-'))\n",
        (Base(U(u"Corvello.ini")) + u'\n' + Shared(U(u"Corvello.ini"))).toUtf8());
    // One output line per settings file, in the order given on stdin: the base's file first, then
    // the shared one. Each line holds the Width value and the LastUser value, with '-' where a key
    // is missing. The utf-8-sig encoding lets the parser accept a file with or without a
    // byte-order mark.
    const QStringList lines = QString::fromUtf8(ini).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << ini.toStdString();
    // The base's settings keep the window size, so the stored width must equal the main window's
    // width at close.
    EXPECT_EQ(lines[0].section(u' ', 0, 0).toInt(), Main()->width()) << ini.toStdString();
    // The shared settings have no MainForm width, but they do hold the last user.
    EXPECT_EQ(lines[1], U(u"- Иван")) << ini.toStdString();

    // The automatic copy: a sound archive.
    const QString copy = CopyFolder() + u'/' + TArhiveType::TodayCopyName() + U(u".zip");
    int code = -1;
    // With -t, unzip tests each member and exits with 0 only when all of them are sound. Its
    // "testing: name" lines show which members the copy holds.
    const QByteArray listing = testutil::RunTool(U(u"unzip"), {U(u"-t"), copy}, &code);
    EXPECT_EQ(code, 0) << listing.toStdString();
    for (const char* name : {"rashod", "dolg", "Debt/debt0", "purse", "Corvello.ini", "arviveInfo"})
        EXPECT_TRUE(listing.contains(QByteArray("testing: ") + name)) << name;
}

TEST_F(Scenarios, WeekPresetOnASundayAndAMondayWithItsCaptionTotalAndAPageSwitch)
{
    // The rows are written out of date order and span two weeks, so the preset has to pick the
    // days itself. The euro cheese falls on the Sunday before that week.
    WriteTable(Base(U(u"rashod")),
               {{U(u"05.03.2024"), U(u"Еда"), U(u"хлеб"), U(u"40"), U(u"рубль"), U(u""), U(u"Иван")},
                {U(u"03.03.2024"), U(u"Еда"), U(u"сыр"), U(u"2"), U(u"евро"), U(u""), U(u"Иван")},
                {U(u"04.03.2024"), U(u"Дом"), U(u"газ"), U(u"10"), U(u"рубль"), U(u""), U(u"Иван")},
                {U(u"10.03.2024"), U(u"Еда"), U(u"чай"), U(u"7"), U(u"рубль"), U(u""), U(u"Иван")},
                {U(u"11.03.2024"), U(u"Еда"), U(u"соль"), U(u"3"), U(u"рубль"), U(u""), U(u"Иван")}});
    // The clock is fixed before StartActive, so the program starts on that Sunday.
    SetToday(2024, 3, 10);  // a Sunday
    StartActive();
    const QString plain = U(u"Таблица расходов");
    // The preset's caption is the plain caption plus two spaces and the preset's name.
    const QString weekCaption = plain + U(u"  Фильтр : Текущая неделя");
    const struct {
        int y, m, d;
        QStringList dates;
        const char16_t* total;
    } days[] = {
        // Monday 04.03 to Sunday 10.03; the Sunday before stays out.
        {2024, 3, 10, {U(u"04.03.2024"), U(u"05.03.2024"), U(u"10.03.2024")}, u"57"},
        {2024, 3, 11, {U(u"11.03.2024")}, u"3"},  // a Monday: that day alone
    };
    for (const auto& day : days) {
        SCOPED_TRACE(day.d);
        // The clock moves before the button is clicked, so the preset computes its week from the
        // new day.
        SetToday(day.y, day.m, day.d);
        // Button 2 is the week preset, as its caption check shows. processEvents lets the grid and
        // the totals panel redraw.
        Main()->FilterCheckListBox->Button(2)->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(Caption(), weekCaption);
        EXPECT_EQ(Column(My().RashodView, 0), day.dates);
        EXPECT_EQ(FilterTotal(), U(day.total));
        EXPECT_TRUE(MainMenu()->FilterMenu()->actions()[2]->isChecked());

        // Another page has its own (no) filter; back again the week returns.
        Key(Qt::Key_F3);
        EXPECT_EQ(Caption(), U(u"Таблица доходов"));
        EXPECT_EQ(Main()->FilterCheckListBox->ItemIndex(), 0);
        EXPECT_EQ(Column(My().DohodView, 0), QStringList{U(u"01.03.2024")});
        Key(Qt::Key_F2);
        EXPECT_EQ(Caption(), weekCaption);
        EXPECT_EQ(Main()->FilterCheckListBox->ItemIndex(), 2);
        EXPECT_EQ(Column(My().RashodView, 0), day.dates);
        EXPECT_EQ(FilterTotal(), U(day.total));

        // Button 0 removes the filter: the plain caption returns and all five stored rows are
        // shown.
        Main()->FilterCheckListBox->Button(0)->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(Caption(), plain);
        EXPECT_EQ(Column(My().RashodView, 0).size(), 5);
    }
}

TEST_F(Scenarios, CustomFilterDialogAcceptsItsCriteriaAndCancelShowsEverything)
{
    StartActive();
    const auto run = [this](bool accept) {
        bool shown = false;
        // Polls until the filter form is visible, then fills it or cancels it inside its own modal
        // loop.
        WhileUp([]() -> QWidget* { return FilterForm()->isVisible() ? FilterForm() : nullptr; },
                [&, accept](QWidget*) {
            TFilterForm* form = FilterForm();
            // Recorded here and checked after the dialog closes, because expectations raised
            // inside the nested loop are awkward to follow.
            shown = form->IsModal();
            if (accept) {
                // The criteria: dates from the 1st to the 31st, sums from 1 to 100, and the type
                // "еда". Only the cheese (2) and the bread (40) meet all of them; the light is a
                // Дом row and costs 300.
                form->DateS->SetDate(QDate(2024, 3, 1));
                form->DateDo->SetDate(QDate(2024, 3, 31));
                form->SumEditS->setText(U(u"1"));
                form->SumEditDo->setText(U(u"100"));
                form->VidEdit->setText(U(u"еда"));  // case does not matter, the whole text does
                form->OkButton->click();
            } else {
                form->CancelButtonF->click();
            }
        });
        // The radio item first; once it is chosen, the menu's item opens the dialog again.
        if (Main()->FilterCheckListBox->ItemIndex() != 6)
            Main()->FilterCheckListBox->Button(6)->click();
        else
            MainMenu()->FilterMenu()->actions()[6]->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown);
        EXPECT_FALSE(FilterForm()->isVisible());
    };

    run(true);
    EXPECT_EQ(Column(My().RashodView, 2), (QStringList{U(u"сыр"), U(u"хлеб")})) << "свет is Дом";
    // The euro row counts at the euro purse's rate of 90 from the base, so the total is in
    // roubles.
    EXPECT_EQ(FilterTotal(), U(u"220")) << "2 x 90 + 40";
    EXPECT_EQ(Caption(), U(u"Таблица расходов  Фильтр : Настраиваемый"));
    EXPECT_EQ(Main()->FilterCheckListBox->ItemIndex(), 6);
    EXPECT_EQ(My().RashodView.FilterMode, 6);

    // Cancel turns the custom filter off altogether: mode 0, radio item 0, and the no-filter
    // label.
    run(false);
    EXPECT_EQ(Column(My().RashodView, 2), (QStringList{U(u"свет"), U(u"сыр"), U(u"хлеб")}));
    EXPECT_EQ(My().RashodView.FilterMode, 0);
    EXPECT_EQ(Main()->FilterCheckListBox->ItemIndex(), 0);
    EXPECT_TRUE(MyTypeUi().NoFilterLabel->isVisible());
    EXPECT_EQ(ReadTable(Base(U(u"rashod"))).size(), 3) << "a filter changes nothing stored";
}

TEST_F(Scenarios, SortingByTitleClicksAndByTheSortMenu)
{
    StartActive();
    TDataGrid& view = My().RashodView;
    TDrawGrid* grid = Main()->RashodGrid;
    QMenu* sortMenu = Main()->TopMenus[3];
    // Clicks the title cell of column col in the grid's viewport.
    const auto clickTitle = [grid](int col) {
        QTest::mouseClick(grid->Viewport(), Qt::LeftButton, {}, grid->CellRect(col, 0).center());
        // Waiting longer than the double-click interval keeps two clicks on the same title from
        // counting as one double click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);  // the next is a click of its own
    };
    const auto menuChecks = [sortMenu] {
        // The sort menu sets its check marks when it is about to show, so the signal is emitted by
        // hand before the marks are read.
        Q_EMIT sortMenu->aboutToShow();
        QString s;
        for (const QAction* a : sortMenu->actions())
            s += a->isSeparator() ? u' ' : (a->isChecked() ? u'1' : u'0');
        return s;
    };
    const QStringList up = {U(u"2"), U(u"40"), U(u"300")};
    const QStringList down = {U(u"300"), U(u"40"), U(u"2")};

    clickTitle(3);
    // The amounts are sorted as numbers, not as text: 2, 40, 300.
    EXPECT_EQ(Column(view, 3), up);
    EXPECT_EQ(view.SortColumn, 3);
    EXPECT_EQ(menuChecks(), U(u"0001000 0"));
    // A second click on the same title keeps the column and checks the reverse item.
    clickTitle(3);
    EXPECT_EQ(Column(view, 3), down);
    EXPECT_EQ(menuChecks(), U(u"0001000 1"));

    // The menu: by date, then reversed.
    sortMenu->actions()[0]->trigger();
    EXPECT_EQ(Column(view, 0), (QStringList{U(u"01.03.2024"), U(u"03.03.2024"), U(u"05.03.2024")}));
    EXPECT_EQ(menuChecks(), U(u"1000000 0"));
    sortMenu->actions().last()->trigger();
    EXPECT_EQ(Column(view, 0), (QStringList{U(u"05.03.2024"), U(u"03.03.2024"), U(u"01.03.2024")}));
    EXPECT_EQ(menuChecks(), U(u"1000000 1"));
    // Reversing the date sort carries the amounts along with their rows: 05.03 has 40, 03.03 has
    // 2, 01.03 has 300.
    EXPECT_EQ(Column(view, 3), (QStringList{U(u"40"), U(u"2"), U(u"300")}));
    // The grid's last row still maps to the empty input row, whatever the sort.
    EXPECT_EQ(ReadField(view.Table.get(), view.TableRowOf(view.GridRowCount() - 1), 2), QString())
        << "the input row stays last";
}

TEST_F(Scenarios, UsersTabKeepsAnAdministratorAndRefusesAnOrdinaryUser)
{
    // The user type is stored as "1" or "0" here and shown as a word on the users tab.
    WriteTable(Shared(U(u"user")), {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")},
                                    {U(u"Петр"), U(u"Base1"), U(u"0"), U(u"0")}});
    StartActive();
    // F7 shows the page whose tab bar holds the users tab, at index 3.
    Key(Qt::Key_F7);
    MyTypeUi().TabBase->TabBar()->setCurrentIndex(3);
    QCoreApplication::processEvents();
    TDataGrid& users = My().UserView;
    TDrawGrid* grid = GridOf(users.Grid);
    ASSERT_TRUE(grid && grid->isVisible());
    // Grid row 1 is the first user, Иван, the only administrator.
    ASSERT_EQ(ReadField(users.RowOf(1), 0), U(u"Иван"));

    // The type chosen as a user does it: Enter on the cell opens the choice
    // box with its list dropped, an arrow key moves to the other type, Enter
    // takes it.
    const auto chooseType = [grid](int row, Qt::Key arrow) {
        grid->setFocus();
        GeneralUi().SelectCell(grid, row, 2);
        QTest::keyClick(grid, Qt::Key_Return);
        QCoreApplication::processEvents();
        // Enter on the type cell opens an editor, which takes the focus. If the focus is still on
        // the grid, no editor opened and the function reports false.
        QWidget* box = QApplication::focusWidget();
        if (!box || box == grid)
            return false;
        // The arrow moves the dropped list to the other type, and Enter commits the choice to the
        // cell.
        QTest::keyClick(box, arrow);
        QTest::keyClick(box, Qt::Key_Return);
        QCoreApplication::processEvents();
        return true;
    };

    // The only administrator demotes himself: refused, the type stays.
    EXPECT_TRUE(chooseType(1, Qt::Key_Down)) << "the choice box opens";
    EXPECT_EQ(BoxTexts(), QStringList{U(u"Должен остаться хотя бы один администратор!")});
    // The refusal is an error box, not just a warning, and the cell keeps its old type.
    EXPECT_EQ(boxes.Records().back().Kind, mtError);
    EXPECT_EQ(ReadField(users.RowOf(1), 2), U(u"Администратор"));
    EXPECT_TRUE(My().Administrator);
    // The delete button stays enabled while the current user is still an administrator.
    EXPECT_TRUE(Main()->DeleteButton->isEnabled());

    // With Петр made an administrator, Иван may step down and loses his rights.
    boxes.Clear();
    // Up from the ordinary type reaches Администратор. With two administrators, Иван may step
    // down.
    chooseType(2, Qt::Key_Up);
    EXPECT_EQ(ReadField(users.RowOf(2), 2), U(u"Администратор"));
    chooseType(1, Qt::Key_Down);
    EXPECT_EQ(ReadField(users.RowOf(1), 2), U(u"Обычный пользователь"));
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
    // The change applies to the logged-in user at once: his administrator flag and the base-user
    // button go.
    EXPECT_FALSE(My().Administrator);
    EXPECT_FALSE(Main()->BaseUserButton->isEnabled());

    // Now an ordinary user typing on the users grid: a beep and the refusal.
    beeps.Clear();
    grid->setFocus();
    GeneralUi().SelectCell(grid, 2, 0);
    // Any key typed on the users grid by an ordinary user is refused: one beep, one box, and the
    // cell unchanged.
    QTest::keyClick(grid, Qt::Key_A);
    QCoreApplication::processEvents();
    EXPECT_EQ(beeps.Count(), 1);
    EXPECT_EQ(BoxTexts(), QStringList{U(u"У Вас отсутствуют права администратора!")});
    EXPECT_EQ(ReadField(users.RowOf(2), 0), U(u"Петр"));
}

TEST_F(Scenarios, CalculatorFromF9CountsWhatIsTypedAndEscapeReturns)
{
    StartActive();
    // A flash time of 0 lets each result appear without a delay. It is set back to 100 after F9
    // returns.
    TCalcForm::SetFlashTime(0);
    QStringList seen;
    QPointer<TCalcForm> calcShown;
    // Polls for the active modal widget to be the calculator. A QPointer keeps the form so the
    // test can see after F9 whether it was deleted or only hidden.
    WhileUp([] { return qobject_cast<TCalcForm*>(QApplication::activeModalWidget()); }, [&](QWidget* modal) {
        auto* calc = qobject_cast<TCalcForm*>(modal);
        calcShown = calc;
        if (!calc)
            return;
        (void)QTest::qWaitFor([calc] { return calc->isActiveWindow(); }, 2000);
        QCoreApplication::processEvents();
        const auto type = [calc](const char* keys) {
            for (const char* k = keys; *k; ++k)
                QTest::keyClick(calc->Edit, *k);
        };
        // 12 × 3 gives 36.
        type("12*3=");
        seen << calc->Edit->text();
        // "c" clears the result before the next sum. 2,5 + 1 with the comma as the decimal mark
        // gives 3,5, committed by Enter here instead of "=".
        type("c2,5+1");
        QTest::keyClick(calc->Edit, Qt::Key_Return);
        seen << calc->Edit->text();
        // Division by zero shows ERROR instead of a number.
        type("7/0=");
        seen << calc->Edit->text();
        QTest::keyClick(calc->Edit, Qt::Key_Escape);
    });
    // Blocks until the calculator's modal loop ends, which the Escape inside the callback causes.
    Key(Qt::Key_F9);
    TCalcForm::SetFlashTime(100);
    EXPECT_EQ(seen, (QStringList{U(u"36"), U(u"3,5"), U(u"ERROR")}));
    ASSERT_TRUE(calcShown);
    EXPECT_FALSE(calcShown->isVisible());
    // After Escape, no modal window is left and the main window is enabled again.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(Main()->isEnabled());
    EXPECT_TRUE(BoxTexts().isEmpty());
}

TEST_F(Scenarios, BackupThenChangesThenRestoreBringsEveryTableAndRepaymentBack)
{
    StartActive();
    const QString archive = root.path() + U(u"/home/backup.zip");
    // Queues the path the next file dialog returns. Item 5 of the first menu writes the backup to
    // it.
    dialogs.Choose(archive);
    Item(0, 5)->trigger();
    ASSERT_TRUE(QFileInfo::exists(archive)) << BoxTexts().join(u'|').toStdString();
    int code = -1;
    // -tq tests the archive quietly and reports only the exit code.
    testutil::RunTool(U(u"unzip"), {U(u"-tq"), archive}, &code);
    EXPECT_EQ(code, 0);
    const auto before = Tables();
    // The snapshot holds every row including the input row, which is why the debt's two repayments
    // count as three.
    ASSERT_EQ(before.value(U(u"debt0")).size(), 3) << "two repayments and the input row";

    // Changes: an expense deleted (its money back in the purse), then the
    // debt itself with its repayments.
    Main()->RashodGrid->setFocus();
    // Grid row 3 is the third expense by date, the bread paid in roubles. Deleting it gives its
    // amount back to the purse, which is why the purse table changes too.
    GeneralUi().SelectCell(Main()->RashodGrid, 3, 0);
    boxes.AnswerYes();
    Main()->DeleteButton->click();
    Key(Qt::Key_F4);
    Main()->DolgGrid->setFocus();
    // On the debts page, row 1 is the only debt. Deleting it also drops its repayment view from
    // the snapshot.
    GeneralUi().SelectCell(Main()->DolgGrid, 1, 0);
    boxes.AnswerYes();
    Main()->DeleteButton->click();
    const auto changed = Tables();
    ASSERT_NE(changed.value(U(u"rashod")), before.value(U(u"rashod")));
    ASSERT_NE(changed.value(U(u"purse")), before.value(U(u"purse")));
    ASSERT_NE(changed.value(U(u"dolg")), before.value(U(u"dolg")));

    boxes.Clear();
    dialogs.Choose(archive);
    // The two answers are used in order: the first is for the replace question, the second for the
    // notice that the current base is destroyed.
    boxes.AnswerYes();  // "Заменить текущую базу архивной?"
    boxes.AnswerYes();  // destroyed and replaced: go on
    Item(0, 6)->trigger();
    ASSERT_GE(BoxTexts().size(), 3) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(BoxTexts()[0], U(u"Заменить текущую базу архивной?"));
    EXPECT_EQ(BoxTexts().last(), U(u"База заменена"));
    EXPECT_EQ(Page(), PageRashod);
    // The restore brings back every table and the repayment table exactly, the input rows
    // included.
    EXPECT_EQ(Tables(), before);
    EXPECT_EQ(Column(My().RashodView, 2), (QStringList{U(u"свет"), U(u"сыр"), U(u"хлеб")}));

    // And so it stays: the next close writes the restored rows.
    boxes.Clear();
    boxes.AnswerYes();
    CloseMain();
    ASSERT_TRUE(session->Terminated());
    // The close writes the restored tables, not the changed ones.
    EXPECT_EQ(ReadTable(Base(U(u"rashod"))).size(), 3);
    EXPECT_EQ(ReadTable(Base(U(u"dolg"))).size(), 1);
    EXPECT_EQ(ReadTable(Base(U(u"Debt/debt0"))).size(), 2);
    // The purse file holds only the two purse rows, so it is compared with the snapshot minus its
    // last row, the input row.
    EXPECT_EQ(ReadTable(Base(U(u"purse"))), before.value(U(u"purse")).mid(0, 2)) << "without the input row";
}

TEST_F(Scenarios, DebtRepaidFromTwoPursesMovesBalancesRemaindersAndItsColour)
{
    // The debt in the base was due on 01.05, so on 01.06 it is a month overdue.
    SetToday(2024, 6, 1);  // a month after the debt was due
    StartActive();
    Key(Qt::Key_F4);
    TDrawGrid* debts = Main()->DolgGrid;
    debts->setFocus();
    GeneralUi().SelectCell(debts, 1, 0);
    // Opens the repayments of the debt in grid row 1. That debt's field 9 is 0, so its repayment
    // view has index 0.
    DolgClass().ShowDebtRepayments(1, debts);
    QCoreApplication::processEvents();
    TDataGrid* pay = My().RepaymentView(0);
    ASSERT_TRUE(pay && pay->Table);
    // The balance field of the purse table's row purse: row 0 is the rouble purse, row 1 the euro
    // purse.
    const auto balance = [this](int purse) { return ReadField(My().PurseTable(), purse, PurseBalanceField); };
    const auto remainders = [pay] {
        QStringList r;
        // Field 3 of every row except the last, the input row. Field 3 is the debt still owed
        // after each repayment.
        for (int32_t i = 0; i + 1 < pay->Table->RowCount(); ++i)
            r << ReadField(pay->Table.get(), i, 3);
        return r;
    };
    // The text colour of the debt's name, away from the selection, from the
    // darkest pixel of its glyphs: "red", "grey" or "black".
    const auto nameColour = [debts]() -> QString {
        QCoreApplication::processEvents();
        // The rendered grid, grabbed so the text colour can be read from its pixels.
        const QImage shot = debts->Viewport()->grab().toImage();
        // Column 3 of row 1 holds the debt's name. Shrinking the rectangle by one pixel leaves out
        // the grid lines around the cell.
        const QRect cell = debts->CellRect(3, 1).adjusted(1, 1, -1, -1);
        QColor darkest(Qt::white);
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (QColor c = shot.pixelColor(x, y); c.lightness() < darkest.lightness())
                    darkest = c;
        const int r = darkest.red(), g = darkest.green(), b = darkest.blue();
        // Strong red with little green and blue counts as red.
        if (r > 0xC0 && g < 0x80 && b < 0x80)
            return U(u"red");
        if (std::abs(r - g) < 16 && std::abs(g - b) < 16)
            return r > 0x60 && r < 0xB0 ? U(u"grey") : r <= 0x60 ? U(u"black") : U(u"none");
        return darkest.name();
    };
    EXPECT_EQ(remainders(), (QStringList{U(u"400"), U(u"350")}));
    EXPECT_EQ(nameColour(), U(u"red")) << "overdue and not repaid";

    // A repayment of 2 euros (180 roubles) into the euro purse, then the
    // rest in roubles, each entered through the commits the editors use.
    Main()->VozvratDolgGrid->setFocus();
    // The date through the date commit; the amount typed on the cell and
    // the purse picked from the dropped list by keys, as a user does.
    TDrawGrid* payGrid = Main()->VozvratDolgGrid;
    const auto repay = [&](const QString& date, const QString& amount, const QString& purse) {
        // The grid's row 0 is the title row, so the table's input row, the last at RowCount - 1,
        // is shown at grid row RowCount.
        const int row = pay->Table->RowCount();  // the input row's grid row
        payGrid->setFocus();
        QCoreApplication::processEvents();
        GeneralUi().SelectCell(payGrid, row, 0);
        // The date goes straight through the date commit.
        CellCommit().CommitDate(TagVozvrat, 0, row, date);
        GeneralUi().SelectCell(payGrid, row, 1);
        for (QChar c : amount)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        payGrid->setFocus();
        GeneralUi().SelectCell(payGrid, row, 2);
        QTest::keyClick(payGrid, Qt::Key_Return);
        QCoreApplication::processEvents();
        // Enter on the purse cell drops the list, and the focus goes to the popup's list widget.
        QWidget* list = QApplication::focusWidget();
        QComboBox* box = nullptr;
        // Walks up from that widget's parents to find the combo box that owns the list.
        for (QWidget* w = list; w && !box; w = w->parentWidget())
            box = qobject_cast<QComboBox*>(w);
        ASSERT_TRUE(box) << "the purse list drops";
        const int target = box->findText(purse);
        ASSERT_GE(target, 0);
        // Steps one arrow at a time from the current index to the purse wanted, then Enter takes
        // it.
        for (int i = box->currentIndex(); i != target; i += target > i ? 1 : -1)
            QTest::keyClick(list, target > i ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    repay(U(u"10.03.2024"), U(u"2"), U(u"евро"));
    // 2 euros at the rate of 90 are 180 roubles, so 350 - 180 = 170 is still owed.
    EXPECT_EQ(remainders(), (QStringList{U(u"400"), U(u"350"), U(u"170")}));
    // The euro purse goes from 10 to 12 because the repayment of a lent debt comes in. The rouble
    // purse stays at 1000.
    EXPECT_EQ(balance(1), U(u"12")) << "a lent debt's repayment comes into its purse";
    EXPECT_EQ(balance(0), U(u"1000"));
    // Part of the debt is still owed, so the name stays red.
    EXPECT_EQ(nameColour(), U(u"red"));

    repay(U(u"11.03.2024"), U(u"170"), U(u"рубль"));
    EXPECT_EQ(remainders(), (QStringList{U(u"400"), U(u"350"), U(u"170"), U(u"0")}));
    // 1000 + 170 = 1170. The euro balance does not move.
    EXPECT_EQ(balance(0), U(u"1170"));
    EXPECT_EQ(balance(1), U(u"12"));
    // Selects the debt row again and repaints, so the next grab shows the cell in its repaid
    // state.
    GeneralUi().SelectCell(debts, 1, 0);
    debts->update();
    EXPECT_EQ(nameColour(), U(u"grey")) << "repaid";

    // What was entered is what the close writes.
    boxes.Clear();
    boxes.AnswerYes();
    CloseMain();
    ASSERT_TRUE(session->Terminated()) << BoxTexts().join(u'|').toStdString();
    const QList<QStringList> saved = ReadTable(Base(U(u"Debt/debt0")));
    ASSERT_EQ(saved.size(), 4);
    EXPECT_EQ(saved[2], (QStringList{U(u"10.03.2024"), U(u"2"), U(u"евро"), U(u"170")}));
    EXPECT_EQ(saved[3], (QStringList{U(u"11.03.2024"), U(u"170"), U(u"рубль"), U(u"0")}));
    // The euro purse's row on disk keeps the balance that the repayment set.
    EXPECT_EQ(ReadTable(Base(U(u"purse"))).value(1).value(PurseBalanceField), U(u"12"));
}

} // namespace

// The total of all purses, on the totals panel and on the purses tab, is
// rate x balance summed over the purses listed after every change that moves
// a balance or a rate: sums typed, rows deleted, transfers booked, their
// rates edited and deleted, purse rates typed, and restores.
TEST_F(Scenarios, ThePurseTotalShownIsAlwaysTheSumOfTheBalancesListed)
{
    // The backup comes first, so every restore step below has an archive to go back to.
    StartActive();
    const QString archive = root.path() + U(u"/home/backup.zip");
    dialogs.Choose(archive);
    Item(0, 5)->trigger();
    ASSERT_TRUE(QFileInfo::exists(archive)) << BoxTexts().join(u'|').toStdString();

    // Sums rate × balance over the purse rows in which both fields parse as numbers, then rounds
    // to two digits. From the base that gives 1 × 1000 + 90 × 10 = 1900.
    const auto recalculated = [this] {
        long double total = 0;
        const TMemTable* purses = My().PurseTable();
        for (int32_t i = 0; purses && i < purses->RowCount(); ++i) {
            long double rate, balance;
            if (OperationsWithNumbers().ParseNumber(ReadField(purses, i, PurseRateField), rate) &&
                OperationsWithNumbers().ParseNumber(ReadField(purses, i, PurseBalanceField), balance))
                total += rate * balance;
        }
        return FormatGeneral(OperationsWithNumbers().RoundToDigits(2, total));
    };
    // Both places that show the total, joined with '|': the totals panel's text and the purses tab
    // label.
    const auto shown = [] {
        const TLabelW* label = MyTypeUi().PurseTotalLabel;
        return Itogi::PurseTotalsText(1, 1, 2) + u'|' + (label ? label->Caption() : QString());
    };
    const auto expected = [&] {
        // The same recalculated number must appear in both places, with the tab label's fixed
        // wording and the rouble suffix.
        return recalculated() + u'|' + U(u"Общая сумма в кошельке : ") + recalculated() + U(u" (рубль)");
    };

    // A fixed seed makes the 60 steps repeat the same way on every run. A failure names the step
    // and what was done in it.
    std::mt19937 rng(26);
    const QStringList amounts = {U(u"12,5"), U(u"300"), U(u"0,01"), U(u"7777,77"), U(u"45")};
    const QStringList rates = {U(u"90"), U(u"0,6543"), U(u"92,5"), U(u"1,25")};
    const QStringList purses = {U(u"рубль"), U(u"евро")};
    const auto pick = [&rng](const QStringList& from) { return from[qsizetype(rng() % unsigned(from.size()))]; };
    TCellCommit& commit = CellCommit();
    for (int step = 0; step < 60; ++step) {
        TDataGrid& ops = rng() % 2 ? My().RashodView : My().DohodView;
        TDataGrid& transfers = My().TransferView;
        // GridRowCount counts the title row, the data rows and the input row. GridRowCount - 1 is
        // therefore the input row's grid index, and the data rows run from 1 to opsRows - 1.
        const int opsRows = ops.GridRowCount() - 1;  // the input row last
        const int transferRows = transfers.GridRowCount() - 1;
        QString did;
        // rng() % 6 gives only 0 to 5, so the restore in case 6 happens only at steps 20 and 45.
        switch (step == 20 || step == 45 ? 6 : int(rng() % 6)) {
        case 0:
            // A sum can be typed only when at least one data row exists. Otherwise the step does
            // nothing, and the total is still checked.
            if (opsRows < 2)
                break;
            did = U(u"sum typed");
            commit.CommitTyped({ops.Tag, ops.SumCol, 1 + int(rng() % unsigned(opsRows - 1)), pick(amounts), true});
            break;
        case 1:
            // Deletion needs at least two data rows, so a delete never empties the table.
            if (opsRows < 3)
                break;
            did = U(u"row deleted");
            commit.DeleteRow(ops, 1 + int(rng() % unsigned(opsRows - 1)));
            break;
        case 2: {
            did = U(u"transfer booked");
            // The transfer is entered on the input row: date, source purse, the other purse as
            // target, then the amount.
            const int r = transferRows;
            const QString from = pick(purses);
            commit.CommitDate(TagTransfer, 0, r, U(u"10.03.2024"));
            commit.CommitComboChoice(TagTransfer, TransferFromCol, r, from);
            commit.CommitComboChoice(TagTransfer, TransferToCol, r, from == purses[0] ? purses[1] : purses[0]);
            commit.CommitTyped({TagTransfer, TransferAmountCol, r, pick(amounts), true});
            break;
        }
        case 3:
            if (transferRows < 2)
                break;
            did = U(u"transfer rate typed");
            // Either the source or the target rate of a random booked transfer is changed, so the
            // purse balances it moved must be recomputed.
            commit.CommitTyped({TagTransfer, rng() % 2 ? TransferFromRateCol : TransferToRateCol,
                                1 + int(rng() % unsigned(transferRows - 1)), pick(rates), true});
            break;
        case 4:
            if (transferRows < 2)
                break;
            did = U(u"transfer deleted");
            GeneralClass().DeleteTransferRow(transfers, 1 + int(rng() % unsigned(transferRows - 1)), true, false);
            break;
        case 5:
            did = U(u"purse rate typed");
            // Row 2 of the purse grid gets a new rate. This changes that purse's share of the
            // total without moving any balance.
            commit.CommitTyped({TagPurse, PurseRateField, 2, pick(rates), true});
            break;
        case 6:
            did = U(u"restored");
            dialogs.Choose(archive);
            boxes.AnswerYes();  // "Заменить текущую базу архивной?"
            boxes.AnswerYes();
            Item(0, 6)->trigger();
            // The last box must be the notice that the base was replaced. A restore that did not
            // finish would leave the totals check below without a meaning.
            ASSERT_EQ(BoxTexts().value(BoxTexts().size() - 1), U(u"База заменена"))
                << BoxTexts().join(u'|').toStdString();
            break;
        }
        // Lets the labels repaint before both places are read.
        QApplication::processEvents();
        ASSERT_EQ(shown().toStdString(), expected().toStdString()) << "step " << step << ": " << did.toStdString();
    }
}
