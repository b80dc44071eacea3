/*
 * Converts between DOS date and time words and the local date-time record, turns DOS stamps into
 * instants with a per-day zone offset cache, and maps item attribute flags to DOS attribute bits
 * and back. The calendar helpers in the anonymous namespace serve two purposes. They check that
 * fields name a real day, and they give a zone-free seconds count. TDosTimeConverter validates
 * through DosToSystemTime. Subtracting true instants from that seconds count gives each day's
 * offset.
 */
#include "wpArchUtils.h"

#include <climits>
#include <iterator>

namespace {

struct TAttributePair {
    uint16_t Item;
    uint32_t External;
};

// Both mapping functions walk this one table, so a pair added here works in both directions.
// aiEncrypted, aiNew and DosAttrReparsePoint have no pair.
constexpr TAttributePair AttributeTable[] = {
    {aiFolder, DosAttrDirectory},
    {aiReadOnly, DosAttrReadOnly},
    {aiHidden, DosAttrHidden},
    {aiSystem, DosAttrSystem},
    {aiArchive, DosAttrArchive},
};

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must already be 1..12. Leap years follow the Gregorian rule, so 1900 has 28 days in
    // February and 2000 has 29.
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

// 0 = Sunday (Sakamoto's method).
int DayOfWeek(int year, int month, int day)
{
    static constexpr int Offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        --year;
    // For 1970-01-01 the year becomes 1969, giving (1969 + 492 - 19 + 4 + 0 + 1) % 7 = 2447 % 7 =
    // 4, a Thursday.
    return (year + year / 4 - year / 100 + year / 400 + Offsets[month - 1] + day) % 7;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day)
{
    // Years are shifted to start in March so the leap day ends the year, and then split into
    // 400-year eras of 146097 days. For 1970-01-01: year 1969, era 4, yoe 369, doy 306, doe
    // 135080, and 4 x 146097 + 135080 - 719468 = 0.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The fields read as if they were UTC.
int64_t FieldSeconds(const TLocalDateTime& t)
{
    // Because the fields are read as UTC, this minus the true epoch seconds of the same local time
    // is the zone's offset.
    return DaysFromCivil(t.Year, t.Month, t.Day) * 86400 + t.Hour * 3600 + t.Minute * 60 + t.Second;
}

} // namespace

bool TDosTimeConverter::ToTimespec(uint16_t dosDate, uint16_t dosTime, struct timespec& time)
{
    TLocalDateTime t;
    if (!DosToSystemTime(dosDate, dosTime, t))
        return false;
    // The cache key is the DOS date alone, so every time on one day shares a single entry.
    auto it = FOffsets.find(dosDate);
    if (it == FOffsets.end()) {
        // The offset at the start, the middle and the end of the day: one
        // offset for all three means the clocks did not change that day.
        int64_t offset = Varies;
        // The last probe is 23:59:58, the latest time a DOS stamp can hold, because DOS seconds
        // are even.
        for (const uint16_t hms : {0, 12 * 3600, 23 * 3600 + 59 * 60 + 58}) {
            TLocalDateTime probe = t;
            probe.Hour = uint16_t(hms / 3600);
            probe.Minute = uint16_t(hms / 60 % 60);
            probe.Second = uint16_t(hms % 60);
            int64_t seconds;
            int32_t nanoseconds;
            // A probe that fails marks the day Varies, so each of its times later goes through the
            // full conversion.
            if (!LocalDateTimeToTime(probe, seconds, nanoseconds)) {
                offset = Varies;
                break;
            }
            // This is the offset in seconds east of UTC; a zone one hour ahead gives 3600.
            const int64_t here = FieldSeconds(probe) - seconds;
            // The midnight probe only sets the offset, and the other two must match it.
            if (hms != 0 && here != offset) {
                offset = Varies;
                break;
            }
            offset = here;
        }
        it = FOffsets.emplace(dosDate, offset).first;
    }
    if (it->second == Varies)
        return LocalDateTimeToTimespec(t, time);
    // With offset 3600, fields that read as 12:00 UTC give the instant 11:00 UTC.
    time.tv_sec = time_t(FieldSeconds(t) - it->second);
    time.tv_nsec = 0;
    return true;
}

void SystemTimeToDos(const TLocalDateTime& t, uint16_t& dosDate, uint16_t& dosTime)
{
    int year = t.Year, month = t.Month, day = t.Day;
    int hour = t.Hour, minute = t.Minute, second = t.Second;
    const bool valid = month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) && hour < 24 &&
                       minute < 60 && second < 60;
    // Fields that are not valid go to the earliest value even when their year is above 2107,
    // because validity is tested first.
    if (!valid || year < 1980) {
        year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    } else if (year > 2107) {
        // The year field has 7 bits, which gives years 0..127 from 1980 and so ends at 2107. 58 is
        // the largest even second.
        year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
    }
    dosDate = uint16_t(((year - 1980) << 9) | (month << 5) | day);
    // Odd seconds round down. Hour 14, minute 30, second 45 gives (14 << 11) | (30 << 5) | 22 =
    // 29654, which reads back as second 44.
    dosTime = uint16_t((hour << 11) | (minute << 5) | (second / 2));
}

bool DosToSystemTime(uint16_t dosDate, uint16_t dosTime, TLocalDateTime& t)
{
    // The bit fields can hold month 0 or 13..15, day 0, hour 24..31, minute 60..63 and second 60
    // or 62, so the check below is needed.
    const int year = 1980 + (dosDate >> 9);
    const int month = (dosDate >> 5) & 0x0F;
    const int day = dosDate & 0x1F;
    const int hour = dosTime >> 11;
    const int minute = (dosTime >> 5) & 0x3F;
    const int second = (dosTime & 0x1F) * 2;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    t.Year = uint16_t(year);
    t.Month = uint16_t(month);
    t.Day = uint16_t(day);
    t.DayOfWeek = uint16_t(DayOfWeek(year, month, day));
    t.Hour = uint16_t(hour);
    t.Minute = uint16_t(minute);
    t.Second = uint16_t(second);
    t.Milliseconds = 0;
    return true;
}

uint16_t ItemAttributesOfExternal(uint32_t external)
{
    uint16_t result = 0;
    // Each pair is tested on its own, so several bits map together and unknown bits add nothing.
    for (const TAttributePair& p : AttributeTable)
        if (external & p.External)
            result |= p.Item;
    return result;
}

uint32_t ExternalOfItemAttributes(uint16_t attributes)
{
    uint32_t result = 0;
    for (const TAttributePair& p : AttributeTable)
        if (attributes & p.Item)
            result |= p.External;
    return result;
}
