/*
 * Tests the bitmap layer: TDirectBitmap's raw and typed pixel reads with their bounds checks, its
 * size and format limits, the factory chain that picks a bitmap class for a format, cloning, and
 * CopyRect with progress and format conversion. Every source bitmap comes from Patterned, so each
 * byte read back can be checked against y * 64 + i. Misuse is expected to throw EAbort and also
 * leave a message that a TReportRecorder can find with Contains.
 */
#include "FastDIB.h"
#include "SysBitmap.h"
#include "kdBitmap.h"
#include "wpExceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A TDirectBitmap whose byte i of row y is y * 64 + i.
RefPtr<TDirectBitmap> Patterned(int w, int h, const char* format)
{
    // RowBytes comes from the format. For R8G8B8 at width 4, the tests below read 12 bytes in each
    // row.
    auto b = AdoptRef(new TDirectBitmap(w, h, GetPixelFormat(format)));
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < b->RowBytes(); ++i)
            b->Row(y)[i] = uint8_t(y * 64 + i);
    return b;
}

std::string ClassOf(const RefPtr<TBitmap>& b)
{
    // A null RefPtr means no class in the chain made the bitmap. It reads as "nil", so the
    // expectation table can list that outcome like a class name.
    return b ? b->className() : "nil";
}

} // namespace

TEST(DirectBitmap, GetPixelsCopiesCutsAtTheRowEndAndAssertsMisuse)
{
    auto bmp = Patterned(4, 3, "R8G8B8");
    uint8_t buf[12] = {};
    // The arguments are buffer, last valid buffer index, pixel count, row, column and buffer
    // offset, and the result is in bytes. Here 4 pixels of 3 bytes from row 1 give 12, starting
    // with byte 1 * 64.
    EXPECT_EQ(bmp->GetPixels(buf, 11, 4, 1, 0, 0), 12);
    EXPECT_EQ(buf[0], 64);
    EXPECT_EQ(buf[11], 64 + 11);
    // From column 2 of a 4-wide row only 2 of the 10 pixels remain, so 6 bytes land at offset 3.
    // buf[3] then holds byte 6 of row 2, which is 128 + 6.
    EXPECT_EQ(bmp->GetPixels(buf, 11, 10, 2, 2, 3), 6);  // cut at the row's end
    EXPECT_EQ(buf[3], 128 + 6);
    // A count of 0 copies nothing and is not treated as misuse.
    EXPECT_EQ(bmp->GetPixels(buf, 11, 0, 0, 0, 0), 0);

    struct Case {
        int LastIndex, Count, Y, X, Offset;
        const char* Message;
    } bad[] = {
        {11, 1, 3, 0, 0, "TDirectBitmap.GetPixels (X,Y) out of Bitmap.Size"},
        {11, 1, 0, -1, 0, "TDirectBitmap.GetPixels (X,Y) out of Bitmap.Size"},
        {11, 1, 0, 4, 0, "TDirectBitmap.GetPixels (X,Y) out of Bitmap.Size"},
        {11, 1, 0, 0, 12, "TDirectBitmap.GetPixels - Offset out of Bounds"},
        {11, 1, 0, 0, -1, "TDirectBitmap.GetPixels - Offset out of Bounds"},
        {11, 4, 0, 0, 3, "TDirectBitmap.GetPixels - Not Enought Pixel Buffer Space"},
    };
    // Each case breaks one rule. Row 3, column -1 and column 4 lie outside the 4x3 bitmap; offsets
    // 12 and -1 lie outside a buffer whose last index is 11; 4 pixels at offset 3 would need bytes
    // 3 to 14.
    for (const Case& c : bad) {
        SCOPED_TRACE(c.Message);
        TReportRecorder rec;
        EXPECT_THROW(bmp->GetPixels(buf, c.LastIndex, c.Count, c.Y, c.X, c.Offset), EAbort);
        EXPECT_TRUE(rec.Contains(c.Message));
    }
}

