#include "uiSeams.h"
#include "vclControls.h"
#include "vclGrids.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
    }

    void ShowActive()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Another window takes the focus (a message box), as Qt reports it.
    void ActivateOtherWindow(QWidget& other)
    {
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }

    void Reactivate()
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QLineEdit* Edit(const char* name, int y)
    {
        auto* e = new QLineEdit(window.get());
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(10, y, 120, 22);
        TControlEvents* events = TControlEvents::Attach(e);
        events->OnEnter() = [this](QObject* s) { log.push_back("enter " + s->objectName().toStdString()); };
        events->OnExit() = [this](QObject* s) { log.push_back("exit " + s->objectName().toStdString()); };
        return e;
    }

    std::unique_ptr<QWidget> window;
    Log log;
};

// ---------------------------------------------------------------------------
// Enter and exit

TEST_F(ControlsTest, EnterAndExitIgnoreActivationAndPopups)
{
    QLineEdit* a = Edit("a", 10);
    QLineEdit* b = Edit("b", 40);
    ShowActive();
    a->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(log, (Log{"enter a"}));

    QTest::keyClick(a, Qt::Key_Tab);
    EXPECT_TRUE(b->hasFocus());
    EXPECT_EQ(log, (Log{"enter a", "exit a", "enter b"}));

    // A message box over the form, then back: nothing happens.
    log.clear();
    {
        QWidget box;
        ActivateOtherWindow(box);
    }
    Reactivate();
    EXPECT_TRUE(b->hasFocus());
    // A popup (menu, list, calendar) opening and closing: nothing either.
    {
        QWidget popup(window.get(), Qt::Popup);
        popup.resize(50, 50);
        popup.show();
        QApplication::processEvents();
        popup.close();
    }
    QApplication::processEvents();
    EXPECT_TRUE(b->hasFocus());
    EXPECT_TRUE(log.empty()) << log.front();

    // The focus moved while the window was inactive: Qt tells nobody, the
    // control that lost it is left when the window comes back.
    QWidget box;
    ActivateOtherWindow(box);
    a->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(log.empty());
    Reactivate();
    EXPECT_EQ(log, (Log{"exit b", "enter a"}));
}

TEST_F(ControlsTest, AControlStaysEnteredWhileItsOwnEditorHasTheFocus)
{
    // A grid with its cell editor inside: the editor is entered and left,
    // the grid neither left when the editor opens nor entered again after.
    QLineEdit* other = Edit("other", 10);
    auto* grid = new QWidget(window.get());
    grid->setObjectName(QStringLiteral("grid"));
    grid->setFocusPolicy(Qt::StrongFocus);
    grid->setGeometry(10, 40, 200, 100);
    TControlEvents* events = TControlEvents::Attach(grid);
    events->OnEnter() = [this](QObject* s) { log.push_back("enter " + s->objectName().toStdString()); };
    events->OnExit() = [this](QObject* s) { log.push_back("exit " + s->objectName().toStdString()); };
    auto* editor = new QLineEdit(grid);
    editor->setObjectName(QStringLiteral("editor"));
    TControlEvents* editorEvents = TControlEvents::Attach(editor);
    editorEvents->OnEnter() = [this](QObject* s) { log.push_back("enter " + s->objectName().toStdString()); };
    editorEvents->OnExit() = [this](QObject* s) { log.push_back("exit " + s->objectName().toStdString()); };
    ShowActive();
    grid->setFocus();
    log.clear();
    editor->setFocus();
    grid->setFocus();
    EXPECT_EQ(log, (Log{"enter editor", "exit editor"}));
    other->setFocus();
    EXPECT_EQ(log, (Log{"enter editor", "exit editor", "exit grid", "enter other"}));
}

