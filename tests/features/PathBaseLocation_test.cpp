// The location file and the move of the databases, on a temporary
// application-data folder, with copies and renames made to fail. What is
// written is read back as the next start reads it.

#include "ProgramHost.h"
#include "../common/FaultyDisk.h"
#include "../model/ModelStateFixture.h"
#include "SaveLoadBase.h"
#include "UserLogic.h"

#include "../common/TestUtils.h"

#include "kdIniFile.h"
#include "wpFileUtils.h"
#include "wpSystemReasons.h"

#include <QRegularExpression>
#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using testutil::TFaultyDisk;

using namespace modeltest;
using testutil::ReadText;
using testutil::TApiGuard;
using testutil::WriteText;

namespace {

class TLocationTest : public TStateTest {
protected:
    TLocationTest() : FTmp("TMPDIR", FDir.path()), FXdg("XDG_DATA_HOME", FDir.path() + QStringLiteral("/xdg"))
    {
        SaveLoadBase_Initialize();
        My().DataRoot = NextStartRoot();
        My().BaseName = QStringLiteral("Base1");
        PathBase().BaseFolderOf(My().DataRoot, My().BaseName, My().BaseFolder);
        My().UserName = QStringLiteral("Иван");
        My().Administrator = true;  // the bases move for administrators only
        SetupTableView(My().UserView, TagUser);
        SaveLoadBase().LoadDatabase();
        // Something to move.
        WriteField(My().RashodView.Table->GetRow(0), 1, u"Еда");
        WriteField(My().RashodView.Table->GetRow(0), 2, u"хлеб");
        WriteText(JoinPath(My().DataRoot, "BASE/baseuser"), QByteArray::fromHex("03010542617365 31").replace(' ', ""));
        FMessages.Take();
    }
    ~TLocationTest() override { SaveLoadBase_Finalize(); }

    QString Target() const { return FDir.path() + QStringLiteral("/elsewhere"); }
    // The data root the program takes at its next start.
    static QString NextStartRoot()
    {
        return ChooseDataRoot(PathBase().DefaultDataRoot(), PathBase().LocationFilePath()).Root;
    }
    QStringList Tree(const QString& folder) const
    {
        QStringList out;
        const QStringList files = {"BASE/baseuser", "BASE/user", "BASE/Corvello.ini", "BASE/Base1/rashod",
                                   "BASE/Base1/purse", "BASE/Base1/Corvello.ini"};
        for (const QString& f : files)
            out.append(f + "=" + QString::fromLatin1(ReadText(JoinPath(folder, f)).toHex()));
        return out;
    }

    QTemporaryDir FDir;
    testutil::TEnvGuard FTmp;
    testutil::TEnvGuard FXdg;
};

TEST_F(TLocationTest, TheLocationFileNamesTheDataRoot)
{
    const QString hestovar = FDir.path() + QStringLiteral("/xdg/Hestovar");
    EXPECT_EQ(PathBase().DefaultDataRoot(), hestovar);
    EXPECT_EQ(My().DataRoot, hestovar);  // no file yet
    const QString data = FDir.path() + QStringLiteral("/data/");
    ASSERT_TRUE(QDir().mkpath(data));
    WriteText(PathBase().LocationFilePath(), "[other]\r\nx=1\r\n[path base]\r\npath=" + data.toLocal8Bit() + "\r\n");
    EXPECT_EQ(NextStartRoot(), data);
    // A switch to another folder's bases keeps the other lines; the move's
    // write does not.
    ASSERT_TRUE(QDir().mkpath(Target()));
    ASSERT_TRUE(PathBase().WriteDataRoot(Target(), false));
    EXPECT_TRUE(ReadText(PathBase().LocationFilePath()).contains("[other]"));
    EXPECT_EQ(NextStartRoot(), Target());
    ASSERT_TRUE(PathBase().WriteDataRoot(Target(), true));
    EXPECT_FALSE(ReadText(PathBase().LocationFilePath()).contains("[other]"));
}

TEST_F(TLocationTest, MoveCopiesEverythingAndOffersToDeleteTheOldFolder)
{
    const QString oldRoot = My().DataRoot;
    FMessages.Answer(true);   // confirm the folder
    FMessages.Answer(false);  // keep the old copy
    ASSERT_TRUE(PathBase().MoveDatabases(Target() + "//"));
    const QString newRoot = Target() + "/";
    EXPECT_EQ(My().DataRoot, newRoot);
    EXPECT_EQ(NextStartRoot(), newRoot);
    EXPECT_EQ(My().BaseFolder, JoinPath(newRoot, "BASE/Base1"));
    EXPECT_EQ(Tree(newRoot), Tree(oldRoot));
    const QStringList lines = FMessages.Take();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "confirm: Ваши базы будут храниться в папке\n\"" + Target() + "//BASE\"\nПодтверждаете?");
    EXPECT_EQ(lines[1], "confirm: Базы программы перенесены из папки\n\"" + oldRoot + "\"\nв папку \"" + newRoot +
                            "\".\nУдалить папку \"" + oldRoot + "/BASE\"?");
    EXPECT_TRUE(IsExistingFolder(JoinPath(oldRoot, "BASE")));
    EXPECT_EQ(testutil::Entries(Target()), QStringList{"BASE"});
}

TEST_F(TLocationTest, TheSameFolderCopiesNothingAndAsksNothingMore)
{
    FMessages.Answer(true);
    EXPECT_FALSE(PathBase().MoveDatabases(My().DataRoot));
    EXPECT_EQ(FMessages.Take().size(), 1);
    EXPECT_EQ(NextStartRoot(), My().DataRoot);
}

