// Opening the bases another folder holds ("Где хранятся базы программы",
// then "Открыть базы, которые хранятся в папке ...?" Да): they open only
// after a log-in against that folder's users, and the location file names
// that folder only then. Digests: "пароль" 2975361402.

#include "SessionFixture.h"

#include "DataFolderLock.h"
#include "PathBaseUi.h"
#include "PathBaseUnit.h"

#include "kdIniFile.h"

#include <QPushButton>

using namespace sessiontest;

namespace {

class FolderSwitch : public SessionTest {
protected:
    QString Other() const { return root.path() + U(u"/other"); }

    // Another folder with its own users and a base "Дом".
    void WriteOtherFolder()
    {
        WriteTable(Other() + U(u"/BASE/user"), {{U(u"Мария"), U(u"Дом"), U(u"1"), U(u"2975361402")}});
        WriteTable(Other() + U(u"/BASE/baseuser"), {{U(u"Дом")}});
        WriteTable(Other() + U(u"/BASE/Дом/rashod"),
                   {{U(u"06.03.2024"), U(u"Дача"), U(u"семена"), U(u"70"), U(u"рубль"), U(u""), U(u"Мария")}});
        WriteTable(Other() + U(u"/BASE/Дом/purse"), {{U(u"рубль"), U(u"1"), U(u"100"), U(u"1")}});
    }

    QString LocationRoot() const
    {
        auto ini = TIniFile::Create();
        ini->LoadFromFile(DataRoot() + U(u"/pathbase.ini"));
        return ini->ReadString(U(u"path base"), U(u"path"), QString());
    }

    // The menu's folder choice, answered: this folder, do not replace its
    // bases, open them. The main window is then activated, as a window
    // manager or a click does while the log-in form is up.
    void OpenOtherFolder()
    {
        dialogs.Choose(Other());
        boxes.AnswerYes();
        boxes.AnswerNo();
        boxes.AnswerYes();
        ChooseDatabaseFolder();
        QCoreApplication::processEvents();
        ASSERT_TRUE(LogInForm()->isVisible()) << BoxTexts().join(u'|').toStdString();
        Main()->activateWindow();
        (void)QTest::qWaitForWindowActive(Main());
        QCoreApplication::processEvents();
        ASSERT_TRUE(LogInForm()->isVisible());
    }

    // What a second copy of the program finds when it starts on a folder.
    static bool HeldElsewhere(const QString& folder)
    {
        TDataFolderLock copy;
        return copy.Acquire(folder) == TDataFolderLock::TResult::Busy;
    }
};

TEST_F(FolderSwitch, TheOtherFoldersBasesOpenOnlyAfterACorrectLogInThere)
{
    WriteBase();
    WriteOtherFolder();
    StartActive();
    const QString oldRoot = My().DataRoot;
    ASSERT_EQ(LocationRoot(), oldRoot);
    OpenOtherFolder();

    // A wrong password is refused as at the start; nothing has moved yet.
    boxes.Clear();
    TypeLogIn(U(u"Мария"), U(u"парол"));
    EXPECT_TRUE(BoxTexts().contains(U(u"Неправильный пароль"))) << BoxTexts().join(u'|').toStdString();
    ASSERT_TRUE(LogInForm()->isVisible());
    EXPECT_EQ(LocationRoot(), oldRoot);
    EXPECT_FALSE(Main()->isEnabled());

    // The right one opens her base in the other folder, for good.
    TypeLogIn(U(u"Мария"), U(u"пароль"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Descriptions() == QStringList{U(u"семена")}; }, 5000))
        << Descriptions().join(u'|').toStdString();
    EXPECT_FALSE(LogInForm()->isVisible());
    EXPECT_TRUE(Main()->isEnabled());
    EXPECT_EQ(My().UserName, U(u"Мария"));
    EXPECT_EQ(QDir::cleanPath(My().BaseFolder), QDir::cleanPath(Other() + U(u"/BASE/Дом")));
    EXPECT_EQ(QDir::cleanPath(LocationRoot()), QDir::cleanPath(Other()));
}

