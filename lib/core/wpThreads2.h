#pragma once
// The library's synchronisation objects.

#include "SysObj2.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

// Recursive, like the system's critical section.
class TCriticalSection : public TRefObject {
public:
    KD_CLASS(TCriticalSection)
    void Enter() { FMutex.lock(); }
    void Leave() { FMutex.unlock(); }

private:
    std::recursive_mutex FMutex;
};

// Manual-reset event, created not signalled.
class TEvent : public TRefObject {
public:
    KD_CLASS(TEvent)
    bool SetEvent();
    bool ResetEvent();
    // True only when the event is (or becomes) signalled within the time.
    bool WaitFor(uint32_t milliseconds);
    bool WaitForever();

private:
    std::mutex FMutex;
    std::condition_variable FCond;
    bool FSignalled = false;
};

class TInterlockedCounter : public TRefObject {
public:
    KD_CLASS(TInterlockedCounter)
    explicit TInterlockedCounter(int32_t value = 0) : FValue(value) {}
    int32_t Increment() { return FValue.fetch_add(1) + 1; }
    int32_t Value() const { return FValue.load(); }

private:
    std::atomic<int32_t> FValue;
};

// A recursive mutex that survives the death of its owner thread: entering an
// abandoned mutex succeeds and sets the abandoned flag.
class TSafeCriticalSection : public TRefObject {
public:
    KD_CLASS(TSafeCriticalSection)
    TSafeCriticalSection();
    void Enter();
    void Leave();
    bool Abandoned() const { return FAbandoned; }

protected:
    ~TSafeCriticalSection() override;

private:
    pthread_mutex_t FMutex;
    bool FAbandoned = false;
};