TEST_F(ControlsTest, ExitRunsOncePerVisit)
{
    QLineEdit* a = Edit("a", 10);
    QLineEdit* b = Edit("b", 40);
    ShowActive();
    a->setFocus();
    TControlEvents* events = TControlEvents::Find(a);
    ASSERT_NE(events, nullptr);
    EXPECT_TRUE(events->Entered());

    // Hiding the focused editor leaves it (the commit of an in-place editor).
    log.clear();
    a->hide();
    EXPECT_EQ(log, (Log{"exit a", "enter b"}));

    // Called directly first, the focus loss that follows does not repeat it.
    a->show();
    a->setFocus();
    log.clear();
    events->DoExit();
    b->setFocus();
    EXPECT_EQ(log, (Log{"exit a", "enter b"}));

    // An exit handler that shows a box runs once, though the box takes the
    // focus and gives it back; the control that had it then is entered.
    a->setFocus();
    log.clear();
    QWidget box;
    TControlEvents::Find(a)->OnExit() = [&](QObject*) {
        log.push_back("exit a");
        ActivateOtherWindow(box);
        box.close();
        Reactivate();
    };
    b->setFocus();
    EXPECT_EQ(log, (Log{"exit a", "enter b"}));
    EXPECT_TRUE(b->hasFocus());
}

// A control that carries its own handlers and is freed while it has the
// focus: the handlers go with it, and the focus loss of its teardown runs none.
TEST_F(ControlsTest, AFocusedControlFreedRunsNoHandlerOfItsOwn)
{
    Edit("other", 250);
    ShowActive();
    const auto freeFocused = [](QWidget* control, TControlHandlers& handlers) {
        auto runs = std::make_shared<int>(0);
        handlers.OnExit = [runs](QObject*) { ++*runs; };
        control->show();
        control->setFocus();
        QApplication::processEvents();
        EXPECT_TRUE(control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()));
        delete control;
        QApplication::processEvents();
        return *runs;
    };
    auto* grid = new TDrawGrid(window.get());
    EXPECT_EQ(freeFocused(grid, *grid), 0) << "grid";
    auto* combo = new TComboBox(window.get());
    EXPECT_EQ(freeFocused(combo, *combo), 0) << "choice box";
    auto* picker = new TDateTimePicker(window.get());
    EXPECT_EQ(freeFocused(picker, *picker), 0) << "date picker";
}

// ---------------------------------------------------------------------------
// Keys on any control

TEST_F(ControlsTest, KeyDownThenKeyPressWithReplacementAndSwallowing)
{
    QLineEdit* edit = Edit("e", 10);
    ShowActive();
    edit->setFocus();
    log.clear();
    TControlEvents* events = TControlEvents::Find(edit);
    bool swallowBack = false;
    bool swallowLeft = false;
    events->OnKeyDown() = [&](QObject*, int& key, TShiftState) {
        log.push_back("down " + std::to_string(key));
        if ((key == VK_BACK && swallowBack) || (key == VK_LEFT && swallowLeft))
            key = 0;
    };
    events->OnKeyPress() = [&](QObject*, QChar& key) {
        log.push_back("press " + std::to_string(key.unicode()));
        if (key == QLatin1Char('.'))
            key = QLatin1Char(',');  // the decimal separator of the amounts
        else if (key == QLatin1Char('x') || key == QChar(13))
            key = QChar();
    };

    QTest::keyClicks(edit, QStringLiteral("1.5x"));
    EXPECT_EQ(edit->text(), QStringLiteral("1,5"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(log, (Log{"down 49", "press 49", "down 190", "press 46", "down 53", "press 53", "down 88",
                        "press 120", "down 13", "press 13"}));

    // Left swallowed on key-down: the caret stays at the end.
    swallowLeft = true;
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, '7');
    EXPECT_EQ(edit->text(), QStringLiteral("1,57"));
    // Backspace swallowed on key-down still types its #8, as the toolkit's
    // edit deletes on the character, not on the key.
    swallowBack = true;
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("1,5"));
    // The character swallowed instead: nothing is deleted.
    swallowBack = false;
    events->OnKeyPress() = [](QObject*, QChar& key) {
        if (key == QChar(8))
            key = QChar();
    };
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("1,5"));
}

