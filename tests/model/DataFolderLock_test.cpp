// The one-writer lock: two holders in one process stand for two copies of
// the program (flock tells open files apart, not processes).

#include "DataFolderLock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
