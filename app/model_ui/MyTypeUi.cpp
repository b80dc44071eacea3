/*
 * Keeps the one TMyTypeUi, which is created and deleted by counted starts, and connects table
 * grids to the model. LinkGrid wraps a TDrawGrid in a shared TDrawGridSurface inside a TGridLink.
 * The model drives the grid through IGridSurface, and GridOf casts the surface back to reach the
 * grid.
 */
#include "MyTypeUi.h"

#include "vclGrids.h"
#include "wpExceptions.h"

#include <QPointer>

namespace {

TMyTypeUi* GMyTypeUi = nullptr;
int GMyTypeUiStarts = 0;

// What the model asks of a grid, forwarded to the grid while it is there.
class TDrawGridSurface final : public IGridSurface {
public:
    explicit TDrawGridSurface(TDrawGrid* grid) : FGrid(grid) {}
    TDrawGrid* Grid() const { return FGrid; }

    // FGrid is a QPointer, so it becomes null when the grid is destroyed. From then on, reads give
    // 0 and every other call does nothing.
    bool Alive() const override { return !FGrid.isNull(); }
    int RowCount() const override { return FGrid ? FGrid->RowCount() : 0; }
    void SetRowCount(int count) override
    {
        if (FGrid)
            FGrid->SetRowCount(count);
    }
    int ColCount() const override { return FGrid ? FGrid->ColCount() : 0; }
    void SetColCount(int count) override
    {
        if (FGrid)
            FGrid->SetColCount(count);
    }
    void SetFixedRows(int count) override
    {
        if (FGrid)
            FGrid->SetFixedRows(count);
    }
    int Row() const override { return FGrid ? FGrid->Row() : 0; }
    void InvalidateCell(int col, int row) override
    {
        if (FGrid)
            FGrid->InvalidateCell(col, row);
    }
    void InvalidateRow(int row) override
    {
        if (FGrid)
            FGrid->InvalidateRow(row);
    }
    void InvalidateGrid() override
    {
        if (FGrid)
            FGrid->InvalidateGrid();
    }
    void SetFocus() override
    {
        if (FGrid)
            FGrid->SetFocus();
    }
    void TakeTable(int tag, int colCount) override
    {
        if (!FGrid)
            return;
        FGrid->SetTag(tag);
        FGrid->SetColCount(colCount);
        FGrid->SetFixedRows(1);
        // The row height is set only when the widget state has started and holds a positive
        // height; otherwise the grid keeps its own.
        if (MyTypeUiStarted() && MyTypeUi().GridRowHeight > 0)
            FGrid->SetDefaultRowHeight(MyTypeUi().GridRowHeight);
    }

private:
    QPointer<TDrawGrid> FGrid;
};

} // namespace

TMyTypeUi& MyTypeUi()
{
    KD_ASSERT(GMyTypeUi != nullptr, "MyTypeUi is not started");
    return *GMyTypeUi;
}

bool MyTypeUiStarted()
{
    return GMyTypeUi != nullptr;
}

void MyTypeUi_Initialize()
{
    if (GMyTypeUiStarts++ == 0)
        GMyTypeUi = new TMyTypeUi();
}

void MyTypeUi_Finalize()
{
    if (GMyTypeUiStarts > 0 && --GMyTypeUiStarts == 0) {
        delete GMyTypeUi;
        GMyTypeUi = nullptr;
    }
}

TGridLink LinkGrid(TDrawGrid* grid)
{
    return grid ? TGridLink(std::make_shared<TDrawGridSurface>(grid)) : TGridLink();
}

TDrawGrid* GridOf(const TGridLink& link)
{
    // A surface of another type, an empty link, or a grid already destroyed each give nullptr.
    const auto* surface = dynamic_cast<const TDrawGridSurface*>(link.Surface());
    return surface ? surface->Grid() : nullptr;
}

void AttachGrid(TDataGrid& view, TDrawGrid* grid)
{
    view.AttachGrid(LinkGrid(grid));
}

void SetupTableView(TDataGrid& view, int tag, TDrawGrid* grid)
{
    const TTableCatalogEntry* e = CatalogByTag(tag);
    // A tag with no catalog entry or no layout leaves both the grid and the view untouched. A null
    // grid skips only the grid's part.
    if (!e || !e->Layout)
        return;
    if (grid) {
        AttachGrid(view, grid);
        view.Grid->TakeTable(tag, e->ColCount());
        grid->move(0, 0);
    }
    SetupTableView(view, tag);
}

void LinkRepaymentGrid(TDrawGrid* grid)
{
    MyType().VozvratDolgGrid = LinkGrid(grid);
}
