#pragma once
// TFastDIB: a device-independent bitmap in the layout of a Windows DIB
// (BITMAPINFO, rows padded to 4 bytes, bottom-up unless the height is
// negative), held in plain memory; TDibBitmap: a TSysBitmap over its rows.
//
// There are no DIB sections or memory device contexts here: the pixels are
// plain memory (the DIB's own "no DIB sections" mode), and drawing them on
// screen goes through a QImage made from the bitmap in lib/ui. No system
// blitting library is bound: nothing here blits transparently or with alpha.

#include "SysBitmap.h"

#include <functional>

inline constexpr TBitmapClass TDibBitmapClassRef{"TDibBitmap", &TSysBitmapClassRef};

enum : uint32_t {
    BI_RGB = 0,
    BI_BITFIELDS = 3,
    DIB_RGB_COLORS = 0,
};

struct TBitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

struct TRGBQuad {
    uint8_t Blue = 0, Green = 0, Red = 0, Reserved = 0;
};

// The header and a 256-entry colour table, cleared; with BI_BITFIELDS the
// first three entries hold the red, green and blue masks, as in a DIB.
struct TBitmapInfo {
    TBitmapInfoHeader Header;
    TRGBQuad Colors[256] = {};
};

// The screen's pixel layout, for SetSize with 0 bits: its bit depth and, for
// a 16-bit screen, the width of its green channel (5 or 6). lib/ui sets it
// from the primary screen at start-up; without a screen it is 32 bits.
struct TScreenPixelLayout {
    int BitsPerPixel = 32;
    int GreenBits = 6;
};
void SetScreenPixelLayout(TScreenPixelLayout layout);
TScreenPixelLayout ScreenPixelLayout();

class TFastDIB : public TRefObject {
public:
    KD_CLASS(TFastDIB)

    TFastDIB() = default;

    void Dispose() override;

    // bits 0: the screen's depth (and, for 16 and 32 bits, its masks). Mask
    // widths given (any non-zero) make the compression BI_BITFIELDS,
    // otherwise BI_RGB with 5-5-5 for 16 bits and 8-8-8 for 32. Width must
    // be positive, height non-zero (negative: stored top-down), bits one of
    // 1, 4, 8, 16, 24, 32 (assertions). Nothing happens when nothing
    // changed. memory: the caller's pixels (at least Stride x rows bytes),
    // used as they are and never freed; nil allocates zeroed memory.
    void SetSize(int width, int height, int bits);
    void SetSize(int width, int height, int bits, int redBits, int greenBits, int blueBits,
                 uint8_t* memory = nullptr);

    int Width() const { return FWidth; }
    // As given: negative for top-down storage.
    int Height() const { return FHeight; }
    int RowCount() const { return FHeight < 0 ? -FHeight : FHeight; }
    bool TopDown() const { return FHeight < 0; }
    int Bits() const { return FBits; }
    uint32_t Compression() const { return FInfo.Header.biCompression; }
    int RedBits() const { return FRedBits; }
    int GreenBits() const { return FGreenBits; }
    int BlueBits() const { return FBlueBits; }
    uint32_t RedMask() const { return FRedMask; }
    uint32_t GreenMask() const { return FGreenMask; }
    uint32_t BlueMask() const { return FBlueMask; }
    int Stride() const { return FStride; }
    const TBitmapInfo& Info() const { return FInfo; }

    uint8_t* Memory() const { return FMemory; }
    // Row i in memory order (row 0 at the start of the memory).
    uint8_t* ScanLine(int i) const { return FScanLines[size_t(i)]; }
    const std::vector<uint8_t*>& ScanLines() const { return FScanLines; }

    // Run after every resize.
    std::function<void(TFastDIB&)> OnResize;

    // Plain memory instead of a DIB section; both are plain memory here, so
    // the switch changes nothing but is kept for callers that set it.
    bool UseDibSection = true;

protected:
    ~TFastDIB() override = default;

private:
    void FreeMemory();

    TBitmapInfo FInfo;
    int FWidth = 0;
    int FHeight = 0;
    int FBits = 0;
    int FRedBits = 0, FGreenBits = 0, FBlueBits = 0;
    uint32_t FRedMask = 0, FGreenMask = 0, FBlueMask = 0;
    int FStride = 0;
    bool FExternal = false;
    std::vector<uint8_t> FOwned;
    uint8_t* FMemory = nullptr;
    std::vector<uint8_t*> FScanLines;
};

// A TSysBitmap over a TFastDIB, row 0 being the top row of the picture:
// the last memory row of a bottom-up DIB, the first of a top-down one.
// Like TSysDirectWrapper, it always holds a reference to the DIB; with owns
// it takes over the caller's.
class TDibBitmap : public TSysBitmap {
public:
    KD_CLASS(TDibBitmap)

    // "Pixel Formats Not Compatible" when the DIB's bit count differs from
    // the format's total bits.
    TDibBitmap(TFastDIB* dib, TPixelFormat* format, bool owns);
    void Dispose() override;

    const TBitmapClass* BitmapClass() const override { return &TDibBitmapClassRef; }
    TFastDIB* Dib() const { return FDib; }

protected:
    ~TDibBitmap() override = default;

private:
    struct TChecked {
        TFastDIB* Dib;
        TPixelFormat* Format;
    };
    explicit TDibBitmap(TChecked checked);
    static TChecked Checked(TFastDIB* dib, TPixelFormat* format, bool owns);
    TFastDIB* FDib = nullptr;  // one reference
};

// The standard format of a bit count: 8 "Y8", 15 "X1R5G5B5", 16 "R5G6B5",
// 24 "R8G8B8", 32 "A8R8G8B8"; any other count is an assertion. The 15- and
// 16-bit names follow the masks a DIB is given (blue lowest, red highest).
TPixelFormat* FormatForBitCount(int bits);
// The format matching a DIB's bit count and masks (16 bits: "R5G6B5" for
// 5-6-5 masks, "X1R5G5B5" for 5-5-5); nil when none fits.
TPixelFormat* FormatForDib(const TFastDIB& dib);

// A new TFastDIB of that size wrapped in a TDibBitmap that owns it, in the
// format of its masks; 16 bits without masks is 5-5-5.
RefPtr<TDibBitmap> CreateDibBitmap(int width, int height, int bitsPerPixel);

// Start-up: installs the factory that answers requests for exactly
// TDibBitmap in the standard format of its bit count (or "X1R5G5B5", the
// 15-bit one, so that every DIB bitmap can be cloned) with a new DIB;
// shut-down puts the previous one back. Counted.
void FastDIB_Initialize();
void FastDIB_Finalize();
