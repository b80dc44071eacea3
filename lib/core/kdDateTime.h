#pragma once
// A date and time of the local clock, field by field, in the layout callers
// know from the Windows SYSTEMTIME: file details, archive item times and the
// clock all hand times over in it. The conversions use the process's time zone
// (TZ, else /etc/localtime).

#include <cstdint>
#include <ctime>

struct TLocalDateTime {
    uint16_t Year = 0;
    uint16_t Month = 0;         // 1..12
    uint16_t DayOfWeek = 0;     // 0 Sunday .. 6 Saturday
    uint16_t Day = 0;           // 1..31
    uint16_t Hour = 0;
    uint16_t Minute = 0;
    uint16_t Second = 0;
    uint16_t Milliseconds = 0;

    friend bool operator==(const TLocalDateTime&, const TLocalDateTime&) = default;
};
static_assert(sizeof(TLocalDateTime) == 16, "TLocalDateTime keeps the 16-byte layout");

// Seconds since 1970-01-01 UTC (plus nanoseconds) as local time. False, with
// the record zeroed, for an instant the calendar cannot show (year outside
// 1601..30827, the range of the Windows record).
bool TimeToLocalDateTime(int64_t seconds, int32_t nanoseconds, TLocalDateTime& local);
bool TimespecToLocalDateTime(const struct timespec& time, TLocalDateTime& local);

// The reverse. DayOfWeek is not read. False for a field out of range (month,
// day of that month, hour, minute, second, milliseconds, year 1601..30827).
// A local time that falls twice (the hour the clocks go back) gives the first
// of the two instants; one skipped when the clocks go forward is placed where
// mktime places it.
bool LocalDateTimeToTime(const TLocalDateTime& local, int64_t& seconds, int32_t& nanoseconds);
bool LocalDateTimeToTimespec(const TLocalDateTime& local, struct timespec& time);

// Whether the fields name a real calendar date and time of day.
bool IsValidLocalDateTime(const TLocalDateTime& local);

// The local clock now.
TLocalDateTime LocalDateTimeNow();