TEST(VirtualKeys, QtKeysMapToTheToolkitCodes)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int vk;
    };
    const Case cases[] = {
        {Qt::Key_Backspace, Qt::NoModifier, 8}, {Qt::Key_Tab, Qt::NoModifier, 9},
        {Qt::Key_Backtab, Qt::ShiftModifier, 9}, {Qt::Key_Return, Qt::NoModifier, 13},
        {Qt::Key_Enter, Qt::KeypadModifier, 13}, {Qt::Key_Escape, Qt::NoModifier, 27},
        {Qt::Key_Space, Qt::NoModifier, 32},    {Qt::Key_PageUp, Qt::NoModifier, 33},
        {Qt::Key_PageDown, Qt::NoModifier, 34}, {Qt::Key_End, Qt::NoModifier, 35},
        {Qt::Key_Home, Qt::NoModifier, 36},     {Qt::Key_Left, Qt::NoModifier, 37},
        {Qt::Key_Up, Qt::NoModifier, 38},       {Qt::Key_Right, Qt::NoModifier, 39},
        {Qt::Key_Down, Qt::NoModifier, 40},     {Qt::Key_Insert, Qt::NoModifier, 45},
        {Qt::Key_Delete, Qt::NoModifier, 46},   {Qt::Key_0, Qt::NoModifier, 48},
        {Qt::Key_0, Qt::KeypadModifier, 96},    {Qt::Key_A, Qt::NoModifier, 65},
        {Qt::Key_Z, Qt::ControlModifier, 90},   {Qt::Key_F1, Qt::NoModifier, 112},
        {Qt::Key_F4, Qt::NoModifier, 115},      {Qt::Key_F10, Qt::NoModifier, 121},
        {Qt::Key_Plus, Qt::KeypadModifier, 107}, {Qt::Key_Minus, Qt::NoModifier, 189},
        {Qt::Key_Comma, Qt::NoModifier, 188},   {Qt::Key_Period, Qt::NoModifier, 190},
        {Qt::Key_Control, Qt::ControlModifier, 17}, {Qt::Key_Shift, Qt::ShiftModifier, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualKeyFromQtKey(c.key, (c.mods & Qt::KeypadModifier) != 0), c.vk) << c.key;
        if (c.mods == Qt::NoModifier && c.key != Qt::Key_Backtab) {
            EXPECT_EQ(QtKeyFromVirtualKey(c.vk), c.key) << c.vk;
        }
    }
    // A Cyrillic letter gives the letter of its key: Д shares the key of L.
    EXPECT_EQ(VirtualKeyFromQtKey(0x0414), 'L');

    QKeyEvent ctrlL(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier, QStringLiteral("l"));
    EXPECT_EQ(KeyPressTextOf(&ctrlL), QString(QChar(12)));
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7F)));
    EXPECT_TRUE(KeyPressTextOf(&del).isEmpty());
    QKeyEvent altF(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
    EXPECT_TRUE(KeyPressTextOf(&altF).isEmpty());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(KeyPressTextOf(&esc), QString(QChar(27)));
    EXPECT_EQ(ShiftStateFromModifiers(Qt::ShiftModifier | Qt::ControlModifier, Qt::LeftButton), ssShift | ssCtrl | ssLeft);
}

// ---------------------------------------------------------------------------
// Radio group

TEST_F(ControlsTest, RadioGroupClickFiresForCodeChangesUnlessMuted)
{
    auto* group = new TRadioGroup(window.get());
    group->setGeometry(10, 10, 200, 100);
    group->SetItems({QStringLiteral("День"), QStringLiteral("Месяц"), QStringLiteral("Год")});
    group->OnClick = [&](QObject* s) {
        log.push_back("click " + std::to_string(static_cast<TRadioGroup*>(s)->ItemIndex()));
    };
    ShowActive();
    auto checked = [&] {
        std::string s;
        for (int i = 0; i < 3; ++i)
            s += group->Button(i)->isChecked() ? '1' : '0';
        return s;
    };
    EXPECT_EQ(group->ItemIndex(), -1);

    group->SetItemIndex(1);
    group->SetItemIndex(1);  // no change, no click
    EXPECT_EQ(checked(), "010");
    {
        TRadioGroupMute mute(group);
        group->SetItemIndex(2);
    }
    EXPECT_EQ(checked(), "001");
    group->SetItemIndex(-1);  // nothing chosen: no click
    EXPECT_EQ(checked(), "000");
    group->SetItemIndex(7);  // past the end: the last item
    const QPoint indicator(6, group->Button(0)->height() / 2);
    QTest::mouseClick(group->Button(0), Qt::LeftButton, {}, indicator);
    QTest::mouseClick(group->Button(0), Qt::LeftButton, {}, indicator);  // already chosen: no click
    group->SetItems({QStringLiteral("Неделя"), QStringLiteral("День")});  // index kept, no click
    EXPECT_EQ(group->ItemIndex(), 0);
    EXPECT_EQ(log, (Log{"click 1", "click 2", "click 0"}));

    // The toolkit's arrangement: columns side by side, items spread down.
    group->SetItems({"1", "2", "3", "4", "5"});
    group->SetColumns(2);
    const int textHeight = group->fontMetrics().height();
    const int space = 100 - textHeight - 5;
    const int step = space / 3;
    const int top = textHeight + 1 + (space % 3) / 2;
    EXPECT_EQ(group->Button(0)->geometry(), QRect(8, top, 95, step));
    EXPECT_EQ(group->Button(2)->geometry(), QRect(8, top + 2 * step, 95, step));
    EXPECT_EQ(group->Button(3)->geometry(), QRect(103, top, 95, step));
}

