/*
 * Gives TSysBitmap its checked reads, its rectangle copy with optional alpha premultiplication and
 * its fill. It also adds TSysDirectWrapper, a TSysBitmap over a TDirectBitmap's rows, and a
 * counted install of a bitmap factory. Reads go through CutCount, which rejects unusable requests
 * and trims the count to the row and the buffer. CopyRect copies rows straight from another
 * TSysBitmap, or through the source's GetPixels for other bitmaps, converting formats and
 * premultiplying each row it writes.
 */
#include "SysBitmap.h"

#include "wpExceptions.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Nesting depth of SysBitmap_Initialize calls; with GPrevious, the factory replaced at the
// outermost call.
int GStartCount = 0;
TBitmapFactory GPrevious = nullptr;

RefPtr<TBitmap> SysBitmapFactory(int width, int height, TPixelFormat* format, const TBitmapClass* cls)
{
    // A request for a class TSysDirectWrapper does not derive from goes to the previous factory,
    // or yields null when there is none.
    if (cls && !TSysDirectWrapperClassRef.InheritsFrom(cls))
        return GPrevious ? GPrevious(width, height, format, cls) : nullptr;
    // The wrapper is created owning, so it adds no reference of its own to the new TDirectBitmap.
    return AdoptRef<TBitmap>(new TSysDirectWrapper(new TDirectBitmap(width, height, format), true));
}

std::string Named(const TRefObject* self, const std::string& text)
{
    return std::string(self->className()) + text;
}

std::vector<uint8_t*> RowsOf(TDirectBitmap* bitmap)
{
    // The row pointers are read once; they stay valid while the wrapper keeps its reference to the
    // bitmap.
    std::vector<uint8_t*> rows(size_t(bitmap->Height()));
    for (int y = 0; y < bitmap->Height(); ++y)
        rows[size_t(y)] = bitmap->Row(y);
    return rows;
}

} // namespace

// ---------------------------------------------------------------------------

TSysBitmap::TSysBitmap(TSize size, std::vector<uint8_t*> rows, TPixelFormat* format)
    : TBitmap(size.Width, size.Height, format)
{
    KD_ASSERT(format, Named(this, ".Create - PixelFormat not Assigned"));
    KD_ASSERT(size.Width > 0 && size.Height > 0, Named(this, ".Create - Invalid Bitmap.Size"));
    SetRows(std::move(rows));
}

void TSysBitmap::SetRows(std::vector<uint8_t*> rows)
{
    KD_ASSERT(rows.size() == size_t(Height()), Named(this, ".Create - Rows.Count <> Size.Height"));
    FRows = std::move(rows);
}

int TSysBitmap::CutCount(int count, int y, int x, int offset, int lastIndex, int unitBytes) const
{
    // Only cuts: an unusable request reads nothing.
    if (y < 0 || y >= Height() || x < 0 || x >= Width() || offset < 0 || offset > lastIndex || count <= 0)
        return 0;
    const int bpp = Format()->BytesPerPixel();
    // Example: width 10, x = 8, count 5 gives n = 2; with lastIndex 11, offset 6, 3 bytes per
    // pixel and byte units, room is 6 bytes, two whole pixels, so n stays 2.
    int n = std::min(count, Width() - x);
    const int64_t room = int64_t(lastIndex) - offset + 1;  // in units of unitBytes
    if (unitBytes == 1)
        n = int(std::min<int64_t>(n, room / bpp));
    else
        n = int(std::min<int64_t>(n, room));
    return std::max(n, 0);
}

int TSysBitmap::GetPixels(uint8_t* buffer, int lastIndex, int count, int y, int x, int offset)
{
    const int n = CutCount(count, y, x, offset, lastIndex, 1);
    if (n == 0)
        return 0;
    const int bpp = Format()->BytesPerPixel();
    // offset is in bytes here, and the result is the count of bytes copied, not of pixels.
    std::memcpy(buffer + offset, Row(y) + size_t(x) * bpp, size_t(n) * bpp);
    return n * bpp;
}

template <class T, int Bytes>
int TSysBitmap::TypedPixels(T* buffer, int lastIndex, int count, int y, int x, int offset, const char* name)
{
    KD_ASSERT(Format()->BytesPerPixel() == Bytes, Named(this, "." + std::string(name) + " - Incompatible PixelFormat"));
    const int n = CutCount(count, y, x, offset, lastIndex, Bytes);
    if (n == 0)
        return 0;
    // offset counts elements, so it is scaled by Bytes; the return is again in bytes.
    std::memcpy(reinterpret_cast<uint8_t*>(buffer) + size_t(offset) * Bytes, Row(y) + size_t(x) * Bytes,
                size_t(n) * Bytes);
    return n * Bytes;
}

