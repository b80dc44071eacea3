/*
 * Tests the packed 16-bit DOS date and time, the cached TDosTimeConverter, and the mapping of DOS
 * attribute bits to item attributes. As the cases build them, a DOS date holds year-1980 in bits
 * 9-15, the month in bits 5-8 and the day in bits 0-4, while a DOS time holds the hour in bits
 * 11-15, the minute in bits 5-10 and seconds/2 in bits 0-4. Encoding clamps to the range the
 * format holds, and decoding refuses anything that is not a real calendar moment. The converter is
 * checked against the full conversion in several time zones.
 */
#include "wpArchUtils.h"

#include "../common/TestUtils.h"

#include <gtest/gtest.h>

namespace {

// Fields not set here, such as DayOfWeek, keep the values a default-constructed TLocalDateTime
// has.
TLocalDateTime Time(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    TLocalDateTime t;
    t.Year = uint16_t(y);
    t.Month = uint16_t(mo);
    t.Day = uint16_t(d);
    t.Hour = uint16_t(h);
    t.Minute = uint16_t(mi);
    t.Second = uint16_t(s);
    return t;
}

} // namespace

TEST(DosTime, EncodesAndClampsToWhatTheFormatHolds)
{
    struct TCase {
        TLocalDateTime In;
        uint16_t Date, Time;
    };
    // Worked row: 2024-03-15 13:45:31 gives date (44<<9)|(3<<5)|15 and time (13<<11)|(45<<5)|15,
    // the 31 seconds halved down to 15. Dates before 1980, the empty value and the impossible
    // 2023-02-29 all become 1980-01-01 00:00:00, and anything after 2107 becomes 2107-12-31
    // 23:59:58.
    const TCase cases[] = {
        {Time(2024, 3, 15, 13, 45, 31), uint16_t((44 << 9) | (3 << 5) | 15), uint16_t((13 << 11) | (45 << 5) | 15)},
        {Time(1980, 1, 1), uint16_t((1 << 5) | 1), 0},
        {Time(2107, 12, 31, 23, 59, 59), uint16_t((127 << 9) | (12 << 5) | 31), uint16_t((23 << 11) | (59 << 5) | 29)},
        // Out of range: clamped, never wrapped.
        {Time(1970, 1, 1, 3, 0, 0), uint16_t((1 << 5) | 1), 0},
        {Time(1979, 12, 31, 23, 59, 59), uint16_t((1 << 5) | 1), 0},
        {Time(2108, 1, 1), uint16_t((127 << 9) | (12 << 5) | 31), uint16_t((23 << 11) | (59 << 5) | 29)},
        {Time(9999, 6, 6), uint16_t((127 << 9) | (12 << 5) | 31), uint16_t((23 << 11) | (59 << 5) | 29)},
        {TLocalDateTime(), uint16_t((1 << 5) | 1), 0},
        {Time(2023, 2, 29), uint16_t((1 << 5) | 1), 0},
    };
    for (const TCase& c : cases) {
        // Both outputs start at 1, so a case that expects 0 proves the function wrote them.
        uint16_t date = 1, time = 1;
        SystemTimeToDos(c.In, date, time);
        EXPECT_EQ(date, c.Date) << c.In.Year << "-" << c.In.Month << "-" << c.In.Day;
        EXPECT_EQ(time, c.Time) << c.In.Year;
    }
}

TEST(DosTime, DecodesRealMomentsOnly)
{
    TLocalDateTime t;
    // The seconds field 29 means 58 seconds; 2024 is a leap year, so Feb 29 decodes and DayOfWeek
    // is filled in.
    ASSERT_TRUE(DosToSystemTime(uint16_t((44 << 9) | (2 << 5) | 29), uint16_t((23 << 11) | (59 << 5) | 29), t));
    EXPECT_EQ(t, ([] {
                  TLocalDateTime e = Time(2024, 2, 29, 23, 59, 58);
                  e.DayOfWeek = 4;  // a Thursday
                  return e;
              })());
    const TLocalDateTime untouched = t;
    // These are the zero date, month 1 with day 0, day 1 with month 0, Feb 29 of 2023, month 13
    // and April 31; hour 24 and minute 60 follow. After every failure t must still equal
    // untouched.
    const uint16_t badDates[] = {0, uint16_t(1 << 5), 1, uint16_t((43 << 9) | (2 << 5) | 29), uint16_t((13 << 5) | 1),
                                 uint16_t((4 << 5) | 31)};
    for (uint16_t d : badDates)
        EXPECT_FALSE(DosToSystemTime(d, 0, t)) << d;
    EXPECT_FALSE(DosToSystemTime(uint16_t((1 << 5) | 1), uint16_t(24 << 11), t));
    EXPECT_FALSE(DosToSystemTime(uint16_t((1 << 5) | 1), uint16_t(60 << 5), t));
    EXPECT_EQ(t, untouched);
}

