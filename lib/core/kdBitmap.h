#pragma once
// The abstract bitmap, its memory implementation (TDirectBitmap) and the
// chain of bitmap factories behind CreateBitmap.
//
// Bitmaps are asked for by class: a TBitmapClass names a bitmap class and
// its parent, so a factory can tell whether the class it makes "derives
// from" the class requested. Each graphics unit installs its factory at
// start-up over the previous one and passes on what it cannot serve, so the
// most capable unit answers first.

#include "kdPixelFormat.h"

#include <cstdint>
#include <functional>
#include <vector>

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};

// Right and bottom exclusive.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect MakeRect(int left, int top, int right, int bottom)
{
    return TRect{left, top, right, bottom};
}

// A class reference: the class's name and its parent's reference.
struct TBitmapClass {
    const char* Name;
    const TBitmapClass* Parent;
    // True for the class itself and every ancestor.
    bool InheritsFrom(const TBitmapClass* other) const
    {
        for (const TBitmapClass* c = this; c; c = c->Parent)
            if (c == other)
                return true;
        return false;
    }
};

inline constexpr TBitmapClass TBitmapClassRef{"TBitmap", nullptr};
inline constexpr TBitmapClass TDirectBitmapClassRef{"TDirectBitmap", &TBitmapClassRef};

// One 3-byte pixel, in memory order.
struct TPixel24 {
    uint8_t B0 = 0, B1 = 0, B2 = 0;
    friend bool operator==(const TPixel24&, const TPixel24&) = default;
};
static_assert(sizeof(TPixel24) == 3);

// Told the fraction done (0..1); false stops the work.
using TProgressCallback = std::function<bool(double fraction)>;

class TBitmap;
// The chain's entry: the factory installed last.
using TBitmapFactory = RefPtr<TBitmap> (*)(int width, int height, TPixelFormat* format, const TBitmapClass* cls);

class TBitmap : public TRefObject {
public:
    KD_CLASS(TBitmap)

    int Width() const { return FSize.Width; }
    int Height() const { return FSize.Height; }
    TSize Size() const { return FSize; }
    TPixelFormat* Format() const { return FFormat.get(); }

    const TProgressCallback& Progress() const { return FProgress; }
    void SetProgress(TProgressCallback progress) { FProgress = std::move(progress); }
    // Through the callback; true (go on) when there is none.
    bool ReportProgress(double fraction);

    virtual const TBitmapClass* BitmapClass() const { return &TBitmapClassRef; }

    // Slot 1: a bitmap of the same class and format through the factory
    // chain, holding a copy of this one.
    virtual RefPtr<TBitmap> Clone();
    // Slot 2: copies up to count pixels of row y from column x into buffer
    // (lastIndex + 1 bytes) from byte offset on; returns the bytes copied.
    virtual int GetPixels(uint8_t* buffer, int lastIndex, int count, int y, int x, int offset) = 0;
    // Slots 3-6: the same into typed buffers of lastIndex + 1 pixels, offset
    // in pixels; the format must have exactly that pixel size.
    virtual int GetPixels8(uint8_t* buffer, int lastIndex, int count, int y, int x, int offset) = 0;
    virtual int GetPixels16(uint16_t* buffer, int lastIndex, int count, int y, int x, int offset) = 0;
    virtual int GetPixels24(TPixel24* buffer, int lastIndex, int count, int y, int x, int offset) = 0;
    virtual int GetPixels32(uint32_t* buffer, int lastIndex, int count, int y, int x, int offset) = 0;
    // Slot 7: copies the source rectangle to targetPoint, converting the
    // pixels to this bitmap's format; both rectangles are clipped.
    virtual void CopyRect(const TRect& sourceRect, TBitmap* source, const TPoint& targetPoint) = 0;

    // A bitmap of this size through the factory chain (format nil: this
    // one's), optionally copying this one.
    RefPtr<TBitmap> CreateLike(TPixelFormat* format, const TBitmapClass* cls, bool copy = false);

protected:
    TBitmap(int width, int height, TPixelFormat* format);
    ~TBitmap() override = default;

    // The clipping of CopyRect: false when nothing is left. On return the
    // source rectangle is inside the source and, moved to target, inside
    // this bitmap.
    bool ClipCopy(TRect& sourceRect, const TBitmap* source, TPoint& target) const;

    TSize FSize;
    RefPtr<TPixelFormat> FFormat;
    TProgressCallback FProgress;
};

// One row array per row (rows of width x bytes per pixel).
class TDirectBitmap : public TBitmap {
public:
    KD_CLASS(TDirectBitmap)

    // Width and height must be positive and the format given (assertions).
    TDirectBitmap(int width, int height, TPixelFormat* format);

    const TBitmapClass* BitmapClass() const override { return &TDirectBitmapClassRef; }

    int GetPixels(uint8_t* buffer, int lastIndex, int count, int y, int x, int offset) override;
    int GetPixels8(uint8_t* buffer, int lastIndex, int count, int y, int x, int offset) override;
    int GetPixels16(uint16_t* buffer, int lastIndex, int count, int y, int x, int offset) override;
    int GetPixels24(TPixel24* buffer, int lastIndex, int count, int y, int x, int offset) override;
    int GetPixels32(uint32_t* buffer, int lastIndex, int count, int y, int x, int offset) override;
    void CopyRect(const TRect& sourceRect, TBitmap* source, const TPoint& targetPoint) override;

    uint8_t* Row(int y) { return FRows[size_t(y)].data(); }
    const uint8_t* Row(int y) const { return FRows[size_t(y)].data(); }
    int RowBytes() const { return FSize.Width * FFormat->BytesPerPixel(); }

protected:
    ~TDirectBitmap() override = default;

private:
    template <class T, int Bytes>
    int TypedPixels(T* buffer, int lastIndex, int count, int y, int x, int offset, const char* name);

    std::vector<std::vector<uint8_t>> FRows;
};

// The bitmap from the factory chain, or nil when no factory makes the class
// (nil class: any class). The progress callback is stored in it and a
// source bitmap, when given, copied into it.
RefPtr<TBitmap> CreateBitmap(int width, int height, TPixelFormat* format, TProgressCallback progress = nullptr,
                             TBitmap* copyFrom = nullptr, const TBitmapClass* cls = nullptr);

// Installs a factory and returns the one it replaces (which it calls for
// what it cannot serve).
TBitmapFactory SetBitmapFactory(TBitmapFactory factory);
TBitmapFactory CurrentBitmapFactory();

// Start-up: installs the TDirectBitmap factory; shut-down puts the previous
// one back. Counted.
void kdBitmap_Initialize();
void kdBitmap_Finalize();