int TSysBitmap::GetPixels8(uint8_t* buffer, int lastIndex, int count, int y, int x, int offset)
{
    return TypedPixels<uint8_t, 1>(buffer, lastIndex, count, y, x, offset, "GetPixels8");
}

int TSysBitmap::GetPixels16(uint16_t* buffer, int lastIndex, int count, int y, int x, int offset)
{
    return TypedPixels<uint16_t, 2>(buffer, lastIndex, count, y, x, offset, "GetPixels16");
}

int TSysBitmap::GetPixels24(TPixel24* buffer, int lastIndex, int count, int y, int x, int offset)
{
    return TypedPixels<TPixel24, 3>(buffer, lastIndex, count, y, x, offset, "GetPixels24");
}

int TSysBitmap::GetPixels32(uint32_t* buffer, int lastIndex, int count, int y, int x, int offset)
{
    return TypedPixels<uint32_t, 4>(buffer, lastIndex, count, y, x, offset, "GetPixels32");
}

void TSysBitmap::CopyRect(const TRect& sourceRect, TBitmap* source, const TPoint& targetPoint)
{
    CopyRect(sourceRect, source, pmNone, targetPoint);
}

void TSysBitmap::Premultiply(uint8_t* pixels, int count, int mode) const
{
    const TPixelFormat* f = Format();
    int aShift = 0, aBits = 0;
    if (!f->FindChannel(ckA, false, aShift, aBits))
        return;
    const int bpp = f->BytesPerPixel();
    const uint32_t aMax = uint32_t((uint64_t(1) << aBits) - 1);
    for (int i = 0; i < count; ++i, pixels += bpp) {
        uint32_t v = 0;
        // Packs the pixel's bytes into one value, lowest byte first; channel offsets below are bit
        // positions in this value.
        for (int b = 0; b < bpp; ++b)
            v |= uint32_t(pixels[b]) << (8 * b);
        const uint32_t a = uint32_t((uint64_t(v) >> aShift) & aMax);
        if (a == aMax)
            continue;
        int at = 0;
        for (const TPixelChannel& ch : f->Channels()) {
            // Bit positions add up in the order Channels() lists them; only R, G and B are scaled,
            // alpha and any other channel keep their bits.
            if (ch.Kind >= ckR && ch.Kind <= ckB && ch.Bits > 0) {
                const uint64_t mask = ((uint64_t(1) << ch.Bits) - 1) << at;
                const uint64_t c = (uint64_t(v) & mask) >> at;
                // pmDiv255 divides by the alpha maximum, pmShr8 shifts by the alpha width: with
                // 8-bit alpha, a = 128 and c = 200 both give 100, and a = 0 gives 0.
                const uint64_t p = mode == pmDiv255 ? c * a / aMax : (c * a) >> aBits;
                v = uint32_t((uint64_t(v) & ~mask) | (p << at));
            }
            at += ch.Bits;
        }
        for (int b = 0; b < bpp; ++b)
            pixels[b] = uint8_t(v >> (8 * b));
    }
}

