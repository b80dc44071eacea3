/*
 * Holds the bilinear drawer's tile routines and its Prepare and DrawTo. Prepare clears the three
 * routine slots, then fills them with the 24-bit or the 32-bit set. The base drawing code calls
 * one routine per tile. Each routine takes a view of the source, walks the tile with Walk, samples
 * with Sample and writes through a copy or Blend (via Write32 for 32-bit sources).
 */
#include "SysBilinearDrawer.h"

#include "wpExceptions.h"

#include <algorithm>

namespace {

// Pins an index to 0..last, so the right and lower neighbours of the last column and row, and
// positions just left of or above 0, still read real pixels.
inline int Clamp(int64_t v, int last)
{
    return int(v < 0 ? 0 : v > last ? last : v);
}

// The nearest pixel of a 16.16 coordinate. The shift of a negative value is
// arithmetic (C++20), i.e. a floor, which is what the test needs.
inline bool Inside(int64_t v, int size)
{
    // Adding half a pixel before the shift rounds to the nearest pixel: v = -32768 gives 0
    // (inside), v = -32769 gives -1 (outside).
    const int64_t r = (v + 32768) >> 16;
    return r >= 0 && r < size;
}

inline uint8_t Blend(uint8_t d, int s, int w)
{
    // Example: d = 100, s = 200, w = 128 gives 150; d = 10, s = 9, w = 128 gives -128 / 256 = 0,
    // so d stays 10; weight 0 never changes d.
    return uint8_t(d + (s - d) * w / 256);  // toward zero
}

struct TSourceView {
    const std::vector<uint8_t*>* Rows;
    int Width, Height, Bytes;
};

TSourceView ViewOf(TAffineDrawer& drawer)
{
    // The cast needs a drawer that is a TImageDrawer; Prepare installs routines only when a source
    // is set, so s is not null here.
    TSysBitmap* s = static_cast<TImageDrawer&>(drawer).Source();
    return TSourceView{&s->Rows(), s->Width(), s->Height(), s->Format()->BytesPerPixel()};
}

// Walks the tile's destination pixels with their 16.16 source positions.
template <class F>
void Walk(TAffineDrawer& drawer, const TDrawTile& tile, TSysBitmap& destination, F&& pixel)
{
    int64_t rowX = tile.FixedX, rowY = tile.FixedY;
    for (int y = tile.Rect.Top; y < tile.Rect.Bottom; ++y) {
        int64_t x = rowX, yy = rowY;
        uint8_t* out = destination.Row(y) + size_t(tile.Rect.Left) * 3;
        for (int px = tile.Rect.Left; px < tile.Rect.Right; ++px, out += 3) {
            pixel(x, yy, out);
            x += drawer.StepRightX();
            yy += drawer.StepRightY();
        }
        rowX += drawer.StepDownX();
        rowY += drawer.StepDownY();
    }
}

void Sample(const TSourceView& s, int64_t x, int64_t y, int out[4])
{
    // ix and iy are floors (arithmetic shift); fx and fy are the fractions 0..65535 toward the
    // right and the lower neighbour.
    const int64_t ix = x >> 16, iy = y >> 16;
    const int64_t fx = x & 0xFFFF, fy = y & 0xFFFF;
    const int x0 = Clamp(ix, s.Width - 1), x1 = Clamp(ix + 1, s.Width - 1);
    const int y0 = Clamp(iy, s.Height - 1), y1 = Clamp(iy + 1, s.Height - 1);
    const int64_t w11 = (fx * fy) >> 16;
    // The four weights always sum to 65536, so every channel stays within 0..255; at fx = fy =
    // 32768 each weight is 16384, a plain average of the four pixels.
    const int64_t w10 = fx - w11, w01 = fy - w11, w00 = 65536 - fx - fy + w11;
    const uint8_t* p00 = (*s.Rows)[size_t(y0)] + size_t(x0) * s.Bytes;
    const uint8_t* p10 = (*s.Rows)[size_t(y0)] + size_t(x1) * s.Bytes;
    const uint8_t* p01 = (*s.Rows)[size_t(y1)] + size_t(x0) * s.Bytes;
    const uint8_t* p11 = (*s.Rows)[size_t(y1)] + size_t(x1) * s.Bytes;
    for (int c = 0; c < s.Bytes; ++c)
        out[c] = int((p00[c] * w00 + p10[c] * w10 + p01[c] * w01 + p11[c] * w11) >> 16);
}

// 24-bit source, border tiles: only samples inside the source.
void Border24(void*, TAffineDrawer& drawer, const TDrawTile& tile, TSysBitmap& destination)
{
    const TSourceView s = ViewOf(drawer);
    const int o = drawer.Opacity();
    // At opacity 0 nothing can change, so the tile is left before any sampling.
    if (o <= 0)
        return;
    Walk(drawer, tile, destination, [&](int64_t x, int64_t y, uint8_t* d) {
        if (!Inside(x, s.Width) || !Inside(y, s.Height))
            return;
        int v[4];
        Sample(s, x, y, v);
        for (int c = 0; c < 3; ++c)
            d[c] = o >= 255 ? uint8_t(v[c]) : Blend(d[c], v[c], o);
    });
}

// 24-bit source, inner tiles: opaque at 255, else blended by the opacity.
void Fill24(void*, TAffineDrawer& drawer, const TDrawTile& tile, TSysBitmap& destination)
{
    const TSourceView s = ViewOf(drawer);
    // No early return at opacity 0 as in Border24: Blend with weight 0 leaves each byte unchanged.
    const int o = drawer.Opacity();
    Walk(drawer, tile, destination, [&](int64_t x, int64_t y, uint8_t* d) {
        int v[4];
        Sample(s, x, y, v);
        for (int c = 0; c < 3; ++c)
            d[c] = o == 255 ? uint8_t(v[c]) : Blend(d[c], v[c], o);
    });
}

void Write32(uint8_t* d, const int v[4], int o)
{
    const int a = v[3];
    if (a == 0 || o <= 0)
        return;
    int w;
    if (o >= 255) {
        // Only an opaque sample at full opacity is copied; a partly transparent one blends by its
        // alpha, e.g. a = 128 moves d about halfway toward s.
        if (a == 255) {
            d[0] = uint8_t(v[0]);
            d[1] = uint8_t(v[1]);
            d[2] = uint8_t(v[2]);
            return;
        }
        w = a;
    } else {
        // Below full opacity, an opaque sample blends by the opacity alone, any other by alpha
        // scaled by it: a = 128, o = 128 gives w = 64.
        w = a == 255 ? o : a * o / 256;
    }
    for (int c = 0; c < 3; ++c)
        d[c] = Blend(d[c], v[c], w);
}

// 32-bit source, border tiles: samples outside or fully transparent are skipped.
void Border32(void*, TAffineDrawer& drawer, const TDrawTile& tile, TSysBitmap& destination)
{
    const TSourceView s = ViewOf(drawer);
    const int o = drawer.Opacity();
    Walk(drawer, tile, destination, [&](int64_t x, int64_t y, uint8_t* d) {
        if (!Inside(x, s.Width) || !Inside(y, s.Height))
            return;
        int v[4];
        Sample(s, x, y, v);
        Write32(d, v, o);
    });
}

// 32-bit source, inner tiles: the same rules without the bounds test.
void Fill32(void*, TAffineDrawer& drawer, const TDrawTile& tile, TSysBitmap& destination)
{
    const TSourceView s = ViewOf(drawer);
    const int o = drawer.Opacity();
    Walk(drawer, tile, destination, [&](int64_t x, int64_t y, uint8_t* d) {
        int v[4];
        Sample(s, x, y, v);
        Write32(d, v, o);
    });
}

// 32-bit source, opaque filler: the colour bytes, alpha not written.
void Fill32Opaque(void*, TAffineDrawer& drawer, const TDrawTile& tile, TSysBitmap& destination)
{
    const TSourceView s = ViewOf(drawer);
    Walk(drawer, tile, destination, [&](int64_t x, int64_t y, uint8_t* d) {
        int v[4];
        Sample(s, x, y, v);
        d[0] = uint8_t(v[0]);
        d[1] = uint8_t(v[1]);
        d[2] = uint8_t(v[2]);
    });
}

} // namespace

