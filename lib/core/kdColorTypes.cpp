/*
 * Blends colour channels with a clamped 0..256 weight.
 */
#include "kdColorTypes.h"

namespace {

inline int Clamped(int weight)
{
    return weight < 0 ? 0 : weight > 256 ? 256 : weight;
}

// With weight 128, target 200 and source 100: 100 + 100 * 128 / 256 = 150.
inline uint8_t Mix(int weight, int target, int source)
{
    // C++ division truncates toward zero, as the blend wants.
    return uint8_t(source + (target - source) * weight / 256);
}

} // namespace

TColorBGR BlendBGR(int weight, TColorBGR target, TColorBGR source)
{
    const int w = Clamped(weight);
    return TColorBGR{Mix(w, target.B, source.B), Mix(w, target.G, source.G), Mix(w, target.R, source.R)};
}

uint32_t BlendBGR(int weight, uint32_t target, uint32_t source)
{
    return BGRToColor(BlendBGR(weight, ColorToBGR(target), ColorToBGR(source)));
}