void TSysBitmap::CopyRect(const TRect& sourceRect, TBitmap* source, int premultiply, const TPoint& targetPoint)
{
    KD_ASSERT(premultiply == pmNone || premultiply == pmDiv255 || premultiply == pmShr8,
              "Invalid APremultiply parameter Value");
    KD_ASSERT(source, Named(this, ".CopyRect - Bitmap not Assigned"));
    if (!Format()->HasAlpha())
        premultiply = pmNone;
    TRect r = sourceRect;
    TPoint t = targetPoint;
    if (!ClipCopy(r, source, t))
        return;
    const int w = r.Width();
    const int rows = r.Height();
    const int tb = Format()->BytesPerPixel();
    const int sb = source->Format()->BytesPerPixel();
    const bool same = source->Format() == Format();
    TPixelConverter* converter = nullptr;
    if (!same) {
        converter = LookupConvertor(Format(), source->Format());
        KD_ASSERT(converter, "Pixel Formats Not Compatible");
    }
    if (auto* sys = dynamic_cast<TSysBitmap*>(source)) {
        // Straight from the source rows; converted whenever the formats differ.
        for (int i = 0; i < rows; ++i) {
            uint8_t* to = Row(t.Y + i) + size_t(t.X) * tb;
            const uint8_t* from = sys->Row(r.Top + i) + size_t(r.Left) * sb;
            if (same)
                std::memmove(to, from, size_t(w) * tb);
            else
                converter->Convert(to, from, w);
            // Premultiplication reads the pixels already written, in this bitmap's format.
            if (premultiply != pmNone)
                Premultiply(to, w, premultiply);
        }
    } else {
        // Other bitmaps are read row by row through GetPixels; a staging buffer is needed only
        // when the formats differ.
        std::vector<uint8_t> temp(same ? 0 : size_t(w) * sb);
        for (int i = 0; i < rows; ++i) {
            // A false progress report stops the copy and leaves the remaining rows untouched; the
            // final report below still runs.
            if (!ReportProgress(double(i) / rows))
                break;
            uint8_t* to = Row(t.Y + i) + size_t(t.X) * tb;
            if (same) {
                source->GetPixels(to, w * tb - 1, w, r.Top + i, r.Left, 0);
            } else {
                source->GetPixels(temp.data(), int(temp.size()) - 1, w, r.Top + i, r.Left, 0);
                converter->Convert(to, temp.data(), w);
            }
            if (premultiply != pmNone)
                Premultiply(to, w, premultiply);
        }
    }
    ReportProgress(1.0);
}

void TSysBitmap::FillRect(const TRect& rect, uint32_t colour)
{
    const int left = std::max(rect.Left, 0);
    const int top = std::max(rect.Top, 0);
    const int right = std::min(rect.Right, Width());
    const int bottom = std::min(rect.Bottom, Height());
    if (right <= left || bottom <= top)
        return;
    const int bpp = Format()->BytesPerPixel();
    // The colour's bytes, lowest first, form one A8R8G8B8 pixel, converted once into this format
    // and then copied into each pixel.
    uint8_t argb[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), uint8_t(colour >> 24)};
    uint8_t pixel[4] = {};
    TPixelConverter* converter = LookupConvertor(Format(), GetPixelFormat("A8R8G8B8"));
    KD_ASSERT(converter, "Pixel Formats Not Compatible");
    converter->Convert(pixel, argb, 1);
    for (int y = top; y < bottom; ++y) {
        uint8_t* p = Row(y) + size_t(left) * bpp;
        for (int x = left; x < right; ++x, p += bpp)
            std::memcpy(p, pixel, size_t(bpp));
    }
}

// ---------------------------------------------------------------------------

TSysDirectWrapper::TChecked TSysDirectWrapper::Checked(TDirectBitmap* bitmap, bool owns)
{
    // Runs as the argument of the delegating constructor, so these checks come before TSysBitmap's
    // constructor assertions.
    KD_ASSERT(bitmap, "TSysDirectWrapper.Create - Bitmap not Assigned");
    if (bitmap->Width() <= 0 || bitmap->Height() <= 0) {
        // An owned empty bitmap is released before the assertion, so its reference is not left
        // behind.
        if (owns)
            bitmap->Release();
        AssertionFailed("TSysDirectWrapper.Create - Bitmap is Empty", "SysBitmap", __LINE__);
    }
    if (!owns)
        bitmap->AddRef();
    return TChecked{bitmap};
}

TSysDirectWrapper::TSysDirectWrapper(TDirectBitmap* bitmap, bool owns) : TSysDirectWrapper(Checked(bitmap, owns))
{
}

// Size, rows and format all come from the checked bitmap; FBitmap keeps the reference that Checked
// settled.
TSysDirectWrapper::TSysDirectWrapper(TChecked checked)
    : TSysBitmap(checked.Bitmap->Size(), RowsOf(checked.Bitmap), checked.Bitmap->Format()), FBitmap(checked.Bitmap)
{
}

void TSysDirectWrapper::Dispose()
{
    TDirectBitmap* bitmap = FBitmap;
    // Cleared before the release, so FBitmap never points at a bitmap this wrapper no longer
    // holds.
    FBitmap = nullptr;
    ReleaseRef(bitmap);
    TSysBitmap::Dispose();
}

// ---------------------------------------------------------------------------

void SysBitmap_Initialize()
{
    if (GStartCount++ == 0)
        GPrevious = SetBitmapFactory(&SysBitmapFactory);
}

void SysBitmap_Finalize()
{
    // Calls beyond the count are ignored; the last balanced call restores the previous factory.
    if (GStartCount > 0 && --GStartCount == 0) {
        SetBitmapFactory(GPrevious);
        GPrevious = nullptr;
    }
}
