// Every date field of the running program as a person works it: however the
// field is entered (Tab, Shift+Tab, a click on its day, Enter in a grid), a
// whole date typed replaces the whole date, and the first Right or Left
// selects the part the digits then go into; every field's calendar takes the
// arrows, Enter and Escape. Each case runs on the first opening of its window
// or editor in the session and on a later one. Keys and clicks go to the
// window that has the focus, as the window system hands them over, so that a
// dropped-down calendar gets them by the toolkit's own popup route.

#include "EditingFixture.h"

#include "AnalisPanel.h"
#include "ClearDialogUnit.h"
#include "FilterFormUnit.h"
#include "FilterUnit.h"
#include "MainMenuUnit.h"
#include "MyTypeUi.h"

#include "vclControls.h"
#include "vclForms.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace sessiontest;

namespace {

const QLatin1String DateFormat(TDateTimePicker::DateFormat);

std::string DateText(const QDate& d)
{
    return d.toString(DateFormat).toStdString();
}

// A key as the window system delivers it: to the window with the focus.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow* window = QGuiApplication::focusWindow();
    ASSERT_NE(window, nullptr) << "a window has the focus";
    QTest::keyClick(window, key, modifiers);
    QApplication::processEvents();
}

void TypeDigits(const char* digits)
{
    for (const char* c = digits; *c; ++c)
        Press(Qt::Key(Qt::Key_0 + (*c - '0')));
}

// Waits until the widget's window is the one the window system gives the
// keys to. Qt's own wait for an active window is also content while the
// focus is on a window it is transient for, or on one transient for it (the
// same dialog's window from its last opening): it returns before the
// window's own activation arrives, and the form's OnActivate (which sets
// dates, focuses a button) then runs in the middle of the keys typed.
bool WaitForFocusWindow(QWidget* widget)
{
    QWidget* window = widget->window();
    window->activateWindow();
    return QTest::qWaitFor(
        [window] { return window->windowHandle() && QGuiApplication::focusWindow() == window->windowHandle(); }, 5000);
}

// A click at a point of a widget, through its window.
void ClickAt(QWidget* widget, const QPoint& at)
{
    QWindow* window = widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, widget->mapTo(widget->window(), at));
    QApplication::processEvents();
}

// The field Tab comes from (next = false) or Shift+Tab comes from (next).
QWidget* TabNeighbour(QWidget* field, bool next)
{
    QWidget* w = field;
    for (int i = 0; i < 1000; ++i) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w == field)
            return nullptr;
        if (field->isAncestorOf(w) || w->window() != field->window() || !(w->focusPolicy() & Qt::TabFocus) ||
            !w->isVisible() || !w->isEnabled() || w->focusProxy())
            continue;
        return w;
    }
    return nullptr;
}

class DateFields : public EditingSession {
protected:
    // A date field of the program, its window opened as the program opens
    // it; body runs while the window is up (inside a modal one's loop), then
    // the window is closed.
    struct TField {
        const char* name;
        std::function<void()> open;
        std::function<TDateTimePicker*()> picker;
        std::function<void()> close;
    };
    // The date fields of one window, in their order.
    using TWindowFields = std::vector<TField>;

    QStringList Expense(const QString& name) const { return RowOf(My().RashodView, FindRow(My().RashodView, 2, name)); }
    // A key of the main window (F2, F6), with the window on top.
    void MainKey(Qt::Key key)
    {
        EXPECT_TRUE(WaitForFocusWindow(Main()));
        QTest::keyClick(Main(), key);
        QApplication::processEvents();
    }
    QAction* Item(int menu, int index) const { return Main()->TopMenus[size_t(menu)]->actions().value(index); }

