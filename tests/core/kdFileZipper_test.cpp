/*
 * Checks TFileZipper::ZipFolder against a fixture folder of eight files (large, empty, one-byte,
 * Cyrillic-named and random), an empty sub-folder and two symbolic links. Archives are verified
 * with unzip and Python's zipfile, and are round-tripped through TFileUnzipper, with each
 * extracted tree compared to the Files map. Further cases cover byte-identical output across
 * thread counts, and cancellation and read failures that must leave an existing archive and its
 * folder untouched. They also cover empty input, case-distinct names, backslashes in names, and
 * the removal of temporary files left by killed runs, which happens only when no lock is held on
 * them.
 */
#include "kdFileZipper.h"

#include "kdFileUnzipper.h"

#include "ZipTestUtils.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace ziptest;

namespace {

// A base folder as the program keeps one, with a few awkward extras.
class Zipper : public ::testing::Test {
protected:
    // Writes every file in Files and gives each the same odd-second time. It then adds what Files
    // leaves out, an empty folder and two links, so that Files describes exactly the regular files
    // an archive should carry.
    void SetUp() override
    {
        ASSERT_TRUE(FWork.isValid());
        Base = FWork.path() + "/Base1";
        Files = {
            {"arviveInfo", TableBytes(3000, 1)},
            {"rashod", TableBytes(3 * 1024 * 1024, 2)},
            {"dohod", TableBytes(500000, 3)},
            {"Debt/debt0", TableBytes(20000, 4)},
            {"Debt/debt1", QByteArray()},
            {"Debt/Old/debt9", "x"},
            {"Заметки.txt", QString("заметка\n").toUtf8()},
            {"random.bin", RandomBytes(300000, 5)},
        };
        for (const auto& [name, bytes] : Files)
            ASSERT_TRUE(WriteFile(Base + "/" + name, bytes));
        // A known time for every file (an odd second: DOS keeps even ones).
        for (const auto& [name, bytes] : Files) {
            // Both the access time and the modification time are set; utimes takes them in that
            // order.
            const struct timeval times[2] = {{1700000001, 0}, {1700000001, 0}};
            ASSERT_EQ(::utimes(QFile::encodeName(Base + "/" + name).constData(), times), 0);
        }
        QDir().mkpath(Base + "/EmptyFolder");
        // Links are neither followed nor stored.
        // A folder outside the base, yet the test's own.
        ASSERT_TRUE(WriteFile(FElsewhere.path() + "/file", "outside"));
        // The folder link points into FElsewhere, a second temporary folder, so following it would
        // pull "file" from outside Base into the archive.
        ASSERT_EQ(::symlink(QFile::encodeName(FElsewhere.path()).constData(),
                            QFile::encodeName(Base + "/link-to-folder").constData()),
                  0);
        // A relative link whose target "rashod" resolves inside Base.
        ASSERT_EQ(::symlink("rashod", QFile::encodeName(Base + "/link-to-file").constData()), 0);
    }
    QString Path(const QString& name) const { return FWork.path() + "/" + name; }

    // FWork holds Base, every archive and every extraction target; FElsewhere exists only as the
    // link target.
    QTemporaryDir FWork;
    QTemporaryDir FElsewhere;
    QString Base;
    // Maps a relative path with '/' separators to the expected bytes; a test that adds files must
    // add them here too, or TreeDiff will report them.
    std::map<QString, QByteArray> Files;
};

} // namespace

