/*
 * Exercises the program launcher against real Linux processes, checking its effects through /proc
 * rather than through its own answers. OpenDescriptors and StateOf read a process's descriptor
 * folder and the state letter of its stat file, Find looks a pid up in a process snapshot, and
 * TStopGuard stops a started program if a test leaves early. Several tests poll in 5 ms steps, at
 * most 1000 times, for a process to reach a state.
 */
#include "winExec.h"

#include "../common/TestUtils.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace testutil;

namespace {

QString ProcFolder(TProcessId pid)
{
    return QStringLiteral("/proc/") + QString::number(pid);
}

QStringList OpenDescriptors(TProcessId pid)
{
    // Each entry is named by a descriptor number; QDir::System lets links to pipes, sockets and
    // devices be listed too, and sorting makes two listings comparable whatever the folder order.
    QStringList fds = QDir(ProcFolder(pid) + QStringLiteral("/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    fds.sort();
    return fds;
}

// 'R', 'S', 'Z'...; 0 when the process is gone.
char StateOf(TProcessId pid)
{
    const QByteArray stat = ReadText(ProcFolder(pid) + QStringLiteral("/stat"));
    // The name in parentheses may itself hold spaces or ')', so the last ')' is taken and the
    // state letter sits two characters after it: in "123 (sleep) S 1" the ')' is at 10 and the
    // letter at 12. A vanished process reads as empty, lastIndexOf gives -1 and 0 comes back.
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() ? stat[close + 2] : 0;
}

// The pointer points into the snapshot and is valid only while that vector lives.
const TProcessEntry* Find(const std::vector<TProcessEntry>& snapshot, TProcessId pid)
{
    for (const TProcessEntry& e : snapshot)
        if (e.ProcessID == pid)
            return &e;
    return nullptr;
}

// Kills a started program at the end of a test that failed half-way.
struct TStopGuard {
    // 0 means nothing to stop; a test that stops its program itself resets it so the destructor
    // does not stop it again.
    TProcessId Pid = 0;
    ~TStopGuard()
    {
        if (Pid > 0)
            StopProgram(Pid, 0);
    }
};

} // namespace

TEST(RunProgram, ShowCodesMapToTheStartupRecord)
{
    struct Case {
        int code;
        uint32_t flags;
        uint16_t show;
    } cases[] = {{0, 0, 0}, {1, STARTF_USESHOWWINDOW, SW_HIDE}, {2, STARTF_USESHOWWINDOW, SW_SHOWMAXIMIZED},
                 {3, STARTF_USESHOWWINDOW, SW_MINIMIZE}, {4, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        // Only codes 1 to 3 set STARTF_USESHOWWINDOW with a show value; 0 and the out-of-range 4
        // and -1 leave both fields at 0.
        const TStartupInfo info = StartupInfoForShowCode(c.code);
        EXPECT_EQ(info.Size, 68u);
        EXPECT_EQ(info.Flags, c.flags) << c.code;
        EXPECT_EQ(info.ShowWindow, c.show) << c.code;
    }
    // Every code starts the program the same way.
    for (int code : {0, 1, 4})
        EXPECT_TRUE(RunProgram(QStringLiteral("/bin/true"), true, code)) << code;
}

TEST(RunProgram, MissingProgramFailsAndLeavesNothingOpen)
{
    // Taken before any failed start, so a descriptor a failed attempt leaves open shows up as a
    // difference at the end.
    const QStringList before = OpenDescriptors(::getpid());
    QTemporaryDir dir;
    WriteText(dir.path() + QStringLiteral("/not-executable"), "#!/bin/sh\n");
    const QString cases[] = {
        QStringLiteral("/nonexistent/program"),
        dir.path() + QStringLiteral("/not-executable"),
        dir.path(),
        QStringLiteral("/bin/echo with blanks"),  // the whole line is the path, never split
        QString(),
    };
    for (const QString& program : cases) {
        // Preset to -7 to prove a failed start leaves the pid untouched.
        TProcessId pid = -7;
        EXPECT_FALSE(RunProgram(program, false, 1, &pid)) << program.toStdString();
        EXPECT_EQ(pid, -7);
    }
    EXPECT_EQ(StartProgram(QStringLiteral("/nonexistent/program")), 0);
    EXPECT_EQ(OpenDescriptors(::getpid()), before);
    EXPECT_EQ(ReapPrograms(), 0);
}

TEST(RunProgram, WaitReturnsAfterTheEndAndArgumentsPassUnchanged)
{
    QTemporaryDir dir;
    const QString out = dir.path() + QStringLiteral("/out");
    TProcessId pid = 0;
    // The shell gets the output path as $0 and the rest as "$@", and printf writes each argument
    // followed by '|'; reading back "a b|*|$HOME||" shows no splitting, globbing or expansion and
    // that the empty argument is kept. The 0.2 s sleep means the file exists only if the call
    // really waited.
    ASSERT_TRUE(RunProgram(QStringLiteral("/bin/sh"),
                           {QStringLiteral("-c"), QStringLiteral("sleep 0.2; printf '%s|' \"$@\" > \"$0\""), out,
                            QStringLiteral("a b"), QStringLiteral("*"), QStringLiteral("$HOME"), QString()},
                           true, 0, &pid));
    EXPECT_GT(pid, 0);
    EXPECT_EQ(ReadText(out), QByteArray("a b|*|$HOME||"));
    EXPECT_EQ(StateOf(pid), 0);  // reaped
    EXPECT_FALSE(IsProgramRunning(pid));
}

TEST(RunProgram, UnwaitedProgramIsReapedByTheWatch)
{
    TProcessId pid = 0;
    ASSERT_TRUE(RunProgram(QStringLiteral("/bin/true"), false, 1, &pid));
    for (int i = 0; i < 1000 && StateOf(pid) != 'Z'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(StateOf(pid), 'Z');  // ended, not yet reaped
    // Asking about an ended program reaps it: the zombie seen just before is gone afterwards.
    EXPECT_FALSE(IsProgramRunning(pid));
    EXPECT_EQ(StateOf(pid), 0);

    TProcessId a = 0, b = 0;
    ASSERT_TRUE(RunProgram(QStringLiteral("/bin/true"), false, 1, &a));
    ASSERT_TRUE(RunProgram(QStringLiteral("/bin/true"), false, 1, &b));
    int reaped = 0;
    for (int i = 0; i < 1000 && reaped < 2; ++i) {
        // ReapPrograms returns how many children one call reaped, so the counts are summed until
        // both have ended.
        reaped += ReapPrograms();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(reaped, 2);
    EXPECT_EQ(StateOf(a), 0);
    EXPECT_EQ(StateOf(b), 0);
}

TEST(RunProgram, ChildInheritsNoDescriptors)
{
    QTemporaryDir dir;
    // Opened the careless way, without O_CLOEXEC.
    const int leaky = ::open(N(dir.path() + QStringLiteral("/held")).constData(), O_CREAT | O_RDWR, 0600);
    // At least 3, so it is none of the standard streams the child keeps.
    ASSERT_GE(leaky, 3);
    TStopGuard guard;
    guard.Pid = StartProgram(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_GT(guard.Pid, 0);
    // Only the three standard streams reach the child, although the leaky descriptor is still open
    // here.
    EXPECT_EQ(OpenDescriptors(guard.Pid), (QStringList{"0", "1", "2"}));
    EXPECT_TRUE(IsProgramRunning(guard.Pid));
    ::close(leaky);
}

TEST(RunProgram, StartedProgramIsSeenAndStoppedByPid)
{
    TStopGuard guard;
    // The shell starts a helper and waits for it, as a program with its own
    // children would.
    ASSERT_TRUE(RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30 & wait")}, false,
                           1, &guard.Pid));
    const TProcessId pid = guard.Pid;
    TProcessId helper = 0;
    // The background sleep appears only once the shell has forked it, so snapshots are taken until
    // an entry named "sleep" with the shell as parent shows up; ExeFile holds the bare program
    // name.
    for (int i = 0; i < 1000 && helper == 0; ++i) {
        const std::vector<TProcessEntry> snapshot = CreateProcessSnapshot();
        const TProcessEntry* shell = Find(snapshot, pid);
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(shell->ParentProcessID, ::getpid());
        EXPECT_FALSE(shell->ExeFile.isEmpty());
        for (const TProcessEntry& e : snapshot)
            if (e.ParentProcessID == pid && e.ExeFile == u"sleep")
                helper = e.ProcessID;
        if (helper == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(helper, 0);
    const std::vector<TProcessEntry> snapshot = CreateProcessSnapshot();
    const TProcessEntry* self = Find(snapshot, ::getpid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->ParentProcessID, ::getppid());
    EXPECT_EQ(self->ExeFile, QStringLiteral("core_tests"));

    EXPECT_TRUE(IsProgramRunning(pid));
    // With a 500 ms grace time the shell ends and, as the next line shows, is already reaped when
    // the call returns.
    EXPECT_TRUE(StopProgram(pid, 500));
    guard.Pid = 0;
    EXPECT_EQ(StateOf(pid), 0);  // gone and reaped
    EXPECT_EQ(Find(CreateProcessSnapshot(), pid), nullptr);
    // The helper went with it (a zombie at most, until its new parent reaps it).
    for (int i = 0; i < 1000 && StateOf(helper) != 0 && StateOf(helper) != 'Z'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(StateOf(helper) == 0 || StateOf(helper) == 'Z');
    EXPECT_FALSE(IsProgramRunning(pid));
    // A second stop of the same pid fails, since it is no longer a running program of ours.
    EXPECT_FALSE(StopProgram(pid));
}

TEST(RunProgram, OnlyOwnProgramsCanBeStopped)
{
    // A process this library did not start, though it is our child too.
    QProcess other;
    other.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    const TProcessId pid = TProcessId(other.processId());
    // The process is alive (neither gone nor a zombie, as checked below), yet neither call treats
    // it as one of the library's programs.
    EXPECT_FALSE(StopProgram(pid, 0));
    EXPECT_FALSE(IsProgramRunning(pid));
    EXPECT_NE(StateOf(pid), 0);
    EXPECT_NE(StateOf(pid), 'Z');
    other.kill();
    other.waitForFinished();

    // A program that ignores SIGTERM is killed after the grace time.
    TStopGuard guard;
    ASSERT_TRUE(RunProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("trap '' TERM; sleep 30")},
                           false, 1, &guard.Pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the shell set its trap
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(StopProgram(guard.Pid, 200));
    // At least 200 ms elapsed, so the call waited out the grace time before forcing the end.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(StateOf(guard.Pid), 0);
    guard.Pid = 0;
}
