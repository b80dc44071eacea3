// What reaches a cell through an in-place editor in the running program:
// the commit goes to the cell the editor was opened on, whatever moved the
// grid meanwhile (the wheel, the current cell set elsewhere); the number
// editor takes pasted or dropped text only when it is wholly a formula; the
// boxes open with their text selected and keep their editing keys.

#include "EditingFixture.h"

#include "DolgUnit.h"
#include "GeneralUnitUi.h"

#include "vclControls.h"
#include "vclGrids.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QWheelEvent>

#include <functional>

using namespace sessiontest;

namespace {

class EditorInput : public EditingSession {
protected:
    // One step of the wheel over a cell, downwards.
    static void WheelDown(TDrawGrid* grid, int col, int row)
    {
        const QPointF at = grid->CellRect(col, row).center();
        QWheelEvent wheel(at, grid->Viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->Viewport(), &wheel);
        QApplication::processEvents();
    }
    static void Chord(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(Focused(), key, modifiers);
        QApplication::processEvents();
    }
    void CloseWithYes()
    {
        boxes.AnswerYes();
        QTest::keyClick(Main(), Qt::Key_F10);
        QApplication::processEvents();
        ASSERT_TRUE(session->Terminated());
    }
    QString KindName(const QPoint& cell) const { return ReadField(My().VidRashodView.Table.get(), cell.x(), cell.y()); }
    QStringList ExpenseNames() const
    {
        QStringList names;
        for (int32_t r = 0; r < My().RashodView.Table->RowCount(); ++r)
            names << ReadField(My().RashodView.Table.get(), r, 2);
        return names;
    }
    // The expense named name, found by its content: a commit may re-sort.
    QStringList Expense(const QString& name) const { return RowOf(My().RashodView, FindRow(My().RashodView, 2, name)); }
    // Enter on the expense named name in column col.
    void OpenOnExpense(const QString& name, int col)
    {
        TDrawGrid* table = Main()->RashodGrid;
        table->SetFocus();
        GeneralUi().SelectCell(table, FindRow(My().RashodView, 2, name), col);
        QApplication::processEvents();
        Key(Qt::Key_Return);
    }
};

}  // namespace

// A name typed on the bases page, then one step of the wheel and Enter, as
// a user does it: the wheel closes the editor, the name goes where it was
// typed, the name under it stays, and the rows and the files follow.
TEST_F(EditorInput, WheelOverTheBasesKindGridCommitsWhereTheNameWasTyped)
{
    QTest::keyClick(Main(), Qt::Key_F7);
    QApplication::processEvents();
    ASSERT_EQ(Page(), PageBase);
    TDrawGrid* grid = Main()->BaseVidRashodGrid;
    ASSERT_TRUE(grid && grid->isVisible());
    // The two names of a kind, one above the other.
    QPoint upper = KindCell(My().VidRashodView, U(u"Еда"), U(u"хлеб"));
    QPoint lower = KindCell(My().VidRashodView, U(u"Еда"), U(u"сыр"));
    if (upper.y() > lower.y())
        std::swap(upper, lower);
    ASSERT_EQ(lower.y(), upper.y() + 1);
    const QString upperName = KindName(upper);
    const QString lowerName = KindName(lower);
    grid->SetFocus();
    grid->SetCol(upper.x());
    grid->SetRow(upper.y());
    Key(Qt::Key_Return);
    QLineEdit* edit = MyTypeUi().TextEdit;
    ASSERT_EQ(Focused(), edit);
    edit->selectAll();
    Type(U(u"батон"));

    WheelDown(grid, upper.x(), upper.y());
    EXPECT_FALSE(edit->isVisible()) << "the wheel closes the editor";
    EXPECT_EQ(Focused(), grid);
    Key(Qt::Key_Return);
    if (edit->isVisible())
        Key(Qt::Key_Escape);

    EXPECT_EQ(KindName(upper), U(u"батон"));
    EXPECT_EQ(KindName(lower), lowerName);
    EXPECT_TRUE(ExpenseNames().contains(U(u"батон")));
    EXPECT_TRUE(ExpenseNames().contains(lowerName));
    EXPECT_FALSE(ExpenseNames().contains(upperName));

    CloseWithYes();
    QStringList food;
    for (const QStringList& row : ReadTable(Base(U(u"vidrashod"))))
        if (row.value(0) == U(u"Еда"))
            food = row;
    EXPECT_TRUE(food.contains(U(u"батон")));
    EXPECT_TRUE(food.contains(lowerName));
    EXPECT_FALSE(food.contains(upperName));
}

