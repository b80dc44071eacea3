// The windows the program shows over its main window without a loop of their
// own (the log-in form in its later modes, the analysis name chooser), each
// opened by the road a user takes: they stay above the main window (transient
// for it, as a dialog window, the only kind X11 marks so), and every one that
// disables the main window is modal for it, so that a click on the main
// window can never bury it under a window that no longer answers. The date
// dialogs enter their first date on every opening, and the windows without a
// loop of their own come back with the main window's restore.

#include "SessionFixture.h"

#include "AnalisNameChooser.h"
#include "AnalisPanel.h"
#include "AnalisUnit.h"
#include "ClearDialogUnit.h"
#include "FilterFormUnit.h"
#include "FilterUnit.h"
#include "MainMenuUnit.h"
#include "MyTypeUi.h"
#include "PathBaseUi.h"
#include "UserUnit.h"
#include "vclControls.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <string>

using namespace sessiontest;

namespace {

class WindowsOverMain : public SessionTest {
protected:
    QString Other() const { return root.path() + U(u"/other"); }

    // Another data folder with a user of its own, for the log-in there.
    void WriteOtherFolder()
    {
        WriteTable(Other() + U(u"/BASE/user"), {{U(u"Мария"), U(u"Дом"), U(u"1"), U(u"2975361402")}});
        WriteTable(Other() + U(u"/BASE/baseuser"), {{U(u"Дом")}});
        WriteTable(Other() + U(u"/BASE/Дом/purse"), {{U(u"рубль"), U(u"1"), U(u"100"), U(u"1")}});
    }

    void Trigger(const char* actionName)
    {
        QAction* action = Main()->findChild<QAction*>(QLatin1String(actionName));
        ASSERT_TRUE(action) << actionName;
        ASSERT_TRUE(action->isEnabled()) << actionName;
        action->trigger();
        QCoreApplication::processEvents();
    }

    void UsersTab()
    {
        Key(Qt::Key_F7);
        MyTypeUi().TabBase->TabBar()->setCurrentIndex(3);
        QCoreApplication::processEvents();
    }

    // Every shown window that is disabled stands under a shown window that
    // keeps above it and is modal for it: the title of each that does not.
    static QStringList WindowsLeftDead()
    {
        QStringList dead;
        for (QWidget* owner : QApplication::topLevelWidgets()) {
            if (!owner->isVisible() || owner->isEnabled() || !owner->windowHandle())
                continue;
            bool covered = false;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != owner && w->isVisible() && w->windowHandle() &&
                    w->windowHandle()->transientParent() == owner->windowHandle() && w->windowType() == Qt::Dialog &&
                    w->windowModality() != Qt::NonModal)
                    covered = true;
            if (!covered)
                dead << owner->windowTitle();
        }
        return dead;
    }
};

