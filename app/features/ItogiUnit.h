#pragma once
// The totals panels under the operation tables: the totals grid, the
// purse-balances grid, the filter-totals grid and the hint panel that shows
// a cut cell text in full. Nothing is summed here; the texts come from the
// totals the model keeps (GeneralUnitTotals, CalculationResultsUnit).

#include <QPointer>
#include <QRect>
#include <QString>

#include <vector>

class QPainter;
class QWidget;
class TDrawGrid;
class TDataGrid;
class TLabelW;

namespace Itogi {

// Which of the three grids a rule is for.
enum class TGridKind { Totals, PurseBalances, Filter };

// An amount rounded to 2 decimals in the general float text.
QString RoundedText(long double value);
// "Итого (" + base purse + ")".
QString TotalRowCaption(const QString& basePurse);

// Cell texts for a grid of rowCount rows; all read the state object.
// Totals grid of an operation view other than debts (the view's Tag picks
// the title).
QString TotalsCellText(const TDataGrid& view, int col, int row, int rowCount);
// Totals grid of the debts page (7 columns).
QString DebtTotalsText(int col, int row, int rowCount);
QString PurseTotalsText(int col, int row, int rowCount);
// Filter grid of an operation view other than debts (2 columns).
QString FilterCellText(const TDataGrid& view, int col, int row, int rowCount);
// Filter grid of the debts page (3 columns).
QString FilterTotalsText(int col, int row, int rowCount);

// How a cell is painted: caption colour or window text, character spacing.
struct TCellStyle {
    bool CaptionColor = false;
    int Spacing = 0;
    friend bool operator==(const TCellStyle&, const TCellStyle&) = default;
};
// debtsPage: the debts page is on show; debtsGridCurrent: the debts grid
// itself is current (not the repayment grid).
TCellStyle CellStyle(TGridKind kind, int col, int row, int rowCount, bool debtsPage, bool debtsGridCurrent);

// True when (x, y) lies in the band along the grid's edges where no hint
// is shown.
bool InEdgeBand(TGridKind kind, int x, int y, int width, int height);

// Layout numbers.
struct TCenteredTops {
    int TotalsTop = 0;
    int BalancesTop = 0;
};
TCenteredTops CenterTops(int parentHeight, int totalsHeight, int balancesHeight);

} // namespace Itogi

// Stateless: one global instance between the unit's start and end.
class TItogi {
public:
    void CreateTotalsPanels();
    void CreateHintPanel();
    void CreateTotalsGrid();
    void CreatePurseTotals();
    void CreateFilterTotals();

    void ResizeTotalsPanels();
    // Columns whole where the box allows, else the grids wider than the box.
    void FitTotalsColumns();
    void CenterTotalsGrids();

    void TotalsGridDrawCell(TDrawGrid* sender, QPainter& canvas, int col, int row, const QRect& rect);
    void PurseTotalsDrawCell(TDrawGrid* sender, QPainter& canvas, int col, int row, const QRect& rect);
    void FilterTotalsDrawCell(TDrawGrid* sender, QPainter& canvas, int col, int row, const QRect& rect);

    QString DebtTotalsText(TDrawGrid* grid, int col, int row) const;
    QString FilterTotalsText(TDrawGrid* grid, int col, int row) const;

    // The text a cell shows, as drawn (empty where nothing is drawn).
    QString TotalsCellText(int col, int row) const;
    QString PurseCellText(int col, int row) const;
    QString FilterCellText(int col, int row) const;

    void TotalsGridMouseMove(int x, int y);
    void PurseTotalsMouseMove(int x, int y);
    void FilterTotalsMouseMove(int x, int y);
    void ShowCellHint(TDrawGrid* grid, const QString& text, const QRect& cell, int col);

    // The hint panel and its label (null before CreateHintPanel).
    QWidget* HintPanel() const;
    TLabelW* HintLabel() const;
    // The scroll box of the filter-totals grid.
    QWidget* FilterScrollBox() const;

private:
    void DrawCell(Itogi::TGridKind kind, TDrawGrid* grid, QPainter& canvas, int col, int row, const QRect& rect,
                  const QString& text);
    void MouseMove(Itogi::TGridKind kind, TDrawGrid* grid, int x, int y);
};

TItogi& ItogiObject();
bool ItogiStarted();
void ItogiUnit_Initialize();
void ItogiUnit_Finalize();