// ---------------------------------------------------------------------------
// Tab control

TEST_F(ControlsTest, TabControlAsksBeforeAUserChange)
{
    auto* tabs = new TTabControl(window.get());
    tabs->setGeometry(10, 10, 300, 200);
    tabs->SetTabs({QStringLiteral("Расходы"), QStringLiteral("Доходы"), QStringLiteral("Долги")});
    bool allow = true;
    tabs->OnChanging = [&](QObject*, bool& allowChange) {
        log.push_back("changing from " + std::to_string(tabs->TabIndex()));
        allowChange = allow;
    };
    tabs->OnChange = [&](QObject*) { log.push_back("change to " + std::to_string(tabs->TabIndex())); };
    ShowActive();
    EXPECT_EQ(tabs->TabIndex(), 0);

    tabs->SetTabIndex(1);  // code: no events
    EXPECT_EQ(tabs->TabBar()->currentIndex(), 1);
    QTabBar* bar = tabs->TabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(tabs->TabIndex(), 2);
    allow = false;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(tabs->TabIndex(), 2);
    EXPECT_EQ(bar->currentIndex(), 2);
    allow = true;
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(tabs->TabIndex(), 1);
    EXPECT_EQ(log, (Log{"changing from 1", "change to 2", "changing from 2", "changing from 2", "change to 1"}));
    EXPECT_TRUE(tabs->DisplayRect().top() >= bar->height());
}

// ---------------------------------------------------------------------------
// Combo box

class ComboTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        combo = new TComboBox(window.get());
        combo->setObjectName(QStringLiteral("combo"));
        combo->setGeometry(10, 10, 150, 24);
        combo->SetStyle(csDropDownList);
        combo->SetItems({QStringLiteral("Наличные"), QStringLiteral("Карта"), QStringLiteral("Вклад")});
        combo->SetItemIndex(0);
        combo->OnChange = [this](QObject*) { log.push_back("change " + std::to_string(combo->ItemIndex())); };
        combo->OnDropDown = [this](QObject*) { log.push_back("dropdown"); };
        combo->OnCloseUp = [this](QObject*) { log.push_back("closeup " + combo->Text().toStdString()); };
        combo->OnExit = [this](QObject*) { log.push_back("exit"); };
        combo->OnKeyDown = [this](QObject*, int& key, TShiftState) { log.push_back("down " + std::to_string(key)); };
        combo->OnKeyPress = [this](QObject*, QChar& key) { log.push_back("press " + std::to_string(key.unicode())); };
        ShowActive();
        combo->setFocus();
        ASSERT_TRUE(combo->hasFocus());
        log.clear();
    }

    void Drop()
    {
        combo->SetDroppedDown(true);
        ASSERT_TRUE(combo->DroppedDown());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(combo->view()->window()));
    }

    TComboBox* combo = nullptr;
};

TEST_F(ComboTest, ReturnInTheListClosesWithTheChoiceThenTypesTheKey)
{
    Drop();
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(log, (Log{"dropdown", "down 40", "down 13", "change 1", "closeup Карта", "press 13"}));
    QApplication::processEvents();  // nothing left over
    EXPECT_EQ(log.size(), 6u);
}

TEST_F(ComboTest, EscapeAndOtherClosesKeepTheChoice)
{
    Drop();
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(log, (Log{"dropdown", "down 40", "down 27", "closeup Наличные", "press 27"}));

    // Closed from elsewhere (a click outside): the close-up still comes, once.
    log.clear();
    Drop();
    combo->view()->window()->hide();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(log, (Log{"dropdown", "closeup Наличные"}));
    EXPECT_TRUE(combo->hasFocus());  // the list's focus changes left the box entered
}

