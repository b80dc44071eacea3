// The log-in form in the running program: typed into as a user would, in
// its three modes. Digests are Python's zlib.crc32 of the first half of the
// UTF-16LE bytes: "" 0, "abc123" 2912254640, "пароль" 2975361402.

#include "SessionFixture.h"

#include "Basa_Unit.h"
#include "DataFolderLock.h"
#include "GeneralUnitUi.h"
#include "MyTypeUi.h"
#include "PathBaseUnit.h"
#include "ProgramHost.h"

#include "vclControls.h"
#include "vclGrids.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

using namespace sessiontest;

namespace {

QString Lines(const QStringList& lines)
{
    return lines.join(U(u"\r\n"));
}

// Names and bases of the users file.
QList<QStringList> UsersAndBases(const QString& path)
{
    QList<QStringList> rows;
    for (const QStringList& row : ReadTable(path))
        rows << row.mid(0, 2);
    return rows;
}

// How often each file of a folder was opened, by inotify: what a load
// reads, counted from outside the program's code.
class TOpenCounter {
public:
    explicit TOpenCounter(const QString& folder)
    {
        FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FFd >= 0)
            inotify_add_watch(FFd, folder.toLocal8Bit().constData(), IN_OPEN);
    }
    ~TOpenCounter()
    {
        if (FFd >= 0)
            close(FFd);
    }
    TOpenCounter(const TOpenCounter&) = delete;
    TOpenCounter& operator=(const TOpenCounter&) = delete;

    bool Valid() const { return FFd >= 0; }
    QMap<QString, int> Opens()
    {
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t n = read(FFd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && !(event->mask & IN_ISDIR))
                    ++FOpens[QString::fromLocal8Bit(event->name)];
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return FOpens;
    }

private:
    int FFd = -1;
    QMap<QString, int> FOpens;
};

class LogIn : public SessionTest {
protected:
    QPushButton* Ok() const { return LogInForm()->OkButton; }

    // What a second copy of the program finds when it starts on a folder.
    static bool HeldElsewhere(const QString& folder)
    {
        TDataFolderLock copy;
        return copy.Acquire(folder) == TDataFolderLock::TResult::Busy;
    }
};

// ---------------------------------------------------------------------------
// Mode 0

TEST_F(LogIn, AFirstStartRefusesABlankNameAndMakesTheFirstAdministrator)
{
    // The base list as found, and as the first administrator leaves it:
    // "Base1" only when it is missing, no blank row.
    const struct {
        QList<QStringList> Bases;
        QList<QStringList> Expected;
    } cases[] = {
        {{}, {{U(u"Base1")}}},
        {{{U(u"Дом")}, {U(u"")}}, {{U(u"Дом")}, {U(u"Base1")}}},
        {{{U(u"Дом")}, {U(u"Base1")}}, {{U(u"Дом")}, {U(u"Base1")}}},
    };
    // The first-start information dialog after the load runs its own loop:
    // a timer answers it once it is up.
    int infoShown = 0;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (TBase_Form* info = Base_Form(); info && info->IsModal() && info->isVisible()) {
            ++infoShown;
            info->Button1->click();
        }
    });
    answer.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bases.size());
        infoShown = 0;
        TearDown();
        QDir(DataRoot()).removeRecursively();
        if (!c.Bases.isEmpty())
            WriteTable(Shared(U(u"baseuser")), c.Bases);
        beeps.Clear();
        boxes.Clear();
        StartSession();
        TUserForm* form = LogInForm();
        ASSERT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowTitle(), U(u"Выберите пользователя"));
        EXPECT_EQ(form->ComboBox1->Text(), U(u"Введите имя нового пользователя"));

        // A name of blanks: a user nobody could ever choose again.
        QLineEdit* name = form->ComboBox1->lineEdit();
        ASSERT_TRUE(name) << "a first start types the name";
        name->selectAll();
        TypeText(name, U(u"  "));
        TypeText(form->Edit1, U(u"abc123"));
        QTest::keyClick(form->Edit1, Qt::Key_Return);
        EXPECT_EQ(beeps.Count(), 1);
        EXPECT_EQ(BoxTexts(), QStringList{U(u"Пустое имя не принимается")});
        boxes.Clear();
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(logIn->Ended());
        EXPECT_FALSE(Main()->isVisible());
        EXPECT_TRUE(ReadTable(Shared(U(u"user"))).isEmpty());

        // Blanks around the name are not kept.
        TypeLogIn(U(u" Анна "), U(u"abc123"));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Main()->Loaded(); }, 5000));
        EXPECT_EQ(ReadTable(Shared(U(u"user"))),
                  (QList<QStringList>{{U(u"Анна"), U(u"Base1"), U(u"1"), U(u"2912254640")}}));
        EXPECT_EQ(ReadTable(Shared(U(u"baseuser"))), c.Expected);
        EXPECT_EQ(Main()->windowTitle(), U(u" Tolvaria      Пользователь: Анна"));
        EXPECT_TRUE(My().Administrator);
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
        EXPECT_EQ(infoShown, 1) << "the first-start information, once";
    }
}

