/*
 * Draws a source bitmap into a destination rectangle through an affine frame, one tile at a time.
 * SetTransform inverts the frame and stores per-pixel source steps in fixed point, then calls
 * BuildTiles. BuildTiles maps the source corners into the destination and splits the covered part
 * of the clipped destination into tile rows and columns, marking each tile as kind 0 (nothing to
 * draw) or kind 1. MarkInside then raises tiles lying wholly inside FInnerRect or FOpaqueRect to
 * kind 2 or 3. DrawTo hands each tile to the routine for its kind. FReady gates DrawTo and KindAt
 * and is cleared by ClearTiles; TImageDrawer::SetSource clears the tiles, so a transform must be
 * set again afterwards.
 */
#include "SysAffineDrawer.h"

#include "wpExceptions.h"

#include <algorithm>
#include <cmath>

namespace {

// Destination coordinates far outside any bitmap are kept within int range.
int ClampedInt(double v)
{
    // NaN also fails !(v > -Limit) and becomes the low limit. Values past about 1.07e9 become ±(1
    // << 30).
    constexpr double Limit = 1 << 30;
    if (!(v > -Limit))
        return -(1 << 30);
    return v > Limit ? (1 << 30) : int(v);
}

// Rounds toward minus infinity, unlike int division: FloorDiv(-1, 64) gives -1, where -1 / 64
// gives 0.
int FloorDiv(double v, int d)
{
    return ClampedInt(std::floor(v / d));
}

int CeilDiv(double v, int d)
{
    return ClampedInt(std::ceil(v / d));
}

} // namespace

// Tile sizes are clamped to 1..MaxTileSize, so later divisions by them never divide by zero.
TAffineDrawer::TAffineDrawer(int tileWidth, int tileHeight)
    : FTileWidth(std::clamp(tileWidth, 1, MaxTileSize)),
      FTileHeight(std::clamp(tileHeight, 1, MaxTileSize)),
      FTileWidthReciprocal(1.0L / FTileWidth)
{
}

// FSourceBounds follows the current source size; false means there is nothing to tile.
bool TAffineDrawer::Prepare()
{
    FSourceBounds = MakeRect(0, 0, FSourceWidth, FSourceHeight);
    return FSourceWidth > 0 && FSourceHeight > 0;
}

void TAffineDrawer::SetOpacity(int opacity)
{
    opacity = std::clamp(opacity, 0, 255);
    if (opacity == FOpacity)
        return;
    FOpacity = opacity;
    // Rebuilds against the stored clipped destination; before the first transform it only stores
    // the value.
    if (FReady)
        BuildTiles(FDestination);
}

// Clears FReady, so DrawTo and KindAt do nothing until BuildTiles succeeds again.
void TAffineDrawer::ClearTiles()
{
    FMarkers.Lines.clear();
    FFirstTileRow = 0;
    FTileRowCount = 0;
    FBox = TRect();
    FBounds = TRect();
    FReady = false;
}

void TAffineDrawer::SetTransform(const TRect& destination, TFloatPoint origin, TFloatPoint yAxis, TFloatPoint xAxis)
{
    FReady = false;
    KD_ASSERT(destination.Left >= 0 && destination.Top >= 0, "Assertion failure");
    TAffineFrame frame;
    frame.Origin = origin;
    frame.XAxis = xAxis;
    frame.YAxis = yAxis;
    // The inverse and the fixed-point steps are recomputed only when SameAxes reports a difference
    // or the current frame cannot be inverted.
    if (!frame.SameAxes(FFrame) || !FFrame.Invertible()) {
        FFrame = frame;
        FFrame.Invert();
        if (FFrame.Invertible()) {
            double u, v;
            // Unmapping the destination's unit steps right and down gives how far the source point
            // moves per destination pixel.
            FFrame.UnmapVector(1, 0, u, v);
            FStepRightX = ToFixed16(u);
            FStepRightY = ToFixed16(v);
            FFrame.UnmapVector(0, 1, u, v);
            FStepDownX = ToFixed16(u);
            FStepDownY = ToFixed16(v);
        }
    }
    // Kept where tile arithmetic cannot overflow.
    FDestination = MakeRect(destination.Left, destination.Top, std::min(destination.Right, 1 << 30),
                            std::min(destination.Bottom, 1 << 30));
    BuildTiles(FDestination);
}

