/*
 * Tests the atomic replacement of files. WriteFileAtomic and TAtomicFileWriter write into a
 * temporary file beside the target and rename it over the target only on success.
 * TFolderFlushBatch defers the flushing of the target folders until the batch ends. A TFaultyDisk
 * installed by TApiGuard logs the file calls and injects short writes, full disks and failing
 * flushes or renames, so the tests can check the order of open, flush, close and rename, and check
 * that a failure leaves the old file and no temporary one. Further tests follow symbolic and hard
 * links, keep the access of replaced files and check hand-off targets.
 */
#include "kdAtomicFile.h"
#include "../common/FaultyDisk.h"
#include "../common/TestUtils.h"

#include "kdIniFile.h"
#include "kdMemTable.h"
#include "kdTempManager.h"
#include "wpFileUtils.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

using testutil::TFaultyDisk;

namespace {

using testutil::WriteText;
using testutil::ReadText;
using testutil::Entries;
using testutil::TApiGuard;

} // namespace

TEST(WriteFileAtomic, ReplacesTheFileDurably)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("table.dat");
    WriteText(target, "old content");
    RefPtr<TFaultyDisk> api = MakeRef<TFaultyDisk>();
    api->Piece = 7;  // short counts are carried on, not taken for failure
    TApiGuard guard(api);

    const QByteArray data(100000, 'n');
    QString error;
    ASSERT_TRUE(WriteFileAtomic(target, data, &error)) << error.toStdString();
    EXPECT_EQ(ReadText(target), data);
    // Only the target remains in the folder, so the temporary file was renamed into place and none
    // is left beside it.
    EXPECT_EQ(Entries(dir.path()), QStringList{"table.dat"});

    // A fresh file beside the target, created exclusively (CREATE_NEW = 1);
    // flushed before the rename; the folder flushed after it.
    ASSERT_EQ(api->Log.size(), 7) << api->Log.join(", ").toStdString();
    // The temporary name begins with a dot and the target's name, so it stays hidden in the
    // target's own folder.
    EXPECT_TRUE(api->Log[0].startsWith("open 1 .table.dat.")) << api->Log[0].toStdString();
    // After the file is flushed and closed, the rename puts it in place. Only then is the folder
    // opened with OPEN_EXISTING and flushed, so that the rename itself is made durable.
    EXPECT_EQ(api->Log.mid(1), (QStringList{"flush", "close", "rename table.dat",
                                            QStringLiteral("open %1 %2").arg(OPEN_EXISTING).arg(ExtractLastName(dir.path())),
                                            "flush", "close"}));

    // A name as long as the file system allows still gets its temporary file.
    const QString longName = dir.filePath(QString(255, u'n'));
    // With a dot in front and a suffix behind, as the leftover name further down shows, the
    // temporary name would pass the 255-byte limit here; the test checks the save still succeeds.
    EXPECT_TRUE(WriteFileAtomic(longName, "long", &error)) << error.toStdString();
    EXPECT_EQ(ReadText(longName), "long");

    // A new file where there was none; an empty content too.
    EXPECT_TRUE(WriteFileAtomic(dir.filePath("new"), QByteArray(), &error));
    // An empty content still creates the file, with zero bytes.
    EXPECT_EQ(ReadText(dir.filePath("new")), "");
}

TEST(TFolderFlushBatch, EachFolderIsFlushedOnceWhenTheBatchEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("sub")));
    RefPtr<testutil::TFaultyDisk> api = MakeRef<testutil::TFaultyDisk>();
    TApiGuard guard(api);
    // Folders are opened with OPEN_EXISTING, so this prefix picks the folder opens out of the log.
    const QString folderOpen = QStringLiteral("open %1 ").arg(OPEN_EXISTING);
    {
        TFolderFlushBatch batch;
        {
            TFolderFlushBatch inner;  // nested: handed to the outer batch
            // The inner batch ends here without a folder flush, because the outer batch takes the
            // folder over.
            ASSERT_TRUE(WriteFileAtomic(dir.filePath("a"), "a"));
        }
        ASSERT_TRUE(WriteFileAtomic(dir.filePath("b"), "b"));
        ASSERT_TRUE(WriteFileAtomic(dir.filePath("sub/c"), "c"));
        // Every file flushed before its rename, no folder yet.
        EXPECT_EQ(api->Log.filter("flush").size(), 3);
        EXPECT_TRUE(api->Log.filter(folderOpen).isEmpty()) << api->Log.join(", ").toStdString();
        api->Log.clear();
        // Flush returns the folders it could not flush, and there are none here.
        EXPECT_TRUE(batch.Flush().isEmpty());
    }
    // The test folder holds both a and b but is flushed once, then sub is flushed once. The
    // batch's end after the explicit Flush adds no second round.
    EXPECT_EQ(api->Log, (QStringList{folderOpen + ExtractLastName(dir.path()), "flush", "close", folderOpen + "sub",
                                     "flush", "close"}));
    EXPECT_EQ(ReadText(dir.filePath("sub/c")), "c");

    // A folder that cannot be flushed is named; the files stay written.
    api->Log.clear();
    TFolderFlushBatch batch;
    ASSERT_TRUE(WriteFileAtomic(dir.filePath("d"), "d"));
    // With folder flushes failing, Flush names the folder, while the file written before stays in
    // place.
    api->FlushError = EIO;
    EXPECT_EQ(batch.Flush(), QStringList{dir.path()});
    EXPECT_EQ(ReadText(dir.filePath("d")), "d");
    api->FlushError = 0;
}

