#pragma once
// Named pixel formats, interned in one registry, and the converter base.
//
// A name lists the channels from the most significant bits down, each a
// letter and a bit count: "X" unused, "R", "G", "B", "A" alpha, "Y" grey.
// The last channel occupies the lowest bits, so in memory "R8G8B8" is the
// byte order B, G, R and "A8R8G8B8" is B, G, R, A. Lower-case colour letters
// after the alpha mark a premultiplied format ("A8r8g8b8").
//
// Alpha and grey share one channel kind (ckA) as the format tables expect,
// but a grey channel is marked as such: a grey format has no alpha, and the
// converters treat grey as a colour level, never as opacity.

#include "SysObj2.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

enum TChannelKind : uint8_t {
    ckX = 0,  // unused bits
    ckR = 1,
    ckG = 2,
    ckB = 3,
    ckA = 4,  // alpha, or grey when TPixelChannel::Grey is set
};

struct TPixelChannel {
    TChannelKind Kind = ckX;
    uint8_t Bits = 0;
    bool Grey = false;

    friend bool operator==(const TPixelChannel&, const TPixelChannel&) = default;
};

class TPixelFormat : public TRefObject {
public:
    KD_CLASS(TPixelFormat)

    const QByteArray& Name() const { return FName; }
    // True when any channel's bit count is not a multiple of 8.
    bool SubByte() const { return FSubByte; }
    int TotalBits() const { return FTotalBits; }
    // (total bits - 1) div 8 + 1
    int BytesPerPixel() const { return FBytesPerPixel; }
    bool HasAlpha() const { return FHasAlpha; }
    bool Premultiplied() const { return FPremultiplied; }
    bool HasGrey() const { return FHasGrey; }
    // From the lowest bits up: the name read backwards.
    const std::vector<TPixelChannel>& Channels() const { return FChannels; }

    // Where the channel of a kind lies (the first one from the lowest bits);
    // grey selects the grey channel instead of alpha for ckA. False when the
    // format has none.
    bool FindChannel(TChannelKind kind, bool grey, int& shift, int& bits) const;
    bool HasColour() const;

protected:
    TPixelFormat() = default;
    ~TPixelFormat() override = default;

    QByteArray FName;
    bool FSubByte = false;
    int FTotalBits = 0;
    int FBytesPerPixel = 0;
    bool FHasAlpha = false;
    bool FPremultiplied = false;
    bool FHasGrey = false;
    std::vector<TPixelChannel> FChannels;
};

// A format made from its name (see ParsePixelFormatName).
class TCommonPixelFormat : public TPixelFormat {
public:
    KD_CLASS(TCommonPixelFormat)
    explicit TCommonPixelFormat(const QByteArray& name);

protected:
    ~TCommonPixelFormat() override = default;
};

// Name parsing: left to right, a run of digits is the bit count of the
// channel letter before it; A, a give alpha, Y, y grey, B/b, G/g, R/r, X/x
// their kinds; other characters are ignored. The list comes back lowest
// bits first.
std::vector<TPixelChannel> ParsePixelFormatName(const QByteArray& name);

// Pixels wider than 32 bits, or without any bits, do not fit the converters'
// pixel buffer; such names are never interned.
constexpr int MaxPixelBits = 32;
bool IsValidPixelFormatName(const QByteArray& name);

// The interned format of a name, created and registered on first use; nil
// for a name that is not valid (and before start-up). The registry owns the
// format until shut-down.
TPixelFormat* GetPixelFormat(const QByteArray& name);
inline TPixelFormat* GetPixelFormat(const char* name) { return GetPixelFormat(QByteArray(name)); }

// ---------------------------------------------------------------------------
// Converters

class TPixelConverter : public TRefObject {
public:
    KD_CLASS(TPixelConverter)

    TPixelFormat* Source() const { return FSource.get(); }
    TPixelFormat* Target() const { return FTarget.get(); }

    // Slots 1-4: the source is advanced by sourceOffset pixels of 1, 2, 3 or
    // 4 bytes and the target by targetOffset pixels of the target format;
    // then slot 5 converts count pixels.
    virtual void Convert8(uint8_t* target, int targetOffset, int count, const uint8_t* source, int sourceOffset);
    virtual void Convert16(uint8_t* target, int targetOffset, int count, const uint8_t* source, int sourceOffset);
    virtual void Convert24(uint8_t* target, int targetOffset, int count, const uint8_t* source, int sourceOffset);
    virtual void Convert32(uint8_t* target, int targetOffset, int count, const uint8_t* source, int sourceOffset);
    // Slot 5: count pixels from source to target; writes exactly count target
    // pixels and reads exactly count source pixels.
    virtual void Convert(uint8_t* target, const uint8_t* source, int count) = 0;

protected:
    TPixelConverter(TPixelFormat* source, TPixelFormat* target);
    ~TPixelConverter() override = default;

private:
    void Advance(uint8_t* target, int targetOffset, int count, const uint8_t* source, int sourceOffset,
                 int sourceBytes);

    RefPtr<TPixelFormat> FSource;
    RefPtr<TPixelFormat> FTarget;
};

// Base of the concrete converters.
class TConvertOperator : public TPixelConverter {
public:
    KD_CLASS(TConvertOperator)
    TConvertOperator(TPixelFormat* source, TPixelFormat* target) : TPixelConverter(source, target) {}

protected:
    ~TConvertOperator() override = default;
};

// The library's converter lookup, installed by the converter unit at
// start-up: the converter from source to target (owned by its cache), or nil.
using TConvertorLookup = TPixelConverter* (*)(TPixelFormat* target, TPixelFormat* source);
TConvertorLookup SetConvertorLookup(TConvertorLookup lookup);
// Through the installed lookup; nil when none is installed.
TPixelConverter* LookupConvertor(TPixelFormat* target, TPixelFormat* source);

// ---------------------------------------------------------------------------
// The registry: one hash list of 251 buckets holding formats under their
// names and converters under "source->target". Used by the converter unit.

class THashList;
THashList* PixelFormatRegistry();

// Start-up: the registry and the standard formats ("Y8", "A8", "R8G8B8",
// "A8R8G8B8", "B8G8R8", "A8B8G8R8", "B5G6R5", "B5G5R5X1", "X8B8G8R8",
// "A8r8g8b8", "A8b8g8r8"); shut-down clears it, releasing every item.
// Counted: the first start creates, the last finish clears.
void kdPixelFormat_Initialize();
void kdPixelFormat_Finalize();