// One writer from the moment a folder is made for writing: BASE and the
// base a log-in makes are held at once, so another data folder whose BASE,
// or a base in it, is a link to one is refused, not only from the next start.
TEST_F(LogIn, TheFoldersALogInMakesAreHeldAtOnce)
{
    const struct {
        const char* What;
        int Mode;  // 0: the start's log-in; 2: a change of user; 3: a base chosen in the users grid
        bool FirstStart;
        bool AddedInTheBasesWindow;  // the base named first in «Базы пользователей»
        QString Made;                // in BASE; empty: BASE itself
    } cases[] = {
        {"a first start: BASE", 0, true, false, QString()},
        {"a first start: its base", 0, true, false, U(u"Base1")},
        {"a user whose base has no folder yet", 0, false, false, U(u"Дача")},
        {"a change to a user whose base has no folder yet", 2, false, false, U(u"Дача")},
        {"a change to a user of a base just added", 2, false, true, U(u"Дача")},
        {"the logged-in user given a base with no folder yet", 3, false, false, U(u"Дача")},
    };
    // A first start's information dialog runs its own loop: answered once up.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (TBase_Form* info = Base_Form(); info && info->IsModal() && info->isVisible())
            info->Button1->click();
    });
    answer.start();
    int copies = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TearDown();
        QDir(DataRoot()).removeRecursively();
        if (!c.FirstStart) {
            WriteBase();
            WriteTable(Shared(U(u"user")), {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")},
                                            {U(u"Петр"), U(u"Дача"), U(u"Обычный пользователь"), U(u"2975361402")}});
            if (!c.AddedInTheBasesWindow)
                WriteTable(Shared(U(u"baseuser")), {{U(u"Base1")}, {U(u"Дача")}});
        }
        boxes.Clear();
        if (c.Mode == 0) {
            StartSession();
            TypeLogIn(c.FirstStart ? U(u"Анна") : U(u"Петр"), c.FirstStart ? U(u"abc123") : U(u"пароль"));
            ASSERT_TRUE(QTest::qWaitFor([this] { return Main()->Loaded(); }, 5000))
                << BoxTexts().join(u'|').toStdString();
        } else if (c.Mode == 3) {
            StartActive();
            ASSERT_FALSE(QFileInfo::exists(Shared(c.Made)));
            Main()->activateWindow();
            QTest::keyClick(Main(), Qt::Key_F7);
            MyTypeUi().TabBase->TabBar()->setCurrentIndex(3);
            QCoreApplication::processEvents();
            TDrawGrid* grid = GridOf(My().UserView.Grid);
            ASSERT_TRUE(grid && grid->isVisible());
            // Иван's base: Enter opens the list, Down picks the next base.
            grid->setFocus();
            GeneralUi().SelectCell(grid, 1, 1);
            QTest::keyClick(grid, Qt::Key_Return);
            QCoreApplication::processEvents();
            QWidget* box = QApplication::focusWidget();
            ASSERT_TRUE(box && box != grid);
            boxes.AnswerNo();  // his rows stay where they are
            QTest::keyClick(box, Qt::Key_Down);
            QTest::keyClick(box, Qt::Key_Return);
            QCoreApplication::processEvents();
            ASSERT_EQ(My().BaseName, c.Made) << BoxTexts().join(u'|').toStdString();
        } else {
            Start();
            if (c.AddedInTheBasesWindow) {
                logIn->ShowInMode(1);
                TUserForm* form = LogInForm();
                ASSERT_TRUE(form->isVisible());
                form->AddButton->click();
                ASSERT_TRUE(form->BaseNameEdit->isVisible());
                TypeText(form->BaseNameEdit, c.Made);
                QTest::keyClick(form->BaseNameEdit, Qt::Key_Return);
                Ok()->click();
                ASSERT_EQ(ReadTable(Shared(U(u"baseuser"))), (QList<QStringList>{{U(u"Base1")}, {c.Made}}));
            }
            ASSERT_FALSE(QFileInfo::exists(Shared(c.Made)));
            logIn->ShowInMode(2);
            TypeLogIn(U(u"Петр"), U(u"пароль"));
            ASSERT_EQ(My().UserName, U(u"Петр")) << BoxTexts().join(u'|').toStdString();
        }
        ASSERT_TRUE(QFileInfo(Shared(c.Made)).isDir());

        // A second data folder linked to what was made.
        const QString other = root.path() + U(u"/other") + QString::number(++copies);
        ASSERT_TRUE(QDir().mkpath(c.Made.isEmpty() ? other : other + U(u"/BASE")));
        ASSERT_TRUE(QFile::link(Shared(c.Made), other + U(u"/BASE") + (c.Made.isEmpty() ? QString() : u'/' + c.Made)));
        EXPECT_TRUE(HeldElsewhere(other));
    }
}

