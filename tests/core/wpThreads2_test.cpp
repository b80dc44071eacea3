/*
 * Tests the event and critical-section wrappers across a second std::thread, and the millisecond
 * counter measured from the start tick. It also tests the line format of TLog. The tick-based
 * tests swap in FakeTicks through SetTickSource, set the time by assigning GFakeTicks, and restore
 * the saved source at the end.
 */
#include "kdLog.h"
#include "wpThreads2.h"
#include "wpTimeUtils.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <thread>

TEST(TEvent, ManualResetStaysSignalledUntilReset)
{
    RefPtr<TEvent> ev = MakeRef<TEvent>();
    // WaitFor(0) polls without blocking. After SetEvent the event stays set across repeated waits
    // until ResetEvent clears it.
    EXPECT_FALSE(ev->WaitFor(0));
    std::thread t([&] { ev->SetEvent(); });
    EXPECT_TRUE(ev->WaitFor(10000));
    t.join();
    EXPECT_TRUE(ev->WaitFor(0));
    EXPECT_TRUE(ev->WaitFor(0));
    ev->ResetEvent();
    EXPECT_FALSE(ev->WaitFor(1));
}

TEST(TSafeCriticalSection, EnteringAfterTheOwnerDiedIsAbandonedButSucceeds)
{
    RefPtr<TSafeCriticalSection> cs = MakeRef<TSafeCriticalSection>();
    cs->Enter();
    cs->Enter();  // recursive
    cs->Leave();
    cs->Leave();
    EXPECT_FALSE(cs->Abandoned());

    // The thread ends while still holding the section. The next Enter from this thread still
    // succeeds, and only then does Abandoned report true.
    std::thread owner([&] { cs->Enter(); });  // ends while holding it
    owner.join();
    cs->Enter();
    EXPECT_TRUE(cs->Abandoned());
    cs->Leave();
}

namespace {
uint32_t GFakeTicks = 0;
uint32_t FakeTicks() { return GFakeTicks; }
} // namespace

TEST(wpTimeUtils, MillisecondsSinceStartWrapsWithTheCounter)
{
    const uint32_t savedStart = StartTick();
    TTickSource saved = SetTickSource(&FakeTicks);
    // With start 0xFFFFFF00 and now 0x100, unsigned subtraction modulo 2^32 gives 0x100 + 0x100 =
    // 0x200: 256 ticks before the wrap and 256 after.
    SetStartTick(0xFFFFFF00u);
    GFakeTicks = 0x00000100u;  // the counter wrapped past 2^32
    EXPECT_EQ(MillisecondsSinceStart(), 0x200u);
    SetTickSource(saved);
    SetStartTick(savedStart);
}

TEST(TLog, StampsAndPrefix)
{
    TTickSource saved = SetTickSource(&FakeTicks);
    GFakeTicks = 5000000;
    // base is read with the fake clock at 5000000. After the clock moves on by 1500, the timed
    // line must carry base + 1500 in brackets after the prefix.
    const uint32_t base = LogMilliseconds();

    RefPtr<TLog> log = MakeRef<TLog>();
    QStringList lines;
    log->Output = [&](TLog* sender, const QString& line) {
        EXPECT_EQ(sender, log.get());
        lines << line;
    };
    log->Prefix = QStringLiteral("P:");
    log->Write(QStringLiteral("plain"));
    log->ShowTime = true;
    GFakeTicks += 1500;
    log->Write(QStringLiteral("timed"));
    log->ShowTime = false;
    log->ShowThread = true;
    log->Write(QStringLiteral("thread"));

    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("P:plain"));
    EXPECT_EQ(lines[1], QStringLiteral("P:[%1] timed").arg(base + 1500));
    // The thread stamp is '#' followed by at least four uppercase hex digits, placed between the
    // prefix and the text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^P:#[0-9A-F]{4,} thread$")).match(lines[2]).hasMatch()) << lines[2].toStdString();

    SetTickSource(saved);
}
