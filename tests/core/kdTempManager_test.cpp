#include "kdTempManager.h"

#include "wpFileUtils.h"
#include "wpSystemFolders.h"

#include "ZipTestUtils.h"

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ziptest;

namespace {

// Each test gets its own temporary folder as $TMPDIR and a fresh manager.
class TempManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FBase.isValid());
        const char* old = std::getenv("TMPDIR");
        FHadTmp = old != nullptr;
        if (old)
            FOldTmp = old;
        ::chmod(QFile::encodeName(FBase.path()).constData(), 0700);
        Restart(FBase.path());
    }
    void TearDown() override
    {
        if (FHadTmp)
            ::setenv("TMPDIR", FOldTmp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        kdTempManager_finalize();
        kdTempManager_initialize(0, nullptr);
    }
    // As a new start of the program with this temporary folder.
    static void Restart(const QString& tmp)
    {
        ::setenv("TMPDIR", QFile::encodeName(tmp).constData(), 1);
        kdTempManager_finalize();
        kdTempManager_initialize(0, nullptr);
    }
    QString Root() const { return QStringLiteral("%1/Keldane-%2/KELDANE_TEMP_ROOT/").arg(FBase.path()).arg(::geteuid()); }

    // Runs body in a child process; the child ends with _exit, leaving
    // whatever it made behind as a crashed run would.
    static pid_t InChild(const std::function<void(int writeFd, int readFd)>& body, int& toChild, int& fromChild)
    {
        int up[2], down[2];
        EXPECT_EQ(::pipe(up), 0);
        EXPECT_EQ(::pipe(down), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            body(up[1], down[0]);
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        fromChild = up[0];
        toChild = down[1];
        return pid;
    }

    QTemporaryDir FBase;
    bool FHadTmp = false;
    std::string FOldTmp;
};

QString ReadLine(int fd)
{
    QByteArray line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return QString::fromUtf8(line);
}

} // namespace

