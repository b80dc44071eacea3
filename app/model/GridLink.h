#pragma once
// GridLink: a grid on show, as the bookkeeping model sees it.
//
// The model keeps the grids that show its tables in step (their row and
// column counts, a repaint after a change, the focus after a question) but
// knows no widget: it holds a TGridLink, and the widget layer (app/model_ui)
// puts a surface behind it that forwards to the real grid. A link without a
// surface, or whose grid has gone with its form, is simply absent: every
// model routine checks it, and the model works the same without any grid.

#include <memory>

class IGridSurface {
public:
    virtual ~IGridSurface() = default;
    // False once the grid has gone (its form closed).
    virtual bool Alive() const = 0;
    // Rows and columns of the grid, the title row included.
    virtual int RowCount() const = 0;
    virtual void SetRowCount(int count) = 0;
    virtual int ColCount() const = 0;
    virtual void SetColCount(int count) = 0;
    virtual void SetFixedRows(int count) = 0;
    // The row of the selected cell.
    virtual int Row() const = 0;
    virtual void InvalidateCell(int col, int row) = 0;
    virtual void InvalidateRow(int row) = 0;
    virtual void InvalidateGrid() = 0;
    virtual void SetFocus() = 0;
    // The grid shows a table from now on: it takes the table's Tag and its
    // columns, one title row and the program's row height.
    virtual void TakeTable(int tag, int colCount) = 0;
};

class TGridLink {
public:
    TGridLink() = default;
    explicit TGridLink(std::shared_ptr<IGridSurface> surface) : FSurface(std::move(surface)) {}

    // A grid is there.
    explicit operator bool() const { return FSurface && FSurface->Alive(); }
    // The surface (call only when the link is true).
    IGridSurface* operator->() const { return FSurface.get(); }
    // The surface when a grid is there, else nullptr.
    IGridSurface* Surface() const { return *this ? FSurface.get() : nullptr; }
    void Reset() { FSurface.reset(); }
    // The same surface (two links to one grid made apart are not the same).
    friend bool operator==(const TGridLink& a, const TGridLink& b) { return a.FSurface == b.FSurface; }

private:
    std::shared_ptr<IGridSurface> FSurface;
};
