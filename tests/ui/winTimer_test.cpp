// The library's timers on the application's window.
#include "winApplication.h"
#include "winTimer.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Handler side: counts ticks, keeps the timer of the last one and checks that each arrives as
// WM_TIMER.
struct TTicks {
    int Count = 0;
    TCustomTimer* Last = nullptr;
    void On(TCustomTimer* timer, TMessage& message)
    {
        ++Count;
        Last = timer;
        EXPECT_EQ(message.Msg, WM_TIMER);
    }
    // Binds On to this object as a timer event, so the TTicks must outlive any timer that holds
    // it.
    TTimerEvent H() { return TTimerEvent::Of<&TTicks::On>(this); }
};

class LibraryTimer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Initialize gives the application its window, which timers need, as the test without one
        // shows.
        app = new TKdApplication;
        app->Initialize();
        // CreateTimer makes TTimer objects through this factory; TearDown clears it before the
        // application is finalized.
        SetTimerFactory([]() -> TCustomTimer* { return new TTimer; });
    }
    void TearDown() override
    {
        SetTimerFactory(nullptr);
        app->Finalize();
        app->Release();
    }
    TKdApplication* app = nullptr;
};

TEST_F(LibraryTimer, ArmedOnlyWithIntervalEnabledAndHandler)
{
    RefPtr<TCustomTimer> timer = CreateTimer();
    auto* t = static_cast<TTimer*>(timer.get());
    EXPECT_FALSE(t->GetEnabled());
    EXPECT_EQ(t->GetInterval(), 1000u);
    TTicks ticks;
    t->SetEnabled(true);
    // A timer runs only when it is enabled, has a handler and has a nonzero interval; each setter
    // rechecks all three.
    EXPECT_FALSE(t->Running()) << "no handler yet";
    t->SetOnTimer(ticks.H());
    EXPECT_TRUE(t->Running());
    t->SetInterval(0);
    EXPECT_FALSE(t->Running());
}

TEST_F(LibraryTimer, ChangingTheIntervalWhileRunningRestartsIt)
{
    RefPtr<TCustomTimer> timer = CreateTimer();
    TTicks ticks;
    timer->SetOnTimer(ticks.H());
    timer->SetInterval(5000);
    timer->SetEnabled(true);
    QElapsedTimer clock;
    clock.start();
    // Set while running: three ticks well under 3000 ms show the 10 ms interval took over at once
    // instead of the 5000 ms one it started with.
    timer->SetInterval(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.Count >= 3; }, 3000));
    EXPECT_LT(clock.elapsed(), 3000) << "the 5000 ms interval did not stay in force";
    EXPECT_EQ(ticks.Last, timer.get());
    timer->SetEnabled(false);
    int seen = ticks.Count;
    // 60 ms is several 10 ms intervals, enough for a tick to show if the timer had kept going.
    QTest::qWait(60);
    EXPECT_EQ(ticks.Count, seen) << "disabled: no more ticks";
}

TEST_F(LibraryTimer, TwoTimersGetOnlyTheirOwnTicks)
{
    RefPtr<TCustomTimer> fast = CreateTimer();
    RefPtr<TCustomTimer> slow = CreateTimer();
    TTicks fastTicks, slowTicks;
    fast->SetOnTimer(fastTicks.H());
    slow->SetOnTimer(slowTicks.H());
    fast->SetInterval(5);
    slow->SetInterval(100000);
    fast->SetEnabled(true);
    slow->SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fastTicks.Count >= 5; }, 3000));
    // With a 100000 ms interval the slow timer cannot have fired, so any tick here would be one
    // meant for the fast timer.
    EXPECT_EQ(slowTicks.Count, 0);
    EXPECT_EQ(fastTicks.Last, fast.get());
    fast = nullptr;  // disposing disables it
    slow = nullptr;
}

TEST(LibraryTimerWithoutWindow, RaisesETimerError)
{
    auto* app = new TKdApplication;  // never initialised: no window
    auto timer = MakeRef<TTimer>();
    TTicks ticks;
    timer->SetOnTimer(ticks.H());
    // Enabling without the application's window throws and leaves the timer stopped.
    EXPECT_THROW(timer->SetEnabled(true), ETimerError);
    EXPECT_FALSE(timer->Running());
    // The handler refers to the local ticks, so it is cleared before the timer is released.
    timer->SetOnTimer(TTimerEvent());
    timer = nullptr;
    app->Finalize();
    app->Release();
}

} // namespace
