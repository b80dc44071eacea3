// The log-in form in its three modes, created on a temporary data folder
// (XDG_DATA_HOME) and driven through its widgets under offscreen, with the
// message boxes and the beep scripted. Digests are Python's zlib.crc32.

#include "../model_ui/ModelUiFixture.h"
#include "../common/FaultyDisk.h"
#include "../common/TestUtils.h"

#include "ArhiveUnit.h"
#include "UserTexts.h"
#include "UserUnit.h"

#include "ModelTexts.h"
#include "ParolUnit.h"
#include "PathBaseUnit.h"
#include "SaveLoadBase.h"

#include "kdIniFile.h"
#include "kdTextLiteral.h"
#include "uiSeams.h"
#include "vclControls.h"
#include "vclGrids.h"
#include "wpFileUtils.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>
#include <memory>

#include <sys/stat.h>

using namespace modeltest;
using testutil::ReadText;
using testutil::RunPython;
using testutil::WriteText;

namespace {

QString Lines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

QString PyDigest(const QString& password)
{
    const QByteArray out = RunPython(
        "import sys, zlib\n"
        "pw = sys.stdin.buffer.read().decode('utf-8')\n"
        "print(zlib.crc32(pw.encode('utf-16-le')[:len(pw)]))\n",
        password.toUtf8());
    return QString::fromLatin1(out.trimmed());
}

// A fixture file, its folder made first.
void Put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(ExtractFolder(path));
    WriteText(path, bytes);
}

void WriteRows(const QString& path, const QList<QStringList>& rows)
{
    QDir().mkpath(ExtractFolder(path));
    auto t = MakeRef<TMemTable>();
    Fill(t.get(), rows);
    ASSERT_TRUE(t->SaveToFile(path));
}

// QTest::keyClicks knows ASCII only: Cyrillic letters go as key events with their text.
void TypeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

struct TRecordingHost : IUserFormHost {
    QStringList Calls;
    QString ProgramTitle() override { return QStringLiteral(" Tolvaria"); }
    void SetMainCaption(const QString& caption) override { Calls << QStringLiteral("caption ") + caption; }
    void EnableMainWindow(bool enabled) override { Calls << (enabled ? "enable" : "disable"); }
    void ShowMainWindow() override { Calls << QStringLiteral("show main"); }
    void UserSwitched() override { Calls << QStringLiteral("switched"); }
    void SwitchUserEnded() override { Calls << QStringLiteral("switch ended"); }
};

class UserFormTest : public TUiStateTest {
protected:
    UserFormTest()
        : FXdg("XDG_DATA_HOME", FDir.path() + QStringLiteral("/xdg")), FTmp("TMPDIR", FDir.path())
    {
        ArhiveUnit_Initialize();
        FHostInstalled.Install(&FHost);
    }
    ~UserFormTest() override
    {
        FForm.reset();
        FHostInstalled.Remove();
        ArhiveUnit_Finalize();
    }

    QString Hestovar() const { return FDir.path() + QStringLiteral("/xdg/Hestovar"); }
    QString Shared(const QString& name) const { return Hestovar() + QStringLiteral("/BASE/") + name; }

    // A start where this version has run before, with a base list.
    void MarkRanBefore()
    {
        WriteRows(Hestovar() + QStringLiteral("/path"), {{"1"}});
        if (!QFile::exists(Shared("baseuser")))
            WriteRows(Shared("baseuser"), {{"Base1"}});
    }

    TUserForm& Create()
    {
        FForm = std::make_unique<TUserForm>();
        FForm->DoCreate();
        return *FForm;
    }

    void Show(int tag)
    {
        FForm->ShowMode(tag);
        FForm->DoActivate();
    }

    void Ok(const QString& password)
    {
        FForm->Edit1->setText(password);
        FForm->OkButton->click();
    }

    QStringList Boxes() const { return FBoxes.Texts(); }

    QTemporaryDir FDir;
    testutil::TEnvGuard FXdg;
    testutil::TEnvGuard FTmp;
    TScriptedMessageBox FBoxes;
    TScriptedBeep FBeeps;
    TRecordingHost FHost;
    THostInstallation<IUserFormHost> FHostInstalled;
    std::unique_ptr<TUserForm> FForm;
};

// ---------------------------------------------------------------------------
// Creation and mode 0