TEST_F(TLocationTest, ExistingDatabasesAndNoTwiceLeaveEverythingAsItWas)
{
    CreateFolderPath(JoinPath(Target(), "BASE"));
    WriteText(JoinPath(Target(), "BASE/baseuser"), "theirs");
    const QString before = My().DataRoot;
    FMessages.Answer(true);
    FMessages.Answer(false);
    FMessages.Answer(false);
    EXPECT_FALSE(PathBase().MoveDatabases(Target()));
    EXPECT_EQ(FMessages.Take().size(), 3);
    EXPECT_EQ(My().DataRoot, before);
    EXPECT_EQ(ReadText(JoinPath(Target(), "BASE/baseuser")), QByteArray("theirs"));
    EXPECT_EQ(NextStartRoot(), before);
}

// A BASE folder without a bases list holds no databases of ours: the move
// merges into it, and what is there already is not overwritten.
TEST_F(TLocationTest, AFolderWithoutABasesListIsMergedInto)
{
    CreateFolderPath(JoinPath(Target(), "BASE/Base1"));
    WriteText(JoinPath(Target(), "BASE/notes.txt"), "theirs");
    WriteText(JoinPath(Target(), "BASE/Base1/rashod"), "their rashod");
    const QString oldRoot = My().DataRoot;
    SaveLoadBase().SaveBase();
    SaveLoadBase().SavePurseTable("purse");
    SaveLoadBase().SaveLastUser();
    const QStringList oldTree = Tree(oldRoot);
    FMessages.Answer(true);   // the folder
    FMessages.Answer(false);  // keep the old copy
    ASSERT_TRUE(PathBase().MoveDatabases(Target()));
    EXPECT_EQ(FMessages.Take().size(), 2) << "no question about replacing";
    EXPECT_EQ(NextStartRoot(), Target());
    EXPECT_EQ(ReadText(JoinPath(Target(), "BASE/notes.txt")), QByteArray("theirs"));
    EXPECT_EQ(ReadText(JoinPath(Target(), "BASE/Base1/rashod")), QByteArray("their rashod"));
    QStringList expected = oldTree;
    expected.replaceInStrings(QRegularExpression("^BASE/Base1/rashod=.*"),
                              "BASE/Base1/rashod=" + QString::fromLatin1(QByteArray("their rashod").toHex()));
    EXPECT_EQ(Tree(Target()), expected);
    EXPECT_EQ(Tree(oldRoot), oldTree) << "the old folder stays until the user deletes it";
    EXPECT_EQ(testutil::Entries(Target()), QStringList{"BASE"});
}

// A copy that runs out of disk, a rename across file systems, and a
// replacement whose final rename fails: nothing is lost and the location
// file still names the old folder.
TEST_F(TLocationTest, AMoveThatCannotFinishChangesNothing)
{
    CreateFolderPath(JoinPath(Target(), "BASE"));
    WriteText(JoinPath(Target(), "BASE/baseuser"), "theirs");
    const QString oldRoot = My().DataRoot;
    SaveLoadBase().SaveBase();
    SaveLoadBase().SavePurseTable("purse");
    SaveLoadBase().SaveLastUser();
    const QStringList oldTree = Tree(oldRoot);
    const struct {
        const char* Name;
        bool DiskFull;
        int RenameError;
        int Reason;
    } cases[] = {{"disk full while copying", true, 0, ENOSPC}, {"rename across file systems", false, EXDEV, EXDEV}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto api = MakeRef<TFaultyDisk>();
        FMessages.Answer(true);  // the folder
        FMessages.Answer(true);  // replace what is there
        {
            TApiGuard guard(api);
            // The saves before the move still work; the move's own work fails.
            api->RenameTarget = JoinPath(Target(), "BASE");
            api->RenameError = c.RenameError;
            api->RenameFailures = 1;  // the way back is on one file system
            if (c.DiskFull) {
                SaveLoadBase().SaveBase();
                api->WriteError = ENOSPC;
            }
            EXPECT_FALSE(PathBase().MoveDatabases(Target()));
        }
        const QStringList lines = FMessages.Take();
        EXPECT_EQ(lines.last(), "error: Не удалось перенести базы программы в папку \"" + Target() +
                                    "\"\nБазы остались в папке \"" + oldRoot +
                                    "\"\nПричина: " + RussianSystemReason(c.Reason));
        EXPECT_EQ(My().DataRoot, oldRoot);
        EXPECT_EQ(NextStartRoot(), oldRoot);
        EXPECT_EQ(Tree(oldRoot), oldTree);
        EXPECT_EQ(ReadText(JoinPath(Target(), "BASE/baseuser")), QByteArray("theirs"));
        EXPECT_EQ(testutil::Entries(Target()), QStringList{"BASE"});
    }
}

// What a killed move left in its target (its copy, not yet renamed into
// place) goes at the next move there, unless a running move holds it.
TEST_F(TLocationTest, AMoveRemovesTheCopiesKilledMovesLeftInItsTarget)
{
    const QString stale = JoinPath(Target(), "BASE.moving-20240101-120000");
    const QString held = JoinPath(Target(), "BASE.moving-20240101-120500");
    const QString mine = JoinPath(Target(), "BASE.moving-notes");
    for (const QString& folder : {stale, held, mine}) {
        CreateFolderPath(JoinPath(folder, "Base1"));
        WriteText(JoinPath(folder, "Base1/rashod"), "half a copy");
    }
    const int lock = open(held.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    FMessages.Answer(true);   // the folder
    FMessages.Answer(false);  // keep the old copy
    ASSERT_TRUE(PathBase().MoveDatabases(Target()));
    close(lock);
    EXPECT_EQ(testutil::Entries(Target()), (QStringList{"BASE", "BASE.moving-20240101-120500", "BASE.moving-notes"}));
}

} // namespace