TEST_F(ComboTest, ClickOnAnItemChoosesIt)
{
    Drop();
    QAbstractItemView* view = combo->view();
    const QPoint at = view->visualRect(view->model()->index(2, 0)).center();
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(log, (Log{"dropdown", "change 2", "closeup Вклад"}));
    QApplication::processEvents();
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(ComboTest, ChangeOnlyForTheUser)
{
    combo->SetItemIndex(2);
    combo->SetText(QStringLiteral("Карта"));
    EXPECT_EQ(combo->ItemIndex(), 1);
    combo->SetText(QStringLiteral("нет такого"));
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_TRUE(log.empty());
    combo->SetItemIndex(0);
    QTest::keyClick(combo, Qt::Key_Down);  // closed box: the next item
    EXPECT_EQ(log, (Log{"down 40", "change 1"}));
}

// ---------------------------------------------------------------------------
// Date picker

TEST_F(ControlsTest, DatePickerTextIsFixedWhateverTheLocale)
{
    const QLocale saved;
    for (QLocale locale : {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia),
                           QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German),
                           QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        QLocale::setDefault(locale);
        TDateTimePicker picker(window.get());
        picker.SetDate(QDate(2024, 3, 5));
        EXPECT_EQ(picker.Text(), QStringLiteral("05.03.2024")) << locale.name().toStdString();
        EXPECT_EQ(picker.text(), QStringLiteral("05.03.2024")) << locale.name().toStdString();
    }
    QLocale::setDefault(saved);
}

TEST_F(ControlsTest, DatePickerOpensItsCalendarOnRequest)
{
    auto* picker = new TDateTimePicker(window.get());
    picker->setGeometry(10, 10, 120, 24);
    picker->SetDate(QDate(2024, 3, 5));
    picker->OnChange = [&](QObject*) { log.push_back("change " + picker->Text().toStdString()); };
    picker->OnDropDown = [&](QObject*) { log.push_back("dropdown"); };
    picker->OnCloseUp = [&](QObject*) { log.push_back("closeup"); };
    picker->OnExit = [&](QObject*) { log.push_back("exit"); };
    ShowActive();
    picker->setFocus();
    log.clear();

    // F4, Alt+Down and Down open it; the date stays.
    for (auto [key, mods] : {std::pair{Qt::Key_F4, Qt::KeyboardModifiers()}, {Qt::Key_Down, Qt::AltModifier},
                             {Qt::Key_Down, Qt::KeyboardModifiers()}}) {
        QTest::keyClick(picker, key, mods);
        EXPECT_TRUE(picker->DroppedDown()) << key;
        picker->CloseUp();
        EXPECT_FALSE(picker->DroppedDown());
    }
    EXPECT_EQ(picker->Date(), QDate(2024, 3, 5));
    EXPECT_EQ(log, (Log{"dropdown", "closeup", "dropdown", "closeup", "dropdown", "closeup"}));

    // A key-down handler decides first: swallowed, nothing opens; turned
    // into F4 (what the table editor does with Down), it opens.
    log.clear();
    picker->OnKeyDown = [&](QObject*, int& key, TShiftState) {
        if (key == VK_DOWN)
            key = 0;
        else if (key == VK_RIGHT)
            key = VK_F4;
    };
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_FALSE(picker->DroppedDown());
    QTest::keyClick(picker, Qt::Key_Right);
    EXPECT_TRUE(picker->DroppedDown());

    // A day picked in the calendar: the date, then the close-up; the editor
    // was never left.
    QCalendarWidget* calendar = picker->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
    calendar->setSelectedDate(QDate(2024, 3, 20));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(picker->DroppedDown());
    EXPECT_EQ(picker->Date(), QDate(2024, 3, 20));
    EXPECT_EQ(log, (Log{"dropdown", "change 20.03.2024", "closeup"}));
    EXPECT_TRUE(picker->hasFocus());

    // Dates set in code: no change event.
    log.clear();
    picker->SetDate(QDate(2025, 1, 1));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(picker->Text(), QStringLiteral("01.01.2025"));
}

