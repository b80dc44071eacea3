// Whole editing scenarios through the running program, each judged by what
// a person sees and what is on disk after the close: an expense made from a
// double-clicked kind, the sum editor's refusals, a purse renamed in its
// grid, a repayment typed into the debts page, a base name that is no
// folder name refused when an archive is restored as a new base.

#include "EditingFixture.h"

#include "ArhiveNameForm.h"
#include "DolgUnit.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"

#include "vclControls.h"

#include <QAction>
#include <QClipboard>
#include <QPushButton>
#include <QTimer>
#include <QLineEdit>
#include <QTabBar>

using namespace sessiontest;

namespace {

class EditScenarios : public EditingSession {
protected:
    // F10 and Да: the program writes every file and ends.
    void CloseWithYes()
    {
        boxes.AnswerYes();
        QTest::keyClick(Main(), Qt::Key_F10);
        QApplication::processEvents();
        ASSERT_TRUE(BoxTexts().contains(U(u"Выйти из программы?"))) << BoxTexts().join(u'|').toStdString();
        ASSERT_TRUE(session->Terminated());
    }
    // The rows of a table file whose field col holds text.
    QList<QStringList> FileRowsWith(const QString& file, int col, const QString& text) const
    {
        QList<QStringList> rows;
        for (const QStringList& row : ReadTable(file))
            if (row.value(col) == text)
                rows << row;
        return rows;
    }
};

} // namespace

// A kind double-clicked on the picker goes into the input row and opens its
// sum; "=2*3,5" and Enter make the row 7, which the totals and the base
// purse follow; a new input row waits; after F10 and Да the expense is in
// the expenses file.
TEST_F(EditScenarios, ExpenseFromADoubleClickedKindIsSavedAtClose)
{
    TDataGrid& view = My().RashodView;
    TDrawGrid* table = Main()->RashodGrid;
    TDrawGrid* picker = Main()->VidRashodGrid;
    const int rows = table->RowCount();
    const long double total = view.Total;
    const long double ruble = Balance(U(u"рубль"));

    table->SetFocus();
    QApplication::processEvents();
    const QPoint cell = KindCell(My().VidRashodView, U(u"Еда"), U(u"сыр"));
    ASSERT_GE(cell.x(), 0);
    DoubleClick(picker, cell.x(), cell.y());
    const int row = table->Row();
    EXPECT_EQ(RowOf(view, row).mid(1, 3), (QStringList{U(u"Еда"), U(u"сыр"), QString()}));
    ASSERT_EQ(Focused(), MyTypeUi().NumberEdit.data()) << "the sum's editor opens";

    Type(U(u"=2*3,5"));
    Key(Qt::Key_Return);
    int made = -1;
    for (int r = 1; r < table->RowCount(); ++r)
        if (RowOf(view, r)[2] == U(u"сыр") && RowOf(view, r)[3] == U(u"7"))
            made = r;
    ASSERT_GT(made, 0);
    EXPECT_EQ(GeneralClass().CellText(TagRashod, view.SumCol, false, made), U(u"7"));
    EXPECT_AMOUNT(view.Total, total + 7);
    EXPECT_AMOUNT(Balance(U(u"рубль")), ruble - 7);
    EXPECT_EQ(table->RowCount(), rows + 1);
    EXPECT_EQ(RowOf(view, table->RowCount() - 1).mid(1, 3), (QStringList{QString(), QString(), QString()}));
    const QString date = RowOf(view, made)[0];

    CloseWithYes();
    const QList<QStringList> saved = FileRowsWith(Base(U(u"rashod")), 3, U(u"7"));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].mid(0, 5), (QStringList{date, U(u"Еда"), U(u"сыр"), U(u"7"), U(u"рубль")}));
    EXPECT_EQ(saved[0].value(6), U(u"Иван"));
    EXPECT_EQ(ReadTable(Base(U(u"rashod"))).size(), 4) << "no input row on disk";
    const QList<QStringList> purses = FileRowsWith(Base(U(u"purse")), 0, U(u"рубль"));
    ASSERT_EQ(purses.size(), 1);
    long double onDisk = 0;
    CalculationResults().NumberOf(purses[0].value(PurseBalanceField), onDisk);
    EXPECT_AMOUNT(onDisk, ruble - 7);
}