TEST(WriteFileAtomic, FailuresLeaveTheOldFileAndNoTemporaryFile)
{
    struct Case {
        const char* what;
        int64_t room;
        int flushError, renameError;
        uint32_t piece;
        const char* reason;
    } cases[] = {
        {"disk full", 1000, 0, 0, 0xFFFFFFFFu, "No space left on device"},
        {"disk full after short writes", 1000, 0, 0, 300, "No space left on device"},
        {"write makes no progress", -1, 0, 0, 0, "Input/output error"},
        {"flush fails", -1, EIO, 0, 0xFFFFFFFFu, "Input/output error"},
        {"rename fails", -1, 0, EACCES, 0xFFFFFFFFu, "Permission denied"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath("table.dat");
        WriteText(target, "old content");
        RefPtr<TFaultyDisk> api = MakeRef<TFaultyDisk>();
        api->Room = c.room;
        api->Piece = c.piece;
        api->FlushError = c.flushError;
        api->RenameError = c.renameError;
        TApiGuard guard(api);

        QString error;
        // The 5000 bytes exceed the 1000 bytes of room in the disk-full cases, and a piece of 0
        // lets no write make progress, which must end in an error.
        EXPECT_FALSE(WriteFileAtomic(target, QByteArray(5000, 'n'), &error)) << c.what;
        // The error text is the target path, a colon, and the system's message for the failure.
        EXPECT_EQ(error, target + QStringLiteral(": ") + QString::fromUtf8(c.reason)) << c.what;
        EXPECT_EQ(ReadText(target), "old content") << c.what;
        // Only the target is left, so the temporary file was removed on every failure.
        EXPECT_EQ(Entries(dir.path()), QStringList{"table.dat"}) << c.what;
    }
}

TEST(WriteFileAtomic, UnwritableTargets)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(WriteFileAtomic(dir.filePath("no/such/folder/f"), "x", &error));
    // A missing folder gives the system's no-such-file message after the path.
    EXPECT_EQ(error, dir.filePath("no/such/folder/f") + QStringLiteral(": No such file or directory"));
    // A name ending in a slash names no file, and an empty path is refused as well.
    EXPECT_FALSE(WriteFileAtomic(dir.filePath("folder/"), "x", &error));
    EXPECT_FALSE(WriteFileAtomic(QString(), "x"));

    // A folder in the target's place stays a folder.
    QDir(dir.path()).mkdir("sub");
    // The write fails, and the folder is neither replaced nor left with a temporary file beside
    // it.
    EXPECT_FALSE(WriteFileAtomic(dir.filePath("sub"), "x", &error));
    EXPECT_TRUE(IsExistingFolder(dir.filePath("sub")));
    EXPECT_EQ(Entries(dir.path()), QStringList{"sub"});
}

TEST(TAtomicFileWriter, StreamUseAndAbandon)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("t");
    WriteText(target, "old");

    QString firstTemp;
    {
        RefPtr<TAtomicFileWriter> w = MakeRef<TAtomicFileWriter>(target);
        firstTemp = w->TempName();
        RefPtr<TAtomicFileWriter> other = MakeRef<TAtomicFileWriter>(target);
        EXPECT_NE(other->TempName(), firstTemp);  // each writer has its own file
        EXPECT_EQ(ExtractFolder(firstTemp), ExtractFolder(target));
        w->WriteAnsi("half a table");
        // The folder holds the target and the two writers' temporary files.
        EXPECT_EQ(Entries(dir.path()).size(), 3);
        // released without Commit
    }
    // Releasing the writers without Commit removes their temporary files and leaves the old text.
    EXPECT_EQ(ReadText(target), "old");
    EXPECT_EQ(Entries(dir.path()), QStringList{"t"});

    RefPtr<TAtomicFileWriter> w = MakeRef<TAtomicFileWriter>(target);
    w->WriteAnsi("new");
    w->Commit();
    EXPECT_TRUE(w->Committed());
    w->Abandon();  // nothing after a commit
    w = nullptr;
    // The committed text stays after the writer is released, and the temporary file is gone.
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(Entries(dir.path()), QStringList{"t"});
}

