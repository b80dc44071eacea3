/*
 * Tests TSysBitmap, a bitmap over row pointers supplied by the caller, and TSysDirectWrapper. The
 * tests cover bounded pixel reads, the row-count check on creation, and rectangle copies with
 * clipping, premultiplying, format conversion and progress. They also cover colour fills and the
 * wrapper's reference counting. TMemoryBitmap keeps the pixels in a vector of its own, so each
 * test can inspect the bytes directly after a call. Most copy tests run twice, once from a
 * TSysBitmap and once from a TDirectBitmap, so both source paths meet the same expectations.
 */
#include "SysBitmap.h"
#include "wpExceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A TSysBitmap over memory of its own, every byte set to fill.
struct TMemoryBitmap {
    // Declared before Bitmap so that it is destroyed after it, because the bitmap's rows point
    // into this buffer.
    std::vector<uint8_t> Memory;
    RefPtr<TSysBitmap> Bitmap;

    TMemoryBitmap(int w, int h, const char* format, uint8_t fill = 0)
    {
        TPixelFormat* f = GetPixelFormat(format);
        const int stride = w * f->BytesPerPixel();
        // Rows are packed with no padding, which At relies on.
        Memory.assign(size_t(stride * h), fill);
        std::vector<uint8_t*> rows;
        for (int y = 0; y < h; ++y)
            rows.push_back(Memory.data() + y * stride);
        Bitmap = AdoptRef(new TSysBitmap(TSize{w, h}, rows, f));
    }
    uint8_t At(int x, int y, int i = 0) const
    {
        const int bpp = Bitmap->Format()->BytesPerPixel();
        // Byte i of pixel (x, y), using the same stride of w times the bytes per pixel that the
        // constructor used.
        return Memory[size_t((y * Bitmap->Width() + x) * bpp + i)];
    }
    uint32_t Pixel32(int x, int y) const
    {
        // Bytes 0 to 3 go from lowest to highest, so memory 10 20 30 FF reads as 0xFF302010.
        return uint32_t(At(x, y, 0)) | uint32_t(At(x, y, 1)) << 8 | uint32_t(At(x, y, 2)) << 16 |
               uint32_t(At(x, y, 3)) << 24;
    }
};

} // namespace

// TSysBitmap reads only cut: what lies outside the bitmap or the buffer is
// not read, whatever the caller asks.
TEST(SysBitmap, GetPixelsCutsToTheRowAndTheBufferAndReadsNothingOutside)
{
    TMemoryBitmap m(4, 2, "A8R8G8B8");
    for (size_t i = 0; i < m.Memory.size(); ++i)
        m.Memory[i] = uint8_t(i);
    struct Case {
        int LastIndex, Count, Y, X, Offset, Bytes;
    } cases[] = {
        {15, 4, 0, 0, 0, 16},
        {15, 10, 1, 1, 0, 12},   // the row's end
        {9, 4, 0, 0, 0, 8},      // whole pixels that fit the buffer
        {9, 4, 0, 0, 2, 8},
        {9, 4, 0, 0, 7, 0},
        {15, 1, 2, 0, 0, 0},     // below the last row
        {15, 1, -1, 0, 0, 0},
        {15, 1, 0, 4, 0, 0},     // past the last column
        {15, 1, 0, -1, 0, 0},
        {15, 1, 0, 0, 16, 0},    // offset past the buffer
        {15, 1, 0, 0, -1, 0},
        {15, 0, 0, 0, 0, 0},
        {15, -3, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.LastIndex << "/" << c.Count << " at " << c.X << "," << c.Y << " +"
                                        << c.Offset);
        // Four guard bytes of 0xEE past LastIndex must survive every call.
        std::vector<uint8_t> buf(size_t(c.LastIndex + 1) + 4, 0xEE);
        // For example, a row 4 pixels wide read from x = 1 leaves 3 pixels, 12 bytes. A buffer
        // ending at index 9 holds two whole pixels from offset 0 or 2, but none from offset 7,
        // where only 3 bytes remain.
        EXPECT_EQ(m.Bitmap->GetPixels(buf.data(), c.LastIndex, c.Count, c.Y, c.X, c.Offset), c.Bytes);
        for (size_t i = size_t(c.LastIndex + 1); i < buf.size(); ++i)
            EXPECT_EQ(buf[i], 0xEE);
        if (c.Bytes > 0) {
            EXPECT_EQ(buf[size_t(c.Offset)], m.At(c.X, c.Y));
        }
    }
    uint32_t px[2] = {};
    // After offset 1 there is room for just one element, which gets pixel (0, 1).
    EXPECT_EQ(m.Bitmap->GetPixels32(px, 1, 4, 1, 0, 1), 4);
    EXPECT_EQ(px[1], m.Pixel32(0, 1));
    TReportRecorder rec;
    // A null buffer raises EAbort.
    EXPECT_THROW(m.Bitmap->GetPixels24(nullptr, 1, 1, 0, 0, 0), EAbort);
}

