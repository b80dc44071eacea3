// The main menu, its popups and the clear-tables dialog in the running
// program: items and shortcuts, the Sort menu per table, the filter presets,
// the clear dialog's period, print to PDF through the real table printer,
// and help through the shell seam.

#include "SessionFixture.h"

#include "ClearDialogUnit.h"
#include "FilterFormUnit.h"
#include "HandOffFiles.h"
#include "MainMenuUnit.h"
#include "MyTypeUi.h"
#include "PrintUnit.h"
#include "ShellOpen.h"

#include "winExec.h"

#include "vclControls.h"
#include "vclForms.h"
#include "vclGrids.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace sessiontest;

namespace {

// Every test starts with the default base already loaded and the main window active.
class Menus : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        WriteBase();
        StartActive();
    }
    QMenu* Top(int i) const { return Main()->TopMenus[size_t(i)]; }
    // An index past the end gives a null action rather than another item.
    QAction* Item(int menu, int index) const { return Top(menu)->actions().value(index); }
    // Emits aboutToShow without showing the menu, so whatever runs when the menu opens runs for
    // the current page. The caller then reads the items the menu holds for that page.
    QMenu* SortMenu() const
    {
        Q_EMIT Top(3)->aboutToShow();  // as when it opens
        return Top(3);
    }
    // Separators become "-", so a whole menu's layout compares as one list.
    QStringList Texts(const QMenu* menu) const
    {
        QStringList texts;
        for (const QAction* a : menu->actions())
            texts << (a->isSeparator() ? U(u"-") : a->text());
        return texts;
    }
    // Walks the grid rows from 1 to GridRowCount() - 2, which skips row 0 and the last row. Each
    // row is mapped through TableRowOf to read the table's date column, so the dates come out in
    // the order they are shown. A five-row grid gives rows 1 to 3, which means three dates.
    QStringList Dates(const TDataGrid& view) const
    {
        QStringList dates;
        for (int row = 1; row < view.GridRowCount() - 1; ++row)
            dates << ReadField(view.Table.get(), view.TableRowOf(row), view.DateCol);
        return dates;
    }
};

TEST_F(Menus, TheMainMenuHasItsItemsInPlaceWithTheirShortcuts)
{
    EXPECT_EQ(Texts(Top(0)), (QStringList{U(u"Калькулятор"), U(u"-"),
                                          U(u"Выгрузить в электронную таблицу (Excel, OpenOffice и т.п.)"),
                                          U(u"Выгрузить в электронную таблицу как..."), U(u"-"),
                                          U(u"Создать резервную копию баз пользователя"),
                                          U(u"Восстановить резервную копию"), U(u"-"), U(u"Выход")}));
    EXPECT_EQ(Texts(Top(1)),
              (QStringList{U(u"Исправить запись"), U(u"Удалить"), U(u"-"), U(u"Добавить вид расхода"),
                           U(u"Удалить вид расхода"), U(u"Переименовать столбец"), U(u"Базы пользователей"),
                           U(u"Сменить пароль"), U(u"-"), U(u"Фильтр"), U(u"-"), U(u"Печать таблицы")}));
    EXPECT_EQ(Texts(Top(2)), (QStringList{U(u"Очистить таблицы"), U(u"Сменить пользователя"),
                                          U(u"Где хранятся базы программы")}));
    // The help captions are built at run time.
    EXPECT_EQ(Texts(Top(4)), (QStringList{U(u"Помощь"), U(u"О программе")}));
    // Item 8 of the first menu is Выход; items 1, 4 and 7 are separators.
    EXPECT_EQ(Item(0, 0)->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_EQ(Item(0, 8)->shortcut(), QKeySequence(Qt::Key_F10));
    EXPECT_EQ(Item(4, 0)->shortcut(), QKeySequence(Qt::Key_F1));

    QMenu* filter = Item(1, 9)->menu();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter, MainMenu()->FilterMenu());
    EXPECT_EQ(Texts(filter), (QStringList{U(u"Нет"), U(u"Сегодня"), U(u"Текущая неделя"), U(u"Последние 7 дней"),
                                          U(u"Текущий месяц"), U(u"Последний месяц"), U(u"Настраиваемый")}));
    // At start only Нет is checked.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(filter->actions()[i]->isChecked(), i == 0) << i;
}