TEST_F(UserFormTest, FirstStartCreatesTheFirstAdministrator)
{
    TUserForm& form = Create();
    EXPECT_TRUE(form.FirstStart());
    EXPECT_TRUE(Boxes().isEmpty());  // the default base name is not announced on a first start
    EXPECT_EQ(FileRows(Hestovar() + QStringLiteral("/path")), (QList<QStringList>{{"1"}}));
    EXPECT_EQ(FileRows(Shared("baseuser")), (QList<QStringList>{{"Base1"}}));
    // The location file as Python's configparser reads it.
    const QByteArray path = RunPython(
        "import configparser, sys\n"
        "c = configparser.ConfigParser()\n"
        "c.read(sys.stdin.read(), encoding='utf-8-sig')\n"
        "print(c['path base']['path'])\n",
        (Hestovar() + QStringLiteral("/pathbase.ini")).toUtf8());
    EXPECT_EQ(QString::fromUtf8(path.trimmed()), Hestovar());
    EXPECT_EQ(MyType().DataRoot, Hestovar());

    Show(0);
    EXPECT_EQ(form.windowTitle(), T(UserTexts::LogInCaption));
    EXPECT_EQ(form.ComboBox1->Style(), csDropDown);
    EXPECT_EQ(form.ComboBox1->Text(), T(UserTexts::TypeNewUserName));
    Ok(QStringLiteral("пароль"));

    EXPECT_EQ(FileRows(Shared("user")),
              (QList<QStringList>{{"Новый пользователь", "Base1", "1", PyDigest(QStringLiteral("пароль"))}}));
    EXPECT_EQ(FileRows(Shared("baseuser")), (QList<QStringList>{{"Base1"}}));
    EXPECT_EQ(MyType().UserName, QStringLiteral("Новый пользователь"));
    EXPECT_EQ(MyType().BaseName, QStringLiteral("Base1"));
    EXPECT_TRUE(MyType().Administrator);
    EXPECT_TRUE(IsExistingFolder(Shared("Base1")));
    EXPECT_EQ(MyType().BaseFolder, Shared("Base1"));
    EXPECT_TRUE(FHost.Calls.contains(QStringLiteral("caption  Tolvaria      Пользователь: Новый пользователь")));
    EXPECT_TRUE(FHost.Calls.contains(QStringLiteral("show main")));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Closing());
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(UserFormTest, FirstAdministratorKeepsTheBasesThatAreListed)
{
    WriteRows(Shared("baseuser"), {{"Дом"}, {""}});
    MarkRanBefore();
    TUserForm& form = Create();
    Show(0);
    form.ComboBox1->setEditText(QStringLiteral("Анна"));
    Ok(QString());
    EXPECT_EQ(FileRows(Shared("user")), (QList<QStringList>{{"Анна", "Base1", "1", "0"}}));
    EXPECT_EQ(FileRows(Shared("baseuser")), (QList<QStringList>{{"Дом"}, {"Base1"}}));
}

TEST_F(UserFormTest, BlankFirstAdministratorNameIsRefused)
{
    TUserForm& form = Create();
    Show(0);
    form.ComboBox1->setEditText(QStringLiteral("   "));
    Ok(QStringLiteral("x"));
    EXPECT_EQ(FBeeps.Count(), 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Closing());
    EXPECT_TRUE(FileRows(Shared("user")).isEmpty());
    EXPECT_FALSE(FHost.Calls.contains(QStringLiteral("show main")));
}

// The first administrator's typed name may not hold a character that shows
// nothing; a user stored with one (by an older version) still logs in.
TEST_F(UserFormTest, InvisibleCharactersInATypedNameAreRefused)
{
    {
        TUserForm& form = Create();
        Show(0);
        for (const QString& name : {QStringLiteral("Анна\u200B"), QStringLiteral("\u202EАнна"),
                                    QStringLiteral("Ан\u00ADна"), QStringLiteral("Анна\u2028Мария")}) {
            SCOPED_TRACE(name.toStdString());
            FBoxes.Clear();
            form.ComboBox1->setEditText(name);
            Ok(QStringLiteral("x"));
            EXPECT_EQ(Boxes(), QStringList{T(UserTexts::UserNameInvisibleChars)});
            EXPECT_TRUE(form.isVisible());
            EXPECT_TRUE(FileRows(Shared("user")).isEmpty());
            EXPECT_FALSE(FHost.Calls.contains(QStringLiteral("show main")));
        }
        form.ComboBox1->setEditText(QStringLiteral("Анна Мария"));
        Ok(QStringLiteral("x"));
        EXPECT_EQ(MyType().UserName, QStringLiteral("Анна Мария"));
    }
    FForm.reset();
    WriteRows(Shared("user"), {{"Иван\u200B", "Base1", "1", PyDigest(QStringLiteral("пароль"))}});
    MarkRanBefore();
    TUserForm& form = Create();
    Show(0);
    ASSERT_EQ(form.ComboBox1->Items(), QStringList{QStringLiteral("Иван\u200B")});
    FBoxes.Clear();
    Ok(QStringLiteral("пароль"));
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(MyType().UserName, QStringLiteral("Иван\u200B"));
    EXPECT_FALSE(form.isVisible());
}

TEST_F(UserFormTest, ThreeWrongPasswordsEndTheProgram)
{
    WriteRows(Shared("user"), {{"Иван", "Base1", "Администратор", PyDigest(QStringLiteral("пароль"))},
                               {"Мария", "Base2", "Обычный пользователь", PyDigest(QStringLiteral("abc123"))}});
    MarkRanBefore();
    TUserForm& form = Create();
    Show(0);
    EXPECT_EQ(form.ComboBox1->Style(), csDropDownList);  // no other name can be typed
    EXPECT_EQ(form.ComboBox1->Items(), (QStringList{"Иван", "Мария"}));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        Ok(QStringLiteral("Пароль"));
        // The box took the activation and gave it back: no new start.
        form.DoDeactivate();
        form.DoActivate();
        EXPECT_EQ(Boxes().size(), attempt);
        EXPECT_EQ(Boxes().last(), T(UserTexts::WrongPassword));
        EXPECT_EQ(FBoxes.Records().back().Kind, mtError);
        EXPECT_EQ(FBeeps.Count(), attempt);
        EXPECT_EQ(form.Closing(), attempt == 3);
        EXPECT_EQ(form.isVisible(), attempt < 3);
    }
    EXPECT_FALSE(FHost.Calls.contains(QStringLiteral("show main")));
    EXPECT_TRUE(MyType().UserName.isEmpty());
}

