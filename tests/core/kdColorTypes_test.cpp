#include "kdColorTypes.h"

#include <gtest/gtest.h>

TEST(ColorTypes, BlendBGRMovesEachChannelTowardsTheTarget)
{
    struct Case {
        int Weight;
        uint32_t Target, Source, Result;
    } cases[] = {
        {0, 0xFFFFFF, 0x123456, 0x123456},
        {256, 0xFFFFFF, 0x123456, 0xFFFFFF},
        {128, 0x0000FF, 0x000000, 0x00007F},   // 128 between 0 and 255 gives 127
        {128, 0x000000, 0x0000FF, 0x000080},   // toward zero going down: 255 - 127
        {1, 0x000000, 0x0000FF, 0x0000FF},     // -255 / 256 rounds to 0
        {255, 0x0000FF, 0x000000, 0x0000FE},
        // The grid colours: a caption colour halfway to white, the highlight
        // 100/256 and 30/256 of the way.
        {128, 0xFFFFFF, 0xF2E4D7, 0xF8F1EB},
        {100, 0xFFFFFF, 0xD77800, 0xE6AC63},
        {30, 0xFFFFFF, 0xD77800, 0xDB871D},
        // The top byte is dropped; weights outside 0..256 stay at the ends.
        {128, 0xFF000000, 0xFF000000, 0x000000},
        {-5, 0xFFFFFF, 0x101010, 0x101010},
        {300, 0xFFFFFF, 0x101010, 0xFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendBGR(c.Weight, c.Target, c.Source), c.Result)
            << std::hex << c.Weight << " " << c.Target << " " << c.Source;
    EXPECT_EQ(BlendBGR(128, PackBGR(255, 0, 0), PackBGR(0, 255, 0)), PackBGR(127, 128, 0));
}

TEST(ColorTypes, PackingAndSwapping)
{
    EXPECT_EQ(SwapRedBlue(0x11223344), 0x00443322u);
    EXPECT_EQ(WithAlpha(0x80, 0xFF123456), 0x80123456u);
    const TColorBGR c = ColorToBGR(0x00112233);
    EXPECT_EQ(c, PackBGR(0x33, 0x22, 0x11));
    EXPECT_EQ(c.B, 0x11);
    EXPECT_EQ(c.R, 0x33);
    EXPECT_EQ(BGRToColor(c), 0x112233u);
    const TColorBGR packed = PackBGR(1, 2, 3);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&packed);
    EXPECT_EQ(bytes[0], 3);  // blue first in memory
    EXPECT_EQ(bytes[2], 1);
}
