/*
 * Fills the four byte tables in one pass per byte: each set bit i mirrors to bit 7-i, adds one to
 * the count and moves the leading-zero count.
 */
#include "kdBitUtils.h"

namespace kdBitUtils {
uint8_t GReversedBits[256];
uint8_t GSetBits[256];
uint8_t GLeadingZeros[256];
uint8_t GTrailingZeros[256];
} // namespace kdBitUtils

void InitializeBitUtils()
{
    using namespace kdBitUtils;
    for (int b = 0; b < 256; ++b) {
        // Byte 0 sets no bit, so both of its zero counts keep 8.
        int reversed = 0, bits = 0, leading = 8, trailing = 8;
        for (int i = 0; i < 8; ++i) {
            if (b & (1 << i)) {
                reversed |= 0x80 >> i;
                ++bits;
                leading = 7 - i;  // the highest set bit wins: i rises
                if (trailing == 8)
                    trailing = i;
            }
        }
        GReversedBits[b] = uint8_t(reversed);
        GSetBits[b] = uint8_t(bits);
        GLeadingZeros[b] = uint8_t(leading);
        GTrailingZeros[b] = uint8_t(trailing);
    }
}