// A sum typed and not yet confirmed when the user closes the window, Да:
// the close commits the open editor before the tables are written, whether
// or not the window is active then — nothing typed is lost.
TEST_F(EditScenarios, SumStillInItsEditorAtCloseIsSaved)
{
    TDrawGrid* picker = Main()->VidRashodGrid;
    Main()->RashodGrid->SetFocus();
    QApplication::processEvents();
    const QPoint cell = KindCell(My().VidRashodView, U(u"Дом"), U(u"свет"));
    ASSERT_GE(cell.x(), 0);
    DoubleClick(picker, cell.x(), cell.y());
    ASSERT_EQ(Focused(), MyTypeUi().NumberEdit.data());
    Type(U(u"55"));

    // The real question box takes the window's activation, and the window
    // may not have it back when the tables are written: the editor's commit
    // must not wait for a focus event.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    boxes.AnswerYes();
    Main()->close();  // the close box
    QApplication::processEvents();
    ASSERT_TRUE(session->Terminated());
    const QList<QStringList> saved = FileRowsWith(Base(U(u"rashod")), 3, U(u"55"));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].mid(1, 4), (QStringList{U(u"Дом"), U(u"свет"), U(u"55"), U(u"рубль")}));
}

// The sum editor refuses what is no sum, tells why and opens again on the
// text; nothing is written or booked; Escape then leaves the blank sum blank
// and tells nothing. A minus cannot be typed first, but a pasted one gets to
// the commit.
TEST_F(EditScenarios, SumEditorRefusesFaultyAndNegativeSums)
{
    TDataGrid& view = My().RashodView;
    TDrawGrid* table = Main()->RashodGrid;
    table->SetRow(table->RowCount() - 1);
    PickByEnter(table, Main()->VidRashodGrid, U(u"Дом"), U(u"свет"));
    QLineEdit* edit = MyTypeUi().NumberEdit;
    ASSERT_EQ(Focused(), edit);
    const int row = table->Row();
    const int rows = table->RowCount();
    const long double total = view.Total;
    const long double ruble = Balance(U(u"рубль"));

    const struct {
        const char16_t* text;
        bool pasted;
        const char16_t* told;
    } cases[] = {
        {u"(2+", false, u"Неправильная формула"},
        {u"((2+3)*4", false, u"Неправильная формула"},
        {u"2-7", false, u"Сумма не может быть отрицательной"},
        {u"-5", true, u"Сумма не может быть отрицательной"},
        {u"5/0", false, u"Неправильная формула"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        boxes.Clear();
        if (!edit->isVisible()) {
            table->SetFocus();
            GeneralUi().SelectCell(table, row, view.SumCol);
            Key(Qt::Key_Return);
        }
        ASSERT_EQ(Focused(), edit);
        edit->selectAll();
        if (c.pasted) {
            QApplication::clipboard()->setText(U(c.text));
            edit->paste();  // the editor's context menu
        } else {
            Type(U(c.text));
        }
        ASSERT_EQ(edit->text(), U(c.text));
        Key(Qt::Key_Return);
        EXPECT_EQ(BoxTexts(), QStringList{U(c.told)});
        EXPECT_TRUE(edit->isVisible()) << "the editor is open again";
        EXPECT_EQ(edit->text(), U(c.text));
        EXPECT_EQ(RowOf(view, row)[3], QString());
        EXPECT_EQ(RowOf(view, row)[4], QString()) << "no purse filled in";
        EXPECT_AMOUNT(view.Total, total);
        EXPECT_AMOUNT(Balance(U(u"рубль")), ruble);
        EXPECT_EQ(table->RowCount(), rows);
        Key(Qt::Key_Escape);
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(RowOf(view, row)[3], QString());
        EXPECT_EQ(BoxTexts(), QStringList{U(c.told)});
    }
    EXPECT_AMOUNT(view.Total, total);
    EXPECT_EQ(table->RowCount(), rows);

    // Typed first, or over the whole text, a minus is refused with a beep.
    GeneralUi().SelectCell(table, row, view.SumCol);
    Key(Qt::Key_Return);
    ASSERT_EQ(Focused(), edit);
    Type(U(u"5"));
    edit->selectAll();
    beeps.Clear();
    Type(U(u"-"));
    EXPECT_EQ(edit->text(), U(u"5"));
    EXPECT_EQ(beeps.Count(), 1);
    Key(Qt::Key_Escape);
    EXPECT_EQ(RowOf(view, row)[3], QString());
}

// A purse renamed in the purse grid of the bases page: the expenses that
// were paid from it name the new purse, on screen and in the files.
TEST_F(EditScenarios, PurseRenamedInItsGridIsRenamedInTheExpenses)
{
    ShowBasesTab(2);
    TDataGrid& purses = My().PurseView;
    TDrawGrid* grid = GridOf(purses.Grid);
    ASSERT_TRUE(grid && grid->isVisible());
    const int row = FindRow(purses, 0, U(u"евро"));
    ASSERT_GT(row, 0);
    const long double balance = Balance(U(u"евро"));

    RetypeCell(grid, 0, row, U(u"доллар"));
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(RowOf(purses, row)[0], U(u"доллар"));
    EXPECT_AMOUNT(Balance(U(u"доллар")), balance);
    const int cheese = FindRow(My().RashodView, 2, U(u"сыр"));
    ASSERT_GT(cheese, 0);
    EXPECT_EQ(RowOf(My().RashodView, cheese)[4], U(u"доллар"));
    EXPECT_EQ(FindRow(My().RashodView, 4, U(u"евро")), -1);

    // A name another purse has is refused, and both purses keep theirs.
    RetypeCell(grid, 0, row, U(u"рубль"));
    EXPECT_EQ(BoxTexts().size(), 1);
    EXPECT_EQ(RowOf(purses, row)[0], U(u"доллар"));
    if (QWidget* w = Focused(); w && w != grid && qobject_cast<QLineEdit*>(w))
        Key(Qt::Key_Escape);

    // A double click on the balance opens the number editor with it; Escape
    // leaves the balance as it was.
    DoubleClick(grid, PurseBalanceField, row);
    ASSERT_EQ(Focused(), MyTypeUi().NumberEdit.data());
    EXPECT_EQ(MyTypeUi().NumberEdit->text(), RowOf(purses, row)[PurseBalanceField]);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(MyTypeUi().NumberEdit->isVisible());
    EXPECT_AMOUNT(Balance(U(u"доллар")), balance);

    CloseWithYes();
    EXPECT_EQ(FileRowsWith(Base(U(u"rashod")), 2, U(u"сыр")).value(0).value(4), U(u"доллар"));
    EXPECT_EQ(FileRowsWith(Base(U(u"purse")), 0, U(u"доллар")).size(), 1);
    EXPECT_EQ(FileRowsWith(Base(U(u"purse")), 0, U(u"евро")).size(), 0);
}

// A repayment typed into the repayment grid, its date from the date picker
// and its amount a formula: it is booked as its value, the default purse
// and the remainder follow, the purse gets the money back, a new input row
// waits, and the close writes it into the debt's file.
TEST_F(EditScenarios, RepaymentTypedOnTheDebtsPageIsBookedAndSaved)
{
    ASSERT_NO_FATAL_FAILURE(SelectFirstDebt());
    Main()->RedrawDebtPointer();
    QApplication::processEvents();
    TDataGrid* shown = My().RepaymentView(My().RepaymentShown);
    ASSERT_TRUE(shown);
    TDrawGrid* repayments = Main()->VozvratDolgGrid;
    const int input = repayments->RowCount() - 1;
    ASSERT_EQ(input, 3) << "two repayments and the input row";
    const long double ruble = Balance(U(u"рубль"));

    // The date through the date picker: Enter opens it, Enter takes its date.
    repayments->SetFocus();
    GeneralUi().SelectCell(repayments, input, 0);
    QApplication::processEvents();
    Key(Qt::Key_Return);
    ASSERT_EQ(Focused(), static_cast<QWidget*>(MyTypeUi().DateEdit.data()));
    Key(Qt::Key_Return);
    shown = My().RepaymentView(My().RepaymentShown);
    ASSERT_TRUE(shown);
    const QString date = DolgClass().RepaymentCellText(*shown, 0, input);
    EXPECT_FALSE(date.isEmpty());

    repayments->SetFocus();
    GeneralUi().SelectCell(repayments, input, 1);
    QApplication::processEvents();
    Key(Qt::Key_Return);
    ASSERT_EQ(Focused(), MyTypeUi().NumberEdit.data());
    Type(U(u"=20+5"));
    Key(Qt::Key_Return);
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
    shown = My().RepaymentView(My().RepaymentShown);
    ASSERT_TRUE(shown);
    EXPECT_EQ(DolgClass().RepaymentCellText(*shown, 1, input), U(u"25"));
    EXPECT_EQ(DolgClass().RepaymentCellText(*shown, 2, input), U(u"рубль"));
    EXPECT_EQ(DolgClass().RepaymentCellText(*shown, 3, input), U(u"325"));
    EXPECT_EQ(repayments->RowCount(), input + 2) << "a new input row";
    // Money lent comes back into the purse.
    EXPECT_AMOUNT(Balance(U(u"рубль")), ruble + 25);

    CloseWithYes();
    const QList<QStringList> saved = ReadTable(Base(U(u"Debt/debt0")));
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[2], (QStringList{date, U(u"25"), U(u"рубль"), U(u"325")}));
}

