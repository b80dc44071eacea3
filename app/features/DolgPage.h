#pragma once
// DolgPage: the widgets of the debts page that belong to the repayments: the
// repayment grid's painting and handlers (TDolgClass, DolgPage.cpp) and the
// pointer from the current debt row to its repayments.
//
// What it guarantees:
//  - the pointer is painted only in its own paint event, on a widget laid
//    over the debts page that lets every mouse event through; anything that
//    moves the current debt (a new row, a scroll, a commit, a layout) asks
//    for a repaint through TDolgClass::RedrawDebtPointer or
//    ShowDebtRepayments, and the pointer follows the grid's current row;
//  - no pointer is painted for a row that is scrolled out of sight, for a
//    hidden grid, or off the debts grid (it is clipped to it);
//  - the program state is reached in DolgPage.cpp's few adapter functions
//    only (the popup, the main menu, the filter selector, the focus of the
//    in-place edits, the selection colours).
// GUI thread only.

#include <QPointer>
#include <QPolygon>
#include <QRect>
#include <QWidget>

class TDrawGrid;

// The pointer's corners in one coordinate system: the triangle's two right
// corners lie 4 pixels in from the grid's right edge, 18 pixels above the
// row's top and 18 below its bottom; its third corner is the right edge of
// the row's last cell, at the row's middle.
struct TDebtPointerShape {
    bool Visible = false;
    QPoint Apex;
    QPoint TopRight;
    QPoint BottomRight;
    QPolygon Triangle() const { return QPolygon({TopRight, BottomRight, Apex}); }
};

// lastCell: the rectangle of the current row's cell in the last column, as
// the grid's CellRect gives it (empty or at top 0: the row is not on
// screen, no pointer); gridRight: the x of the grid's right edge.
TDebtPointerShape DebtPointerShape(const QRect& lastCell, int gridRight);

// The pointer, over the page the debts grid lies on: as large as that page,
// raised above its children, transparent for the mouse.
class TDebtPointer : public QWidget {
    Q_OBJECT
public:
    TDebtPointer(QWidget* page, TDrawGrid* debts);
    ~TDebtPointer() override;

    TDrawGrid* DebtsGrid() const;
    // The shape for the grid's current row, in this widget's coordinates.
    TDebtPointerShape CurrentShape() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<TDrawGrid> FDebts;
};

// The one pointer the debts page shows (nil: none). Made by the main window
// once the debts grid exists; ShowDebtRepayments repaints it.
TDebtPointer* CreateDebtPointer(QWidget* page, TDrawGrid* debts);
TDebtPointer* DebtPointer();
