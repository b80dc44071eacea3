// The one-writer lock: two holders in one process stand for two copies of
// the program (flock tells open files apart, not processes).

#include "DataFolderLock.h"
#include "kdTempManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using TResult = TDataFolderLock::TResult;

bool Link(const QString& target, const QString& link)
{
    return QFile::link(target, link);
}

}  // namespace

// Two data folders that reach one BASE, or one base, through a link write the
// same tables: the second copy finds them held, whichever starts first.
TEST(DataFolderLock, WhatIsWrittenIsHeldByItsRealPath)
{
    QTemporaryDir dir;
    const QString first = dir.path() + QStringLiteral("/first");
    const QString second = dir.path() + QStringLiteral("/second");
    const QString third = dir.path() + QStringLiteral("/third");
    ASSERT_TRUE(QDir().mkpath(first + QStringLiteral("/BASE/Base1")));
    ASSERT_TRUE(QDir().mkpath(first + QStringLiteral("/BASE/Дом")));
    ASSERT_TRUE(QDir().mkpath(second));
    ASSERT_TRUE(QDir().mkpath(third + QStringLiteral("/BASE")));
    ASSERT_TRUE(Link(first + QStringLiteral("/BASE"), second + QStringLiteral("/BASE")));
    ASSERT_TRUE(Link(first + QStringLiteral("/BASE/Дом"), third + QStringLiteral("/BASE/Дом")));
    // A base reached twice from one folder is still one writer's.
    ASSERT_TRUE(Link(first + QStringLiteral("/BASE/Base1"), first + QStringLiteral("/BASE/Копия")));

    const struct {
        const char* What;
        QString Running;
        QString Starting;
    } cases[] = {
        {"BASE a link, the real one running", first, second},
        {"BASE a link, the linked one running", second, first},
        {"a base a link, the real one running", first, third},
        {"a base a link, the linked one running", third, first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TDataFolderLock running;
        ASSERT_EQ(running.Acquire(c.Running), TResult::Held);
        TDataFolderLock starting;
        EXPECT_EQ(starting.Acquire(c.Starting), TResult::Busy);
        EXPECT_FALSE(starting.Held());
        running.Release();
        EXPECT_EQ(starting.Acquire(c.Starting), TResult::Held);
        // Nothing of a refused attempt stays held.
        TDataFolderLock again;
        EXPECT_EQ(again.Acquire(c.Running), TResult::Busy);
    }

    // Folders that share nothing each have their writer.
    const QString other = dir.path() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other + QStringLiteral("/BASE/Base1")));
    TDataFolderLock a;
    TDataFolderLock b;
    EXPECT_EQ(a.Acquire(first), TResult::Held);
    EXPECT_EQ(b.Acquire(other), TResult::Held);
}

// What the lock held beside the bases is this program's own only while the
// lock lasts: once it is let go, a clean-up takes such a folder as anybody
// else's, and one another program now holds stays.
TEST(DataFolderLock, AFolderItHeldIsNoLongerItsOwnOnceReleased)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/data");
    const QString leftover = data + QStringLiteral("/BASE/.unpacking");
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/BASE/Base1")));
    ASSERT_TRUE(QDir().mkpath(leftover));
    const auto isLeftover = [](const QString& name) { return name == u".unpacking"; };
    for (const bool takenOver : {false, true}) {
        SCOPED_TRACE(takenOver ? "released after a take-over" : "released");
        {
            TDataFolderLock lock;
            ASSERT_EQ(lock.Acquire(data), TResult::Held);
            TDataFolderLock heir;
            if (takenOver)
                heir.TakeOver(lock);
        }
        // Another program's run holds it now, through a descriptor of its own.
        const int other = ::open(QFile::encodeName(leftover).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(RemoveStaleWorkPaths(data + QStringLiteral("/BASE"), isLeftover), 0);
        EXPECT_TRUE(QFileInfo(leftover).isDir());
        ::close(other);
    }
}
