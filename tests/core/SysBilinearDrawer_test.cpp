#include "SysBilinearDrawer.h"

#include "FastDIB.h"
#include "wpExceptions.h"

#include "../common/TestUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A source of w x h pixels of the format, byte i of pixel (x, y) from seed.
RefPtr<TSysBitmap> Source(int w, int h, const char* format, uint32_t seed = 7)
{
    RefPtr<TBitmap> b = CreateBitmap(w, h, GetPixelFormat(format), nullptr, nullptr, &TSysBitmapClassRef);
    auto* s = static_cast<TSysBitmap*>(b.get());
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < s->RowBytes(); ++i) {
            seed = seed * 1103515245u + 12345u;
            s->Row(y)[i] = uint8_t(seed >> 16);
        }
    return RefPtr<TSysBitmap>(s);
}

RefPtr<TDibBitmap> Target(int w, int h, uint8_t fill)
{
    RefPtr<TDibBitmap> d = CreateDibBitmap(w, h, 24);
    for (int y = 0; y < h; ++y)
        std::memset(d->Row(y), fill, size_t(d->RowBytes()));
    return d;
}

RefPtr<TBilinearDrawer> Drawer(TSysBitmap* source, int opacity = 255)
{
    auto d = AdoptRef(new TBilinearDrawer(8, 8));
    d->SetOpacity(opacity);
    d->SetSource(source, false);
    return d;
}

const uint8_t* Px(TSysBitmap& b, int x, int y)
{
    return b.Row(y) + x * b.Format()->BytesPerPixel();
}

// Bilinear sampling at pixel centres with the edge pixels repeated, in
// floating point, written apart from the library: the destination pixel
// (x, y) samples the source at ((x + 0.5) / sx - 0.5, (y + 0.5) / sy - 0.5).
// Values times 1000, three channels per pixel.
const char* const PythonScale = R"(
import sys, math
sw, sh, dw, dh = map(int, sys.stdin.readline().split())
px = list(bytes.fromhex(sys.stdin.readline().strip()))
sx, sy = dw / sw, dh / sh
def taps(p, n):
    f = math.floor(p)
    return min(max(f, 0), n - 1), min(max(f + 1, 0), n - 1), p - f
out = []
for y in range(dh):
    y0, y1, fy = taps((y + 0.5) / sy - 0.5, sh)
    for x in range(dw):
        x0, x1, fx = taps((x + 0.5) / sx - 0.5, sw)
        for c in range(3):
            v = lambda xx, yy: px[(yy * sw + xx) * 3 + c]
            top = v(x0, y0) * (1 - fx) + v(x1, y0) * fx
            bot = v(x0, y1) * (1 - fx) + v(x1, y1) * fx
            out.append(str(round((top * (1 - fy) + bot * fy) * 1000)))
print(" ".join(out))
)";

} // namespace

// With the identity frame every sample falls on a pixel centre: an exact copy.
TEST(BilinearDrawer, IdentityFrameCopiesTheSource)
{
    for (const char* format : {"R8G8B8", "A8R8G8B8"}) {
        SCOPED_TRACE(format);
        auto src = Source(21, 13, format);
        if (std::string(format) == "A8R8G8B8")
            for (int y = 0; y < 13; ++y)
                for (int x = 0; x < 21; ++x)
                    src->Row(y)[x * 4 + 3] = 255;
        auto dst = Target(30, 20, 0x5A);
        auto drawer = Drawer(src.get());
        drawer->SetTransform(MakeRect(0, 0, 30, 20), {0, 0}, {0, 1}, {1, 0});
        ASSERT_TRUE(drawer->Ready());
        EXPECT_EQ(drawer->Box(), MakeRect(0, 0, 21, 13));
        EXPECT_EQ(drawer->StepRightX(), 65536);
        EXPECT_EQ(drawer->StepDownY(), 65536);
        drawer->DrawTo(dst.get());
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int want = x < 21 && y < 13 ? Px(*src, x, y)[c] : 0x5A;
                    ASSERT_EQ(Px(*dst, x, y)[c], want) << x << "," << y;
                }
    }
}

