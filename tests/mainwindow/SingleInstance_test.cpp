// One copy of the program per user: the lock and the activation request in
// one process, then real copies of the start-up (the probe program) run side
// by side, and a lock held from outside by util-linux flock.

#include "SingleInstance.h"

#include "../common/TestUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using testutil::TEnvGuard;

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() : FRuntime("XDG_RUNTIME_DIR", Runtime())
    {
        // As the session makes it: the user's own, closed to others.
        QDir().mkpath(Runtime());
        QFile::setPermissions(Runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString Runtime() const { return FDir.path() + QStringLiteral("/run"); }
    QString Data(const char* copy) const { return FDir.path() + QStringLiteral("/data-") + QString::fromUtf8(copy); }

    static QString Name() { return QString::fromUtf16(SingleInstanceName); }

    // A copy of the start-up with its own data folder; the lock folder is shared.
    std::unique_ptr<QProcess> Start(const char* copy, const QStringList& args = {})
    {
        QDir().mkpath(Data(copy));
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime());
        env.insert(QStringLiteral("XDG_DATA_HOME"), Data(copy));
        env.insert(QStringLiteral("TMPDIR"), Data(copy));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(SINGLE_INSTANCE_PROBE), args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    // A copy of another session: its own runtime folder (none at all when
    // runtime is empty), the data folder of the copy named data.
    std::unique_ptr<QProcess> StartInSession(const char* data, const QString& runtime)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (!runtime.isEmpty()) {
            QDir().mkpath(runtime);
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        }
        const QString tmp = FDir.path() + QStringLiteral("/tmp-") + QFileInfo(runtime).fileName();
        QDir().mkpath(tmp);
        env.insert(QStringLiteral("XDG_DATA_HOME"), Data(data));
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(SINGLE_INSTANCE_PROBE), {});
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    static bool WaitForLine(QProcess& p, const QByteArray& line, int ms = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        QByteArray seen;
        while (clock.elapsed() < ms) {
            if (p.canReadLine() || p.waitForReadyRead(100)) {
                while (p.canReadLine()) {
                    seen = p.readLine().trimmed();
                    if (seen == line)
                        return true;
                }
            }
            if (p.state() == QProcess::NotRunning && !p.canReadLine())
                return false;
        }
        return false;
    }

    QTemporaryDir FDir;
    TEnvGuard FRuntime;
};

TEST_F(SingleInstanceTest, TheSecondHolderIsRefusedAndAsksTheFirst)
{
    const QString name = QStringLiteral("corvello-test-%1").arg(QCoreApplication::applicationPid());
    int asked = 0;
    auto first = std::make_unique<TSingleInstance>();
    ASSERT_TRUE(first->Acquire(name));
    EXPECT_TRUE(first->Held());
    first->SetActivationHandler([&] { ++asked; });
    EXPECT_TRUE(QFile::exists(TSingleInstance::LockPath(name)));
    EXPECT_TRUE(TSingleInstance::LockPath(name).startsWith(Runtime()));

    TSingleInstance second;
    EXPECT_FALSE(second.Acquire(name));
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(second.ActivateRunningCopy(2000));
    QTRY_COMPARE(asked, 1);

    // The lock dies with its holder; a socket left behind is taken over.
    first.reset();
    TSingleInstance third;
    ASSERT_TRUE(third.Acquire(name));
    third.SetActivationHandler([&] { ++asked; });
    TSingleInstance fourth;
    EXPECT_FALSE(fourth.Acquire(name));
    EXPECT_TRUE(fourth.ActivateRunningCopy(2000));
    QTRY_COMPARE(asked, 2);
}

TEST_F(SingleInstanceTest, AProgramItStartsDoesNotInheritTheLock)
{
    const QString name = QStringLiteral("corvello-child-%1").arg(QCoreApplication::applicationPid());
    auto holder = std::make_unique<TSingleInstance>();
    ASSERT_TRUE(holder->Acquire(name));
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    holder.reset();
    TSingleInstance next;
    EXPECT_TRUE(next.Acquire(name));  // the child still runs, without the lock
    child.kill();
    child.waitForFinished();
}