TEST(DirectBitmap, TypedGetPixelsNeedTheirPixelSize)
{
    auto bmp = Patterned(4, 2, "R8G8B8");
    TPixel24 px[4];
    // The typed form counts the buffer in whole TPixel24 units (last index 3), yet its result is
    // still in bytes: 4 pixels times 3.
    EXPECT_EQ(bmp->GetPixels24(px, 3, 4, 0, 0, 0), 12);
    EXPECT_EQ(px[1], (TPixel24{3, 4, 5}));
    // Column 3 leaves only one of the nine pixels asked for. It goes to px[3] and holds bytes 9 to
    // 11 of row 1.
    EXPECT_EQ(bmp->GetPixels24(px, 3, 9, 1, 3, 3), 3);
    EXPECT_EQ(px[3], (TPixel24{64 + 9, 64 + 10, 64 + 11}));

    TReportRecorder rec;
    // Row 2 is outside a bitmap 2 rows high.
    EXPECT_THROW(bmp->GetPixels24(px, 3, 1, 2, 0, 0), EAbort);
    EXPECT_TRUE(rec.Contains("TDirectBitmap.GetPixels24 out of Bitmap.Size"));
    // Four pixels from offset 2 would need indexes 2 to 5, past last index 3.
    EXPECT_THROW(bmp->GetPixels24(px, 3, 4, 0, 0, 2), EAbort);
    EXPECT_TRUE(rec.Contains("TDirectBitmap.GetPixels24 - Out of Pixel Buffer Bounds"));
    uint32_t wide[4];
    // The 32-bit and 8-bit typed reads are refused on this 3-byte format.
    EXPECT_THROW(bmp->GetPixels32(wide, 3, 1, 0, 0, 0), EAbort);
    EXPECT_THROW(bmp->GetPixels8(nullptr, 3, 1, 0, 0, 0), EAbort);
}

TEST(DirectBitmap, CreateRefusesBadSizesAndFormats)
{
    TReportRecorder rec;
    // Zero and negative sizes, a null format, and a size whose byte count overflows all abort.
    // Each one leaves a report, four in all.
    EXPECT_THROW(new TDirectBitmap(0, 1, GetPixelFormat("Y8")), EAbort);
    EXPECT_THROW(new TDirectBitmap(1, -1, GetPixelFormat("Y8")), EAbort);
    EXPECT_THROW(new TDirectBitmap(1, 1, nullptr), EAbort);
    EXPECT_THROW(new TDirectBitmap(0x7FFFFFFF, 0x7FFFFFFF, GetPixelFormat("A8R8G8B8")), EAbort);
    EXPECT_EQ(rec.Entries().size(), 4u);
}

// The chain FastDIB -> SysBitmap -> kdBitmap, as installed at start-up.
TEST(BitmapFactory, TheMostCapableUnitAnswersFirst)
{
    struct Case {
        const TBitmapClass* Class;
        const char* Format;
        const char* Made;
    } cases[] = {
        {&TDibBitmapClassRef, "R8G8B8", "TDibBitmap"},
        {&TDibBitmapClassRef, "A8R8G8B8", "TDibBitmap"},
        {&TDibBitmapClassRef, "Y8", "TDibBitmap"},
        {&TDibBitmapClassRef, "R5G6B5", "TDibBitmap"},
        // Not the standard format of its bit count: nobody else makes a DIB.
        {&TDibBitmapClassRef, "X1R5G5B5", "TDibBitmap"},
        {&TDibBitmapClassRef, "B8G8R8", "nil"},
        {&TDibBitmapClassRef, "B5G6R5", "nil"},
        {nullptr, "B8G8R8", "TSysDirectWrapper"},
        {nullptr, "R8G8B8", "TSysDirectWrapper"},
        {&TBitmapClassRef, "R8G8B8", "TSysDirectWrapper"},
        {&TSysBitmapClassRef, "R8G8B8", "TSysDirectWrapper"},
        {&TSysDirectWrapperClassRef, "A8", "TSysDirectWrapper"},
        {&TDirectBitmapClassRef, "R8G8B8", "TDirectBitmap"},
    };
    // A requested class bounds the answer: the bitmap made must inherit from it. That is why
    // B8G8R8 and B5G6R5 asked as DIBs give nil instead of another class. With no class given, the
    // chain picks freely.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Class ? c.Class->Name : "no class") + " " + c.Format);
        RefPtr<TBitmap> b = CreateBitmap(5, 3, GetPixelFormat(c.Format), nullptr, nullptr, c.Class);
        EXPECT_EQ(ClassOf(b), c.Made);
        if (b) {
            EXPECT_EQ(b->Size(), (TSize{5, 3}));
            EXPECT_EQ(b->Format(), GetPixelFormat(c.Format));
            if (c.Class) {
                EXPECT_TRUE(b->BitmapClass()->InheritsFrom(c.Class));
            }
        }
    }
    auto dib = CreateBitmap(5, 3, GetPixelFormat("R5G6B5"), nullptr, nullptr, &TDibBitmapClassRef);
    ASSERT_TRUE(dib);
    // R5G6B5 gets a 16-bit DIB with six green bits (mask 0x07E0). The plain 16-bit DIB below is
    // 5-5-5 (mask 0x03E0).
    EXPECT_EQ(static_cast<TDibBitmap*>(dib.get())->Dib()->GreenMask(), 0x07E0u);
    // Every DIB bitmap clones, the 5-5-5 one of 16 bits included.
    RefPtr<TBitmap> rgb555 = CreateDibBitmap(2, 2, 16);
    EXPECT_EQ(ClassOf(rgb555->Clone()), "TDibBitmap");
    // The clone's RefPtr is a temporary that lives until the end of this full expression, long
    // enough for Dib() to be read through it.
    EXPECT_EQ(static_cast<TDibBitmap*>(rgb555->Clone().get())->Dib()->GreenMask(), 0x03E0u);
}

