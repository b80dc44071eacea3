#pragma once
// Process-wide lock pool, interlocked counters, COM start/stop (nothing to do
// here) and the process start time.
//
// The pool owns every mutex it hands out; WaitForLockUsers closes them at
// shut-down, once no thread is inside a library lock any more.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TLockPool {
public:
    TLockPool();
    ~TLockPool();
    TLockPool(const TLockPool&) = delete;
    TLockPool& operator=(const TLockPool&) = delete;

    // A new unnamed, unowned mutex registered in the pool.
    std::recursive_mutex* CreateLockMutex();

    // The busy counter: threads holding library locks.
    void EnterLockUse() noexcept { FBusy.fetch_add(1, std::memory_order_acq_rel); }
    void LeaveLockUse() noexcept { FBusy.fetch_sub(1, std::memory_order_acq_rel); }
    int32_t LockUsers() const noexcept { return FBusy.load(std::memory_order_acquire); }

    // Sets the closing flag and waits, yielding, while the busy counter is
    // above 0. More than timeoutMs since the start of the wait: gives up and
    // returns false with nothing closed. Otherwise closes every mutex from the
    // last to the first, empties the pool and returns true.
    bool WaitForLockUsers(uint32_t timeoutMs);
    bool Closing() const noexcept { return FClosing.load(std::memory_order_acquire); }

    size_t Count() const;

    // Forgets the mutexes without closing them: for a shut-down whose wait
    // failed, when a thread may still hold one.
    void Abandon();

private:
    mutable std::mutex FGuard;
    std::vector<std::unique_ptr<std::recursive_mutex>> FHandles;
    std::atomic<int32_t> FBusy{0};
    std::atomic<bool> FClosing{false};
};

// The process's pool (made at start-up; made on first use before that).
TLockPool& LockPool();
std::recursive_mutex* CreateLockMutex();
bool WaitForLockUsers(uint32_t timeoutMs);

// The time-out of the shut-down wait.
constexpr uint32_t LockShutdownTimeoutMs = 5000;

// Interlocked; return the new value.
int32_t LockedIncrement(int32_t& target) noexcept;
int32_t LockedDecrement(int32_t& target) noexcept;
int32_t LockedIncrement(std::atomic<int32_t>& target) noexcept;
int32_t LockedDecrement(std::atomic<int32_t>& target) noexcept;

// COM has no counterpart here; both succeed and do nothing (0 is S_OK).
int32_t CoInitialize(void* reserved = nullptr) noexcept;
void CoUninitialize() noexcept;

// Milliseconds of the monotonic clock, wrapping like a 32-bit tick count.
uint32_t MonotonicMs() noexcept;
// MonotonicMs() at the unit's start-up.
uint32_t ProcessStartTime() noexcept;

// Start-up and shut-down of the unit.
void InitializeSysLock();
void FinalizeSysLock();