    std::vector<TField> Fields()
    {
        const auto clear = [this] { return MainMenu()->ClearDialog(); };
        const auto print = [] { return qobject_cast<TVclForm*>(MyTypeUi().PrintDialog.data()); };
        const auto printPicker = [print](int i) {
            return [print, i]() -> TDateTimePicker* {
                TVclForm* form = print();
                return form ? form->findChildren<TDateTimePicker*>().value(i) : nullptr;
            };
        };
        const auto openPrint = [this] {
            MainKey(Qt::Key_F2);
            Item(1, 11)->trigger();
        };
        const auto closePrint = [print] {
            if (TVclForm* form = print())
                form->close();
        };
        const auto openFilter = [this] {
            MainKey(Qt::Key_F2);
            Item(1, 9)->menu()->actions().value(FilterCustom)->trigger();
        };
        const auto closeFilter = [] { FilterForm()->CancelButtonF->click(); };
        const auto openClear = [this] { Item(2, 0)->trigger(); };
        const auto closeClear = [clear] { clear()->CancelButton->click(); };
        const auto openAnalis = [this] { MainKey(Qt::Key_F6); };
        // The analysis page is left for the expenses and shown again.
        const auto leaveAnalis = [this] { MainKey(Qt::Key_F2); };
        return {
            {"print from", openPrint, printPicker(0), closePrint},
            {"print to", openPrint, printPicker(1), closePrint},
            {"filter from", openFilter, [] { return FilterForm()->DateS; }, closeFilter},
            {"filter to", openFilter, [] { return FilterForm()->DateDo; }, closeFilter},
            {"analysis from", openAnalis, [] { return MyTypeUi().AnalisDateFrom.data(); }, leaveAnalis},
            {"analysis to", openAnalis, [] { return MyTypeUi().AnalisDateTo.data(); }, leaveAnalis},
            {"clear from", openClear, [clear] { return clear()->DateFrom; }, closeClear},
            {"clear to", openClear, [clear] { return clear()->DateTo; }, closeClear},
        };
    }

    // Every date field on the first opening of its window in the session
    // and on a later one: each window opened once for each of its fields,
    // then once more for each.
    void ForEveryOpening(const std::function<void(TDateTimePicker*)>& body)
    {
        const std::vector<TField> fields = Fields();
        for (size_t first = 0; first < fields.size(); first += 2) {
            for (const char* opening : {"first opening", "later opening"}) {
                SCOPED_TRACE(opening);
                for (size_t i = first; i < first + 2; ++i) {
                    SCOPED_TRACE(fields[i].name);
                    WithField(fields[i], body);
                }
            }
        }
    }

    // Runs body with the field's window up and active.
    void WithField(const TField& field, const std::function<void(TDateTimePicker*)>& body)
    {
        // A modal window runs its own loop: the body runs from a timer once
        // the field is on show, whichever loop is running then.
        bool busy = false;
        bool ran = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TDateTimePicker* picker = field.picker();
            if (busy || ran || !picker || !picker->isVisible())
                return;
            busy = true;
            EXPECT_TRUE(WaitForFocusWindow(picker));
            body(picker);
            field.close();
            ran = true;
        });
        poll.start();
        field.open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 20000)) << "the field was on show";
        poll.stop();
        QApplication::processEvents();
    }

    // The ways into a field; true when the focus came to it.
    enum TEntry { ByTab, ByShiftTab, ByClick };
    static bool Enter(TDateTimePicker* picker, TEntry entry)
    {
        if (entry == ByClick) {
            // On its day: a click selects the part it lands in.
            auto* edit = picker->findChild<QLineEdit*>();
            const int x = edit->contentsRect().left() + 2 + edit->fontMetrics().horizontalAdvance(u'0');
            ClickAt(edit, QPoint(x, edit->height() / 2));
        } else {
            QWidget* from = TabNeighbour(picker, entry == ByShiftTab);
            if (!from)
                return false;
            from->setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
            Press(entry == ByTab ? Qt::Key_Tab : Qt::Key_Backtab, entry == ByTab ? Qt::NoModifier : Qt::ShiftModifier);
        }
        return Focused() == picker;
    }
};

// What the keys typed after the entry make of 02.11.2026 (a field) or of the
// row's date (a cell): a whole date replaces the whole date; the first arrow
// picks the part the digits go into, Home and End the first and the last.
struct TTyping {
    const char* what;
    std::vector<Qt::Key> keys;
    const char* digits;
    std::function<QDate(const QDate&)> expected;
};

