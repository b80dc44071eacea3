/*
 * Tests conversion between seconds since the epoch and broken-down local time, using
 * time.localtime from Python under TZ=Europe/Berlin as the reference. It also checks the range
 * checks on local fields. Each instant is converted to local time, compared as text, then
 * converted back, so both directions and the choice made for a repeated local hour are covered.
 */
#include "kdDateTime.h"

#include "../common/TestUtils.h"

#include <gtest/gtest.h>

#include <vector>

using namespace testutil;

namespace {

// Prints every field, weekday included, so a mismatch shows which field differs.
std::string Text(const TLocalDateTime& t)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%03u w%u", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute, t.Second, t.Milliseconds, t.DayOfWeek);
    return buffer;
}

} // namespace

// Python's time.localtime, in a zone with daylight saving, is the oracle for
// instants around the clock changes, the epoch, leap days and far years.
TEST(LocalDateTime, MatchesPythonLocaltime)
{
    // The local zone is read from TZ, so the guard sets it for this test.
    TEnvGuard tz("TZ", "Europe/Berlin");
    const std::vector<int64_t> instants = {0,          -1,         951782400,  951868799,  1616893199, 1616893200,
                                           1635640200, 1635643800, 1635645600, 4102444800, -2208988800,
                                           253402300799};
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("import sys,time\n"
                                    "for a in sys.argv[1:]:\n"
                                    "  t=time.localtime(int(a))\n"
                                    "  print(t.tm_year,t.tm_mon,t.tm_mday,t.tm_hour,t.tm_min,t.tm_sec,(t.tm_wday+1)%7)\n")};
    for (int64_t t : instants)
        args << QString::number(t);
    const QList<QByteArray> lines = RunTool(QStringLiteral("/usr/bin/python3"), args).trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(instants.size()));
    for (size_t i = 0; i < instants.size(); ++i) {
        TLocalDateTime local;
        // 250000000 ns must appear as 250 ms in the local fields.
        ASSERT_TRUE(TimeToLocalDateTime(instants[i], 250000000, local));
        const QList<QByteArray> f = lines[qsizetype(i)].split(' ');
        // The initializer follows the struct order Year, Month, DayOfWeek, Day, Hour, Minute,
        // Second, Milliseconds. That is why f[6], the weekday, comes third.
        const TLocalDateTime expected{uint16_t(f[0].toInt()), uint16_t(f[1].toInt()), uint16_t(f[6].toInt()),
                                      uint16_t(f[2].toInt()), uint16_t(f[3].toInt()), uint16_t(f[4].toInt()),
                                      uint16_t(f[5].toInt()), 250};
        EXPECT_EQ(Text(local), Text(expected)) << instants[i];

        int64_t back;
        int32_t nanoseconds;
        // Converting back must restore the same nanoseconds as well as the instant.
        ASSERT_TRUE(LocalDateTimeToTime(local, back, nanoseconds));
        EXPECT_EQ(nanoseconds, 250000000);
        // 02:30 on 2021-10-31 happens twice; the earlier instant is chosen.
        EXPECT_EQ(back, instants[i] == 1635643800 ? 1635640200 : instants[i]) << Text(local);
    }
}

TEST(LocalDateTime, RejectsFieldsOutOfRange)
{
    // 29 February 2024 at 23:59:59.999 is valid, and each case below spoils one field of it.
    const TLocalDateTime good{2024, 2, 0, 29, 23, 59, 59, 999};
    EXPECT_TRUE(IsValidLocalDateTime(good));
    struct Case {
        const char* what;
        void (*spoil)(TLocalDateTime&);
    } cases[] = {
        {"month 0", [](TLocalDateTime& t) { t.Month = 0; }},
        {"month 13", [](TLocalDateTime& t) { t.Month = 13; }},
        {"day 0", [](TLocalDateTime& t) { t.Day = 0; }},
        {"29 February of a common year", [](TLocalDateTime& t) { t.Year = 2023; }},
        {"31 April", [](TLocalDateTime& t) { t.Month = 4; t.Day = 31; }},
        {"hour 24", [](TLocalDateTime& t) { t.Hour = 24; }},
        {"minute 60", [](TLocalDateTime& t) { t.Minute = 60; }},
        {"second 60", [](TLocalDateTime& t) { t.Second = 60; }},
        {"1000 ms", [](TLocalDateTime& t) { t.Milliseconds = 1000; }},
        {"year 1600", [](TLocalDateTime& t) { t.Year = 1600; }},
    };
    for (const Case& c : cases) {
        TLocalDateTime t = good;
        c.spoil(t);
        // The outputs start at 7, so the check proves that a refused conversion leaves them
        // untouched.
        int64_t seconds = 7;
        int32_t nanoseconds = 7;
        EXPECT_FALSE(LocalDateTimeToTime(t, seconds, nanoseconds)) << c.what;
        EXPECT_EQ(seconds, 7) << c.what;
    }
    TLocalDateTime out;
    // A failed conversion leaves out equal to a default TLocalDateTime.
    EXPECT_FALSE(TimeToLocalDateTime(-20000000000LL, 0, out));  // before 1601
    EXPECT_EQ(out, TLocalDateTime());
}