TEST_F(Menus, EachPageShowsItsCommandsInTheMenusAsOnTheToolBar)
{
    // Shown items of: Действия (Исправить запись, Удалить, the three kind
    // items, Базы пользователей, Сменить пароль, Фильтр, Печать таблицы),
    // then the two export items, then the Действия and Сортировка menus (no
    // sorting on the kind tabs, which show no table).
    const struct {
        Qt::Key key;
        int tab;
        // The string holds nine digits for the Действия items in actionItems order, then the
        // export items 2 and 3 of the first menu, then the Действия and Сортировка menus; 1 means
        // shown. For example, F6 gives "000000000 11 00": only the two export items are shown.
        const char* shown;
    } cases[] = {
        {Qt::Key_F3, -1, "110000011 11 11"}, {Qt::Key_F4, -1, "110000011 11 11"},
        {Qt::Key_F5, -1, "110000011 11 11"}, {Qt::Key_F6, -1, "000000000 11 00"},
        {Qt::Key_F7, 0, "111110000 00 10"},  {Qt::Key_F7, 1, "110000000 00 10"},
        {Qt::Key_F7, 2, "110000000 00 11"},  {Qt::Key_F7, 3, "110001100 00 11"},
        {Qt::Key_F2, -1, "110000011 11 11"},
    };
    // Indices 2, 8 and 10 are the separators, so they are skipped.
    const int actionItems[] = {0, 1, 3, 4, 5, 6, 7, 9, 11};
    // The seven buttons match the first seven entries of actionItems in order. Фильтр and Печать
    // таблицы have no button in this list, so they are not compared.
    QAbstractButton* const buttons[] = {MyTypeUi().PravkaButton, MyTypeUi().DeleteButton, MyTypeUi().AddVidButton,
                                        MyTypeUi().DelVidButton, MyTypeUi().RenameVidButton,
                                        MyTypeUi().BaseUserButton, MyTypeUi().ParolButton};
    for (const auto& c : cases) {
        Key(c.key);
        if (c.tab >= 0)
            MyTypeUi().TabBase->TabBar()->setCurrentIndex(c.tab);
        SCOPED_TRACE(testing::Message() << Page() << " tab " << c.tab);
        QString shown;
        for (int i : actionItems)
            shown += Item(1, i)->isVisible() ? u'1' : u'0';
        shown += u' ';
        for (int i : {2, 3})
            shown += Item(0, i)->isVisible() ? u'1' : u'0';
        shown += u' ';
        for (int i : {1, 3})
            shown += Top(i)->menuAction()->isVisible() ? u'1' : u'0';
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
        // The tool bar's buttons and their items agree, shown and usable.
        for (size_t b = 0; b < std::size(buttons); ++b) {
            EXPECT_EQ(Item(1, actionItems[b])->isVisible(), !buttons[b]->isHidden()) << b;
            EXPECT_EQ(Item(1, actionItems[b])->isEnabled(), buttons[b]->isEnabled()) << b;
        }
    }
}

