/*
 * Implements the manual-reset event on a mutex plus a condition variable. Implements the
 * owner-death-tolerant recursive lock on a POSIX robust recursive mutex. The event's flag is read
 * and written only under FMutex, and waiters re-check it through a predicate. Spurious wakeups are
 * therefore harmless, and a SetEvent that comes before a wait is not lost.
 */
#include "wpThreads2.h"

#include "wpExceptions.h"

#include <cerrno>
#include <chrono>

bool TEvent::SetEvent()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FSignalled = true;
    }
    // Waiters are notified after the lock is released, so they do not wake only to block on it.
    // ResetEvent does not notify, since no waiter waits for a cleared flag.
    FCond.notify_all();
    return true;
}

bool TEvent::ResetEvent()
{
    std::lock_guard<std::mutex> lock(FMutex);
    FSignalled = false;
    return true;
}

bool TEvent::WaitFor(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> lock(FMutex);
    return FCond.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return FSignalled; });
}

bool TEvent::WaitForever()
{
    std::unique_lock<std::mutex> lock(FMutex);
    FCond.wait(lock, [this] { return FSignalled; });
    return true;
}

TSafeCriticalSection::TSafeCriticalSection()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    // Because the mutex is robust, a lock whose owner thread ended while holding it returns
    // EOWNERDEAD to the next locker instead of blocking forever.
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&FMutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

TSafeCriticalSection::~TSafeCriticalSection()
{
    pthread_mutex_destroy(&FMutex);
}

void TSafeCriticalSection::Enter()
{
    const int rc = pthread_mutex_lock(&FMutex);
    if (rc == 0)
        return;
    if (rc == EOWNERDEAD) {
        // The owner ended while holding it: we own it now.
        FAbandoned = true;
        // Marking the mutex consistent lets later lock and unlock calls work normally. FAbandoned
        // stays set so that Abandoned() keeps reporting it.
        pthread_mutex_consistent(&FMutex);
        return;
    }
    KD_ASSERT(false, "Error: TSafeCriticalSection.Enter");
}

void TSafeCriticalSection::Leave()
{
    pthread_mutex_unlock(&FMutex);
}