void TAffineDrawer::BuildTiles(const TRect& destination)
{
    // Clearing first means that any early return leaves FReady false.
    ClearTiles();
    if (!FFrame.Invertible() || !Prepare())
        return;
    const double w = FSourceWidth, h = FSourceHeight;
    TFloatPoint corners[4];
    // The source corners (0,0), (w,0), (w,h) and (0,h) are mapped into the destination, and their
    // bounding box is rounded outward.
    const double cu[4] = {0, w, w, 0}, cv[4] = {0, 0, h, h};
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (int i = 0; i < 4; ++i) {
        double x, y;
        FFrame.Map(cu[i], cv[i], x, y);
        corners[i] = TFloatPoint{float(x), float(y)};
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    FBounds = MakeRect(ClampedInt(std::floor(minX)), ClampedInt(std::floor(minY)), ClampedInt(std::ceil(maxX)),
                       ClampedInt(std::ceil(maxY)));
    FBox = MakeRect(std::max(FBounds.Left, destination.Left), std::max(FBounds.Top, destination.Top),
                    std::min(FBounds.Right, destination.Right), std::min(FBounds.Bottom, destination.Bottom));
    if (FBox.IsEmpty()) {
        FBox = TRect();
        // Ready with an empty box and no lines, so DrawTo draws nothing.
        FReady = true;  // nothing to draw
        return;
    }

    const int tw = FTileWidth, th = FTileHeight;
    // Division is safe because FBox.Top is at least the asserted non-negative destination top.
    // With th 64 and a box from 100 to 300: first row 1, count 299 / 64 - 1 + 1 = 4, and the first
    // band is clipped to 100..128.
    FFirstTileRow = FBox.Top / th;
    FTileRowCount = (FBox.Bottom - 1) / th - FFirstTileRow + 1;
    FMarkers.Lines.resize(size_t(FTileRowCount));
    for (int r = 0; r < FTileRowCount; ++r) {
        TMarkerLine& line = FMarkers.Lines[size_t(r)];
        const int bandTop = std::max((FFirstTileRow + r) * th, FBox.Top);
        const int bandBottom = std::min((FFirstTileRow + r + 1) * th, FBox.Bottom);
        TSpan span = BandSpan(corners, bandTop, bandBottom)
                         .Intersected(TSpan{float(FBox.Left), float(FBox.Right)});
        if (span.IsEmpty())
            continue;
        // The band's span is widened outward to whole columns; the max keeps the count from going
        // negative.
        const int c0 = FloorDiv(span.Low, tw);
        const int c1 = std::max(CeilDiv(span.High, tw), c0);
        line.FirstColumn = c0;
        line.Count = c1 - c0;
        line.Tiles.resize(size_t(line.Count));
        for (int c = c0; c < c1; ++c) {
            TDrawTile& t = line.Tiles[size_t(c - c0)];
            t.Rect = MakeRect(std::max(c * tw, FBox.Left), bandTop, std::min((c + 1) * tw, FBox.Right), bandBottom);
            // A tile clipped to the box can be empty; it keeps kind 0 and no source point.
            if (t.Rect.IsEmpty())
                continue;  // kind 0
            double u, v;
            // The centre of the tile's top-left pixel is unmapped, and 0.5 is subtracted to give a
            // source position in pixel-index terms.
            FFrame.Unmap(t.Rect.Left + 0.5, t.Rect.Top + 0.5, u, v);
            t.Source = TFloatPoint{float(u - 0.5), float(v - 0.5)};
            t.FixedX = ToFixed16(u - 0.5);
            t.FixedY = ToFixed16(v - 0.5);
            t.Kind = 1;
        }
    }
    // Kind 3 is marked after kind 2, so it wins where both rectangles cover a tile.
    MarkInside(FInnerRect, 2);
    MarkInside(FOpaqueRect, 3);
    FReady = true;
}

void TAffineDrawer::MarkInside(const TRect& indexes, int kind)
{
    // The corners of the index rectangle, taken at pixel centres, are mapped into the destination.
    // Only non-empty tiles are raised, so kind 0 stays.
    if (indexes.IsEmpty())
        return;
    // Pixel indexes are pixel centres: index i lies at i + 0.5.
    const double l = indexes.Left + 0.5, t = indexes.Top + 0.5;
    const double r = indexes.Right + 0.5, b = indexes.Bottom + 0.5;
    TFloatPoint q[4];
    const double cu[4] = {l, r, r, l}, cv[4] = {t, t, b, b};
    for (int i = 0; i < 4; ++i) {
        double x, y;
        FFrame.Map(cu[i], cv[i], x, y);
        q[i] = TFloatPoint{float(x), float(y)};
    }
    for (TMarkerLine& line : FMarkers.Lines) {
        if (line.Count == 0)
            continue;
        // Every tile of a line shares the band's top and bottom, so the first tile gives them.
        const TRect& band = line.Tiles.front().Rect;
        // A tile lies inside the convex parallelogram when its top and bottom
        // edges both do.
        const TSpan inside = CrossSection(q, band.Top).Intersected(CrossSection(q, band.Bottom));
        if (inside.IsEmpty())
            continue;
        // Only whole columns between the edges count. With tile width 64 and an inside span of
        // 70..300: c0 = 2 and c1 = 4, which marks columns 2 and 3 (128..256).
        const int c0 = CeilDiv(inside.Low, FTileWidth);
        const int c1 = FloorDiv(inside.High, FTileWidth);
        for (int c = std::max(c0, line.FirstColumn); c < std::min(c1, line.FirstColumn + line.Count); ++c) {
            TDrawTile& tile = line.Tiles[size_t(c - line.FirstColumn)];
            if (tile.Kind != 0)
                tile.Kind = kind;
        }
    }
}

int TAffineDrawer::KindAt(int x, int y) const
{
    if (!FReady || y < FBox.Top || y >= FBox.Bottom || x < FBox.Left || x >= FBox.Right)
        return 0;
    // The box lies within the tile rows, so this row index is always in range.
    const TMarkerLine& line = FMarkers.Lines[size_t(y / FTileHeight - FFirstTileRow)];
    const int c = x / FTileWidth - line.FirstColumn;
    return c >= 0 && c < line.Count ? line.Tiles[size_t(c)].Kind : 0;
}

void TAffineDrawer::DrawTo(TSysBitmap* destination)
{
    if (!FReady)
        return;
    KD_ASSERT(destination && destination->Width() >= FBox.Right && destination->Height() >= FBox.Bottom,
              "Assertion failure");
    for (const TMarkerLine& line : FMarkers.Lines)
        for (const TDrawTile& tile : line.Tiles) {
            if (tile.Kind == 0)
                continue;
            KD_ASSERT(tile.Kind >= 1 && tile.Kind <= 3, "INTERNAL ERROR: invalid flags combination");
            // Routines are indexed by kind - 1, so every kind that appears needs a routine
            // installed.
            const TTileRoutine& routine = FRoutines[tile.Kind - 1];
            KD_ASSERT(routine.Code, "INTERNAL ERROR: invalid flags combination");
            routine.Code(routine.Data, *this, tile, *destination);
        }
}

// ---------------------------------------------------------------------------

void TImageDrawer::Dispose()
{
    // FSource is cleared before the release, as in TDibBitmap::Dispose.
    TSysBitmap* source = FSource;
    FSource = nullptr;
    ReleaseRef(source);
    TAffineDrawer::Dispose();
}

void TImageDrawer::SetSource(TSysBitmap* bitmap, bool owns)
{
    // Only R8G8B8 and A8R8G8B8 sources are taken. With owns, a rejected bitmap's reference is
    // released before the assertion.
    if (bitmap) {
        TPixelFormat* f = bitmap->Format();
        if (f != GetPixelFormat("R8G8B8") && f != GetPixelFormat("A8R8G8B8")) {
            if (owns)
                bitmap->Release();
            AssertionFailed("Unsupported PixelFormat", "SysAffineDrawer", __LINE__);
        }
        if (!owns)
            bitmap->AddRef();
    }
    TSysBitmap* old = FSource;
    FSource = bitmap;
    FOwnsSource = bitmap && owns;
    // The old source is released only after the new one holds its reference, so setting the same
    // bitmap again without owns keeps it alive.
    ReleaseRef(old);
    // The tiles belong to the old source size, so SetTransform must run again before anything
    // draws.
    ClearTiles();
    FSourceWidth = bitmap ? bitmap->Width() : 0;
    FSourceHeight = bitmap ? bitmap->Height() : 0;
    Prepare();
}