const std::vector<TTyping>& Typings()
{
    static const std::vector<TTyping> typings = {
        {"a whole date", {}, "05112026", [](const QDate&) { return QDate(2026, 11, 5); }},
        {"Right, the month", {Qt::Key_Right}, "10", [](const QDate& d) { return QDate(d.year(), 10, d.day()); }},
        {"Left, the year", {Qt::Key_Left}, "2027", [](const QDate& d) { return QDate(2027, d.month(), d.day()); }},
        {"End, the year", {Qt::Key_End}, "2025", [](const QDate& d) { return QDate(2025, d.month(), d.day()); }},
        {"Right, Right, the year",
         {Qt::Key_Right, Qt::Key_Right},
         "2028",
         [](const QDate& d) { return QDate(2028, d.month(), d.day()); }},
        {"Right, Left, a whole date",
         {Qt::Key_Right, Qt::Key_Left},
         "07122026",
         [](const QDate&) { return QDate(2026, 12, 7); }},
        {"Right, Home, a whole date",
         {Qt::Key_Right, Qt::Key_Home},
         "08122026",
         [](const QDate&) { return QDate(2026, 12, 8); }},
    };
    return typings;
}

}  // namespace

// Each dialog field and the analysis' fields, entered by Tab, Shift+Tab
// and a click: the typed date is taken as meant, with no message, and Tab
// leaves the field.
TEST_F(DateFields, TypedDatesGoIntoThePartsMeantHoweverTheFieldIsEntered)
{
    const struct {
        TEntry entry;
        const char* name;
    } entries[] = {{ByTab, "Tab"}, {ByShiftTab, "Shift+Tab"}, {ByClick, "click"}};
    const QDate start(2026, 11, 2);
    ForEveryOpening([&](TDateTimePicker* picker) {
        for (const auto& entry : entries) {
            SCOPED_TRACE(entry.name);
            for (const TTyping& typing : Typings()) {
                SCOPED_TRACE(typing.what);
                picker->SetDate(start);
                picker->window()->setFocus();
                QApplication::processEvents();
                ASSERT_TRUE(Enter(picker, entry.entry)) << "the focus comes to the field";
                for (Qt::Key key : typing.keys)
                    Press(key);
                TypeDigits(typing.digits);
                if (Focused() == picker)
                    Press(Qt::Key_Tab);
                EXPECT_EQ(DateText(picker->Date()), DateText(typing.expected(start)));
                EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
                boxes.Clear();
            }
        }
    });
}

// The table's date editor, opened by Enter on a date cell: the same keys,
// then Enter books the date into the row.
TEST_F(DateFields, TypedDatesGoIntoThePartsMeantInTheTablesDateEditor)
{
    TDrawGrid* table = Main()->RashodGrid;
    for (const TTyping& typing : Typings()) {
        SCOPED_TRACE(typing.what);
        const int row = FindRow(My().RashodView, 2, U(u"хлеб"));
        const QDate before = QDate::fromString(Expense(U(u"хлеб")).value(0), DateFormat);
        ASSERT_TRUE(before.isValid());
        table->SetFocus();
        GeneralUi().SelectCell(table, row, 0);
        QApplication::processEvents();
        Press(Qt::Key_Return);
        ASSERT_EQ(Focused(), static_cast<QWidget*>(MyTypeUi().DateEdit.data()));
        for (Qt::Key key : typing.keys)
            Press(key);
        TypeDigits(typing.digits);
        Press(Qt::Key_Return);
        EXPECT_EQ(Expense(U(u"хлеб")).value(0).toStdString(), DateText(typing.expected(before)));
        EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
        boxes.Clear();
        if (Focused() != table)
            Press(Qt::Key_Escape);
    }
}