TEST_F(Zipper, ZipsAFolderThatInfoZipAndPythonUnpackAlike)
{
    RefPtr<TFileZipper> zipper = MakeRef<TFileZipper>();
    const QString archive = Path("copy.zip");
    // False stores names relative to Base itself; true, used further down, prefixes the folder's
    // own name.
    ASSERT_TRUE(zipper->ZipFolder(archive, Base, false)) << zipper->LastError().toStdString();

    EXPECT_TRUE(RunTool("unzip", {"-tq", archive}).Ok());
    EXPECT_TRUE(RunTool("/usr/bin/python3", {"-m", "zipfile", "-t", archive}).Ok());
    ASSERT_TRUE(RunTool("unzip", {"-q", archive, "-d", Path("by-unzip")}).Ok());
    ASSERT_TRUE(RunTool("/usr/bin/python3", {"-m", "zipfile", "-e", archive, Path("by-python")}).Ok());
    // An empty TreeDiff string means the extracted tree matches Files, so both tools recover every
    // file, the empty one and the Cyrillic name included.
    EXPECT_EQ(TreeDiff(Tree(Path("by-unzip")), Files), "");
    EXPECT_EQ(TreeDiff(Tree(Path("by-python")), Files), "");

    // Sub-folders before the files of a folder, each in listing order; level
    // 3 is deflate; the file times as DOS stores them.
    const TRun info = Python(R"(
import sys, zipfile, time
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    print(i.filename, i.compress_type, '%d-%02d-%02d %02d:%02d:%02d' % i.date_time)
)",
                             {archive});
    ASSERT_TRUE(info.Ok()) << info.Err.constData();
    // 1700000001 is stored as this even second because DOS times have two-second resolution; it is
    // formatted in local time, which is what the test expects the archive to hold.
    QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000);  // the even second below
    const QString stamp = when.toString("yyyy-MM-dd HH:mm:ss");
    QStringList want;
    for (const char* name : {"Debt/Old/debt9", "Debt/debt0", "Debt/debt1", "arviveInfo", "dohod", "random.bin",
                             "rashod", "Заметки.txt"})
        want << QString::fromUtf8(name) + " 8 " + stamp;
    // 8 is zipfile's code for deflate, and every entry, the empty debt1 included, must use it;
    // Debt's sub-folder Old comes before Debt's own files, which come before the top-level files.
    EXPECT_EQ(QString::fromUtf8(info.Out).trimmed().split('\n'), want);

    // Names below the parent start with the folder's own name.
    ASSERT_TRUE(zipper->ZipFolder(Path("parent.zip"), Base + "/", true));
    const TRun names = Python("import sys,zipfile\nprint(zipfile.ZipFile(sys.argv[1]).namelist()[0])", {Path("parent.zip")});
    EXPECT_EQ(names.Out.trimmed(), "Base1/Debt/Old/debt9");
}

TEST_F(Zipper, PackingInParallelWritesTheSameArchive)
{
    RefPtr<TFileZipper> zipper = MakeRef<TFileZipper>();
    // Only PackThreads differs between the two runs on the same zipper object.
    zipper->PackThreads = 1;
    ASSERT_TRUE(zipper->ZipFolder(Path("one.zip"), Base, false));
    zipper->PackThreads = 4;
    ASSERT_TRUE(zipper->ZipFolder(Path("four.zip"), Base, false));
    const QByteArray one = ReadFile(Path("one.zip"));
    // Keeps the equality check from passing on two near-empty outputs.
    EXPECT_GT(one.size(), 1000);
    EXPECT_TRUE(one == ReadFile(Path("four.zip")));
}