TEST_F(WindowsOverMain, EveryWindowThatDisablesTheMainWindowStaysAboveItAndIsModalForIt)
{
    WriteBase();
    WriteOtherFolder();
    StartActive();
    const auto logInForm = [this]() -> TVclForm* { return LogInForm(); };
    const auto chooser = []() -> TVclForm* { return AnalisClass().ChoiceForm(); };
    const struct {
        const char* road;
        std::function<void()> open;
        std::function<TVclForm*()> window;
        std::function<QAbstractButton*()> cancel;
        bool disables;  // the main window is out of reach while it is up
    } cases[] = {
        {"«Базы пользователей» on the tool bar",
         [this] {
             UsersTab();
             Main()->BaseUserButton->click();
         },
         logInForm, [this] { return LogInForm()->CancelButton; }, true},
        {"Действия → «Базы пользователей»",
         [this] {
             UsersTab();
             Trigger("BaseUserMenu");
         },
         logInForm, [this] { return LogInForm()->CancelButton; }, true},
        {"the users grid's popup → «Базы пользователей»",
         [this] {
             UsersTab();
             Trigger("UserBaseMenu");
         },
         logInForm, [this] { return LogInForm()->CancelButton; }, true},
        {"Администрирование → «Сменить пользователя»", [this] { Trigger("NewUserMenu"); }, logInForm,
         [this] { return LogInForm()->CancelButton; }, false},
        {"the log-in in another data folder",
         [this] {
             dialogs.Choose(Other());
             boxes.AnswerYes();
             boxes.AnswerNo();
             boxes.AnswerYes();
             ChooseDatabaseFolder();
             QCoreApplication::processEvents();
         },
         logInForm, [this] { return LogInForm()->CancelButton; }, true},
        {"the analysis' choice of names",
         [this] {
             Key(Qt::Key_F6);
             AnalisClass().ModeCombo->setCurrentIndex(amNames);  // as the user chooses it
             QCoreApplication::processEvents();
         },
         chooser, [] { return AnalisClass().ChoiceForm()->CancelButton; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        Key(Qt::Key_F2);
        c.open();
        TVclForm* w = c.window();
        ASSERT_TRUE(w && w->isVisible());
        ASSERT_TRUE(w->windowHandle());
        EXPECT_EQ(Main()->isEnabled(), !c.disables);
        EXPECT_EQ(w->windowHandle()->transientParent(), Main()->windowHandle()) << "kept above the main window";
        EXPECT_EQ(w->windowType(), Qt::Dialog) << "a window type the window manager keeps above its owner";
        EXPECT_EQ(w->windowModality() != Qt::NonModal, c.disables);
        EXPECT_EQ(w->windowHandle()->modality() != Qt::NonModal, c.disables);
        EXPECT_EQ(WindowsLeftDead().join(u'|').toStdString(), "");

        if (c.disables) {
            // A click on the main window while it is out of reach leaves
            // the window over it as it was.
            QTest::mouseClick(Main(), Qt::LeftButton, {}, QPoint(Main()->width() / 2, Main()->height() / 2));
            QCoreApplication::processEvents();
            EXPECT_TRUE(w->isVisible());
        }

        c.cancel()->click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(Main()->isEnabled());
        EXPECT_EQ(w->windowModality(), Qt::NonModal) << "nothing kept out of reach once it is done with";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        Main()->activateWindow();
        (void)QTest::qWaitForWindowActive(Main());
    }
}

// The date dialogs as a user opens them again and again: «Фильтровать...»
// («Настраиваемый»), «Очистить таблицы» and the print dialog. Every opening
// enters the first date with its day selected, so that a whole date typed
// replaces the whole date, however the opening before it ended; each opens
// centred over the main window, without a window manager too.
TEST_F(WindowsOverMain, EveryDateDialogEntersItsFirstDateOnEveryOpening)
{
    WriteBase();
    StartActive();
    const auto item = [this](int menu, int index) { return Main()->TopMenus[size_t(menu)]->actions().value(index); };
    const auto mainKey = [this](Qt::Key key) {
        Main()->activateWindow();
        (void)QTest::qWaitForWindowActive(Main());
        Key(key);
    };
    const auto print = [] { return qobject_cast<TVclForm*>(MyTypeUi().PrintDialog.data()); };
    const auto printButton = [print](int i) -> QAbstractButton* {
        TVclForm* form = print();
        return form ? form->findChildren<QPushButton*>().value(i) : nullptr;
    };
    const auto printPicker = [print](int i) -> TDateTimePicker* {
        TVclForm* form = print();
        return form ? form->findChildren<TDateTimePicker*>().value(i) : nullptr;
    };
    const struct {
        const char* Name;
        std::function<void()> Open;
        std::function<TVclForm*()> Form;
        std::function<TDateTimePicker*(int)> Date;
        std::function<QAbstractButton*()> Accept;  // nullptr: not pressed here
        std::function<QAbstractButton*()> Cancel;
    } dialogs[] = {
        {"the filter",
         [&] {
             mainKey(Qt::Key_F2);
             item(1, 9)->menu()->actions().value(FilterCustom)->trigger();
         },
         [] { return FilterForm(); }, [](int i) { return i ? FilterForm()->DateDo : FilterForm()->DateS; },
         [] { return FilterForm()->OkButton; }, [] { return FilterForm()->CancelButtonF; }},
        {"the clear of the tables",
         [&] {
             mainKey(Qt::Key_F2);
             item(2, 0)->trigger();
         },
         [] { return MainMenu()->ClearDialog(); },
         [](int i) { return i ? MainMenu()->ClearDialog()->DateTo : MainMenu()->ClearDialog()->DateFrom; },
         [this] {
             boxes.AnswerNo();  // the question before anything is deleted
             return MainMenu()->ClearDialog()->AcceptButton;
         },
         [] { return MainMenu()->ClearDialog()->CancelButton; }},
        {"the print dialog",
         [&] {
             mainKey(Qt::Key_F2);
             item(1, 11)->trigger();
         },
         print, printPicker, nullptr, [printButton] { return printButton(1); }},
    };
    const struct {
        const char* Name;
        int How;
    } endings[] = {{"Отмена", 0},
                   {"Принять", 1},
                   {"a click on the second date, then the close box", 2},
                   {"the main window used, then the close box", 3}};
    for (const auto& d : dialogs)
        for (const auto& ending : endings) {
            if (ending.How == 1 && !d.Accept)
                continue;
            SCOPED_TRACE(testing::Message() << d.Name << ", then: " << ending.Name);
            bool ran = false, focused = false, centred = false;
            QString selected, typed;
            QTimer poll;
            poll.setInterval(10);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                TVclForm* form = d.Form();
                if (ran || !form || !form->isVisible() || !QTest::qWaitForWindowActive(form, 2000))
                    return;
                ran = true;
                TDateTimePicker* date = d.Date(0);
                (void)QTest::qWaitFor([&] { return QApplication::focusWidget() == date; }, 1000);
                focused = QApplication::focusWidget() == date;
                selected = date->findChild<QLineEdit*>()->selectedText();
                centred = (form->geometry().center() - Main()->geometry().center()).manhattanLength() <= 4;
                for (char c : std::string("05112026"))
                    if (QWindow* window = QGuiApplication::focusWindow())
                        QTest::keyClick(window, Qt::Key(Qt::Key_0 + (c - '0')));
                typed = date->TypedText();
                switch (ending.How) {
                case 0: d.Cancel()->click(); break;
                case 1: d.Accept()->click(); break;
                case 2:
                    d.Date(1)->setFocus(Qt::MouseFocusReason);
                    form->close();
                    break;
                default:
                    Main()->activateWindow();
                    (void)QTest::qWaitForWindowActive(Main(), 300);
                    form->close();
                    break;
                }
            });
            poll.start();
            d.Open();
            EXPECT_TRUE(QTest::qWaitFor([&] { return ran && !(d.Form() && d.Form()->isVisible()); }, 10000));
            poll.stop();
            EXPECT_TRUE(focused) << "the first date has the focus";
            EXPECT_EQ(selected.size(), 2) << "its day selected: " << selected.toStdString();
            EXPECT_EQ(typed, U(u"05.11.2026"));
            EXPECT_TRUE(centred) << "over the main window";
            boxes.Clear();
        }
}

