/*
 * Tests pixel format conversion. GetConvertor takes the target format first and the source second,
 * picks a converter class for the pair and caches it, so a second call returns the same object.
 * ConvertRun pushes a run of pixels through the chosen converter into a buffer with eight guard
 * bytes behind it, so each conversion is checked both for its bytes and for writes past the run.
 * RegisterConvertor replaces the cached converter for a pair, and the test that does so puts the
 * byte converter back so later cases see the usual one.
 */
#include "SysPixelFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the names in source-then-target order and swaps them for GetConvertor, which wants the
// target first.
TPixelConverter* Conv(const char* source, const char* target)
{
    return GetConvertor(GetPixelFormat(target), GetPixelFormat(source));
}

// Converts through the converter into a buffer with guard bytes behind the
// run; fails the test when a guard byte was touched.
Bytes ConvertRun(const char* source, const char* target, const Bytes& in)
{
    TPixelFormat* s = GetPixelFormat(source);
    TPixelFormat* t = GetPixelFormat(target);
    // A trailing partial pixel is dropped by the integer division; for example, three input bytes
    // of R8G8B8 make one pixel.
    const int count = int(in.size()) / s->BytesPerPixel();
    // The eight extra bytes hold 0xA5, so a converter writing beyond count pixels changes at least
    // one of them.
    Bytes out(size_t(count * t->BytesPerPixel()) + 8, 0xA5);
    GetConvertor(t, s)->Convert(out.data(), in.data(), count);
    for (size_t i = out.size() - 8; i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xA5) << source << "->" << target << " wrote past the run";
    out.resize(out.size() - 8);
    return out;
}

} // namespace

