#pragma once
// Bilinear resampling of 32-bit ARGB bitmaps in 16.16 fixed point, with the
// corners of the source and destination rectangles aligned.

#include "SysBitmap.h"

// Where one destination column (or row) takes its pixels: indexes a and b,
// and how far from a towards b (16.16).
struct TInterpolationEntry {
    int A = 0;
    int B = 0;
    uint32_t Fraction = 0;
};

// Each of the four 8-bit channels of a moves towards b by
// ((b - a) x fraction) / 65536, the division rounding toward zero.
uint32_t InterpolateARGB(uint32_t a, uint32_t b, uint32_t fraction);
// The same between the entry's two pixels of a row.
uint32_t InterpolateARGB(const uint32_t* row, const TInterpolationEntry& entry);

// The entries of a destination range of count pixels over a source range
// that starts at first and holds size pixels: position i x (size - 1) /
// (count - 1) (0 for a single pixel), the index clamped to the last pixel,
// the fraction round(frac x 65536 - 0.5).
void InterpolationEntries(int count, int first, int size, TInterpolationEntry* entries);

// Both bitmaps must be "A8R8G8B8" ("Unsupported PixelFormat" otherwise). The
// source rectangle (cut to the source) is stretched over the destination
// rectangle; only the part of it inside the destination is written. A
// result whose alpha is 0 becomes the background colour (A8R8G8B8).
void ResampleBilinear(TSysBitmap* destination, TSysBitmap* source, const TRect& destinationRect,
                      uint32_t background, const TRect& sourceRect);
