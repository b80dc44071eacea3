/*
 * Keeps pixels in Windows DIB layout in plain memory and wraps them as a TSysBitmap. SetSize works
 * out the masks, header, row padding and per-row pointers. TDibBitmap hands those rows to
 * TSysBitmap in top-first order and holds one reference to the DIB. FormatForBitCount and
 * FormatForDib link bit counts and masks to pixel formats. FastDIB_Initialize installs a bitmap
 * factory that builds such bitmaps and passes any other request to the factory it replaced;
 * FastDIB_Finalize puts that factory back. Both calls are counted and share the file-level state
 * with SetSize's screen layout.
 */
#include "FastDIB.h"

#include "wpExceptions.h"

#include <cstring>

namespace {

// Nesting count of FastDIB_Initialize calls. Only the first call installs the factory, and only
// the matching last FastDIB_Finalize restores the previous one.
int GStartCount = 0;
// The factory that was installed before DibBitmapFactory; requests it declines are passed on to
// this one.
TBitmapFactory GPrevious = nullptr;
TScreenPixelLayout GScreen;

// Shifted in 64 bits so that 32 bits gives 0xFFFFFFFF, because shifting a 32-bit 1 by 32 is
// undefined. For example, 5 bits gives 0x1F.
uint32_t LowMask(int bits)
{
    return uint32_t((uint64_t(1) << bits) - 1);
}

// Row pointers with the picture's top row first. For a bottom-up DIB of 3 rows this gives memory
// rows 2, 1 and 0; for a top-down DIB it gives them in memory order.
std::vector<uint8_t*> TopFirstRows(const TFastDIB& dib)
{
    const int n = dib.RowCount();
    std::vector<uint8_t*> rows(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        rows[size_t(i)] = dib.ScanLine(dib.TopDown() ? i : n - 1 - i);
    return rows;
}

// Handles only exactly TDibBitmapClassRef at 8, 16, 24 or 32 bits whose format is the standard one
// for that count, or the 5-5-5 one at 16 bits. Any other request goes to the previous factory, or
// gets nullptr when there is none.
RefPtr<TBitmap> DibBitmapFactory(int width, int height, TPixelFormat* format, const TBitmapClass* cls)
{
    const int bits = format ? format->TotalBits() : 0;
    const bool standard = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    // The 5-5-5 format is the standard one of 15 bits, stored in 16.
    const bool rgb555 = bits == 16 && format == FormatForBitCount(15);
    if (cls != &TDibBitmapClassRef || !standard || (FormatForBitCount(bits) != format && !rgb555))
        return GPrevious ? GPrevious(width, height, format, cls) : nullptr;
    auto dib = AdoptRef(new TFastDIB());
    // The 5-6-5 format needs explicit masks. The 5-5-5 format takes the three-argument SetSize,
    // whose defaulted 16-bit masks are 5-5-5 with BI_RGB.
    if (bits == 16 && !rgb555)
        dib->SetSize(width, height, 16, 5, 6, 5);
    else
        dib->SetSize(width, height, bits);
    // detach hands the new DIB's only reference to the bitmap, which takes it over because owns is
    // true.
    return AdoptRef<TBitmap>(new TDibBitmap(dib.detach(), format, true));
}

} // namespace

void SetScreenPixelLayout(TScreenPixelLayout layout)
{
    GScreen = layout;
}

TScreenPixelLayout ScreenPixelLayout()
{
    return GScreen;
}

// ---------------------------------------------------------------------------

void TFastDIB::Dispose()
{
    FreeMemory();
    TRefObject::Dispose();
}

void TFastDIB::FreeMemory()
{
    FScanLines.clear();
    FOwned.clear();
    FOwned.shrink_to_fit();
    FMemory = nullptr;
    FExternal = false;
}

void TFastDIB::SetSize(int width, int height, int bits)
{
    SetSize(width, height, bits, 0, 0, 0, nullptr);
}

void TFastDIB::SetSize(int width, int height, int bits, int redBits, int greenBits, int blueBits, uint8_t* memory)
{
    // Any non-zero width counts as given masks and selects BI_BITFIELDS below.
    bool masksGiven = redBits != 0 || greenBits != 0 || blueBits != 0;
    // With bits 0 the screen's depth is used. At 16 bits its green width picks 5-5-5 or 5-6-5, and
    // at 32 bits it gets 8-8-8; other depths such as 24 get no masks.
    if (bits == 0) {
        bits = GScreen.BitsPerPixel;
        if (bits == 16) {
            redBits = 5;
            greenBits = GScreen.GreenBits == 5 ? 5 : 6;
            blueBits = 5;
            masksGiven = true;
        } else if (bits == 32) {
            redBits = greenBits = blueBits = 8;
            masksGiven = true;
        }
    }
    KD_ASSERT(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32,
              "TFastDIB.SetSize - Invalid BitCount");
    KD_ASSERT(width > 0 && height != 0 && height != INT32_MIN, "TFastDIB.SetSize - Invalid Size");
    // Masks exist for 16 and 32 bits only.
    if (bits != 16 && bits != 32) {
        masksGiven = false;
        redBits = greenBits = blueBits = 0;
    } else if (!masksGiven) {
        redBits = greenBits = blueBits = bits == 16 ? 5 : 8;
    }
    KD_ASSERT(redBits >= 0 && greenBits >= 0 && blueBits >= 0 && redBits + greenBits + blueBits <= bits,
              "TFastDIB.SetSize - Invalid Masks");

    // With the same geometry and masks on memory the DIB owns, the existing pixels and rows are
    // kept and OnResize does not run. Caller memory, or a DIB currently on caller memory, always
    // goes through the full setup.
    if (width == FWidth && height == FHeight && bits == FBits && redBits == FRedBits && greenBits == FGreenBits &&
        blueBits == FBlueBits && !memory && !FExternal && FMemory)
        return;

    const int rows = height < 0 ? -height : height;
    // Rows are padded to 4 bytes. For example, width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12
    // bytes, while 32 bits is simply width * 4.
    const int64_t stride = bits == 32 ? int64_t(width) * 4 : (int64_t(width) * bits + 31) / 32 * 4;
    KD_ASSERT(stride * rows <= INT32_MAX, "TFastDIB.SetSize - Invalid Size");

    // The old rows and buffer are dropped before the new geometry is stored. Caller memory is
    // never freed, only forgotten.
    FreeMemory();
    FWidth = width;
    FHeight = height;
    FBits = bits;
    FRedBits = redBits;
    FGreenBits = greenBits;
    FBlueBits = blueBits;
    // Masks are packed with blue lowest and red highest. For 5-6-5 this gives red 0xF800, green
    // 0x07E0 and blue 0x001F.
    FBlueMask = LowMask(blueBits);
    FGreenMask = LowMask(greenBits) << blueBits;
    FRedMask = LowMask(redBits) << (blueBits + greenBits);
    if (bits != 16 && bits != 32)
        FRedMask = FGreenMask = FBlueMask = 0;
    FStride = int(stride);

    // Resetting the header also clears the colour table, so the masks of an earlier size cannot
    // remain in it.
    FInfo = TBitmapInfo();
    FInfo.Header.biWidth = width;
    FInfo.Header.biHeight = height;
    FInfo.Header.biBitCount = uint16_t(bits);
    FInfo.Header.biCompression = masksGiven ? BI_BITFIELDS : BI_RGB;
    FInfo.Header.biSizeImage = uint32_t(stride * rows);
    if (masksGiven) {
        const uint32_t masks[3] = {FRedMask, FGreenMask, FBlueMask};
        std::memcpy(FInfo.Colors, masks, sizeof masks);
    }

    if (memory) {
        FMemory = memory;
        FExternal = true;
    } else {
        // Owned pixels start zeroed.
        FOwned.assign(size_t(stride * rows), 0);
        FMemory = FOwned.data();
    }
    // Scan lines are in memory order; TopFirstRows reorders them for TDibBitmap.
    FScanLines.resize(size_t(rows));
    for (int i = 0; i < rows; ++i)
        FScanLines[size_t(i)] = FMemory + size_t(i) * size_t(stride);
    if (OnResize)
        OnResize(*this);
}

// ---------------------------------------------------------------------------

TDibBitmap::TChecked TDibBitmap::Checked(TFastDIB* dib, TPixelFormat* format, bool owns)
{
    // Runs before the TSysBitmap base is built, so TopFirstRows only sees a DIB with rows and a
    // matching format. On failure with owns, the reference the bitmap would have taken over is
    // released first.
    KD_ASSERT(dib, "TDibBitmap.Create - Bitmap not Assigned");
    if (!format || dib->Bits() != format->TotalBits() || dib->RowCount() == 0) {
        if (owns)
            dib->Release();
        AssertionFailed("Pixel Formats Not Compatible", "FastDIB", __LINE__);
    }
    // Without owns, the bitmap takes its own reference, so Dispose always releases exactly one.
    if (!owns)
        dib->AddRef();
    return TChecked{dib, format};
}

TDibBitmap::TDibBitmap(TFastDIB* dib, TPixelFormat* format, bool owns) : TDibBitmap(Checked(dib, format, owns))
{
}

TDibBitmap::TDibBitmap(TChecked c)
    : TSysBitmap(TSize{c.Dib->Width(), c.Dib->RowCount()}, TopFirstRows(*c.Dib), c.Format), FDib(c.Dib)
{
}

void TDibBitmap::Dispose()
{
    // FDib is cleared before the release, so it never points at a DIB this bitmap no longer
    // references.
    TFastDIB* dib = FDib;
    FDib = nullptr;
    ReleaseRef(dib);
    TSysBitmap::Dispose();
}

// ---------------------------------------------------------------------------

TPixelFormat* FormatForBitCount(int bits)
{
    switch (bits) {
    case 8: return GetPixelFormat("Y8");
    case 15: return GetPixelFormat("X1R5G5B5");
    case 16: return GetPixelFormat("R5G6B5");
    case 24: return GetPixelFormat("R8G8B8");
    case 32: return GetPixelFormat("A8R8G8B8");
    default: break;
    }
    AssertionFailed("FormatForBitCount - Unsupported BitCount", "FastDIB", __LINE__);
}

// 1- and 4-bit DIBs, and 32-bit ones without 8-8-8 masks, get nullptr.
TPixelFormat* FormatForDib(const TFastDIB& dib)
{
    switch (dib.Bits()) {
    case 8: return GetPixelFormat("Y8");
    case 24: return GetPixelFormat("R8G8B8");
    case 32:
        return dib.RedBits() == 8 && dib.GreenBits() == 8 && dib.BlueBits() == 8 ? GetPixelFormat("A8R8G8B8")
                                                                                 : nullptr;
    case 16:
        if (dib.RedBits() == 5 && dib.GreenBits() == 6 && dib.BlueBits() == 5)
            return GetPixelFormat("R5G6B5");
        if (dib.RedBits() == 5 && dib.GreenBits() == 5 && dib.BlueBits() == 5)
            return GetPixelFormat("X1R5G5B5");
        return nullptr;
    default: return nullptr;
    }
}

// A count with no matching format, such as 1 or 4 bits, gives a null format, which Checked rejects
// with "Pixel Formats Not Compatible". A count of 0 takes the screen's depth.
RefPtr<TDibBitmap> CreateDibBitmap(int width, int height, int bitsPerPixel)
{
    auto dib = AdoptRef(new TFastDIB());
    dib->SetSize(width, height, bitsPerPixel);
    TPixelFormat* format = FormatForDib(*dib);
    return AdoptRef(new TDibBitmap(dib.detach(), format, true));
}

void FastDIB_Initialize()
{
    // Post-increment: only the call that raises the count from 0 installs the factory.
    if (GStartCount++ == 0)
        GPrevious = SetBitmapFactory(&DibBitmapFactory);
}

void FastDIB_Finalize()
{
    // Calls beyond the number of Initialize calls do nothing, because the count never goes below
    // 0.
    if (GStartCount > 0 && --GStartCount == 0) {
        SetBitmapFactory(GPrevious);
        GPrevious = nullptr;
    }
}