TEST_F(TempManager, FoldersAreHeldByALockAndReleasedWithIt)
{
    const QString folder = CreateTempFolder(true);
    EXPECT_TRUE(folder.startsWith(Root())) << folder.toStdString();
    EXPECT_TRUE(folder.endsWith("]/"));
    EXPECT_EQ(folder.size(), Root().size() + 38 + 1);
    EXPECT_EQ(CreateTempFolder(false).size(), folder.size() - 1);

    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(Root()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    const QString lock = RemoveTrailingBackslash(folder) + ".lock";
    EXPECT_TRUE(LockIsHeld(lock));
    ASSERT_TRUE(WriteFile(folder + "inside/file", "x"));
    EXPECT_TRUE(ReleaseTempFolder(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_FALSE(ReleaseTempFolder(folder));          // not ours any more
    EXPECT_FALSE(ReleaseTempFolder(FBase.path()));    // never ours
    EXPECT_TRUE(QFileInfo::exists(FBase.path()));

    // Shutting down releases what is still held.
    const QString left = CreateTempFolder(false);
    kdTempManager_finalize();
    kdTempManager_initialize(0, nullptr);
    EXPECT_FALSE(QFileInfo::exists(left));
}

TEST_F(TempManager, ARootRemovedByACleanerIsMadeAgain)
{
    const QString first = CreateTempFolder(true);
    ASSERT_TRUE(DeleteFolderTree(QStringLiteral("%1/Keldane-%2").arg(FBase.path()).arg(::geteuid())));
    const QString folder = CreateTempFolder(true);
    ASSERT_TRUE(folder.startsWith(Root())) << folder.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(Root()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(ReleaseTempFolder(folder));
    ReleaseTempFolder(first);  // gone with the root
}

TEST_F(TempManager, StaleFoldersGoLiveOnesStay)
{
    int toChild = -1, fromChild = -1;
    // A run that crashed: its folder and lock are left, nobody holds the lock.
    const pid_t crashed = InChild(
        [](int up, int) {
            const QString f = CreateTempFolder(true);
            WriteFile(f + "data", "left over");
            const QByteArray line = f.toUtf8() + "\n";
            (void)!::write(up, line.constData(), size_t(line.size()));
        },
        toChild, fromChild);
    const QString stale = ReadLine(fromChild);
    ::waitpid(crashed, nullptr, 0);
    ::close(toChild);
    ::close(fromChild);
    ASSERT_TRUE(QFileInfo::exists(stale + "data"));

    // A second copy of the program, still running and holding its folder.
    const pid_t live = InChild(
        [](int up, int down) {
            const QString f = CreateTempFolder(true);
            const QByteArray line = f.toUtf8() + "\n";
            (void)!::write(up, line.constData(), size_t(line.size()));
            char c;
            (void)!::read(down, &c, 1);  // until the parent is done looking
        },
        toChild, fromChild);
    const QString held = ReadLine(fromChild);
    ASSERT_FALSE(held.isEmpty());

    Restart(FBase.path());
    GetTempRoot();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(RemoveTrailingBackslash(stale) + ".lock"));
    EXPECT_TRUE(QFileInfo::exists(held));
    EXPECT_TRUE(LockIsHeld(RemoveTrailingBackslash(held) + ".lock"));

    // Once that copy has gone without cleaning up, the next start removes it.
    (void)!::write(toChild, "x", 1);
    ::waitpid(live, nullptr, 0);
    ::close(toChild);
    ::close(fromChild);
    EXPECT_TRUE(QFileInfo::exists(held));
    Restart(FBase.path());
    GetTempRoot();
    EXPECT_FALSE(QFileInfo::exists(held));
}

TEST_F(TempManager, RootIsTheUsersOwnAndNeverALink)
{
    EXPECT_EQ(GetTempRoot(), Root());
    EXPECT_EQ(GetTempRoot(), GetUserTempFolder(true) + "KELDANE_TEMP_ROOT/");

    // A root that is a link to elsewhere is refused, and nothing is made there.
    QTemporaryDir other;
    QTemporaryDir trap;
    Restart(other.path());
    const QString planted = GetUserTempFolder(true) + "KELDANE_TEMP_ROOT";
    ASSERT_EQ(::symlink(QFile::encodeName(trap.path()).constData(), QFile::encodeName(planted).constData()), 0);
    TReportRecorder recorder;
    EXPECT_THROW(CreateTempFolder(true), EAbort);
    EXPECT_TRUE(recorder.Contains("VendorTemp Create Error: " + planted.toStdString()));
    EXPECT_TRUE(QDir(trap.path()).isEmpty());
}

TEST(WorkPaths, OnlyOurUnheldFilesAndFoldersAreRemoved)
{
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    ASSERT_TRUE(WriteFile(path("stale-file"), "left over"));
    ASSERT_TRUE(WriteFile(path("stale-folder/deep/file"), "left over"));
    ASSERT_TRUE(WriteFile(path("held-file"), "in use"));
    ASSERT_TRUE(WriteFile(path("held-folder/file"), "in use"));
    ASSERT_TRUE(WriteFile(path("other-file"), "not ours"));
    ASSERT_TRUE(WriteFile(path("elsewhere/precious"), "precious"));
    ASSERT_EQ(::symlink(QFile::encodeName(path("elsewhere")).constData(), QFile::encodeName(path("stale-link")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("stale-fifo")).constData(), 0600), 0);

    THeldLock heldFile(path("held-file"));
    THeldLock heldFolder(path("held-folder"));
    ASSERT_TRUE(LockIsHeld(path("held-file")));
    ASSERT_TRUE(LockIsHeld(path("held-folder")));

    const auto ours = [](const QString& name) { return !name.startsWith(u"other") && !name.startsWith(u"elsewhere"); };
    EXPECT_EQ(RemoveStaleWorkPaths(dir.path(), ours), 2);
    EXPECT_EQ(testutil::Entries(dir.path()),
              QStringList({"elsewhere", "held-file", "held-folder", "other-file", "stale-fifo", "stale-link"}));
    EXPECT_EQ(ReadFile(path("elsewhere/precious")), "precious");
    EXPECT_EQ(ReadFile(path("held-folder/file")), "in use");

    // Once their runs are over, they go too.
    heldFile.Release();
    heldFolder.Release();
    EXPECT_EQ(RemoveStaleWorkPaths(dir.path(), ours), 2);
    EXPECT_EQ(testutil::Entries(dir.path()), QStringList({"elsewhere", "other-file", "stale-fifo", "stale-link"}));

    // A lock taken on an entry that a cleaner removed meanwhile does not count.
    ASSERT_TRUE(WriteFile(path("new"), ""));
    const int fd = ::open(QFile::encodeName(path("new")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::unlink(QFile::encodeName(path("new")).constData()), 0);
    EXPECT_FALSE(LockWorkPath(fd, path("new")));
    ::close(fd);
}

// A folder this process itself holds through a descriptor it registered (the
// data-folder lock holds everything beside the bases) is no running work's:
// it goes, though a lock through a second descriptor of ours would fail. A
// hold of ours that is not registered (a running unpack's), and another
// process's, still keep theirs.
TEST(WorkPaths, OurOwnRegisteredHoldDoesNotStopTheCleanUp)
{
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    for (const char* name : {"held-by-lock", "held-by-unpack", "held-elsewhere"})
        ASSERT_TRUE(WriteFile(path(name) + "/file", "left over"));
    const auto lockedFd = [&](const char* name) {
        const int fd = ::open(QFile::encodeName(path(name)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_TRUE(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) << name;
        return fd;
    };
    const int lock = lockedFd("held-by-lock");
    const int unpack = lockedFd("held-by-unpack");
    THeldLock elsewhere(path("held-elsewhere"));
    ASSERT_TRUE(LockIsHeld(path("held-elsewhere")));
    AddOwnHold(lock);

    EXPECT_EQ(RemoveStaleWorkPaths(dir.path(), [](const QString&) { return true; }), 1);
    EXPECT_EQ(testutil::Entries(dir.path()), QStringList({"held-by-unpack", "held-elsewhere"}));

    ForgetOwnHold(lock);
    ::close(lock);
    ::close(unpack);
}
