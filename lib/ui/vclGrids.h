#pragma once
// The grid every table of both programs is shown in: one owner-drawn widget
// with the toolkit grid's surface and behaviour.
//
//  - Rows and columns are whole cells; fixed rows (row 0, the title row) and
//    fixed columns stay in place and are painted by the same OnDrawCell as the
//    others. The grid holds no cell data: every cell is asked for when it is
//    painted, so the paint cost depends on the visible cells only.
//  - Scrolling is by whole rows and columns (TopRow, LeftCol).
//  - Coordinates (CellRect, MouseToCell, the mouse events) are those of the
//    client area, Viewport(), where the cells are and where editors are put.
//  - Painting happens only in Qt's paint event; code that wants a cell
//    redrawn calls InvalidateCell (or InvalidateRow/Col/Grid).
//  - Keys: OnKeyDown (virtual key; Key = 0 stops the grid's own navigation),
//    then the navigation, then OnKeyPress for a typed character (which comes
//    even when the key-down was swallowed, as in the toolkit).
//  - The current cell moves only through OnSelectCell, which may refuse; it is
//    asked before the move, for keys, clicks, the wheel and Col/Row set in code.
//  - Mouse: a press takes the focus first (and is dropped when the focus
//    cannot be kept); a left press on a scrollable cell selects it, then
//    OnMouseDown. The second press of a double click is OnDblClick followed
//    by OnMouseDown with ssDouble. A press on a column border in the fixed
//    rows (goColSizing) starts a resize and is not reported; the release is,
//    with the new width in place.
//
// Options honoured: the four line options, goColSizing (drag a column border
// in the fixed rows), goRowSelect, goDrawFocusSelected, goTabs,
// goThumbTracking. goRangeSelect, goRowSizing, goRowMoving, goColMoving,
// goEditing and goAlwaysShowEditor are kept but do nothing: one cell is
// selected at a time and the programs edit through editors of their own.

#include "vclControls.h"
#include "wpExceptions.h"

#include <QColor>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QPainter;
class QScrollBar;
class TGridViewport;

// Raised for a cell index outside the grid and for fixed counts that do not
// leave a scrollable row or column.
class EInvalidGridOperation : public Exception {
public:
    using Exception::Exception;
    KD_CLASS(EInvalidGridOperation)
};

enum TGridOption : unsigned {
    goFixedVertLine = 0x0001,
    goFixedHorzLine = 0x0002,
    goVertLine = 0x0004,
    goHorzLine = 0x0008,
    goRangeSelect = 0x0010,
    goDrawFocusSelected = 0x0020,
    goRowSizing = 0x0040,
    goColSizing = 0x0080,
    goRowMoving = 0x0100,
    goColMoving = 0x0200,
    goEditing = 0x0400,
    goTabs = 0x0800,
    goRowSelect = 0x1000,
    goAlwaysShowEditor = 0x2000,
    goThumbTracking = 0x4000,
};
using TGridOptions = unsigned;
inline constexpr TGridOptions DefaultGridOptions =
    goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;

enum TGridDrawStateFlag : unsigned {
    gdSelected = 0x1,
    gdFocused = 0x2,
    gdFixed = 0x4,
};
using TGridDrawState = unsigned;

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TBorderStyle { bsNone, bsSingle };

struct TGridCoord {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

struct TGridRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

class TDrawGrid : public QWidget, public TControlHandlers {
    Q_OBJECT
public:
    // Canvas is set up for the cell: clipped to Rect, the grid's font, pen and
    // brush in the state's text and background colours (the background is
    // already filled when DefaultDrawing is on). Changes to it end with the cell.
    using TDrawCellEvent = std::function<void(TDrawGrid* Sender, QPainter& Canvas, int ACol, int ARow,
                                              const QRect& Rect, TGridDrawState State)>;
    using TSelectCellEvent = std::function<void(TDrawGrid* Sender, int ACol, int ARow, bool& CanSelect)>;

    explicit TDrawGrid(QWidget* parent = nullptr);
    ~TDrawGrid() override;

