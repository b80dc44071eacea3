/*
 * Converts runs of pixels between pixel formats and keeps one converter per source-target pair in
 * the pixel-format registry, under the key "source->target". GetConvertor returns the stored
 * converter or builds one: a plain copy for the same format, TBitConvertor when either format is
 * sub-byte, or otherwise TByteConvertor. TByteConvertor turns TChannelConvertor's per-channel
 * rules into a per-byte map when every channel allows it, and falls back to per-pixel conversion
 * when not. SysPixelFormat_Initialize registers hand-written converters for common pairs and
 * installs the cached lookup; Initialize and Finalize calls nest through a start count.
 */
#include "SysPixelFormat.h"

#include "kdHashLists.h"
#include "wpExceptions.h"

#include <cstring>

namespace {

int GStartCount = 0;
TConvertorLookup GPreviousLookup = nullptr;

// Pixels are read little-endian: bytes 0x34, 0x12 read as 0x1234.
inline uint32_t ReadPixel(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Stores exactly the pixel's own bytes: the last pixel of a run never
// reaches past the run's end.
inline void WritePixel(uint8_t* p, int bytes, uint32_t v)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline uint32_t Field(uint32_t v, int shift, int bits)
{
    // The 64-bit shifts keep a shift or width of 32 defined. For example, Field(0xABCD, 4, 8) is
    // 0xBC.
    return uint32_t((uint64_t(v) >> shift) & ((uint64_t(1) << bits) - 1));
}

QString ConvertorKey(TPixelFormat* source, TPixelFormat* target)
{
    return QString::fromLatin1(source->Name() + "->" + target->Name());
}

} // namespace

uint32_t RescaleChannel(uint32_t value, int sourceBits, int targetBits)
{
    if (sourceBits == targetBits)
        return value;
    if (targetBits < sourceBits)
        return uint32_t(uint64_t(value) >> (sourceBits - targetBits));
    const int d = targetBits - sourceBits;
    // Narrowing drops low bits. Widening shifts up and fills the new low bits with ones, so a
    // 5-bit 31 becomes 8-bit 255 and 0 becomes 7.
    return uint32_t((uint64_t(value) << d) | ((uint64_t(1) << d) - 1));
}

// ---------------------------------------------------------------------------

void TDirectConvertor::Convert(uint8_t* target, const uint8_t* source, int count)
{
    // memmove allows source and target to overlap. A count of 0 or less copies nothing.
    if (count > 0)
        std::memmove(target, source, size_t(count) * Source()->BytesPerPixel());
}

TChannelConvertor::TChannelConvertor(TPixelFormat* source, TPixelFormat* target) : TConvertOperator(source, target)
{
    // at walks the target's channels in order, so each rule's TargetShift is the total width of
    // the channels before it. A zero-width channel advances nothing and gets no rule.
    int at = 0;
    for (const TPixelChannel& ch : target->Channels()) {
        TChannelRule rule;
        rule.TargetShift = at;
        rule.TargetBits = ch.Bits;
        at += ch.Bits;
        if (ch.Bits == 0)
            continue;
        int shift = 0, bits = 0;
        auto copyFrom = [&](TChannelKind kind, bool grey) {
            if (!source->FindChannel(kind, grey, shift, bits))
                return false;
            rule.Mode = TChannelRule::Copy;
            rule.SourceShift = shift;
            rule.SourceBits = bits;
            return true;
        };
        switch (ch.Kind) {
        // An X channel is pushed with the rule exactly as constructed.
        case ckX:
            break;
        case ckR:
        case ckG:
        case ckB:
            // A colour missing from the source falls back to the source's A channel marked grey.
            // If that is missing too, the rule keeps its defaults.
            if (!copyFrom(ch.Kind, false))
                copyFrom(ckA, true);
            break;
        case ckA:
            if (!ch.Grey) {
                // Without a source alpha, the rule's Value becomes 0xFF rescaled to the channel
                // width: 255 for 8 bits, 0x3FF for 10.
                if (!copyFrom(ckA, false))
                    rule.Value = RescaleChannel(0xFF, 8, ch.Bits);
            } else if (!copyFrom(ckA, true)) {
                // A grey target channel with no grey source is computed from the source's R, G and
                // B when all three exist. Otherwise it is copied from a plain alpha, if there is
                // one.
                const TChannelKind colours[3] = {ckR, ckG, ckB};
                bool all = true;
                for (int i = 0; i < 3; ++i)
                    all = source->FindChannel(colours[i], false, rule.LumaShift[i], rule.LumaBits[i]) && all;
                if (all)
                    rule.Mode = TChannelRule::Luma;
                else
                    copyFrom(ckA, false);
            }
            break;
        }
        FRules.push_back(rule);
    }
}

uint32_t TChannelConvertor::ConvertPixel(uint32_t v) const
{
    uint32_t out = 0;
    for (const TChannelRule& r : FRules) {
        uint32_t c = r.Value;
        if (r.Mode == TChannelRule::Copy) {
            c = RescaleChannel(Field(v, r.SourceShift, r.SourceBits), r.SourceBits, r.TargetBits);
        } else if (r.Mode == TChannelRule::Luma) {
            uint32_t rgb[3];
            for (int i = 0; i < 3; ++i)
                rgb[i] = RescaleChannel(Field(v, r.LumaShift[i], r.LumaBits[i]), r.LumaBits[i], 8);
            // The weights 77, 150 and 29 sum to 256, so the shift by 8 gives a weighted mean in
            // 0..255. White gives 255, and pure red 255,0,0 gives 76.
            c = RescaleChannel((rgb[0] * 77 + rgb[1] * 150 + rgb[2] * 29) >> 8, 8, r.TargetBits);
        }
        // Rules never overlap, because their TargetShift values accumulate, so ORing each channel
        // in cannot disturb another.
        out |= uint32_t(uint64_t(c) << r.TargetShift);
    }
    return out;
}

void TChannelConvertor::Convert(uint8_t* target, const uint8_t* source, int count)
{
    const int sb = Source()->BytesPerPixel();
    const int tb = Target()->BytesPerPixel();
    for (int i = 0; i < count; ++i, source += sb, target += tb)
        WritePixel(target, tb, ConvertPixel(ReadPixel(source, sb)));
}

TByteConvertor::TByteConvertor(TPixelFormat* source, TPixelFormat* target) : TChannelConvertor(source, target)
{
    // Each target byte maps either to a source byte index (0 or more) or to a constant c stored as
    // -1 - c, so -1 means 0 and -256 means 255. Bytes no rule touches keep -1 and are written as
    // 0.
    FByteMap.assign(size_t(target->BytesPerPixel()), -1);
    FMapped = true;
    for (const TChannelRule& r : FRules) {
        // One channel off byte boundaries turns the whole conversion into per-pixel work.
        if (r.TargetShift % 8 != 0 || r.TargetBits % 8 != 0) {
            FMapped = false;
            break;
        }
        for (int b = 0; b < r.TargetBits / 8; ++b) {
            const int tByte = r.TargetShift / 8 + b;
            if (r.Mode == TChannelRule::Constant) {
                FByteMap[size_t(tByte)] = -1 - int((r.Value >> (8 * b)) & 0xFF);
            } else if (r.Mode == TChannelRule::Copy && r.SourceBits == r.TargetBits && r.SourceShift % 8 == 0) {
                FByteMap[size_t(tByte)] = r.SourceShift / 8 + b;
            } else {
                FMapped = false;
            }
        }
    }
}

void TByteConvertor::Convert(uint8_t* target, const uint8_t* source, int count)
{
    // Without a full byte map, every pixel goes through ConvertPixel.
    if (!FMapped) {
        TChannelConvertor::Convert(target, source, count);
        return;
    }
    const int sb = Source()->BytesPerPixel();
    const int tb = Target()->BytesPerPixel();
    const int* map = FByteMap.data();
    for (int i = 0; i < count; ++i, source += sb, target += tb)
        for (int b = 0; b < tb; ++b)
            target[b] = map[b] >= 0 ? source[map[b]] : uint8_t(-1 - map[b]);
}

// ---------------------------------------------------------------------------

void TAYtoRGBConvertor::Convert(uint8_t* target, const uint8_t* source, int count)
{
    // One source byte per pixel is copied into all three target bytes.
    for (int i = 0; i < count; ++i, target += 3)
        target[0] = target[1] = target[2] = source[i];
}

void TRGBToRGBA::Convert(uint8_t* target, const uint8_t* source, int count)
{
    for (int i = 0; i < count; ++i, source += 3, target += 4) {
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
        // The added fourth byte is fully opaque.
        target[3] = 0xFF;
    }
}

void TRGBAToRGB::Convert(uint8_t* target, const uint8_t* source, int count)
{
    for (int i = 0; i < count; ++i, source += 4, target += 3) {
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
    }
}

void TR5G6B5ToBGR8::Convert(uint8_t* target, const uint8_t* source, int count)
{
    for (int i = 0; i < count; ++i, source += 2, target += 3) {
        const uint32_t v = uint32_t(source[0]) | (uint32_t(source[1]) << 8);
        // Each field is scaled by a plain multiply, so the low bits stay 0: the 5-bit maximum 31
        // becomes 248 and the 6-bit 63 becomes 252, not the 255 RescaleChannel would give.
        target[0] = uint8_t((v & 31) * 8);
        target[1] = uint8_t(((v >> 5) & 63) * 4);
        target[2] = uint8_t((v >> 11) * 8);
    }
}

void TX1R5G5B5ToBGR8::Convert(uint8_t* target, const uint8_t* source, int count)
{
    for (int i = 0; i < count; ++i, source += 2, target += 3) {
        const uint32_t v = uint32_t(source[0]) | (uint32_t(source[1]) << 8);
        // Bit 15 is masked off by the & 31 on the top field and never reaches the output.
        target[0] = uint8_t((v & 31) * 8);
        target[1] = uint8_t(((v >> 5) & 31) * 8);
        target[2] = uint8_t(((v >> 10) & 31) * 8);
    }
}

void TBGRAToPremulBGRA::Convert(uint8_t* target, const uint8_t* source, int count)
{
    for (int i = 0; i < count; ++i, source += 4, target += 4) {
        const uint32_t a = source[3];
        // Alpha 0 clears the pixel and 255 copies it unchanged. In between, each colour becomes c
        // x a / 256, so 200 at alpha 128 gives 100, and 255 at alpha 254 gives 253.
        if (a == 0) {
            std::memset(target, 0, 4);
        } else if (a == 255) {
            std::memmove(target, source, 4);
        } else {
            target[0] = uint8_t((source[0] * a) >> 8);
            target[1] = uint8_t((source[1] * a) >> 8);
            target[2] = uint8_t((source[2] * a) >> 8);
            target[3] = uint8_t(a);
        }
    }
}

// ---------------------------------------------------------------------------

TPixelConverter* GetConvertor(TPixelFormat* target, TPixelFormat* source)
{
    THashList* registry = PixelFormatRegistry();
    if (!registry || !target || !source)
        return nullptr;
    TKeyItem* item = registry->GetOrAdd(ConvertorKey(source, target));
    // A slot holding nil counts as empty, and a new converter is built for it.
    if (item->Count() > 0 && item->Get(0))
        return static_cast<TPixelConverter*>(item->Get(0));
    TPixelConverter* converter;
    if (source == target)
        converter = new TDirectConvertor(source, target);
    else if (source->SubByte() || target->SubByte())
        converter = new TBitConvertor(source, target);
    else
        converter = new TByteConvertor(source, target);
    // An empty item gets its first entry, and an existing nil slot 0 is overwritten in place.
    if (item->Count() == 0)
        item->Add(converter);
    else
        item->Put(0, converter);
    return converter;
}

void RegisterConvertor(TPixelFormat* source, TPixelFormat* target, RefPtr<TPixelConverter> converter)
{
    THashList* registry = PixelFormatRegistry();
    KD_ASSERT(registry && source && target, "Pixel Formats Not Assigned");
    TKeyItem* item = registry->GetOrAdd(ConvertorKey(source, target));
    // The old converter is released only after the new one fills the slot. detach passes this
    // call's reference to the item.
    TRefObject* old = item->Count() > 0 ? item->Get(0) : nullptr;
    if (item->Count() == 0)
        item->Add(converter.detach());
    else
        item->Put(0, converter.detach());
    ReleaseRef(old);
}

namespace {

template <class T>
void Register(const char* source, const char* target)
{
    TPixelFormat* s = GetPixelFormat(source);
    TPixelFormat* t = GetPixelFormat(target);
    // AdoptRef takes over the new converter's creator reference, which RegisterConvertor hands on
    // to the registry.
    RegisterConvertor(s, t, AdoptRef<TPixelConverter>(new T(s, t)));
}

TPixelConverter* LookupThroughCache(TPixelFormat* target, TPixelFormat* source)
{
    return GetConvertor(target, source);
}

} // namespace

void SysPixelFormat_Initialize()
{
    // Only the first of nested calls registers anything; later calls just count.
    if (GStartCount++ > 0)
        return;
    Register<TAYtoRGBConvertor>("A8", "B8G8R8");
    Register<TAYtoRGBConvertor>("A8", "R8G8B8");
    Register<TAYtoRGBConvertor>("Y8", "B8G8R8");
    Register<TAYtoRGBConvertor>("Y8", "R8G8B8");
    Register<TRGBToRGBA>("B8G8R8", "A8B8G8R8");
    Register<TRGBToRGBA>("R8G8B8", "A8R8G8B8");
    Register<TRGBToRGBA>("R8G8B8", "A8r8g8b8");
    Register<TRGBToRGBA>("B8G8R8", "A8b8g8r8");
    Register<TRGBAToRGB>("A8B8G8R8", "B8G8R8");
    Register<TRGBAToRGB>("A8R8G8B8", "R8G8B8");
    Register<TR5G6B5ToBGR8>("R5G6B5", "R8G8B8");
    Register<TX1R5G5B5ToBGR8>("X1R5G5B5", "R8G8B8");
    Register<TBGRAToPremulBGRA>("A8R8G8B8", "A8r8g8b8");
    Register<TBGRAToPremulBGRA>("A8B8G8R8", "A8b8g8r8");
    // The lookup installed before is kept so Finalize can put it back.
    GPreviousLookup = SetConvertorLookup(&LookupThroughCache);
}

void SysPixelFormat_Finalize()
{
    // Only the call that brings the count back to 0 restores the earlier lookup, and an unmatched
    // call does nothing. The registered converters stay in the registry.
    if (GStartCount <= 0 || --GStartCount > 0)
        return;
    SetConvertorLookup(GPreviousLookup);
    GPreviousLookup = nullptr;
}
