// Restores in the running program, through the File menu: who is logged in,
// with which rights, and which rows the program shows and keeps afterwards;
// what killed restores leave and who may write a restored base.
// Digests: "" 0, "пароль" 2975361402.

#include "SessionFixture.h"

#include "ArhiveNameForm.h"
#include "DataFolderLock.h"
#include "GeneralUnitUi.h"
#include "LabelW.h"
#include "MainMenuUnit.h"
#include "PathBaseUnit.h"
#include "kdFileZipper.h"
#include "vclGrids.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace sessiontest;

namespace {

class RestoreRights : public SessionTest {
protected:
    QAction* Item(int menu, int index) const { return Main()->TopMenus[size_t(menu)]->actions().value(index); }
    QString Archive() const { return root.path() + U(u"/home/backup.zip"); }

    // Иван the administrator and Петр, an ordinary user, in Base1.
    void WriteUsers()
    {
        WriteTable(Shared(U(u"user")), {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")},
                                        {U(u"Петр"), U(u"Base1"), U(u"Обычный пользователь"), U(u"2975361402")}});
    }

    // Sorted: a restore need not keep the order.
    QStringList Descriptions() const
    {
        QStringList out = SessionTest::Descriptions();
        out.sort();
        return out;
    }

    // The users file: every name with its type.
    QStringList Accounts() const
    {
        QStringList out;
        for (const QStringList& row : ReadTable(Shared(U(u"user"))))
            out << row.value(0) + u' ' + row.value(1) + u' ' + row.value(2);
        return out;
    }

    // The name form of a restore as a new base, whenever it shows, gets name.
    static void NameTheNewBase(QTimer& timer, const QString& name)
    {
        QObject::connect(&timer, &QTimer::timeout, [name] {
            if (auto* form = qobject_cast<TArhiveNameForm*>(QApplication::activeModalWidget())) {
                form->Edit()->setText(name);
                form->AcceptButton()->click();
            }
        });
        timer.start(10);
    }

    void Backup()
    {
        dialogs.Choose(Archive());
        Item(0, 5)->trigger();
        ASSERT_TRUE(QFileInfo::exists(Archive())) << BoxTexts().join(u'|').toStdString();
    }

