#pragma once
// Unicode simple case folding (Unicode 6.3 data) for comparisons that ignore case.

#include <QString>

#include <cstdint>

// Folded code point (simple folding); code points without a mapping fold to themselves.
uint32_t FoldCodePoint(uint32_t cp);

// Folded comparison of two whole strings: < 0, 0, > 0.
int CompareFolded(const QString& a, const QString& b);