    // -- size ---------------------------------------------------------------
    int ColCount() const { return FColCount; }
    // At least 1; fixed columns shrink to leave one scrollable column.
    void SetColCount(int value);
    int RowCount() const { return FRowCount; }
    void SetRowCount(int value);
    int FixedCols() const { return FFixedCols; }
    // 0..ColCount-1, else EInvalidGridOperation. A change puts the current
    // cell and the top-left cell back to the first scrollable cell, with no
    // events (as the toolkit does).
    void SetFixedCols(int value);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int value);
    int DefaultColWidth() const { return FDefaultColWidth; }
    // Also resets every column to the new width.
    void SetDefaultColWidth(int value);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    // Also resets every row to the new height.
    void SetDefaultRowHeight(int value);
    // DefaultColWidth for an index outside the grid.
    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int value);
    int RowHeights(int ARow) const;
    void SetRowHeights(int ARow, int value);
    int GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int value);
    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions value);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value);
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool value);
    // Colours are QColors; a TColor goes through ToQColor (vclColors.h).
    // Background of the scrollable cells (default clWindow).
    QColor Color() const;
    void SetColor(const QColor& value);
    // Background of the fixed cells (default clBtnFace).
    QColor FixedColor() const;
    void SetFixedColor(const QColor& value);
    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }
    // Off: the grid takes the focus by click but Tab passes it by.
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool value);

    // -- current cell and scrolling ------------------------------------------
    int Col() const { return FCurrent.X; }
    // Through OnSelectCell, then scrolled into view; outside the grid raises.
    void SetCol(int value);
    int Row() const { return FCurrent.Y; }
    void SetRow(int value);
    // The current cell, or its whole row with goRowSelect.
    TGridRect Selection() const;
    // Makes the bottom-right cell current as it is: no OnSelectCell, no
    // scrolling (the toolkit's behaviour).
    void SetSelection(const TGridRect& value);
    int TopRow() const;
    // Kept within FixedRows .. the top row that shows the last row at the bottom.
    void SetTopRow(int value);
    int LeftCol() const;
    void SetLeftCol(int value);
    // Rows (columns) after the fixed ones that are wholly visible; at least 1.
    int VisibleRowCount() const;
    int VisibleColCount() const;

    // -- geometry (client coordinates) ---------------------------------------
    // The cell's rectangle, cut at the client edges; an empty rectangle (all
    // zero) for a cell that is not on screen.
    QRect CellRect(int ACol, int ARow) const;
    // The cell under a point; -1, -1 when there is none. A grid line belongs
    // to the cell before it.
    void MouseToCell(int X, int Y, int& ACol, int& ARow) const;
    TGridCoord MouseCoord(int X, int Y) const;
    int ClientWidth() const;
    int ClientHeight() const;
    // The client area: cells are painted on it, editors are parented to it.
    // Its children do not move when the grid scrolls.
    QWidget* Viewport() const;

    // -- painting -----------------------------------------------------------
    void InvalidateCell(int ACol, int ARow);
    void InvalidateCol(int ACol);
    void InvalidateRow(int ARow);
    void InvalidateGrid();
    // Both ask for a repaint of the whole grid; painting itself always
    // happens in the paint event.
    void Refresh() { InvalidateGrid(); }
    void Repaint() { InvalidateGrid(); }

    // -- focus --------------------------------------------------------------
    // The keyboard focus is in the grid itself.
    bool Focused() const { return hasFocus(); }
    void SetFocus() { setFocus(Qt::OtherFocusReason); }
    // The grid is its window's focus control, whether or not the window is
    // active (what gdFocused is painted from).
    bool IsActiveControl() const;

    // -- events --------------------------------------------------------------
    // OnEnter, OnExit, OnKeyDown and OnKeyPress come from TControlHandlers.
    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;
    TNotifyEvent OnTopLeftChanged;
    // After the current cell was moved by a key, by Col/Row or by a click.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    // Not handled, a wheel step moves the current row by one.
    TMouseWheelUpDownEvent OnMouseWheelDown;
    TMouseWheelUpDownEvent OnMouseWheelUp;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TGridViewport;
    enum TAxisKind { Horz, Vert };
    struct TSpan {
        int Index;
        int Start;
        int Size;
    };

    // axis helpers
    int AxisCount(TAxisKind a) const { return a == Horz ? FColCount : FRowCount; }
    int AxisFixed(TAxisKind a) const { return a == Horz ? FFixedCols : FFixedRows; }
    int AxisFirst(TAxisKind a) const { return a == Horz ? FTopLeft.X : FTopLeft.Y; }
    int AxisExtent(TAxisKind a) const { return a == Horz ? FClientWidth : FClientHeight; }
    int AxisLine(TAxisKind a) const;
    int CellExtent(TAxisKind a, int index) const { return a == Horz ? ColWidths(index) : RowHeights(index); }
    int FixedBoundary(TAxisKind a) const;
    int LastFullVisibleCell(TAxisKind a) const;
    int MaxFirstFor(TAxisKind a, int last, int extent) const;
    int MaxFirst(TAxisKind a) const { return MaxFirstFor(a, AxisCount(a) - 1, AxisExtent(a)); }
    bool CellStart(TAxisKind a, int index, int& start) const;
    int CoordFromPoint(TAxisKind a, int pos) const;
    void VisibleSpans(TAxisKind a, std::vector<TSpan>& spans) const;
    QRect FullCellRect(int ACol, int ARow) const;

    // state changes
    void CheckCell(int ACol, int ARow) const;
    bool MoveCurrent(int ACol, int ARow, bool show, bool forced = false);
    void FocusCell(int ACol, int ARow);
    void ClampInView(const TGridCoord& coord);
    void MoveTopLeft(int left, int top);
    void Initialize();
    void SizeChanged();
    void Layout();
    void EnsureLayout() const;
    void UpdateScrollBars();
    void InvalidateCurrent();
    void ScrollBarMoved(TAxisKind a, int value);
    void NavigateKey(int key, TShiftState shift);

    // viewport events
    void PaintCells(QPaintEvent* event);
    void PaintCell(QPainter& p, int ACol, int ARow, const QRect& rect, bool active);
    void ViewportMousePress(QMouseEvent* event, bool doubleClickEvent);
    void ViewportMouseMove(QMouseEvent* event);
    void ViewportMouseRelease(QMouseEvent* event);
    void ViewportWheel(QWheelEvent* event);
    bool TakeFocusForMouse();
    bool ColumnBorderAt(int x, int y, int& index, int& offset) const;
    void UpdateCursor(int x, int y);

    TGridViewport* FViewport;
    QScrollBar* FVScroll;
    QScrollBar* FHScroll;
    TControlEvents* FEvents;

    int FColCount = 5;
    int FRowCount = 5;
    int FFixedCols = 1;
    int FFixedRows = 1;
    int FDefaultColWidth = 64;
    int FDefaultRowHeight = 24;
    int FGridLineWidth = 1;
    std::vector<int> FColWidths;     // one per column
    std::map<int, int> FRowHeights;  // rows that differ from the default
    TGridOptions FOptions = DefaultGridOptions;
    TScrollStyle FScrollBars = ssBoth;
    TBorderStyle FBorderStyle = bsSingle;
    bool FDefaultDrawing = true;
    QColor FColor;
    QColor FFixedColor;
    int FTag = 0;
    bool FTabStop = true;

    TGridCoord FCurrent{1, 1};
    TGridCoord FTopLeft{1, 1};
    // Geometry is laid out from the widget's size, also while hidden (a
    // hidden widget gets no resize event, so it is checked on use).
    QSize FLayoutSize{-1, -1};
    int FClientWidth = 0;
    int FClientHeight = 0;
    bool FUpdatingScrollBars = false;

    // mouse state
    bool FSelecting = false;
    bool FSizing = false;
    int FSizingIndex = -1;
    int FSizingOffset = 0;
    int FWheelAccumulator = 0;
    bool FHasLastPress = false;
    bool FSkipDblClickEvent = false;
    Qt::MouseButton FLastPressButton = Qt::NoButton;
    quint64 FLastPressTime = 0;
    QPoint FLastPressPos;
};

// The string grids of the forms hold no text either: they are draw grids
// whose OnDrawCell reads the tables.
using TStringGrid = TDrawGrid;

// Text drawn as the toolkit's Canvas.TextRect: top-left of the text at
// (X, Y), clipped to Rect; opaque, Rect is first filled with the painter's
// brush (unless the brush is Qt::NoBrush).
void TextRect(QPainter& canvas, const QRect& rect, int X, int Y, const QString& text, bool opaque = true);