// Refusals: the password typed three times, a user without a base, a name
// the users file no longer has. Mode 0 ends the program where the log-in
// cannot go on; mode 2 only hides the form and the logged-in user stays.
TEST_F(LogIn, RefusedLogInsEndTheProgramInModeZeroAndOnlyHideTheFormInModeTwo)
{
    const QString wrong = U(u"Неправильный пароль");
    const QString noBase = Lines({U(u"У данного пользователя не указана база."), U(u"Вход невозможен")});
    const QString damaged =
        Lines({U(u"Запись пользователя \"Петр\" в базе пользователей повреждена: в ней нет пароля."),
               U(u"Администратор может удалить эту запись и добавить пользователя заново.")});
    const struct {
        const char* Name;
        int Mode;
        QString User;
        QString UserBase;
        int Tries;
        QString Box;
        bool Ends;
        bool RemoveUserFirst;
        bool NoDigest = false;  // the user's record was cut before its password
    } cases[] = {
        {"three wrong passwords", 0, U(u"Петр"), U(u"Base1"), 3, wrong, true, false},
        {"no base", 0, U(u"Петр"), U(u""), 1, noBase, true, false},
        {"a name no longer in the file", 0, U(u"Петр"), U(u"Base1"), 1, wrong, false, true},
        {"three wrong passwords, change of user", 2, U(u"Петр"), U(u"Base1"), 3, wrong, false, false},
        {"a damaged record", 0, U(u"Петр"), U(u"Base1"), 1, damaged, false, false, true},
        {"a damaged record, change of user", 2, U(u"Петр"), U(u"Base1"), 1, damaged, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        QDir(DataRoot()).removeRecursively();
        WriteBase();
        QList<QStringList> users = {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")},
                                    {c.User, c.UserBase, U(u"Обычный пользователь"), U(u"2975361402")}};
        if (c.NoDigest)
            users[1].removeLast();
        WriteTable(Shared(U(u"user")), users);
        boxes.Clear();
        if (c.Mode == 0) {
            StartSession();
        } else {
            Start();
            logIn->ShowInMode(2);
        }
        ASSERT_TRUE(LogInForm()->isVisible());
        if (c.RemoveUserFirst)
            WriteTable(Shared(U(u"user")), {users[0]});
        const QString password = c.UserBase.isEmpty() || c.RemoveUserFirst || c.NoDigest ? U(u"пароль") : U(u"парол");
        for (int i = 0; i < c.Tries; ++i) {
            TypeLogIn(c.User, password);
            const bool last = i + 1 == c.Tries;
            // An ended program's loop stops; its forms go with the application.
            if (!(last && c.Ends)) {
                EXPECT_EQ(LogInForm()->isVisible(), !last || c.RemoveUserFirst || c.NoDigest) << i;
            }
            EXPECT_EQ(logIn->Ended(), last && c.Ends) << i;
        }
        EXPECT_EQ(session->Terminated(), c.Ends);
        EXPECT_EQ(BoxTexts(), QStringList(c.Tries, c.Box));
        if (c.Mode == 2) {
            EXPECT_EQ(My().UserName, U(u"Иван"));
            EXPECT_TRUE(My().Administrator);
            EXPECT_EQ(My().BaseName, U(u"Base1"));
            EXPECT_TRUE(Main()->isEnabled());
        } else {
            EXPECT_FALSE(Main()->isVisible()) << "no base is shown";
            EXPECT_TRUE(My().UserName.isEmpty());
        }
        // Nothing of the users was written.
        EXPECT_EQ(ReadTable(Shared(U(u"user"))).size(), c.RemoveUserFirst ? 1 : 2);
    }
}

// ---------------------------------------------------------------------------
// Mode 2

TEST_F(LogIn, ChangingUserSavesTheOldBaseAndLoadsTheOtherOnceKeepingThePageOnShow)
{
    WriteBase();
    WriteTable(Shared(U(u"user")), {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")},
                                    {U(u"Петр"), U(u"Base2"), U(u"Обычный пользователь"), U(u"2975361402")}});
    WriteTable(Shared(U(u"Base2/rashod")), {{U(u"09.03.2024"), U(u"Еда"), U(u"чай"), U(u"9"), U(u"рубль"), U(u""),
                                             U(u"Петр")}});
    Start();
    QTest::keyClick(Main(), Qt::Key_F3);
    ASSERT_EQ(Page(), PageDohod);
    // Typed before the switch: saved with the old base.
    WriteField(My().DohodView.Table->GetRow(0), 4, U(u"аванс"));

    logIn->ShowInMode(2);
    TUserForm* form = LogInForm();
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->ComboBox1->Text(), U(u"Иван")) << "the logged-in user preselected";
    EXPECT_FALSE(form->ComboBox1->isEditable());
    TOpenCounter opens(Shared(U(u"Base2")));
    ASSERT_TRUE(opens.Valid());
    TypeLogIn(U(u"Петр"), U(u"пароль"));

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(My().UserName, U(u"Петр"));
    EXPECT_FALSE(My().Administrator);
    EXPECT_EQ(My().BaseFolder, Shared(U(u"Base2")));
    EXPECT_EQ(Main()->windowTitle(), U(u" Tolvaria      Пользователь: Петр"));
    // Each table of the new base read once: the main window only shows them.
    const QMap<QString, int> counted = opens.Opens();
    for (const char16_t* table : {u"rashod", u"dohod", u"dolg", u"planrashod", u"plandohod"})
        EXPECT_LE(counted.value(U(table)), 1) << U(table).toStdString();
    EXPECT_EQ(counted.value(U(u"rashod")), 1);
    EXPECT_EQ(ReadField(My().RashodView.Table.get(), 0, 2), U(u"чай"));
    EXPECT_EQ(My().DohodView.Table->RowCount(), 1) << "Base2 has no incomes: only the input row";
    EXPECT_EQ(Page(), PageDohod) << "the page on show stays, refreshed";
    EXPECT_EQ(My().CurrentView(), &My().DohodView);
    EXPECT_EQ(MyTypeUi().FilterCheckListBox->ItemIndex(), 0);
    EXPECT_EQ(My().UserView.Table->RowCount(), 3) << "the users stay loaded (with the input row)";
    EXPECT_EQ(ReadTable(Base(U(u"dohod"))).value(0).value(4), U(u"аванс"));
    EXPECT_TRUE(testutil::ReadText(Shared(U(u"Corvello.ini"))).contains("LastUser=\xd0\x9f\xd0\xb5\xd1\x82\xd1\x80"));
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
    for (const char* seam : {"IUserFormHost::MainWindow", "IUserFormHost::ProgramTitle",
                             "IUserFormHost::SetMainCaption", "IUserFormHost::EnableMainWindow",
                             "IUserFormHost::ShowMainWindow", "IUserFormHost::UserSwitched",
                             "IUserFormHost::SwitchUserEnded"})
        EXPECT_FALSE(WasReportedNotConnected(seam)) << seam;

    // Back in the main window the form's mode is the bases of users again:
    // the command that shows it in its current mode opens them.
    // (The main window counts as active already while the hidden form over
    // it had the focus: the activation itself is taken in here.)
    Main()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main()));
    QCoreApplication::processEvents();
    EXPECT_EQ(logIn->Mode(), 1);
}