TEST_F(FolderSwitch, ACancelKeepsTheOldFolderInUseAndInTheLocationFile)
{
    WriteBase();
    WriteOtherFolder();
    StartActive();
    const QString oldRoot = My().DataRoot;
    const QStringList before = Descriptions();
    OpenOtherFolder();
    LogInForm()->CancelButton->click();
    QCoreApplication::processEvents();

    EXPECT_FALSE(logIn->Ended()) << "the program goes on";
    EXPECT_FALSE(LogInForm()->isVisible());
    EXPECT_TRUE(Main()->isEnabled());
    EXPECT_EQ(My().DataRoot, oldRoot);
    EXPECT_EQ(LocationRoot(), oldRoot);
    EXPECT_EQ(My().UserName, U(u"Иван"));
    EXPECT_EQ(Descriptions(), before);
    // The users are the old folder's again.
    EXPECT_EQ(ReadField(My().UserView.Table.get(), 0, 0), U(u"Иван"));
}

// One data folder, one writer, through a change of folder: the program
// holds the folder it works on, never the one it left, and a folder another
// copy holds is refused before anything in it is read or written.
TEST_F(FolderSwitch, TheFolderInUseIsHeldThroughASwitch)
{
    WriteBase();
    WriteOtherFolder();
    StartActive();
    const QString oldRoot = My().DataRoot;
    ASSERT_TRUE(HeldElsewhere(oldRoot));

    // Cancelled: the old folder is still held, the other one is free.
    OpenOtherFolder();
    EXPECT_TRUE(HeldElsewhere(oldRoot));
    LogInForm()->CancelButton->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(My().DataRoot, oldRoot);
    EXPECT_TRUE(HeldElsewhere(oldRoot));
    EXPECT_FALSE(HeldElsewhere(Other()));

    // Logged in there: that folder is held, the old one let go.
    OpenOtherFolder();
    TypeLogIn(U(u"Мария"), U(u"пароль"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Descriptions() == QStringList{U(u"семена")}; }, 5000));
    EXPECT_TRUE(HeldElsewhere(Other()));
    EXPECT_FALSE(HeldElsewhere(oldRoot));
}

TEST_F(FolderSwitch, AFolderAnotherCopyHoldsIsNotOpened)
{
    WriteBase();
    WriteOtherFolder();
    StartActive();
    const QString oldRoot = My().DataRoot;
    const QStringList before = Descriptions();
    const auto otherFiles = Snapshot(Other());
    TDataFolderLock copy;
    ASSERT_EQ(copy.Acquire(Other()), TDataFolderLock::TResult::Held);

    dialogs.Choose(Other());
    boxes.AnswerYes();
    boxes.AnswerNo();
    boxes.AnswerYes();
    ChooseDatabaseFolder();
    QCoreApplication::processEvents();

    EXPECT_TRUE(BoxTexts().contains(U(u"Папку \"") + Other() + U(u"\" использует другая копия программы.\n") +
                                    U(u"Базы остались в папке \"") + oldRoot + u'"'))
        << BoxTexts().join(u'|').toStdString();
    EXPECT_FALSE(LogInForm()->isVisible());
    EXPECT_TRUE(Main()->isEnabled());
    EXPECT_EQ(My().DataRoot, oldRoot);
    EXPECT_EQ(LocationRoot(), oldRoot);
    EXPECT_EQ(My().UserName, U(u"Иван"));
    EXPECT_EQ(ReadField(My().UserView.Table.get(), 0, 0), U(u"Иван"));
    EXPECT_EQ(Descriptions(), before);
    EXPECT_EQ(Snapshot(Other()), otherFiles);
    copy.Release();
    EXPECT_TRUE(HeldElsewhere(oldRoot));
}

