/*
 * Checks that pixel format names parse into channel lists ordered from the lowest bits up, with
 * the derived bit count, byte size, sub-byte, alpha and premultiplied flags. It also checks that
 * each name is interned as one object that later lookups return, and that names giving no bits or
 * more than 32 bits yield null. Channel lookup must report each channel's shift and width and must
 * tell a grey channel from alpha.
 */
#include "kdPixelFormat.h"

#include <gtest/gtest.h>

namespace {

// Builds an expected channel; the grey flag marks a Y channel, which the format stores under the
// alpha kind, as the Y8 and Y16 cases show.
TPixelChannel Ch(TChannelKind kind, int bits, bool grey = false)
{
    return TPixelChannel{kind, uint8_t(bits), grey};
}

struct TFormatCase {
    const char* Name;
    std::vector<TPixelChannel> Channels;  // lowest bits first
    int Bits;
    int Bytes;
    bool SubByte;
    bool Alpha;
    bool Premultiplied;
};

} // namespace

// Every format of the start-up list and the two the converters intern.
TEST(PixelFormat, NamedFormatsParseIntoChannelsLowestBitsFirst)
{
    // Worked example: R5G6B5 lists B first because the last letter sits in the lowest bits; 5 + 6
    // + 5 gives 16 bits and 2 bytes. In these cases SubByte is true exactly where some channel is
    // not a whole number of bytes wide, and lower-case channel letters, as in A8r8g8b8, set
    // Premultiplied.
    const TFormatCase cases[] = {
        {"Y8", {Ch(ckA, 8, true)}, 8, 1, false, false, false},
        {"A8", {Ch(ckA, 8)}, 8, 1, false, true, false},
        {"R8G8B8", {Ch(ckB, 8), Ch(ckG, 8), Ch(ckR, 8)}, 24, 3, false, false, false},
        {"A8R8G8B8", {Ch(ckB, 8), Ch(ckG, 8), Ch(ckR, 8), Ch(ckA, 8)}, 32, 4, false, true, false},
        {"B8G8R8", {Ch(ckR, 8), Ch(ckG, 8), Ch(ckB, 8)}, 24, 3, false, false, false},
        {"A8B8G8R8", {Ch(ckR, 8), Ch(ckG, 8), Ch(ckB, 8), Ch(ckA, 8)}, 32, 4, false, true, false},
        {"B5G6R5", {Ch(ckR, 5), Ch(ckG, 6), Ch(ckB, 5)}, 16, 2, true, false, false},
        {"B5G5R5X1", {Ch(ckX, 1), Ch(ckR, 5), Ch(ckG, 5), Ch(ckB, 5)}, 16, 2, true, false, false},
        {"X8B8G8R8", {Ch(ckR, 8), Ch(ckG, 8), Ch(ckB, 8), Ch(ckX, 8)}, 32, 4, false, false, false},
        {"A8r8g8b8", {Ch(ckB, 8), Ch(ckG, 8), Ch(ckR, 8), Ch(ckA, 8)}, 32, 4, false, true, true},
        {"A8b8g8r8", {Ch(ckR, 8), Ch(ckG, 8), Ch(ckB, 8), Ch(ckA, 8)}, 32, 4, false, true, true},
        {"R5G6B5", {Ch(ckB, 5), Ch(ckG, 6), Ch(ckR, 5)}, 16, 2, true, false, false},
        {"X1R5G5B5", {Ch(ckB, 5), Ch(ckG, 5), Ch(ckR, 5), Ch(ckX, 1)}, 16, 2, true, false, false},
        // Multi-digit counts; characters other than channel letters are skipped.
        {"A16 Y16", {Ch(ckA, 16, true), Ch(ckA, 16)}, 32, 4, false, true, false},
        {"R3G3B2", {Ch(ckB, 2), Ch(ckG, 3), Ch(ckR, 3)}, 8, 1, true, false, false},
    };
    for (const TFormatCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPixelFormat* f = GetPixelFormat(c.Name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Name(), QByteArray(c.Name));
        EXPECT_EQ(f->Channels(), c.Channels);
        EXPECT_EQ(f->TotalBits(), c.Bits);
        EXPECT_EQ(f->BytesPerPixel(), c.Bytes);
        EXPECT_EQ(f->SubByte(), c.SubByte);
        EXPECT_EQ(f->HasAlpha(), c.Alpha);
        EXPECT_EQ(f->Premultiplied(), c.Premultiplied);
    }
}

TEST(PixelFormat, NamesAreInternedOnce)
{
    TPixelFormat* a = GetPixelFormat("R8G8B8");
    EXPECT_EQ(GetPixelFormat(QByteArray("R8G8B8")), a);
    EXPECT_EQ(a->className(), std::string("TCommonPixelFormat"));
    // A new name is interned on first request and kept.
    TPixelFormat* fresh = GetPixelFormat("G8R8B8");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(GetPixelFormat("G8R8B8"), fresh);
    EXPECT_NE(fresh, a);
}

// A pixel of no bits, or of more than 32, fits no converter: never interned.
TEST(PixelFormat, NamesWithoutBitsOrWiderThan32BitsAreRefused)
{
    // Empty and X0 give no bits, Q8 has no channel letter, and the others total 40, 48 and 33
    // bits; A32, at exactly 32 bits, is accepted.
    for (const char* name : {"", "X0", "Q8", "R8G8B8A8A8", "R16G16B16", "A33"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetPixelFormat(name), nullptr);
    }
    EXPECT_NE(GetPixelFormat("A32"), nullptr);
}

TEST(PixelFormat, FindChannelTellsGreyFromAlpha)
{
    int shift = -1, bits = -1;
    TPixelFormat* argb = GetPixelFormat("A8R8G8B8");
    // In A8R8G8B8 the order from the bottom is B, G, R, A, so R sits at shift 16 and A at 24, each
    // 8 bits wide.
    ASSERT_TRUE(argb->FindChannel(ckR, false, shift, bits));
    EXPECT_EQ(shift, 16);
    EXPECT_EQ(bits, 8);
    ASSERT_TRUE(argb->FindChannel(ckA, false, shift, bits));
    EXPECT_EQ(shift, 24);
    // Asking for a grey alpha-kind channel fails here because this A is a true alpha channel.
    EXPECT_FALSE(argb->FindChannel(ckA, true, shift, bits));
    TPixelFormat* grey = GetPixelFormat("Y8");
    // Y8 holds its single channel as grey, so only the grey lookup finds it.
    EXPECT_TRUE(grey->FindChannel(ckA, true, shift, bits));
    EXPECT_FALSE(grey->FindChannel(ckA, false, shift, bits));
}
