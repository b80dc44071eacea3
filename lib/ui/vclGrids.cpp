/*
 * Implements TDrawGrid, a grid of fixed title cells and scrollable cells painted on a child
 * viewport, with its own scroll bars, keyboard navigation, mouse selection and column sizing by
 * drag. Property setters change the counts, sizes or options and then call Layout, which sizes the
 * viewport and bars from the widget size and re-clamps the top-left cell through MoveTopLeft.
 * Geometry reads call EnsureLayout first, so they see the current widget size even before the
 * resize event arrives. Columns and rows go through the same axis routines, chosen by TAxisKind:
 * Horz walks columns and Vert walks rows. Every move of the current cell passes through
 * MoveCurrent and OnSelectCell. Each user handler may destroy the grid, so a QPointer is checked
 * after every call.
 */
#include "vclGrids.h"

#include "vclColors.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {

// One wheel step in Qt's angleDelta units. ViewportWheel collects smaller high-resolution deltas
// until they add up to this.
constexpr int WheelDelta = 120;
// The toolkit's fixed line colours (not system colours).
constexpr QRgb FixedLineRgb = 0xFF000000;
// Normal lines use LineRgb. When the grid's own colour equals LineRgb, PaintCells uses
// LineOnSilverRgb so the lines still differ from the background.
constexpr QRgb LineRgb = 0xFFC0C0C0;
constexpr QRgb LineOnSilverRgb = 0xFF808080;

// Marked noreturn so callers can treat the call as the end of their path. Setters use it for
// negative or past-the-end indices.
[[noreturn]] void IndexOutOfRange()
{
    throw EInvalidGridOperation(std::string("Grid index out of range"));
}

} // namespace

