/*
 * Converts between instants (seconds and nanoseconds since the epoch) and TLocalDateTime fields,
 * using localtime_r and mktime. The reverse direction tries mktime under both daylight-saving
 * guesses and keeps only guesses whose result reads back as the same fields.
 */
#include "kdDateTime.h"

#include <algorithm>

namespace {

// The year range a TLocalDateTime may hold.
constexpr int MinYear = 1601;
constexpr int MaxYear = 30827;

bool IsLeapYear(int year)
{
    // 2000 is a leap year, 1900 is not, 2024 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must already be 1..12, because it indexes the table directly.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

struct tm ToTm(const TLocalDateTime& local, int isDst)
{
    struct tm t = {};
    t.tm_year = local.Year - 1900;
    t.tm_mon = local.Month - 1;
    t.tm_mday = local.Day;
    t.tm_hour = local.Hour;
    t.tm_min = local.Minute;
    t.tm_sec = local.Second;
    t.tm_isdst = isDst;
    return t;
}

// mktime with a given daylight-saving guess; true only when the instant found
// really shows these fields on the local clock (mktime quietly moves a time
// that does not exist under that guess).
bool TryMakeTime(const TLocalDateTime& local, int isDst, time_t& result)
{
    struct tm t = ToTm(local, isDst);
    const time_t value = ::mktime(&t);
    struct tm back;
    // Reading the instant back exposes a time that mktime normalised away from the requested
    // fields.
    if (!::localtime_r(&value, &back))
        return false;
    if (back.tm_year != local.Year - 1900 || back.tm_mon != local.Month - 1 || back.tm_mday != local.Day ||
        back.tm_hour != local.Hour || back.tm_min != local.Minute || back.tm_sec != local.Second)
        return false;
    result = value;
    return true;
}

} // namespace

bool IsValidLocalDateTime(const TLocalDateTime& local)
{
    return local.Year >= MinYear && local.Year <= MaxYear && local.Month >= 1 && local.Month <= 12 &&
           local.Day >= 1 && local.Day <= DaysInMonth(local.Year, local.Month) && local.Hour < 24 &&
           local.Minute < 60 && local.Second < 60 && local.Milliseconds < 1000;
}

bool TimeToLocalDateTime(int64_t seconds, int32_t nanoseconds, TLocalDateTime& local)
{
    // Zeroed first, so a failure leaves an all-zero record.
    local = TLocalDateTime();
    const time_t value = time_t(seconds);
    struct tm t;
    if (!::localtime_r(&value, &t))
        return false;
    const int64_t year = int64_t(t.tm_year) + 1900;
    if (year < MinYear || year > MaxYear)
        return false;
    local.Year = uint16_t(year);
    local.Month = uint16_t(t.tm_mon + 1);
    local.DayOfWeek = uint16_t(t.tm_wday);
    local.Day = uint16_t(t.tm_mday);
    local.Hour = uint16_t(t.tm_hour);
    local.Minute = uint16_t(t.tm_min);
    local.Second = uint16_t(std::min(t.tm_sec, 59));  // a leap second shows as :59
    // Whole milliseconds, truncated: 999999999 ns gives 999, and a negative value gives 0.
    local.Milliseconds = uint16_t(std::clamp(nanoseconds / 1000000, 0, 999));
    return true;
}

bool TimespecToLocalDateTime(const struct timespec& time, TLocalDateTime& local)
{
    return TimeToLocalDateTime(int64_t(time.tv_sec), int32_t(time.tv_nsec), local);
}

bool LocalDateTimeToTime(const TLocalDateTime& local, int64_t& seconds, int32_t& nanoseconds)
{
    if (!IsValidLocalDateTime(local))
        return false;
    time_t summer = 0, winter = 0;
    // Both guesses succeed only in the repeated hour when clocks go back. There the summer instant
    // is the earlier one, which min picks.
    const bool hasSummer = TryMakeTime(local, 1, summer);
    const bool hasWinter = TryMakeTime(local, 0, winter);
    time_t value;
    if (hasSummer && hasWinter)
        value = std::min(summer, winter);
    else if (hasSummer)
        value = summer;
    else if (hasWinter)
        value = winter;
    else {
        // Inside the hour skipped when the clocks go forward: mktime's choice.
        struct tm t = ToTm(local, -1);
        value = ::mktime(&t);
    }
    seconds = int64_t(value);
    nanoseconds = int32_t(local.Milliseconds) * 1000000;
    return true;
}

bool LocalDateTimeToTimespec(const TLocalDateTime& local, struct timespec& time)
{
    int64_t seconds;
    int32_t nanoseconds;
    if (!LocalDateTimeToTime(local, seconds, nanoseconds))
        return false;
    time.tv_sec = time_t(seconds);
    time.tv_nsec = nanoseconds;
    return true;
}

TLocalDateTime LocalDateTimeNow()
{
    // If the year is out of range, the conversion leaves the record zeroed, and that zeroed record
    // is returned.
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    TLocalDateTime local;
    TimespecToLocalDateTime(now, local);
    return local;
}