// The calendar takes its keys on every opening, however the field was put
// away in between: disabled and enabled again (a cell's editor), its window
// disabled under another, hidden and shown. Keys go to the window that has
// the focus, as the window system hands them over.
TEST_F(ControlsTest, DatePickerCalendarTakesTheKeysOnEveryOpening)
{
    auto* picker = new TDateTimePicker(window.get());
    picker->setGeometry(10, 10, 140, 24);
    ShowActive();
    const auto press = [](Qt::Key key) {
        QWindow* focus = QGuiApplication::focusWindow();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key);
        QApplication::processEvents();
    };
    const struct {
        const char* between;
        std::function<void()> putAway;
    } cases[] = {
        {"disabled", [&] { picker->setEnabled(false), picker->setEnabled(true); }},
        {"hidden and disabled",
         [&] { picker->hide(), picker->setEnabled(false), picker->show(), picker->setEnabled(true); }},
        {"its window disabled", [&] { window->setEnabled(false), window->setEnabled(true); }},
        {"nothing", [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.between);
        for (int opening = 0; opening < 2; ++opening) {
            SCOPED_TRACE(opening == 0 ? "first opening" : "later opening");
            picker->SetDate(QDate(2026, 11, 12));
            picker->setFocus();
            QApplication::processEvents();
            press(Qt::Key_Down);
            ASSERT_TRUE(picker->DroppedDown());
            press(Qt::Key_Right);
            press(Qt::Key_Right);
            press(Qt::Key_Return);
            EXPECT_FALSE(picker->DroppedDown());
            EXPECT_EQ(picker->Date(), QDate(2026, 11, 14));
            picker->CloseUp();
            c.putAway();
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
    }
}

// A click selects the part it lands in whether or not the field had the
// focus, and the same click and keys give the same date: digits go into the
// part clicked, and a whole date typed is a whole date wherever the click
// landed. A refusal names the text and what is wrong with it.
TEST_F(ControlsTest, DatePickerClickedInAPartTakesTheDigitsTypedNext)
{
    auto* picker = new TDateTimePicker(window.get());
    picker->setGeometry(10, 10, 140, 24);
    QLineEdit* other = Edit("other", 60);
    ShowActive();
    TScriptedMessageBox boxes;
    auto* edit = picker->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    const QFontMetrics fm(edit->font());
    const char* const parts[] = {"", "13.", "13.12."};  // the text left of the day, the month, the year
    const QString range = QStringLiteral(" вне допустимого диапазона: программа принимает даты с 01.01.1601 по "
                                         "31.12.9999. Введите дату ещё раз.");
    const struct {
        int part;
        const char* typed;  // Tab follows
        const char* taken;  // nullptr: refused with the message, the date stays
        QString message;
    } cases[] = {
        {0, "05112026", "05.11.2026", {}},
        {1, "05112026", "05.11.2026", {}},
        {2, "05112026", "05.11.2026", {}},
        {1, "05.11.2026", "05.11.2026", {}},
        {2, "05.11.2026", "05.11.2026", {}},
        {2, "5.11.2026", "05.11.2026", {}},
        {0, "10", "10.12.2026", {}},
        {1, "10", "13.10.2026", {}},
        {1, "052027", "13.05.2027", {}},
        {2, "2027", "13.12.2027", {}},
        {2, "10", nullptr, QStringLiteral("Дата 13.12.0010") + range},
        {0, "13120011", nullptr, QStringLiteral("Дата 13.12.0011") + range},
        {1, "13120011", nullptr, QStringLiteral("Дата 13.12.0011") + range},
        {0, "31112026", nullptr,
         QStringLiteral("Такой даты нет: 31.11.2026. В этом месяце числа с 01 по 30. Введите дату ещё раз.")},
        {2, "29022025", nullptr,
         QStringLiteral("Такой даты нет: 29.02.2025. В этом месяце числа с 01 по 28. Введите дату ещё раз.")},
        {0, "01132026", nullptr,
         QStringLiteral("Такой даты нет: 01.13.2026. Месяц должен быть от 01 до 12. Введите дату ещё раз.")},
    };
    for (const bool hadFocus : {true, false}) {
        SCOPED_TRACE(hadFocus ? "the field had the focus" : "the click enters the field");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.typed) + " after a click on part " + std::to_string(c.part));
            picker->SetDate(QDate(2026, 12, 13));
            (hadFocus ? static_cast<QWidget*>(picker) : other)->setFocus();
            QApplication::processEvents();
            boxes.Clear();
            // Just right of the part's first digit: the cursor lands inside it.
            const int x = edit->contentsRect().x() + fm.horizontalAdvance(QString::fromLatin1(parts[c.part])) +
                          fm.horizontalAdvance(u'0') + 3;
            QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(x, edit->height() / 2));
            ASSERT_TRUE(picker->hasFocus());
            QTest::keyClicks(picker, QLatin1String(c.typed));
            QTest::keyClick(picker, Qt::Key_Tab);
            if (c.taken) {
                EXPECT_EQ(picker->Text(), QLatin1String(c.taken));
                EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();
                EXPECT_TRUE(other->hasFocus());
            } else {
                EXPECT_EQ(picker->Date(), QDate(2026, 12, 13));
                EXPECT_EQ(boxes.Texts(), QStringList{c.message});
            }
            EXPECT_EQ(picker->text(), picker->Text()) << "the field shows the date held";
        }
    }
}

