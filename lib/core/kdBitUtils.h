#pragma once
// Byte tables built at start-up: bit-reversed byte, set bits, leading and
// trailing zero bits (8 for the byte 0).

#include <cstdint>

namespace kdBitUtils {
extern uint8_t GReversedBits[256];
extern uint8_t GSetBits[256];
extern uint8_t GLeadingZeros[256];
extern uint8_t GTrailingZeros[256];
} // namespace kdBitUtils

inline uint8_t ReverseBits(uint8_t b) { return kdBitUtils::GReversedBits[b]; }
inline int SetBitCount(uint8_t b) { return kdBitUtils::GSetBits[b]; }
inline int LeadingZeroBits(uint8_t b) { return kdBitUtils::GLeadingZeros[b]; }
inline int TrailingZeroBits(uint8_t b) { return kdBitUtils::GTrailingZeros[b]; }

// Start-up of the tables (from kdStartup.cpp); nothing to free.
void InitializeBitUtils();
