/*
 * Tests the bilinear resampling of A8R8G8B8 bitmaps. It covers the per-channel interpolation
 * between two pixels, the table of corner-aligned source positions, and the full resample. The
 * full resample is checked for clipping, for the background it gives transparent results, and
 * against an independent floating-point resample run in Python. ArgbBitmap builds the bitmaps and
 * At reads single pixels back as 32-bit values.
 */
#include "SysBitmapResize.h"

#include "FastDIB.h"
#include "wpExceptions.h"

#include "../common/TestUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

RefPtr<TSysBitmap> ArgbBitmap(int w, int h, const std::vector<uint32_t>& pixels = {})
{
    RefPtr<TBitmap> b = CreateBitmap(w, h, GetPixelFormat("A8R8G8B8"), nullptr, nullptr, &TSysBitmapClassRef);
    auto* s = static_cast<TSysBitmap*>(b.get());
    // With no pixels given, the bitmap is left as created; otherwise pixels holds w * h values,
    // row by row.
    for (int y = 0; y < h && !pixels.empty(); ++y)
        std::memcpy(s->Row(y), pixels.data() + y * w, size_t(w) * 4);
    return RefPtr<TSysBitmap>(s);
}

uint32_t At(TSysBitmap& b, int x, int y)
{
    uint32_t p;
    std::memcpy(&p, b.Row(y) + x * 4, 4);
    return p;
}

// Corner-aligned bilinear interpolation in floating point, written apart
// from the library (the mapping of scipy's map_coordinates, order 1): per
// destination pixel and channel, the value times 1000.
const char* const PythonBilinear = R"(
import sys, math
sw, sh, dw, dh = map(int, sys.stdin.readline().split())
px = [int(v, 16) for v in sys.stdin.readline().split()]
def axis(n, size):
    out = []
    for i in range(n):
        p = i * (size - 1) / (n - 1) if n > 1 else 0.0
        a = min(int(math.floor(p)), size - 1)
        out.append((a, min(a + 1, size - 1), p - math.floor(p)))
    return out
cols, rows = axis(dw, sw), axis(dh, sh)
res = []
for (y0, y1, fy) in rows:
    for (x0, x1, fx) in cols:
        for sh8 in (0, 8, 16, 24):
            c = lambda x, y: (px[y * sw + x] >> sh8) & 255
            top = c(x0, y0) * (1 - fx) + c(x1, y0) * fx
            bot = c(x0, y1) * (1 - fx) + c(x1, y1) * fx
            res.append(str(round((top * (1 - fy) + bot * fy) * 1000)))
print(" ".join(res))
)";

} // namespace

TEST(BitmapResize, InterpolateMovesEachChannelTowardZeroRounded)
{
    struct Case {
        uint32_t A, B, Fraction, Result;
    } cases[] = {
        {0x00000000, 0xFFFFFFFF, 32768, 0x7F7F7F7F},
        {0xFFFFFFFF, 0x00000000, 32768, 0x80808080},  // 255 - 127: the step rounds toward zero
        {0x10203040, 0x10203040, 40000, 0x10203040},
        {0x00000000, 0xFF00FF00, 0, 0x00000000},
        {0x000000FF, 0x00000000, 65535, 0x00000001},
        {0x01020304, 0x05060708, 49152, 0x04050607},
    };
    // Each channel moves from A toward B by (B - A) x Fraction / 65536, truncated toward zero: 255
    // toward 0 at 32768 gives 255 - 127 = 0x80, and 1 toward 5 at 49152 gives 1 + 3 = 4.
    for (const Case& c : cases)
        EXPECT_EQ(InterpolateARGB(c.A, c.B, c.Fraction), c.Result) << std::hex << c.A << " " << c.B;
    const uint32_t row[3] = {0, 0xFFFFFFFF, 0x80808080};
    // The row form reads row[A] and row[B]: 0xFF toward 0x80 by half is 255 - 63 = 0xC0 in every
    // channel.
    EXPECT_EQ(InterpolateARGB(row, TInterpolationEntry{1, 2, 32768}), 0xC0C0C0C0u);
}

