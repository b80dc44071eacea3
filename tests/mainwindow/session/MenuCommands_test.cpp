// Commands of the main window whose effect lies beyond the item itself: the
// bases window an administrator opens, the questions' default buttons, the
// information dialog's two faces, the purses' and users' popup, a change of
// user while something is being edited or searched, a page key on its own
// page, and the log-in form's mode while the first load runs.

#include "SessionFixture.h"

#include "Basa_Unit.h"
#include "GeneralUnitUi.h"
#include "MainMenuUnit.h"
#include "MyTypeUi.h"
#include "TransferMoneyUnit.h"

#include "LabelW.h"
#include "MessageBoxUnit.h"
#include "vclControls.h"
#include "vclForms.h"
#include "vclGrids.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <functional>

using namespace sessiontest;

namespace {

// Fixture for main-window commands whose effects reach other forms. Each test writes its own base
// and starts the session itself, because some tests need a second user or a first start. Its
// helpers reach menu items by position, so a reordered menu changes which command a test triggers.
class MenuCommands : public SessionTest {
protected:
    // TopMenus is indexed by menu, and QList::value returns a null pointer for an index past the
    // end instead of another item, so a wrong index shows up as a null action.
    QAction* Item(int menu, int index) const { return Main()->TopMenus[size_t(menu)]->actions().value(index); }
    // The menu-layout test pins this popup's order as Исправить запись, Удалить запись, Перенести
    // деньги, Базы пользователей, Сменить пароль, so index 1 deletes, 2 transfers and 3 opens the
    // bases window.
    QAction* PurseUserItem(int index) const { return MyTypeUi().PopupMenu3->actions().value(index); }