// The calendar of every date field, dropped down by Down or F4, as the
// program shows it (a popup window of its own): Left and Right move a day,
// Up and Down a week, Enter picks the day, Escape closes it on the date it
// opened on. The field keeps the focus and its window stays, Enter having
// neither accepted nor closed it.
TEST_F(DateFields, EveryCalendarTakesTheArrowsEnterAndEscape)
{
    const QDate start(2026, 11, 12);
    ForEveryOpening([&](TDateTimePicker* picker) {
        picker->SetDate(start);
        ASSERT_TRUE(Enter(picker, ByTab));
        Press(Qt::Key_Down);
        ASSERT_TRUE(picker->DroppedDown());
        Press(Qt::Key_Left);
        Press(Qt::Key_Left);
        Press(Qt::Key_Up);
        Press(Qt::Key_Return);
        EXPECT_FALSE(picker->DroppedDown());
        EXPECT_EQ(DateText(picker->Date()), DateText(start.addDays(-9)));
        EXPECT_EQ(Focused(), static_cast<QWidget*>(picker));

        Press(Qt::Key_F4);
        ASSERT_TRUE(picker->DroppedDown());
        Press(Qt::Key_Right);
        Press(Qt::Key_Down);
        Press(Qt::Key_Escape);
        EXPECT_FALSE(picker->DroppedDown());
        EXPECT_EQ(DateText(picker->Date()), DateText(start.addDays(-9))) << "Escape keeps the date";
        EXPECT_EQ(Focused(), static_cast<QWidget*>(picker));
        EXPECT_TRUE(picker->window()->isVisible());
        EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
    });
}

namespace {

// The cell of a day of the month shown in a dropped-down calendar, in its
// view's viewport; the days of the months around it are left out.
QRect CalendarCell(TDateTimePicker* picker, int day)
{
    QCalendarWidget* calendar = picker->calendarWidget();
    auto* view = calendar ? calendar->findChild<QTableView*>() : nullptr;
    if (!view)
        return {};
    const QAbstractItemModel* model = view->model();
    for (int row = 1; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const bool otherMonth = (row == 1 && index.data().toInt() > 7) || (row >= 5 && index.data().toInt() < 15);
            if (index.data().toInt() == day && !otherMonth)
                return view->visualRect(index);
        }
    return {};
}

}  // namespace

// A day clicked in every field's calendar, the table's date editor's too, is
// the field's date, as a day picked by Enter is; a click beside the calendar
// keeps the date it opened on.
TEST_F(DateFields, EveryCalendarTakesADayClicked)
{
    const QDate start(2026, 11, 12);
    ForEveryOpening([&](TDateTimePicker* picker) {
        picker->SetDate(start);
        ASSERT_TRUE(Enter(picker, ByTab));
        Press(Qt::Key_Down);
        ASSERT_TRUE(picker->DroppedDown());
        auto* view = picker->calendarWidget()->findChild<QTableView*>();
        ASSERT_NE(view, nullptr);
        const QRect day = CalendarCell(picker, 18);
        ASSERT_TRUE(day.isValid());
        ClickAt(view->viewport(), day.center());
        EXPECT_FALSE(picker->DroppedDown());
        EXPECT_EQ(DateText(picker->Date()), DateText(QDate(2026, 11, 18)));
        EXPECT_EQ(Focused(), static_cast<QWidget*>(picker));

        // A click on the week days' names picks nothing and the calendar
        // stays; a click beside it closes it on the day it opened on,
        // not on the day the arrows came to.
        Press(Qt::Key_F4);
        ASSERT_TRUE(picker->DroppedDown());
        Press(Qt::Key_Right);
        ClickAt(view->viewport(), view->visualRect(view->model()->index(0, 3)).center());
        EXPECT_TRUE(picker->DroppedDown());
        ClickAt(view->viewport(),
                view->viewport()->mapFrom(view->window(), QPoint(-30, view->window()->height() + 30)));
        EXPECT_FALSE(picker->DroppedDown());
        EXPECT_EQ(DateText(picker->Date()), DateText(QDate(2026, 11, 18)));
        EXPECT_TRUE(picker->window()->isVisible());
        EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
    });

    // The table's date editor, opened twice: the day clicked, Enter books it
    // into the row.
    TDrawGrid* table = Main()->RashodGrid;
    for (const int day : {18, 20}) {
        SCOPED_TRACE(day == 18 ? "the table's date editor, first opening" : "the table's date editor, later opening");
        const QDate before = QDate::fromString(Expense(U(u"хлеб")).value(0), DateFormat);
        ASSERT_TRUE(before.isValid());
        MainKey(Qt::Key_F2);
        table->SetFocus();
        GeneralUi().SelectCell(table, FindRow(My().RashodView, 2, U(u"хлеб")), 0);
        QApplication::processEvents();
        Press(Qt::Key_Return);
        auto* editor = qobject_cast<TDateTimePicker*>(Focused());
        ASSERT_NE(editor, nullptr);
        Press(Qt::Key_Down);
        ASSERT_TRUE(editor->DroppedDown());
        ClickAt(editor->calendarWidget()->findChild<QTableView*>()->viewport(), CalendarCell(editor, day).center());
        EXPECT_FALSE(editor->DroppedDown());
        Press(Qt::Key_Return);
        EXPECT_EQ(Expense(U(u"хлеб")).value(0).toStdString(), DateText(QDate(before.year(), before.month(), day)));
        EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
        if (Focused() != table)
            Press(Qt::Key_Escape);
    }
}