// A killed write leaves its temporary file; the cleaner of leftovers clears
// it, and passes by the one a live writer still holds.
TEST(TAtomicFileWriter, ALiveWriteIsHeldAgainstTheCleanerOfLeftovers)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("rashod");
    WriteText(target, "old");
    const QString leftover = dir.filePath(".rashod.1a2b-3c4d-5e6f.tmp");  // as a killed write leaves it
    WriteText(leftover, "half");
    // AtomicTempTargetName gives a non-empty name only for names in the temporary pattern, which
    // is how the cleaner tells work files from others.
    const auto isTemp = [](const QString& name) { return !AtomicTempTargetName(name).isEmpty(); };

    RefPtr<TAtomicFileWriter> w = MakeRef<TAtomicFileWriter>(target);
    w->WriteAnsi("new");
    // Only the leftover is removed; the live writer's temporary file is in the same pattern but is
    // held, so the cleaner passes it by.
    EXPECT_EQ(RemoveStaleWorkPaths(dir.path(), isTemp), 1);
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(w->TempName()));
    w->Commit();
    w = nullptr;
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(Entries(dir.path()), QStringList{"rashod"});
}

// ---------------------------------------------------------------------------
// Access, links and hand-off targets

namespace {

using testutil::IsLink;
using testutil::PermissionsOf;
using testutil::N;

// Every saver that replaces a file through the writer.
struct TSaver {
    const char* what;
    std::function<bool(const QString& path)> save;
};

// Each saver writes a text other than "old" to path and returns whether the save succeeded.
std::vector<TSaver> Savers()
{
    return {
        {"bytes", [](const QString& path) { return WriteFileAtomic(path, "new"); }},
        {"table",
         [](const QString& path) {
             RefPtr<TMemTable> table = MakeRef<TMemTable>();
             TTableRow* row = table->AddRow();
             row->SetFieldCount(1);
             row->SetField(0, QStringLiteral("new"));
             return table->SaveToFile(path);
         }},
        {"ini",
         [](const QString& path) {
             RefPtr<TIniFile> ini = TIniFile::Create();
             ini->WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("new"));
             return ini->SaveToFile(path);
         }},
    };
}

QString LinkText(const QString& path)
{
    QString text;
    // Gives the link's text as stored, or a marker when ReadLink fails.
    return FileAPI().ReadLink(path, text) ? text : QStringLiteral("<no link>");
}

} // namespace

