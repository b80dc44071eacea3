#pragma once
// Accessors of 8-bit byte strings. Indices are 0-based.

#include <QByteArray>

#include <cstdint>

inline qsizetype ByteStringLength(const QByteArray& s) { return s.size(); }

// The byte at index; an index outside the string is an assertion.
uint8_t ByteStringAt(const QByteArray& s, qsizetype index);