TEST_F(UserFormTest, LogInAfterTwoRefusalsAndAFreshCountEachShowing)
{
    WriteRows(Shared("user"), {{"Иван", "Base1", "Администратор", PyDigest(QStringLiteral("пароль"))},
                               {"Мария", "Base2", "1", PyDigest(QStringLiteral("abc123"))}});
    MarkRanBefore();
    TUserForm& form = Create();
    // The last user is preselected.
    My().UserName = QStringLiteral("Мария");
    ASSERT_TRUE(SaveLoadBase().SaveLastUser());
    My().UserName.clear();
    Show(0);
    EXPECT_EQ(form.ComboBox1->Text(), QStringLiteral("Мария"));
    Ok(QStringLiteral("x"));
    Ok(QStringLiteral("y"));
    EXPECT_EQ(form.Attempts(), 2);
    Ok(QStringLiteral("abc123"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(MyType().UserName, QStringLiteral("Мария"));
    EXPECT_EQ(MyType().BaseName, QStringLiteral("Base2"));
    EXPECT_TRUE(MyType().Administrator);
    EXPECT_TRUE(IsExistingFolder(Shared("Base2")));
    Show(0);
    EXPECT_EQ(form.Attempts(), 0);
}

TEST_F(UserFormTest, UnknownNamesAndUsersWithoutABase)
{
    WriteRows(Shared("user"), {{"Иван", "", "1", PyDigest(QStringLiteral("пароль"))}});
    MarkRanBefore();
    TUserForm& form = Create();
    MyType().Administrator = false;
    form.LogIn(QStringLiteral("Чужой"), QStringLiteral("пароль"));
    form.LogIn(QStringLiteral("Иван"), QStringLiteral("x"));
    EXPECT_EQ(Boxes(), QStringList(2, Lines({T(UserTexts::WrongPassword)})));
    EXPECT_FALSE(MyType().Administrator);  // a refusal changes no rights
    EXPECT_TRUE(MyType().UserName.isEmpty());
    EXPECT_EQ(FileRows(Shared("user")).size(), 1);
    FBoxes.Clear();

    Show(0);
    Ok(QStringLiteral("пароль"));
    EXPECT_EQ(Boxes(), QStringList{Lines({T(ModelTexts::UserHasNoBase), T(ModelTexts::LoginImpossible)})});
    EXPECT_TRUE(form.Closing());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(UserFormTest, ABaseFolderThatCannotBeMadeIsReported)
{
    WriteRows(Shared("user"), {{"Иван", "Base1", "1", "0"}});
    Put(Shared("Base1"), "a file where the folder should be");
    MarkRanBefore();
    TUserForm& form = Create();
    Show(0);
    Ok(QString());
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0], T(ModelTexts::FolderNotCreated) + QLatin1Char('"') + Shared("Base1") + QLatin1Char('"'));
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Closing());
    EXPECT_FALSE(FHost.Calls.contains(QStringLiteral("show main")));
}