// A quarter turn maps pixel centres onto pixel centres: also exact.
TEST(BilinearDrawer, QuarterTurnIsExact)
{
    const int w = 17, h = 10;
    auto src = Source(w, h, "R8G8B8");
    auto dst = Target(h, w, 0);
    auto drawer = Drawer(src.get());
    // (u, v) lands on (h - v, u).
    drawer->SetTransform(MakeRect(0, 0, h, w), {float(h), 0}, {-1, 0}, {0, 1});
    drawer->DrawTo(dst.get());
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < h; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(Px(*dst, x, y)[c], Px(*src, y, h - 1 - x)[c]) << x << "," << y;
}

TEST(BilinearDrawer, TilesAreClassifiedByWhereTheySit)
{
    struct Case {
        const char* Format;
        int Opacity;
        TFloatPoint Origin, YAxis, XAxis;
        int Rows, Columns;
        const char* Kinds;  // row by row, one digit per tile
    } cases[] = {
        // 20 x 20 on 8 x 8 tiles: only the middle tile is clear of the border.
        {"R8G8B8", 255, {0, 0}, {0, 1}, {1, 0}, 3, 3, "111131111"},
        {"A8R8G8B8", 255, {0, 0}, {0, 1}, {1, 0}, 3, 3, "111121111"},
        {"R8G8B8", 128, {0, 0}, {0, 1}, {1, 0}, 3, 3, "111121111"},
        // Twice the size: the inner 3 x 3 of 5 x 5.
        {"R8G8B8", 255, {0, 0}, {0, 2}, {2, 0}, 5, 5, "1111113331133311333111111"},
        // Moved to (3, 5): box (3, 5, 23, 25), tile rows 0..3.
        {"R8G8B8", 255, {3, 5}, {0, 1}, {1, 0}, 4, 3, "111131131111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Format << " " << c.Opacity << " " << c.Kinds);
        auto src = Source(20, 20, c.Format);
        auto drawer = Drawer(src.get(), c.Opacity);
        drawer->SetTransform(MakeRect(0, 0, 64, 64), c.Origin, c.YAxis, c.XAxis);
        ASSERT_EQ(drawer->TileRowCount(), c.Rows);
        std::string kinds;
        for (const TMarkerLine& line : drawer->TileRows()) {
            EXPECT_EQ(line.Count, c.Columns);
            for (const TDrawTile& t : line.Tiles)
                kinds += char('0' + t.Kind);
        }
        EXPECT_EQ(kinds, c.Kinds);
    }
}

TEST(BilinearDrawer, OpacityBlendsAndAlphaZeroIsSkipped)
{
    // Black at opacity 128 over white: 255 + (-255 x 128) / 256 = 128, in
    // the border tiles and the inner ones alike.
    auto black = Source(20, 20, "R8G8B8");
    for (int y = 0; y < 20; ++y)
        std::memset(black->Row(y), 0, 60);
    auto dst = Target(20, 20, 255);
    auto drawer = Drawer(black.get(), 128);
    drawer->SetTransform(MakeRect(0, 0, 20, 20), {0, 0}, {0, 1}, {1, 0});
    drawer->DrawTo(dst.get());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(Px(*dst, x, y)[1], 128) << x << "," << y;

    // 32-bit: alpha 255 copies, 0 leaves the pixel, 128 blends by 128; at
    // opacity 128 an opaque sample blends by 128 and alpha 128 by 64.
    auto argb = Source(20, 20, "A8R8G8B8");
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const uint32_t p = x < 7 ? 0xFF000000 : x < 14 ? 0x00000000 : 0x80000000;
            std::memcpy(argb->Row(y) + x * 4, &p, 4);
        }
    struct Case {
        int Opacity, X, Want;
    } cases[] = {{255, 2, 0}, {255, 10, 200}, {255, 17, 100}, {128, 2, 100}, {128, 10, 200}, {128, 17, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Opacity << " at " << c.X);
        auto target = Target(20, 20, 200);
        auto d = Drawer(argb.get(), c.Opacity);
        d->SetTransform(MakeRect(0, 0, 20, 20), {0, 0}, {0, 1}, {1, 0});
        d->DrawTo(target.get());
        for (int y : {0, 10, 19})
            EXPECT_EQ(Px(*target, c.X, y)[0], c.Want) << y;
    }
}

