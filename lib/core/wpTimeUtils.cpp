/*
 * Provides a 32-bit millisecond tick from a replaceable source, and the local time broken into
 * fields. TickCount reads through GTickSource, which tests swap with SetTickSource.
 * MillisecondsSinceStart subtracts GStartTick, which wpTimeUtils_Initialize records or
 * SetStartTick sets directly.
 */
#include "wpTimeUtils.h"

#include <ctime>

namespace {

uint32_t RealTickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The sum is computed in 64 bits and then truncated, so the tick wraps every 2^32 ms, about
    // 49.7 days.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

TTickSource GTickSource = &RealTickCount;
uint32_t GStartTick = 0;

} // namespace

uint32_t TickCount()
{
    return GTickSource();
}

uint32_t MillisecondsSinceStart()
{
    // With start 0xFFFFFFF0 and now 0x10, the unsigned difference is 0x20, which is 32 ms counted
    // across the wrap.
    return TickCount() - GStartTick;  // unsigned: wraps like the counter
}

TSystemTime GetLocalTimeNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    const time_t secs = ts.tv_sec;
    localtime_r(&secs, &local);
    TSystemTime t{};
    t.Year = uint16_t(local.tm_year + 1900);
    t.Month = uint16_t(local.tm_mon + 1);
    t.DayOfWeek = uint16_t(local.tm_wday);
    t.Day = uint16_t(local.tm_mday);
    t.Hour = uint16_t(local.tm_hour);
    t.Minute = uint16_t(local.tm_min);
    // A leap second, where tm_sec is 60, is clamped to 59.
    t.Second = uint16_t(local.tm_sec > 59 ? 59 : local.tm_sec);
    t.Milliseconds = uint16_t(ts.tv_nsec / 1000000);
    return t;
}

TTickSource SetTickSource(TTickSource source)
{
    TTickSource previous = GTickSource;
    GTickSource = source ? source : &RealTickCount;
    return previous;
}

void SetStartTick(uint32_t tick)
{
    GStartTick = tick;
}

uint32_t StartTick()
{
    return GStartTick;
}

void wpTimeUtils_Initialize(int, char**)
{
    GStartTick = TickCount();
}

void wpTimeUtils_Finalize() {}