TEST_F(SingleInstanceTest, ASecondCopyRaisesTheFirstAndTouchesNoFile)
{
    auto first = Start("first");
    ASSERT_TRUE(WaitForLine(*first, "ready")) << first->readAllStandardError().toStdString();
    // The first copy did its start-up work.
    EXPECT_TRUE(QFile::exists(Data("first") + QStringLiteral("/Hestovar/pathbase.ini")));
    EXPECT_TRUE(QFile::exists(Data("first") + QStringLiteral("/Hestovar/path")));

    auto second = Start("second");
    ASSERT_TRUE(second->waitForFinished(15000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(second->readAllStandardOutput().trimmed(), QByteArray("second: raised the first"));
    EXPECT_TRUE(testutil::Entries(Data("second")).isEmpty()) << testutil::Entries(Data("second")).join(' ').toStdString();

    ASSERT_TRUE(WaitForLine(*first, "activated"));
    ASSERT_TRUE(first->waitForFinished(15000));
    EXPECT_EQ(first->exitCode(), 0);
    // The socket goes with its copy; nothing else was left in the lock folder.
    EXPECT_EQ(testutil::Entries(Runtime()), QStringList{Name() + ".lock"});
}

TEST_F(SingleInstanceTest, ALockHeldFromOutsideCountsAsARunningCopy)
{
    // util-linux flock holds the lock in a shell that then becomes sleep: the
    // process we start is the holder, and stopping it frees the lock.
    QProcess holder;
    holder.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 9>\"$1\"; flock -n 9 || exit 1; echo locked; exec sleep 30"),
                  QStringLiteral("sh"), Runtime() + QLatin1Char('/') + Name() + QStringLiteral(".lock")});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(WaitForLine(holder, "locked")) << holder.readAllStandardError().toStdString();

    auto copy = Start("second");
    ASSERT_TRUE(copy->waitForFinished(15000));
    EXPECT_EQ(copy->exitCode(), 0);
    EXPECT_EQ(copy->readAllStandardOutput().trimmed(), QByteArray("second: nobody answered"));
    EXPECT_TRUE(testutil::Entries(Data("second")).isEmpty()) << testutil::Entries(Data("second")).join(' ').toStdString();

    holder.kill();
    holder.waitForFinished();
    auto alone = Start("alone", {QStringLiteral("--exit-when-ready")});
    ASSERT_TRUE(alone->waitForFinished(15000));
    EXPECT_EQ(alone->exitCode(), 0);
    EXPECT_EQ(alone->readAllStandardOutput().trimmed(), QByteArray("ready"));
}

// The runtime lock tells copies of one session apart; a copy started with
// another runtime folder, or none, still finds the data folder held and
// leaves it alone, while the first copy goes on.
TEST_F(SingleInstanceTest, ACopyOfAnotherSessionFindsTheDataFolderHeld)
{
    auto first = Start("first");
    ASSERT_TRUE(WaitForLine(*first, "ready")) << first->readAllStandardError().toStdString();
    const auto files = [this] {
        QStringList all;
        QDirIterator it(Data("first"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            all << path + QLatin1Char(' ') + QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
        }
        all.sort();
        return all;
    };
    const QStringList before = files();
    for (const QString& runtime : {FDir.path() + QStringLiteral("/run-other"), QString()}) {
        SCOPED_TRACE(runtime.isEmpty() ? "no runtime folder" : "another runtime folder");
        auto second = StartInSession("first", runtime);
        ASSERT_TRUE(second->waitForFinished(15000));
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(second->readAllStandardOutput().trimmed(), QByteArray("second: data folder held"))
            << second->readAllStandardError().toStdString();
        EXPECT_EQ(files(), before);
    }
    EXPECT_EQ(first->state(), QProcess::Running);
    first->kill();
    first->waitForFinished();
}

} // namespace
