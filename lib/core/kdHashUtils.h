#pragma once
// The string hash of the hash lists and ini sections, and hexadecimal and GUID parsing.
// Indices are 0-based.

#include "wpTypes.h"

#include <QString>

#include <cstdint>

// h := h * 16 + (unit and 0xFF) per UTF-16 unit, folding the top nibble back
// into bits 4..7 whenever h reaches 2^28. The result is below 2^28.
uint32_t HashWide(const QString& key);
// HashWide(key) mod n; n must be positive.
uint32_t HashWideModulo(const QString& key, uint32_t n);

// Reads text[start, start + count) as hexadecimal digits ("0"-"9", "A"-"F",
// "a"-"f"). False, with value untouched, when the range leaves the text, when
// a character is no digit, or when count exceeds the digits the result holds
// (8, 4 or 2).
bool ParseHexDigits(const QString& text, qsizetype start, qsizetype count, uint32_t& value);
bool ParseHexDigits(const QString& text, qsizetype start, qsizetype count, uint16_t& value);
bool ParseHexDigits(const QString& text, qsizetype start, qsizetype count, uint8_t& value);

// Parses the 38-character form GuidToWide writes (digits of either case).
// False, with guid untouched, on any deviation.
bool ParseGuidText(const QString& text, TGuid& guid);