// The move of the bases: the program goes on holding the folder they were
// moved to; a folder another copy holds gets nothing of them.
TEST_F(FolderSwitch, TheFolderTheBasesMoveToIsHeld)
{
    WriteBase();
    StartActive();
    const QString oldRoot = My().DataRoot;
    const QString target = root.path() + U(u"/moved");
    QDir().mkpath(target);

    {
        TDataFolderLock copy;
        ASSERT_EQ(copy.Acquire(target), TDataFolderLock::TResult::Held);
        dialogs.Choose(target);
        boxes.AnswerYes();
        EXPECT_FALSE(ChooseDatabaseFolder());
        EXPECT_TRUE(BoxTexts().contains(U(u"Папку \"") + target + U(u"\" использует другая копия программы.\n") +
                                        U(u"Базы остались в папке \"") + oldRoot + u'"'))
            << BoxTexts().join(u'|').toStdString();
        EXPECT_TRUE(QDir(target).isEmpty());
        EXPECT_EQ(My().DataRoot, oldRoot);
        EXPECT_EQ(LocationRoot(), oldRoot);
        EXPECT_TRUE(HeldElsewhere(oldRoot));
    }
    EXPECT_TRUE(HeldElsewhere(oldRoot));

    boxes.Clear();
    dialogs.Choose(target);
    boxes.AnswerYes();  // move there
    boxes.AnswerNo();   // keep the old folder
    ASSERT_TRUE(ChooseDatabaseFolder()) << BoxTexts().join(u'|').toStdString();
    ASSERT_EQ(QDir::cleanPath(LocationRoot()), QDir::cleanPath(target));
    EXPECT_TRUE(HeldElsewhere(target));
    EXPECT_FALSE(HeldElsewhere(oldRoot));
}

// What the move puts in place, the new BASE and every base in it, is held
// from the moment it is there, as the folder itself is: a second data
// folder whose BASE, or one of whose bases, is a link to it is refused.
TEST_F(FolderSwitch, WhatTheMovePutsInPlaceIsHeldAtOnce)
{
    WriteBase();
    WriteTable(Shared(U(u"baseuser")), {{U(u"Base1")}, {U(u"Дача")}});
    WriteTable(Shared(U(u"Дача/rashod")),
               {{U(u"06.03.2024"), U(u"Дача"), U(u"семена"), U(u"70"), U(u"рубль"), U(u""), U(u"Иван")}});
    StartActive();
    const struct {
        const char* What;
        bool BasesThere;  // the chosen folder has bases: replaced
    } cases[] = {
        {"into an empty folder", false},
        {"replacing the bases found there", true},
    };
    int copies = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QString target = root.path() + U(u"/moved") + QString::number(copies);
        ASSERT_TRUE(QDir().mkpath(target));
        if (c.BasesThere) {
            WriteTable(target + U(u"/BASE/baseuser"), {{U(u"Дом")}});
            WriteTable(target + U(u"/BASE/Base1/rashod"), {});
        }
        boxes.Clear();
        dialogs.Choose(target);
        boxes.AnswerYes();  // move there
        if (c.BasesThere)
            boxes.AnswerYes();  // replace them
        boxes.AnswerNo();       // keep the old folder
        ASSERT_TRUE(ChooseDatabaseFolder()) << BoxTexts().join(u'|').toStdString();
        ASSERT_EQ(QDir::cleanPath(LocationRoot()), QDir::cleanPath(target));
        ASSERT_EQ(ReadTable(target + U(u"/BASE/Дача/rashod")).value(0).value(2), U(u"семена"));

        for (const QString& name : {QString(), U(u"Base1"), U(u"Дача")}) {
            const QString other = root.path() + U(u"/other") + QString::number(++copies);
            ASSERT_TRUE(QDir().mkpath(name.isEmpty() ? other : other + U(u"/BASE")));
            const QString moved = target + U(u"/BASE") + (name.isEmpty() ? QString() : u'/' + name);
            ASSERT_TRUE(QFile::link(moved, other + U(u"/BASE") + (name.isEmpty() ? QString() : u'/' + name)));
            EXPECT_TRUE(HeldElsewhere(other)) << "BASE/" << name.toStdString();
        }
    }
}

}  // namespace
