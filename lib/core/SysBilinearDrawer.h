#pragma once
// Bilinear sampling of 24- and 32-bit sources into 24-bit ("R8G8B8")
// destinations through an affine frame.
//
// A sample at the 16.16 position (x, y), fractions fx and fy, weighs its four
// pixels w11 = (fx x fy) >> 16, w10 = fx - w11, w01 = fy - w11,
// w00 = 65536 - fx - fy + w11. Border tiles (kind 1) skip positions whose
// nearest pixel lies outside the source and clamp the neighbours to the last
// row and column; the inner tiles are filled without that test (their
// neighbour indexes are still kept inside the source). Writing a sample s
// into a pixel d blends by a weight w as d + ((s - d) x w) / 256, the
// division rounding toward zero:
//  - 24-bit source: opacity 255 copies s, a lower opacity blends by it;
//  - 32-bit source, alpha a: a = 0 is skipped on the border; at opacity 255
//    a = 255 copies s, else blends by a; below it blends by the opacity
//    (a = 255) or a x opacity / 256; the opaque filler copies s.

#include "SysAffineDrawer.h"

class TBilinearDrawer : public TImageDrawer {
public:
    KD_CLASS(TBilinearDrawer)
    using TImageDrawer::TImageDrawer;

    // Source bounds (0, 0, width, height), the inner rectangle one pixel
    // smaller at the right and bottom, the opaque-safe rectangle the inner
    // one for a 24-bit source at opacity 255 (else empty), and the routines.
    // False for an empty source.
    bool Prepare() override;
    // The destination must be "R8G8B8" ("Unsupported PixelFormat").
    void DrawTo(TSysBitmap* destination) override;

protected:
    ~TBilinearDrawer() override = default;
};

// One bilinear sample of a source row table (bytesPerPixel 3 or 4) at a 16.16
// position; the neighbour indexes are clamped into the source.
void BilinearSample(const std::vector<uint8_t*>& rows, int width, int height, int bytesPerPixel, int64_t x,
                    int64_t y, uint8_t* out);