// The client area: cells are painted here and mouse input arrives here.
class TGridViewport : public QWidget {
public:
    // Qt does not clear this widget before painting, so PaintCells paints every pixel itself.
    // Mouse tracking delivers moves with no button held, which UpdateCursor needs for the sizing
    // cursor over column borders. NoFocus keeps the keyboard focus on the grid, whose
    // keyPressEvent does the navigating.
    explicit TGridViewport(TDrawGrid* grid) : QWidget(grid), FGrid(grid)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Only forwards. Paint and mouse logic live in the grid; the flag tells a second press from
    // Qt's double-click event, which ViewportMousePress skips.
    void paintEvent(QPaintEvent* e) override { FGrid->PaintCells(e); }
    void mousePressEvent(QMouseEvent* e) override { FGrid->ViewportMousePress(e, false); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { FGrid->ViewportMousePress(e, true); }
    void mouseMoveEvent(QMouseEvent* e) override { FGrid->ViewportMouseMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { FGrid->ViewportMouseRelease(e); }
    void wheelEvent(QWheelEvent* e) override { FGrid->ViewportWheel(e); }

private:
    // Not owned. The viewport is a child of the grid and is deleted with it.
    TDrawGrid* FGrid;
};

// ---------------------------------------------------------------------------
// Construction and properties

TDrawGrid::TDrawGrid(QWidget* parent) : QWidget(parent)
{
    // The viewport and both bars are children placed by Layout. The bars start hidden until Layout
    // finds that the cells overflow.
    FViewport = new TGridViewport(this);
    FVScroll = new QScrollBar(Qt::Vertical, this);
    FHScroll = new QScrollBar(Qt::Horizontal, this);
    for (QScrollBar* bar : {FVScroll, FHScroll}) {
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setSingleStep(1);
        // Without tracking, valueChanged fires only when the thumb is released. SetOptions turns
        // tracking on for goThumbTracking.
        bar->setTracking(false);
        bar->hide();
    }
    // A bar move scrolls the grid. ScrollBarMoved ignores values that UpdateScrollBars sets
    // itself.
    connect(FVScroll, &QScrollBar::valueChanged, this, [this](int v) { ScrollBarMoved(Vert, v); });
    connect(FHScroll, &QScrollBar::valueChanged, this, [this](int v) { ScrollBarMoved(Horz, v); });
    // Column widths are one entry per column. Row heights are kept sparse, in a map of only the
    // non-default heights.
    FColWidths.assign(size_t(FColCount), FDefaultColWidth);
    setFocusPolicy(Qt::StrongFocus);
    FEvents = new TControlEvents(this, this, false);
    // Initialize puts the top-left and current cell on the first scrollable cell. Layout then
    // sizes the parts for the current widget size.
    Initialize();
    Layout();
}

TDrawGrid::~TDrawGrid()
{
    // The handlers are members: the focus loss of QWidget's teardown must not reach them.
    delete FEvents;
}

QWidget* TDrawGrid::Viewport() const
{
    return FViewport;
}

// At least one column. When the new count would leave no scrollable column, the fixed count drops
// first to one below it, while the old count still passes SetFixedCols' check. Example: 3 columns
// with 2 fixed, set to 2: fixed becomes 1, which also resets the current cell through Initialize.
// Added columns take the default width; removed ones lose theirs.
void TDrawGrid::SetColCount(int value)
{
    value = std::max(value, 1);
    if (value == FColCount)
        return;
    if (value <= FFixedCols)
        SetFixedCols(value - 1);
    FColCount = value;
    FColWidths.resize(size_t(value), FDefaultColWidth);
    SizeChanged();
}

// Heights of rows past the new end are erased, so rows added back later start at the default
// height.
void TDrawGrid::SetRowCount(int value)
{
    value = std::max(value, 1);
    if (value == FRowCount)
        return;
    if (value <= FFixedRows)
        SetFixedRows(value - 1);
    FRowCount = value;
    FRowHeights.erase(FRowHeights.lower_bound(value), FRowHeights.end());
    SizeChanged();
}

// A negative count raises the range error; a count not below the column count raises the grid
// error. Any change sends the top-left and current cell back to the first scrollable cell.
void TDrawGrid::SetFixedCols(int value)
{
    if (value == FFixedCols)
        return;
    if (value < 0)
        IndexOutOfRange();
    if (value >= FColCount)
        throw EInvalidGridOperation(std::string("Fixed column count must be less than column count"));
    FFixedCols = value;
    Initialize();
    Layout();
    InvalidateGrid();
}

void TDrawGrid::SetFixedRows(int value)
{
    if (value == FFixedRows)
        return;
    if (value < 0)
        IndexOutOfRange();
    if (value >= FRowCount)
        throw EInvalidGridOperation(std::string("Fixed row count must be less than row count"));
    FFixedRows = value;
    Initialize();
    Layout();
    InvalidateGrid();
}

// Replaces every column's width, so widths set per column are lost. Negative values become 0.
void TDrawGrid::SetDefaultColWidth(int value)
{
    FDefaultColWidth = std::max(value, 0);
    FColWidths.assign(size_t(FColCount), FDefaultColWidth);
    Layout();
    InvalidateGrid();
}

// Clearing the map makes every row take the new default.
void TDrawGrid::SetDefaultRowHeight(int value)
{
    FDefaultRowHeight = std::max(value, 0);
    FRowHeights.clear();
    Layout();
    InvalidateGrid();
}

// Out of range reads give the default width instead of throwing. RowHeights likewise gives the
// default for any row without an entry.
int TDrawGrid::ColWidths(int ACol) const
{
    if (ACol < 0 || ACol >= FColCount)
        return FDefaultColWidth;
    return FColWidths[size_t(ACol)];
}

void TDrawGrid::SetColWidths(int ACol, int value)
{
    if (ACol < 0 || ACol >= FColCount)
        IndexOutOfRange();
    value = std::max(value, 0);
    if (FColWidths[size_t(ACol)] == value)
        return;
    FColWidths[size_t(ACol)] = value;
    Layout();
    InvalidateGrid();
}

int TDrawGrid::RowHeights(int ARow) const
{
    const auto it = FRowHeights.find(ARow);
    return it == FRowHeights.end() ? FDefaultRowHeight : it->second;
}

// A height equal to the default erases the entry instead of storing it, so the map only ever holds
// rows that differ.
void TDrawGrid::SetRowHeights(int ARow, int value)
{
    if (ARow < 0 || ARow >= FRowCount)
        IndexOutOfRange();
    value = std::max(value, 0);
    if (RowHeights(ARow) == value)
        return;
    if (value == FDefaultRowHeight)
        FRowHeights.erase(ARow);
    else
        FRowHeights[ARow] = value;
    Layout();
    InvalidateGrid();
}

void TDrawGrid::SetGridLineWidth(int value)
{
    value = std::max(value, 0);
    if (value == FGridLineWidth)
        return;
    FGridLineWidth = value;
    Layout();
    InvalidateGrid();
}

// goRowSelect keeps the current column on the first scrollable column. When the option is switched
// on, the column is moved there at once. Layout runs because the line options change AxisLine and
// so how many cells fit.
void TDrawGrid::SetOptions(TGridOptions value)
{
    if (value == FOptions)
        return;
    const bool rowSelectOn = (value & goRowSelect) && !(FOptions & goRowSelect);
    FOptions = value;
    if (rowSelectOn)
        FCurrent.X = FFixedCols;
    const bool tracking = (FOptions & goThumbTracking) != 0;
    // Both bars follow goThumbTracking: on means the grid scrolls while the thumb is dragged, not
    // only on release.
    FVScroll->setTracking(tracking);
    FHScroll->setTracking(tracking);
    Layout();
    InvalidateGrid();
}

void TDrawGrid::SetScrollBars(TScrollStyle value)
{
    if (value == FScrollBars)
        return;
    FScrollBars = value;
    Layout();
}

// bsSingle makes Layout reserve 2 pixels on each side. update repaints the frame, which the grid
// itself draws behind the viewport.
void TDrawGrid::SetBorderStyle(TBorderStyle value)
{
    if (value == FBorderStyle)
        return;
    FBorderStyle = value;
    Layout();
    update();
}

void TDrawGrid::SetDefaultDrawing(bool value)
{
    FDefaultDrawing = value;
    InvalidateGrid();
}

QColor TDrawGrid::Color() const
{
    // An invalid QColor means "not set" and falls back to the system window colour. FixedColor
    // falls back to the button face colour the same way.
    return FColor.isValid() ? FColor : ToQColor(clWindow);
}

void TDrawGrid::SetColor(const QColor& value)
{
    FColor = value;
    InvalidateGrid();
}

QColor TDrawGrid::FixedColor() const
{
    return FFixedColor.isValid() ? FFixedColor : ToQColor(clBtnFace);
}

void TDrawGrid::SetFixedColor(const QColor& value)
{
    FFixedColor = value;
    InvalidateGrid();
}

void TDrawGrid::SetTabStop(bool value)
{
    FTabStop = value;
    // Only StrongFocus lets Tab reach the grid. ClickFocus still lets a click focus it.
    setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TDrawGrid::IsActiveControl() const
{
    // True when the grid is its window's focus widget, even if that window is not the active one.
    // This decides gdFocused when painting and whether a mouse press went ahead.
    const QWidget* w = window();
    return w && w->focusWidget() == this;
}

// ---------------------------------------------------------------------------
// Axis geometry: the same rules across (columns) and down (rows)

int TDrawGrid::AxisLine(TAxisKind a) const
{
    // Columns are separated by vertical lines and rows by horizontal ones. The width counts for
    // both areas when either the fixed or the normal lines of that direction are on; where the
    // lines are off, PaintCells fills the reserved strip with the area's background.
    const TGridOptions lines = a == Horz ? (goFixedVertLine | goVertLine) : (goFixedHorzLine | goHorzLine);
    return (FOptions & lines) ? FGridLineWidth : 0;
}

int TDrawGrid::FixedBoundary(TAxisKind a) const
{
    // The extent of the fixed cells, each with its trailing line. Example: one fixed column 64
    // wide with 1-pixel lines gives 65.
    const int line = AxisLine(a);
    int boundary = 0;
    for (int i = 0; i < AxisFixed(a); ++i)
        boundary += CellExtent(a, i) + line;
    return boundary;
}

// The last cell from the first scrollable one that ends inside the client
// area; the first scrollable cell when none does.
int TDrawGrid::LastFullVisibleCell(TAxisKind a) const
{
    const int line = AxisLine(a);
    const int extent = AxisExtent(a);
    const int first = AxisFirst(a);
    int boundary = FixedBoundary(a);
    int last = first;
    for (int i = first; i < AxisCount(a); ++i) {
        boundary += CellExtent(a, i) + line;
        if (boundary > extent + line)
            break;
        last = i;
    }
    return last;
}

// The first scrollable cell that still shows cell `last` whole at the end of
// an area `extent` long (walks back over the visible cells only).
int TDrawGrid::MaxFirstFor(TAxisKind a, int last, int extent) const
{
    const int line = AxisLine(a);
    const int fixedBoundary = FixedBoundary(a);
    const int fixed = AxisFixed(a);
    int pos = extent + line;
    int result = last;
    for (int i = last; i >= fixed; --i) {
        const int size = CellExtent(a, i);
        if (size <= 0)
            continue;
        pos -= size + line;
        if (pos < fixedBoundary) {
            if (result == last && CellExtent(a, last) <= 0)
                result = i;
            break;
        }
        result = i;
    }
    return std::max(result, fixed);
}

// Where a cell starts on screen; false when it is not on screen (scrolled
// out, or starting at or past the client edge).
bool TDrawGrid::CellStart(TAxisKind a, int index, int& start) const
{
    // Fixed cells count from 0. A scrollable cell must lie at or after the first shown one and is
    // reached by adding the cells before it from that first one. A partly shown cell still gives
    // its start.
    if (index < 0 || index >= AxisCount(a))
        return false;
    const int line = AxisLine(a);
    const int extent = AxisExtent(a);
    int pos = 0;
    if (index < AxisFixed(a)) {
        for (int i = 0; i < index; ++i)
            pos += CellExtent(a, i) + line;
    } else {
        const int first = AxisFirst(a);
        if (index < first)
            return false;
        pos = FixedBoundary(a);
        for (int i = first; i < index; ++i) {
            pos += CellExtent(a, i) + line;
            if (pos >= extent)
                return false;
        }
    }
    if (pos >= extent)
        return false;
    start = pos;
    return true;
}

int TDrawGrid::CoordFromPoint(TAxisKind a, int pos) const
{
    // The point picks the fixed or the scrollable range by where it lies against the fixed
    // boundary. A point on a cell's trailing line belongs to that cell. Example: widths 64 with
    // 1-pixel lines from 0: x 64 gives cell 0 and x 65 gives cell 1. Past the last cell, or left
    // of 0, gives -1.
    if (pos < 0)
        return -1;
    const int line = AxisLine(a);
    const int fixedBoundary = FixedBoundary(a);
    int from, to, acc;
    if (pos < fixedBoundary) {
        from = 0;
        to = AxisFixed(a) - 1;
        acc = 0;
    } else {
        from = AxisFirst(a);
        to = AxisCount(a) - 1;
        acc = fixedBoundary;
    }
    for (int i = from; i <= to; ++i) {
        acc += CellExtent(a, i) + line;
        if (pos < acc)
            return i;
    }
    return -1;
}

void TDrawGrid::VisibleSpans(TAxisKind a, std::vector<TSpan>& spans) const
{
    // Lists every cell that starts inside the area, partly shown ones and those of size 0
    // included: first the fixed cells, then the scrollable ones from the first shown. Each start
    // leaves room for the previous cell's line.
    spans.clear();
    const int line = AxisLine(a);
    const int extent = AxisExtent(a);
    int pos = 0;
    for (int i = 0; i < AxisFixed(a) && pos < extent; ++i) {
        const int size = CellExtent(a, i);
        spans.push_back({i, pos, size});
        pos += size + line;
    }
    for (int i = AxisFirst(a); i < AxisCount(a) && pos < extent; ++i) {
        const int size = CellExtent(a, i);
        spans.push_back({i, pos, size});
        pos += size + line;
    }
}

QRect TDrawGrid::FullCellRect(int ACol, int ARow) const
{
    int x, y;
    if (!CellStart(Horz, ACol, x) || !CellStart(Vert, ARow, y))
        return QRect();
    // Not clipped to the client area, for invalidation. CellRect clips the same rectangle to the
    // client size and lays out first.
    return QRect(x, y, ColWidths(ACol), RowHeights(ARow));
}

QRect TDrawGrid::CellRect(int ACol, int ARow) const
{
    EnsureLayout();
    int x, y;
    if (!CellStart(Horz, ACol, x) || !CellStart(Vert, ARow, y))
        return QRect();
    const int right = std::min(x + ColWidths(ACol), FClientWidth);
    const int bottom = std::min(y + RowHeights(ARow), FClientHeight);
    return QRect(x, y, right - x, bottom - y);
}

TGridCoord TDrawGrid::MouseCoord(int X, int Y) const
{
    EnsureLayout();
    // A point must hit a cell on both axes; otherwise both coordinates are -1.
    TGridCoord c{CoordFromPoint(Horz, X), CoordFromPoint(Vert, Y)};
    if (c.X < 0 || c.Y < 0)
        c = {-1, -1};
    return c;
}

void TDrawGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const
{
    const TGridCoord c = MouseCoord(X, Y);
    ACol = c.X;
    ARow = c.Y;
}

int TDrawGrid::ClientWidth() const
{
    EnsureLayout();
    return FClientWidth;
}

int TDrawGrid::ClientHeight() const
{
    EnsureLayout();
    return FClientHeight;
}

int TDrawGrid::TopRow() const
{
    EnsureLayout();
    return FTopLeft.Y;
}

int TDrawGrid::LeftCol() const
{
    EnsureLayout();
    return FTopLeft.X;
}

int TDrawGrid::VisibleRowCount() const
{
    EnsureLayout();
    // Counts the rows from the top row through the last one shown whole.
    return LastFullVisibleCell(Vert) - FTopLeft.Y + 1;
}

int TDrawGrid::VisibleColCount() const
{
    EnsureLayout();
    return LastFullVisibleCell(Horz) - FTopLeft.X + 1;
}

// ---------------------------------------------------------------------------
// Current cell and scrolling

void TDrawGrid::CheckCell(int ACol, int ARow) const
{
    // Throws for any index outside the counts; fixed cells pass.
    if (ACol < 0 || ARow < 0 || ACol >= FColCount || ARow >= FRowCount)
        IndexOutOfRange();
}

TGridRect TDrawGrid::Selection() const
{
    // With row select, the selection is the whole current row from the first scrollable column.
    // Otherwise it is the current cell alone.
    if (FOptions & goRowSelect)
        return {FFixedCols, FCurrent.Y, FColCount - 1, FCurrent.Y};
    return {FCurrent.X, FCurrent.Y, FCurrent.X, FCurrent.Y};
}

void TDrawGrid::SetSelection(const TGridRect& value)
{
    // Only the Right and Bottom corner are used: they become the current cell, with no
    // OnSelectCell and no scrolling.
    CheckCell(value.Right, value.Bottom);
    InvalidateCurrent();
    FCurrent = {value.Right, value.Bottom};
    InvalidateCurrent();
}

// OnSelectCell first; a refused move changes nothing unless forced (a cell
// that no longer exists cannot stay current).
bool TDrawGrid::MoveCurrent(int ACol, int ARow, bool show, bool forced)
{
    // The indices are checked again after OnSelectCell, because the handler may change the counts.
    // A forced move (from SizeChanged) goes ahead even when the handler refuses. Both the old and
    // the new current cell are invalidated, and `show` scrolls the new one into view.
    CheckCell(ACol, ARow);
    QPointer<TDrawGrid> alive(this);
    bool canSelect = true;
    if (OnSelectCell) {
        OnSelectCell(this, ACol, ARow, canSelect);
        if (!alive)
            return false;
        CheckCell(ACol, ARow);
    }
    if (!canSelect && !forced)
        return false;
    InvalidateCurrent();
    FCurrent = {ACol, ARow};
    if (FOptions & goRowSelect)
        FCurrent.X = FFixedCols;
    InvalidateCurrent();
    if (show)
        ClampInView(FCurrent);
    return true;
}

// OnClick runs after the move is attempted, whether or not OnSelectCell allowed it.
void TDrawGrid::FocusCell(int ACol, int ARow)
{
    QPointer<TDrawGrid> alive(this);
    MoveCurrent(ACol, ARow, true);
    if (alive && OnClick)
        OnClick(this);
}

void TDrawGrid::SetCol(int value)
{
    // Setting the value the cell already has does nothing, so no OnSelectCell or OnClick runs.
    if (value != FCurrent.X)
        FocusCell(value, FCurrent.Y);
}

void TDrawGrid::SetRow(int value)
{
    if (value != FCurrent.Y)
        FocusCell(FCurrent.X, value);
}

// Scrolls as little as possible. A cell before the first shown one becomes the first. A cell past
// the last whole one becomes the last whole one, through MaxFirstFor. MoveTopLeft clamps the
// result.
void TDrawGrid::ClampInView(const TGridCoord& coord)
{
    EnsureLayout();
    const int lastCol = LastFullVisibleCell(Horz);
    const int lastRow = LastFullVisibleCell(Vert);
    int left = FTopLeft.X;
    int top = FTopLeft.Y;
    if (coord.X < left)
        left = coord.X;
    else if (coord.X > lastCol)
        left = MaxFirstFor(Horz, coord.X, FClientWidth);
    if (coord.Y < top)
        top = coord.Y;
    else if (coord.Y > lastRow)
        top = MaxFirstFor(Vert, coord.Y, FClientHeight);
    MoveTopLeft(left, top);
}

void TDrawGrid::MoveTopLeft(int left, int top)
{
    EnsureLayout();
    // The upper bound is kept at or above the lower one, because std::clamp needs lo <= hi. That
    // happens when every cell fits and MaxFirst is not past the fixed cells.
    left = std::clamp(left, FFixedCols, std::max(FFixedCols, MaxFirst(Horz)));
    top = std::clamp(top, FFixedRows, std::max(FFixedRows, MaxFirst(Vert)));
    if (left == FTopLeft.X && top == FTopLeft.Y) {
        // The bars are still refreshed when nothing moved, since Layout calls here after the
        // ranges may have changed.
        UpdateScrollBars();
        return;
    }
    FTopLeft = {left, top};
    UpdateScrollBars();
    FViewport->update();
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

void TDrawGrid::SetTopRow(int value)
{
    if (value != FTopLeft.Y)
        MoveTopLeft(FTopLeft.X, value);
}

void TDrawGrid::SetLeftCol(int value)
{
    if (value != FTopLeft.X)
        MoveTopLeft(value, FTopLeft.Y);
}

void TDrawGrid::Initialize()
{
    FTopLeft = {FFixedCols, FFixedRows};
    FCurrent = FTopLeft;
}

// After a count changed: a current cell beyond the new end moves to the
// last cell (through OnSelectCell, but it cannot be refused).
void TDrawGrid::SizeChanged()
{
    // Layout runs first so that ClampInView in MoveCurrent works on the new sizes. Example: 10
    // rows with row 8 current, count set to 5: row 4 becomes current and cannot be refused.
    Layout();
    TGridCoord c = FCurrent;
    c.X = std::min(c.X, FColCount - 1);
    c.Y = std::min(c.Y, FRowCount - 1);
    if (!(c == FCurrent))
        MoveCurrent(c.X, c.Y, true, true);
    InvalidateGrid();
}

void TDrawGrid::EnsureLayout() const
{
    // The size is compared with the one of the last layout. const readers call this so their
    // answers follow a resize whose event has not been handled yet. Layout only updates cached
    // state, which makes the const_cast acceptable here.
    if (size() != FLayoutSize)
        const_cast<TDrawGrid*>(this)->Layout();
}

void TDrawGrid::Layout()
{
    FLayoutSize = size();
    // Two pixels for the two-line sunken frame that paintEvent draws.
    const int border = FBorderStyle == bsSingle ? 2 : 0;
    const QRect inner = rect().adjusted(border, border, -border, -border);
    const int barWidth = FVScroll->sizeHint().width();
    const int barHeight = FHScroll->sizeHint().height();
    const bool wantV = FScrollBars == ssVertical || FScrollBars == ssBoth;
    const bool wantH = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    bool needV = false;
    bool needH = false;
    // A bar shows when not every cell fits; one bar can make the other needed.
    for (int pass = 0; pass < 4; ++pass) {
        FClientWidth = std::max(0, inner.width() - (needV ? barWidth : 0));
        FClientHeight = std::max(0, inner.height() - (needH ? barHeight : 0));
        const bool v = wantV && MaxFirst(Vert) > FFixedRows;
        const bool h = wantH && MaxFirst(Horz) > FFixedCols;
        if (v == needV && h == needH)
            break;
        needV = needV || v;
        needH = needH || h;
    }
    // Computed again, because the last pass may have changed a flag without recomputing the client
    // size.
    FClientWidth = std::max(0, inner.width() - (needV ? barWidth : 0));
    FClientHeight = std::max(0, inner.height() - (needH ? barHeight : 0));

    FViewport->setGeometry(inner.x(), inner.y(), FClientWidth, FClientHeight);
    // The vertical bar goes right of the client and the horizontal one below it. The corner square
    // between them is painted by paintEvent.
    FVScroll->setGeometry(inner.x() + FClientWidth, inner.y(), barWidth, FClientHeight);
    FHScroll->setGeometry(inner.x(), inner.y() + FClientHeight, FClientWidth, barHeight);
    FVScroll->setVisible(needV);
    FHScroll->setVisible(needH);
    // The top-left cell stays one that can be shown at this size.
    MoveTopLeft(FTopLeft.X, FTopLeft.Y);
    update();
}

void TDrawGrid::UpdateScrollBars()
{
    // Set so that the valueChanged signals from these setters do not call MoveTopLeft again. A
    // bar's value is the top-left's offset from the first scrollable cell. Example: 1 fixed row,
    // MaxFirst 7 and top row 3 give range 0..6 and value 2.
    FUpdatingScrollBars = true;
    FVScroll->setRange(0, std::max(0, MaxFirst(Vert) - FFixedRows));
    FVScroll->setPageStep(std::max(1, VisibleRowCount()));
    FVScroll->setValue(FTopLeft.Y - FFixedRows);
    FHScroll->setRange(0, std::max(0, MaxFirst(Horz) - FFixedCols));
    FHScroll->setPageStep(std::max(1, VisibleColCount()));
    FHScroll->setValue(FTopLeft.X - FFixedCols);
    FUpdatingScrollBars = false;
}

void TDrawGrid::ScrollBarMoved(TAxisKind a, int value)
{
    // Maps the bar value back to a cell index by adding the fixed count.
    if (FUpdatingScrollBars)
        return;
    if (a == Vert)
        MoveTopLeft(FTopLeft.X, FFixedRows + value);
    else
        MoveTopLeft(FFixedCols + value, FTopLeft.Y);
}

// ---------------------------------------------------------------------------
// Invalidation

void TDrawGrid::InvalidateCell(int ACol, int ARow)
{
    const QRect r = FullCellRect(ACol, ARow);
    // Grown by the line widths so the right and bottom lines, which PaintCells paints with the
    // cell, repaint too. A cell that is not on screen gives a null rectangle and nothing is
    // updated.
    if (!r.isNull())
        FViewport->update(r.adjusted(0, 0, AxisLine(Horz), AxisLine(Vert)));
}

void TDrawGrid::InvalidateRow(int ARow)
{
    int y;
    if (CellStart(Vert, ARow, y))
        FViewport->update(0, y, FClientWidth, RowHeights(ARow) + AxisLine(Vert));
}

void TDrawGrid::InvalidateCol(int ACol)
{
    int x;
    if (CellStart(Horz, ACol, x))
        FViewport->update(x, 0, ColWidths(ACol) + AxisLine(Horz), FClientHeight);
}

void TDrawGrid::InvalidateGrid()
{
    FViewport->update();
}

void TDrawGrid::InvalidateCurrent()
{
    // With row select, the whole row is highlighted, so the whole row repaints.
    if (FOptions & goRowSelect)
        InvalidateRow(FCurrent.Y);
    else
        InvalidateCell(FCurrent.X, FCurrent.Y);
}

// ---------------------------------------------------------------------------
// Painting

void TDrawGrid::PaintCells(QPaintEvent* e)
{
    // The grid is laid out first, so the spans match the current size.
    EnsureLayout();
    QPainter p(FViewport);
    p.setFont(font());
    const QRect clip = e->rect();
    std::vector<TSpan> cols, rows;
    VisibleSpans(Horz, cols);
    VisibleSpans(Vert, rows);
    const int lineH = AxisLine(Horz);
    const int lineV = AxisLine(Vert);
    const int usedW = cols.empty() ? 0 : std::min(FClientWidth, cols.back().Start + cols.back().Size + lineH);
    const int usedH = rows.empty() ? 0 : std::min(FClientHeight, rows.back().Start + rows.back().Size + lineV);
    const QColor color = Color();
    const QColor fixedColor = FixedColor();
    if (usedW < FClientWidth)
        p.fillRect(QRect(usedW, 0, FClientWidth - usedW, FClientHeight), color);
    if (usedH < FClientHeight)
        p.fillRect(QRect(0, usedH, usedW, FClientHeight - usedH), color);

    // Lines: each cell's right and bottom line, in the colours of its area
    // (fixed or scrollable); an area without its lines gets its background.
    const QColor normalLine = QColor::fromRgb(color.rgb() == LineRgb ? LineOnSilverRgb : LineRgb);
    // An area whose lines are off gets its own background in the reserved strip, so no gap shows.
    auto lineColor = [&](bool fixed, bool vertical) -> QColor {
        const TGridOption option =
            fixed ? (vertical ? goFixedVertLine : goFixedHorzLine) : (vertical ? goVertLine : goHorzLine);
        if (!(FOptions & option))
            return fixed ? fixedColor : color;
        return fixed ? QColor::fromRgb(FixedLineRgb) : normalLine;
    };
    if (lineH > 0 || lineV > 0) {
        for (const TSpan& row : rows) {
            for (const TSpan& col : cols) {
                // A line belongs to the fixed area when its cell is in a fixed row or a fixed
                // column.
                const bool fixed = row.Index < FFixedRows || col.Index < FFixedCols;
                if (lineH > 0) {
                    // The right line also covers the bottom line's height, so the crossing point
                    // of the two lines is filled.
                    const QRect r(col.Start + col.Size, row.Start, lineH, row.Size + lineV);
                    if (r.intersects(clip))
                        p.fillRect(r, lineColor(fixed, true));
                }
                if (lineV > 0) {
                    const QRect r(col.Start, row.Start + row.Size, col.Size, lineV);
                    if (r.intersects(clip))
                        p.fillRect(r, lineColor(fixed, false));
                }
            }
        }
    }

    // Read once for all cells. Only the current cell of a focused grid is drawn as focused.
    const bool active = IsActiveControl();
    for (const TSpan& row : rows) {
        for (const TSpan& col : cols) {
            const QRect cell(col.Start, row.Start, col.Size, row.Size);
            if (cell.isEmpty() || !cell.intersects(clip))
                continue;
            PaintCell(p, col.Index, row.Index, cell, active);
        }
    }
}

void TDrawGrid::PaintCell(QPainter& p, int ACol, int ARow, const QRect& rect, bool active)
{
    // Fixed cells get only gdFixed and are never drawn as selected or focused.
    const bool fixed = ARow < FFixedRows || ACol < FFixedCols;
    TGridDrawState state = 0;
    if (fixed) {
        state = gdFixed;
    } else {
        const bool rowSelect = (FOptions & goRowSelect) != 0;
        if (active && ACol == FCurrent.X && ARow == FCurrent.Y)
            state |= gdFocused;
        if (ARow == FCurrent.Y && (rowSelect || ACol == FCurrent.X))
            state |= gdSelected;
    }
    QColor background, text;
    if (fixed) {
        background = FixedColor();
        text = ToQColor(clBtnText);
    } else if ((state & gdSelected) &&
               (!(state & gdFocused) || (FOptions & (goDrawFocusSelected | goRowSelect)))) {
        background = ToQColor(clHighlight);
        text = ToQColor(clHighlightText);
    } else {
        background = Color();
        text = ToQColor(clWindowText);
    }

    p.save();
    p.setClipRect(rect);
    // The cell is filled only with default drawing. The pen and brush are set anyway, for
    // OnDrawCell and TextRect.
    if (FDefaultDrawing)
        p.fillRect(rect, background);
    p.setPen(text);
    p.setBrush(background);
    if (OnDrawCell)
        OnDrawCell(this, p, ACol, ARow, rect, state);
    // The clip is set again after OnDrawCell, so the handler's own clip cannot affect the edge or
    // the focus frame.
    if (FDefaultDrawing && fixed && (FOptions & (goFixedVertLine | goFixedHorzLine))) {
        // Raised inner edge of the toolkit's title cells.
        p.setClipRect(rect);
        const QColor light = ToQColor(clBtnHighlight);
        const QColor shadow = ToQColor(clBtnShadow);
        if (FOptions & goFixedVertLine) {
            p.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), light);
            p.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), shadow);
        }
        if (FOptions & goFixedHorzLine) {
            p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), light);
            p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), shadow);
        }
    }
    if (FDefaultDrawing && (state & gdFocused) && !(FOptions & goRowSelect)) {
        // The dotted focus frame, inverted over whatever the cell shows.
        p.setClipRect(rect);
        // XOR with white inverts whatever the cell shows, so the frame stays visible on any
        // colour.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        QPen pen(Qt::white, 0);
        pen.setDashPattern({1, 1});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    p.restore();
}

