#pragma once
// Drawing a source bitmap through an affine frame, tile by tile.
//
// SetTransform maps the source's bounds into the destination (a
// parallelogram), clips its bounding box to the destination rectangle and
// cuts that box into tiles along a fixed grid. A tile that touches the
// source's border is of kind 1 and is drawn with bounds checks; one that
// lies wholly inside the parallelogram of the inner source rectangle (where
// every sample has its right and lower neighbours) is of kind 2; one inside
// the opaque-safe rectangle's parallelogram is of kind 3. The descendant's
// Prepare sets the rectangles and the routine for each kind.

#include "SysBitmap.h"
#include "SysGeometry.h"

#include <vector>

struct TDrawTile {
    TRect Rect;                // destination, clipped to the box
    TFloatPoint Source;        // source position of the top-left pixel centre
    int64_t FixedX = 0;        // the same in 16.16
    int64_t FixedY = 0;
    int Kind = 0;              // 0 skip, 1, 2, 3
};

// One row of tiles: its first tile column, the count and the tiles.
struct TMarkerLine {
    int FirstColumn = 0;
    int Count = 0;
    std::vector<TDrawTile> Tiles;
};

struct TMarkers {
    std::vector<TMarkerLine> Lines;
};

class TAffineDrawer;
// A tile routine: code and data.
struct TTileRoutine {
    void (*Code)(void* data, TAffineDrawer& drawer, const TDrawTile& tile, TSysBitmap& destination) = nullptr;
    void* Data = nullptr;
};

class TAffineDrawer : public TRefObject {
public:
    KD_CLASS(TAffineDrawer)

    // Tile size in destination pixels (1 to MaxTileSize each); opacity 255.
    static constexpr int MaxTileSize = 4096;
    TAffineDrawer(int tileWidth, int tileHeight);

    // Slot 1: whether drawing is possible; sets the source bounds, the inner
    // and opaque-safe rectangles and the tile routines.
    virtual bool Prepare();
    // Slot 2: asserts that the destination holds the box, then runs the
    // routine of each tile's kind. Nothing when no transform is ready.
    virtual void DrawTo(TSysBitmap* destination);

    // The destination rectangle must not start left of or above 0
    // ("Assertion failure"). The source point (u, v) lands on origin +
    // u x xAxis + v x yAxis (the argument order is origin, y axis, x axis).
    // A frame that is not invertible leaves no tiles.
    void SetTransform(const TRect& destination, TFloatPoint origin, TFloatPoint yAxis, TFloatPoint xAxis);

    int Opacity() const { return FOpacity; }
    // Kept within 0..255; a ready transform is tiled again, since the
    // opaque-safe tiles depend on it.
    void SetOpacity(int opacity);

    bool Ready() const { return FReady; }
    const TAffineFrame& Frame() const { return FFrame; }
    TSize SourceSize() const { return TSize{FSourceWidth, FSourceHeight}; }
    // The clipped destination box and the unclipped bounding box.
    const TRect& Box() const { return FBox; }
    const TRect& Bounds() const { return FBounds; }
    int TileWidth() const { return FTileWidth; }
    int TileHeight() const { return FTileHeight; }
    int FirstTileRow() const { return FFirstTileRow; }
    int TileRowCount() const { return FTileRowCount; }
    const std::vector<TMarkerLine>& TileRows() const { return FMarkers.Lines; }
    // The 16.16 source steps for one destination pixel right and one down.
    int64_t StepRightX() const { return FStepRightX; }
    int64_t StepRightY() const { return FStepRightY; }
    int64_t StepDownX() const { return FStepDownX; }
    int64_t StepDownY() const { return FStepDownY; }
    // The tile's kind at a destination pixel; 0 when no tile covers it.
    int KindAt(int x, int y) const;

protected:
    ~TAffineDrawer() override = default;
    void ClearTiles();

    int FSourceWidth = 0;
    int FSourceHeight = 0;
    int FOpacity = 255;
    TAffineFrame FFrame;
    TRect FSourceBounds;   // (0, 0, width, height)
    TRect FInnerRect;      // (0, 0, width - 1, height - 1) in pixel indexes
    TRect FOpaqueRect;     // empty when no tile may be filled opaquely
    TRect FBox;
    int FTileWidth;
    int FTileHeight;
    long double FTileWidthReciprocal;
    int FFirstTileRow = 0;
    int FTileRowCount = 0;
    TMarkers FMarkers;
    int64_t FStepRightX = 0, FStepRightY = 0;
    int64_t FStepDownX = 0, FStepDownY = 0;
    TRect FBounds;
    TRect FDestination;
    TTileRoutine FRoutines[3];  // kinds 1, 2, 3
    bool FReady = false;

private:
    void BuildTiles(const TRect& destination);
    void MarkInside(const TRect& indexes, int kind);
};

// TAffineDrawer with a source bitmap.
class TImageDrawer : public TAffineDrawer {
public:
    KD_CLASS(TImageDrawer)
    using TAffineDrawer::TAffineDrawer;

    void Dispose() override;
    // Slot 3: only "R8G8B8" or "A8R8G8B8" sources ("Unsupported PixelFormat"
    // otherwise). Drops the previous source and the tiles, takes the size
    // and calls Prepare. The drawer always holds a reference to the source;
    // with owns it takes over the caller's.
    virtual void SetSource(TSysBitmap* bitmap, bool owns);
    TSysBitmap* Source() const { return FSource; }

protected:
    ~TImageDrawer() override = default;

    TSysBitmap* FSource = nullptr;  // one reference
    bool FOwnsSource = false;
};