TEST(AtomicSaves, KeepTheAccessOfTheFileTheyReplace)
{
    // A wide umask would widen every replaced file if the writer relied on it.
    testutil::TUmaskGuard umask(0);
    // With umask 0, a new file would be open to everyone if its mode came from the umask, so each
    // mode checked below must come from the replaced file.
    for (const TSaver& saver : Savers()) {
        SCOPED_TRACE(saver.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("user");
        // Each mode is set on the old file, and the saved file must carry it; 0400 shows that a
        // file its owner may not write is still replaced.
        for (const unsigned mode : {0600u, 0640u, 0400u, 0604u, 0755u}) {
            WriteText(path, "old");
            ASSERT_EQ(::chmod(N(path).constData(), mode), 0);
            ASSERT_TRUE(saver.save(path)) << std::oct << mode;
            EXPECT_EQ(PermissionsOf(path), mode);
            EXPECT_NE(ReadText(path), "old");
        }
        // A file that did not exist is the user's alone.
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(saver.save(path));
        // With no old file to take a mode from, the new file gets 0600.
        EXPECT_EQ(PermissionsOf(path), 0600u);
        EXPECT_EQ(Entries(dir.path()), QStringList{"user"});

        // Owner and group stay where this user may keep them (root may).
        if (testutil::CanGiveFilesAway()) {
            // After the save, the new file must carry OtherUid and OtherGid, as the old file did.
            ASSERT_TRUE(testutil::GiveAway(path));
            ASSERT_TRUE(saver.save(path));
            EXPECT_EQ(testutil::LStat(path).st_uid, testutil::OtherUid);
            EXPECT_EQ(testutil::LStat(path).st_gid, testutil::OtherGid);
            EXPECT_EQ(PermissionsOf(path), 0600u);
        }
    }

    // The bytes are never readable by others on the way: the temporary file
    // is private from its creation.
    QTemporaryDir dir;
    const QString path = dir.filePath("open");
    WriteText(path, "old");
    ASSERT_EQ(::chmod(N(path).constData(), 0644), 0);
    RefPtr<TAtomicFileWriter> writer = MakeRef<TAtomicFileWriter>(path);
    // Even with the target at 0644, the temporary file is 0600 while it holds partial bytes.
    EXPECT_EQ(PermissionsOf(writer->TempName()), 0600u);
    writer->WriteAnsi("new");
    writer->Commit();
    EXPECT_EQ(PermissionsOf(path), 0644u) << "the old file's mode once complete";
}

TEST(AtomicSaves, GoThroughSymbolicLinksToTheirFile)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("data");
    const QString other = dir.filePath("other");
    ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(other));
    const QString real = data + "/real.dat";
    struct Link {
        const char* what;
        QString path;
        QByteArray text;
    } links[] = {
        {"absolute", dir.filePath("abs"), N(real)},
        {"relative, same folder", data + "/rel", "real.dat"},
        {"relative, other folder", other + "/up", "../data/real.dat"},
        {"a chain of links", dir.filePath("chain"), N(dir.filePath("abs"))},
    };
    // Four links reach real.dat: by absolute path, relatively within data, relatively from other
    // through .., and through the abs link.
    for (const Link& l : links)
        ASSERT_EQ(::symlink(l.text.constData(), N(l.path).constData()), 0) << l.what;

    for (const TSaver& saver : Savers()) {
        for (const Link& l : links) {
            SCOPED_TRACE(std::string(saver.what) + ", " + l.what);
            WriteText(real, "old");
            ASSERT_EQ(::chmod(N(real).constData(), 0640), 0);
            // Every saver goes through every link. The link must stay as it is, and the file it
            // leads to must take the new text and keep 0640.
            ASSERT_TRUE(saver.save(l.path));
            EXPECT_TRUE(IsLink(l.path));
            EXPECT_EQ(LinkText(l.path), QString::fromUtf8(l.text)) << "the link is left as it was";
            EXPECT_NE(ReadText(real), "old") << "the file it leads to has the new bytes";
            EXPECT_EQ(PermissionsOf(real), 0640u);
            // data holds only real.dat and the link rel, so the temporary file made there is gone.
            EXPECT_EQ(Entries(data), (QStringList{"real.dat", "rel"})) << "no temporary file left";
            EXPECT_EQ(Entries(other), QStringList{"up"});
        }
    }

    // The temporary file is made beside the file the link leads to, so the
    // rename stays on its file system.
    RefPtr<TAtomicFileWriter> writer = MakeRef<TAtomicFileWriter>(dir.filePath("chain"));
    // The chain resolves through abs to the absolute path of real.dat.
    EXPECT_EQ(writer->ReplacedName(), real);
    writer = MakeRef<TAtomicFileWriter>(other + "/up");
    // A relative link text is joined to the link's own folder without tidying, so .. stays in the
    // name, and the temporary file goes in that same folder.
    EXPECT_EQ(writer->ReplacedName(), other + "/../data/real.dat");
    EXPECT_EQ(ExtractFolder(writer->TempName()), other + "/../data");
    writer = nullptr;

    // A link whose file is missing gets it, private.
    const QString dangling = dir.filePath("dangling");
    ASSERT_EQ(::symlink("data/made.dat", N(dangling).constData()), 0);
    // The dangling link's text is relative to dir, so the new file appears as data/made.dat and
    // gets 0600 like any new file.
    ASSERT_TRUE(WriteFileAtomic(dangling, "made"));
    EXPECT_TRUE(IsLink(dangling));
    EXPECT_EQ(ReadText(data + "/made.dat"), "made");
    EXPECT_EQ(PermissionsOf(data + "/made.dat"), 0600u);

    // Links in a circle lead nowhere: refused, nothing written.
    ASSERT_EQ(::symlink("b", N(other + "/a").constData()), 0);
    ASSERT_EQ(::symlink("a", N(other + "/b").constData()), 0);
    QString error;
    // a and b point at each other, so resolving a never ends; the error is the system's loop
    // message, and no file is added.
    EXPECT_FALSE(WriteFileAtomic(other + "/a", "x", &error));
    EXPECT_EQ(error, other + "/a: Too many levels of symbolic links");
    EXPECT_EQ(Entries(other), (QStringList{"a", "b", "up"}));

    // Hard links are cut: the saved name gets a new file, every other name
    // keeps the old bytes.
    WriteText(real, "old");
    ASSERT_EQ(::link(N(real).constData(), N(data + "/hard").constData()), 0);
    // The rename gives real a new file, while hard still names the old one with its old text.
    ASSERT_TRUE(WriteFileAtomic(real, "new"));
    EXPECT_EQ(ReadText(real), "new");
    EXPECT_EQ(ReadText(data + "/hard"), "old");
}