// An amount typed over the first repayment, then the wheel and Enter: the
// first repayment takes it, the second keeps its own, in the purse and in
// the debt's file.
TEST_F(EditorInput, WheelOverTheRepaymentsCommitsWhereTheAmountWasTyped)
{
    ASSERT_NO_FATAL_FAILURE(SelectFirstDebt());
    TDrawGrid* repayments = Main()->VozvratDolgGrid;
    const long double ruble = Balance(U(u"рубль"));
    repayments->SetFocus();
    GeneralUi().SelectCell(repayments, 1, 1);
    QApplication::processEvents();
    Key(Qt::Key_Return);
    QLineEdit* edit = MyTypeUi().NumberEdit;
    ASSERT_EQ(Focused(), edit);
    edit->selectAll();
    Type(U(u"75"));

    WheelDown(repayments, 1, 1);
    EXPECT_FALSE(edit->isVisible()) << "the wheel closes the editor";
    EXPECT_EQ(Focused(), repayments);
    Key(Qt::Key_Return);
    if (QWidget* w = Focused(); w && w != repayments)
        Key(Qt::Key_Escape);

    const TDataGrid* shown = My().RepaymentView(My().RepaymentShown);
    ASSERT_TRUE(shown);
    EXPECT_EQ(DolgClass().RepaymentCellText(*shown, 1, 1), U(u"75"));
    EXPECT_EQ(DolgClass().RepaymentCellText(*shown, 1, 2), U(u"50"));
    // 25 less of the loan came back.
    EXPECT_AMOUNT(Balance(U(u"рубль")), ruble - 25);

    CloseWithYes();
    const QList<QStringList> saved = ReadTable(Base(U(u"Debt/debt0")));
    ASSERT_GE(saved.size(), 2);
    EXPECT_EQ(saved[0].mid(0, 3), (QStringList{U(u"02.03.2024"), U(u"75"), U(u"рубль")}));
    EXPECT_EQ(saved[1].mid(0, 3), (QStringList{U(u"04.03.2024"), U(u"50"), U(u"рубль")}));
}

// Whatever moves the table's current cell while an editor is open, each of
// the four editors commits into the cell it was opened on.
TEST_F(EditorInput, EveryEditorCommitsIntoTheCellItWasOpenedOn)
{
    const struct {
        const char* what;
        int col;
        std::function<void()> change;
        const char16_t* written;
    } cases[] = {
        {"number", 3,
         [] {
             MyTypeUi().NumberEdit->selectAll();
             Type(U(u"41"));
         },
         u"41"},
        {"text", 5,
         [] {
             MyTypeUi().TextEdit->selectAll();
             Type(U(u"батон"));
         },
         u"батон"},
        {"choice", 4,
         [] {
             TComboBox* combo = MyTypeUi().ComboEdit;
             combo->setCurrentIndex(combo->findText(U(u"рубль")));
             Key(Qt::Key_Down);
         },
         u"евро"},
        {"date", 0, [] { MyTypeUi().DateEdit->SetDate(QDate(2024, 3, 9)); }, u"09.03.2024"},
    };
    TDrawGrid* table = Main()->RashodGrid;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList bread = Expense(U(u"хлеб"));
        const QStringList cheese = Expense(U(u"сыр"));
        OpenOnExpense(U(u"хлеб"), c.col);
        QWidget* editor = Focused();
        ASSERT_TRUE(editor && editor != table) << "an editor is open";
        c.change();
        // The current cell moves under the open editor.
        table->SetRow(FindRow(My().RashodView, 2, U(u"сыр")));
        QApplication::processEvents();
        Key(Qt::Key_Return);
        if (MyTypeUi().ComboEdit->isVisible())
            Key(Qt::Key_Return);
        for (QLineEdit* box : {MyTypeUi().TextEdit.data(), MyTypeUi().NumberEdit.data()})
            if (box->isVisible())
                Key(Qt::Key_Escape);
        if (MyTypeUi().DateEdit->isVisible())
            Key(Qt::Key_Escape);
        EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();

        QStringList expected = bread;
        expected[c.col] = U(c.written);
        EXPECT_EQ(Expense(U(u"хлеб")).mid(0, 6), expected.mid(0, 6));
        EXPECT_EQ(Expense(U(u"сыр")), cheese);
    }
}

