#pragma once
// Milliseconds since start (a 32-bit counter that wraps) and the local time.

#include <cstdint>

// Milliseconds of the monotonic clock, truncated to 32 bits.
uint32_t TickCount();
// Ticks since the unit started; wraps with the 32-bit counter.
uint32_t MillisecondsSinceStart();

struct TSystemTime {
    uint16_t Year;
    uint16_t Month;      // 1..12
    uint16_t DayOfWeek;  // 0 = Sunday
    uint16_t Day;
    uint16_t Hour;
    uint16_t Minute;
    uint16_t Second;
    uint16_t Milliseconds;
};
TSystemTime GetLocalTimeNow();

// Tests replace the clock and the recorded start instead of waiting.
using TTickSource = uint32_t (*)();
TTickSource SetTickSource(TTickSource source);  // nullptr restores the real clock
void SetStartTick(uint32_t tick);
uint32_t StartTick();

void wpTimeUtils_Initialize(int argc, char** argv);
void wpTimeUtils_Finalize();
