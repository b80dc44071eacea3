// Data folders a program may meet after a crash, a bad copy or a hand that
// edited them: damaged tables, a folder where a table should be, a location
// file naming the top of the file system or a link, a BASE that is a link.
// The program starts, tells in Russian what is wrong, and writes nothing
// outside its data folder.

#include "../mainwindow/session/SessionFixture.h"

#include "PathBaseUnit.h"
#include "UserLogic.h"

#include <QFile>

#include <unistd.h>

using namespace sessiontest;

namespace {

bool HasCyrillic(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    return false;
}

class HostileFolders : public SessionTest {
protected:
    // A folder beside the data folder that nothing may touch.
    QString Outside() const { return root.path() + U(u"/outside"); }

    void SetUp() override
    {
        SessionTest::SetUp();
        QDir().mkpath(Outside());
        testutil::WriteText(Outside() + U(u"/keep"), "keep");
        // Some cases name the top of the file system: whatever the program
        // does with it, nothing is written outside the test's own folder.
        disk->WritableRoot = root.path();
    }
    void TearDown() override
    {
        SessionTest::TearDown();
        EXPECT_EQ(disk->Escapes.join(u' ').toStdString(), "") << "writes refused outside the test's folder";
    }

    RefPtr<testutil::TFaultyDisk> disk = MakeRef<testutil::TFaultyDisk>();
    testutil::TApiGuard guard{disk};