TEST(SysBitmap, CreateWantsOneRowPerLine)
{
    TReportRecorder rec;
    uint8_t row[3];
    // The size asks for two lines but only one row pointer is given.
    EXPECT_THROW(new TSysBitmap(TSize{1, 2}, {row}, GetPixelFormat("R8G8B8")), EAbort);
    EXPECT_THROW(new TSysDirectWrapper(nullptr, false), EAbort);
    EXPECT_TRUE(rec.Contains("TSysDirectWrapper.Create - Bitmap not Assigned"));
}

// Source 4 x 4 of "Y8" pixels y * 16 + x + 1 into a 5 x 5 target of 0xEE.
TEST(SysBitmap, CopyRectClipsBothRectanglesTogether)
{
    struct Case {
        TRect Source;
        TPoint Target;
        TRect Written;    // in the target
        TPoint From;      // source pixel of Written's top-left
    } cases[] = {
        {{0, 0, 4, 4}, {1, 1}, {1, 1, 5, 5}, {0, 0}},
        {{0, 0, 4, 4}, {-2, -1}, {0, 0, 2, 3}, {2, 1}},      // negative target point
        {{-1, -1, 2, 2}, {0, 0}, {1, 1, 3, 3}, {0, 0}},      // source partly outside
        {{1, 2, 4, 4}, {3, 3}, {3, 3, 5, 5}, {1, 2}},        // partial overlap at the far corner
        {{0, 0, 4, 4}, {5, 0}, {0, 0, 0, 0}, {0, 0}},        // right of the target
        {{0, 0, 4, 4}, {0, -4}, {0, 0, 0, 0}, {0, 0}},       // above it
        {{4, 0, 6, 2}, {0, 0}, {0, 0, 0, 0}, {0, 0}},        // outside the source
        {{2, 2, 2, 3}, {0, 0}, {0, 0, 0, 0}, {0, 0}},        // empty
        {{INT32_MIN, 0, INT32_MAX, 4}, {0, 0}, {0, 0, 0, 0}, {0, 0}},  // no overflow on the way
        {{0, 0, 4, 4}, {INT32_MIN, INT32_MIN}, {0, 0, 0, 0}, {0, 0}},
        {{INT32_MIN, INT32_MIN, 2, 2}, {INT32_MIN, INT32_MIN}, {0, 0, 2, 2}, {0, 0}},
    };
    for (bool viaSys : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (viaSys ? "sys " : "direct ") << c.Source.Left << "," << c.Source.Top
                                            << " to " << c.Target.X << "," << c.Target.Y);
            TMemoryBitmap src(4, 4, "Y8");
            auto direct = AdoptRef(new TDirectBitmap(4, 4, GetPixelFormat("Y8")));
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    src.Memory[size_t(y * 4 + x)] = direct->Row(y)[x] = uint8_t(y * 16 + x + 1);
            TMemoryBitmap dst(5, 5, "Y8", 0xEE);
            TBitmap* from = viaSys ? static_cast<TBitmap*>(src.Bitmap.get()) : direct.get();
            // For example, source (0, 0, 4, 4) at (-2, -1) loses two columns and one row off the
            // target's edges, so target (0, 0)-(2, 3) is written from source (2, 1). In the last
            // case, source and target are clipped by the same amount and the copy lands at (0, 0).
            dst.Bitmap->CopyRect(c.Source, from, c.Target);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 5; ++x) {
                    const bool in = x >= c.Written.Left && x < c.Written.Right && y >= c.Written.Top &&
                                    y < c.Written.Bottom;
                    const int sx = c.From.X + x - c.Written.Left, sy = c.From.Y + y - c.Written.Top;
                    // Outside Written the target keeps 0xEE; inside, each value names the source
                    // pixel it came from.
                    EXPECT_EQ(dst.At(x, y), in ? sy * 16 + sx + 1 : 0xEE) << x << "," << y;
                }
        }
    }
}

