/*
 * Implements the bitmap base, the row-array bitmap and the single global factory slot that
 * CreateBitmap calls. CreateBitmap asks the installed factory for a bitmap, stores the progress
 * callback in it and fills it through CopyRect, which Clone and CreateLike reuse. CopyRect clips
 * with ClipCopy, then copies row by row through the source's GetPixels methods, converting when
 * formats differ.
 */
#include "kdBitmap.h"

#include "wpExceptions.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Counts Initialize calls not yet matched by Finalize; only the first installs the row-array
// factory and only the last restores the previous one.
int GStartCount = 0;
TBitmapFactory GFactory = nullptr;
TBitmapFactory GPrevious = nullptr;

RefPtr<TBitmap> DirectBitmapFactory(int width, int height, TPixelFormat* format, const TBitmapClass* cls)
{
    // Declines, with nil, a class TDirectBitmap does not derive from; nil, TBitmap and
    // TDirectBitmap are served.
    if (cls && !TDirectBitmapClassRef.InheritsFrom(cls))
        return nullptr;
    return AdoptRef<TBitmap>(new TDirectBitmap(width, height, format));
}

std::string Named(const TRefObject* self, const char* text)
{
    return std::string(self->className()) + text;
}

} // namespace

// ---------------------------------------------------------------------------

TBitmap::TBitmap(int width, int height, TPixelFormat* format) : FSize{width, height}, FFormat(format)
{
}

bool TBitmap::ReportProgress(double fraction)
{
    return !FProgress || FProgress(fraction);
}

RefPtr<TBitmap> TBitmap::Clone()
{
    // Asks for this bitmap's class and format with this bitmap as the copy source; nil when the
    // installed factory declines the class.
    return CreateBitmap(Width(), Height(), Format(), FProgress, this, BitmapClass());
}

RefPtr<TBitmap> TBitmap::CreateLike(TPixelFormat* format, const TBitmapClass* cls, bool copy)
{
    // With copy false nothing of this bitmap is copied, and the new one gets no progress callback.
    return CreateBitmap(Width(), Height(), format ? format : Format(), nullptr, copy ? this : nullptr, cls);
}

// Example: source 8x5, this 6x4, rect (-2,0)-(10,5) to (3,1): the left clip gives x 5 and l 0, the
// source clip r 8, the target clip r 1 and b 3, so rect (0,0)-(1,3) goes to (5,1).
bool TBitmap::ClipCopy(TRect& rect, const TBitmap* source, TPoint& target) const
{
    // In 64 bits: far-away rectangles must not overflow on the way.
    int64_t l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom, x = target.X, y = target.Y;
    // Against the source: moving the source origin moves the target with it.
    if (l < 0) {
        x -= l;
        l = 0;
    }
    if (t < 0) {
        y -= t;
        t = 0;
    }
    r = std::min<int64_t>(r, source->Width());
    b = std::min<int64_t>(b, source->Height());
    // Against the target.
    if (x < 0) {
        l -= x;
        x = 0;
    }
    if (y < 0) {
        t -= y;
        y = 0;
    }
    // Right and bottom end where the target runs out: l plus the room left after x.
    r = std::min<int64_t>(r, l + (Width() - x));
    b = std::min<int64_t>(b, t + (Height() - y));
    if (r <= l || b <= t)
        return false;
    rect = MakeRect(int(l), int(t), int(r), int(b));
    target = TPoint{int(x), int(y)};
    return true;
}

// ---------------------------------------------------------------------------

TDirectBitmap::TDirectBitmap(int width, int height, TPixelFormat* format) : TBitmap(width, height, format)
{
    KD_ASSERT(format, Named(this, ".Create - PixelFormat not Assigned"));
    KD_ASSERT(width > 0 && height > 0, Named(this, ".Create - Invalid Bitmap.Size"));
    // Both a row and the whole image must fit in 32 bits; 1000 pixels of 4 bytes give 4000 bytes a
    // row.
    const int64_t rowBytes = int64_t(width) * format->BytesPerPixel();
    KD_ASSERT(rowBytes <= INT32_MAX && rowBytes * height <= INT32_MAX, Named(this, ".Create - Invalid Bitmap.Size"));
    FRows.assign(size_t(height), std::vector<uint8_t>(size_t(rowBytes), 0));
}

int TDirectBitmap::GetPixels(uint8_t* buffer, int lastIndex, int count, int y, int x, int offset)
{
    KD_ASSERT(y >= 0 && y < Height() && x >= 0 && x < Width(), Named(this, ".GetPixels (X,Y) out of Bitmap.Size"));
    KD_ASSERT(offset >= 0 && offset <= lastIndex, Named(this, ".GetPixels - Offset out of Bounds"));
    // The row end cuts count: with Width 100 and x 98 at most 2 pixels come back, whatever count
    // asks.
    const int n = std::min(count, Width() - x);
    if (n <= 0)
        return 0;
    const int bpp = Format()->BytesPerPixel();
    const int64_t bytes = int64_t(n) * bpp;
    // Room from offset is lastIndex-offset+1 bytes; lastIndex 99 and offset 10 leave 90.
    KD_ASSERT(bytes <= int64_t(lastIndex) - offset + 1, Named(this, ".GetPixels - Not Enought Pixel Buffer Space"));
    std::memcpy(buffer + offset, Row(y) + size_t(x) * bpp, size_t(bytes));
    return int(bytes);
}