// A date typed into a table's date cell is written whole, whatever month
// the picker showed; one that names no date is refused with a message, the
// picker stays open on the cell's date and Escape leaves the cell as it was.
TEST_F(EditorInput, DateTypedIntoATableIsWrittenWholeOrRefused)
{
    const struct {
        const char16_t* typed;
        const char16_t* written;  // nullptr: refused
        const char16_t* refused;  // the text the message names
    } cases[] = {
        {u"30112026", u"30.11.2026", nullptr},
        {u"31122025", u"31.12.2025", nullptr},  // 31 over November
        {u"31112026", nullptr, u"31.11.2026"},
        {u"29022025", nullptr, u"29.02.2025"},
        {u"29022024", u"29.02.2024", nullptr},
        {u"30", nullptr, u"30.02.2024"},  // a day alone over February, ended by Enter
    };
    TDateTimePicker* picker = MyTypeUi().DateEdit;
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        const QString before = Expense(U(u"хлеб")).value(0);
        boxes.Clear();
        OpenOnExpense(U(u"хлеб"), 0);
        ASSERT_EQ(Focused(), static_cast<QWidget*>(picker));
        const QString typed = QString::fromUtf16(c.typed);
        Type(typed);
        // A whole date is judged at its last digit, a part of one by Enter.
        if (c.written || typed.size() < 8)
            Key(Qt::Key_Return);
        if (c.written) {
            EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
            EXPECT_EQ(Expense(U(u"хлеб")).value(0), QString::fromUtf16(c.written));
        } else {
            ASSERT_EQ(BoxTexts().size(), 1);
            EXPECT_TRUE(BoxTexts()[0].startsWith(U(u"Такой даты нет: ") + QString::fromUtf16(c.refused) + u'.'))
                << BoxTexts()[0].toStdString();
            EXPECT_EQ(Focused(), static_cast<QWidget*>(picker)) << "the picker stays open";
            EXPECT_EQ(picker->text(), before);
            Key(Qt::Key_Escape);
            EXPECT_EQ(Expense(U(u"хлеб")).value(0), before);
        }
        if (Focused() == picker)
            Key(Qt::Key_Escape);
    }
}

// The calendar a date cell drops down (Down or F4) is worked with the
// keys: the arrows move the day, Enter picks it as a click does, Escape
// closes it and the date stays. The editor stays open on its cell.
TEST_F(EditorInput, CalendarOfADateCellTakesTheKeys)
{
    TDateTimePicker* picker = MyTypeUi().DateEdit;
    const QString before = Expense(U(u"хлеб")).value(0);
    const QDate date = QDate::fromString(before, QLatin1String(TDateTimePicker::DateFormat));
    ASSERT_TRUE(date.isValid());
    OpenOnExpense(U(u"хлеб"), 0);
    ASSERT_EQ(Focused(), static_cast<QWidget*>(picker));

    Key(Qt::Key_Down);
    ASSERT_TRUE(picker->DroppedDown());
    Key(Qt::Key_Right);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(picker->DroppedDown());
    EXPECT_EQ(picker->Date(), date);
    EXPECT_EQ(Focused(), static_cast<QWidget*>(picker));

    Key(Qt::Key_F4);
    ASSERT_TRUE(picker->DroppedDown());
    Key(Qt::Key_Right);  // the next day
    Key(Qt::Key_Down);   // a week on
    Key(Qt::Key_Return);
    EXPECT_FALSE(picker->DroppedDown());
    EXPECT_EQ(picker->Date(), date.addDays(8));
    EXPECT_EQ(Focused(), static_cast<QWidget*>(picker));
    EXPECT_EQ(Expense(U(u"хлеб")).value(0), before) << "written when the editor is left";
    Key(Qt::Key_Return);
    EXPECT_EQ(Expense(U(u"хлеб")).value(0), date.addDays(8).toString(QLatin1String(TDateTimePicker::DateFormat)));
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
}

