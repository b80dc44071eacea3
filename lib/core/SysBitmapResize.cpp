/*
 * Scales an A8R8G8B8 region bilinearly into another A8R8G8B8 bitmap. InterpolationEntries maps
 * each destination column or row to two neighbouring source indexes and a 16-bit fraction.
 * ResampleBilinear mixes each pixel through InterpolateARGB, first along the two source rows, then
 * between them.
 */
#include "SysBitmapResize.h"

#include "wpExceptions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Each of the four bytes moves from a toward b by fraction / 65536, truncated toward zero: from 0
// to 255 at 32768 gives 127, from 255 to 0 gives 128.
uint32_t InterpolateARGB(uint32_t a, uint32_t b, uint32_t fraction)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = int(a >> shift & 0xFF);
        const int cb = int(b >> shift & 0xFF);
        // int64: (b - a) x fraction reaches 255 x 65535 before the division.
        const int c = ca + int(int64_t(cb - ca) * fraction / 65536);
        out |= uint32_t(c & 0xFF) << shift;
    }
    return out;
}

uint32_t InterpolateARGB(const uint32_t* row, const TInterpolationEntry& entry)
{
    return InterpolateARGB(row[entry.A], row[entry.B], entry.Fraction);
}

void InterpolationEntries(int count, int first, int size, TInterpolationEntry* entries)
{
    const int last = first + size - 1;
    for (int i = 0; i < count; ++i) {
        // The first output lands on the first input and the last on the last: count 3 over size 5
        // gives positions 0, 2 and 4; a single output uses position 0.
        const double position = count > 1 ? double(i) * (size - 1) / (count - 1) : 0.0;
        const double whole = std::floor(position);
        TInterpolationEntry& e = entries[i];
        e.A = std::min(int(whole) + first, last);
        e.B = std::min(e.A + 1, last);
        // The half subtracted before rounding, with the clamp at 0, keeps a whole position at
        // fraction 0; position 1/3 gives 21845.
        e.Fraction = uint32_t(std::max<long long>(0, std::llrint((position - whole) * 65536.0 - 0.5)));
    }
}

void ResampleBilinear(TSysBitmap* destination, TSysBitmap* source, const TRect& destinationRect,
                      uint32_t background, const TRect& sourceRect)
{
    TPixelFormat* argb = GetPixelFormat("A8R8G8B8");
    KD_ASSERT(destination && source, "Assertion failure");
    KD_ASSERT(destination->Format() == argb && source->Format() == argb, "Unsupported PixelFormat");
    const TRect& d = destinationRect;
    const TRect s{std::max(sourceRect.Left, 0), std::max(sourceRect.Top, 0),
                  std::min(sourceRect.Right, source->Width()), std::min(sourceRect.Bottom, source->Height())};
    if (d.IsEmpty() || s.IsEmpty())
        return;
    // Entries span the whole unclipped destination rectangle, so clipping it to the bitmap below
    // does not shift the mapping.
    std::vector<TInterpolationEntry> cols(size_t(d.Width())), rows(size_t(d.Height()));
    InterpolationEntries(d.Width(), s.Left, s.Width(), cols.data());
    InterpolationEntries(d.Height(), s.Top, s.Height(), rows.data());

    const int x0 = std::max(d.Left, 0), x1 = std::min(d.Right, destination->Width());
    const int y0 = std::max(d.Top, 0), y1 = std::min(d.Bottom, destination->Height());
    if (x0 >= x1 || y0 >= y1)
        return;
    // The source rows as pixels (copied: rows need not be 4-byte aligned).
    std::vector<uint32_t> upper(size_t(source->Width())), lower(size_t(source->Width()));
    for (int y = y0; y < y1; ++y) {
        const TInterpolationEntry& r = rows[size_t(y - d.Top)];
        // Whole source rows are copied because the entries hold absolute source columns.
        std::memcpy(upper.data(), source->Row(r.A), upper.size() * 4);
        std::memcpy(lower.data(), source->Row(r.B), lower.size() * 4);
        uint8_t* out = destination->Row(y);
        for (int x = x0; x < x1; ++x) {
            const TInterpolationEntry& c = cols[size_t(x - d.Left)];
            uint32_t p = InterpolateARGB(InterpolateARGB(upper.data(), c), InterpolateARGB(lower.data(), c),
                                         r.Fraction);
            // A result whose top 8 bits (alpha) are zero is replaced by the background colour.
            if ((p >> 24) == 0)
                p = background;
            std::memcpy(out + size_t(x) * 4, &p, 4);
        }
    }
}