// The windows over the main window that have no loop of their own, the
// print dialog and the change of user, go down with its minimise and come
// back with its restore, on a first and a later opening.
TEST_F(WindowsOverMain, ThePrintDialogAndTheChangeOfUserComeBackWithTheMainWindow)
{
    WriteBase();
    StartActive();
    const struct {
        const char* Name;
        std::function<TVclForm*()> Open;
    } windows[] = {
        {"the print dialog",
         [this] {
             Key(Qt::Key_F2);
             Main()->TopMenus[1]->actions().value(11)->trigger();
             return qobject_cast<TVclForm*>(MyTypeUi().PrintDialog.data());
         }},
        {"the change of user",
         [this]() -> TVclForm* {
             Main()->findChild<QAction*>(QStringLiteral("NewUserMenu"))->trigger();
             return LogInForm();
         }},
    };
    for (const auto& w : windows)
        for (int opening = 1; opening <= 2; ++opening) {
            SCOPED_TRACE(testing::Message() << w.Name << ", opening " << opening);
            Main()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(Main()));
            const QPointer<TVclForm> form = w.Open();
            ASSERT_TRUE(form && form->isVisible());
            ASSERT_TRUE(QTest::qWaitForWindowActive(form));

            Main()->showMinimized();
            QCoreApplication::processEvents();
            EXPECT_TRUE(form->AwaitsOwnerRestore()) << "down with the main window";
            Main()->showNormal();
            Main()->activateWindow();  // the window manager's restore
            (void)QTest::qWaitFor([&] { return !form || !form->isVisible() || !form->AwaitsOwnerRestore(); }, 2000);
            QCoreApplication::processEvents();
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return form && QGuiApplication::focusWindow() == form->windowHandle(); }, 2000))
                << "back on top of the main window, active";
            ASSERT_TRUE(form && form->isVisible());
            form->close();
            QCoreApplication::processEvents();
        }
}

}  // namespace