TEST_F(Zipper, AFailedOrCancelledRunLeavesTheOldArchive)
{
    const QString archive = Path("old.zip");
    ASSERT_TRUE(WriteFile(archive, "the old archive"));
    // Lists FWork's own files, hidden ones included, so a dot-named temporary archive left behind
    // would show up as a difference.
    const auto beside = [&] {
        return QDir(FWork.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList before = beside();

    RefPtr<TFileZipper> zipper = MakeRef<TFileZipper>();
    std::vector<int> seen;
    // Each of the eight files reports count 8 and its own index; setting cancel at index 3 must
    // stop the run before index 4 is reported.
    zipper->OnProgress = [&](const QString&, bool& cancel, int count, int index) {
        EXPECT_EQ(count, 8);
        seen.push_back(index);
        cancel = index == 3;
    };
    EXPECT_FALSE(zipper->ZipFolder(archive, Base, false));
    EXPECT_EQ(zipper->LastError(), "User aborted");
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(ReadFile(archive), "the old archive");
    EXPECT_EQ(beside(), before);

    // A file that cannot be read (a pipe where a file was listed).
    zipper->OnProgress = nullptr;
    // A FIFO in place of a file; the run need only fail with some message and leave the same state
    // as a cancelled run.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Base + "/Debt/pipe").constData(), 0600), 0);
    EXPECT_FALSE(zipper->ZipFolder(archive, Base, false));
    EXPECT_FALSE(zipper->LastError().isEmpty());
    EXPECT_EQ(ReadFile(archive), "the old archive");
    EXPECT_EQ(beside(), before);
}

TEST_F(Zipper, AFolderWithoutFilesGivesNoArchive)
{
    RefPtr<TFileZipper> zipper = MakeRef<TFileZipper>();
    // EmptyFolder holds no files, so ZipFolder fails and creates nothing at the target path.
    EXPECT_FALSE(zipper->ZipFolder(Path("none.zip"), Base + "/EmptyFolder", false));
    EXPECT_FALSE(QFileInfo::exists(Path("none.zip")));
    EXPECT_TRUE(zipper->LastError().startsWith("No files to pack in "));
    // A folder that does not exist fails the same way; its message is not checked.
    EXPECT_FALSE(zipper->ZipFolder(Path("none.zip"), Path("missing"), false));
    EXPECT_FALSE(QFileInfo::exists(Path("none.zip")));
}

TEST_F(Zipper, ZippedAndUnzippedBackTheSame)
{
    RefPtr<TFileZipper> zipper = MakeRef<TFileZipper>();
    ASSERT_TRUE(zipper->ZipFolder(Path("round.zip"), Base, false));
    QString error;
    ASSERT_TRUE(TFileUnzipper::UnzipToFolder(Path("round.zip"), Path("restored"), &error)) << error.toStdString();
    EXPECT_EQ(TreeDiff(Tree(Path("restored")), Files), "");
    // The restored file gets the even second stored in the archive, not the odd one set in SetUp.
    EXPECT_EQ(QFileInfo(Path("restored/rashod")).lastModified().toSecsSinceEpoch(), 1700000000);
}

TEST_F(Zipper, NamesDifferingOnlyInCaseAreEntriesOfTheirOwn)
{
    // These make two new top-level files and a folder "debt" beside "Debt"; each name must become
    // an entry of its own.
    for (const char* name : {"Case.txt", "case.txt", "Debt/DEBT0", "debt/debt0"}) {
        ASSERT_TRUE(WriteFile(Base + "/" + QString::fromUtf8(name), QByteArray("bytes of ") + name));
        Files[QString::fromUtf8(name)] = QByteArray("bytes of ") + name;
    }
    RefPtr<TFileZipper> zipper = MakeRef<TFileZipper>();
    ASSERT_TRUE(zipper->ZipFolder(Path("case.zip"), Base, false)) << zipper->LastError().toStdString();
    ASSERT_TRUE(RunTool("/usr/bin/python3", {"-m", "zipfile", "-e", Path("case.zip"), Path("by-python")}).Ok());
    EXPECT_EQ(TreeDiff(Tree(Path("by-python")), Files), "");
    QString error;
    ASSERT_TRUE(TFileUnzipper::UnzipToFolder(Path("case.zip"), Path("by-us"), &error)) << error.toStdString();
    EXPECT_EQ(TreeDiff(Tree(Path("by-us")), Files), "");
}

TEST_F(Zipper, ANameWithABackslashFailsTheRunAndNamesTheFile)
{
    const QString archive = Path("old.zip");
    ASSERT_TRUE(WriteFile(archive, "the old archive"));
    // On this platform backslashes are ordinary name characters, so this is a single file inside
    // Debt.
    const QString odd = Base + "/Debt/..\\..\\escape.txt";
    ASSERT_TRUE(WriteFile(odd, "a legal name here"));
    RefPtr<TFileZipper> zipper = MakeRef<TFileZipper>();
    EXPECT_FALSE(zipper->ZipFolder(archive, Base, false));
    // The message quotes the full on-disk path of the offending file.
    EXPECT_EQ(zipper->LastError(),
              "A file name holds '\\', which zip readers take for a folder separator: \"" + odd + "\"");
    EXPECT_EQ(ReadFile(archive), "the old archive");
    // Only Base1 and old.zip remain, so the failed run left no temporary file behind.
    EXPECT_EQ(testutil::Entries(FWork.path()), QStringList({"Base1", "old.zip"}));
}

TEST_F(Zipper, TemporaryFilesOfKilledRunsGoOnlyWhenNobodyHoldsThem)
{
    // Temporary names have the form ".<archive>.<a>-<b>-<c>.tmp".
    const auto path = [&](const char* name) { return Path(QString::fromUtf8(name)); };
    // Left by killed runs: today's archive and an older one.
    ASSERT_TRUE(WriteFile(path(".copy.zip.1a2b-0-deadbeef.tmp"), "half"));
    ASSERT_TRUE(WriteFile(path(".2024-03-14.zip.3c-7-1.tmp"), "half"));
    // Held by a run still going; not an archive's; not a temporary name.
    ASSERT_TRUE(WriteFile(path(".other.ZIP.1-2-3.tmp"), "in use"));
    // This and the next two are never candidates: one has a .txt archive name, one lacks the
    // leading dot, and one has a suffix after .tmp.
    ASSERT_TRUE(WriteFile(path(".notes.txt.1-2-3.tmp"), "not ours"));
    ASSERT_TRUE(WriteFile(path("copy.zip.1-2-3.tmp"), "not ours"));
    ASSERT_TRUE(WriteFile(path(".copy.zip.1-2-3.tmp.bak"), "not ours"));
    // THeldLock keeps a lock on the file until Release is called.
    THeldLock held(path(".other.ZIP.1-2-3.tmp"));
    ASSERT_TRUE(LockIsHeld(path(".other.ZIP.1-2-3.tmp")));

    RefPtr<TFileZipper> zipper = MakeRef<TFileZipper>();
    QStringList whileRunning;
    bool ownHeld = false;
    // At the first progress call, the run's own temporary file must exist and be locked.
    zipper->OnProgress = [&](const QString&, bool&, int, int index) {
        if (index != 0)
            return;
        whileRunning = testutil::Entries(FWork.path());
        for (const QString& name : whileRunning)
            if (name.startsWith(".copy.zip.") && name.endsWith(".tmp"))
                ownHeld = LockIsHeld(Path(name));
    };
    ASSERT_TRUE(zipper->ZipFolder(path("copy.zip"), Base, false)) << zipper->LastError().toStdString();
    EXPECT_TRUE(ownHeld) << whileRunning.join(' ').toStdString();
    const QStringList others = {".copy.zip.1-2-3.tmp.bak", ".notes.txt.1-2-3.tmp", "Base1", "copy.zip",
                                "copy.zip.1-2-3.tmp"};
    // After the first run only the two stale files are gone; the held file is still there among
    // the others.
    EXPECT_EQ(testutil::Entries(FWork.path()),
              QStringList({others[0], others[1], ".other.ZIP.1-2-3.tmp"}) + others.mid(2));

    // Once the lock is released, the next run removes that file too, leaving exactly others.
    held.Release();
    ASSERT_TRUE(zipper->ZipFolder(path("copy.zip"), Base, false));
    EXPECT_EQ(testutil::Entries(FWork.path()), others);
}