// A transfer typed into the transfer grid: the purses are picked from the
// choice list (which offers the loaded purses from the start), their rates
// come with them, and the money moves: 900 roubles out, 10 euros in.
TEST_F(EditScenarios, TransferTypedWithPursesFromTheChoiceList)
{
    ShowBasesTab(2);
    TDataGrid& view = My().TransferView;
    TDrawGrid* grid = GridOf(view.Grid);
    ASSERT_TRUE(grid && grid->isVisible());
    const int input = grid->RowCount() - 1;
    const int rows = grid->RowCount();

    grid->SetFocus();
    GeneralUi().SelectCell(grid, input, TransferAmountCol);
    Key(Qt::Key_Return);
    ASSERT_EQ(Focused(), MyTypeUi().NumberEdit.data());
    Type(U(u"900"));
    Key(Qt::Key_Return);
    // Each purse: Enter drops the list down, the arrows walk it, Enter takes
    // the choice.
    const struct {
        int col;
        int downs;
        const char16_t* purse;
    } picks[] = {{TransferFromCol, 0, u"рубль"}, {TransferToCol, 1, u"евро"}};
    for (const auto& p : picks) {
        SCOPED_TRACE(p.col);
        grid->SetFocus();
        GeneralUi().SelectCell(grid, input, p.col);
        Key(Qt::Key_Return);
        TComboBox* combo = MyTypeUi().ComboEdit;
        ASSERT_TRUE(combo && combo->isVisible());
        EXPECT_EQ(combo->count(), 2) << "both purses offered";
        for (int i = 0; i < p.downs; ++i)
            Key(Qt::Key_Down);
        Key(Qt::Key_Return);
        if (combo->isVisible())
            Key(Qt::Key_Return);
        EXPECT_EQ(RowOf(view, input)[p.col], U(p.purse));
    }
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(RowOf(view, input), (QStringList{RowOf(view, input)[0], U(u"рубль"), U(u"1"), U(u"евро"), U(u"90"),
                                                U(u"900"), QString()}));
    EXPECT_AMOUNT(Balance(U(u"рубль")), 1000 - 900);
    EXPECT_AMOUNT(Balance(U(u"евро")), 10 + 10);
    EXPECT_EQ(grid->RowCount(), rows + 1) << "a new input row";
}