// Escape puts back the stored text of the editor's own cell, whatever the
// table's current cell became meanwhile: nothing of the current cell's is
// written into the edited one, and neither row changes.
TEST_F(EditorInput, EscapeInAnEditorPutsBackItsOwnCellsText)
{
    TDataGrid& view = My().RashodView;
    WriteField(view.RowOf(FindRow(view, 2, U(u"сыр"))), 5, U(u"к чаю"));
    const struct {
        const char* what;
        int col;
        std::function<void()> change;
    } cases[] = {
        {"number", 3,
         [] {
             MyTypeUi().NumberEdit->selectAll();
             Type(U(u"41"));
         }},
        {"text", 5,
         [] {
             MyTypeUi().TextEdit->selectAll();
             Type(U(u"батон"));
         }},
        {"choice", 4, [] { Key(Qt::Key_Down); }},
    };
    TDrawGrid* table = Main()->RashodGrid;
    const long double ruble = Balance(U(u"рубль"));
    const long double euro = Balance(U(u"евро"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList bread = Expense(U(u"хлеб"));
        const QStringList cheese = Expense(U(u"сыр"));
        ASSERT_NE(bread.value(c.col), cheese.value(c.col)) << "the two cells differ";
        OpenOnExpense(U(u"хлеб"), c.col);
        QWidget* editor = Focused();
        ASSERT_TRUE(editor && editor != table) << "an editor is open";
        c.change();
        table->SetRow(FindRow(view, 2, U(u"сыр")));
        QApplication::processEvents();
        Key(Qt::Key_Escape);
        if (Focused() == editor)
            Key(Qt::Key_Escape);
        EXPECT_NE(Focused(), editor) << "the editor is left";
        EXPECT_EQ(Expense(U(u"хлеб")), bread);
        EXPECT_EQ(Expense(U(u"сыр")), cheese);
    }
    EXPECT_AMOUNT(Balance(U(u"рубль")), ruble);
    EXPECT_AMOUNT(Balance(U(u"евро")), euro);
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
}

// Text pasted from the menu, with Ctrl+V or dropped into the number editor
// passes the check typed text passes: what is no formula is refused with
// the faulty-formula message and the editor opens again with it; nothing is
// written or booked. A pasted formula is taken.
TEST_F(EditorInput, NumberEditorRefusesPastedTextThatIsNoFormula)
{
    TDataGrid& view = My().RashodView;
    QLineEdit* edit = MyTypeUi().NumberEdit;
    const long double total = view.Total;
    const long double ruble = Balance(U(u"рубль"));
    enum Road { Menu, CtrlV, Drop };
    const auto put = [edit](Road road, const QString& text) {
        switch (road) {
        case Menu:
            edit->selectAll();
            QApplication::clipboard()->setText(text);
            edit->paste();
            break;
        case CtrlV:
            edit->selectAll();
            QApplication::clipboard()->setText(text);
            Chord(Qt::Key_V, Qt::ControlModifier);
            break;
        case Drop: {
            edit->clear();
            QMimeData data;
            data.setText(text);
            const QPointF at(2, edit->height() / 2);
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &enter);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &drop);
            QApplication::processEvents();
            break;
        }
        }
    };
    for (Road road : {Menu, CtrlV, Drop}) {
        for (const char16_t* text : {u"abc", u"7abc", u"1e999", u"12,5кг", u"1 2", u"1,2,3"}) {
            SCOPED_TRACE(QString::fromUtf16(text).toStdString() + " road " + std::to_string(int(road)));
            boxes.Clear();
            OpenOnExpense(U(u"хлеб"), view.SumCol);
            ASSERT_EQ(Focused(), edit);
            put(road, U(text));
            ASSERT_EQ(edit->text(), U(text));
            Key(Qt::Key_Return);
            EXPECT_EQ(BoxTexts(), QStringList{U(u"Неправильная формула")});
            EXPECT_TRUE(edit->isVisible()) << "the editor is open again";
            EXPECT_EQ(edit->text(), U(text));
            EXPECT_EQ(Expense(U(u"хлеб"))[3], U(u"40"));
            EXPECT_AMOUNT(view.Total, total);
            EXPECT_AMOUNT(Balance(U(u"рубль")), ruble);
            Key(Qt::Key_Escape);
            EXPECT_FALSE(edit->isVisible());
            EXPECT_EQ(Expense(U(u"хлеб"))[3], U(u"40"));
        }
    }

    boxes.Clear();
    OpenOnExpense(U(u"хлеб"), view.SumCol);
    put(Menu, U(u"=20+5 "));
    Key(Qt::Key_Return);
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(Expense(U(u"хлеб"))[3], U(u"25"));
    EXPECT_AMOUNT(Balance(U(u"рубль")), ruble + 15);
}