TEST(AtomicSaves, HandOffTargetsMustBeRegularFilesOfThisUser)
{
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath("elsewhere");
    const QString target = dir.filePath("success");
    // With hand-off options, a write refuses a target that is a link, is not a regular file, or
    // belongs to another user, each with its own system message.
    const TAtomicFileOptions handOff = TAtomicFileOptions::HandOff();

    struct Case {
        const char* what;
        std::function<bool()> plant;  // false: cannot be set up here
        THandOffFileState state;
        const char* reason;
    } cases[] = {
        {"a link", [&] { return QFile::link(elsewhere, target); }, THandOffFileState::Link,
         "Too many levels of symbolic links"},
        {"a folder", [&] { return QDir().mkdir(target); }, THandOffFileState::NotRegular,
         "No such device or address"},
        {"a FIFO", [&] { return ::mkfifo(N(target).constData(), 0600) == 0; }, THandOffFileState::NotRegular,
         "No such device or address"},
        {"another user's file",
         [&] {
             WriteText(target, "theirs");
             return testutil::CanGiveFilesAway() && testutil::GiveAway(target);
         },
         THandOffFileState::Foreign, "Operation not permitted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(elsewhere, "keep");
        // A case that cannot be set up, such as giving a file away without the right to do so, is
        // skipped after the name is cleared.
        if (!c.plant()) {
            QFile::remove(target);
            continue;
        }
        const QStringList before = Entries(dir.path());
        // CheckHandOffFile names the kind of target, and the write is then refused with the
        // matching message.
        EXPECT_EQ(CheckHandOffFile(target), c.state);
        QString error;
        EXPECT_FALSE(WriteFileAtomic(target, "reply", &error, handOff));
        EXPECT_EQ(error, target + ": " + c.reason);
        // The file that a planted link points to keeps its text, so the write never goes through
        // the link.
        EXPECT_EQ(ReadText(elsewhere), "keep");
        EXPECT_EQ(Entries(dir.path()), before) << "nothing written, no temporary file";
        // rmdir clears a planted folder and remove clears the other kinds, so the next case starts
        // with no target.
        QDir().rmdir(target);
        QFile::remove(target);
    }

    // A missing name or a file of our own is fine.
    EXPECT_EQ(CheckHandOffFile(target), THandOffFileState::Missing);
    // A missing target is written; from then on it is this user's own regular file and may be
    // replaced.
    ASSERT_TRUE(WriteFileAtomic(target, "one", nullptr, handOff));
    EXPECT_EQ(CheckHandOffFile(target), THandOffFileState::Own);
    ASSERT_TRUE(WriteFileAtomic(target, "two", nullptr, handOff));
    EXPECT_EQ(ReadText(target), "two");
    // Both writes leave 0600: the first made a new file, and the second kept that mode.
    EXPECT_EQ(PermissionsOf(target), 0600u);

    // A link planted while the file is written is found before the rename.
    ASSERT_TRUE(QFile::remove(target));
    RefPtr<TAtomicFileWriter> writer = MakeRef<TAtomicFileWriter>(target, handOff);
    writer->WriteAnsi("late");
    // The link is planted after the temporary file is written, so only the check at Commit can
    // catch it.
    ASSERT_TRUE(QFile::link(elsewhere, target));
    // Commit throws EFileOpenError instead of renaming over the link.
    EXPECT_THROW(writer->Commit(), EFileOpenError);
    writer = nullptr;
    EXPECT_EQ(ReadText(elsewhere), "keep");
    // success is still the planted link, and no temporary file remains.
    EXPECT_EQ(Entries(dir.path()), (QStringList{"elsewhere", "success"}));

    // Replace: the link itself goes, what it led to stays.
    TAtomicFileOptions replace;
    // With Links set to Replace, the rename puts a regular file in place of the link.
    replace.Links = TTargetLinks::Replace;
    ASSERT_TRUE(WriteFileAtomic(target, "mine", nullptr, replace));
    EXPECT_FALSE(IsLink(target));
    EXPECT_EQ(ReadText(target), "mine");
    EXPECT_EQ(ReadText(elsewhere), "keep");
}