// Paints on the grid itself, behind the viewport: only the border frame and the corner between two
// visible bars show through.
void TDrawGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (FBorderStyle == bsSingle) {
        // The sunken 3-D frame: shadow and dark shadow above and left, light
        // and highlight below and right.
        const int w = width();
        const int h = height();
        // Top and left edges take the first colour, bottom and right the second. Inset 0 is the
        // outer line of the frame and inset 1 the inner one.
        auto edge = [&](int inset, TColor topLeft, TColor bottomRight) {
            const QColor tl = ToQColor(topLeft);
            const QColor br = ToQColor(bottomRight);
            p.fillRect(QRect(inset, inset, w - 2 * inset - 1, 1), tl);
            p.fillRect(QRect(inset, inset, 1, h - 2 * inset - 1), tl);
            p.fillRect(QRect(inset, h - inset - 1, w - 2 * inset, 1), br);
            p.fillRect(QRect(w - inset - 1, inset, 1, h - 2 * inset), br);
        };
        edge(0, clBtnShadow, clBtnHighlight);
        edge(1, cl3DDkShadow, cl3DLight);
    }
    if (FVScroll->isVisibleTo(this) && FHScroll->isVisibleTo(this))
        p.fillRect(QRect(FVScroll->x(), FHScroll->y(), FVScroll->width(), FHScroll->height()), ToQColor(clBtnFace));
}