    // Both users belong to Base1 and differ only in their third field. The table is written before
    // StartActive so that the started session sees both of them.
    void StartWithTwoUsers()
    {
        WriteBase();
        WriteTable(Shared(U(u"user")),
                   {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")}, {U(u"Петр"), U(u"Base1"), U(u"0"), U(u"0")}});
        StartActive();
    }
    // F7 brings up the bases page, and the tab bar then picks its tab. processEvents lets the tab
    // change's handlers run before the test reads grids or menus, which change with the tab.
    void ShowBasesTab(int tab)
    {
        Key(Qt::Key_F7);
        MyTypeUi().TabBase->TabBar()->setCurrentIndex(tab);
        QCoreApplication::processEvents();
    }
    // The bases window is left as its Отмена leaves it.
    void CloseBasesWindow()
    {
        // The form is hidden and then the main window is enabled again, directly and without a
        // click. This lets each loop pass in the first test start from the same state.
        logIn->HideForm();
        Main()->SetWindowEnabled(true);
        QCoreApplication::processEvents();
    }
    // Reads column 0 of every table row rather than every grid row, so a deleted user drops out of
    // the list whatever the grid still shows.
    QStringList UserNames() const
    {
        QStringList names;
        for (int32_t r = 0; r < My().UserView.Table->RowCount(); ++r)
            names << ReadField(My().UserView.Table.get(), r, 0);
        return names;
    }
};

// All three roads run in one session, so each pass asserts that the form starts hidden and closes
// it again at the end. Without the close, the next pass's ASSERT_FALSE would stop the test.
TEST_F(MenuCommands, EveryRoadToTheBasesOfUsersOpensTheBasesWindowOverADisabledMainWindow)
{
    StartWithTwoUsers();
    // Tab 3 shows the users' grid, where the users popup offers Базы пользователей.
    ShowBasesTab(3);
    const struct {
        const char* road;
        std::function<void()> run;
    } roads[] = {
        {"tool-bar button", [this] { Main()->BaseUserButton->click(); }},
        {"Действия menu", [this] { Item(1, 6)->trigger(); }},
        {"users popup", [this] { PurseUserItem(3)->trigger(); }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        ASSERT_FALSE(LogInForm()->isVisible());
        // Both recorders are cleared on each pass, so a box or beep left over from an earlier road
        // is not counted against this one.
        boxes.Clear();
        beeps.Clear();
        r.run();
        QCoreApplication::processEvents();
        EXPECT_TRUE(LogInForm()->isVisible()) << "the bases window is on show";
        // Mode 1 is the bases-window mode; a change of user is expected to put the form in mode 2.
        EXPECT_EQ(logIn->Mode(), 1);
        EXPECT_TRUE(LogInForm()->NameBaseGrid->isVisible()) << "the list of bases, not the log-in";
        EXPECT_FALSE(LogInForm()->Edit1->isVisible());
        EXPECT_FALSE(Main()->isEnabled()) << "the main window is out of reach meanwhile";
        EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
        EXPECT_EQ(beeps.Count(), 0);
        CloseBasesWindow();
    }
}

TEST_F(MenuCommands, DeletingAKindColumnAsksWithYesAsTheDefault)
{
    WriteBase();
    StartActive();
    ShowBasesTab(0);
    // The kind grid starts with two columns. Column 1 is selected on each pass because each road
    // acts on the column that is selected at that moment.
    TDrawGrid* grid = Main()->BaseVidRashodGrid;
    ASSERT_EQ(grid->ColCount(), 2);
    const struct {
        const char* road;
        std::function<void()> run;
    } roads[] = {
        {"tool-bar button", [this] { Main()->DelVidButton->click(); }},
        {"Действия menu", [this] { Item(1, 4)->trigger(); }},
        {"title popup",
         [this, grid] {
             // The popup is prepared as a right click on the title would prepare it, but at a
             // point far off screen. It is then hidden, so that triggering its action 3 directly
             // runs the column deletion without a menu loop.
             PopupKindMenu(grid, true, QPoint(-1000, -1000));
             MyTypeUi().MyPopupMenu->hide();
             MyTypeUi().MyPopupMenu->actions()[3]->trigger();
         }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        grid->SetCol(1);
        boxes.Clear();
        // A single Нет is queued on each pass. Because Нет keeps the column, every road starts
        // from the same two columns.
        boxes.AnswerNo();
        r.run();
        ASSERT_EQ(boxes.Records().size(), 1u);
        EXPECT_EQ(boxes.Records()[0].Text, U(u"Вы действительно хотите удалить столбец?"));
        EXPECT_EQ(boxes.Records()[0].DefaultButton, mbYes);
        EXPECT_EQ(grid->ColCount(), 2) << "Нет keeps the column";
    }
}

TEST_F(MenuCommands, AboutShowsTheAboutTextAndItsOkBringsNoLogIn)
{
    WriteBase();
    StartActive();
    TBase_Form* info = session->Info();
    ASSERT_NE(info, nullptr);
    intptr_t tag = -1;
    bool aboutShown = false;
    bool firstStartShown = true;
    // trigger blocks until the modal dialog closes, so the checks run from a zero-time timer
    // inside the dialog's own loop. The timer then closes the dialog with Button1. If some other
    // widget is the active modal one, the timer leaves everything untouched.
    QTimer::singleShot(0, Main(), [&] {
        if (QApplication::activeModalWidget() != info)
            return;
        tag = info->Tag();
        aboutShown = true;
        firstStartShown = false;
        // aboutShown starts true and is ANDed over LabelsA, so every one of those labels must be
        // visible. firstStartShown starts false and is ORed over LabelsB, so a single visible
        // label flips it. Their initial values before the timer (false and true) make both
        // expectations fail if the timer never ran.
        for (TLabelW* label : info->LabelsA)
            aboutShown = aboutShown && label->isVisible();
        for (TLabelW* label : info->LabelsB)
            firstStartShown = firstStartShown || label->isVisible();
        info->Button1->click();
    });
    Item(4, 1)->trigger();
    EXPECT_EQ(tag, 1);
    EXPECT_TRUE(aboutShown) << "the about text";
    EXPECT_FALSE(firstStartShown) << "not the first start's text";
    EXPECT_FALSE(info->isVisible());
    EXPECT_FALSE(LogInForm()->isVisible()) << "only a first start's Ok goes on to the log-in";
    EXPECT_TRUE(Main()->isEnabled());
}

TEST_F(MenuCommands, ThePopupDeletesTheRowOfTheTabOnShow)
{
    WriteBase();
    WriteTable(Shared(U(u"user")),
               {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")}, {U(u"Петр"), U(u"Base1"), U(u"0"), U(u"0")}});
    // A purse no row uses: it goes without more questions.
    WriteTable(Base(U(u"purse")), {{U(u"рубль"), U(u"1"), U(u"1000"), U(u"1")},
                                   {U(u"евро"), U(u"90"), U(u"10"), U(u"0")},
                                   {U(u"доллар"), U(u"80"), U(u"0"), U(u"0")}});
    StartActive();
    // Reads column 0 of every purse-table row.
    const auto purseNames = [this] {
        QStringList names;
        for (int32_t r = 0; r < My().PurseTable()->RowCount(); ++r)
            names << ReadField(My().PurseTable(), r, 0);
        return names;
    };
    ASSERT_TRUE(purseNames().contains(U(u"доллар")));

    // Tab 3: the user of the selected row goes, no purse.
    ShowBasesTab(3);
    // Grid row 0 is the title row, so grid row 2 is table row 1, Петр. The visibility check
    // confirms that the tab switch actually showed the grid.
    TDrawGrid* users = GridOf(My().UserView.Grid);
    ASSERT_TRUE(users && users->isVisible());
    ASSERT_EQ(UserNames().value(1), U(u"Петр"));
    users->SetFocus();
    GeneralUi().SelectCell(users, 2, 0);
    boxes.Clear();
    // Two Да answers are queued. The test only requires that at least one question is asked before
    // the user goes.
    boxes.AnswerYes();
    boxes.AnswerYes();
    PurseUserItem(1)->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(boxes.Records().empty()) << "asked first";
    EXPECT_FALSE(UserNames().contains(U(u"Петр"))) << BoxTexts().join(u'|').toStdString();
    EXPECT_TRUE(UserNames().contains(U(u"Иван")));
    // доллар still being there shows that the command on the users tab touched users only.
    EXPECT_TRUE(purseNames().contains(U(u"доллар")));

    // Tab 2: the purse of the selected row goes, no user.
    ShowBasesTab(2);
    TDrawGrid* purses = GridOf(My().PurseView.Grid);
    ASSERT_TRUE(purses && purses->isVisible());
    // The row is found by its content, starting past the title row, instead of being assumed from
    // the table order. The ASSERT_LT stops the test if no shown row holds доллар.
    int row = 1;
    while (row < purses->RowCount() && ReadField(My().PurseView.RowOf(row), 0) != U(u"доллар"))
        ++row;
    ASSERT_LT(row, purses->RowCount());
    purses->SetFocus();
    GeneralUi().SelectCell(purses, row, 0);
    QCoreApplication::processEvents();
    boxes.Clear();
    // Three Да answers are queued, so each question the deletion asks gets Да.
    for (int i = 0; i < 3; ++i)
        boxes.AnswerYes();
    PurseUserItem(1)->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(purseNames().contains(U(u"доллар"))) << BoxTexts().join(u'|').toStdString();
    EXPECT_TRUE(purseNames().contains(U(u"евро")));
    EXPECT_EQ(UserNames().value(0), U(u"Иван"));
}

TEST_F(MenuCommands, ThePopupsTransferIsHiddenOnItsTabsAndItsCommandOpensTheDialogCentred)
{
    WriteBase();
    StartActive();
    // The popup offers it on neither tab: the tool-bar has its own button.
    for (int tab : {2, 3}) {
        SCOPED_TRACE(tab);
        ShowBasesTab(tab);
        const TDataGrid* view = tab == 2 ? &My().PurseView : &My().UserView;
        TDrawGrid* grid = GridOf(view->Grid);
        ASSERT_TRUE(grid && grid->isVisible());
        grid->SetFocus();
        GeneralUi().SelectCell(grid, 1, 0);
        QCoreApplication::processEvents();
        // Index 2 is Перенести деньги and index 0 is Исправить запись.
        EXPECT_FALSE(PurseUserItem(2)->isVisible());
        EXPECT_TRUE(PurseUserItem(0)->isVisible()) << "Исправить запись is offered";
    }

    auto* transfer = qobject_cast<TTransferMoneyForm*>(MyTypeUi().TransferForm.data());
    ASSERT_NE(transfer, nullptr);
    bool modal = false;
    int offset = -1;
    // Runs inside the dialog's modal loop. It measures the Manhattan distance between the two
    // frames' centres, which allows up to 2 pixels of rounding. Then it closes the dialog;
    // SetModalResult covers the case where the click leaves the dialog open, so that trigger can
    // return.
    QTimer::singleShot(0, Main(), [&] {
        modal = QApplication::activeModalWidget() == transfer && transfer->isVisible();
        offset = (transfer->frameGeometry().center() - Main()->frameGeometry().center()).manhattanLength();
        transfer->CancelButton->click();
        if (transfer->isVisible())
            transfer->SetModalResult(mrCancel);
    });
    PurseUserItem(2)->trigger();
    EXPECT_TRUE(modal) << "shown modally over the window";
    EXPECT_LE(offset, 2) << "centred over the main window";
    EXPECT_FALSE(transfer->isVisible());
}

TEST_F(MenuCommands, ChangeUserHidesTheEditorsAndClearsTheSearchMarks)
{
    WriteBase();
    StartActive();
    // An editor open on a sum.
    TDrawGrid* grid = Main()->RashodGrid;
    grid->SetFocus();
    // Column 3 holds the sum. Return opens the cell editor, which then has the focus as a child of
    // the grid.
    GeneralUi().SelectCell(grid, 1, 3);
    QTest::keyClick(grid, Qt::Key_Return);
    QCoreApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != grid && grid->isAncestorOf(editor) && editor->isVisible());
    // Item 1 of the third menu is Сменить пользователя.
    Item(2, 1)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(logIn->Mode(), 2);
    EXPECT_TRUE(LogInForm()->isVisible());
    EXPECT_FALSE(editor->isVisible()) << "the editor is closed";
    // Cancelling returns to the main window, which the search half of the test needs.
    LogInForm()->CancelButton->click();
    QCoreApplication::processEvents();
    ASSERT_FALSE(LogInForm()->isVisible());

    // Marks of a search on the expenses, the focus still in the search box.
    Main()->activateWindow();
    Main()->SearchEdit->setFocus();
    Main()->SearchEdit->setText(U(u"хлеб"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(My().SearchActive);
    ASSERT_FALSE(Main()->ResultSeathLabel->Caption().isEmpty());
    Item(2, 1)->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(LogInForm()->isVisible());
    EXPECT_FALSE(My().SearchActive) << "the marks are cleared";
    EXPECT_TRUE(My().SearchMatches.empty());
    EXPECT_TRUE(Main()->ResultSeathLabel->Caption().isEmpty());
    LogInForm()->CancelButton->click();
    QCoreApplication::processEvents();
}

TEST_F(MenuCommands, APageKeyOnItsOwnPageLeavesThePageAsItIs)
{
    WriteBase();
    StartActive();
    const struct {
        Qt::Key key;
        int page;
        // u"нет такого" stands in the search box for a page that has no entry; it is expected to
        // find nothing, so whatever SearchActive ends up as is recorded and compared.
        const char16_t* found;  // a text the page's table holds; none: no marks to keep
    } pages[] = {
        {Qt::Key_F2, PageRashod, u"хлеб"},
        {Qt::Key_F3, PageDohod, u"Зарплата"},
        {Qt::Key_F4, PageDolg, u"Петр"},
        {Qt::Key_F5, PagePlan, nullptr},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        Key(p.key);
        ASSERT_EQ(Page(), p.page);
        // The focus in the search box, marks of a search on show.
        QLineEdit* search = Main()->SearchEdit;
        search->setFocus();
        search->setText(p.found ? U(p.found) : U(u"нет такого"));
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), search);
        if (p.found) {
            ASSERT_TRUE(My().SearchActive);
        }
        // The state is captured after typing, so the "found" and "not found" pages are compared
        // the same way.
        const bool marks = My().SearchActive;
        const QString result = Main()->ResultSeathLabel->Caption();

        // This presses the key of the page that is already shown.
        Key(p.key);
        EXPECT_EQ(Page(), p.page);
        EXPECT_EQ(My().SearchActive, marks) << "the switch clears the marks; none ran";
        EXPECT_EQ(Main()->ResultSeathLabel->Caption(), result);
        EXPECT_EQ(QApplication::focusWidget(), search) << "the switch focuses the table; none ran";
        // The box is cleared so that the next page starts without a search.
        search->clear();
    }
}

TEST_F(MenuCommands, AnActivationWhileTheFirstLoadShowsItsDialogLoadsNothingTwice)
{
    // A first start: the load shows the information dialog from inside it.
    // An activation meanwhile (the window manager's, after the dialog) finds
    // the log-in form out of its log-in mode already.
    int modeDuringLoad = -1;
    // Start blocks inside the load, and the dialog appears at a moment the test cannot pick. So a
    // 10 ms timer polls until the information dialog is visible and modal, then stops itself so
    // that it acts only once.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        TBase_Form* info = Base_Form();
        if (!info || !info->IsModal() || !info->isVisible())
            return;
        answer.stop();
        modeDuringLoad = logIn->Mode();
        // An expense written now would come in with a second load.
        WriteTable(Base(U(u"rashod")),
                   {{U(u"07.03.2024"), U(u"Еда"), U(u"чай"), U(u"9"), U(u"рубль"), U(u""), U(u"Новый пользователь")}});
        // FormActivate is called while the dialog is still open, as an activation from the window
        // manager would call it. Button1 then lets the load go on.
        Main()->FormActivate();
        info->Button1->click();
    });
    answer.start();
    Start(QString());
    EXPECT_EQ(modeDuringLoad, 1) << "the mode is left before the load runs";
    // чай was written while the load was under way, so any row holding it could only have come
    // from a second load.
    for (int32_t r = 0; r < My().RashodView.Table->RowCount(); ++r)
        EXPECT_NE(ReadField(My().RashodView.Table.get(), r, 2), U(u"чай")) << "loaded twice";
    EXPECT_EQ(logIn->Mode(), 1);
}

}  // namespace
