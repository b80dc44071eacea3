/*
 * Keeps one process-wide pool of recursive mutexes, owned by unique_ptrs in a vector under FGuard,
 * along with a busy counter that lock users raise and lower. InitializeSysLock records the start
 * time and creates the pool. FinalizeSysLock waits up to LockShutdownTimeoutMs for the counter to
 * reach 0. If the wait succeeds, it destroys the mutexes and then the pool; if it times out, it
 * first abandons the mutexes and deletes only the pool. The interlocked counters and MonotonicMs
 * stand apart from the pool.
 */
#include "SysLock.h"

#include <sched.h>
#include <time.h>

#include <atomic>

namespace {

// The pool's array starts with this many entries and doubles when full.
constexpr size_t InitialHandleCapacity = 16;

TLockPool* GLockPool = nullptr;
uint32_t GStartTime = 0;

} // namespace

TLockPool::TLockPool()
{
    FHandles.reserve(InitialHandleCapacity);
}

TLockPool::~TLockPool() = default;

std::recursive_mutex* TLockPool::CreateLockMutex()
{
    std::lock_guard<std::mutex> guard(FGuard);
    // Pointers already handed out stay valid across this reserve, because only the unique_ptrs
    // move, not the mutexes they own.
    if (FHandles.size() == FHandles.capacity())
        FHandles.reserve(FHandles.capacity() ? FHandles.capacity() * 2 : InitialHandleCapacity);
    FHandles.push_back(std::make_unique<std::recursive_mutex>());
    return FHandles.back().get();
}

bool TLockPool::WaitForLockUsers(uint32_t timeoutMs)
{
    FClosing.store(true, std::memory_order_release);
    const uint32_t start = MonotonicMs();
    while (LockUsers() > 0) {
        ::sched_yield();
        // Unsigned subtraction keeps the elapsed time right across a wrap of the 32-bit clock. For
        // example, a start of 0xFFFFFF00 and a now of 0x100 give 0x200 ms.
        if (uint32_t(MonotonicMs() - start) > timeoutMs)
            return false;
    }
    std::lock_guard<std::mutex> guard(FGuard);
    while (!FHandles.empty())
        FHandles.pop_back();
    return true;
}

size_t TLockPool::Count() const
{
    std::lock_guard<std::mutex> guard(FGuard);
    return FHandles.size();
}

void TLockPool::Abandon()
{
    std::lock_guard<std::mutex> guard(FGuard);
    // release() gives up ownership without destroying anything, so the clear below frees only
    // empty unique_ptrs and the mutexes live on.
    for (auto& h : FHandles)
        (void)h.release();
    FHandles.clear();
}

TLockPool& LockPool()
{
    if (!GLockPool)
        GLockPool = new TLockPool;
    return *GLockPool;
}

std::recursive_mutex* CreateLockMutex()
{
    return LockPool().CreateLockMutex();
}

bool WaitForLockUsers(uint32_t timeoutMs)
{
    return LockPool().WaitForLockUsers(timeoutMs);
}

int32_t LockedIncrement(int32_t& target) noexcept
{
    return std::atomic_ref<int32_t>(target).fetch_add(1, std::memory_order_acq_rel) + 1;
}

int32_t LockedDecrement(int32_t& target) noexcept
{
    return std::atomic_ref<int32_t>(target).fetch_sub(1, std::memory_order_acq_rel) - 1;
}

int32_t LockedIncrement(std::atomic<int32_t>& target) noexcept
{
    return target.fetch_add(1, std::memory_order_acq_rel) + 1;
}

int32_t LockedDecrement(std::atomic<int32_t>& target) noexcept
{
    return target.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

int32_t CoInitialize(void*) noexcept
{
    return 0;
}

void CoUninitialize() noexcept {}

uint32_t MonotonicMs() noexcept
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds and nanoseconds are combined in 64 bits; the cast keeps the low 32 bits, so the
    // value wraps about every 49.7 days.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

uint32_t ProcessStartTime() noexcept
{
    return GStartTime;
}

void InitializeSysLock()
{
    CoInitialize(nullptr);
    GStartTime = MonotonicMs();
    LockPool();
}

void FinalizeSysLock()
{
    TLockPool* pool = GLockPool;
    // A missing pool counts as idle. The wait sets the pool's closing flag even when it then times
    // out.
    const bool idle = !pool || pool->WaitForLockUsers(LockShutdownTimeoutMs);
    CoUninitialize();
    if (!pool)
        return;
    // A thread still inside a lock may hold one of the mutexes: leave them be.
    if (!idle)
        pool->Abandon();
    // The global is cleared before the delete, so a later LockPool call builds a fresh pool
    // instead of returning the destroyed one.
    GLockPool = nullptr;
    delete pool;
}