// The calendar of every table's date editor, on the input row and on a row
// that is there, opened again and again as a person does: the cell, Enter,
// Down, two days right, Enter picks the day; then F4, a day left, Escape
// keeps it; Escape leaves the editor and the cell keeps its date. Each cell
// twice, so every table's editor is opened on a later opening, the first
// cell on the editor's first opening in the session too.
TEST_F(DateFields, EveryTablesCalendarTakesTheKeysOnEveryOpening)
{
    const auto grid = [](const TDataGrid& view) { return [&view] { return GridOf(view.Grid); }; };
    const auto inputRow = [](const TDataGrid& view) { return [&view] { return view.GridRowCount() - 1; }; };
    const auto firstRow = [] { return 1; };
    const auto planTab = [this](int tab) {
        return [this, tab] {
            MainKey(Qt::Key_F5);
            Main()->TabPlan->TabBar()->setCurrentIndex(tab);
            QApplication::processEvents();
        };
    };
    const auto page = [this](Qt::Key key) { return [this, key] { MainKey(key); }; };
    const auto debt = [this] {
        MainKey(Qt::Key_F4);
        GeneralUi().SelectCell(GridOf(My().DolgView.Grid), 1, 0);
        QApplication::processEvents();
    };
    const auto transfers = [this] {
        MainKey(Qt::Key_F7);
        Main()->TabBase->findChild<QTabBar*>()->setCurrentIndex(2);
        QApplication::processEvents();
    };
    const struct {
        const char* name;
        std::function<void()> show;
        std::function<TDrawGrid*()> grid;
        int col;
        std::function<int()> row;
    } cells[] = {
        {"expenses, the input row's date", page(Qt::Key_F2), grid(My().RashodView), 0, inputRow(My().RashodView)},
        {"expenses, a row's date", page(Qt::Key_F2), grid(My().RashodView), 0, firstRow},
        {"incomes, a row's date", page(Qt::Key_F3), grid(My().DohodView), 0, firstRow},
        {"debts, the date", page(Qt::Key_F4), grid(My().DolgView), 1, firstRow},
        {"debts, the due date", page(Qt::Key_F4), grid(My().DolgView), 2, firstRow},
        {"repayments, the date", debt, [this] { return Main()->VozvratDolgGrid; }, 0, firstRow},
        {"expense plans, from", planTab(0), grid(My().PlanView), 2, inputRow(My().PlanView)},
        {"expense plans, to", planTab(0), grid(My().PlanView), 3, inputRow(My().PlanView)},
        {"income plans, from", planTab(1), grid(My().PlanDohodView), 1, inputRow(My().PlanDohodView)},
        {"transfers, the date", transfers, grid(My().TransferView), 0, inputRow(My().TransferView)},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.name);
        for (const char* opening : {"one opening", "the next opening"}) {
            SCOPED_TRACE(opening);
            c.show();
            TDrawGrid* table = c.grid();
            ASSERT_TRUE(table && table->isVisible());
            const int row = c.row();
            const QString cell = ReadField(My().ViewByTag(table->Tag())->RowOf(row), c.col);
            table->SetFocus();
            GeneralUi().SelectCell(table, row, c.col);
            QApplication::processEvents();
            Press(Qt::Key_Return);
            auto* editor = qobject_cast<TDateTimePicker*>(Focused());
            ASSERT_NE(editor, nullptr) << "the date editor is open";
            const QDate start = editor->Date();
            Press(Qt::Key_Down);
            ASSERT_TRUE(editor->DroppedDown());
            Press(Qt::Key_Right);
            Press(Qt::Key_Right);
            Press(Qt::Key_Return);
            EXPECT_FALSE(editor->DroppedDown()) << "Enter picks the day";
            EXPECT_EQ(DateText(editor->Date()), DateText(start.addDays(2)));
            EXPECT_EQ(Focused(), static_cast<QWidget*>(editor));
            Press(Qt::Key_F4);
            ASSERT_TRUE(editor->DroppedDown());
            Press(Qt::Key_Left);
            Press(Qt::Key_Escape);
            EXPECT_FALSE(editor->DroppedDown());
            EXPECT_EQ(DateText(editor->Date()), DateText(start.addDays(2))) << "Escape keeps the date";
            Press(Qt::Key_Escape);
            EXPECT_FALSE(editor->isVisible());
            EXPECT_EQ(ReadField(My().ViewByTag(table->Tag())->RowOf(row), c.col), cell)
                << "Escape drops the date picked";
            EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
            if (Focused() == table)
                Press(Qt::Key_Escape);
        }
    }
}