// Enter opens the number and text boxes with the cell's text all selected,
// so what is typed replaces it; a key typed on the grid starts the box with
// that key alone, and the next key adds to it. Home, End, Ctrl+A, Ctrl+C,
// Ctrl+X and Ctrl+V do in both boxes what they do in any edit box.
TEST_F(EditorInput, BoxesOpenSelectedAndKeepTheirEditingKeys)
{
    const struct {
        const char* what;
        int col;
        const char16_t* typed;
        const char16_t* more;
    } cases[] = {
        {"number", 3, u"640", u"5"},
        {"text", 5, u"апрель", u"ю"},
    };
    TDrawGrid* table = Main()->RashodGrid;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit* edit = c.col == 3 ? MyTypeUi().NumberEdit.data() : MyTypeUi().TextEdit.data();
        const QString typed = U(c.typed);
        const QString more = U(c.more);

        OpenOnExpense(U(u"свет"), c.col);
        ASSERT_EQ(Focused(), edit);
        EXPECT_EQ(edit->selectedText(), edit->text());
        EXPECT_FALSE(edit->text().isEmpty());
        Type(typed);
        EXPECT_EQ(edit->text(), typed);
        Key(Qt::Key_Return);
        EXPECT_EQ(Expense(U(u"свет"))[c.col], typed);
        if (edit->isVisible())
            Key(Qt::Key_Escape);

        OpenOnExpense(U(u"свет"), c.col);
        ASSERT_EQ(Focused(), edit);
        Key(Qt::Key_End);
        Type(more);
        EXPECT_EQ(edit->text(), typed + more);
        Key(Qt::Key_Home);
        Type(more);
        const QString both = more + typed + more;
        EXPECT_EQ(edit->text(), both);
        Chord(Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(edit->selectedText(), both);
        Chord(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), both);
        Type(more);
        EXPECT_EQ(edit->text(), more) << "a key over the selection replaces it";
        Chord(Qt::Key_A, Qt::ControlModifier);
        Chord(Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), QString());
        EXPECT_EQ(QApplication::clipboard()->text(), more);
        QApplication::clipboard()->setText(both);
        Chord(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), both);
        Key(Qt::Key_Escape);
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(Expense(U(u"свет"))[c.col], typed);

        // A key typed on the grid.
        table->SetFocus();
        GeneralUi().SelectCell(table, FindRow(My().RashodView, 2, U(u"свет")), c.col);
        QApplication::processEvents();
        Type(more);
        ASSERT_EQ(Focused(), edit);
        EXPECT_EQ(edit->text(), more);
        Type(more);
        EXPECT_EQ(edit->text(), more + more);
        Key(Qt::Key_Escape);
        EXPECT_EQ(Expense(U(u"свет"))[c.col], typed);
    }
}
