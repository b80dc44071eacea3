#pragma once
// Packing and blending of 24-bit colours. A colour value is the Windows
// 0x00BBGGRR; a TColorBGR is the 3-byte record (B, G, R) of gradients.

#include <cstdint>

struct TColorBGR {
    uint8_t B = 0;
    uint8_t G = 0;
    uint8_t R = 0;
    friend bool operator==(const TColorBGR&, const TColorBGR&) = default;
};
static_assert(sizeof(TColorBGR) == 3);

// The record with b first.
constexpr TColorBGR PackBGR(uint8_t r, uint8_t g, uint8_t b)
{
    return TColorBGR{b, g, r};
}

// alpha in the top 8 bits over the low 24 bits of the colour.
constexpr uint32_t WithAlpha(uint8_t alpha, uint32_t colour)
{
    return uint32_t(alpha) << 24 | (colour & 0xFFFFFF);
}

// Bytes 0 and 2 exchanged, the top byte dropped.
constexpr uint32_t SwapRedBlue(uint32_t colour)
{
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// The record of a 0x00BBGGRR value.
constexpr TColorBGR ColorToBGR(uint32_t colour)
{
    return TColorBGR{uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
}

constexpr uint32_t BGRToColor(TColorBGR c)
{
    return uint32_t(c.B) << 16 | uint32_t(c.G) << 8 | c.R;
}

// Per channel source + ((target - source) x weight) div 256, the division
// rounding toward zero: weight 0 gives the source, 256 the target. A weight
// outside 0..256 is taken as the nearest end, so the result stays a colour.
// The top byte of the result is 0.
uint32_t BlendBGR(int weight, uint32_t target, uint32_t source);
TColorBGR BlendBGR(int weight, TColorBGR target, TColorBGR source);