TEST_F(Menus, TheSortMenuShowsTheTableOnShowAndItsDirection)
{
    const struct {
        Qt::Key key;
        const TDataGrid* view;
    } pages[] = {{Qt::Key_F3, &My().DohodView}, {Qt::Key_F4, &My().DolgView}, {Qt::Key_F5, &My().PlanView},
                 {Qt::Key_F2, &My().RashodView}};
    for (const auto& p : pages) {
        Key(p.key);
        ASSERT_EQ(My().CurrentView(), p.view);
        const QList<QAction*> items = SortMenu()->actions();
        // The menu holds one item per caption, then a separator, then the reverse item.
        ASSERT_EQ(items.size(), p.view->Captions.size() + 2);
        for (int col = 0; col < p.view->Captions.size(); ++col) {
            EXPECT_EQ(items[col]->text(), p.view->Captions[col]);
            EXPECT_EQ(items[col]->isChecked(), col == p.view->SortColumn) << col;
        }
        EXPECT_TRUE(items[items.size() - 2]->isSeparator());
        EXPECT_EQ(items.last()->text(), U(u"В обратном порядке"));
        // Any SortDirection other than 1 counts as descending.
        EXPECT_EQ(items.last()->isChecked(), p.view->SortDirection != 1);
    }

    // On the expenses: the sort column again reverses, the reverse item
    // follows, another column sorts ascending.
    TDataGrid& view = My().RashodView;
    const struct {
        int item;  // -1: "В обратном порядке"
        int column;
        bool descending;
        QStringList dates;
    } steps[] = {
        {0, 0, true, {U(u"05.03.2024"), U(u"03.03.2024"), U(u"01.03.2024")}},
        {-1, 0, false, {U(u"01.03.2024"), U(u"03.03.2024"), U(u"05.03.2024")}},
        {1, 1, false, {U(u"01.03.2024"), U(u"05.03.2024"), U(u"03.03.2024")}},  // Дом, then Еда by date
        {-1, 1, true, {}},
    };
    for (const auto& s : steps) {
        QList<QAction*> items = SortMenu()->actions();
        (s.item < 0 ? items.last() : items[s.item])->trigger();
        SCOPED_TRACE(s.item);
        EXPECT_EQ(view.SortColumn, s.column);
        EXPECT_EQ(view.SortDirection != 1, s.descending);
        items = SortMenu()->actions();
        EXPECT_TRUE(items[s.column]->isChecked());
        EXPECT_EQ(items.last()->isChecked(), s.descending);
        // Dates are compared only on column-0 steps. On column-1 steps the first shown row's
        // column 1 is checked instead.
        if (!s.dates.isEmpty() && s.column == 0) {
            EXPECT_EQ(Dates(view), s.dates);
        }
        if (s.column == 1) {
            EXPECT_EQ(ReadField(view.Table.get(), view.TableRowOf(1), 1), s.descending ? U(u"Еда") : U(u"Дом"));
        }
    }

    // Nothing to sort on the analysis page.
    Key(Qt::Key_F6);
    // The menu's opening handlers are run on the analysis page. The expectation accepts either a
    // disabled or a hidden menu.
    SortMenu();
    EXPECT_FALSE(Top(3)->menuAction()->isEnabled() && Top(3)->menuAction()->isVisible());
}