TEST(BilinearDrawer, NothingIsDrawnWithoutAnInvertibleFrame)
{
    auto src = Source(10, 10, "R8G8B8");
    auto dst = Target(10, 10, 9);
    auto drawer = Drawer(src.get());
    drawer->SetTransform(MakeRect(0, 0, 10, 10), {0, 0}, {1, 1}, {2, 2});
    EXPECT_FALSE(drawer->Ready());
    EXPECT_TRUE(drawer->TileRows().empty());
    drawer->DrawTo(dst.get());
    for (int y = 0; y < 10; ++y)
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(dst->Row(y)[i], 9);

    TReportRecorder rec;
    EXPECT_THROW(drawer->SetTransform(MakeRect(-1, 0, 10, 10), {0, 0}, {0, 1}, {1, 0}), EAbort);
    EXPECT_TRUE(rec.Contains("Assertion failure"));
    auto grey = Source(4, 4, "Y8");
    EXPECT_THROW(drawer->SetSource(grey.get(), false), EAbort);
    EXPECT_TRUE(rec.Contains("Unsupported PixelFormat"));
    EXPECT_EQ(grey->RefCount(), 1);
    // The destination must hold the box.
    drawer->SetTransform(MakeRect(0, 0, 10, 10), {0, 0}, {0, 1}, {1, 0});
    auto small = Target(5, 10, 0);
    EXPECT_THROW(drawer->DrawTo(small.get()), EAbort);
}

// Scaled from the origin, against a floating-point bilinear sampling done by
// Python: the 16.16 steps and truncating weights stay within 2.
TEST(BilinearDrawer, ScalingAgreesWithAnIndependentBilinearSampler)
{
    const int sw = 9, sh = 7;
    auto src = Source(sw, sh, "R8G8B8", 99);
    QByteArray hex;
    for (int y = 0; y < sh; ++y)
        hex += QByteArray(reinterpret_cast<const char*>(src->Row(y)), sw * 3).toHex();
    struct Size {
        int W, H;
    } sizes[] = {{18, 21}, {6, 5}, {27, 7}, {9, 14}};
    for (const Size& d : sizes) {
        SCOPED_TRACE(testing::Message() << d.W << "x" << d.H);
        const QByteArray input = QByteArray::number(sw) + " " + QByteArray::number(sh) + " " +
                                 QByteArray::number(d.W) + " " + QByteArray::number(d.H) + "\n" + hex + "\n";
        const QList<QByteArray> reference = testutil::RunPython(PythonScale, input).simplified().split(' ');
        ASSERT_EQ(reference.size(), d.W * d.H * 3) << "python3 failed";
        auto dst = Target(d.W, d.H, 0);
        auto drawer = Drawer(src.get());
        drawer->SetTransform(MakeRect(0, 0, d.W, d.H), {0, 0}, {0, float(double(d.H) / sh)},
                             {float(double(d.W) / sw), 0});
        drawer->DrawTo(dst.get());
        int worst = 0;
        for (int y = 0; y < d.H; ++y)
            for (int x = 0; x < d.W; ++x)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(Px(*dst, x, y)[c] * 1000 - reference[(y * d.W + x) * 3 + c].toInt()));
        EXPECT_LE(worst, 2000);
    }
}

// Frames that shrink or blow the picture up enormously draw inside the
// destination and never read outside the source.
TEST(BilinearDrawer, ExtremeFramesStayInside)
{
    auto src = Source(5, 5, "A8R8G8B8");
    struct Case {
        TFloatPoint Origin, YAxis, XAxis;
    } cases[] = {
        {{0, 0}, {0, 1e-15f}, {1e-15f, 0}},
        {{0, 0}, {0, 1e6f}, {1e6f, 0}},
        {{-1e9f, -1e9f}, {0, 1e9f}, {1e9f, 0}},
        {{3, 3}, {1e5f, 1}, {1, -1e5f}},
        {{1e30f, 0}, {0, 1}, {1, 0}},
    };
    for (const Case& c : cases) {
        auto dst = Target(16, 16, 1);
        auto drawer = Drawer(src.get());
        drawer->SetTransform(MakeRect(0, 0, 16, 16), c.Origin, c.YAxis, c.XAxis);
        drawer->DrawTo(dst.get());
        EXPECT_LE(drawer->Box().Right, 16);
        EXPECT_LE(drawer->Box().Bottom, 16);
    }
}
