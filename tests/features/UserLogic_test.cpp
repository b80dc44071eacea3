// The rules of log-in and of the user-bases window, without widgets: password
// verdicts (digests from Python's zlib), the base list, the plan of renames
// and deletions carried out on real folders, the location file (written by
// Python's configparser), the version marker and the previous-version
// clean-up.

#include "../model/ModelStateFixture.h"
#include "../common/FaultyDisk.h"
#include "../common/TestUtils.h"

#include "UserLogic.h"

#include "ParolUnit.h"
#include "PathBaseUnit.h"

#include "kdIniFile.h"
#include "wpFileUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

using namespace modeltest;
using testutil::ReadText;
using testutil::RunPython;
using testutil::WriteText;

namespace {

// The digest of a password by Python: CRC-32 over the first N bytes of its
// UTF-16LE text, N its length.
QString PyDigest(const QString& password)
{
    // RunPython passes the password to the script as UTF-8 on stdin, so Cyrillic survives the
    // pipe. The script then keeps only len(pw) bytes of the UTF-16LE text. For "abc123" that is 6
    // of its 12 bytes, "a\0b\0c\0", so half the characters never reach the CRC.
    const QByteArray out = RunPython(
        "import sys, zlib\n"
        "pw = sys.stdin.buffer.read().decode('utf-8')\n"
        "print(zlib.crc32(pw.encode('utf-16-le')[:len(pw)]))\n",
        password.toUtf8());
    // print ends the decimal CRC with a newline. Trimming drops it so the string compares directly
    // with ParolClass's digest.
    return QString::fromLatin1(out.trimmed());
}

// Builds an in-memory table of text fields through Fill and returns it as a shared reference, so
// tests pass t.get() to the functions under test.
RefPtr<TMemTable> Table(const QList<QStringList>& rows)
{
    auto t = MakeRef<TMemTable>();
    Fill(t.get(), rows);
    return t;
}

// Base fixture for every test here; the model units and recorded messages live for the whole test.
class UserLogicTest : public ::testing::Test {
protected:
    TModelUnits FUnits;
    TRecordedMessages FMessages;
};

TEST_F(UserLogicTest, PasswordVerdicts)
{
    // The digests come from Python rather than from ParolClass, so the C++ digest is judged
    // against an independent implementation. The literal below pins the oracle itself.
    const QString pw = PyDigest(QStringLiteral("пароль"));
    const QString abc = PyDigest(QStringLiteral("abc123"));
    ASSERT_EQ(pw, QStringLiteral("2975361402"));  // the Python oracle answers
    // Ties ParolClass to the oracle before any verdict depends on it.
    ASSERT_EQ(ParolClass().PasswordDigest(QStringLiteral("пароль")), pw);
    // Columns are name, base, user type and digest. The blank last row must not count as a user.
    // The second Иван row holds abc123's digest, so a match there would wrongly accept Иван with
    // abc123.
    const auto users = Table({{"Иван", "Base1", "1", pw},
                              {"Мария", "Base2", "Администратор", abc},
                              {"Пётр", "Base1", "Обычный пользователь", abc},
                              {"Иван", "Base9", "Обычный пользователь", abc},  // a later twin never decides
                              {"", "", "", ""}});
    // One log-in attempt: the name typed, the password typed, and the expected verdict, base and
    // administrator flag.
    struct TCase {
        const char* Name;
        QString Password;
        TPasswordVerdict Verdict;
        QString Base;
        bool Admin;
    };
    // Иван with abc123 is refused even though his twin row holds that digest, so only his first
    // row decides. "иван" is unknown, so names are matched case for case. On every refusal the
    // base is empty and the administrator flag false.
    const TCase cases[] = {
        {"Иван", QStringLiteral("пароль"), TPasswordVerdict::Accepted, QStringLiteral("Base1"), true},
        {"Мария", QStringLiteral("abc123"), TPasswordVerdict::Accepted, QStringLiteral("Base2"), true},
        {"Пётр", QStringLiteral("abc123"), TPasswordVerdict::Accepted, QStringLiteral("Base1"), false},
        {"Иван", QStringLiteral("abc123"), TPasswordVerdict::Refused, QString(), false},
        {"Пётр", QString(), TPasswordVerdict::Refused, QString(), false},
        // A name nobody has is refused, whatever the password.
        {"Чужой", QStringLiteral("пароль"), TPasswordVerdict::UnknownName, QString(), false},
        {"иван", QStringLiteral("пароль"), TPasswordVerdict::UnknownName, QString(), false},
        {"", QString(), TPasswordVerdict::UnknownName, QString(), false},
    };
    // Each attempt is digested by ParolClass, just as the log-in form would do, before the table
    // is searched.
    for (const TCase& c : cases) {
        // Labels a failure with the name and password tried, since the loop body is shared by all
        // cases.
        SCOPED_TRACE(std::string(c.Name) + "/" + c.Password.toStdString());
        // The final true is the start-up log-in; the next test shows that false, the change of
        // user, never yields FirstStart.
        const TPasswordCheck check =
            CheckUserPassword(users.get(), QString::fromUtf8(c.Name), ParolClass().PasswordDigest(c.Password), true);
        EXPECT_EQ(check.Verdict, c.Verdict);
        EXPECT_EQ(check.BaseName, c.Base);
        EXPECT_EQ(check.Administrator, c.Admin);
    }
}

// Any user name is accepted for first start only while the table holds no named user, and only
// through the start-up path.
TEST_F(UserLogicTest, FirstStartOnlyWithoutAnyUserAndOnlyFromTheFile)
{
    const QString digest = ParolClass().PasswordDigest(QStringLiteral("x"));
    // Two tables without a user: one with no rows, and one whose only row has a base but an empty
    // name. Both count as empty.
    for (const auto& rows : {QList<QStringList>{}, QList<QStringList>{{"", "Base1", "1", "0"}}}) {
        const auto users = Table(rows);
        EXPECT_EQ(CheckUserPassword(users.get(), QStringLiteral("Кто угодно"), digest, true).Verdict,
                  TPasswordVerdict::FirstStart);
        // The change of user never makes an administrator.
        EXPECT_EQ(CheckUserPassword(users.get(), QStringLiteral("Кто угодно"), digest, false).Verdict,
                  TPasswordVerdict::UnknownName);
    }
    // Once AppendUserRow has added the first user, first start is over, and a different name is
    // simply unknown.
    auto users = Table({});
    AppendUserRow(users.get(), QStringLiteral("Новый пользователь"), QStringLiteral("Base1"), QStringLiteral("1"),
                  digest);
    // AppendUserRow writes exactly the four fields in column order, without adding any extra row.
    EXPECT_EQ(Rows(users.get()), (QList<QStringList>{{"Новый пользователь", "Base1", "1", digest}}));
    EXPECT_EQ(CheckUserPassword(users.get(), QStringLiteral("Другой"), digest, true).Verdict,
              TPasswordVerdict::UnknownName);
}

TEST_F(UserLogicTest, UserLists)
{
    // Rows test the lists' filters. A blank base or blank type still lists the name. An empty name
    // is dropped, but a single space is kept, so names are not trimmed here.
    const auto users = Table({{"Иван", "Base1", "Администратор", "1"},
                              {"Без базы", " ", "Обычный пользователь", "1"},
                              {"Без типа", "Base1", "", "1"},
                              {"", "Base1", "1", "1"},
                              {" ", "Base1", "1", "1"}});
    // Order follows the table, and only the empty name is missing.
    EXPECT_EQ(LogInNames(users.get()),
              (QStringList{"Иван", "Без базы", "Без типа", " "}));
    // Only Иван is offered for the change of user. The space-named row with type "1" and the rows
    // with a blank base or blank type are all left out.
    EXPECT_EQ(SwitchUserNames(users.get()), QStringList{"Иван"});
    EXPECT_TRUE(HasUserNames(users.get()));
    // A row whose name is empty gives no user name, even when other fields are filled.
    EXPECT_FALSE(HasUserNames(Table({{"", "x"}}).get()));
    // PreferredIndex gives the position of the wanted name, and 0 when the name is absent.
    EXPECT_EQ(PreferredIndex({"a", "b"}, QStringLiteral("b")), 1);
    EXPECT_EQ(PreferredIndex({"a", "b"}, QStringLiteral("c")), 0);
    // Only the exact texts "1" and "Администратор" mean administrator. Lower case, a leading
    // space, "0" and empty all fail.
    for (const char* type : {"1", "Администратор"})
        EXPECT_TRUE(IsAdministratorType(QString::fromUtf8(type)));
    for (const char* type : {"0", "Обычный пользователь", "администратор", " 1", ""})
        EXPECT_FALSE(IsAdministratorType(QString::fromUtf8(type)));
}

// An account an archive brings in keeps its name when a user could type it;
// otherwise it takes the name without the invisible characters, which the
// typed roads then take too, or none when nothing visible is left.
TEST_F(UserLogicTest, IncomingNamesFollowTheTypedNamesRule)
{
    // Name is what the archive brings, JoinsAs what IncomingUserName returns, and Shown the name
    // with each invisible character written as <U+hex>.
    const struct {
        QString Name, JoinsAs, Shown;
    } cases[] = {
        {QStringLiteral("Иван"), QStringLiteral("Иван"), QStringLiteral("Иван")},
        {QStringLiteral(" Дом \U0001F3E0"), QStringLiteral(" Дом \U0001F3E0"), QStringLiteral(" Дом \U0001F3E0")},
        {QStringLiteral("Иван\u200B"), QStringLiteral("Иван"), QStringLiteral("Иван<U+200B>")},
        {QStringLiteral("\u202EИван"), QStringLiteral("Иван"), QStringLiteral("<U+202E>Иван")},
        {QStringLiteral("Ан\u00ADна\tМария"), QStringLiteral("АннаМария"), QStringLiteral("Ан<U+00AD>на<U+0009>Мария")},
        {QStringLiteral("Ива\U000E0041н"), QStringLiteral("Иван"), QStringLiteral("Ива<U+E0041>н")},
        {QStringLiteral("Иван") + QChar(0xD800), QStringLiteral("Иван"), QStringLiteral("Иван<U+D800>")},
        {QStringLiteral("\u200B\u200D"), QString(), QStringLiteral("<U+200B><U+200D>")},
        {QStringLiteral(" \u2060 "), QString(), QStringLiteral(" <U+2060> ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shown.toStdString());
        // IncomingUserName must strip exactly the characters shown as invisible, and nothing else.
        EXPECT_EQ(IncomingUserName(c.Name), c.JoinsAs);
        // Whatever IncomingUserName returns, including the empty result, must pass the typed-name
        // check without an error text.
        EXPECT_EQ(UserNameError(c.JoinsAs), QString());
        EXPECT_EQ(InvisibleCharsShown(c.Name), c.Shown);
        // The shown form must itself hold no invisible characters, so a message quoting it hides
        // nothing.
        EXPECT_FALSE(HasInvisibleChars(InvisibleCharsShown(c.Name)));
    }
}

TEST_F(UserLogicTest, BaseListGetsTheFirstBaseOnlyWhenMissingAndNoBlankRows)
{
    // Rows is the base list before the call, After its first column afterwards, and Changed the
    // call's return value.
    struct TCase {
        QList<QStringList> Rows;
        QStringList After;
        bool Changed;
    };
    // Blank and space-only rows are always removed and count as a change. Base1 is appended at the
    // end only when it is absent. "Дом","" becomes "Дом","Base1" and returns true, while
    // "Дом","Base1" returns false. A row of only blanks plus Base1 still returns true because rows
    // were removed.
    const TCase cases[] = {
        {{}, {"Base1"}, true},
        {{{"Дом"}, {""}}, {"Дом", "Base1"}, true},
        {{{"Дом"}, {"Base1"}}, {"Дом", "Base1"}, false},
        {{{""}, {"Base1"}, {" "}}, {"Base1"}, true},
        {{{"base1"}}, {"base1", "Base1"}, true},  // another folder on this file system
    };
    for (const TCase& c : cases) {
        // Each case gets a fresh table, since EnsureBaseListed edits the table it is given in
        // place.
        auto list = Table(c.Rows);
        EXPECT_EQ(EnsureBaseListed(list.get(), QStringLiteral("Base1")), c.Changed);
        EXPECT_EQ(Column(list.get(), 0), c.After);
    }
    // BaseListForFile returns a new table that drops empty and space-only rows and keeps the order
    // of the rest.
    EXPECT_EQ(Column(BaseListForFile(Table({{""}, {"A"}, {" "}, {"B"}}).get()).get(), 0), (QStringList{"A", "B"}));
}

// ---------------------------------------------------------------------------
// The plan of the user-bases window, on real folders

class BasePlanTest : public UserLogicTest {
protected:
    // Every base is the folder Root()/BASE/<name> inside a temporary folder.
    QString Root() const { return FDir.path(); }
    QString Folder(const QString& name) const { return Root() + QStringLiteral("/BASE/") + name; }

    // One folder per base, holding a file that says whose data it is.
    void MakeBases(const QStringList& names)
    {
        // Each folder gets a rashod file holding its own name, so after the moves the file's
        // content shows whose data ended up under which name.
        for (const QString& n : names) {
            // ASSERT_TRUE in a void helper only leaves the helper; the test goes on.
            ASSERT_TRUE(QDir().mkpath(Folder(n)));
            WriteText(Folder(n) + QStringLiteral("/rashod"), n.toUtf8());
        }
    }

    // Folder name -> whose data it holds (an empty folder holds "").
    std::map<QString, QString> Disk() const
    {
        // Only folders of BASE are listed, so a plain file there never shows up in the map.
        std::map<QString, QString> disk;
        for (const QString& n : QDir(Root() + QStringLiteral("/BASE")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            disk[n] = QFile::exists(Folder(n) + QStringLiteral("/rashod"))
                          ? QString::fromUtf8(ReadText(Folder(n) + QStringLiteral("/rashod")))
                          : QString();
        return disk;
    }

    // QTemporaryDir removes the folder with the fixture, so each test starts on an empty disk.
    QTemporaryDir FDir;
};

// Builds a rename event. An empty from-name stands for a base row added during the session.
TBaseEvent Rename(const char* from, const char* to)
{
    return {TBaseEvent::Rename, QString::fromUtf8(from), QString::fromUtf8(to)};
}

// Builds a deletion event; it has no new name.
TBaseEvent Delete(const char* name)
{
    return {TBaseEvent::Delete, QString::fromUtf8(name), QString()};
}

TEST_F(BasePlanTest, OnePlanFromTheOriginalNamesLosesNothing)
{
    // What labels the case, Events is the session, Disk the folders after OK, and UserBases the
    // bases of users u1 to u3.
    struct TCase {
        const char* What;
        std::vector<TBaseEvent> Events;
        std::map<QString, QString> Disk;  // after OK
        QStringList UserBases;            // the users' bases A, B, C after OK ("-" deleted)
    };
    // The plan works from the names at the start of the session. In the swap, A→X, B→A and X→B
    // leave B's data under A and A's under B, and u1 moves to B. The three-way cycle leaves C's
    // data in A, A's in B and B's in C. A new row or a cleared name never creates or deletes a
    // folder.
    const TCase cases[] = {
        {"delete A, then rename B to A",
         {Delete("A"), Rename("B", "A")},
         {{"A", "B"}, {"C", "C"}},
         {"-", "A", "C"}},
        {"swap A and B through X", {Rename("A", "X"), Rename("B", "A"), Rename("X", "B")},
         {{"A", "B"}, {"B", "A"}, {"C", "C"}}, {"B", "A", "C"}},
        {"chain: B to D, then A to B", {Rename("B", "D"), Rename("A", "B")},
         {{"B", "A"}, {"D", "B"}, {"C", "C"}}, {"B", "D", "C"}},
        {"three-way cycle", {Rename("A", "X"), Rename("C", "A"), Rename("B", "C"), Rename("X", "B")},
         {{"A", "C"}, {"B", "A"}, {"C", "B"}}, {"B", "C", "A"}},
        {"renamed, then deleted under the new name", {Rename("A", "Z"), Delete("Z")},
         {{"B", "B"}, {"C", "C"}}, {"-", "B", "C"}},
        {"deleted, and a new base takes the name", {Delete("A"), Rename("", "A")},
         {{"B", "B"}, {"C", "C"}}, {"-", "B", "C"}},
        {"blank rows and no-op renames change nothing",
         {Rename("", ""), Rename("A", ""), Rename("B", "B"), Rename("", "Новая")},
         {{"A", "A"}, {"B", "B"}, {"C", "C"}}, {"A", "B", "C"}},
        {"renamed back and forth", {Rename("A", "Q"), Rename("Q", "A")},
         {{"A", "A"}, {"B", "B"}, {"C", "C"}}, {"A", "B", "C"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts again from the three folders A, B and C.
        QDir(Root() + QStringLiteral("/BASE")).removeRecursively();
        MakeBases({"A", "B", "C"});
        // The start list ends in a blank row, which the plan must ignore.
        const TBasePlan plan = PlanBaseChanges({"A", "B", "C", ""}, c.Events);
        // The conflict check runs before anything moves; none of these plans collides with a
        // folder.
        ASSERT_TRUE(FindMoveConflict(plan, Root()).isEmpty());
        EXPECT_TRUE(ApplyBaseFolders(plan, Root()).Ok());
        EXPECT_EQ(Disk(), c.Disk);

        // u1, u2 and u3 belong to A, B and C, and u4 has no base.
        auto users = Table({{"u1", "A", "1", "0"}, {"u2", "B", "1", "0"}, {"u3", "C", "1", "0"}, {"u4", "", "1", "0"}});
        RenameBasesOfUsers(users.get(), plan);
        QStringList bases;
        // For a deleted original base, "-" is recorded instead of reading the field, so the users
        // of deleted bases are not checked here.
        for (int32_t i = 0; i < 3; ++i) {
            const QString original = QStringLiteral("ABC").mid(i, 1);
            bases << (plan.IsDeleted(original) ? QStringLiteral("-") : ReadField(users.get(), i, 1));
        }
        EXPECT_EQ(bases, c.UserBases);
        EXPECT_EQ(ReadField(users.get(), 3, 1), QString());  // a user without a base gets none
    }
}

// "Z" is not in the base list, but its folder exists. The check must report it both when it holds
// data and when it is empty.
TEST_F(BasePlanTest, NeverMovesOntoAFolderThatIsThere)
{
    // "Z" is no base of the list but its folder is there; an empty folder
    // would be replaced by a plain rename(2).
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty folder" : "folder with data");
        QDir(Root() + QStringLiteral("/BASE")).removeRecursively();
        MakeBases({"A", "B"});
        if (empty)
            ASSERT_TRUE(QDir().mkpath(Folder("Z")));
        else
            MakeBases({"Z"});
        const auto before = Disk();
        // A→Z collides with the folder already there; the move B→A never needs checking.
        const TBasePlan plan = PlanBaseChanges({"A", "B"}, {Rename("A", "Z"), Rename("B", "A")});
        EXPECT_EQ(FindMoveConflict(plan, Root()), QStringLiteral("Z"));
        // FindMoveConflict only inspects the disk and moves nothing.
        EXPECT_EQ(Disk(), before);
    }
    // A file of that name is in the way too; a name that is no base name never
    // becomes a path.
    QDir(Root() + QStringLiteral("/BASE")).removeRecursively();
    MakeBases({"A"});
    // A plain file named F sits where a folder move would land.
    WriteText(Folder("F"), "file");
    // Both a file in the way and the name ".." are reported as conflicts, so ".." never joins a
    // path.
    EXPECT_EQ(FindMoveConflict(PlanBaseChanges({"A"}, {Rename("A", "F")}), Root()), QStringLiteral("F"));
    EXPECT_EQ(FindMoveConflict(PlanBaseChanges({"A"}, {Rename("A", "..")}), Root()), QStringLiteral(".."));
    // A folder that the plan empties first is no obstacle.
    EXPECT_TRUE(FindMoveConflict(PlanBaseChanges({"A", "F"}, {Delete("F"), Rename("A", "F")}), Root()).isEmpty());
}

// OriginalBaseName maps a name at the end of the session to the name that base had at its start.
TEST_F(BasePlanTest, OriginalNameFollowsTheSession)
{
    const std::vector<TBaseEvent> events = {Rename("A", "X"), Rename("B", "A"), Delete("C"), Rename("", "C")};
    // X was A, and the current A was B. C is a row added after the old C was deleted, so it has no
    // original. The name B no longer names any base.
    EXPECT_EQ(OriginalBaseName({"A", "B", "C"}, events, QStringLiteral("X")), QStringLiteral("A"));
    EXPECT_EQ(OriginalBaseName({"A", "B", "C"}, events, QStringLiteral("A")), QStringLiteral("B"));
    EXPECT_EQ(OriginalBaseName({"A", "B", "C"}, events, QStringLiteral("C")), QString());
    EXPECT_EQ(OriginalBaseName({"A", "B", "C"}, events, QStringLiteral("B")), QString());
}

// In the plan Delete B, Rename A→B, the rename onto B's folder is made to fail.
TEST_F(BasePlanTest, AFailedMoveIsReportedWithWhereTheDataIs)
{
    MakeBases({"A", "B"});
    // TFaultyDisk fails with EIO any rename whose target is B's folder. The guard installs it for
    // the rest of the test.
    auto api = MakeRef<testutil::TFaultyDisk>();
    api->RenameError = EIO;
    api->RenameTarget = Folder("B");
    testutil::TApiGuard guard(api);
    // A's folder leaves its name, then cannot take B's: it is found under
    // the temporary name, whole.
    const TBaseFolderResult result = ApplyBaseFolders(PlanBaseChanges({"A", "B"}, {Delete("B"), Rename("A", "B")}),
                                                      Root());
    // Each pair in NotMoved holds the folder the data came from and the path where it now lies.
    ASSERT_EQ(result.NotMoved.size(), 1u);
    EXPECT_EQ(result.NotMoved[0].first, Folder("A"));
    // The data found at the reported path is still A's own rashod, whole.
    EXPECT_EQ(ReadText(result.NotMoved[0].second + QStringLiteral("/rashod")), QByteArray("A"));
}

// ---------------------------------------------------------------------------
// Location file, version marker, previous version

class LocationTest : public UserLogicTest {
protected:
    // Default is the program's own folder in the temporary tree, and Ini the location file inside
    // it.
    QString Default() const { return FDir.path() + QStringLiteral("/Hestovar"); }
    QString Ini() const { return Default() + QStringLiteral("/pathbase.ini"); }
    QTemporaryDir FDir;
};

TEST_F(LocationTest, ChooseDataRoot)
{
    // The location file names a folder outside the default, with a Cyrillic name and a space.
    ASSERT_TRUE(QDir().mkpath(Default()));
    const QString elsewhere = FDir.path() + QStringLiteral("/Мои базы");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The configured folder, written by Python's configparser (BOM, " = ").
    const QByteArray written = RunPython(
        "import configparser, sys\n"
        "ini, value = sys.stdin.buffer.read().decode('utf-8').split('\\n', 1)\n"
        "c = configparser.ConfigParser()\n"
        "c['path base'] = {'path': value}\n"
        "with open(ini, 'w', encoding='utf-8-sig') as f:\n"
        "    c.write(f)\n"
        "print('ok')\n",
        (Ini() + QLatin1Char('\n') + elsewhere).toUtf8());
    // The script prints "ok" only after the file is written, so a Python failure stops the test
    // here.
    ASSERT_EQ(written.trimmed(), QByteArray("ok"));
    // An existing configured folder is used as it is: no notice, and nothing written.
    TDataRootChoice c = ChooseDataRoot(Default(), Ini());
    EXPECT_EQ(c.Root, elsewhere);
    EXPECT_EQ(c.Notice, TDataRootNotice::None);
    EXPECT_FALSE(c.WriteDefault);

    // Unmounted: the default for this run; the file keeps naming the folder.
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
    // Once the folder is gone, the default is used for this run only. Configured keeps the old
    // path, and the file is not rewritten.
    c = ChooseDataRoot(Default(), Ini());
    EXPECT_EQ(c.Root, Default());
    EXPECT_EQ(c.Notice, TDataRootNotice::ConfiguredMissing);
    EXPECT_EQ(c.Configured, elsewhere);
    EXPECT_FALSE(c.WriteDefault);

    // There, but without bases and closed to writing (as /etc is to a
    // user): nobody could log in there, so the same.
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    {
        // ClosedFolder makes the disk refuse writing in that folder for the guard's scope.
        auto closed = MakeRef<testutil::TFaultyDisk>();
        closed->ClosedFolder = elsewhere;
        testutil::TApiGuard guard(closed);
        c = ChooseDataRoot(Default(), Ini());
        // An existing folder that has no bases and cannot be written is treated like a missing
        // one.
        EXPECT_EQ(c.Root, Default());
        EXPECT_EQ(c.Notice, TDataRootNotice::ConfiguredMissing);
        EXPECT_EQ(c.Configured, elsewhere);
        EXPECT_FALSE(c.WriteDefault);
    }

    // An empty Bytes means no file is written for that case.
    struct TCase {
        const char* What;
        QByteArray Bytes;  // empty: no file
        TDataRootNotice Notice;
        bool Write;
    };
    // A missing file gives the default silently and writes it. A file without a path, or with a
    // blank one, is Damaged and is rewritten. A relative path counts as a folder that is not
    // there, and the file is kept.
    const TCase cases[] = {
        {"missing", QByteArray(), TDataRootNotice::None, true},
        {"no path", "[path base]\r\nother=1\r\n", TDataRootNotice::Damaged, true},
        {"blank path", "[path base]\r\npath=  \r\n", TDataRootNotice::Damaged, true},
        {"relative path", "[path base]\r\npath=BASES\r\n", TDataRootNotice::ConfiguredMissing, false},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.What);
        // Each case starts without the file left by the previous one.
        QFile::remove(Ini());
        if (!k.Bytes.isEmpty())
            WriteText(Ini(), k.Bytes);
        c = ChooseDataRoot(Default(), Ini());
        EXPECT_EQ(c.Root, Default());
        EXPECT_EQ(c.Notice, k.Notice);
        EXPECT_EQ(c.WriteDefault, k.Write);
    }

    // A file that cannot be read may still hold the user's setting: used as
    // the default, never written over.
    WriteText(Ini(), "[path base]\r\npath=/somewhere\r\n");
    // The file exists but cannot be read. It may still hold the user's setting, so it is reported
    // Damaged and never overwritten.
    auto api = MakeRef<testutil::TFaultyDisk>();
    api->UnreadablePath = Ini();
    testutil::TApiGuard guard(api);
    c = ChooseDataRoot(Default(), Ini());
    EXPECT_EQ(c.Notice, TDataRootNotice::Damaged);
    EXPECT_FALSE(c.WriteDefault);
}

TEST_F(LocationTest, VersionMarker)
{
    // The marker file "path" tells which version ran. BASE/baseuser shows that bases of the
    // previous version exist.
    const QString marker = Default() + QStringLiteral("/path");
    const QString baseuser = Default() + QStringLiteral("/BASE/baseuser");
    // Reads the marker back as rows through TMemTable, the same way the code writes it.
    const auto markerRows = [&] {
        auto t = MakeRef<TMemTable>();
        t->LoadFromFile(marker);
        return Rows(t.get());
    };
    // Marker gives the rows to save, or nothing for no file. BaseUser says whether to create
    // baseuser. Old and First are the expected flags.
    struct TCase {
        const char* What;
        std::optional<QList<QStringList>> Marker;  // none: no marker file
        bool BaseUser;
        bool Old;
        bool First;
    };
    // No marker means first start without old bases. A "0", or an empty marker, means the previous
    // version ran: old bases are reported when baseuser exists, and it is a first start either
    // way. Any other value means this version already ran.
    const TCase cases[] = {
        {"first start", std::nullopt, true, false, true},
        {"previous version", QList<QStringList>{{"0"}}, true, true, true},
        {"previous version, no row", QList<QStringList>{}, true, true, true},
        {"previous version without bases", QList<QStringList>{{"0"}}, false, false, true},
        {"this version ran", QList<QStringList>{{"1"}}, true, false, false},
        {"anything but 0", QList<QStringList>{{"x"}}, true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts with no Hestovar folder.
        QDir(Default()).removeRecursively();
        if (c.BaseUser) {
            ASSERT_TRUE(QDir().mkpath(Default() + QStringLiteral("/BASE")));
            WriteText(baseuser, "");
        }
        if (c.Marker) {
            ASSERT_TRUE(QDir().mkpath(Default()));
            auto t = Table(*c.Marker);
            ASSERT_TRUE(t->SaveToFile(marker));
        }
        // Every check leaves the marker holding exactly "1".
        const TVersionMarker m = CheckVersionMarker(Default());
        EXPECT_EQ(m.OldBases, c.Old);
        EXPECT_EQ(m.FirstStart, c.First);
        EXPECT_EQ(markerRows(), (QList<QStringList>{{"1"}}));
        // Asked once: the next start sees this version's marker.
        EXPECT_FALSE(CheckVersionMarker(Default()).OldBases);
    }

    // A marker that cannot be read: nobody is asked to delete anything, and
    // it stays as it was.
    auto t = Table({{"0"}});
    // A marker of "0" would normally report old bases.
    ASSERT_TRUE(t->SaveToFile(marker));
    const QByteArray bytes = ReadText(marker);
    auto api = MakeRef<testutil::TFaultyDisk>();
    // Reading the unreadable marker reports neither old bases nor a first start.
    api->UnreadablePath = marker;
    {
        testutil::TApiGuard guard(api);
        const TVersionMarker m = CheckVersionMarker(Default());
        EXPECT_FALSE(m.OldBases);
        EXPECT_FALSE(m.FirstStart);
    }
    // The unreadable marker's bytes are unchanged after the guard is gone.
    EXPECT_EQ(ReadText(marker), bytes);
}

TEST_F(LocationTest, OldBasesCleanUpDeletesOnlyTheDetectedBaseFolder)
{
    // Hestovar/BASE of the previous version, with a link to a folder outside;
    // the configured data root is elsewhere and holds the user's bases.
    const QString outside = FDir.path() + QStringLiteral("/outside");
    const QString configured = FDir.path() + QStringLiteral("/home-bases");
    ASSERT_TRUE(QDir().mkpath(Default() + QStringLiteral("/BASE/Base1")));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(configured + QStringLiteral("/BASE/Base1")));
    WriteText(Default() + QStringLiteral("/BASE/baseuser"), "old");
    WriteText(outside + QStringLiteral("/keep"), "outside");
    WriteText(configured + QStringLiteral("/BASE/Base1/rashod"), "mine");
    WriteText(Ini(), "[path base]\r\npath=" + configured.toUtf8() + "\r\n");
    // A symbolic link inside the old BASE points outside it. The clean-up must remove the link
    // without deleting what it points to.
    ASSERT_TRUE(QFile::link(outside, Default() + QStringLiteral("/BASE/Base1/link")));

    // Only Hestovar/BASE goes. The outside file, the configured bases and the location file stay,
    // and the marker ends as "1".
    EXPECT_TRUE(DeleteOldBases(Default()));
    EXPECT_FALSE(testutil::Exists(Default() + QStringLiteral("/BASE")));
    EXPECT_EQ(ReadText(outside + QStringLiteral("/keep")), QByteArray("outside"));
    EXPECT_EQ(ReadText(configured + QStringLiteral("/BASE/Base1/rashod")), QByteArray("mine"));
    EXPECT_TRUE(QFile::exists(Ini()));
    auto marker = MakeRef<TMemTable>();
    ASSERT_TRUE(marker->LoadFromFile(Default() + QStringLiteral("/path")));
    EXPECT_EQ(Rows(marker.get()), (QList<QStringList>{{"1"}}));
}

// ---------------------------------------------------------------------------
// The dialog's rules and the form's geometry

TEST_F(UserLogicTest, KindNamesAndPasswordChange)
{
    // Column 0 holds kind names, and later columns hold names under a kind.
    const auto kinds = Table({{"Еда", "Хлеб"}, {"Ёлки"}, {"Дом"}});
    // Kind names are compared without regard to case, but ё and е differ. The last argument is the
    // row being edited, which is skipped; -1 means none.
    EXPECT_TRUE(IsKindNameTaken(kinds.get(), QStringLiteral("ЕДА"), -1));
    EXPECT_TRUE(IsKindNameTaken(kinds.get(), QStringLiteral("ёлки"), -1));
    EXPECT_FALSE(IsKindNameTaken(kinds.get(), QStringLiteral("елки"), -1));  // ё is a letter of its own
    EXPECT_FALSE(IsKindNameTaken(kinds.get(), QStringLiteral("Хлеб"), -1));  // names under a kind do not count
    EXPECT_FALSE(IsKindNameTaken(kinds.get(), QStringLiteral("еда"), 0));    // a kind may change its case

    // The stored digest comes from Python, as in a file written by another program.
    const QString stored = PyDigest(QStringLiteral("старый"));
    const auto d = [](const char* s) { return ParolClass().PasswordDigest(QString::fromUtf8(s)); };
    // A wrong old password outranks everything: with both a wrong old password and differing new
    // ones, the result is WrongOld. A trailing space is enough for a mismatch.
    EXPECT_EQ(CheckPasswordChange(stored, d("старый"), "новый", "новый"), TPasswordChange::Accepted);
    EXPECT_EQ(CheckPasswordChange(stored, d("старый"), "новый", "новый "), TPasswordChange::Mismatch);
    EXPECT_EQ(CheckPasswordChange(stored, d("другой"), "новый", "новый"), TPasswordChange::WrongOld);
    EXPECT_EQ(CheckPasswordChange(stored, d("другой"), "новый", "иной"), TPasswordChange::WrongOld);
}

TEST_F(UserLogicTest, LogInFormGeometry)
{
    // Only button height and the widths of OK and rename are given; the layout derives the rest.
    TLogInMetrics m;
    m.ButtonHeight = 24;
    m.OkWidth = 80;
    m.RenameWidth = 100;
    // Whatever space OK and Cancel leave is split in thirds, so the left margin and the right
    // margin each get free / 3.
    const auto thirds = [](const TLogInLayout& l) {
        const int free = l.Client.width() - l.Ok.width() - l.Cancel.width();
        EXPECT_EQ(l.Ok.left(), free / 3);
        EXPECT_EQ(l.Client.width() - l.Cancel.right() - 1, free / 3);
    };
    // Mode 0 is the log-in form. An empty QSize asks for no client size, so the layout chooses
    // one.
    const TLogInLayout login = LayoutLogInForm(0, m, QSize());
    EXPECT_EQ(login.Client.width(), 374);
    EXPECT_EQ(login.ComboBox.width(), 250);
    // The bottom margin is two thirds of the button height: 24 × 2 / 3 = 16.
    EXPECT_EQ(login.Client.height() - login.Ok.bottom() - 1, 16);  // two thirds of a button
    EXPECT_LT(login.PasswordEdit.bottom(), login.Ok.top());
    thirds(login);

    m.MainWidth = 1920;
    TLogInLayout bases = LayoutLogInForm(1, m, QSize());
    // Mode 1 is the user-bases window. Its minimum height is three times the Add button's top plus
    // eight button heights.
    EXPECT_EQ(bases.Minimum, QSize(640, 3 * bases.Add.top() + 8 * bases.Add.height()));
    EXPECT_EQ(bases.Client.width(), 640);
    thirds(bases);
    m.MainWidth = 800;
    // A requested client size above the minimum is kept exactly. The grid ends left of Add and
    // above OK, and the margins are the same as on the log-in form.
    bases = LayoutLogInForm(1, m, QSize(900, 700));
    EXPECT_EQ(bases.Minimum.width(), 562);
    EXPECT_EQ(bases.Client, QSize(900, 700));
    EXPECT_LT(bases.Grid.right(), bases.Add.left());
    EXPECT_LT(bases.Grid.bottom(), bases.Ok.top());
    EXPECT_EQ(bases.Client.height() - bases.Ok.bottom() - 1, 16);
    thirds(bases);
}

} // namespace
