#pragma once
// English month and day names (index 0 = January / Sunday).

extern const char* const LongMonthNames[12];
extern const char* const ShortMonthNames[12];
extern const char* const LongDayNames[7];
extern const char* const ShortDayNames[7];
