// Rules of editing in the running program that show only in what follows an
// edit: the remembered end of a plan period, the date a new row starts with,
// where Enter goes after a choice or a kind name, which row is selected after
// a re-sort, the kind search after a miss, and the users grid's buttons after
// an arrow key.

#include "EditingFixture.h"

#include "GeneralUnitUi.h"
#include "KindPickerUnit.h"
#include "MyTypeUi.h"

#include "LabelW.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

using namespace sessiontest;

namespace {

class EditingRules : public EditingSession {
protected:
    // The base of every session, with what a test adds written over it
    // before the program starts.
    void SetUp() override
    {
        SessionTest::SetUp();
        WriteBase();
        WriteTable(Base(U(u"viddohod")), {{U(u"Виды доходов"), U(u"Зарплата"), U(u"Премия")}});
        WriteTable(Base(U(u"planrashod")), {{U(u"Еда"), U(u"хлеб"), U(u"01.03.2024"), U(u"31.03.2024"), U(u"100"),
                                             U(u"рубль"), U(u""), U(u"Иван")}});
        WriteTable(Base(U(u"plandohod")),
                   {{U(u"Зарплата"), U(u"01.03.2024"), U(u"31.03.2024"), U(u"5000"), U(u"рубль"), U(u""), U(u"Иван")}});
        WriteMore();
        StartActive(startUser);
        QApplication::processEvents();
    }
    virtual void WriteMore() {}
    QString startUser = U(u"Иван");