// ---------------------------------------------------------------------------
// Mode 1

TEST_F(LogIn, TheBasesOfUsersApplyDeletionsAndRenamesThroughTheForm)
{
    WriteBase();
    WriteTable(Shared(U(u"baseuser")), {{U(u"Base1")}, {U(u"Old")}, {U(u"Temp")}});
    WriteTable(Shared(U(u"user")), {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")},
                                    {U(u"Петр"), U(u"Old"), U(u"Обычный пользователь"), U(u"0")},
                                    {U(u"Сидор"), U(u"Temp"), U(u"Обычный пользователь"), U(u"0")}});
    WriteTable(Shared(U(u"Old/rashod")), {{U(u"01.01.2024"), U(u"Еда"), U(u"старое"), U(u"1"), U(u"рубль"), U(u""),
                                           U(u"Петр")}});
    WriteTable(Shared(U(u"Temp/rashod")), {{U(u"01.01.2024"), U(u"Еда"), U(u"временное"), U(u"1"), U(u"рубль"),
                                            U(u""), U(u"Сидор")}});
    Start();

    logIn->ShowInMode(1);
    TUserForm* form = LogInForm();
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), U(u"Базы пользователей"));
    EXPECT_FALSE(Main()->isEnabled()) << "out of reach while the bases change";
    TDrawGrid* grid = form->NameBaseGrid;
    ASSERT_EQ(grid->RowCount(), 5) << "title, three bases, the empty row";

    // Delete "Temp" (confirmed), then rename "Old" to "Temp": Old's data
    // must not land in the folder being deleted.
    grid->SetRow(3);
    boxes.AnswerYes();
    QTest::keyClick(grid, Qt::Key_Delete);
    ASSERT_EQ(grid->RowCount(), 4);
    grid->SetRow(2);
    form->ReplacelButton->click();
    ASSERT_TRUE(form->BaseNameEdit->isVisible());
    form->BaseNameEdit->selectAll();
    TypeText(form->BaseNameEdit, U(u"Temp"));
    QTest::keyClick(form->BaseNameEdit, Qt::Key_Return);
    Ok()->click();

    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Main()->isEnabled());
    EXPECT_EQ(ReadTable(Shared(U(u"baseuser"))), (QList<QStringList>{{U(u"Base1")}, {U(u"Temp")}}));
    EXPECT_FALSE(QFileInfo::exists(Shared(U(u"Old"))));
    EXPECT_EQ(ReadTable(Shared(U(u"Temp/rashod"))).value(0).value(2), U(u"старое"));
    EXPECT_EQ(UsersAndBases(Shared(U(u"user"))),
              (QList<QStringList>{{U(u"Иван"), U(u"Base1")}, {U(u"Петр"), U(u"Temp")}}));
    EXPECT_EQ(My().BaseName, U(u"Base1"));
    EXPECT_EQ(BoxTexts(), (QStringList{Lines({U(u"Внимание! Восстановление базы будет невозможно!"),
                                              U(u"Продолжить удаление?")})}));
}