// Every fault of the users file. A damaged file keeps the accounts read
// before the damage (the file is set aside, named to the user, and the
// accounts written back); only a file with no account left may lead to a
// new first administrator, and only after the user was told. A file that
// cannot be read at all stays as it is and never leads to a first start.
TEST_F(UserFormTest, EveryFaultOfTheUsersFileKeepsTheAccountsAndGivesNoRights)
{
    const QString ivan = PyDigest(QStringLiteral("пароль"));
    enum TKind { CutShort, Junk, NoAccess, Fifo, DevZero, TooBig };
    const struct {
        const char* name;
        TKind kind;
    } cases[] = {{"cut by 3 bytes", CutShort},
                 {"junk", Junk},
                 {"mode 0000", NoAccess},
                 {"a FIFO", Fifo},
                 {"a link to a device like /dev/zero", DevZero},
                 {"too big", TooBig}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == DevZero && !testutil::CanMakeDevices()) {
            std::cerr << "[ SKIPPED  ] " << c.name << ": only root can make a device node\n";
            continue;
        }
        FForm.reset();
        QDir(Hestovar()).removeRecursively();
        MarkRanBefore();
        const QString users = Shared("user");
        auto api = MakeRef<testutil::TFaultyDisk>();
        QByteArray bytes;
        switch (c.kind) {
        case CutShort:
            WriteRows(users, {{"Иван", "Base1", "1", ivan}, {"Мария", "Base1", "0", "0"}});
            bytes = ReadText(users);
            bytes.chop(3);
            Put(users, bytes);
            break;
        case Junk:
            bytes = QByteArray::fromHex("7f616263");  // a row longer than the file
            Put(users, bytes);
            break;
        case NoAccess:
            WriteRows(users, {{"Иван", "Base1", "1", ivan}});
            bytes = ReadText(users);
            QFile::setPermissions(users, QFileDevice::Permissions());
            api->UnreadablePath = users;  // the tests run as root, who reads it all the same
            break;
        case Fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(users).constData(), 0600), 0); break;
        case DevZero: {
            // The device is the test's own node: what the form does through
            // the link never reaches the system's /dev/zero.
            const QString device = FDir.path() + QStringLiteral("/zero");
            QFile::remove(device);
            ASSERT_TRUE(testutil::MakeDeviceLike("/dev/zero", device));
            ASSERT_TRUE(QFile::link(device, users));
            break;
        }
        case TooBig: {
            QFile big(users);
            ASSERT_TRUE(big.open(QIODevice::WriteOnly));
            big.write(ReadText(Shared("baseuser")));
            ASSERT_TRUE(big.resize(int64_t(64) * 1024 * 1024));
            break;
        }
        }
        const bool readable = c.kind == CutShort || c.kind == Junk;
        const QFileInfo before(users);
        testutil::TApiGuard guard(api);
        FBoxes.Clear();
        FBeeps.Clear();
        FHost.Calls.clear();
        MyType().Administrator = false;
        MyType().UserName.clear();
        TUserForm& form = Create();
        Show(0);
        const QStringList kept = QDir(Hestovar() + QStringLiteral("/BASE")).entryList({"user.damaged-*"});
        if (readable) {
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(ReadText(Shared(kept[0])), bytes) << "set aside as it was";
            QStringList told{T(UserTexts::UsersDamaged),
                             T(ModelTexts::DamagedFileKeptAs) + QLatin1Char('"') + Shared(kept[0]) + QLatin1Char('"')};
            if (c.kind == CutShort)
                told << T(UserTexts::ReadUsersKept);
            told << T(UserTexts::FixAfterOpening);
            EXPECT_EQ(Boxes(), QStringList{Lines(told)});
        } else {
            EXPECT_TRUE(kept.isEmpty());
            EXPECT_EQ(Boxes(), QStringList{Lines({T(UserTexts::UsersUnreadable),
                                                  T(UserTexts::FileWord) + QLatin1Char('"') + users + QLatin1Char('"'),
                                                  T(ModelTexts::LoginImpossible)})});
            // Untouched: the same kind of file, the same bytes.
            const QFileInfo after(users);
            EXPECT_EQ(after.isSymLink(), before.isSymLink());
            EXPECT_EQ(after.isFile(), before.isFile());
            EXPECT_EQ(after.size(), before.size());
            if (c.kind == NoAccess) {
                api->UnreadablePath.clear();
                EXPECT_EQ(ReadText(users), bytes);
            }
        }
        EXPECT_EQ(FBeeps.Count(), 1);

        switch (c.kind) {
        case CutShort:
            // The readable account stays, in the file and in the list; a
            // wrong password is refused and nobody new is made.
            EXPECT_EQ(FileRows(users), (QList<QStringList>{{"Иван", "Base1", "1", ivan}}));
            EXPECT_EQ(form.ComboBox1->Style(), csDropDownList);
            EXPECT_EQ(form.ComboBox1->Items(), QStringList{"Иван"});
            Ok(QStringLiteral("любой"));
            EXPECT_EQ(Boxes().last(), T(UserTexts::WrongPassword));
            EXPECT_EQ(FileRows(users).size(), 1);
            Ok(QStringLiteral("пароль"));
            EXPECT_EQ(MyType().UserName, QStringLiteral("Иван"));
            break;
        case Junk:
            // Told first, with the file named; the first start follows.
            EXPECT_EQ(ReadText(users), QByteArray());
            EXPECT_EQ(form.ComboBox1->Text(), T(UserTexts::TypeNewUserName));
            Ok(QStringLiteral("x"));
            EXPECT_EQ(FileRows(users).size(), 1);
            EXPECT_TRUE(MyType().Administrator);
            break;
        default:
            // Nobody to choose and no first start: any name and password
            // fail, and no administrator is written.
            EXPECT_EQ(form.ComboBox1->Style(), csDropDownList);
            EXPECT_TRUE(form.ComboBox1->Items().isEmpty());
            Ok(QStringLiteral("x"));
            form.LogIn(QStringLiteral("Новый пользователь"), QStringLiteral("x"));
            EXPECT_FALSE(MyType().Administrator);
            EXPECT_FALSE(FHost.Calls.contains(QStringLiteral("show main")));
            EXPECT_TRUE(form.isVisible());
            const QFileInfo after(users);
            EXPECT_EQ(after.isSymLink(), before.isSymLink());
            EXPECT_EQ(after.size(), before.size());
            break;
        }
        if (c.kind == NoAccess)
            QFile::setPermissions(users, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// One data folder, one writer: a second log-in form on the data folder of
// a running one (another copy of the program, whatever its runtime folder)
// touches nothing in it, tells the user and ends the program.
TEST_F(UserFormTest, ADataFolderInUseEndsTheSecondCopy)
{
    WriteRows(Shared("user"), {{"Иван", "Base1", "1", "0"}});
    MarkRanBefore();
    TUserForm& first = Create();
    EXPECT_FALSE(first.DataFolderBusy());
    auto firstForm = std::move(FForm);

    // Both the base list and the marker would be written by a start-up.
    QFile::remove(Shared("baseuser"));
    QFile::remove(Hestovar() + QStringLiteral("/path"));
    const QStringList before = testutil::Entries(Hestovar()) + testutil::Entries(Hestovar() + QStringLiteral("/BASE"));
    TUserForm& second = Create();
    EXPECT_TRUE(second.DataFolderBusy());
    Show(0);
    EXPECT_EQ(Boxes(), QStringList{Lines({T(UserTexts::BasesInUse1), QLatin1Char('"') + Hestovar() + QLatin1Char('"'),
                                          T(UserTexts::BasesInUse2)})});
    EXPECT_TRUE(second.Closing());
    EXPECT_FALSE(second.isVisible());
    EXPECT_FALSE(FHost.Calls.contains(QStringLiteral("show main")));
    EXPECT_EQ(testutil::Entries(Hestovar()) + testutil::Entries(Hestovar() + QStringLiteral("/BASE")), before);

    // Once the first copy is gone the folder is free again.
    FForm.reset();
    firstForm.reset();
    FBoxes.Clear();
    EXPECT_FALSE(Create().DataFolderBusy());
}

// The shared folder cannot be made: the first administrator cannot be kept,
// and the box names the file that could not be written.
TEST_F(UserFormTest, AUsersFileWithoutItsFolderIsNamedWhenTheLogInFails)
{
    Create();
    FForm.reset();
    QDir(Hestovar() + QStringLiteral("/BASE")).removeRecursively();
    auto api = MakeRef<testutil::TFaultyDisk>();
    api->ClosedFolder = Hestovar();
    testutil::TApiGuard guard(api);
    Create();
    Show(0);
    FBoxes.Clear();
    Ok(QStringLiteral("пароль"));
    EXPECT_EQ(Boxes(),
              QStringList{Lines({T(ModelTexts::SaveFailed) + QLatin1Char('"') + Shared("user") + QLatin1Char('"'),
                                 T(ModelTexts::LoginImpossible)})});
    EXPECT_FALSE(FHost.Calls.contains(QStringLiteral("show main")));
}

TEST_F(UserFormTest, LocationMessages)
{
    // The configured folder is missing (an unmounted disk): the default for
    // this run, the file keeps naming it.
    const QByteArray ini = "[path base]\r\npath=/nowhere/bases\r\n";
    Put(Hestovar() + QStringLiteral("/pathbase.ini"), ini);
    MarkRanBefore();
    WriteRows(Shared("baseuser"), {{"Base1"}});
    Create();
    EXPECT_EQ(Boxes(), QStringList{Lines({T(UserTexts::ConfiguredBasesAt), "/nowhere/bases", T(UserTexts::NotFound),
                                          T(UserTexts::WillOpenBases), T(UserTexts::InDefaultFolder),
                                          T(UserTexts::AfterLogInSetPath), T(UserTexts::ToYourBases)})});
    EXPECT_EQ(MyType().DataRoot, Hestovar());
    EXPECT_EQ(ReadText(Hestovar() + QStringLiteral("/pathbase.ini")), ini);

    // No path in it: "damaged", and the default is written.
    FBoxes.Clear();
    Put(Hestovar() + QStringLiteral("/pathbase.ini"), "[path base]\r\n");
    Create();
    EXPECT_EQ(Boxes(), QStringList{Lines({T(UserTexts::BasesDamaged), T(UserTexts::WillOpenBases),
                                          T(UserTexts::InDefaultFolder), T(UserTexts::AfterLogInSetPath),
                                          T(UserTexts::ToYourBases)})});
    EXPECT_EQ(FBeeps.Count(), 1);
    const TDataRootChoice next = ChooseDataRoot(PathBase().DefaultDataRoot(), PathBase().LocationFilePath());
    EXPECT_EQ(next.Root, Hestovar());
    EXPECT_FALSE(next.WriteDefault) << "the next start finds it written";

    // An empty base list gets "Base1" and says so (not a first start).
    FBoxes.Clear();
    Put(Shared("baseuser"), QByteArray());
    Create();
    EXPECT_EQ(Boxes(), QStringList{T(UserTexts::DefaultBaseNameSet) + QStringLiteral("\"Base1\"")});
    EXPECT_EQ(FileRows(Shared("baseuser")), (QList<QStringList>{{"Base1"}}));
}

TEST_F(UserFormTest, PreviousVersionOfferDeletesOnlyWhatItDetected)
{
    // The previous version's bases at the default place, the user's own in a
    // configured folder.
    const QString mine = FDir.path() + QStringLiteral("/mine");
    WriteRows(mine + QStringLiteral("/BASE/baseuser"), {{"Дом"}});
    Put(mine + QStringLiteral("/BASE/Дом/rashod"), "keep");
    Put(Hestovar() + QStringLiteral("/pathbase.ini"), "[path base]\r\npath=" + mine.toUtf8() + "\r\n");
    WriteRows(Hestovar() + QStringLiteral("/path"), {{"0"}});
    WriteRows(Shared("baseuser"), {{"Base1"}});
    Put(Shared("Base1/rashod"), "old");

    FBoxes.AnswerNo();   // do not go on with them
    FBoxes.AnswerYes();  // delete them
    Create();
    ASSERT_EQ(FBoxes.Records().size(), 2u);
    EXPECT_EQ(FBoxes.Records()[0].Text, Lines({T(UserTexts::OldBasesFound), T(UserTexts::ContinueWithOldBases)}));
    EXPECT_EQ(FBoxes.Records()[0].DefaultButton, mbYes);
    EXPECT_EQ(FBoxes.Records()[1].Text, QStringLiteral("Удалить базы программы \"Tolvaria\"?"));
    EXPECT_EQ(FBoxes.Records()[1].DefaultButton, mbNo);
    EXPECT_FALSE(testutil::Exists(Hestovar() + QStringLiteral("/BASE")));
    EXPECT_EQ(ReadText(mine + QStringLiteral("/BASE/Дом/rashod")), QByteArray("keep"));
    EXPECT_TRUE(QFile::exists(Hestovar() + QStringLiteral("/pathbase.ini")));
    EXPECT_EQ(MyType().DataRoot, mine);
    EXPECT_EQ(Column(MyType().BaseUserTable.get(), 0), QStringList{"Дом"});

    // Asked once.
    FBoxes.Clear();
    Create();
    EXPECT_TRUE(Boxes().isEmpty());
}

// ---------------------------------------------------------------------------
// Mode 2: change of user

class SwitchUserTest : public UserFormTest {
protected:
    SwitchUserTest()
    {
        MarkRanBefore();
        WriteRows(Shared("baseuser"), {{"Base1"}, {"Base2"}});
        WriteRows(Shared("user"), {{"Иван", "Base1", "1", PyDigest(QStringLiteral("пароль"))},
                                   {"Мария", "Base2", "Обычный пользователь", PyDigest(QStringLiteral("abc123"))},
                                   {"Без базы", "", "Обычный пользователь", "0"}});
        WriteRows(Shared("Base2/rashod"), {{"01.03.2024", "Еда", "Сыр", "300", "рубль", "", "Мария"}});
        Create();
        // Иван is logged in and his base is loaded.
        My().UserName = QStringLiteral("Иван");
        My().BaseName = QStringLiteral("Base1");
        My().BaseFolder = Shared("Base1");
        My().Administrator = true;
        SetupTableView(My().UserView, TagUser);
        SaveLoadBase().LoadDatabase();
        // A user typed into the users grid and not saved: the grid's commit
        // gave him the digest of the empty password.
        TTableRow* row = My().UserView.Table->GetRow(My().UserView.Table->RowCount() - 1);
        WriteField(row, 0, u"Новичок");
        WriteField(row, 1, u"Base1");
        WriteField(row, 2, u"Обычный пользователь");
        WriteField(row, UserDigestField, ParolClass().PasswordDigest(QString()));
        FMessages.Take();
    }
};

TEST_F(SwitchUserTest, ThreeRefusalsOnlyHideTheFormAndChangeNothing)
{
    Show(2);
    // Only users with a name, a base and a type are offered.
    EXPECT_EQ(FForm->ComboBox1->Items(), (QStringList{"Иван", "Мария", "Новичок"}));
    EXPECT_EQ(FForm->ComboBox1->Text(), QStringLiteral("Иван"));
    FForm->ComboBox1->SetItemIndex(1);
    for (int attempt = 1; attempt <= 3; ++attempt)
        Ok(QStringLiteral("wrong"));
    EXPECT_EQ(Boxes(), QStringList(3, T(UserTexts::WrongPassword)));
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_FALSE(FForm->Closing());
    EXPECT_EQ(MyType().UserName, QStringLiteral("Иван"));
    EXPECT_TRUE(MyType().Administrator);
    EXPECT_EQ(MyType().BaseName, QStringLiteral("Base1"));
    EXPECT_EQ(FHost.Calls.count(QStringLiteral("switch ended")), 3);
    EXPECT_FALSE(FHost.Calls.contains(QStringLiteral("switched")));
}

TEST_F(SwitchUserTest, SwitchLoadsTheNewUsersBase)
{
    Show(2);
    FForm->ComboBox1->SetItemIndex(1);
    Ok(QStringLiteral("abc123"));
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(MyType().UserName, QStringLiteral("Мария"));
    EXPECT_EQ(MyType().BaseName, QStringLiteral("Base2"));
    EXPECT_EQ(MyType().BaseFolder, Shared("Base2"));
    EXPECT_FALSE(MyType().Administrator);
    EXPECT_EQ(ReadField(MyType().RashodView.Table.get(), 0, 2), QStringLiteral("Сыр"));
    EXPECT_EQ(FHost.Calls.filter(QStringLiteral("caption")),
              QStringList{QStringLiteral("caption  Tolvaria      Пользователь: Мария")});
    EXPECT_EQ(FHost.Calls.mid(FHost.Calls.indexOf(QStringLiteral("switched"))),
              (QStringList{"switched", "enable", "switch ended"}));
    QString last;
    SaveLoadBase().LoadLastUser(last);
    EXPECT_EQ(last, QStringLiteral("Мария"));
    // The tables of the old user were saved before the switch.
    EXPECT_TRUE(QFile::exists(Shared("Base1/rashod")));
}

TEST_F(SwitchUserTest, ABaseFolderThatCannotBeMadeChangesNothing)
{
    ASSERT_TRUE(QDir(Shared("Base2")).removeRecursively());
    Put(Shared("Base2"), "a file where the folder should be");
    Show(2);
    FForm->ComboBox1->SetItemIndex(1);
    Ok(QStringLiteral("abc123"));
    EXPECT_EQ(Boxes(), QStringList{T(ModelTexts::FolderNotCreated) + QLatin1Char('"') + Shared("Base2") +
                                   QLatin1Char('"')});
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(MyType().UserName, QStringLiteral("Иван"));
    EXPECT_EQ(MyType().BaseName, QStringLiteral("Base1"));
    EXPECT_TRUE(MyType().Administrator);
    EXPECT_TRUE(FHost.Calls.filter(QStringLiteral("caption")).isEmpty());
}

TEST_F(SwitchUserTest, AnotherFormOfTheProgramHidesIt)
{
    // A modal box over the form leaves it; another form of the program takes it away.
    Show(2);
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    QDialog box(FForm.get());
    box.setModal(true);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    QTest::qWait(20);
    EXPECT_TRUE(FForm->isVisible());
    box.hide();
    FForm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FForm.get()));
    TVclForm other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY(!FForm->isVisible());
    EXPECT_FALSE(FForm->Closing());
}