TEST(PixelConverter, GetConvertorPicksTheRegisteredOrTheFittingClass)
{
    struct Case {
        const char* Source;
        const char* Target;
        const char* Class;
    } cases[] = {
        {"R8G8B8", "R8G8B8", "TDirectConvertor"},
        {"A8", "B8G8R8", "TAYtoRGBConvertor"},
        {"A8", "R8G8B8", "TAYtoRGBConvertor"},
        {"Y8", "B8G8R8", "TAYtoRGBConvertor"},
        {"Y8", "R8G8B8", "TAYtoRGBConvertor"},
        {"B8G8R8", "A8B8G8R8", "TRGBToRGBA"},
        {"R8G8B8", "A8R8G8B8", "TRGBToRGBA"},
        {"R8G8B8", "A8r8g8b8", "TRGBToRGBA"},
        {"B8G8R8", "A8b8g8r8", "TRGBToRGBA"},
        {"A8B8G8R8", "B8G8R8", "TRGBAToRGB"},
        {"A8R8G8B8", "R8G8B8", "TRGBAToRGB"},
        {"R5G6B5", "R8G8B8", "TR5G6B5ToBGR8"},
        {"X1R5G5B5", "R8G8B8", "TX1R5G5B5ToBGR8"},
        {"A8R8G8B8", "A8r8g8b8", "TBGRAToPremulBGRA"},
        {"A8B8G8R8", "A8b8g8r8", "TBGRAToPremulBGRA"},
        {"R8G8B8", "B8G8R8", "TByteConvertor"},
        {"A8R8G8B8", "Y8", "TByteConvertor"},
        {"B5G6R5", "R8G8B8", "TBitConvertor"},
        {"R8G8B8", "R5G6B5", "TBitConvertor"},
        // Three bytes per pixel would not fit these two-byte pixels: the
        // channel converter serves them.
        {"A8", "B5G6R5", "TBitConvertor"},
        {"Y8", "B5G5R5X1", "TBitConvertor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Source) + "->" + c.Target);
        TPixelConverter* conv = Conv(c.Source, c.Target);
        ASSERT_NE(conv, nullptr);
        EXPECT_EQ(std::string(conv->className()), c.Class);
        // The second lookup must give back the very same pointer, which shows that the pair is
        // cached.
        EXPECT_EQ(Conv(c.Source, c.Target), conv) << "cached";
        EXPECT_EQ(conv->Source(), GetPixelFormat(c.Source));
        EXPECT_EQ(conv->Target(), GetPixelFormat(c.Target));
    }
    // LookupConvertor also takes the target first, and it finds the converter that GetConvertor
    // cached for B8G8R8 to R8G8B8.
    EXPECT_EQ(LookupConvertor(GetPixelFormat("R8G8B8"), GetPixelFormat("B8G8R8")), Conv("B8G8R8", "R8G8B8"));
}

TEST(PixelConverter, ConvertsPixelsByEachClassRules)
{
    // In the 565 case, the bytes 0x41 0x08 read low byte first as 0x0841, whose fields are 1, 2
    // and 1; shifting these left by 3, 2 and 3 gives 0x08 each, and 0xFFFF shifts to F8 FC F8. In
    // the premultiplied case, the channels 0x40 0x80 0xFF with alpha 0x80 give 0x40*0x80 shr 8 =
    // 0x20, then 0x40 and 0x7F.
    struct Case {
        const char* Source;
        const char* Target;
        Bytes In;
        Bytes Out;
    } cases[] = {
        // 565 and 1555 expand by shifting: 0xFFFF is F8 FC F8, not white.
        {"R5G6B5", "R8G8B8", {0xFF, 0xFF, 0x00, 0x00, 0x41, 0x08}, {0xF8, 0xFC, 0xF8, 0, 0, 0, 0x08, 0x08, 0x08}},
        {"X1R5G5B5", "R8G8B8", {0xFF, 0x7F, 0x1F, 0x00}, {0xF8, 0xF8, 0xF8, 0xF8, 0, 0}},
        {"R8G8B8", "A8R8G8B8", {0x10, 0x20, 0x30}, {0x10, 0x20, 0x30, 0xFF}},
        {"A8R8G8B8", "R8G8B8", {0x10, 0x20, 0x30, 0x40}, {0x10, 0x20, 0x30}},
        {"R8G8B8", "B8G8R8", {0x10, 0x20, 0x30}, {0x30, 0x20, 0x10}},
        {"A8R8G8B8", "A8B8G8R8", {0x10, 0x20, 0x30, 0x40}, {0x30, 0x20, 0x10, 0x40}},
        {"X8B8G8R8", "A8R8G8B8", {0x10, 0x20, 0x30, 0x00}, {0x30, 0x20, 0x10, 0xFF}},
        {"Y8", "R8G8B8", {0x5A}, {0x5A, 0x5A, 0x5A}},
        {"A8", "B8G8R8", {0x07}, {0x07, 0x07, 0x07}},
        // Straight to premultiplied: alpha 0 clears, 255 keeps, else x a shr 8.
        {"A8R8G8B8", "A8r8g8b8",
         {0x40, 0x80, 0xFF, 0x80, 0x40, 0x80, 0xFF, 0x00, 0x40, 0x80, 0xFF, 0xFF},
         {0x20, 0x40, 0x7F, 0x80, 0, 0, 0, 0, 0x40, 0x80, 0xFF, 0xFF}},
        // Grey is a colour level, never opacity.
        {"Y8", "A8R8G8B8", {0x5A}, {0x5A, 0x5A, 0x5A, 0xFF}},
        {"A8R8G8B8", "Y8", {0x00, 0x00, 0xFF, 0x10}, {76}},
        {"A8", "A8R8G8B8", {0x33}, {0, 0, 0, 0x33}},
        // The bit converter widens with ones: 5-bit 0 becomes 7, 6-bit 0 becomes 3.
        {"B5G6R5", "R8G8B8", {0x1F, 0x00}, {0x07, 0x03, 0xFF}},
        {"R8G8B8", "R5G6B5", {0xFF, 0x80, 0x08}, {0x1F, 0x0C}},
        {"Y8", "B5G6R5", {0xFF, 0x00}, {0xFF, 0xFF, 0x00, 0x00}},
        {"R8G8B8", "B5G5R5X1", {0x00, 0x00, 0xFF}, {0x3E, 0x00}},
    };
    // In the bit converter cases, R8G8B8 0xFF 0x80 0x08 narrows to 31, 32 and 1 and packs as
    // 0x0C1F, stored low byte first. B5G6R5 0x001F holds 31 in its low five bits, which widens to
    // 0xFF, while the zero fields widen to 7 and 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Source) + "->" + c.Target);
        EXPECT_EQ(ConvertRun(c.Source, c.Target, c.In), c.Out);
    }
}