TEST(SysBitmap, CopyRectPremultipliesByTheChosenMode)
{
    struct Case {
        uint32_t In;
        int Mode;
        const char* Target;
        uint32_t Out;
    } cases[] = {
        {0x80FF8040, pmShr8, "A8R8G8B8", 0x807F4020},
        {0x80FF8040, pmDiv255, "A8R8G8B8", 0x80804020},
        {0x80FF8040, pmNone, "A8R8G8B8", 0x80FF8040},
        {0xFF123456, pmShr8, "A8R8G8B8", 0xFF123456},  // full alpha untouched
        {0x00FFFFFF, pmDiv255, "A8R8G8B8", 0x00000000},
        {0x80FF8040, pmShr8, "X8B8G8R8", 0x00FF8040},  // no alpha in the target: no premultiplying
    };
    for (bool viaSys : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.In << " mode " << std::dec << c.Mode << " "
                                            << (viaSys ? "sys" : "direct"));
            TMemoryBitmap src(1, 1, "A8R8G8B8");
            auto direct = AdoptRef(new TDirectBitmap(1, 1, GetPixelFormat("A8R8G8B8")));
            for (int i = 0; i < 4; ++i)
                src.Memory[size_t(i)] = direct->Row(0)[i] = uint8_t(c.In >> (8 * i));
            TMemoryBitmap dst(1, 1, c.Target);
            TBitmap* from = viaSys ? static_cast<TBitmap*>(src.Bitmap.get()) : direct.get();
            // With alpha 0x80 = 128, pmShr8 gives 0xFF x 128 >> 8 = 0x7F while pmDiv255 gives 255
            // x 128 / 255 = 0x80; channels 0x80 and 0x40 become 0x40 and 0x20 under both.
            dst.Bitmap->CopyRect(MakeRect(0, 0, 1, 1), from, c.Mode, TPoint{0, 0});
            uint32_t out = dst.Pixel32(0, 0);
            if (std::string(c.Target) == "X8B8G8R8")  // compare as A8R8G8B8
                out = (out & 0xFF00) | (out & 0xFF) << 16 | (out >> 16 & 0xFF);
            EXPECT_EQ(out, c.Out);
        }
    TReportRecorder rec;
    TMemoryBitmap a(1, 1, "A8R8G8B8"), b(1, 1, "A8R8G8B8");
    // Each of these mode values is rejected with EAbort.
    for (int mode : {1, 128, 254, 257, -1}) {
        EXPECT_THROW(a.Bitmap->CopyRect(MakeRect(0, 0, 1, 1), b.Bitmap.get(), mode, TPoint{0, 0}), EAbort);
    }
    EXPECT_TRUE(rec.Contains("Invalid APremultiply parameter Value"));
}