TEST_F(SwitchUserTest, UsersInMemoryDecide)
{
    // A user added in the grid passes with the digest the grid wrote, and
    // only with the right password.
    FForm->ShowMode(2);
    FForm->DoActivate();
    FForm->SwitchUser(QStringLiteral("Новичок"), QStringLiteral("x"));
    EXPECT_EQ(MyType().UserName, QStringLiteral("Иван"));
    FForm->SwitchUser(QStringLiteral("Чужой"), QString());
    EXPECT_EQ(MyType().UserName, QStringLiteral("Иван"));
    EXPECT_EQ(Boxes(), QStringList(2, T(UserTexts::WrongPassword)));
    FForm->SwitchUser(QStringLiteral("Новичок"), QString());
    EXPECT_EQ(MyType().UserName, QStringLiteral("Новичок"));
    EXPECT_EQ(MyType().BaseName, QStringLiteral("Base1"));
}

// ---------------------------------------------------------------------------
// Mode 1: the bases of users

class BasesWindowTest : public UserFormTest {
protected:
    BasesWindowTest()
    {
        MarkRanBefore();
        WriteRows(Shared("baseuser"), {{"A"}, {"B"}, {"C"}});
        for (const char* b : {"A", "B", "C"})
            Put(Shared(QString::fromUtf8(b) + QStringLiteral("/rashod")), b);
        WriteRows(Shared("user"), {{"Иван", "C", "1", "0"}, {"Аня", "A", "Обычный пользователь", "0"},
                                   {"Боря", "B", "Обычный пользователь", "0"}});
        Create();
        My().UserName = QStringLiteral("Иван");
        My().BaseName = QStringLiteral("C");
        My().BaseFolder = Shared("C");
        My().Administrator = true;
        SetupTableView(My().UserView, TagUser);
        SaveLoadBase().LoadTable(My().UserView, QStringLiteral("user"));
        FMessages.Take();
        Show(1);
        Grid()->resize(300, 200);
    }