    void Link(const QString& target, const QString& link)
    {
        QDir().mkpath(QFileInfo(link).path());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    }
};

TEST_F(HostileFolders, DamagedTablesAreToldKeptAsideAndNeverWrittenOver)
{
    WriteBase();
    const QByteArray expenses = testutil::ReadText(Base(U(u"rashod")));
    testutil::WriteText(Base(U(u"rashod")), expenses.left(expenses.size() / 2));  // cut short
    QByteArray noise(3000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    testutil::WriteText(Base(U(u"dohod")), noise);  // random bytes
    ASSERT_TRUE(QFile::remove(Base(U(u"dolg"))));
    ASSERT_TRUE(QDir().mkpath(Base(U(u"dolg/inside"))));  // a folder in place of the table
    testutil::WriteText(Base(U(u"dolg/inside/note")), "mine");
    const auto outside = Snapshot(Outside());

    Start();
    ASSERT_TRUE(Main()->Loaded());
    const QString told = BoxTexts().join(u'\n');
    for (const char16_t* name : {u"rashod", u"dohod", u"dolg"})
        EXPECT_TRUE(told.contains(TableTitle(QString::fromUtf16(name)))) << told.toStdString();
    EXPECT_TRUE(HasCyrillic(told));

    // The damaged bytes survive beside the table; the folder is not touched.
    QStringList kept = QDir(Base()).entryList({U(u"rashod.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << QDir(Base()).entryList().join(u' ').toStdString();
    EXPECT_EQ(testutil::ReadText(Base() + u'/' + kept[0]), expenses.left(expenses.size() / 2));
    kept = QDir(Base()).entryList({U(u"dohod.damaged-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(testutil::ReadText(Base() + u'/' + kept[0]), noise);
    EXPECT_EQ(testutil::ReadText(Base(U(u"dolg/inside/note"))), QByteArray("mine"));

    // The close writes what it can and never over the folder.
    boxes.Clear();
    boxes.AnswerYes();
    boxes.AnswerYes();
    CloseMain();
    EXPECT_TRUE(session->Terminated());
    EXPECT_TRUE(QFileInfo(Base(U(u"dolg"))).isDir());
    EXPECT_EQ(testutil::ReadText(Base(U(u"dolg/inside/note"))), QByteArray("mine"));
    EXPECT_EQ(Snapshot(Outside()), outside);
}

// What saves killed half-way leave (the writer's temporary files) is
// cleared when the base loads; anything else that merely looks alike stays.
TEST_F(HostileFolders, LeftoversOfKilledSavesAreClearedAtTheStart)
{
    WriteBase();
    const QStringList leftovers = {Base(U(u".rashod.1a2b-3c4d-5e6f.tmp")), Base(U(u"Debt/.debt0.9-8-7.tmp")),
                                   Shared(U(u".user.ab-cd-ef.tmp"))};
    for (const QString& path : leftovers)
        testutil::WriteText(path, "half a table");
    const QStringList others = {Base(U(u".rashod.notes")), Base(U(u"rashod.1a2b-3c4d-5e6f.tmp")),
                                Outside() + U(u"/.keep.1-2-3.tmp")};
    for (const QString& path : others)
        testutil::WriteText(path, "mine");
    Link(Outside() + U(u"/.keep.1-2-3.tmp"), Base(U(u".dohod.4-5-6.tmp")));

    Start();
    ASSERT_TRUE(Main()->Loaded());
    for (const QString& path : leftovers)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : others)
        EXPECT_EQ(testutil::ReadText(path), QByteArray("mine")) << path.toStdString();
    EXPECT_TRUE(testutil::IsLink(Base(U(u".dohod.4-5-6.tmp")))) << "a link is never taken for a leftover";
    EXPECT_EQ(My().RashodView.Table->RowCount(), 4);
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join(u'|').toStdString();
}

// The location file's answer, whatever it names.
TEST_F(HostileFolders, TheLocationFileNeverMakesTheTopOfTheFileSystemTheDataRoot)
{
    WriteBase();
    Start();
    const QString defaultRoot = DataRoot();
    QDir().mkpath(Outside() + U(u"/bases/BASE"));
    Link(U(u"/"), root.path() + U(u"/to-top"));
    Link(Outside() + U(u"/bases"), root.path() + U(u"/to-bases"));
    Link(root.path() + U(u"/nowhere"), root.path() + U(u"/dangling"));
    Link(U(u"/"), Outside() + U(u"/top-base/BASE"));
    const struct {
        QString Named;
        bool Used;
    } cases[] = {
        {U(u"/"), false},
        {U(u"//"), false},
        {U(u"/usr/.."), false},
        {root.path() + U(u"/to-top"), false},
        {root.path() + U(u"/dangling"), false},
        {Outside() + U(u"/top-base"), false},  // its BASE leads to the top
        {U(u"relative/folder"), false},
        {root.path() + U(u"/to-bases"), true},  // a link to the user's own folder
        {Outside() + U(u"/bases"), true},
    };
    for (const auto& c : cases) {
        testutil::WriteText(defaultRoot + U(u"/pathbase.ini"), "[path base]\r\npath=" + c.Named.toUtf8() + "\r\n");
        const TDataRootChoice choice = ChooseDataRoot(defaultRoot, defaultRoot + U(u"/pathbase.ini"));
        EXPECT_EQ(choice.Root, c.Used ? c.Named : defaultRoot) << c.Named.toStdString();
        EXPECT_EQ(choice.Notice, c.Used ? TDataRootNotice::None : TDataRootNotice::ConfiguredMissing)
            << c.Named.toStdString();
        EXPECT_FALSE(choice.WriteDefault) << "the file keeps naming it: " << c.Named.toStdString();
    }
}

TEST_F(HostileFolders, ALocationFileNamingTheTopStartsOnTheDefaultFolderAndWritesNothingThere)
{
    if (QFileInfo::exists(U(u"/BASE")))
        GTEST_SKIP() << "/BASE exists on this machine";
    WriteBase();
    testutil::WriteText(DataRoot() + U(u"/pathbase.ini"), "[path base]\r\npath=/\r\n");
    Start();
    EXPECT_TRUE(Main()->Loaded());
    EXPECT_EQ(My().DataRoot, DataRoot());
    EXPECT_EQ(My().RashodView.Table->RowCount(), 4) << "the default folder's base";
    boxes.AnswerYes();
    CloseMain();
    EXPECT_TRUE(session->Terminated());
    EXPECT_FALSE(QFileInfo::exists(U(u"/BASE")));
    EXPECT_FALSE(QFileInfo::exists(U(u"/Corvello.ini")));
}

// A BASE that is a link to bases kept elsewhere is the user's own
// arrangement: the bases are read and written through it, the link stays a
// link, and nothing lands beside the bases it leads to.
TEST_F(HostileFolders, ABaseLinkedElsewhereIsWrittenThroughAndStaysALink)
{
    WriteBase();
    const QString elsewhere = Outside() + U(u"/bases");
    QDir().mkpath(Outside());
    ASSERT_TRUE(QDir().rename(Shared(), elsewhere));
    Link(elsewhere, Shared());
    const auto outside = Snapshot(Outside());

    Start();
    EXPECT_TRUE(Main()->Loaded());
    EXPECT_EQ(My().RashodView.Table->RowCount(), 4);
    TMemTable* rows = My().RashodView.Table.get();
    const QStringList fields = {U(u"06.03.2024"), U(u"Дом"), U(u"газ"), U(u"70"), U(u"рубль")};
    for (int f = 0; f < fields.size(); ++f)
        WriteField(rows->GetRow(rows->RowCount() - 1), f, fields[f]);
    boxes.AnswerYes();
    CloseMain();
    EXPECT_TRUE(session->Terminated());
    EXPECT_TRUE(testutil::IsLink(Shared()));
    EXPECT_EQ(ReadTable(elsewhere + U(u"/Base1/rashod")).size(), 4);
    // Only the bases' own files changed there.
    const auto after = Snapshot(Outside());
    for (auto it = after.begin(); it != after.end(); ++it)
        EXPECT_TRUE(it.key().startsWith(U(u"/bases/")) || outside.value(it.key()) == it.value())
            << it.key().toStdString();
}

} // namespace