// The clip is intersected with the caller's clip, and save/restore give it back afterwards. An
// opaque call fills the rect with the current brush, which PaintCell sets to the cell background.
// Y is the text's top, so the font's ascent is added to reach the baseline.
void TextRect(QPainter& canvas, const QRect& rect, int X, int Y, const QString& text, bool opaque)
{
    canvas.save();
    canvas.setClipRect(rect, Qt::IntersectClip);
    if (opaque && canvas.brush().style() != Qt::NoBrush)
        canvas.fillRect(rect, canvas.brush());
    canvas.drawText(X, Y + QFontMetrics(canvas.font()).ascent(), text);
    canvas.restore();
}

// ---------------------------------------------------------------------------
// Keys

bool TDrawGrid::event(QEvent* e)
{
    // QWidget::event normally uses Tab and Shift+Tab to move the focus. With goTabs, a plain Tab
    // or Backtab goes to keyPressEvent instead, so NavigateKey moves between cells. With Ctrl or
    // Alt held, focus handling stays as usual.
    if (e->type() == QEvent::KeyPress && (FOptions & goTabs)) {
        auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(e);
}

void TDrawGrid::keyPressEvent(QKeyEvent* e)
{
    // A key an editor inside the grid did not take comes up here; it is the
    // editor's, not the grid's.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus != this && isAncestorOf(focus)) {
        e->ignore();
        return;
    }
    QPointer<TDrawGrid> alive(this);
    const int vk = VirtualKeyOf(*e);
    TShiftState shift = ShiftStateFromModifiers(e->modifiers());
    // Qt reports Shift+Tab as Backtab, so Shift is added here for NavigateKey's reverse Tab.
    if (e->key() == Qt::Key_Backtab)
        shift |= ssShift;
    if (vk != 0) {
        int key = vk;
        if (OnKeyDown) {
            // OnKeyDown may set the key to 0, which swallows it: there is then no navigation.
            OnKeyDown(this, key, shift);
            if (!alive)
                return;
        }
        if (key != 0) {
            NavigateKey(key, shift);
            if (!alive)
                return;
        }
    }
    const QString text = KeyPressTextOf(e);
    // Each character of the key's text goes to OnKeyPress in turn. A character the handler changes
    // is not used further.
    for (QChar c : text) {
        QChar k = c;
        if (OnKeyPress) {
            OnKeyPress(this, k);
            if (!alive)
                return;
        }
    }
    e->accept();
}