    TDrawGrid* Grid() { return FForm->NameBaseGrid; }
    QStringList List() { return Column(MyType().BaseUserTable.get(), 0); }
    QString Disk(const char* base) { return QString::fromUtf8(ReadText(Shared(QString::fromUtf8(base) + "/rashod"))); }
    QStringList UserBases() { return Column(MyType().UserView.Table.get(), 1, false); }

    // Types a new name over the base in grid row `row`.
    void RenameRow(int row, const QString& name)
    {
        Grid()->SetRow(row);
        QTest::keyClick(Grid(), Qt::Key_Return);
        ASSERT_TRUE(FForm->BaseNameEdit->isVisible());
        FForm->BaseNameEdit->selectAll();
        TypeText(FForm->BaseNameEdit, name);
        QTest::keyClick(FForm->BaseNameEdit, Qt::Key_Return);
        ASSERT_FALSE(FForm->BaseNameEdit->isVisible());
    }

    void DeleteRow(int row)
    {
        Grid()->SetRow(row);
        FBoxes.AnswerYes();
        QTest::keyClick(Grid(), Qt::Key_Delete);
    }
};

TEST_F(BasesWindowTest, TheGridAndItsKeys)
{
    EXPECT_EQ(FForm->windowTitle(), T(UserTexts::BasesCaption));
    EXPECT_EQ(FForm->AddButton->text(), T(UserTexts::AddBaseCaption));
    EXPECT_EQ(Grid()->RowCount(), 5);  // title, three bases, the empty row
    EXPECT_EQ(Grid()->Row(), 4);
    EXPECT_EQ(List(), (QStringList{"A", "B", "C", ""}));

    // Delete on the empty last row does nothing, not even ask.
    QTest::keyClick(Grid(), Qt::Key_Delete);
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_EQ(List(), (QStringList{"A", "B", "C", ""}));

    // Backspace, Tab, Escape and space open no editor.
    Grid()->SetRow(1);
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Tab, Qt::Key_Escape, Qt::Key_Space}) {
        QTest::keyClick(Grid(), key);
        EXPECT_FALSE(FForm->BaseNameEdit->isVisible()) << key;
    }
    // A letter opens it with that letter.
    Grid()->SetRow(1);
    QTest::keyClick(Grid(), Qt::Key_Z, Qt::NoModifier);
    ASSERT_TRUE(FForm->BaseNameEdit->isVisible());
    EXPECT_EQ(FForm->BaseNameEdit->text(), QStringLiteral("z"));
    QTest::keyClick(FForm->BaseNameEdit, Qt::Key_Escape);
    EXPECT_FALSE(FForm->BaseNameEdit->isVisible());
    EXPECT_EQ(List(), (QStringList{"A", "B", "C", ""}));

    // The current base cannot be deleted.
    Grid()->SetRow(3);
    QTest::keyClick(Grid(), Qt::Key_Delete);
    EXPECT_EQ(Boxes(), QStringList{T(UserTexts::ActiveBaseNotDeleted)});
    EXPECT_EQ(List(), (QStringList{"A", "B", "C", ""}));
}