TEST(BitmapFactory, CreateBitmapKeepsTheCallbackAndCopiesTheSource)
{
    auto source = Patterned(3, 2, "R8G8B8");
    int calls = 0;
    // The callback returns true on every call, so no copy is stopped. Passing source makes the new
    // bitmap start as a converted copy of it.
    RefPtr<TBitmap> b = CreateBitmap(3, 2, GetPixelFormat("A8R8G8B8"), [&](double) { return ++calls > 0; },
                                     source.get(), &TDibBitmapClassRef);
    ASSERT_EQ(ClassOf(b), "TDibBitmap");
    EXPECT_TRUE(b->Progress());
    uint32_t px[3];
    b->GetPixels32(px, 2, 3, 1, 0, 0);
    // Pixel 2 of row 1 is made of source bytes 6 to 8. The 32-bit value holds byte 8 in bits 16 to
    // 23 and byte 6 in the low byte, with the top byte set to 0xFF because the source has no
    // alpha.
    EXPECT_EQ(px[2], 0xFF000000u | (64 + 8) << 16 | (64 + 7) << 8 | (64 + 6));

    // A clone is a bitmap of the same class and format with the same pixels.
    RefPtr<TBitmap> copy = b->Clone();
    ASSERT_EQ(ClassOf(copy), "TDibBitmap");
    EXPECT_NE(copy.get(), b.get());
    uint32_t again[3];
    copy->GetPixels32(again, 2, 3, 1, 0, 0);
    EXPECT_EQ(std::vector<uint32_t>(again, again + 3), std::vector<uint32_t>(px, px + 3));
    // A TDirectBitmap clones as its own class, not as a DIB.
    EXPECT_EQ(ClassOf(source->Clone()), "TDirectBitmap");
}

// The progress callback sees the fraction done before each row and 1 at the
// end; false stops the copy.
TEST(DirectBitmap, CopyRectStopsWhenTheProgressCallbackSaysSo)
{
    auto source = Patterned(2, 4, "Y8");
    auto target = AdoptRef(new TDirectBitmap(2, 4, GetPixelFormat("Y8")));
    std::vector<double> seen;
    // Returning f < 0.5 lets rows 0 and 1 copy (fractions 0 and 0.25) and refuses at 0.5 before
    // row 2, yet the closing 1.0 is still reported.
    target->SetProgress([&](double f) {
        seen.push_back(f);
        return f < 0.5;
    });
    target->CopyRect(MakeRect(0, 0, 2, 4), source.get(), TPoint{0, 0});
    EXPECT_EQ(seen, (std::vector<double>{0.0, 0.25, 0.5, 1.0}));
    EXPECT_EQ(target->Row(1)[1], 64 + 1);
    EXPECT_EQ(target->Row(2)[0], 0);  // not copied
}

TEST(DirectBitmap, CopyRectConvertsBetweenFormats)
{
    auto source = Patterned(2, 1, "R8G8B8");
    auto target = AdoptRef(new TDirectBitmap(3, 1, GetPixelFormat("B8G8R8")));
    // The two source pixels land in target columns 1 and 2, each with its three bytes reversed
    // between the formats: bytes 0,1,2 become 2,1,0. Column 0 keeps its zeros.
    target->CopyRect(MakeRect(0, 0, 2, 1), source.get(), TPoint{1, 0});
    const uint8_t* row = target->Row(0);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 9), (std::vector<uint8_t>{0, 0, 0, 2, 1, 0, 5, 4, 3}));
}