TEST(DosTime, LocalTimeRoundTrip)
{
    const int64_t now = 1700000001;
    TLocalDateTime t;
    ASSERT_TRUE(TimeToLocalDateTime(now, 0, t));
    uint16_t date, time;
    SystemTimeToDos(t, date, time);
    TLocalDateTime back;
    ASSERT_TRUE(DosToSystemTime(date, time, back));
    int64_t seconds;
    int32_t nanoseconds;
    ASSERT_TRUE(LocalDateTimeToTime(back, seconds, nanoseconds));
    // DOS stores seconds in two-second steps, so the round trip loses exactly one second when the
    // local second is odd.
    EXPECT_EQ(seconds, now - t.Second % 2);  // DOS keeps even seconds
}

TEST(DosTime, TheConverterOfAnArchiveGivesWhatTheFullConversionGives)
{
    // Zones whose clocks change at midnight, by half an hour, or changed
    // their standard offset; every minute of a day on which the clocks
    // change, and a few times of every other day, each in a fresh converter
    // and in one that has seen the days around it.
    for (const char* zone : {"UTC", "Europe/Moscow", "Europe/Berlin", "America/Sao_Paulo", "Australia/Lord_Howe",
                             "America/New_York", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        testutil::TEnvGuard tz("TZ", zone);
        // shared lives across every day of a zone, so any state it keeps from earlier days is
        // tested, while fresh is made anew for each day.
        TDosTimeConverter shared;
        int changeDays = 0;
        for (const int year : {1996, 2011, 2014, 2024}) {
            for (int month = 1; month <= 12; ++month) {
                for (int day = 1; day <= 31; ++day) {
                    TLocalDateTime probe;
                    if (!DosToSystemTime(uint16_t(((year - 1980) << 9) | (month << 5) | day), 0, probe))
                        continue;
                    const uint16_t date = uint16_t(((year - 1980) << 9) | (month << 5) | day);
                    struct timespec first {}, lastOfDay {};
                    TLocalDateTime t = probe;
                    LocalDateTimeToTimespec(t, first);
                    t.Hour = 23, t.Minute = 59, t.Second = 58;
                    LocalDateTimeToTimespec(t, lastOfDay);
                    // A day with no clock change spans exactly 86398 seconds from 00:00:00 to
                    // 23:59:58; any other span marks a day on which the offset changed.
                    const bool change = lastOfDay.tv_sec - first.tv_sec != 86398;
                    changeDays += change;
                    TDosTimeConverter fresh;
                    // Ordinary days are sampled only on days divisible by 4, every 317 minutes;
                    // days with a change are checked minute by minute.
                    if (!change && day % 4 != 0)
                        continue;
                    for (int minute = 0; minute < 24 * 60; minute += change ? 1 : 317) {
                        for (const int second : {0, 58}) {
                            // second / 2 because the field counts two-second units; 58 is the last
                            // value a minute can hold.
                            const uint16_t time = uint16_t(((minute / 60) << 11) | ((minute % 60) << 5) | (second / 2));
                            ASSERT_TRUE(DosToSystemTime(date, time, t));
                            struct timespec want {}, got {}, again {};
                            ASSERT_TRUE(LocalDateTimeToTimespec(t, want));
                            ASSERT_TRUE(fresh.ToTimespec(date, time, got));
                            ASSERT_TRUE(shared.ToTimespec(date, time, again));
                            ASSERT_EQ(got.tv_sec, want.tv_sec) << year << '-' << month << '-' << day << ' ' << minute;
                            ASSERT_EQ(again.tv_sec, want.tv_sec) << year << '-' << month << '-' << day << ' ' << minute;
                            ASSERT_EQ(got.tv_nsec, 0);
                        }
                    }
                }
            }
        }
        // UTC and Asia/Kolkata have no change day in these years; every other zone must show one,
        // or the minute-by-minute checks would never have run.
        if (std::string(zone) != "UTC" && std::string(zone) != "Asia/Kolkata") {
            EXPECT_GT(changeDays, 0);
        }
    }
    // No real moment, no time.
    TDosTimeConverter converter;
    struct timespec t {};
    // Date 0 and hour 24 fail here just as they fail in DosToSystemTime.
    EXPECT_FALSE(converter.ToTimespec(0, 0, t));
    EXPECT_FALSE(converter.ToTimespec(uint16_t((1 << 5) | 1), uint16_t(24 << 11), t));
}

TEST(ArchAttributes, FiveBitsBothWays)
{
    // Bits 0x01, 0x02, 0x04, 0x10 and 0x20 together give all five attributes, and the five
    // attributes give back 0x37, which is the same five bits.
    EXPECT_EQ(ItemAttributesOfExternal(0x10 | 0x01 | 0x02 | 0x04 | 0x20), aiFolder | aiReadOnly | aiHidden | aiSystem | aiArchive);
    EXPECT_EQ(ExternalOfItemAttributes(aiFolder | aiReadOnly | aiHidden | aiSystem | aiArchive), 0x37u);
    // Unix mode bits and the marks that are not attributes stay out.
    EXPECT_EQ(ItemAttributesOfExternal(0x81A40000u), 0);
    EXPECT_EQ(ExternalOfItemAttributes(aiEncrypted | aiNew), 0u);
}