TEST_F(BasesWindowTest, DeleteThenRenameOntoTheDeletedNameLosesNothing)
{
    DeleteRow(1);  // A
    EXPECT_EQ(FBoxes.Records().back().Text,
              Lines({T(UserTexts::BaseDeleteWarning), T(UserTexts::ContinueDeleting)}));
    EXPECT_EQ(FBoxes.Records().back().DefaultButton, mbNo);
    EXPECT_EQ(List(), (QStringList{"B", "C", ""}));
    RenameRow(1, QStringLiteral("A"));  // B becomes A
    EXPECT_EQ(List(), (QStringList{"A", "C", ""}));
    FForm->OkButton->click();

    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(Disk("A"), QStringLiteral("B"));
    EXPECT_FALSE(QFile::exists(Shared("B")));
    EXPECT_EQ(Disk("C"), QStringLiteral("C"));
    EXPECT_EQ(Column(MyType().UserView.Table.get(), 0, false), (QStringList{"Иван", "Боря"}));
    EXPECT_EQ(UserBases(), (QStringList{"C", "A"}));
    EXPECT_EQ(FileRows(Shared("baseuser")), (QList<QStringList>{{"A"}, {"C"}}));
    EXPECT_EQ(FileRows(Shared("user")).size(), 2);
    EXPECT_TRUE(FHost.Calls.contains(QStringLiteral("enable")));
}

TEST_F(BasesWindowTest, CancelKeepsBothTheBaseAndItsFolder)
{
    DeleteRow(1);
    FForm->CancelButton->click();
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_EQ(Disk("A"), QStringLiteral("A"));
    EXPECT_EQ(List(), (QStringList{"A", "B", "C", ""}));
    EXPECT_EQ(UserBases(), (QStringList{"C", "A", "B"}));
}