// The toolkit grid's keyboard: arrows, PgUp/PgDn by a page, Home/End along
// the row, Ctrl+Home/End to the first/last cell, Ctrl+arrows scroll, Tab with
// goTabs. The top-left cell moves first, then the current cell.
void TDrawGrid::NavigateKey(int key, TShiftState shift)
{
    TGridCoord cur = FCurrent;
    TGridCoord topLeft = FTopLeft;
    // A page is the number of fully visible cells minus one, and at least 1. Example: rows 5..14
    // shown whole give a page of 9.
    const int pageWidth = std::max(1, LastFullVisibleCell(Horz) - FTopLeft.X);
    const int pageHeight = std::max(1, LastFullVisibleCell(Vert) - FTopLeft.Y);
    const bool rowSelect = (FOptions & goRowSelect) != 0;
    // Ctrl+Up/Down scroll without moving the current cell. Ctrl+Left/Right move both the view and
    // the cell by a page, and do nothing with row select. Ctrl+PgUp/PgDn go to the top or last
    // whole row shown. Ctrl+Home also scrolls to the start. Ctrl+End relies on FocusCell to
    // scroll.
    if (shift & ssCtrl) {
        switch (key) {
        case VK_UP: --topLeft.Y; break;
        case VK_DOWN: ++topLeft.Y; break;
        case VK_LEFT:
            if (!rowSelect) {
                cur.X -= pageWidth;
                topLeft.X -= pageWidth;
            }
            break;
        case VK_RIGHT:
            if (!rowSelect) {
                cur.X += pageWidth;
                topLeft.X += pageWidth;
            }
            break;
        case VK_PRIOR: cur.Y = FTopLeft.Y; break;
        case VK_NEXT: cur.Y = LastFullVisibleCell(Vert); break;
        case VK_HOME:
            cur = {FFixedCols, FFixedRows};
            topLeft = cur;
            break;
        case VK_END: cur = {FColCount - 1, FRowCount - 1}; break;
        default: return;
        }
    } else {
        switch (key) {
        case VK_UP: --cur.Y; break;
        case VK_DOWN: ++cur.Y; break;
        case VK_LEFT:
            if (rowSelect)
                --cur.Y;
            else
                --cur.X;
            break;
        case VK_RIGHT:
            if (rowSelect)
                ++cur.Y;
            else
                ++cur.X;
            break;
        case VK_NEXT:
            cur.Y += pageHeight;
            topLeft.Y += pageHeight;
            break;
        case VK_PRIOR:
            cur.Y -= pageHeight;
            topLeft.Y -= pageHeight;
            break;
        case VK_HOME:
            if (rowSelect)
                cur.Y = FFixedRows;
            else
                cur.X = FFixedCols;
            break;
        case VK_END:
            if (rowSelect)
                cur.Y = FRowCount - 1;
            else
                cur.X = FColCount - 1;
            break;
        case VK_TAB:
            // Tab moves cells only with goTabs, without Alt and without row select. Shift+Tab runs
            // backwards, and both wrap at the row ends and at the grid's ends.
            if (!(FOptions & goTabs) || (shift & ssAlt) || rowSelect)
                return;
            if (shift & ssShift) {
                if (--cur.X < FFixedCols) {
                    cur.X = FColCount - 1;
                    if (--cur.Y < FFixedRows)
                        cur.Y = FRowCount - 1;
                }
            } else if (++cur.X >= FColCount) {
                cur.X = FFixedCols;
                if (++cur.Y >= FRowCount)
                    cur.Y = FFixedRows;
            }
            break;
        default: return;
        }
    }
    QPointer<TDrawGrid> alive(this);
    // The view moves first, clamped by MoveTopLeft. The current cell is then clamped to the
    // scrollable range and moved through FocusCell, whose ClampInView keeps it visible. Example:
    // 100 rows with a page of 9, PgDn at row 95: the cell lands on 99 and the view stops at
    // MaxFirst.
    if (!(topLeft == FTopLeft)) {
        MoveTopLeft(topLeft.X, topLeft.Y);
        if (!alive)
            return;
    }
    cur.X = std::clamp(cur.X, FFixedCols, FColCount - 1);
    cur.Y = std::clamp(cur.Y, FFixedRows, FRowCount - 1);
    if (!(cur == FCurrent))
        FocusCell(cur.X, cur.Y);
}