// An expense moved to another purse through the choice box: the sum leaves
// the new purse and goes back into the old one; Escape in the open list
// keeps the purse the row has.
TEST_F(EditScenarios, ExpensePurseChangedThroughTheChoiceBox)
{
    TDataGrid& view = My().RashodView;
    TDrawGrid* table = Main()->RashodGrid;
    const int row = FindRow(view, 2, U(u"хлеб"));
    ASSERT_GT(row, 0);
    const long double ruble = Balance(U(u"рубль"));
    const long double euro = Balance(U(u"евро"));
    const long double total = view.Total;
    TComboBox* combo = MyTypeUi().ComboEdit;
    const auto open = [&] {
        table->SetFocus();
        GeneralUi().SelectCell(table, FindRow(view, 2, U(u"хлеб")), 4);
        Key(Qt::Key_Return);
    };

    open();
    ASSERT_TRUE(combo && combo->isVisible());
    Key(Qt::Key_Down);
    Key(Qt::Key_Escape);
    if (combo->isVisible())
        Key(Qt::Key_Escape);
    EXPECT_FALSE(combo->isVisible());
    EXPECT_EQ(RowOf(view, FindRow(view, 2, U(u"хлеб")))[4], U(u"рубль"));
    EXPECT_AMOUNT(Balance(U(u"рубль")), ruble);

    open();
    ASSERT_TRUE(combo->isVisible());
    combo->setCurrentIndex(combo->findText(U(u"рубль")));
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    if (combo->isVisible())
        Key(Qt::Key_Return);
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(RowOf(view, FindRow(view, 2, U(u"хлеб")))[4], U(u"евро"));
    EXPECT_AMOUNT(Balance(U(u"рубль")), ruble + 40);
    EXPECT_AMOUNT(Balance(U(u"евро")), euro - 40);
    // The table's total counts the 40 in roubles now: 40 euros are 3600.
    EXPECT_AMOUNT(view.Total, total - 40 + 40 * 90);
}