// A whole date typed after a click on the month or the year is the date
// typed, whether the field had the focus or the click entered it, in every
// field on every opening and in the table's date editor (opened by Enter, so
// it has the focus when clicked).
TEST_F(DateFields, AWholeDateTypedAfterAClickOnAnyPartIsTheDateTyped)
{
    const auto clickPart = [](TDateTimePicker* picker, const char* before) {
        auto* edit = picker->findChild<QLineEdit*>();
        const QFontMetrics fm = edit->fontMetrics();
        const int x =
            edit->contentsRect().left() + 2 + fm.horizontalAdvance(QLatin1String(before)) + fm.horizontalAdvance(u'0');
        ClickAt(edit, QPoint(x, edit->height() / 2));
    };
    const char* const parts[] = {"02.", "02.11."};  // the text left of the month, of the year
    ForEveryOpening([&](TDateTimePicker* picker) {
        for (const char* before : parts) {
            for (const bool hadFocus : {true, false}) {
                SCOPED_TRACE(std::string(hadFocus ? "the field had the focus, " : "the click enters it, ") +
                             "clicked after " + before);
                picker->SetDate(QDate(2026, 11, 2));
                if (hadFocus) {
                    ASSERT_TRUE(Enter(picker, ByTab));
                } else {
                    picker->window()->setFocus();
                    QApplication::processEvents();
                }
                clickPart(picker, before);
                ASSERT_EQ(Focused(), static_cast<QWidget*>(picker));
                TypeDigits("05122027");
                if (Focused() == picker)
                    Press(Qt::Key_Tab);
                EXPECT_EQ(DateText(picker->Date()), "05.12.2027");
                EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
                boxes.Clear();
            }
        }
    });

    TDrawGrid* table = Main()->RashodGrid;
    MainKey(Qt::Key_F2);
    const char* const dates[] = {"07012027", "08022028"};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(std::string("the table's date editor, clicked after ") + parts[i]);
        table->SetFocus();
        GeneralUi().SelectCell(table, FindRow(My().RashodView, 2, U(u"хлеб")), 0);
        QApplication::processEvents();
        Press(Qt::Key_Return);
        auto* editor = qobject_cast<TDateTimePicker*>(Focused());
        ASSERT_NE(editor, nullptr);
        clickPart(editor, parts[i]);
        ASSERT_EQ(Focused(), static_cast<QWidget*>(editor));
        TypeDigits(dates[i]);
        Press(Qt::Key_Return);
        const QDate typed = QDate::fromString(QLatin1String(dates[i]), QStringLiteral("ddMMyyyy"));
        EXPECT_EQ(Expense(U(u"хлеб")).value(0).toStdString(), DateText(typed));
        EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
        boxes.Clear();
        if (Focused() != table)
            Press(Qt::Key_Escape);
    }
}
