#pragma once
// Date, time and attribute helpers of the archive code: DOS dates and times
// as zip stores them (against the local date-time record of archive items),
// and the item attribute flags against the DOS attribute bits of a zip entry.

#include "kdDateTime.h"

#include <cstdint>
#include <ctime>
#include <unordered_map>

// DOS date: bits 0-4 day, 5-8 month, 9-15 year - 1980; DOS time: bits 0-4
// seconds / 2, 5-10 minute, 11-15 hour. Times outside what the format holds
// are clamped to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58 instead of
// wrapping (files from 1970 or far in the future are common here); a record
// that names no real moment (a zero record) gives the earliest.
void SystemTimeToDos(const TLocalDateTime& t, uint16_t& dosDate, uint16_t& dosTime);
// False, with t untouched, for a date or time that names no real moment
// (month or day 0, day 31 of a short month, hour 24...).
bool DosToSystemTime(uint16_t dosDate, uint16_t dosTime, TLocalDateTime& t);

// The DOS dates and times of one archive as instants, for the times of the
// files unpacked: what LocalDateTimeToTime gives, without its two mktime
// calls per time. The zone's offset is found once per day (three full
// conversions) and taken for every time of that day; only a day on which the
// clocks change converts each of its times in full. Not for several threads.
class TDosTimeConverter {
public:
    // False for a date or time that names no real moment.
    bool ToTimespec(uint16_t dosDate, uint16_t dosTime, struct timespec& time);

private:
    static constexpr int64_t Varies = INT64_MIN;
    std::unordered_map<uint16_t, int64_t> FOffsets;  // DOS date -> seconds east of UTC, or Varies
};

// Attribute flags of an archive item.
enum TArchItemAttribute : uint16_t {
    aiFolder = 0x0001,
    aiReadOnly = 0x0002,
    aiHidden = 0x0004,
    aiSystem = 0x0008,
    aiArchive = 0x0010,
    aiEncrypted = 0x0020,
    aiNew = 0x0200,
};

// DOS attribute bits of a zip entry's external attributes (low byte).
constexpr uint32_t DosAttrReadOnly = 0x01;
constexpr uint32_t DosAttrHidden = 0x02;
constexpr uint32_t DosAttrSystem = 0x04;
constexpr uint32_t DosAttrDirectory = 0x10;
constexpr uint32_t DosAttrArchive = 0x20;
constexpr uint32_t DosAttrReparsePoint = 0x400;

// Through one five-entry table in both directions; bits outside it are dropped.
uint16_t ItemAttributesOfExternal(uint32_t external);
uint32_t ExternalOfItemAttributes(uint16_t attributes);