// A backup restored as a new base named "..": the name would be the folder
// above the bases, so it is refused with the base-name check's reason and
// nothing in the data folder changes.
TEST_F(EditScenarios, ArchiveRestoredAsABaseNamedDotDotIsRefused)
{
    const auto menuItem = [this](const char* name) {
        for (QAction* a : Main()->findChildren<QAction*>())
            if (a->objectName() == QLatin1String(name))
                return a;
        return static_cast<QAction*>(nullptr);
    };
    QAction* backup = menuItem("CreateArhivMenu");
    QAction* restore = menuItem("OpenArhivMenu");
    ASSERT_TRUE(backup && restore);
    const QString archive = root.path() + U(u"/home/copy.zip");
    dialogs.Choose(archive);
    backup->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(QFileInfo::exists(archive)) << BoxTexts().join(u'|').toStdString();
    const QMap<QString, QByteArray> before = Snapshot(root.path() + U(u"/data"));

    const struct {
        const char16_t* name;
        const char16_t* told;
    } cases[] = {
        {u"..", u"Недопустимое имя базы"},
        {u".", u"Недопустимое имя базы"},
        {u" Дача", nullptr},  // outer blanks: refused too, in their own words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        boxes.Clear();
        dialogs.Choose(archive);
        boxes.AnswerNo();  // not over the current base: as a new one
        bool asked = false;
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TArhiveNameForm*>(QApplication::activeModalWidget());
            if (!form)
                return;
            asked = true;
            form->Edit()->setFocus();
            form->Edit()->selectAll();
            for (QChar ch : QString::fromUtf16(c.name))
                QTest::sendKeyEvent(QTest::Click, form->Edit(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
            form->AcceptButton()->click();
        });
        restore->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(asked) << "the name form was shown";
        ASSERT_EQ(BoxTexts().size(), 2) << BoxTexts().join(u'|').toStdString();
        const QString said = BoxTexts()[1];
        if (c.told) {
            EXPECT_TRUE(said.startsWith(U(c.told))) << said.toStdString();
        }
        EXPECT_TRUE(said.endsWith(U(u"Архив не восстановлен"))) << said.toStdString();
        EXPECT_EQ(Snapshot(root.path() + U(u"/data")), before);
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  (QStringList{U(u"data"), U(u"home"), U(u"tmp")}));
    }
}

// A user renamed by typing in the users grid (an administrator): the rows
// that user typed follow in memory and in the base's files at once, and the
// logged-in user is the renamed one; after the close the users file too.
TEST_F(EditScenarios, UserRenamedInTheUsersGridFollowsInTheRows)
{
    ShowBasesTab(3);
    TDataGrid& users = My().UserView;
    TDrawGrid* grid = GridOf(users.Grid);
    ASSERT_TRUE(grid && grid->isVisible());
    ASSERT_EQ(RowOf(users, 1)[0], U(u"Иван"));

    RetypeCell(grid, 0, 1, U(u"Ваня"));
    // Enter went on to the user's base, its list dropped down: left alone.
    for (int i = 0; i < 3 && Focused() != grid; ++i)
        Key(Qt::Key_Escape);
    EXPECT_EQ(Focused(), grid);
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(RowOf(users, 1), (QStringList{U(u"Ваня"), U(u"Base1"), U(u"Администратор")}));
    EXPECT_EQ(My().UserName, U(u"Ваня"));
    for (int r = 1; r + 1 < My().RashodView.GridRowCount(); ++r)
        EXPECT_EQ(RowOf(My().RashodView, r)[6], U(u"Ваня")) << r;
    const QList<QStringList> onDisk = ReadTable(Base(U(u"rashod")));
    ASSERT_EQ(onDisk.size(), 3);
    for (const QStringList& row : onDisk)
        EXPECT_EQ(row.value(6), U(u"Ваня"));

    CloseWithYes();
    EXPECT_EQ(ReadTable(Shared(U(u"user"))).value(0).value(0), U(u"Ваня"));
}