TEST(PixelConverter, BitTableRescalesChannelWidths)
{
    struct Case {
        uint32_t Value;
        int From, To;
        uint32_t Result;
    } cases[] = {
        {31, 5, 8, 255}, {1, 5, 8, 15}, {0, 5, 8, 7}, {16, 5, 8, 135},
        {255, 8, 5, 31}, {0x80, 8, 6, 32}, {9, 4, 4, 9}, {1, 1, 8, 255}, {0, 1, 8, 127},
        {0xFFFF, 16, 8, 0xFF}, {0xFF, 8, 16, 0xFFFF},
    };
    // Widening shifts left and fills the new low bits with ones: 16 from 5 to 8 bits is 16 shl 3
    // or 7 = 135, and 0 from 1 to 8 bits is 127. Narrowing drops low bits, so 0x80 from 8 to 6
    // bits is 32. Equal widths keep the value unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(RescaleChannel(c.Value, c.From, c.To), c.Result) << c.Value << " " << c.From << "->" << c.To;
}

// Every pair of the named formats: the run is converted exactly, and nothing
// is written past its last pixel (the guard check inside Run).
TEST(PixelConverter, NoConverterWritesPastTheRun)
{
    // Thirteen formats make 169 ordered pairs, counting each format with itself, and each pair
    // runs five pixels through ConvertRun.
    const char* names[] = {"Y8",       "A8",       "R8G8B8",   "A8R8G8B8", "B8G8R8", "A8B8G8R8", "B5G6R5",
                           "B5G5R5X1", "X8B8G8R8", "A8r8g8b8", "A8b8g8r8", "R5G6B5", "X1R5G5B5"};
    for (const char* s : names)
        for (const char* t : names) {
            const int n = 5;
            Bytes in(size_t(n * GetPixelFormat(s)->BytesPerPixel()));
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = uint8_t(i * 37 + 11);
            Bytes out = ConvertRun(s, t, in);
            EXPECT_EQ(out.size(), size_t(n * GetPixelFormat(t)->BytesPerPixel()));
        }
}

TEST(PixelConverter, OffsetEntriesAdvanceBothRuns)
{
    TPixelConverter* conv = Conv("R8G8B8", "A8R8G8B8");
    const Bytes in = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes out(12, 0);
    // Both offsets are one pixel and the count is two. Target pixel 0 keeps its zeros, and source
    // pixels 1 and 2 land in target bytes 4 to 11 with 0xFF alpha.
    conv->Convert24(out.data(), 1, 2, in.data(), 1);
    EXPECT_EQ(out, (Bytes{0, 0, 0, 0, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF}));
    conv->Convert24(out.data(), 0, 0, in.data(), 0);  // nothing
    EXPECT_EQ(out[0], 0);
}

TEST(PixelConverter, RegisterConvertorReplacesTheCachedOne)
{
    TPixelFormat* s = GetPixelFormat("R8G8B8");
    TPixelFormat* t = GetPixelFormat("B8G8R8");
    // AdoptRef takes over the single reference that the new converter starts with, so no extra
    // count is added.
    auto direct = AdoptRef<TPixelConverter>(new TDirectConvertor(s, t));
    TPixelConverter* raw = direct.get();
    // RegisterConvertor takes the source first, unlike GetConvertor below.
    RegisterConvertor(s, t, direct);
    EXPECT_EQ(GetConvertor(t, s), raw);
    EXPECT_EQ(raw->RefCount(), 2);  // the cache and our handle
    // The cache's reference keeps the direct converter alive, so it still copies 1 2 3 unchanged.
    direct.reset();
    EXPECT_EQ(ConvertRun("R8G8B8", "B8G8R8", {1, 2, 3}), (Bytes{1, 2, 3}));
    // Back to the byte converter for the other tests.
    RegisterConvertor(s, t, AdoptRef<TPixelConverter>(new TByteConvertor(s, t)));
    // After registration, GetConvertor gives back whatever was registered for the pair instead of
    // choosing a class itself.
    EXPECT_EQ(std::string(GetConvertor(t, s)->className()), "TByteConvertor");
    EXPECT_EQ(ConvertRun("R8G8B8", "B8G8R8", {1, 2, 3}), (Bytes{3, 2, 1}));
}