// ---------------------------------------------------------------------------
// Focus

void TDrawGrid::focusInEvent(QFocusEvent*)
{
    // Focus in and focus out both repaint the current cell, whose gdFocused state and focus frame
    // depend on the focus.
    InvalidateCurrent();
}

void TDrawGrid::focusOutEvent(QFocusEvent*)
{
    InvalidateCurrent();
}

void TDrawGrid::resizeEvent(QResizeEvent*)
{
    // Lays out at once for the new size. EnsureLayout covers reads that happen before this event.
    Layout();
}

void TDrawGrid::changeEvent(QEvent* e)
{
    // These changes alter the text, colours or enabled look of cells, so the whole viewport
    // repaints.
    QWidget::changeEvent(e);
    switch (e->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        InvalidateGrid();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Mouse

// The toolkit grid takes the focus on a press and ignores the press when it
// cannot keep it (an editor's exit handler took it back).
bool TDrawGrid::TakeFocusForMouse()
{
    // Reads the focus again after asking for it: a focus-out handler elsewhere may have kept the
    // focus, and then the press is dropped.
    if (!IsActiveControl())
        setFocus(Qt::MouseFocusReason);
    return IsActiveControl();
}

// A column border in the fixed rows, within 3 pixels either side of its line
// (the toolkit's 7-pixel grip). offset = line position - x.
bool TDrawGrid::ColumnBorderAt(int x, int y, int& index, int& offset) const
{
    if (!(FOptions & goColSizing))
        return false;
    const int fixedWidth = FixedBoundary(Horz);
    if (x <= fixedWidth || y < 0 || y >= FixedBoundary(Vert))
        return false;
    const int lineWidth = AxisLine(Horz);
    int range = lineWidth;
    int back = 0;
    if (range < 7) {
        range = 7;
        back = (range - lineWidth) / 2;
    }
    int line = fixedWidth;
    for (int i = FTopLeft.X; i < FColCount && line <= FClientWidth; ++i) {
        line += ColWidths(i);
        if (x >= line - back && x <= line - back + range) {
            index = i;
            offset = line - x;
            return true;
        }
        line += lineWidth;
    }
    return false;
}

void TDrawGrid::UpdateCursor(int x, int y)
{
    int index, offset;
    if (ColumnBorderAt(x, y, index, offset))
        FViewport->setCursor(Qt::SplitHCursor);
    else
        FViewport->unsetCursor();
}

// The second press of a double click is the double click, as in the toolkit:
// OnDblClick, then OnMouseDown with ssDouble; the current cell stays. Qt
// sends that press and then a double-click event, which is skipped.
void TDrawGrid::ViewportMousePress(QMouseEvent* e, bool doubleClickEvent)
{
    // Double clicks are detected here, from the presses. A second press of the same button, within
    // the double-click interval and distance of the first, counts as the double. FHasLastPress is
    // cleared then, so a third press starts a new pair. The double-click event Qt sends after that
    // press is skipped.
    bool doubleClick = doubleClickEvent;
    if (doubleClickEvent) {
        if (FSkipDblClickEvent) {
            FSkipDblClickEvent = false;
            return;
        }
    } else {
        const QPoint global = e->globalPosition().toPoint();
        doubleClick = FHasLastPress && e->button() == FLastPressButton &&
                      e->timestamp() - FLastPressTime < quint64(QApplication::doubleClickInterval()) &&
                      (global - FLastPressPos).manhattanLength() <= QGuiApplication::styleHints()->mouseDoubleClickDistance();
        FSkipDblClickEvent = doubleClick;
        FHasLastPress = !doubleClick;
        FLastPressButton = e->button();
        FLastPressTime = e->timestamp();
        FLastPressPos = global;
    }
    QPointer<TDrawGrid> alive(this);
    // Nothing happens when the grid could not keep the focus or was destroyed while taking it.
    if (!TakeFocusForMouse() || !alive)
        return;
    TMouseButton button;
    if (!MouseButtonOf(e->button(), button))
        return;
    const QPoint at = e->position().toPoint();
    TShiftState shift = ShiftStateFromModifiers(e->modifiers(), e->buttons());
    if (doubleClick)
        shift |= ssDouble;
    // A left double click only calls OnDblClick and leaves the current cell as it is. A single
    // left press on a column border starts sizing. In a scrollable cell it moves the current cell
    // and starts drag selection. Presses on fixed cells do not move it.
    if (button == mbLeft && doubleClick) {
        if (OnDblClick) {
            OnDblClick(this);
            if (!alive)
                return;
        }
    } else if (button == mbLeft) {
        int index, offset;
        if (ColumnBorderAt(at.x(), at.y(), index, offset)) {
            // A border drag is the grid's own: no OnMouseDown for it.
            FSizing = true;
            FSizingIndex = index;
            FSizingOffset = offset;
            return;
        }
        const TGridCoord hit = MouseCoord(at.x(), at.y());
        if (hit.X >= FFixedCols && hit.Y >= FFixedRows) {
            MoveCurrent(hit.X, hit.Y, true);
            if (!alive)
                return;
            FSelecting = true;
        }
    }
    if (OnMouseDown)
        OnMouseDown(this, button, shift, at.x(), at.y());
}

void TDrawGrid::ViewportMouseMove(QMouseEvent* e)
{
    QPointer<TDrawGrid> alive(this);
    const QPoint at = e->position().toPoint();
    if (FSizing) {
        int start;
        if (CellStart(Horz, FSizingIndex, start)) {
            // The width keeps the grab offset. Example: a column starting at 65 and 64 wide has
            // its line at 129; grabbed at x 130 the offset is -1, and dragging to 150 gives width
            // 84. Widths of 1 or less are ignored.
            const int width = at.x() + FSizingOffset - start;
            if (width > 1)
                SetColWidths(FSizingIndex, width);
        }
    } else if (FSelecting && (e->buttons() & Qt::LeftButton)) {
        const TGridCoord hit = MouseCoord(at.x(), at.y());
        // A drag may reach one cell past the last whole one, so dragging onto a partly shown cell
        // scrolls it in through MoveCurrent.
        if (hit.X >= FFixedCols && hit.Y >= FFixedRows && hit.X <= LastFullVisibleCell(Horz) + 1 &&
            hit.Y <= LastFullVisibleCell(Vert) + 1 && !(hit == FCurrent)) {
            MoveCurrent(hit.X, hit.Y, true);
            if (!alive)
                return;
        }
    } else if (e->buttons() == Qt::NoButton) {
        // With no button held, the cursor follows column borders.
        UpdateCursor(at.x(), at.y());
    }
    if (OnMouseMove)
        OnMouseMove(this, ShiftStateFromModifiers(e->modifiers(), e->buttons()), at.x(), at.y());
}

void TDrawGrid::ViewportMouseRelease(QMouseEvent* e)
{
    QPointer<TDrawGrid> alive(this);
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        // Sizing ends with the release position as the final width. A drag selection ends with
        // OnClick. OnMouseUp runs for every mapped button, after both.
        if (FSizing) {
            FSizing = false;
            int start;
            if (CellStart(Horz, FSizingIndex, start)) {
                const int width = at.x() + FSizingOffset - start;
                if (width > 1)
                    SetColWidths(FSizingIndex, width);
            }
        } else if (FSelecting) {
            FSelecting = false;
            if (OnClick) {
                OnClick(this);
                if (!alive)
                    return;
            }
        }
    }
    TMouseButton button;
    if (MouseButtonOf(e->button(), button) && OnMouseUp)
        OnMouseUp(this, button, ShiftStateFromModifiers(e->modifiers(), e->buttons()), at.x(), at.y());
}

// Each wheel step goes to OnMouseWheelDown/Up; unhandled, it moves the
// current row by one, as the toolkit grid does.
void TDrawGrid::ViewportWheel(QWheelEvent* e)
{
    // A zero vertical delta is ignored, so a horizontal wheel passes on to the parent.
    const int delta = e->angleDelta().y();
    if (delta == 0) {
        e->ignore();
        return;
    }
    e->accept();
    QPointer<TDrawGrid> alive(this);
    const TShiftState shift = ShiftStateFromModifiers(e->modifiers(), e->buttons());
    const QPoint pos = e->globalPosition().toPoint();
    // Partial deltas are kept across events. Example: two events of 60 make one step up on the
    // second. A negative total steps down.
    FWheelAccumulator += delta;
    while (std::abs(FWheelAccumulator) >= WheelDelta) {
        const bool down = FWheelAccumulator < 0;
        FWheelAccumulator += down ? WheelDelta : -WheelDelta;
        bool handled = false;
        const TMouseWheelUpDownEvent& handler = down ? OnMouseWheelDown : OnMouseWheelUp;
        if (handler) {
            handler(this, shift, pos, handled);
            if (!alive)
                return;
        }
        if (handled)
            continue;
        // An unhandled step moves the current row by one within the scrollable rows, through
        // SetRow, so OnSelectCell and OnClick run.
        if (down && FCurrent.Y < FRowCount - 1)
            SetRow(FCurrent.Y + 1);
        else if (!down && FCurrent.Y > FFixedRows)
            SetRow(FCurrent.Y - 1);
        if (!alive)
            return;
    }
}
