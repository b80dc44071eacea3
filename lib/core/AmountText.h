#pragma once
// Number and date texts of the tables, read and written by our own routines.
//
// Qt lets the C library's numeric locale follow the environment, so strtod,
// printf and friends would read and write a decimal comma under a Russian
// locale; nothing here goes through them. Binary-to-decimal conversion is
// exact (big-integer arithmetic over the 64-bit mantissa), so the same value
// always gives the same text on every machine.
//
// "extended" is long double (the x87 80-bit format on x86-64).

#include <QString>
#include <QStringView>

#include <cstdint>
#include <string>

// Result of ValExtended.
constexpr int ValOutOfRange = -1;

// The runtime's Val for floating-point texts, without its locale:
//   [+|-] digits [. [digits]] [(e|E) [+|-] digits]   or   [+|-] . digits [...]
// (at least one digit before the exponent; no blanks, no hexadecimal, no
// "inf" or "nan"). Returns 0 when the whole text converted; the 1-based
// position of the first character that does not fit (length + 1 when the
// text ends too early, 1 for an empty text); ValOutOfRange when the text is
// well formed but its value is beyond the extended range. value is 0 unless
// the result is 0. A value too small for the range reads as 0.
int ValExtended(QStringView text, long double& value);

// The decimal digits of |value|, rounded to `significant` (1..40) digits
// half to even on the exact binary value: value ~ 0.Digits x 10^Exponent.
// Zero gives all-zero digits and exponent 0. Not for NaN or infinity.
struct TDecimalDigits {
    std::string Digits;  // exactly `significant` characters '0'..'9'
    int Exponent = 0;
    bool Negative = false;
};
TDecimalDigits DecimalDigitsOf(long double value, int significant);

// Fixed notation with exactly `digits` decimals (clamped to 0..18), no
// thousands separators, the given decimal separator. The value is first taken
// to 18 significant digits (all an extended value holds), and that decimal
// text is then rounded half away from zero: 2.675 gives "2.68" although its
// binary value lies just below. A result that rounds to zero has no sign.
// Empty for NaN and infinity.
QString FormatFixed(long double value, int digits, QChar separator = u'.');

// The general float text (the runtime's FloatToStr): 15 significant digits
// (the 18-digit text rounded half away from zero), trailing zeros and a bare
// separator dropped, "," as the separator. Fixed notation while the value has
// at most 15 integer digits and is at least 0.00001 in size; otherwise
// "d,dddE[-]x" with the shortest exponent ("1,5E20", "1E-6"). Zero is "0",
// never "-0". Empty for NaN and infinity.
QString FormatGeneral(long double value, QChar separator = u',');

// The shortest text (FormatGeneral's layout, fixed notation up to as many
// integer digits as it has) of at most maxDigits (16..40) significant digits
// that reads back as exactly value; the maxDigits text when none does. A
// value read from a decimal text of at most 18 significant digits gives that
// decimal back. Empty for NaN and infinity.
QString ShortestAmountText(long double value, int maxDigits = 18);

// a + sign x b, computed exactly on the decimals the texts hold (read as the
// tables' number reader reads them: blanks around, "," or "."; a text that is
// no number counts as 0). The result is written as FormatGeneral writes it
// when it has at most 15 significant digits, otherwise with every digit in
// fixed notation. So an amount added and then taken away leaves the text as
// it was. Empty when the sum would need more than MaxExactDigits digits or
// lies beyond the extended range.
constexpr int MaxExactDigits = 80;
QString AddAmountTexts(QStringView a, QStringView b, int sign = 1);

// Dates: texts are always dd.MM.yyyy, whatever the environment's locale. A
// date is a day serial: days since 30.12.1899 (0 is that day).

// Reads d.M.yyyy: one or two digits of day and month, four of year, "." as
// separator, characters of code 32 or less around it ignored. False (serial
// 0) unless the text names a real day of the years 1..9999.
bool ParseDateText(QStringView text, double& serial);
// dd.MM.yyyy of the day holding serial (its fraction, a time, is ignored);
// empty when the serial lies outside the years 1..9999 or is not finite.
QString DateText(double serial);
// The serial of a calendar day; false when there is no such day in 1..9999.
bool EncodeDateSerial(int year, int month, int day, double& serial);