template <class T, int Bytes>
int TDirectBitmap::TypedPixels(T* buffer, int lastIndex, int count, int y, int x, int offset, const char* name)
{
    KD_ASSERT(Format()->BytesPerPixel() == Bytes,
              Named(this, ("." + std::string(name) + " - Incompatible PixelFormat").c_str()));
    KD_ASSERT(y >= 0 && y < Height() && x >= 0 && x < Width(),
              Named(this, ("." + std::string(name) + " out of Bitmap.Size").c_str()));
    const int n = std::min(count, Width() - x);
    if (n <= 0)
        return 0;
    // Here offset and lastIndex count pixels, not bytes; the copy lands at offset times Bytes.
    KD_ASSERT(offset >= 0 && int64_t(offset) + n - 1 <= lastIndex,
              Named(this, ("." + std::string(name) + " - Out of Pixel Buffer Bounds").c_str()));
    std::memcpy(reinterpret_cast<uint8_t*>(buffer) + size_t(offset) * Bytes, Row(y) + size_t(x) * Bytes,
                size_t(n) * Bytes);
    return n * Bytes;
}

int TDirectBitmap::GetPixels8(uint8_t* buffer, int lastIndex, int count, int y, int x, int offset)
{
    return TypedPixels<uint8_t, 1>(buffer, lastIndex, count, y, x, offset, "GetPixels8");
}

int TDirectBitmap::GetPixels16(uint16_t* buffer, int lastIndex, int count, int y, int x, int offset)
{
    return TypedPixels<uint16_t, 2>(buffer, lastIndex, count, y, x, offset, "GetPixels16");
}

int TDirectBitmap::GetPixels24(TPixel24* buffer, int lastIndex, int count, int y, int x, int offset)
{
    return TypedPixels<TPixel24, 3>(buffer, lastIndex, count, y, x, offset, "GetPixels24");
}

int TDirectBitmap::GetPixels32(uint32_t* buffer, int lastIndex, int count, int y, int x, int offset)
{
    return TypedPixels<uint32_t, 4>(buffer, lastIndex, count, y, x, offset, "GetPixels32");
}

void TDirectBitmap::CopyRect(const TRect& sourceRect, TBitmap* source, const TPoint& targetPoint)
{
    KD_ASSERT(source, Named(this, ".CopyRect - Bitmap not Assigned"));
    TRect r = sourceRect;
    TPoint t = targetPoint;
    if (!ClipCopy(r, source, t))
        return;
    const int w = r.Width();
    const int rows = r.Height();
    const int tb = Format()->BytesPerPixel();
    // A pointer comparison: only the same format object takes the direct path.
    const bool same = source->Format() == Format();
    TPixelConverter* converter = nullptr;
    std::vector<uint8_t> temp;
    if (!same) {
        // The converter from the source format to this one, target format first; none found fails
        // the assertion.
        converter = LookupConvertor(Format(), source->Format());
        KD_ASSERT(converter, "Pixel Formats Not Compatible");
        temp.resize(size_t(w) * source->Format()->BytesPerPixel());
    }
    for (int i = 0; i < rows; ++i) {
        // Asked before each row; false leaves the remaining rows uncopied.
        if (!ReportProgress(double(i) / rows))
            break;
        uint8_t* row = Row(t.Y + i) + size_t(t.X) * tb;
        const int y = r.Top + i;
        if (same) {
            // The typed reads for the common pixel sizes; offsets in pixels.
            switch (tb) {
            // The same format means the same pixel size, so the typed read's size assertion holds;
            // lastIndex w-1 counts pixels.
            case 1: source->GetPixels8(row, w - 1, w, y, r.Left, 0); break;
            case 2: source->GetPixels16(reinterpret_cast<uint16_t*>(row), w - 1, w, y, r.Left, 0); break;
            case 3: source->GetPixels24(reinterpret_cast<TPixel24*>(row), w - 1, w, y, r.Left, 0); break;
            case 4: source->GetPixels32(reinterpret_cast<uint32_t*>(row), w - 1, w, y, r.Left, 0); break;
            default: source->GetPixels(row, w * tb - 1, w, y, r.Left, 0); break;
            }
        } else {
            source->GetPixels(temp.data(), int(temp.size()) - 1, w, y, r.Left, 0);
            converter->Convert(row, temp.data(), w);
        }
    }
    ReportProgress(1.0);
}

// ---------------------------------------------------------------------------

RefPtr<TBitmap> CreateBitmap(int width, int height, TPixelFormat* format, TProgressCallback progress,
                             TBitmap* copyFrom, const TBitmapClass* cls)
{
    if (!GFactory)
        return nullptr;
    RefPtr<TBitmap> bitmap = GFactory(width, height, format, cls);
    if (!bitmap)
        return nullptr;
    // Set before the copy, so the copy's row progress already goes to the callback.
    bitmap->SetProgress(std::move(progress));
    // The whole source is copied to the origin; CopyRect clips it to the new bitmap's size.
    if (copyFrom)
        bitmap->CopyRect(MakeRect(0, 0, copyFrom->Width(), copyFrom->Height()), copyFrom, TPoint{0, 0});
    return bitmap;
}

TBitmapFactory SetBitmapFactory(TBitmapFactory factory)
{
    TBitmapFactory old = GFactory;
    GFactory = factory;
    return old;
}

TBitmapFactory CurrentBitmapFactory()
{
    return GFactory;
}

void kdBitmap_Initialize()
{
    if (GStartCount++ == 0)
        GPrevious = SetBitmapFactory(&DirectBitmapFactory);
}

void kdBitmap_Finalize()
{
    // Extra Finalize calls at count 0 do nothing.
    if (GStartCount > 0 && --GStartCount == 0) {
        SetBitmapFactory(GPrevious);
        GPrevious = nullptr;
    }
}