void BilinearSample(const std::vector<uint8_t*>& rows, int width, int height, int bytesPerPixel, int64_t x,
                    int64_t y, uint8_t* out)
{
    int v[4] = {};
    Sample(TSourceView{&rows, width, height, bytesPerPixel}, x, y, v);
    for (int c = 0; c < bytesPerPixel; ++c)
        out[c] = uint8_t(v[c]);
}

bool TBilinearDrawer::Prepare()
{
    TAffineDrawer::Prepare();
    FInnerRect = MakeRect(0, 0, FSourceWidth - 1, FSourceHeight - 1);
    FOpaqueRect = TRect();
    // All three slots are cleared first, so a Prepare that returns false leaves no routine to run.
    FRoutines[0] = FRoutines[1] = FRoutines[2] = TTileRoutine();
    if (!FSource || FSourceWidth <= 0 || FSourceHeight <= 0)
        return false;
    if (FSource->Format()->BytesPerPixel() == 3) {
        // Only a 24-bit source at full opacity gets an opaque-safe rectangle; its kind-3 tiles use
        // Fill24, the same as kind 2.
        if (FOpacity >= 255)
            FOpaqueRect = FInnerRect;
        FRoutines[0].Code = &Border24;
        FRoutines[1].Code = &Fill24;
        FRoutines[2].Code = &Fill24;
    } else {
        FRoutines[0].Code = &Border32;
        FRoutines[1].Code = &Fill32;
        FRoutines[2].Code = &Fill32Opaque;
    }
    // The routines here take the drawer as a parameter and leave this data unused.
    for (TTileRoutine& r : FRoutines)
        r.Data = this;
    return true;
}

void TBilinearDrawer::DrawTo(TSysBitmap* destination)
{
    // Tested before the assertion, so a drawer with no ready transform accepts any destination,
    // even null.
    if (!Ready())
        return;
    KD_ASSERT(destination && destination->Format() == GetPixelFormat("R8G8B8"), "Unsupported PixelFormat");
    TImageDrawer::DrawTo(destination);
}