// Rows read straight from another TSysBitmap are still converted.
TEST(SysBitmap, CopyRectFromRowsConvertsDifferentFormats)
{
    TMemoryBitmap src(2, 1, "R8G8B8");
    src.Memory = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    TMemoryBitmap dst(2, 1, "A8R8G8B8");
    dst.Bitmap->CopyRect(MakeRect(0, 0, 2, 1), src.Bitmap.get(), TPoint{0, 0});
    // The missing alpha becomes 0xFF and each byte keeps its place: memory 10 20 30 reads as
    // 0xFF302010.
    EXPECT_EQ(dst.Pixel32(0, 0), 0xFF302010u);
    EXPECT_EQ(dst.Pixel32(1, 0), 0xFF605040u);
}

TEST(SysBitmap, CopyRectFromOtherBitmapsReportsProgressRowByRow)
{
    auto direct = AdoptRef(new TDirectBitmap(1, 3, GetPixelFormat("Y8")));
    TMemoryBitmap dst(1, 3, "Y8");
    std::vector<double> seen;
    dst.Bitmap->SetProgress([&](double f) {
        seen.push_back(f);
        // Returning false on the second call, at 1/3, stops the copy after the first row. The
        // expected list shows that a final 1.0 is still reported, while row 1 stays 0.
        return seen.size() < 2;
    });
    direct->Row(0)[0] = 1;
    direct->Row(1)[0] = 2;
    dst.Bitmap->CopyRect(MakeRect(0, 0, 1, 3), direct.get(), TPoint{0, 0});
    EXPECT_EQ(seen, (std::vector<double>{0.0, 1.0 / 3, 1.0}));
    EXPECT_EQ(dst.At(0, 0), 1);
    EXPECT_EQ(dst.At(0, 1), 0);
}

TEST(SysBitmap, FillRectConvertsTheColourAndClips)
{
    TMemoryBitmap rgb(3, 2, "R8G8B8", 0xEE);
    // The rectangle clips to columns 0 and 1 of row 1. R8G8B8 stores this colour with 0x30 in byte
    // 0 and 0x10 in byte 2.
    rgb.Bitmap->FillRect(MakeRect(-5, 1, 2, 9), 0xFF102030);
    EXPECT_EQ(rgb.At(0, 1, 0), 0x30);
    EXPECT_EQ(rgb.At(1, 1, 2), 0x10);
    EXPECT_EQ(rgb.At(2, 1, 0), 0xEE);
    EXPECT_EQ(rgb.At(0, 0, 0), 0xEE);
    // Left equals right, so nothing is written.
    rgb.Bitmap->FillRect(MakeRect(2, 0, 2, 2), 0);  // empty
    EXPECT_EQ(rgb.At(2, 0, 0), 0xEE);

    TMemoryBitmap wide(2, 1, "R5G6B5");
    wide.Bitmap->FillRect(MakeRect(0, 0, 2, 1), 0xFFFF0000);
    // Full red is 0xF800 in R5G6B5, stored low byte first as 00 F8.
    EXPECT_EQ(wide.Memory, (std::vector<uint8_t>{0x00, 0xF8, 0x00, 0xF8}));
}

TEST(SysDirectWrapper, HoldsItsBitmapAlive)
{
    auto direct = AdoptRef(new TDirectBitmap(2, 2, GetPixelFormat("Y8")));
    {
        // With false the wrapper takes a reference of its own, seen as the count of 2, and gives
        // it back when it is destroyed.
        auto borrowed = AdoptRef(new TSysDirectWrapper(direct.get(), false));
        EXPECT_EQ(direct->RefCount(), 2);
        EXPECT_EQ(borrowed->Row(1), direct->Row(1));
    }
    EXPECT_EQ(direct->RefCount(), 1);
    // With true the wrapper takes over the reference released by detach, so the count stays at 1.
    auto owning = AdoptRef(new TSysDirectWrapper(direct.detach(), true));
    EXPECT_EQ(owning->Bitmap()->RefCount(), 1);
}
