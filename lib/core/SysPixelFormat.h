#pragma once
// Converters between pixel formats, cached in the format registry under
// "source->target", and the library's converter lookup (GetConvertor).
//
// Every converter reads exactly count source pixels and writes exactly count
// target pixels of the formats' own sizes: nothing is written past the run.

#include "kdPixelFormat.h"

// Same format: copies count x bytes per pixel.
class TDirectConvertor : public TConvertOperator {
public:
    KD_CLASS(TDirectConvertor)
    TDirectConvertor(TPixelFormat* source, TPixelFormat* target) : TConvertOperator(source, target) {}
    void Convert(uint8_t* target, const uint8_t* source, int count) override;
};

// How one target channel gets its value.
struct TChannelRule {
    enum TMode : uint8_t { Constant, Copy, Luma };
    TMode Mode = Constant;
    int TargetShift = 0;
    int TargetBits = 0;
    int SourceShift = 0;      // Copy
    int SourceBits = 0;
    uint32_t Value = 0;       // Constant: already at the target width
    int LumaShift[3] = {};    // Luma: source R, G, B
    int LumaBits[3] = {};
};

// Channel by channel: each target channel takes the source channel of the
// same kind, or the default (0 for X, R, G, B; 0xFF for alpha) when the
// source has none. A grey source gives every colour channel; a grey target
// takes the source's grey, else the luma (77 R + 150 G + 29 B) / 256 of its
// colour channels, else its alpha (an "A8" mask reads as a grey level).
class TChannelConvertor : public TConvertOperator {
public:
    KD_CLASS(TChannelConvertor)
    TChannelConvertor(TPixelFormat* source, TPixelFormat* target);
    void Convert(uint8_t* target, const uint8_t* source, int count) override;

    const std::vector<TChannelRule>& Rules() const { return FRules; }

protected:
    uint32_t ConvertPixel(uint32_t v) const;

    std::vector<TChannelRule> FRules;
};

// Byte-aligned formats: a channel of equal width is a byte copy, so most
// conversions run through a per-byte map.
class TByteConvertor : public TChannelConvertor {
public:
    KD_CLASS(TByteConvertor)
    TByteConvertor(TPixelFormat* source, TPixelFormat* target);
    void Convert(uint8_t* target, const uint8_t* source, int count) override;

private:
    // Per target byte: a source byte index, or -1 - constant byte.
    std::vector<int> FByteMap;
    bool FMapped = false;
};

// Either format has sub-byte channels: channels unpacked bit by bit,
// rescaled (equal widths as they are; a narrower target v shr (s - t); a
// wider one (v shl (t - s)) or ((1 shl (t - s)) - 1), the new low bits
// filled with ones) and packed from the least significant bit up.
class TBitConvertor : public TChannelConvertor {
public:
    KD_CLASS(TBitConvertor)
    TBitConvertor(TPixelFormat* source, TPixelFormat* target) : TChannelConvertor(source, target) {}
};

// The rescaling rule of TBitConvertor for one channel value.
uint32_t RescaleChannel(uint32_t value, int sourceBits, int targetBits);

// "A8" or "Y8" to "B8G8R8" or "R8G8B8": the byte three times.
class TAYtoRGBConvertor : public TConvertOperator {
public:
    KD_CLASS(TAYtoRGBConvertor)
    using TConvertOperator::TConvertOperator;
    void Convert(uint8_t* target, const uint8_t* source, int count) override;
};

// Three bytes copied, alpha 0xFF.
class TRGBToRGBA : public TConvertOperator {
public:
    KD_CLASS(TRGBToRGBA)
    using TConvertOperator::TConvertOperator;
    void Convert(uint8_t* target, const uint8_t* source, int count) override;
};

// Alpha dropped.
class TRGBAToRGB : public TConvertOperator {
public:
    KD_CLASS(TRGBAToRGB)
    using TConvertOperator::TConvertOperator;
    void Convert(uint8_t* target, const uint8_t* source, int count) override;
};

// B = (v and 31) x 8, G = ((v shr 5) and 63) x 4, R = (v shr 11) x 8.
class TR5G6B5ToBGR8 : public TConvertOperator {
public:
    KD_CLASS(TR5G6B5ToBGR8)
    using TConvertOperator::TConvertOperator;
    void Convert(uint8_t* target, const uint8_t* source, int count) override;
};

// B = (v and 31) x 8, G = ((v shr 5) and 31) x 8, R = ((v shr 10) and 31) x 8.
class TX1R5G5B5ToBGR8 : public TConvertOperator {
public:
    KD_CLASS(TX1R5G5B5ToBGR8)
    using TConvertOperator::TConvertOperator;
    void Convert(uint8_t* target, const uint8_t* source, int count) override;
};

// Alpha 0: the pixel becomes 0; alpha 255: unchanged; otherwise each colour
// byte := byte x alpha shr 8.
class TBGRAToPremulBGRA : public TConvertOperator {
public:
    KD_CLASS(TBGRAToPremulBGRA)
    using TConvertOperator::TConvertOperator;
    void Convert(uint8_t* target, const uint8_t* source, int count) override;
};

// The cached converter from source to target; when none is cached, a
// TDirectConvertor for the same format, a TBitConvertor when either has
// sub-byte channels, else a TByteConvertor, cached from then on. Nil for a
// nil format or before start-up. The cache owns the converter.
TPixelConverter* GetConvertor(TPixelFormat* target, TPixelFormat* source);
// Caches the converter for the pair, replacing (and releasing) the one
// cached before; the cache takes over the given reference.
void RegisterConvertor(TPixelFormat* source, TPixelFormat* target, RefPtr<TPixelConverter> converter);

// Start-up: the specialised converters ("R5G6B5" and "X1R5G5B5" are interned
// here) and GetConvertor as the library's lookup. The grey and mask
// converters to the 16-bit formats are not registered: the channel
// converters serve those pairs with two-byte pixels.
void SysPixelFormat_Initialize();
void SysPixelFormat_Finalize();
