#pragma once
// TSysBitmap: a bitmap over an array of row pointers into memory it does not
// own, with rectangle copy (optionally premultiplying alpha) and fill;
// TSysDirectWrapper: a TSysBitmap over the rows of a TDirectBitmap.
//
// Reads are checked: a row or column outside the bitmap, or an offset
// outside the buffer, reads nothing, and a count is cut to the row and to
// the whole pixels that fit the buffer.

#include "kdBitmap.h"

inline constexpr TBitmapClass TSysBitmapClassRef{"TSysBitmap", &TBitmapClassRef};
inline constexpr TBitmapClass TSysDirectWrapperClassRef{"TSysDirectWrapper", &TSysBitmapClassRef};

// Premultiply modes of TSysBitmap::CopyRect.
enum : int {
    pmNone = 0,
    pmDiv255 = 255,  // colour := colour x alpha div 255
    pmShr8 = 256,    // colour := colour x alpha shr 8
};

class TSysBitmap : public TBitmap {
public:
    KD_CLASS(TSysBitmap)

    // rows: row 0 first; their count must equal the height (assertion), and
    // each must hold width x bytes per pixel bytes.
    TSysBitmap(TSize size, std::vector<uint8_t*> rows, TPixelFormat* format);

    const TBitmapClass* BitmapClass() const override { return &TSysBitmapClassRef; }

    int GetPixels(uint8_t* buffer, int lastIndex, int count, int y, int x, int offset) override;
    int GetPixels8(uint8_t* buffer, int lastIndex, int count, int y, int x, int offset) override;
    int GetPixels16(uint16_t* buffer, int lastIndex, int count, int y, int x, int offset) override;
    int GetPixels24(TPixel24* buffer, int lastIndex, int count, int y, int x, int offset) override;
    int GetPixels32(uint32_t* buffer, int lastIndex, int count, int y, int x, int offset) override;

    // Slot 7: CopyRect without premultiplication.
    void CopyRect(const TRect& sourceRect, TBitmap* source, const TPoint& targetPoint) override;
    // premultiply: pmNone, pmDiv255 or pmShr8 (anything else is an
    // assertion); pmNone when this format has no alpha. The pixels written
    // whose alpha is not full are premultiplied.
    void CopyRect(const TRect& sourceRect, TBitmap* source, int premultiply, const TPoint& targetPoint);

    // The rectangle clipped to the bitmap gets the colour, given as
    // A8R8G8B8 and converted to this format.
    void FillRect(const TRect& rect, uint32_t colour);

    uint8_t* Row(int y) const { return FRows[size_t(y)]; }
    const std::vector<uint8_t*>& Rows() const { return FRows; }
    int RowBytes() const { return Width() * Format()->BytesPerPixel(); }

protected:
    ~TSysBitmap() override = default;
    // For descendants that lay out their rows after construction.
    void SetRows(std::vector<uint8_t*> rows);

private:
    int CutCount(int count, int y, int x, int offset, int lastIndex, int unitBytes) const;
    template <class T, int Bytes>
    int TypedPixels(T* buffer, int lastIndex, int count, int y, int x, int offset, const char* name);
    void Premultiply(uint8_t* pixels, int count, int mode) const;

    std::vector<uint8_t*> FRows;
};

// Over the rows of a TDirectBitmap. The wrapper always holds a reference to
// the bitmap, so its rows cannot go away under it; with owns it takes over
// the caller's reference instead of adding its own.
class TSysDirectWrapper : public TSysBitmap {
public:
    KD_CLASS(TSysDirectWrapper)

    // ".Create - Bitmap not Assigned" and ".Create - Bitmap is Empty" are
    // assertions.
    TSysDirectWrapper(TDirectBitmap* bitmap, bool owns);
    void Dispose() override;

    const TBitmapClass* BitmapClass() const override { return &TSysDirectWrapperClassRef; }
    TDirectBitmap* Bitmap() const { return FBitmap; }

protected:
    ~TSysDirectWrapper() override = default;

private:
    // After the checks (the arguments of a constructor run in no set order).
    struct TChecked {
        TDirectBitmap* Bitmap;
    };
    explicit TSysDirectWrapper(TChecked checked);
    static TChecked Checked(TDirectBitmap* bitmap, bool owns);
    TDirectBitmap* FBitmap = nullptr;  // one reference
};

// Start-up: installs the factory that answers requests for no class or a
// class TSysDirectWrapper derives from with an owning TSysDirectWrapper over
// a new TDirectBitmap; shut-down puts the previous one back. Counted.
void SysBitmap_Initialize();
void SysBitmap_Finalize();
