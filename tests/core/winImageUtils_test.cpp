/*
 * Tests the preview helpers: FitBox, which scales a picture's size into a box, and
 * MakePreviewBitmap, which builds a display bitmap from a TImage. ImageOf makes each test image by
 * filling a TDirectBitmap with pseudo-random bytes and wrapping it in a TBitmapImageSource and a
 * TImage, so the pixel comparisons would catch any reordering or resampling. The preview tests
 * check the output size and format, which source levels get produced, and how alpha meets a
 * background colour.
 */
#include "winImageUtils.h"

#include "kdColorTypes.h"
#include "wpExceptions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fills every byte of every row from a linear congruential generator and keeps bits 16 to 23 of
// each state, so the same seed always gives the same picture.
RefPtr<TImage> ImageOf(int w, int h, const char* format, uint32_t seed = 3)
{
    auto b = AdoptRef(new TDirectBitmap(w, h, GetPixelFormat(format)));
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < b->RowBytes(); ++i) {
            seed = seed * 1103515245u + 12345u;
            b->Row(y)[i] = uint8_t(seed >> 16);
        }
    auto source = AdoptRef(new TBitmapImageSource(b));
    return AdoptRef(new TImage(source.get()));
}

} // namespace

TEST(ImageUtils, FitBoxKeepsTheAspectRatio)
{
    // Expected sizes follow scale = min(BoxW/W, BoxH/H) with halves rounded to even: 100x50 in
    // 40x40 scales by 0.4 to 40x20, and 10x5 in 5x5 gives 5x2.5, which becomes 5x2. Small pictures
    // are enlarged (10x10 to 20x20), no side drops below 1, and a zero width takes the whole box.
    struct Case {
        int W, H, BoxW, BoxH;
        TSize Fit;
    } cases[] = {
        {100, 50, 40, 40, {40, 20}},
        {50, 100, 40, 40, {20, 40}},
        {40, 40, 40, 40, {40, 40}},
        {10, 10, 40, 20, {20, 20}},
        {3, 2, 5, 5, {5, 3}},
        {10, 5, 5, 5, {5, 2}},      // 2.5 rounds to even
        {10, 7, 5, 5, {5, 4}},      // 3.5 rounds to even
        {1, 10000, 40, 40, {1, 40}},  // a hair of a picture is still one pixel wide
        {10000, 1, 40, 40, {40, 1}},
        {0, 5, 40, 30, {40, 30}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitBox(c.W, c.H, c.BoxW, c.BoxH), c.Fit) << c.W << "x" << c.H << " in " << c.BoxW << "x" << c.BoxH;
}

TEST(ImageUtils, PreviewOfASmallPictureWithNoEnlargeKeepsItsSizeAndPixels)
{
    RefPtr<TImage> image = ImageOf(4, 2, "R8G8B8");
    // The fourth flag is smooth and the fifth forbids enlarging, so a 4x2 picture in a 40x40 box
    // keeps its size and format, and the row loop below proves no pixel changed.
    RefPtr<TDibBitmap> preview = MakePreviewBitmap(image.get(), 40, 40, true, true, 0xFFFFFF);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->Size(), (TSize{4, 2}));
    EXPECT_EQ(preview->Format(), GetPixelFormat("R8G8B8"));
    RefPtr<TBitmap> original = image->GetBitmap(0);
    for (int y = 0; y < 2; ++y) {
        TPixel24 a[4], b[4];
        preview->GetPixels24(a, 3, 4, y, 0, 0);
        original->GetPixels24(b, 3, 4, y, 0, 0);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(a[x], b[x]) << x << "," << y;
    }
    // Without the flag it is fitted to the box.
    EXPECT_EQ(MakePreviewBitmap(image.get(), 40, 40, true, false, 0)->Size(), (TSize{40, 20}));
}

TEST(ImageUtils, PreviewUsesTheLevelAboveTheBox)
{
    RefPtr<TImage> image = ImageOf(1000, 800, "R8G8B8");
    // 1000x800 in 300x300 scales by 0.3 to 300x240; the source must have produced level 1 and not
    // level 2, so the preview came from the level above the box and no smaller level was made.
    RefPtr<TDibBitmap> preview = MakePreviewBitmap(image.get(), 300, 300, false, true, 0);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->Size(), (TSize{300, 240}));
    EXPECT_EQ(preview->Dib()->Bits(), 24);
    EXPECT_TRUE(image->Source()->LevelProduced(1));
    EXPECT_FALSE(image->Source()->LevelProduced(2));
}

// A picture with alpha: 32 bits with the background (alpha 0) where it is
// transparent, unless smooth asks for 24 bits on the background.
TEST(ImageUtils, PreviewOfAPictureWithAlpha)
{
    auto b = AdoptRef(new TDirectBitmap(2, 1, GetPixelFormat("A8R8G8B8")));
    // The first pixel has alpha 0 and the second is opaque; memcpy stores the two values in host
    // byte order.
    const uint32_t px[2] = {0x00FFFFFF, 0xFF102030};
    std::memcpy(b->Row(0), px, 8);
    auto image = AdoptRef(new TImage(AdoptRef(new TBitmapImageSource(b)).get()));
    const uint32_t background = 0x00332211;  // 0x00BBGGRR

    // Not smooth gives 32 bits: the transparent pixel takes the background with red and blue
    // swapped, and the opaque pixel passes through unchanged.
    RefPtr<TDibBitmap> sharp = MakePreviewBitmap(image.get(), 2, 1, false, true, background);
    ASSERT_EQ(sharp->Dib()->Bits(), 32);
    uint32_t out[2];
    sharp->GetPixels32(out, 1, 2, 0, 0, 0);
    EXPECT_EQ(out[0], SwapRedBlue(background));
    EXPECT_EQ(out[1], 0xFF102030u);

    // Smooth gives 24 bits with the picture laid onto the background, so the transparent pixel
    // shows only the background.
    RefPtr<TDibBitmap> smooth = MakePreviewBitmap(image.get(), 2, 1, true, true, background);
    ASSERT_EQ(smooth->Dib()->Bits(), 24);
    TPixel24 rgb[2];
    smooth->GetPixels24(rgb, 1, 2, 0, 0, 0);
    EXPECT_EQ(rgb[0], (TPixel24{0x33, 0x22, 0x11}));  // the background, untouched
    EXPECT_EQ(rgb[1], (TPixel24{0x30, 0x20, 0x10}));

    // A null image gives a null result, but a zero box width throws EAbort; rec records any report
    // made while it lives.
    EXPECT_EQ(MakePreviewBitmap(nullptr, 10, 10, true, true, 0), nullptr);
    TReportRecorder rec;
    EXPECT_THROW(MakePreviewBitmap(image.get(), 0, 10, true, true, 0), EAbort);
}