TEST(BitmapResize, EntriesAlignTheCorners)
{
    TInterpolationEntry e[5];
    // Five destination pixels over source pixels 2 to 4 step by (3 - 1) / (5 - 1) = 0.5, so the
    // fraction alternates between 0 and 32768, and the last entry's B is clamped to 4.
    InterpolationEntries(5, 2, 3, e);
    const int expected[5][3] = {{2, 3, 0}, {2, 3, 32768}, {3, 4, 0}, {3, 4, 32768}, {4, 4, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(e[i].A, expected[i][0]) << i;
        EXPECT_EQ(e[i].B, expected[i][1]) << i;
        EXPECT_EQ(e[i].Fraction, uint32_t(expected[i][2])) << i;
    }
    // A single destination pixel samples the first source pixel only.
    InterpolationEntries(1, 7, 10, e);
    EXPECT_EQ(e[0].A, 7);
    EXPECT_EQ(e[0].Fraction, 0u);
}

TEST(BitmapResize, OnePixelWideRectangleSamplesColumnZero)
{
    auto src = ArgbBitmap(3, 1, {0xFF112233, 0xFF445566, 0xFF778899});
    auto dst = ArgbBitmap(1, 2);
    // A single destination column over a single source row means both destination pixels take
    // source pixel (0, 0).
    ResampleBilinear(dst.get(), src.get(), MakeRect(0, 0, 1, 2), 0, MakeRect(0, 0, 3, 1));
    EXPECT_EQ(At(*dst, 0, 0), 0xFF112233u);
    EXPECT_EQ(At(*dst, 0, 1), 0xFF112233u);
}

TEST(BitmapResize, TransparentResultsTakeTheBackground)
{
    auto src = ArgbBitmap(2, 1, {0x00FFFFFF, 0xFF000000});
    auto dst = ArgbBitmap(3, 1);
    // The three pixels sample positions 0, 0.5 and 1. At 0 the alpha is 0, so the background is
    // written. At 0.5, alpha 0 toward 255 gives 0x7F and each colour 255 toward 0 gives 0x80.
    ResampleBilinear(dst.get(), src.get(), MakeRect(0, 0, 3, 1), 0x00123456, MakeRect(0, 0, 2, 1));
    EXPECT_EQ(At(*dst, 0, 0), 0x00123456u);
    EXPECT_EQ(At(*dst, 1, 0), 0x7F808080u);
    EXPECT_EQ(At(*dst, 2, 0), 0xFF000000u);
}

// Only the part of the rectangle inside the destination is written, with
// the positions of the whole rectangle.
TEST(BitmapResize, DestinationRectangleIsClippedNotRescaled)
{
    auto src = ArgbBitmap(3, 1, {0xFF000000, 0xFF000080, 0xFF0000FE});
    auto dst = ArgbBitmap(2, 1, {0x11111111, 0x11111111});
    // The rectangle runs from -1 to 4: five columns over three source pixels, so each column steps
    // half a pixel, and only columns 1 and 2 land in the two-pixel destination.
    ResampleBilinear(dst.get(), src.get(), MakeRect(-1, 0, 4, 1), 0, MakeRect(0, 0, 3, 1));
    // Columns 1 and 2 of the 5-wide rectangle: positions 0.5 and 1.
    EXPECT_EQ(At(*dst, 0, 0), 0xFF000040u);
    EXPECT_EQ(At(*dst, 1, 0), 0xFF000080u);

    TReportRecorder rec;
    // An R8G8B8 destination is refused with EAbort and a report.
    RefPtr<TBitmap> rgb = CreateBitmap(2, 2, GetPixelFormat("R8G8B8"), nullptr, nullptr, &TSysBitmapClassRef);
    EXPECT_THROW(ResampleBilinear(static_cast<TSysBitmap*>(rgb.get()), src.get(), MakeRect(0, 0, 2, 2), 0,
                                  MakeRect(0, 0, 3, 1)),
                 EAbort);
    EXPECT_TRUE(rec.Contains("Unsupported PixelFormat"));
}

// Against a floating-point bilinear resample computed by Python: the 16.16
// fractions and the two truncating steps stay within 2 of it.
TEST(BitmapResize, AgreesWithAnIndependentBilinearResample)
{
    const int sw = 7, sh = 5;
    std::vector<uint32_t> pixels;
    uint32_t seed = 12345;
    for (int i = 0; i < sw * sh; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Forcing alpha to at least 1 keeps every result off the background path, which the Python
        // model has no notion of.
        pixels.push_back(seed | 0x01000000u);  // no alpha 0: no background here
    }
    auto src = ArgbBitmap(sw, sh, pixels);
    struct Size {
        int W, H;
    } sizes[] = {{11, 4}, {3, 2}, {7, 5}, {20, 13}};
    for (const Size& d : sizes) {
        SCOPED_TRACE(testing::Message() << d.W << "x" << d.H);
        QByteArray input = QByteArray::number(sw) + " " + QByteArray::number(sh) + " " + QByteArray::number(d.W) +
                           " " + QByteArray::number(d.H) + "\n";
        for (uint32_t p : pixels)
            input += QByteArray::number(p, 16) + " ";
        // The reference gives four values per pixel in the order of the shifts 0, 8, 16 and 24,
        // and the loop below reads our channels with the same shifts.
        const QList<QByteArray> reference = testutil::RunPython(PythonBilinear, input + "\n").simplified().split(' ');
        ASSERT_EQ(reference.size(), d.W * d.H * 4) << "python3 failed";
        auto dst = ArgbBitmap(d.W, d.H);
        ResampleBilinear(dst.get(), src.get(), MakeRect(0, 0, d.W, d.H), 0, MakeRect(0, 0, sw, sh));
        int worst = 0;
        for (int y = 0; y < d.H; ++y)
            for (int x = 0; x < d.W; ++x)
                for (int c = 0; c < 4; ++c) {
                    const int ref = reference[(y * d.W + x) * 4 + c].toInt();
                    const int ours = int(At(*dst, x, y) >> (8 * c) & 0xFF) * 1000;
                    worst = std::max(worst, std::abs(ours - ref));
                }
        // 2000 is two levels, since the reference holds values times 1000.
        EXPECT_LE(worst, 2000);
        if (d.W == sw && d.H == sh) {
            // With equal sizes, every position is a whole source index with fraction 0.
            EXPECT_EQ(worst, 0);  // the same grid: the source itself
        }
    }
}
