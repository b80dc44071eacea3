// The windows the program shows over its main window without a loop of their
// own (the log-in form in its later modes, the analysis name chooser), each
// opened by the road a user takes: they stay above the main window (transient
// for it, as a dialog window, the only kind X11 marks so), and every one that
// disables the main window is modal for it, so that a click on the main
// window can never bury it under a window that no longer answers.

#include "SessionFixture.h"

#include "AnalisNameChooser.h"
#include "AnalisPanel.h"
#include "AnalisUnit.h"
#include "MyTypeUi.h"
#include "PathBaseUi.h"

#include <QAction>
#include <QPushButton>
#include <QWindow>

#include <functional>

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

}  // namespace