TEST_F(Menus, AFilterPresetFromTheMenuFiltersTheTableAndIsChecked)
{
    TDataGrid& view = My().RashodView;
    const int all = view.GridRowCount();
    QMenu* filter = MainMenu()->FilterMenu();
    // The base's rows are of March 2024: the current month shows none.
    filter->actions()[4]->trigger();
    EXPECT_EQ(view.FilterMode, 4);
    EXPECT_TRUE(view.FilterActive);
    EXPECT_LT(view.GridRowCount(), all);
    // The check list box follows the preset chosen from the menu, index for index.
    EXPECT_EQ(MyTypeUi().FilterCheckListBox->ItemIndex(), 4);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(filter->actions()[i]->isChecked(), i == 4) << i;

    filter->actions()[0]->trigger();
    EXPECT_EQ(view.FilterMode, 0);
    EXPECT_EQ(view.GridRowCount(), all);
    EXPECT_EQ(MyTypeUi().FilterCheckListBox->ItemIndex(), 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(filter->actions()[i]->isChecked(), i == 0) << i;

    // "Настраиваемый" clears the choice below and asks for the filter.
    bool shownModal = false;
    int choice = 0;
    // Runs inside the filter form's modal loop. ItemIndex is read while the form is open, and the
    // form is then closed through its cancel handler.
    QTimer::singleShot(0, Main(), [&] {
        TFilterForm* form = FilterForm();
        shownModal = form->isVisible() && form->IsModal();
        choice = MyTypeUi().FilterCheckListBox->ItemIndex();
        form->CancelButtonF_Click();
    });
    filter->actions()[6]->trigger();
    EXPECT_TRUE(shownModal);
    EXPECT_EQ(choice, -1);
    EXPECT_FALSE(FilterForm()->isVisible());
}

TEST_F(Menus, AMenuCommandOfADisabledButtonDoesNothing)
{
    QAbstractButton* button = MyTypeUi().DeleteButton;
    // The spy counts clicked signals. It shows that a menu item is routed through its button, so a
    // disabled button makes the item do nothing.
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    button->setEnabled(false);
    Item(1, 1)->trigger();
    EXPECT_EQ(clicks.count(), 0);
    button->setEnabled(true);
    Item(1, 1)->trigger();
    EXPECT_EQ(clicks.count(), 1);
    // The grids' popup deletes a table row through the same button.
    MyTypeUi().PopupGrid = Main()->RashodGrid;
    MyTypeUi().MyPopupMenu->actions()[0]->trigger();
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(Menus, TheClearDialogDeletesExactlyTheChosenPeriodInTheTickedTables)
{
    const auto run = [this](bool yes) {
        TClearDialog* dialog = MainMenu()->ClearDialog();
        bool keptAfterReactivation = false;
        // Runs inside the dialog's modal loop. It sets 1 to 3 March, ticks the first table and the
        // recalc box, and calls DoActivate as a return from the question box would. It then checks
        // that the choices survived, queues the answer and accepts.
        QTimer::singleShot(0, Main(), [&] {
            EXPECT_TRUE(dialog->isVisible());
            // This is checked on both runs, so the second dialog starts from today again despite
            // the dates set by the first run.
            EXPECT_EQ(dialog->DateFrom->Date(), QDate::currentDate()) << "a new clear starts from today";
            dialog->DateFrom->SetDate(QDate(2024, 3, 1));
            dialog->DateTo->SetDate(QDate(2024, 3, 3));
            dialog->TableBoxes[0]->setChecked(true);
            dialog->RecalcBox->setChecked(true);
            // Coming back from the question box activates the dialog again.
            dialog->DoActivate();
            keptAfterReactivation =
                dialog->DateFrom->Date() == QDate(2024, 3, 1) && dialog->RecalcBox->isChecked();
            yes ? boxes.AnswerYes() : boxes.AnswerNo();
            dialog->AcceptButton->click();
        });
        Item(2, 0)->trigger();
        EXPECT_TRUE(keptAfterReactivation);
        EXPECT_FALSE(dialog->isVisible());
    };

    run(false);
    ASSERT_EQ(boxes.Records().size(), 1u);
    // The clear question's default button is Нет.
    EXPECT_EQ(boxes.Records()[0].DefaultButton, mbNo);
    for (const char16_t* line : {u"Будет произведено удаление всех записей",
                                 u"в выделенных таблицах в указанном диапазоне дат",
                                 u"Восстановление будет невозможно.", u"Продолжить?"})
        EXPECT_TRUE(boxes.Records()[0].Text.contains(U(line))) << U(line).toStdString();
    EXPECT_EQ(Dates(My().RashodView).size(), 3) << "Нет deletes nothing";

    run(true);
    // The rows of 01.03 and 03.03 fall inside 1 to 3 March and go, so both ends of the period
    // count. 05.03 stays.
    EXPECT_EQ(Dates(My().RashodView), QStringList{U(u"05.03.2024")});
    EXPECT_EQ(Dates(My().DohodView), QStringList{U(u"01.03.2024")}) << "an unticked table keeps its rows";
    EXPECT_EQ(Dates(My().DolgView).size(), 1);
}

// Enter in a date picker is the default "Принять": the question is asked.
TEST_F(Menus, EnterInTheClearDialogAccepts)
{
    TClearDialog* dialog = MainMenu()->ClearDialog();
    // Runs inside the dialog's loop. Нет is queued before Return so that the question closes
    // without a deletion. If the dialog is still open afterwards, it is cancelled so that trigger
    // returns.
    QTimer::singleShot(0, Main(), [&] {
        dialog->DateTo->setFocus();
        boxes.AnswerNo();
        QTest::keyClick(dialog->DateTo, Qt::Key_Return);
        if (dialog->isVisible())
            dialog->CancelButton->click();
    });
    Item(2, 0)->trigger();
    ASSERT_EQ(boxes.Records().size(), 1u) << "Enter in a picker accepts";
    EXPECT_TRUE(boxes.Records()[0].Text.contains(U(u"Продолжить?")));
    EXPECT_EQ(Dates(My().RashodView).size(), 3) << "Нет deletes nothing";
}

TEST_F(Menus, TheGridsPopupShowsTheItemsOfTheGridAndTab)
{
    QMenu* popup = MyTypeUi().MyPopupMenu;
    ASSERT_EQ(popup->actions().size(), 5);
    const auto state = [popup] {
        QString s;
        for (const QAction* a : popup->actions())
            s += a->isVisible() ? (a->isEnabled() ? u'E' : u'd') : u'-';
        return s;
    };
    Key(Qt::Key_F7);
    const struct {
        TDrawGrid* grid;
        int tab;
        bool header;
        int row;
        const char* items;  // E shown and enabled, d shown and disabled, - hidden
        const char16_t* first;
    } cases[] = {
        {Main()->RashodGrid, 0, false, 1, "EE---", u"Удалить строку"},
        {Main()->PlanDohodGrid, 0, false, 1, "EE---", u"Удалить строку"},
        {Main()->BaseVidRashodGrid, 0, true, 0, "ddEEE", u"Удалить строку"},
        {Main()->BaseVidRashodGrid, 0, false, 1, "EE---", u"Удалить ячейку"},
        {Main()->BaseVidDohodGrid, 1, false, 1, "EE---", u"Удалить строку"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        // All items are made visible again before each case, so a hidden item from the previous
        // case cannot pass for one that PrepareGridPopup hid itself.
        for (QAction* a : popup->actions())
            a->setVisible(true);
        MyTypeUi().TabBase->TabBar()->setCurrentIndex(c.tab);
        // On the kind grid's title, "ddEEE" shows the first two items disabled and the three
        // column items offered. A cell of the same grid renames item 0 to Удалить ячейку.
        MainMenu()->PrepareGridPopup(c.grid, c.header, c.row);
        EXPECT_EQ(state(), QString::fromLatin1(c.items));
        EXPECT_EQ(popup->actions()[0]->text(), U(c.first));
    }
}

TEST_F(Menus, AKindColumnDeletedFromTheTitlePopupLeavesTheOthersEqualWidths)
{
    Key(Qt::Key_F7);
    MyTypeUi().TabBase->TabBar()->setCurrentIndex(0);
    TDrawGrid* grid = Main()->BaseVidRashodGrid;
    ASSERT_EQ(grid->ColCount(), 2);
    grid->SetCol(1);
    const QPoint away(-1000, -1000);
    // The popup opens off screen and is hidden straight away, so only its preparation runs. That
    // preparation records the selected column as KindColumn.
    PopupKindMenu(grid, true, away);
    MyTypeUi().MyPopupMenu->hide();
    EXPECT_EQ(MainMenu()->KindColumn(), 1);
    boxes.AnswerNo();
    MyTypeUi().MyPopupMenu->actions()[3]->trigger();
    EXPECT_EQ(grid->ColCount(), 2) << "Нет keeps the column";
    // Нет resets KindColumn to -1, so the popup is prepared again before the second deletion.
    EXPECT_EQ(MainMenu()->KindColumn(), -1);

    PopupKindMenu(grid, true, away);
    MyTypeUi().MyPopupMenu->hide();
    boxes.AnswerYes();
    MyTypeUi().MyPopupMenu->actions()[3]->trigger();
    EXPECT_EQ(boxes.Texts().last(), U(u"Вы действительно хотите удалить столбец?"));
    ASSERT_EQ(grid->ColCount(), 1);
    EXPECT_EQ(ReadField(My().VidRashodView.Table.get(), 0, 0), U(u"Еда"));
    // The one remaining column takes the grid's width minus 30.
    EXPECT_EQ(grid->ColWidths(0), grid->width() - 30);
}

TEST_F(Menus, ThePickerAndPurseUserPopupsAreMadeWithTheirItems)
{
    QMenu* picker = MyTypeUi().PopupMenu2;
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(Texts(picker), (QStringList{U(u"Добавить запись"), U(u"Исправить запись")}));
    // Opening the picker popup records its grid in PopupGrid, the grid its items act on.
    PopupPickerMenu(Main()->VidRashodGrid, QPoint(-1000, -1000));
    EXPECT_EQ(MyTypeUi().PopupGrid.data(), Main()->VidRashodGrid);
    picker->hide();

    QMenu* purses = MyTypeUi().PopupMenu3;
    ASSERT_NE(purses, nullptr);
    EXPECT_EQ(Texts(purses), (QStringList{U(u"Исправить запись"), U(u"Удалить запись"), U(u"Перенести деньги"),
                                          U(u"Базы пользователей"), U(u"Сменить пароль")}));
    // "Базы пользователей" is for administrators only, and says nothing.
    My().Administrator = false;
    const int mode = logIn->Mode();
    purses->actions()[3]->trigger();
    EXPECT_TRUE(Main()->isEnabled());
    EXPECT_EQ(logIn->Mode(), mode);
    EXPECT_TRUE(BoxTexts().isEmpty());
}

TEST_F(Menus, ChangeUserShowsTheLogInFormInItsChangeUserMode)
{
    ASSERT_NE(logIn->Mode(), 2);
    Item(2, 1)->trigger();
    EXPECT_EQ(logIn->Mode(), 2);
}

TEST_F(Menus, F10AsksBeforeTheProgramEnds)
{
    boxes.AnswerNo();
    Key(Qt::Key_F10);
    ASSERT_EQ(BoxTexts(), QStringList{U(u"Выйти из программы?")});
    EXPECT_TRUE(Main()->isVisible());
}

TEST_F(Menus, ExportHandsTheShownTableOverAndTellsWhenNoExportProgramIsThere)
{
    // The export folder is the empty temporary root, so the export fails with a box. The job is
    // still written to the hand-off folder beforehand.
    My().ExportFolder = root.path();  // no export program in it
    Item(0, 3)->trigger();            // "...как..."
    EXPECT_EQ(BoxTexts(), QStringList{U(u"Выгрузка не может быть выполнена")});
    const QString folder = MakeHandOffFolder();
    const QString job = QString::fromUtf8(testutil::ReadText(folder + U(u"/path_unloaded")));
    // Dialog=1 comes from the "как..." item and Analis=0 from the expenses page.
    EXPECT_TRUE(job.contains(U(u"Dialog=1"))) << job.toStdString();
    EXPECT_TRUE(job.contains(U(u"Analis=0"))) << job.toStdString();
    EXPECT_GT(QFileInfo(folder + U(u"/unloaded_base.txt")).size(), 0);

    // The analysis page hands its result grid over; the bases page nothing.
    boxes.Clear();
    Key(Qt::Key_F6);
    Item(0, 2)->trigger();
    EXPECT_EQ(BoxTexts(), QStringList{U(u"Выгрузка не может быть выполнена")});
    const QString analysis = QString::fromUtf8(testutil::ReadText(folder + U(u"/path_unloaded")));
    EXPECT_TRUE(analysis.contains(U(u"Analis=1"))) << analysis.toStdString();
    EXPECT_TRUE(analysis.contains(U(u"Dialog=0"))) << analysis.toStdString();
    boxes.Clear();
    Key(Qt::Key_F7);
    Item(0, 2)->trigger();
    EXPECT_TRUE(BoxTexts().isEmpty());
}

TEST_F(Menus, TheCalculatorAndTheInformationDialogOpenModallyOverTheWindow)
{
    const struct {
        int menu;
        int item;
        const char* form;
    } cases[] = {{0, 0, "TCalcForm"}, {4, 1, "TBase_Form"}};
    for (const auto& c : cases) {
        QString shown;
        // Runs inside whichever modal loop the item opens. It records the class name of the active
        // modal TVclForm and cancels it; shown stays empty if no such form is active.
        QTimer::singleShot(0, Main(), [&] {
            if (auto* f = qobject_cast<TVclForm*>(QApplication::activeModalWidget())) {
                shown = QString::fromLatin1(f->metaObject()->className());
                f->SetModalResult(mrCancel);
            }
        });
        Item(c.menu, c.item)->trigger();
        EXPECT_EQ(shown, QString::fromLatin1(c.form));
    }
}

TEST_F(Menus, HelpOpensTheHelpFileThroughTheShellWhenItExists)
{
    // The scripted shell records every path it is asked to open, instead of starting a program.
    TScriptedShellOpen shell;
    const QString path = TMainMenuClass::HelpFilePath();
    EXPECT_EQ(QFileInfo(path).fileName(), My().HelpFileName);
    // The test needs the help file to be absent at first, so that the first F1 has no file to
    // open.
    ASSERT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    Key(Qt::Key_F1);
    EXPECT_TRUE(shell.Opened.isEmpty()) << "no help file: nothing happens";

    testutil::WriteText(path, "<html></html>");
    Key(Qt::Key_F1);
    // The file is removed after the key, so later tests find no help file.
    QFile::remove(path);
    EXPECT_EQ(shell.Opened, QStringList{path});
}

TEST_F(Menus, HelpThatNothingOpensTellsTheUserWhereTheFileIs)
{
    TScriptedShellOpen shell;
    // With Result false, each open reports a failure. F1 and the menu item each try once, giving
    // two paths and two error boxes.
    shell.Result = false;  // no program on the machine for the help file
    const QString path = TMainMenuClass::HelpFilePath();
    testutil::WriteText(path, "<html></html>");
    boxes.Clear();
    Key(Qt::Key_F1);
    Item(4, 0)->trigger();
    QFile::remove(path);
    EXPECT_EQ(shell.Opened, (QStringList{path, path}));
    ASSERT_EQ(boxes.Records().size(), 2u);
    for (const TMessageRecord& r : boxes.Records()) {
        EXPECT_EQ(r.Kind, mtError);
        EXPECT_TRUE(r.Text.startsWith(U(u"Не удалось открыть справку"))) << r.Text.toStdString();
        EXPECT_TRUE(r.Text.endsWith(U(u"Файл справки: ") + path)) << r.Text.toStdString();
    }
}

TEST_F(Menus, PrintTableHandsTheTableToTheTablePrinterWhichPrintsToPdf)
{
    const QString printer = U(u"" CORVELLO_BINARY_DIR "/app");  // beside the program
    if (!QFileInfo(printer + U(u"/Vesdrin")).isExecutable())
        GTEST_SKIP() << "the table printer is not built";
    My().PrinterFolder = printer;
    // The run folder gets owner-only permissions, as a runtime directory is expected to have, and
    // is then passed to the child as XDG_RUNTIME_DIR.
    QDir(root.path()).mkdir(U(u"run"));
    QFile::setPermissions(root.path() + U(u"/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // No printer for the child: the pages go to the PDF beside the job.
    testutil::TEnvGuard env[] = {{"CUPS_SERVER", root.path() + U(u"/no-cups")},
                                 {"XDG_RUNTIME_DIR", root.path() + U(u"/run")},
                                 {"VESDRIN_PDF", QString()}};
    // The watch interval is reset to its default at the end of the test.
    SetWatchInterval(600000);

    Item(1, 11)->trigger();
    auto* dialog = qobject_cast<TVclForm*>(MyTypeUi().PrintDialog.data());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // The print dialog holds exactly two date pickers, from and to, which here span all of March.
    // Принять is found by its caption.
    const auto pickers = dialog->findChildren<TDateTimePicker*>();
    ASSERT_EQ(pickers.size(), 2);
    pickers[0]->SetDate(QDate(2024, 3, 1));
    pickers[1]->SetDate(QDate(2024, 3, 31));
    QPushButton* accept = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == U(u"Принять"))
            accept = b;
    ASSERT_NE(accept, nullptr);
    accept->click();

    // A positive pid means the table printer was started. The test waits up to 60 seconds for it
    // to exit before reading its reply.
    const int pid = PrintClass().PrinterPid();
    ASSERT_GT(pid, 0) << BoxTexts().join(u'|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([pid] { return !IsProgramRunning(pid); }, 60000));
    const QString folder = ExistingPrintFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(ReadReply(folder + U(u"/success")), TReplyState::True);
    const QString pdf = folder + U(u"/Vesdrin.pdf");
    ASSERT_GT(QFileInfo(pdf).size(), 0);
    int code = -1;
    // pdftotext -layout writes the text to standard output ("-"). Exit code 0 is required, so a
    // missing tool stops the test there.
    const QString text = QString::fromUtf8(testutil::RunTool(U(u"pdftotext"), {U(u"-layout"), pdf, U(u"-")}, &code));
    ASSERT_EQ(code, 0) << "pdftotext (poppler-utils) is needed";
    EXPECT_TRUE(text.contains(U(u"Таблица расходов. Интервал дат: с 01.03.2024 по 31.03.2024")))
        << text.toStdString();
    for (const char16_t* name : {u"хлеб", u"свет", u"сыр"})
        EXPECT_TRUE(text.contains(U(name))) << U(name).toStdString();
    SetWatchInterval(DefaultWatchInterval);
}

} // namespace