// Digits typed make one whole date, taken only whole: never a day fixed up
// to fit the month shown, nor carried into the next part. A text that names
// no date is refused with a message and the date stays.
TEST_F(ControlsTest, DatePickerTakesATypedDateWholeOrRefusesIt)
{
    auto* picker = new TDateTimePicker(window.get());
    picker->setGeometry(10, 10, 140, 24);
    ShowActive();
    TScriptedMessageBox boxes;
    const struct {
        QDate shown;
        const char* typed;  // '\r' is Enter
        const char* taken;  // nullptr: refused, the shown date stays
    } cases[] = {
        {QDate(2026, 11, 30), "31122025", "31.12.2025"},  // 31 over a 30-day month
        {QDate(2026, 2, 1), "30012026", "30.01.2026"},    // 30.01 over February
        {QDate(2026, 10, 15), "29022024", "29.02.2024"},  // 29.02 of a leap year
        {QDate(2026, 10, 15), "29022025", nullptr},       // and of a plain one
        {QDate(2026, 11, 1), "31112026", nullptr},
        {QDate(2025, 12, 31), "01012026", "01.01.2026"},  // year boundaries
        {QDate(2026, 1, 1), "31122025", "31.12.2025"},
        {QDate(2026, 1, 15), "31\r", "31.01.2026"},  // a day alone, ended by Enter
        {QDate(2026, 4, 15), "31\r", nullptr},
        {QDate(2026, 10, 10), "3.5.\r", "03.05.2026"},  // parts ended by a separator
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        picker->SetDate(c.shown);
        picker->setFocus();
        boxes.Clear();
        log.clear();
        picker->OnChange = [&](QObject*) { log.push_back("change " + picker->Text().toStdString()); };
        for (const char* k = c.typed; *k; ++k) {
            if (*k == '\r')
                QTest::keyClick(picker, Qt::Key_Return);
            else
                QTest::keyClick(picker, *k);
        }
        EXPECT_FALSE(picker->Typing());
        if (c.taken) {
            EXPECT_EQ(picker->Text(), QLatin1String(c.taken));
            // Enter tells the date once more; no other date is ever told.
            ASSERT_FALSE(log.empty());
            for (const std::string& change : log)
                EXPECT_EQ(change, "change " + std::string(c.taken));
            EXPECT_TRUE(boxes.Texts().isEmpty());
        } else {
            EXPECT_EQ(picker->Date(), c.shown);
            EXPECT_TRUE(log.empty());
            ASSERT_EQ(boxes.Texts().size(), 1);
            EXPECT_TRUE(boxes.Texts()[0].startsWith(QStringLiteral("Такой даты нет: ")))
                << boxes.Texts()[0].toStdString();
        }
        EXPECT_EQ(picker->text(), picker->Text()) << "the field shows the date held";
    }

    // A pasted text passes the same check.
    for (const auto& [pasted, taken] :
         {std::pair{"31.11.2026", ""}, {"29.02.2024", "29.02.2024"}, {"31122025", "31.12.2025"}}) {
        SCOPED_TRACE(pasted);
        picker->SetDate(QDate(2026, 11, 30));
        boxes.Clear();
        QGuiApplication::clipboard()->setText(QLatin1String(pasted));
        QTest::keyClick(picker, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(picker->Text(), *taken ? QLatin1String(taken) : QLatin1String("30.11.2026"));
        EXPECT_EQ(boxes.Texts().size(), *taken ? 0 : 1);
    }

    // Leaving the field with a text that names no date: refused the same way.
    QLineEdit* other = Edit("other", 60);
    other->show();
    picker->SetDate(QDate(2026, 6, 20));
    picker->setFocus();
    boxes.Clear();
    QTest::keyClicks(picker, QStringLiteral("31"));
    other->setFocus();
    EXPECT_EQ(picker->Date(), QDate(2026, 6, 20));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Такой даты нет: 31.06.2026. В этом месяце числа с 01 по 30. "
                                                        "Введите дату ещё раз.")});
}

