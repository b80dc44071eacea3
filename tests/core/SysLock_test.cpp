/*
 * Tests the atomic counters and the lock pool. LockedIncrement and LockedDecrement are checked on
 * plain and atomic integers under four threads. A TLockPool hands out recursive mutexes and closes
 * them once no user remains. WaitForLockUsers marks the pool as closing even when it gives up, and
 * the close completes once LeaveLockUse brings the user count to zero.
 */
#include "SysLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(SysLock, LockedIncrementAndDecrementAreAtomicAndReturnTheNewValue)
{
    int32_t plain = 5;
    EXPECT_EQ(LockedIncrement(plain), 6);
    EXPECT_EQ(LockedDecrement(plain), 5);
    std::atomic<int32_t> shared{0};
    EXPECT_EQ(LockedDecrement(shared), -1);
    EXPECT_EQ(LockedIncrement(shared), 0);

    int32_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                LockedIncrement(counter);
                LockedIncrement(shared);
                LockedDecrement(shared);
            }
        });
    for (std::thread& t : threads)
        t.join();
    // Four threads of 20000 increments each.
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(shared.load(), 0);
}

TEST(SysLock, PoolHandsOutRecursiveMutexesAndClosesThemWhenIdle)
{
    TLockPool pool;
    std::vector<std::recursive_mutex*> handles;
    for (int i = 0; i < 40; ++i)
        handles.push_back(pool.CreateLockMutex());
    EXPECT_EQ(pool.Count(), 40u);
    EXPECT_NE(handles[0], handles[39]);
    // Created unowned; recursive like a Windows mutex.
    EXPECT_TRUE(handles[0]->try_lock());
    EXPECT_TRUE(handles[0]->try_lock());
    handles[0]->unlock();
    handles[0]->unlock();

    EXPECT_FALSE(pool.Closing());
    EXPECT_TRUE(pool.WaitForLockUsers(LockShutdownTimeoutMs));
    EXPECT_TRUE(pool.Closing());
    EXPECT_EQ(pool.Count(), 0u);
}

TEST(SysLock, WaitForLockUsersGivesUpWhileBusyAndClosesOnceTheLastUserLeaves)
{
    TLockPool pool;
    pool.CreateLockMutex();
    pool.EnterLockUse();
    // One user is still inside, so the 10 ms wait fails but still marks the pool as closing.
    EXPECT_FALSE(pool.WaitForLockUsers(10));
    EXPECT_TRUE(pool.Closing());
    EXPECT_EQ(pool.Count(), 1u);  // nothing closed

    std::thread leaver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pool.LeaveLockUse();
    });
    // The other thread leaves after about 20 ms, well inside this wait.
    EXPECT_TRUE(pool.WaitForLockUsers(60000));
    leaver.join();
    EXPECT_EQ(pool.LockUsers(), 0);
    EXPECT_EQ(pool.Count(), 0u);
}

TEST(SysLock, ProcessPoolIsStartedWithTheUnit)
{
    // The process-wide pool is already running when the tests start.
    EXPECT_NE(CreateLockMutex(), nullptr);
    EXPECT_GT(LockPool().Count(), 0u);
    EXPECT_FALSE(LockPool().Closing());
}