TEST_F(BasesWindowTest, SwapAndRenameOfTheCurrentBase)
{
    RenameRow(1, QStringLiteral("X"));
    RenameRow(2, QStringLiteral("A"));
    RenameRow(1, QStringLiteral("B"));
    RenameRow(3, QStringLiteral("Дом"));  // the current base
    EXPECT_EQ(List(), (QStringList{"B", "A", "Дом", ""}));
    FForm->OkButton->click();
    EXPECT_EQ(Disk("A"), QStringLiteral("B"));
    EXPECT_EQ(Disk("B"), QStringLiteral("A"));
    EXPECT_EQ(Disk("Дом"), QStringLiteral("C"));
    EXPECT_EQ(UserBases(), (QStringList{"Дом", "B", "A"}));
    EXPECT_EQ(MyType().BaseName, QStringLiteral("Дом"));
    EXPECT_EQ(MyType().BaseFolder, Shared("Дом"));
    // Once renamed, the current base still cannot be deleted.
    Show(1);
    Grid()->SetRow(3);
    QTest::keyClick(Grid(), Qt::Key_Delete);
    EXPECT_EQ(Boxes().last(), T(UserTexts::ActiveBaseNotDeleted));
}

TEST_F(BasesWindowTest, RefusedNamesAndFoldersInTheWay)
{
    // A name that is no folder name is refused by the one base-name check and
    // not kept in the list.
    RenameRow(1, QStringLiteral(".."));
    EXPECT_EQ(FMessages.Take(), QStringList{QStringLiteral("error: ") + T(ModelTexts::BaseNameDots)});
    RenameRow(1, QStringLiteral("b"));  // another base has it, ignoring case
    EXPECT_EQ(FMessages.Take(), QStringList{QStringLiteral("error: ") + T(ModelTexts::BaseNameNotUnique)});
    // Pasted (a line edit takes no such character from the keys), the name
    // would look like B.
    QGuiApplication::clipboard()->setText(QStringLiteral("A\u200B"));
    Grid()->SetRow(1);
    QTest::keyClick(Grid(), Qt::Key_Return);
    ASSERT_TRUE(FForm->BaseNameEdit->isVisible());
    FForm->BaseNameEdit->selectAll();
    QTest::keyClick(FForm->BaseNameEdit, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(FForm->BaseNameEdit->text(), QStringLiteral("A\u200B"));
    QTest::keyClick(FForm->BaseNameEdit, Qt::Key_Return);
    EXPECT_EQ(FMessages.Take(), QStringList{QStringLiteral("error: ") + T(ModelTexts::BaseNameInvisibleChars)});
    EXPECT_EQ(List(), (QStringList{"A", "B", "C", ""}));
    EXPECT_TRUE(FForm->BaseEvents().empty());

    // A folder that is there but is no listed base: OK refuses, nothing moves.
    QDir().mkpath(Shared("Z"));
    RenameRow(1, QStringLiteral("Z"));
    FForm->OkButton->click();
    EXPECT_EQ(Boxes(), QStringList{Lines({T(UserTexts::BaseFolderExists) + QStringLiteral("\"Z\"") +
                                              T(UserTexts::AlreadyExistsInBases),
                                          T(UserTexts::ChangesNotSaved)})});
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(Disk("A"), QStringLiteral("A"));
    EXPECT_EQ(FileRows(Shared("baseuser")), (QList<QStringList>{{"A"}, {"B"}, {"C"}}));
    EXPECT_EQ(FHost.Calls.last(), QStringLiteral("disable"));

    // The close box asks to save; No keeps everything.
    FBoxes.AnswerNo();
    FForm->close();
    EXPECT_EQ(Boxes().last(), T(UserTexts::SaveChanges));
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_FALSE(FForm->Closing());
    EXPECT_EQ(List(), (QStringList{"A", "B", "C", ""}));
}

TEST_F(BasesWindowTest, AddButtonTypesANewBase)
{
    FForm->AddButton->click();
    ASSERT_TRUE(FForm->BaseNameEdit->isVisible());
    EXPECT_EQ(Grid()->Row(), 4);
    FForm->BaseNameEdit->selectAll();
    TypeText(FForm->BaseNameEdit, QStringLiteral("Дача"));
    QTest::keyClick(FForm->BaseNameEdit, Qt::Key_Return);
    EXPECT_EQ(List(), (QStringList{"A", "B", "C", "Дача", ""}));
    EXPECT_EQ(Grid()->RowCount(), 6);
    FForm->OkButton->click();
    EXPECT_EQ(FileRows(Shared("baseuser")), (QList<QStringList>{{"A"}, {"B"}, {"C"}, {"Дача"}}));
    EXPECT_FALSE(QFile::exists(Shared("Дача")));  // made at its first log-in
}

// ---------------------------------------------------------------------------
// Pictures of the three modes, kept beside the build for a look.

TEST_F(UserFormTest, Screenshots)
{
    WriteRows(Shared("user"), {{"Иван", "Base1", "1", "0"}, {"Мария", "Дача", "1", "0"}});
    WriteRows(Shared("baseuser"), {{"Base1"}, {"Дача"}, {"Квартира"}});
    MarkRanBefore();
    TUserForm& form = Create();
    const QString folder = QStringLiteral(CORVELLO_BINARY_DIR) + QStringLiteral("/test-artifacts");
    QDir().mkpath(folder);
    Show(0);
    EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/login-mode0.png")));
    form.hide();

    My().UserName = QStringLiteral("Иван");
    My().BaseName = QStringLiteral("Base1");
    Ui().SelectedCellColor = 0xF0CAA6;  // the main window sets its selection colour
    Show(1);
    EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/login-mode1.png")));
    EXPECT_GE(form.width(), 562);
    EXPECT_TRUE(form.NameBaseGrid->isVisible());
    EXPECT_FALSE(form.ComboBox1->isVisible());
    form.hide();

    SetupTableView(My().UserView, TagUser);
    SaveLoadBase().LoadTable(My().UserView, QStringLiteral("user"));
    Show(2);
    EXPECT_TRUE(form.grab().save(folder + QStringLiteral("/login-mode2.png")));
    EXPECT_FALSE(form.NameBaseGrid->isVisible());
}

} // namespace