// The users grid's Delete key is the log-in form's (wired by the main
// window at its load): the row goes after a confirmation, never the
// logged-in user's.
TEST_F(LogIn, TheUsersGridsDeleteKeyDeletesAUserAfterAConfirmation)
{
    WriteBase();
    WriteTable(Shared(U(u"user")), {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")},
                                    {U(u"Петр"), U(u"Base1"), U(u"Обычный пользователь"), U(u"0")}});
    Start();
    QTest::keyClick(Main(), Qt::Key_F7);
    Main()->ShowBasesTab(3);
    TDrawGrid* users = GridOf(My().UserView.Grid);
    ASSERT_TRUE(users && users->isVisible());
    users->SetRow(1);
    boxes.AnswerYes();
    QTest::keyClick(users, Qt::Key_Delete);
    users->SetRow(2);
    boxes.AnswerYes();
    QTest::keyClick(users, Qt::Key_Delete);
    // Asked, refused for the logged-in user; asked, done for the other.
    ASSERT_EQ(BoxTexts().size(), 3) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(BoxTexts()[0], BoxTexts()[2]) << "the same question for each";
    EXPECT_EQ(boxes.Records()[1].Kind, mtError);
    EXPECT_EQ(ReadField(My().UserView.Table.get(), 0, 0), U(u"Иван")) << "the logged-in user stays";
    EXPECT_EQ(My().UserView.Table->RowCount(), 2) << "Иван and the input row";
}

} // namespace