    // The change-user form a restore as a new base shows goes with Escape.
    void DismissChangeUser()
    {
        TUserForm* form = LogInForm();
        if (!form || !form->isVisible())
            return;
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        QTest::keyClick(form->ComboBox1, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }

    // File → restore, over the open base (Да, Да) or as a new base named name.
    void RestoreFromMenu(const QString& archive, const QString& newBase = QString())
    {
        QTimer typeName;
        if (!newBase.isEmpty())
            NameTheNewBase(typeName, newBase);
        dialogs.Choose(archive);
        if (newBase.isEmpty()) {
            boxes.AnswerYes();  // "Заменить текущую базу архивной?"
            boxes.AnswerYes();  // destroyed and replaced: go on
        } else {
            boxes.AnswerNo();  // as a new base
        }
        Item(0, 6)->trigger();
        typeName.stop();
    }
};

TEST_F(RestoreRights, AnOrdinaryUserRestoringAnAdministratorsArchiveStaysHimself)
{
    WriteBase();
    WriteUsers();
    StartActive();
    Backup();  // made by the administrator
    boxes.Clear();
    boxes.AnswerYes();
    CloseMain();
    ASSERT_TRUE(session->Terminated());
    const QStringList accounts = Accounts();
    TearDown();

    Start(U(u"Петр"), U(u"пароль"));
    ASSERT_FALSE(My().Administrator);
    boxes.Clear();
    dialogs.Choose(Archive());
    boxes.AnswerYes();  // "Заменить текущую базу архивной?"
    boxes.AnswerYes();  // destroyed and replaced: go on
    Item(0, 6)->trigger();
    EXPECT_EQ(BoxTexts().value(BoxTexts().size() - 1), U(u"База заменена")) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(My().UserName, U(u"Петр"));
    EXPECT_FALSE(My().Administrator);
    EXPECT_TRUE(Main()->windowTitle().endsWith(U(u"Пользователь: Петр"))) << Main()->windowTitle().toStdString();
    EXPECT_FALSE(Main()->TopMenus[2]->menuAction()->isEnabled()) << "the administration menu stays closed to him";
    EXPECT_EQ(Accounts(), accounts);
}

// The restored base's settings keep another analysis mode: after the restore
// the analysis page opens on its first mode all the same.
TEST_F(RestoreRights, AReplacedBaseOpensItsAnalysisOnTheFirstMode)
{
    WriteBase();
    testutil::WriteText(Base(U(u"Corvello.ini")),
                        "\xEF\xBB\xBF[MainForm]\r\nMaximized=0\r\nWidth=1100\r\nHeight=800\r\n"
                        "Left=40\r\nTop=30\r\n[Analis]\r\nVid=По примечанию в расходах\r\n");
    StartActive();
    const auto analysisTitle = [this] {
        Key(Qt::Key_F6);
        const QString title = Main()->NameGridLabel->TextW();
        Key(Qt::Key_F2);
        return title;
    };
    ASSERT_TRUE(analysisTitle().startsWith(U(u"  Анализ по примечанию в таблице расходов за период с ")));
    Backup();

    boxes.Clear();
    dialogs.Choose(Archive());
    boxes.AnswerYes();  // "Заменить текущую базу архивной?"
    boxes.AnswerYes();  // destroyed and replaced: go on
    Item(0, 6)->trigger();
    ASSERT_EQ(BoxTexts().value(BoxTexts().size() - 1), U(u"База заменена")) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(Page(), PageRashod);
    const QString title = analysisTitle();
    EXPECT_TRUE(title.startsWith(U(u"  Анализ по видам расходов за период с "))) << title.toStdString();
}

TEST_F(RestoreRights, AfterAnOrdinaryUsersRestoreAsANewBaseTheAdministrationStaysHers)
{
    // Иван the administrator in Base1; Гость, an ordinary user, in Гостевая.
    WriteBase();
    WriteTable(Shared(U(u"user")), {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")},
                                    {U(u"Гость"), U(u"Гостевая"), U(u"Обычный пользователь"), U(u"2975361402")}});
    WriteTable(Shared(U(u"baseuser")), {{U(u"Base1")}, {U(u"Гостевая")}});
    Start(U(u"Гость"), U(u"пароль"));
    ASSERT_FALSE(My().Administrator);
    QAction* administration = Main()->TopMenus[2]->menuAction();
    EXPECT_FALSE(administration->isEnabled()) << "after the log-in";
    Backup();

    QTimer typeName;
    NameTheNewBase(typeName, U(u"Копия"));
    boxes.Clear();
    dialogs.Choose(Archive());
    boxes.AnswerNo();  // as a new base
    Item(0, 6)->trigger();
    typeName.stop();
    ASSERT_EQ(BoxTexts().value(BoxTexts().size() - 1), U(u"База восстановлена")) << BoxTexts().join(u'|').toStdString();
    EXPECT_FALSE(administration->isEnabled()) << "after the restore";

    // The change-user form the restore shows goes with Escape; she stays who she was.
    TUserForm* form = LogInForm();
    ASSERT_TRUE(form->isVisible());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QTest::keyClick(form->ComboBox1, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(My().UserName, U(u"Гость"));
    EXPECT_FALSE(administration->isEnabled()) << "after the change-user form";

    // Whatever the menus show, the administration's commands refuse her.
    const QString dataRoot = My().DataRoot;
    const QString elsewhere = root.path() + U(u"/elsewhere");
    QDir().mkpath(elsewhere);
    int dialogsShown = 0;
    QTimer closeDialogs;  // a dialog that opens is closed, and counted
    QObject::connect(&closeDialogs, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++dialogsShown;
            modal->close();
        }
    });
    closeDialogs.start(10);
    for (auto command : {&TMainMenuClass::PathBaseMenuClick, &TMainMenuClass::ClearBaseMenuClick}) {
        boxes.Clear();
        const size_t asked = dialogs.Records().size();
        dialogs.Choose(elsewhere);
        (MainMenu()->*command)();
        EXPECT_EQ(dialogs.Records().size(), asked) << "no folder is asked for";
        QCoreApplication::processEvents();
        EXPECT_EQ(BoxTexts(), QStringList{U(u"У Вас отсутствуют права администратора!")});
        EXPECT_EQ(My().DataRoot, dataRoot);
        EXPECT_FALSE(QFileInfo::exists(elsewhere + U(u"/BASE")));
        EXPECT_EQ(dialogsShown, 0);
    }
    closeDialogs.stop();
}

// An ordinary user's own backup, restored as a new base under the name of the
// administrator's base: refused before anything is replaced. The
// administrator's rows and the accounts stay as they were.
TEST_F(RestoreRights, AnOrdinaryUsersArchiveNeverReplacesTheAdministratorsBase)
{
    WriteBase();
    WriteTable(Shared(U(u"user")), {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")},
                                    {U(u"Гость"), U(u"Гостевая"), U(u"Обычный пользователь"), U(u"2975361402")}});
    WriteTable(Shared(U(u"baseuser")), {{U(u"Base1")}, {U(u"Гостевая")}});
    const QList<QStringList> administratorsRows = ReadTable(Base(U(u"rashod")));
    ASSERT_FALSE(administratorsRows.isEmpty());
    Start(U(u"Гость"), U(u"пароль"));
    Backup();

    QTimer typeName;
    NameTheNewBase(typeName, U(u"Base1"));
    boxes.Clear();
    dialogs.Choose(Archive());
    boxes.AnswerNo();  // not over her own base: as a new one, named Base1
    Item(0, 6)->trigger();
    typeName.stop();
    const QString told = BoxTexts().join(u'|');
    EXPECT_TRUE(told.contains(U(u"Заменить базу \"Base1\" может только администратор."))) << told.toStdString();
    EXPECT_FALSE(told.contains(U(u"База восстановлена"))) << told.toStdString();
    EXPECT_EQ(ReadTable(Base(U(u"rashod"))), administratorsRows);
    QStringList accounts;  // names and bases
    for (const QStringList& row : ReadTable(Shared(U(u"user"))))
        accounts << row.value(0) + u' ' + row.value(1);
    EXPECT_EQ(accounts, QStringList({U(u"Иван Base1"), U(u"Гость Гостевая")}));
    EXPECT_EQ(My().UserName, U(u"Гость"));
    EXPECT_EQ(My().BaseName, U(u"Гостевая"));
}

// Archives of our own making, restored through the menu by the administrator
// Иван (Base1) and by Петр, an ordinary user of Base2, over the open base and
// as a new base. Петр restores only archives of his own base; nobody's
// account comes in with a name a user could not type.
TEST_F(RestoreRights, ArchivesAnOrdinaryUserMayRestoreAndTheNamesTheirAccountsJoinUnder)
{
    const QString ord = U(u"Обычный пользователь");
    const QString zws = U(u"\u200B");
    const QString rlo = U(u"\u202E");
    const QString invisibleOnly = U(u"\u200B\u200D");
    struct TArchive {
        QString File;
        QList<QStringList> Info;
        QString RowsOf;  // the user column of its one expense
    };
    // Each archive holds one expense, described by the archive's own name.
    const auto archive = [&](const char16_t* name, QList<QStringList> info, const QString& rowsOf) {
        return TArchive{root.path() + U(u"/archives/") + U(name) + U(u".zip"), std::move(info), rowsOf};
    };
    const TArchive ofBase1 =
        archive(u"base1", {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")}, {U(u"Save"), U(u"Иван"), U(u"Base1"), U(u"")}},
                U(u"Иван"));
    const TArchive ofBase2 = archive(
        u"base2", {{U(u"Петр"), U(u"Base2"), ord, U(u"2975361402")}, {U(u"Save"), U(u"Петр"), U(u"Base2"), U(u"")}},
        U(u"Петр"));
    // Older archives have no "Save" row: the last user's base is the archive's.
    const TArchive noBase = archive(u"nobase", {{U(u"Петр"), U(u""), ord, U(u"2975361402")}}, U(u"Петр"));
    // Base2 as another data folder had it, or before it was deleted and made
    // again: none of its users is one of Base2's here.
    const TArchive namesake =
        archive(u"namesake", {{U(u"Анна"), U(u"Base2"), ord, U(u"7")}, {U(u"Save"), U(u"Анна"), U(u"Base2"), U(u"")}},
                U(u"Анна"));
    const auto lookAlikes = [&](const char16_t* name, const QString& base, const QString& owner) {
        return archive(name,
                       {{owner, base, owner == U(u"Иван") ? U(u"1") : ord, U(u"2975361402")},
                        {owner + zws, base, ord, U(u"5")},
                        {U(u"Иван") + zws, base, U(u"1"), U(u"6")},
                        {rlo + U(u"Маша"), base, ord, U(u"7")},
                        {invisibleOnly, base, ord, U(u"8")},
                        {U(u"Save"), owner, base, U(u"")}},
                       owner + zws);
    };
    const TArchive lookAlikes1 = lookAlikes(u"lookalikes1", U(u"Base1"), U(u"Иван"));
    const TArchive lookAlikes2 = lookAlikes(u"lookalikes2", U(u"Base2"), U(u"Петр"));
    for (const TArchive* a : {&ofBase1, &ofBase2, &noBase, &namesake, &lookAlikes1, &lookAlikes2}) {
        const QString folder = root.path() + U(u"/made/") + QFileInfo(a->File).baseName();
        WriteTable(folder + U(u"/arviveInfo"), a->Info);
        WriteTable(folder + U(u"/rashod"), {{U(u"07.03.2024"), U(u"Еда"), QFileInfo(a->File).baseName(), U(u"5"),
                                             U(u"рубль"), U(u""), a->RowsOf}});
        ASSERT_TRUE(QDir().mkpath(root.path() + U(u"/archives")));
        RefPtr<TFileZipper> zipper = MakeRef<TFileZipper>();
        ASSERT_TRUE(zipper->ZipFolder(a->File, folder, false)) << zipper->LastError().toStdString();
    }

    const QString refused = U(u"Архив не был восстановлен\nПричина: ");
    const QString ownOnly = U(u"\nБез прав администратора можно восстановить только архив своей базы \"Base2\".\n"
                              u"Такой архив может восстановить администратор.");
    // The box on the look-alikes of owner's archive: the names the owner's
    // and the administrator's look-alikes join under.
    const auto lookAlikesTold = [](const QString& owner, const QString& ownersAs, const QString& ivansAs) {
        return U(u"Имена пользователей из архива содержат невидимые или управляющие символы: в списках такое имя не "
                 u"отличить от другого.\nПользователь \"") +
               owner + U(u"<U+200B>\" добавлен под именем \"") + ownersAs +
               U(u"\".\nПользователь \"Иван<U+200B>\" добавлен под именем \"") + ivansAs +
               U(u"\".\nПользователь \"<U+202E>Маша\" добавлен под именем \"Маша\".\n"
                 u"Пользователь \"<U+200B><U+200D>\" не добавлен: в имени нет видимых символов.");
    };
    const QString namesakeRefused =
        refused +
        U(u"архив сделан из другой базы с тем же именем: среди его пользователей нет ни одного пользователя "
          u"базы \"Base2\".") +
        ownOnly;
    struct TCase {
        const TArchive* Archive;
        bool Administrator;
        bool NewBase;        // restored as the new base "Копия", else over the open base
        QString Told;        // a box that says so; empty: restored without a word about accounts
        QStringList Joined;  // the accounts added, with their bases and types
        QString RowsOf;      // the restored expense's user
    };
    const TCase cases[] = {
        // Петр and another base's archive, on either road; one that names no
        // base or a namesake's.
        {&ofBase1, false, false, refused + U(u"архив сделан из базы \"Base1\".") + ownOnly, {}, {}},
        {&ofBase1, false, true, refused + U(u"архив сделан из базы \"Base1\".") + ownOnly, {}, {}},
        {&noBase, false, false, refused + U(u"в архиве не указано, из какой базы он сделан.") + ownOnly, {}, {}},
        {&namesake, false, false, namesakeRefused, {}, {}},
        {&namesake, false, true, namesakeRefused, {}, {}},
        // His own base's archive, and the administrator's restores, go as before.
        {&ofBase2, false, false, {}, {}, U(u"Петр")},
        {&ofBase2, false, true, {}, {U(u"Петр(1) Копия ") + ord}, U(u"Петр(1)")},
        {&ofBase1, true, false, {}, {}, U(u"Иван")},
        {&ofBase1, true, true, {}, {U(u"Иван(1) Копия 1")}, U(u"Иван(1)")},
        // Look-alikes join under their visible names (numbered when taken)
        // with no more rights than the restorer's; an account with no
        // visible character does not join.
        {&lookAlikes1,
         true,
         false,
         lookAlikesTold(U(u"Иван"), U(u"Иван(1)"), U(u"Иван(2)")),
         {U(u"Иван(1) Base1 ") + ord, U(u"Иван(2) Base1 1"), U(u"Маша Base1 ") + ord},
         U(u"Иван(1)")},
        {&lookAlikes1,
         true,
         true,
         lookAlikesTold(U(u"Иван"), U(u"Иван(2)"), U(u"Иван(3)")),
         {U(u"Иван(1) Копия 1"), U(u"Иван(2) Копия ") + ord, U(u"Иван(3) Копия 1"), U(u"Маша Копия ") + ord},
         U(u"Иван(2)")},
        {&lookAlikes2,
         false,
         false,
         lookAlikesTold(U(u"Петр"), U(u"Петр(1)"), U(u"Иван(1)")),
         {U(u"Петр(1) Base2 ") + ord, U(u"Иван(1) Base2 ") + ord, U(u"Маша Base2 ") + ord},
         U(u"Петр(1)")},
        {&lookAlikes2,
         false,
         true,
         lookAlikesTold(U(u"Петр"), U(u"Петр(2)"), U(u"Иван(1)")),
         {U(u"Петр(1) Копия ") + ord, U(u"Петр(2) Копия ") + ord, U(u"Иван(1) Копия ") + ord, U(u"Маша Копия ") + ord},
         U(u"Петр(2)")},
    };
    for (const TCase& c : cases) {
        const QString what = QFileInfo(c.Archive->File).baseName() + (c.Administrator ? U(u", Иван") : U(u", Петр")) +
                             (c.NewBase ? U(u", as a new base") : U(u", over his base"));
        SCOPED_TRACE(what.toStdString());
        QDir(DataRoot()).removeRecursively();
        WriteBase();
        WriteTable(Shared(U(u"user")), {{U(u"Иван"), U(u"Base1"), U(u"Администратор"), U(u"0")},
                                        {U(u"Петр"), U(u"Base2"), ord, U(u"2975361402")}});
        WriteTable(Shared(U(u"baseuser")), {{U(u"Base1")}, {U(u"Base2")}});
        WriteTable(Shared(U(u"Base2/rashod")),
                   {{U(u"06.03.2024"), U(u"Еда"), U(u"своё"), U(u"9"), U(u"рубль"), U(u""), U(u"Петр")}});
        if (c.Administrator)
            Start();
        else
            Start(U(u"Петр"), U(u"пароль"));
        ASSERT_EQ(My().Administrator, c.Administrator);
        const QString base = My().BaseName;
        const QStringList accounts = Accounts();
        const auto before = Snapshot(Shared());
        boxes.Clear();
        RestoreFromMenu(c.Archive->File, c.NewBase ? U(u"Копия") : QString());
        const QStringList told = BoxTexts();
        const QString all = told.join(u'|');
        DismissChangeUser();

        if (c.RowsOf.isEmpty()) {
            // Refused, before anything changed.
            EXPECT_EQ(told.value(told.size() - 1).toStdString(), c.Told.toStdString());
            EXPECT_EQ(Snapshot(Shared()), before);
        } else {
            // The box may go on with the tables the archive lacks.
            EXPECT_EQ(told.value(told.size() - 1).section(u'\n', 0, 0),
                      c.NewBase ? U(u"База восстановлена") : U(u"База заменена"))
                << all.toStdString();
            if (!c.Told.isEmpty())
                EXPECT_TRUE(told.contains(c.Told)) << all.toStdString();
            else
                EXPECT_FALSE(all.contains(U(u"невидимые"))) << all.toStdString();
            EXPECT_EQ(Accounts().join(u'|').toStdString(), (accounts + c.Joined).join(u'|').toStdString());
            const QString restored = Shared(c.NewBase ? U(u"Копия") : base);
            const QList<QStringList> rows = ReadTable(restored + U(u"/rashod"));
            ASSERT_EQ(rows.size(), 1) << restored.toStdString();
            EXPECT_EQ(rows[0].value(2), QFileInfo(c.Archive->File).baseName());
            EXPECT_EQ(rows[0].value(6), c.RowsOf);
        }
        for (const QString& account : Accounts())
            EXPECT_FALSE(HasInvisibleChars(account)) << InvisibleCharsShown(account).toStdString();
        EXPECT_EQ(My().UserName, c.Administrator ? U(u"Иван") : U(u"Петр"));
        EXPECT_EQ(My().Administrator, c.Administrator);
        TearDown();
    }
}

TEST_F(RestoreRights, ANewBaseUnderTheOpenBasesNameIsRestoredOverItAndKept)
{
    WriteBase();
    StartActive();
    const QStringList archived = Descriptions();
    Backup();
    // A change after the backup: an expense deleted.
    Main()->RashodGrid->setFocus();
    GeneralUi().SelectCell(Main()->RashodGrid, 3, 0);
    boxes.AnswerYes();
    Main()->DeleteButton->click();
    ASSERT_NE(Descriptions(), archived);

    // Restored as a new base named as the open one, "Заменить?" Да.
    QTimer typeName;
    NameTheNewBase(typeName, U(u"Base1"));
    boxes.Clear();
    dialogs.Choose(Archive());
    boxes.AnswerNo();   // not over the current base: as a new one
    boxes.AnswerYes();  // "База с таким именем уже существует" / "Заменить?"
    Item(0, 6)->trigger();
    typeName.stop();
    EXPECT_EQ(BoxTexts().value(BoxTexts().size() - 1), U(u"База восстановлена")) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(Descriptions(), archived);
    EXPECT_EQ(My().UserName, U(u"Иван"));
    for (const QString& account : Accounts())
        EXPECT_FALSE(account.contains(u'(')) << account.toStdString();

    // And so it stays: the close writes the restored rows.
    boxes.Clear();
    boxes.AnswerYes();
    CloseMain();
    ASSERT_TRUE(session->Terminated());
    QStringList kept;
    for (const QStringList& row : ReadTable(Base(U(u"rashod"))))
        kept << row.value(2);
    kept.sort();
    EXPECT_EQ(kept, archived);
}

// What killed restores leave beside the bases, and the bases restores make.
class RestoreFolders : public RestoreRights {
protected:
    static bool HeldElsewhere(const QString& folder)
    {
        TDataFolderLock copy;
        return copy.Acquire(folder) == TDataFolderLock::TResult::Busy;
    }

    void MakeFolderWithFile(const QString& folder)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        testutil::WriteText(folder + U(u"/rashod"), "half a restore");
    }
};

// Killed during a restore, the program leaves the unpacking folder beside the
// bases; the next start takes the data-folder lock (which holds everything in
// BASE) and then removes it. A listed base and one an account names stay,
// whatever their names; so does, later in the run, a work folder another
// copy's restore holds.
TEST_F(RestoreFolders, TheStartRemovesWhatKilledRestoresLeftUnderItsOwnLock)
{
    WriteBase();
    const QString listed = U(u".Дом.unzip-0A1B2C3D-0000-4000-8000-00000000000C");
    const QString accountsBase = U(u".дача.unzip-0A1B2C3D-0000-4000-8000-00000000000D");
    WriteTable(Shared(U(u"user")),
               {{U(u"Иван"), U(u"Base1"), U(u"1"), U(u"0")}, {U(u"Анна"), accountsBase, U(u"1"), U(u"0")}});
    WriteTable(Shared(U(u"baseuser")), {{U(u"Base1")}, {listed}});
    const QStringList killed = {U(u".Base1.unzip-01234567-89AB-CDEF-0123-456789ABCDEF"),
                                U(u".Новая.unzip-0A1B2C3D-0000-4000-8000-00000000000A")};
    for (const QString& name : killed + QStringList{listed, accountsBase})
        MakeFolderWithFile(Shared(name));

    Start();
    ASSERT_TRUE(HeldElsewhere(DataRoot())) << "the clean-up ran under the program's lock";
    QStringList left = testutil::Entries(Shared());
    for (const QString& name : killed)
        EXPECT_FALSE(left.contains(name)) << name.toStdString() << " in " << left.join(u',').toStdString();
    EXPECT_TRUE(left.contains(listed) && left.contains(accountsBase)) << left.join(u',').toStdString();

    // Another copy restores beside our bases while our restore runs.
    Backup();
    const QString othersWork = Shared(U(u".Base1.unzip-0A1B2C3D-0000-4000-8000-00000000000B"));
    const QString killedSince = Shared(U(u".Base1.unzip-0A1B2C3D-0000-4000-8000-00000000000E"));
    MakeFolderWithFile(othersWork);
    MakeFolderWithFile(killedSince);
    const int othersLock = open(othersWork.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(othersLock, 0);
    ASSERT_EQ(flock(othersLock, LOCK_EX | LOCK_NB), 0);
    boxes.Clear();
    dialogs.Choose(Archive());
    boxes.AnswerYes();  // over the open base
    boxes.AnswerYes();
    Item(0, 6)->trigger();
    close(othersLock);
    EXPECT_EQ(BoxTexts().value(BoxTexts().size() - 1), U(u"База заменена")) << BoxTexts().join(u'|').toStdString();
    left = testutil::Entries(Shared());
    EXPECT_FALSE(left.contains(QFileInfo(killedSince).fileName())) << left.join(u',').toStdString();
    EXPECT_TRUE(left.contains(QFileInfo(othersWork).fileName()) && left.contains(listed) && left.contains(accountsBase))
        << left.join(u',').toStdString();
}

// A bases list that could not be read names no base the clean-up may trust:
// a listed base that looks like a killed restore's folder stays.
TEST_F(RestoreFolders, AnUnreadableBasesListLetsTheStartRemoveNothing)
{
    WriteBase();
    const QString listed = U(u".Дом.unzip-0A1B2C3D-0000-4000-8000-00000000000C");
    WriteTable(Shared(U(u"baseuser")), {{U(u"Base1")}, {listed}});
    MakeFolderWithFile(Shared(listed));
    auto disk = MakeRef<testutil::TFaultyDisk>();
    disk->UnreadablePath = Shared(U(u"baseuser"));
    {
        testutil::TApiGuard guard(disk);
        Start();
    }
    EXPECT_TRUE(testutil::Entries(Shared()).contains(listed)) << testutil::Entries(Shared()).join(u',').toStdString();
    EXPECT_EQ(testutil::ReadText(Shared(listed) + U(u"/rashod")), QByteArray("half a restore"));
}

// One writer from the moment a restore makes a base or swaps one in: another
// data folder whose base is a link to it is refused at once, not only after
// the next start (after a swap the folder at the name is a new one).
TEST_F(RestoreFolders, ABaseARestoreMakesOrSwapsIsHeldAtOnce)
{
    WriteBase();
    StartActive();
    Backup();
    struct TStep {
        const char16_t* What;
        const char16_t* Name;
        bool OverTheOpenBase;
        bool Exists;
    };
    const TStep steps[] = {
        {u"a new base", u"НоваяX", false, false},
        {u"the same name again: swapped", u"НоваяX", false, true},
        {u"over the open base: swapped", u"Base1", true, true},
    };
    int copies = 0;
    for (const TStep& step : steps) {
        const QString what = QString::fromUtf16(step.What);
        const QString name = QString::fromUtf16(step.Name);
        QTimer typeName;
        if (!step.OverTheOpenBase)
            NameTheNewBase(typeName, name);
        boxes.Clear();
        dialogs.Choose(Archive());
        if (step.OverTheOpenBase) {
            boxes.AnswerYes();
            boxes.AnswerYes();
        } else {
            boxes.AnswerNo();  // as a new base
            if (step.Exists)
                boxes.AnswerYes();  // "Заменить?"
        }
        Item(0, 6)->trigger();
        typeName.stop();
        const QString told = BoxTexts().join(u'|');
        ASSERT_TRUE(told.contains(step.OverTheOpenBase ? U(u"База заменена") : U(u"База восстановлена")))
            << what.toStdString() << ": " << told.toStdString();
        DismissChangeUser();

        // A second data folder whose base is a link to the restored one.
        const QString other = root.path() + U(u"/other") + QString::number(++copies);
        ASSERT_TRUE(QDir().mkpath(other + U(u"/BASE")));
        ASSERT_TRUE(QFile::link(Shared(name), other + U(u"/BASE/") + name));
        EXPECT_TRUE(HeldElsewhere(other)) << what.toStdString();
    }
}

}  // namespace