// Tab goes to the next field, whatever part the caret is in, and the date
// typed there is taken first; a text that names no date keeps the focus.
TEST_F(ControlsTest, DatePickerTabGoesToTheNextField)
{
    auto* first = new TDateTimePicker(window.get());
    first->setGeometry(10, 10, 140, 24);
    auto* second = new TDateTimePicker(window.get());
    second->setGeometry(10, 40, 140, 24);
    ShowActive();
    TScriptedMessageBox boxes;
    first->SetDate(QDate(2026, 6, 20));
    second->SetDate(QDate(2026, 6, 20));
    first->setFocus();
    auto tab = [](Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, mods);
        QApplication::processEvents();
    };

    QTest::keyClicks(first, QStringLiteral("01112026"));
    tab();
    ASSERT_TRUE(second->hasFocus());
    QTest::keyClicks(second, QStringLiteral("31122026"));
    EXPECT_EQ(first->Date(), QDate(2026, 11, 1));
    EXPECT_EQ(second->Date(), QDate(2026, 12, 31));
    // From the month part too, and back with Shift+Tab.
    QTest::keyClick(second, Qt::Key_Home);
    QTest::keyClick(second, Qt::Key_Right);
    QTest::keyClick(second, Qt::Key_Right);
    QTest::keyClick(second, Qt::Key_Right);
    tab(Qt::ShiftModifier);
    EXPECT_TRUE(first->hasFocus());
    tab();
    EXPECT_TRUE(second->hasFocus());
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(u'|').toStdString();

    // 31.11 typed: refused, and the field keeps the focus and its date.
    QTest::keyClicks(second, QStringLiteral("3111"));
    tab();
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(second->Date(), QDate(2026, 12, 31));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Такой даты нет: 31.11.2026. В этом месяце числа с 01 по 30. "
                                                        "Введите дату ещё раз.")});
}

// Text pasted from the field's own menu passes the check of typed text:
// a date that does not exist is refused with the message, never fixed up
// into the last day of its month.
TEST_F(ControlsTest, DatePickerMenuPasteIsCheckedAsTyping)
{
    auto* picker = new TDateTimePicker(window.get());
    picker->setGeometry(10, 10, 140, 24);
    ShowActive();
    TScriptedMessageBox boxes;
    for (const auto& [pasted, taken] :
         {std::pair{"31.11.2026", ""}, {"29.02.2025", ""}, {"29.02.2024", "29.02.2024"}}) {
        SCOPED_TRACE(pasted);
        picker->SetDate(QDate(2026, 6, 15));
        picker->setFocus();
        boxes.Clear();
        QGuiApplication::clipboard()->setText(QLatin1String(pasted));
        std::unique_ptr<QMenu> menu(picker->CreateContextMenu());
        QAction* paste = TDateTimePicker::FindPasteAction(menu.get());
        ASSERT_TRUE(paste);
        ASSERT_TRUE(paste->isEnabled());
        paste->trigger();
        QTest::keyClick(picker, Qt::Key_Return);
        EXPECT_EQ(picker->Text(), *taken ? QLatin1String(taken) : QLatin1String("15.06.2026"));
        EXPECT_EQ(picker->text(), picker->Text()) << "the field shows the date held";
        EXPECT_EQ(boxes.Texts().size(), *taken ? 0 : 1);
    }
}

} // namespace