    // A date chosen in the cell's picker; leaving the picker for the grid commits it.
    void PickDate(TDrawGrid* grid, int col, int row, QDate date)
    {
        grid->SetFocus();
        GeneralUi().SelectCell(grid, row, col);
        QApplication::processEvents();
        Key(Qt::Key_Return);
        TDateTimePicker* picker = MyTypeUi().DateEdit;
        ASSERT_EQ(Focused(), static_cast<QWidget*>(picker)) << "the date picker opens";
        picker->SetDate(date);
        grid->SetFocus();
        QApplication::processEvents();
        ASSERT_FALSE(picker->isVisible());
    }
    // Enter on the name under a kind in the picker beside a table.
    void PickKind(TDrawGrid* table, int row, TDrawGrid* picker, const TDataVidGrid& kinds, const QString& kind,
                  const QString& name)
    {
        table->SetFocus();
        GeneralUi().SelectCell(table, row, 0);
        QApplication::processEvents();
        EnterOnKind(picker, kinds, kind, name);
    }
    // Whatever editor is open goes without writing.
    void CloseEditor(TDrawGrid* grid)
    {
        for (int i = 0; i < 3 && Focused() != grid; ++i)
            Key(Qt::Key_Escape);
        ASSERT_EQ(Focused(), grid);
    }
    void ShowBasesTab(int tab)
    {
        QTest::keyClick(Main(), Qt::Key_F7);
        QApplication::processEvents();
        MyTypeUi().TabBase->TabBar()->setCurrentIndex(tab);
        QApplication::processEvents();
    }
    static bool EditorShown()
    {
        const TMyTypeUi& ui = MyTypeUi();
        for (const QWidget* w :
             {static_cast<const QWidget*>(ui.TextEdit.data()), static_cast<const QWidget*>(ui.NumberEdit.data()),
              static_cast<const QWidget*>(ui.ComboEdit.data()), static_cast<const QWidget*>(ui.DateEdit.data())})
            if (w && w->isVisible())
                return true;
        return false;
    }
};

// A new plan row's period ends where the end last chosen in that plan table
// ended, not a month after its start.
TEST_F(EditingRules, APlanPeriodsEndChosenInTheTableIsTheEndOfTheNextPickedPlan)
{
    Key(Qt::Key_F5);
    ASSERT_EQ(Page(), PagePlan);
    const QDate end = QDate::currentDate().addDays(100);
    const struct {
        int tab;
        TDrawGrid* THestovarForm::*table;
        TDrawGrid* THestovarForm::*picker;
        TDataGrid* view;
        const TDataVidGrid* kinds;
        const char16_t* kind;
        const char16_t* name;
        int endCol;
    } plans[] = {
        {0, &THestovarForm::PlanGrid, &THestovarForm::VidPlanGrid, &My().PlanView, &My().VidRashodView, u"Дом", u"свет",
         3},
        {1, &THestovarForm::PlanDohodGrid, &THestovarForm::VidPlanDohodGrid, &My().PlanDohodView, &My().VidDohodView,
         u"Виды доходов", u"Премия", 2},
    };
    for (const auto& p : plans) {
        SCOPED_TRACE(p.tab);
        Main()->TabPlan->TabBar()->setCurrentIndex(p.tab);
        QApplication::processEvents();
        TDrawGrid* table = Main()->*p.table;
        ASSERT_TRUE(table->isVisible());
        ASSERT_EQ(My().CurrentView(), p.view);
        PickDate(table, p.endCol, 1, end);
        const QString endText = RowOf(*p.view, 1)[p.endCol];
        ASSERT_EQ(endText, end.toString(QStringLiteral("dd.MM.yyyy")));

        const int input = table->RowCount() - 1;
        PickKind(table, input, Main()->*p.picker, *p.kinds, U(p.kind), U(p.name));
        const int row = FindRow(*p.view, p.endCol - 2, U(p.name));
        ASSERT_GT(row, 0);
        const QStringList fields = RowOf(*p.view, row);
        EXPECT_EQ(fields[p.endCol - 1], DateText(TodayDate())) << "the period starts on the default date";
        EXPECT_EQ(fields[p.endCol], endText) << "and ends on the remembered end";
        CloseEditor(table);
    }
}

// Only a date chosen on the input row becomes the date new rows start with.
TEST_F(EditingRules, TheDateOfNewRowsFollowsADateChosenOnTheInputRowOnly)
{
    TDataGrid& view = My().RashodView;
    TDrawGrid* table = Main()->RashodGrid;
    const QString today = DateText(TodayDate());
    // A new row: a kind and a sum typed into the input row; the program adds
    // the next input row.
    const auto addRow = [&](const QString& sum) {
        PickKind(table, table->RowCount() - 1, Main()->VidRashodGrid, My().VidRashodView, U(u"Еда"), U(u"сыр"));
        ASSERT_EQ(Focused(), MyTypeUi().NumberEdit.data()) << "the sum's editor opens";
        Type(sum);
        Key(Qt::Key_Return);
        CloseEditor(table);
    };
    const struct {
        bool inputRow;
        QDate date;
        const char16_t* sum;
        QString newRowsDate;
    } steps[] = {
        {false, QDate(2024, 3, 10), u"11", today},
        {true, QDate(2024, 3, 12), u"12", U(u"12.03.2024")},
        {false, QDate(2024, 3, 20), u"13", U(u"12.03.2024")},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(U(s.sum).toStdString());
        int row = 1;
        if (s.inputRow) {
            row = table->RowCount() - 1;
        } else {
            while (row < table->RowCount() - 1 && RowOf(view, row)[2] != U(u"свет"))
                ++row;
            ASSERT_LT(row, table->RowCount() - 1);
        }
        PickDate(table, 0, row, s.date);
        addRow(U(s.sum));
        EXPECT_EQ(RowOf(view, table->RowCount() - 1)[0], s.newRowsDate) << "the next input row";
    }
}

// Enter in the choice box of the column before the user's stays there; in
// another column it goes on to the next cell and opens its editor.
TEST_F(EditingRules, EnterInTheChoiceBeforeTheUserColumnStaysOnTheCell)
{
    Key(Qt::Key_F4);
    ASSERT_EQ(Page(), PageDolg);
    TDrawGrid* debts = Main()->DolgGrid;
    const TDataGrid& view = My().DolgView;
    ASSERT_EQ(view.LastCol, 8) << "the user column";
    const struct {
        int col;
        int colAfter;
        bool editorAfter;
    } cases[] = {{7, 7, false}, {0, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.col);
        debts->SetFocus();
        GeneralUi().SelectCell(debts, 1, c.col);
        QApplication::processEvents();
        const QString before = RowOf(view, 1)[c.col];
        Key(Qt::Key_Return);
        ASSERT_EQ(MyTypeUi().ComboEdit->isVisible(), true) << "the choice box opens";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(MyTypeUi().ComboEdit->isVisible());
        EXPECT_EQ(RowOf(view, 1)[c.col], before) << "the choice kept";
        EXPECT_EQ(debts->Col(), c.colAfter);
        EXPECT_EQ(debts->Row(), 1);
        EXPECT_EQ(EditorShown(), c.editorAfter);
        CloseEditor(debts);
    }
}

class EditingRulesTwins : public EditingRules {
protected:
    // Rows that share a date and differ in one field only, and rows a day
    // later that become their twins once their date is changed.
    void WriteMore() override
    {
        const auto row = [](const char16_t* date, const char16_t* name, const char16_t* sum, const char16_t* comment,
                            const char16_t* user) {
            return QStringList{U(date), U(u"Дом"), U(name), U(sum), U(u"рубль"), U(comment), U(user)};
        };
        WriteTable(Base(U(u"rashod")),
                   {row(u"05.03.2024", u"свет", u"300", u"", u"Иван"), row(u"05.03.2024", u"газ", u"50", u"", u"Петр"),
                    row(u"05.03.2024", u"вода", u"70", u"март", u"Иван"),
                    row(u"06.03.2024", u"свет", u"301", u"", u"Иван"), row(u"06.03.2024", u"газ", u"50", u"", u"Иван"),
                    row(u"06.03.2024", u"вода", u"70", u"апрель", u"Иван")});
    }
};

// After a date changes, the row selected is the edited row itself, not the
// first row of that date that looks like it.
TEST_F(EditingRulesTwins, TheEditedRowIsSelectedAgainAmongRowsOfTheSameDate)
{
    TDataGrid& view = My().RashodView;
    TDrawGrid* table = Main()->RashodGrid;
    ASSERT_EQ(view.SortColumn, view.DateCol);
    const struct {
        const char* differs;
        const char16_t* name;
        const char16_t* sum;
        const char16_t* comment;
    } cases[] = {
        {"the sum", u"свет", u"301", u""},
        {"the user", u"газ", u"50", u""},
        {"the comment", u"вода", u"70", u"апрель"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.differs);
        int row = 1;
        while (row < table->RowCount() - 1 &&
               !(RowOf(view, row)[0] == U(u"06.03.2024") && RowOf(view, row)[2] == U(c.name)))
            ++row;
        ASSERT_LT(row, table->RowCount() - 1);
        const QStringList edited = RowOf(view, row);
        PickDate(table, 0, row, QDate(2024, 3, 5));
        QStringList expected = edited;
        expected[0] = U(u"05.03.2024");
        EXPECT_EQ(RowOf(view, table->Row()), expected);
        EXPECT_EQ(table->Col(), 0);
    }
}

class EditingRulesLongKind : public EditingRules {
protected:
    // A kind with more names than its column shows: a match far down scrolls.
    void WriteMore() override
    {
        QStringList food{U(u"Еда")};
        for (int i = 0; i < 60; ++i)
            food << U(u"булка") + QString::number(100 + i);
        food << U(u"яблоко");
        WriteTable(Base(U(u"vidrashod")), {food, {U(u"Дом"), U(u"свет")}});
    }
};

// A character that matches no name sends the search back to the first name
// at the top of the kind, without its hint and its mark.
TEST_F(EditingRulesLongKind, AKeyThatMatchesNothingSendsTheKindSearchBackToTheTop)
{
    TDrawGrid* picker = Main()->VidRashodGrid;
    const QPoint apple = KindCell(My().VidRashodView, U(u"Еда"), U(u"яблоко"));
    ASSERT_GE(apple.x(), 0);
    picker->SetFocus();
    QApplication::processEvents();
    picker->SetCol(apple.x());
    picker->SetRow(1);
    Type(U(u"я"));
    ASSERT_EQ(picker->Row(), KindCell(My().VidRashodView, U(u"Еда"), U(u"яблоко")).y()) << "the match is selected";
    ASSERT_GT(picker->TopRow(), 1) << "and scrolled to";
    ASSERT_TRUE(KindPickerClass().HintLabel() && KindPickerClass().HintLabel()->isVisible());
    ASSERT_TRUE(My().KindSearchActive);

    Type(U(u"ж"));  // nothing starts with "яж"
    EXPECT_EQ(KindPickerClass().TypeAhead().Prefix, U(u"я")) << "the character goes";
    EXPECT_EQ(KindPickerClass().TypeAhead().Found, QPoint(-1, -1));
    EXPECT_EQ(My().KindSearchCell, QPoint(-1, -1)) << "no name is marked";
    EXPECT_EQ(picker->Row(), 1);
    EXPECT_EQ(picker->Col(), apple.x());
    EXPECT_EQ(picker->TopRow(), 1);
    EXPECT_FALSE(KindPickerClass().HintLabel()->isVisible());
}

// Enter in the editor of a kind's name on the bases page writes the name
// and stays on its cell: no editor opens on the next one.
TEST_F(EditingRules, EnterInAKindNamesEditorStaysOnItsCell)
{
    const struct {
        int tab;
        TDrawGrid* THestovarForm::*grid;
        const TDataVidGrid* kinds;
        const char16_t* kind;
        const char16_t* name;
    } cases[] = {
        {0, &THestovarForm::BaseVidRashodGrid, &My().VidRashodView, u"Еда", u"хлеб"},
        {1, &THestovarForm::BaseVidDohodGrid, &My().VidDohodView, u"Виды доходов", u"Зарплата"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        ShowBasesTab(c.tab);
        TDrawGrid* grid = Main()->*c.grid;
        ASSERT_TRUE(grid->isVisible());
        const QPoint cell = KindCell(*c.kinds, U(c.kind), U(c.name));
        ASSERT_GE(cell.x(), 0);
        grid->SetFocus();
        QApplication::processEvents();
        grid->SetCol(cell.x());
        grid->SetRow(cell.y());
        Key(Qt::Key_Return);
        ASSERT_EQ(Focused(), MyTypeUi().TextEdit.data());
        MyTypeUi().TextEdit->selectAll();
        Type(U(u"новое"));
        Key(Qt::Key_Return);
        EXPECT_EQ(ReadField(c.kinds->Table.get(), cell.x(), cell.y()), U(u"новое"));
        EXPECT_EQ(grid->Col(), cell.x());
        EXPECT_EQ(grid->Row(), cell.y());
        EXPECT_FALSE(EditorShown());
        EXPECT_EQ(Focused(), grid);
    }
}

// The users grid: the password may be changed on one's own row only; an
// arrow out of an editor leaves "Сменить пароль" off after Down and after
// Up from below the first row, even onto one's own row.
class EditingRulesUsers : public EditingRules {
protected:
    QStringList order;
    void WriteMore() override
    {
        QList<QStringList> users;
        for (const QString& name : order)
            users << QStringList{name, U(u"Base1"), name == U(u"Иван") ? U(u"1") : U(u"0"), U(u"0")};
        WriteTable(Shared(U(u"user")), users);
    }
    // Enter on a user's name, then an arrow key in its editor; the state
    // of "Сменить пароль" afterwards.
    bool PasswordAfter(int row, Qt::Key arrow, int rowAfter)
    {
        TDrawGrid* grid = GridOf(My().UserView.Grid);
        grid->SetFocus();
        GeneralUi().SelectCell(grid, row, 0);
        QApplication::processEvents();
        Key(Qt::Key_Return);
        EXPECT_EQ(Focused(), MyTypeUi().TextEdit.data()) << "the name's editor opens";
        Key(arrow);
        EXPECT_FALSE(MyTypeUi().TextEdit->isVisible());
        EXPECT_EQ(grid->Row(), rowAfter);
        EXPECT_TRUE(Main()->PravkaButton->isEnabled()) << "an administrator may edit every row";
        return Main()->ParolButton->isEnabled();
    }
    void CheckOrder()
    {
        ShowBasesTab(3);
        ASSERT_TRUE(GridOf(My().UserView.Grid)->isVisible());
        for (int r = 0; r < order.size(); ++r)
            ASSERT_EQ(RowOf(My().UserView, r + 1)[0], order[r]);
        ASSERT_TRUE(Main()->ParolButton->isVisible());
    }
};

class EditingRulesOwnRowInTheMiddle : public EditingRulesUsers {
protected:
    void SetUp() override
    {
        order = {U(u"Олег"), U(u"Иван"), U(u"Петр")};
        EditingRulesUsers::SetUp();
    }
};

class EditingRulesOwnRowFirst : public EditingRulesUsers {
protected:
    void SetUp() override
    {
        order = {U(u"Иван"), U(u"Олег"), U(u"Петр")};
        EditingRulesUsers::SetUp();
    }
};

TEST_F(EditingRulesOwnRowInTheMiddle, AnArrowOntoOnesOwnRowLeavesThePasswordButtonOff)
{
    CheckOrder();
    EXPECT_FALSE(PasswordAfter(1, Qt::Key_Down, 2)) << "Down";
    EXPECT_FALSE(PasswordAfter(3, Qt::Key_Up, 2)) << "Up from the third row";
}

TEST_F(EditingRulesOwnRowFirst, UpOnTheFirstRowKeepsThePasswordButton)
{
    CheckOrder();
    EXPECT_TRUE(PasswordAfter(1, Qt::Key_Up, 1)) << "Up on one's own first row";
    EXPECT_FALSE(PasswordAfter(2, Qt::Key_Up, 1)) << "Up from the second row";
}

class EditingRulesOrdinaryUser : public EditingRulesUsers {
protected:
    void SetUp() override
    {
        order = {U(u"Петр"), U(u"Иван")};
        startUser = U(u"Петр");
        EditingRulesUsers::SetUp();
    }
};

// An ordinary user edits his own name through "Исправить запись"; an arrow
// out of the editor takes the button away, even staying on his row.
TEST_F(EditingRulesOrdinaryUser, AnArrowOutOfTheEditorTakesTheEditButtonAway)
{
    CheckOrder();
    ASSERT_FALSE(My().Administrator);
    TDrawGrid* grid = GridOf(My().UserView.Grid);
    grid->SetFocus();
    GeneralUi().SelectCell(grid, 1, 0);
    QApplication::processEvents();
    ASSERT_TRUE(Main()->PravkaButton->isEnabled()) << "his own name";
    Main()->PravkaButton->click();
    QApplication::processEvents();
    ASSERT_TRUE(MyTypeUi().TextEdit->isVisible()) << "the name's editor opens";
    MyTypeUi().TextEdit->setFocus();
    Key(Qt::Key_Up);
    EXPECT_FALSE(MyTypeUi().TextEdit->isVisible());
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_FALSE(Main()->PravkaButton->isEnabled());
    EXPECT_EQ(RowOf(My().UserView, 1)[0], U(u"Петр"));
}

}  // namespace
