/*
 * Draws and sizes three totals grids (the current view's totals, the purse balances and the filter
 * totals), plus one hint panel that shows a cell text too wide for its column. The text rules in
 * namespace Itogi work from a column, a row and the row count. Row 0, and row 1 on the debts page,
 * are captions. The last row is the sum in the base purse, and the rows between read the model's
 * totals tables. TItogi creates the grids once, wires their paint and mouse handlers to these
 * rules, and fits and centres them on resize. ItogiUnit_Initialize must run first.
 */
#include "ItogiUnit.h"

#include "AmountText.h"
#include "CellLogic.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "ModelTexts.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"

#include "LabelW.h"
#include "kdMemTable.h"
#include "kdTextLiteral.h"
#include "vclColors.h"
#include "vclGrids.h"
#include "wpExceptions.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>

#include <algorithm>
#include <memory>

namespace {

QString Field(const TMemTable* table, int32_t row, int32_t field)
{
    // A row outside the table yields an empty string instead of a read.
    if (!table || row < 0 || row >= table->RowCount())
        return QString();
    return ReadField(table, row, field);
}

bool HasRow(const TMemTable* table, int32_t row)
{
    return table && row >= 0 && row < table->RowCount();
}

// Column 0 starts empty, the amount columns with "0".
QString Default(int col)
{
    return col == 0 ? QString() : QStringLiteral("0");
}

bool DebtsCurrent()
{
    // True when the current view's tag belongs to the debts page, whichever debts table is shown.
    const TDataGrid* view = MyType().CurrentView();
    return view && PageOfTag(view->Tag) == PageDolg;
}

bool RepaymentCurrent()
{
    const TDataGrid* view = MyType().CurrentView();
    return view && view->Tag == TagVozvrat;
}

int CurrentPage()
{
    const TMyTypeUi& ui = MyTypeUi();
    // Without a notebook the expense page is assumed, so the totals stay drawn.
    return ui.MainNotebook ? ui.MainNotebook->currentIndex() : PageRashod;
}

// Held through QPointer, so each pointer reads null once Qt destroys the widget, for instance
// together with a grid the panel was moved onto.
struct THint {
    QPointer<QFrame> Panel;
    QPointer<TLabelW> Label;
};

// Both objects are created together by ItogiUnit_Initialize and released together by
// ItogiUnit_Finalize.
std::unique_ptr<TItogi> GItogi;
std::unique_ptr<THint> GHint;

QWidget* Inner(QScrollArea* box)
{
    if (!box)
        return nullptr;
    // The content widget of a scroll area, or the area itself when it has none. A null box gives
    // null.
    return box->widget() ? box->widget() : static_cast<QWidget*>(box);
}

TDrawGrid* NewTotalsGrid(QWidget* parent, int cols, int rows)
{
    auto* grid = new TDrawGrid(parent);
    grid->SetColCount(cols);
    // At least two rows, the caption row and the sum row, even with no purses.
    grid->SetRowCount(std::max(rows, 2));
    grid->SetFixedRows(1);
    grid->SetFixedCols(0);
    grid->SetOptions(0);
    grid->SetTabStop(false);
    if (parent) {
        grid->setAutoFillBackground(true);
        grid->SetColor(parent->palette().color(QPalette::Window));
    }
    if (TDrawGrid* font = GridOf(MyType().RashodView.Grid))
        grid->setFont(font->font());
    // Rows are four thirds of the font height and never under 1 pixel; a 15-pixel font gives 20.
    grid->SetDefaultRowHeight(std::max(std::abs(QFontMetrics(grid->font()).height()) * 4 / 3, 1));
    grid->SetFixedColor(ToQColor(clGradientInactiveCaption));
    grid->SetScrollBars(ssBoth);
    return grid;
}

// Columns too narrow for their texts take room from the others while
// every text can be whole; past that each column keeps its widest text and
// the grid grows past its box, which scrolls to the rest.
template <typename TextOf>
void FitColumnsToTexts(TDrawGrid* grid, TextOf textOf)
{
    // Each column needs its widest text plus 6 pixels. Example: widths 100 and 100 with needs 150
    // and 40 total 190, which fits in the 200 available, so WidenToNeeds shares the room out.
    // Needs of 150 and 120 would instead widen the first column to 150 and keep the second at 120.
    const QFontMetrics fm(grid->font());
    std::vector<int> widths;
    std::vector<int> needs;
    int room = 0;
    int needed = 0;
    for (int c = 0; c < grid->ColCount(); ++c) {
        widths.push_back(grid->ColWidths(c));
        int need = 0;
        for (int r = 0; r < grid->RowCount(); ++r)
            need = std::max(need, fm.horizontalAdvance(textOf(c, r)) + 6);
        needs.push_back(need);
        room += widths.back();
        needed += need;
    }
    if (needed > room) {
        for (size_t c = 0; c < widths.size(); ++c)
            widths[c] = std::max(widths[c], needs[c]);
    } else {
        widths = WidenToNeeds(widths, needs);
    }
    int used = 0;
    for (int c = 0; c < grid->ColCount(); ++c) {
        grid->SetColWidths(c, widths[size_t(c)]);
        used += widths[size_t(c)] + grid->GridLineWidth();
    }
    // used counts every column plus one grid line each. When it is 260 and the client width is
    // 240, the grid grows by 20 pixels.
    if (used > grid->ClientWidth())
        grid->resize(grid->width() + used - grid->ClientWidth(), grid->height());
}

int PurseCount()
{
    const TMemTable* purses = MyType().PurseTable();
    // With no purse table the grids get only their caption and sum rows.
    return purses ? int(purses->RowCount()) : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Texts and rules

namespace Itogi {

QString RoundedText(long double value)
{
    // Rounds to two digits first, so the general format never shows more than two decimals.
    return FormatGeneral(OperationsWithNumbers().RoundToDigits(2, value));
}

QString TotalRowCaption(const QString& basePurse)
{
    return T(ModelTexts::TotalsSumOpen) + basePurse + T(ModelTexts::TotalsSumClose);
}

// Example with a row count of 5: row 0 holds captions, rows 1 to 3 read TotalsRows 0 to 2, and row
// 4 holds the sum. Column 1 is today's amount and column 2 the amount for all time. Missing rows
// show an empty name and "0" amounts.
QString TotalsCellText(const TDataGrid& view, int col, int row, int rowCount)
{
    if (col < 0 || col > 2)
        return QString();
    const TMyType& my = MyType();
    if (row == 0) {
        if (col == 1)
            return T(ModelTexts::TotalsToday);
        if (col == 2)
            return T(ModelTexts::TotalsAll);
        switch (view.Tag) {
        case TagRashod: return T(ModelTexts::TotalsSpent);
        case TagDohod: return T(ModelTexts::TotalsIncomes);
        case TagPlan:
        case TagPlanDohod: return T(ModelTexts::TotalsPlanned);
        default: return QString();
        }
    }
    if (row == rowCount - 1) {
        if (col == 0)
            return TotalRowCaption(my.BasePurseName);
        return RoundedText(col == 1 ? view.TodayTotal : view.Total);
    }
    const TMemTable* rows = view.TotalsRows.get();
    return HasRow(rows, row - 1) ? Field(rows, row - 1, col) : Default(col);
}

// Two caption rows come first, so data rows read the totals table at row - 2. In the sum row,
// example with total 1000, lent 400, borrowed repaid 100 and lent repaid 150: column 1 shows 400,
// column 2 600, column 3 100, column 4 150, column 5 500 and column 6 250.
QString DebtTotalsText(int col, int row, int rowCount)
{
    using namespace ModelTexts;
    if (col < 0 || col > 6)
        return QString();
    const TMyType& my = MyType();
    if (row == 0) {
        static const char16_t* const titles[7] = {TotalsDebts, TotalsAll, nullptr, TotalsReturn, TotalsOfDebt,
                                                  TotalsRest, nullptr};
        return titles[col] ? T(titles[col]) : QString();
    }
    if (row == 1) {
        static const char16_t* const captions[7] = {nullptr, TotalsGiven, TotalsTaken, TotalsIReturned,
                                                    TotalsReturnedToMe, TotalsIOwe, TotalsOwedToMe};
        return captions[col] ? T(captions[col]) : QString();
    }
    if (row == rowCount - 1) {
        const long double t = my.DolgView.Total;
        const long double l = my.LentTotal;
        const long double b = my.BorrowedRepaidTotal;
        const long double r = my.LentRepaidTotal;
        switch (col) {
        case 0: return TotalRowCaption(my.BasePurseName);
        case 1: return RoundedText(l);
        case 2: return RoundedText(t - l);
        case 3: return RoundedText(b);
        case 4: return RoundedText(r);
        case 5: return RoundedText(t - l - b);
        default: return RoundedText(l - r);
        }
    }
    // A purse row shows only while the purse table has the row after it.
    const TMemTable* rows = my.DolgView.TotalsRows.get();
    return HasRow(rows, row - 2) && HasRow(my.PurseTable(), row - 1) ? Field(rows, row - 2, col) : Default(col);
}

// Two columns, a purse and its balance, with the caption only in column 0.
QString PurseTotalsText(int col, int row, int rowCount)
{
    if (col < 0 || col > 1)
        return QString();
    const TMyType& my = MyType();
    if (row == 0)
        return col == 0 ? T(ModelTexts::TotalsInPurse) : QString();
    if (row == rowCount - 1)
        return col == 0 ? TotalRowCaption(my.BasePurseName) : RoundedText(my.PursesTotal);
    const TMemTable* rows = my.PurseBalances.get();
    return HasRow(rows, row - 1) ? Field(rows, row - 1, col) : Default(col);
}

// Same layout as TotalsCellText, with one amount column reading the view's filter totals.
QString FilterCellText(const TDataGrid& view, int col, int row, int rowCount)
{
    if (col < 0 || col > 1)
        return QString();
    if (row == 0)
        return col == 0 ? T(ModelTexts::TotalsFilter) : QString();
    if (row == rowCount - 1)
        return col == 0 ? TotalRowCaption(MyType().BasePurseName) : RoundedText(view.FilterTotal);
    const TMemTable* rows = view.FilterTotals.get();
    return HasRow(rows, row - 1) ? Field(rows, row - 1, col) : Default(col);
}

// In the sum row, the borrowed amount is the debts filter total minus the lent one. Example: 900
// and 350 give 350 lent and 550 borrowed.
QString FilterTotalsText(int col, int row, int rowCount)
{
    using namespace ModelTexts;
    if (col < 0 || col > 2)
        return QString();
    const TMyType& my = MyType();
    if (row == 0)
        return col == 0 ? T(TotalsFilter) : col == 1 ? T(TotalsOnLoan) : QString();
    if (row == 1)
        return T(col == 0 ? TotalsPurse : col == 1 ? TotalsGiven : TotalsTaken);
    if (row == rowCount - 1) {
        const long double f = my.LentFilterTotal;
        if (col == 0)
            return TotalRowCaption(my.BasePurseName);
        return RoundedText(col == 1 ? f : my.DolgView.FilterTotal - f);
    }
    // The model joins the lent and borrowed filter sums by purse, so the
    // name, the lent and the borrowed amount of a row always belong together.
    const TMemTable* rows = my.DolgView.FilterTotals.get();
    return HasRow(rows, row - 2) ? Field(rows, row - 2, col) : Default(col);
}

// Spacing -1 tightens letters in the captions and in the sum caption. Example: in the filter grid
// on the debts page while another debts table is current, row 1 is tightened but not coloured.
TCellStyle CellStyle(TGridKind kind, int col, int row, int rowCount, bool debtsPage, bool debtsGridCurrent)
{
    TCellStyle style;
    const bool last = row == rowCount - 1;
    // Row 1 of the debts page is painted as a caption row in all three
    // grids; the filter grid colours it only while the debts grid itself is
    // current.
    const bool captionRow1 = row == 1 && debtsPage && (kind != TGridKind::Filter || debtsGridCurrent);
    style.CaptionColor = row == 0 || last || captionRow1;
    const bool titleSpacing = row == 0 && (kind != TGridKind::Filter || debtsPage);
    if (titleSpacing || (row == 1 && debtsPage) || (last && col == 0))
        style.Spacing = -1;
    return style;
}

// Edge bands where the hint is hidden. From the left and top, the band runs 0 to 10 pixels (0 to 5
// for purse balances, 1 to 10 for the filter grid). The right band is 5 pixels wide and the bottom
// band 10. Example: x = 3 in the totals grid hides the hint.
bool InEdgeBand(TGridKind kind, int x, int y, int width, int height)
{
    int low = 0;
    int high = 10;
    if (kind == TGridKind::PurseBalances)
        high = 5;
    else if (kind == TGridKind::Filter)
        low = 1;
    const bool left = x >= low && x <= high;
    const bool top = y >= low && y <= high;
    return left || top || x >= width - 5 || y >= height - 10;
}

// Example: parent 300, totals 100 and balances 80 leave 120 free, so a = 36. The totals grid sits
// at 36 and the balances at 172. With 10 or fewer pixels free, both stack from the top with a
// 5-pixel gap.
TCenteredTops CenterTops(int parentHeight, int totalsHeight, int balancesHeight)
{
    const int free = parentHeight - totalsHeight - balancesHeight;
    if (free <= 10)
        return {0, totalsHeight + 5};
    const int a = (free - 10) / 3;
    return {a, a + totalsHeight + a};
}

} // namespace Itogi

// ---------------------------------------------------------------------------
// The panels

using Itogi::TGridKind;

// The order matters: the purse grid is placed below the totals grid, so the totals grid must exist
// first.
void TItogi::CreateTotalsPanels()
{
    CreateHintPanel();
    CreateTotalsGrid();
    CreatePurseTotals();
    CreateFilterTotals();
}

void TItogi::CreateHintPanel()
{
    // Needs GHint, so ItogiUnit_Initialize must have run. An existing panel is kept.
    if (GHint->Panel)
        return;
    TMyTypeUi& ui = MyTypeUi();
    QWidget* parent = Inner(ui.ItogiScrollBox);
    auto* panel = new QFrame(parent);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->hide();
    const QWidget* window = parent ? parent->window() : nullptr;
    const int fontHeight = std::abs(QFontMetrics(window ? window->font() : panel->font()).height());
    panel->resize(panel->width(), fontHeight * 10 / 6);
    auto* label = new TLabelW(panel);
    label->move(2, 2);
    GHint->Panel = panel;
    GHint->Label = label;
}

void TItogi::CreateTotalsGrid()
{
    TMyTypeUi& ui = MyTypeUi();
    if (ui.ItogiGrid)
        return;
    QWidget* parent = Inner(ui.ItogiScrollBox);
    TDrawGrid* grid = NewTotalsGrid(parent, 3, PurseCount() + 2);
    const int boxWidth = ui.ItogiGroupBox ? ui.ItogiGroupBox->width() : 0;
    // Width is the group box less 20. Height is the row count times the first row's height plus 2.
    grid->setGeometry(0, 5, std::max(boxWidth - 20, 0), (grid->RowHeights(0) + 2) * grid->RowCount());
    grid->OnDrawCell = [this](TDrawGrid* s, QPainter& c, int col, int row, const QRect& r, TGridDrawState) {
        TotalsGridDrawCell(s, c, col, row, r);
    };
    grid->OnMouseMove = [this](QObject*, TShiftState, int x, int y) { TotalsGridMouseMove(x, y); };
    ui.ItogiGrid = grid;
    // Checks ItogiStarted because the callback can be called after ItogiUnit_Finalize has released
    // the object.
    ui.FitTotalsColumns = [] {
        if (ItogiStarted())
            ItogiObject().FitTotalsColumns();
    };
}

void TItogi::CreatePurseTotals()
{
    TMyTypeUi& ui = MyTypeUi();
    if (ui.PurseBalanceGrid)
        return;
    QWidget* parent = Inner(ui.ItogiScrollBox);
    TDrawGrid* grid = NewTotalsGrid(parent, 2, PurseCount() + 1);
    const int top = ui.ItogiGrid ? ui.ItogiGrid->y() + ui.ItogiGrid->height() : 0;
    const int left = ui.ItogiGrid ? ui.ItogiGrid->x() : 0;
    const int width = ui.ItogiGrid ? ui.ItogiGrid->width() : 0;
    const int boxHeight = ui.ItogiGroupBox ? ui.ItogiGroupBox->height() : 0;
    // Below the totals grid, at its left and width, filling the box's height down to 5 pixels from
    // its bottom.
    grid->setGeometry(left, top, width, std::max(boxHeight - top - 5, 0));
    grid->OnDrawCell = [this](TDrawGrid* s, QPainter& c, int col, int row, const QRect& r, TGridDrawState) {
        PurseTotalsDrawCell(s, c, col, row, r);
    };
    grid->OnMouseMove = [this](QObject*, TShiftState, int x, int y) { PurseTotalsMouseMove(x, y); };
    ui.PurseBalanceGrid = grid;
}

void TItogi::CreateFilterTotals()
{
    TMyTypeUi& ui = MyTypeUi();
    if (ui.FilterItogiGrid)
        return;
    // The main window's filter scroll box; without one the grid sits in
    // the group itself.
    QWidget* parent = ui.FilterScrollBox ? Inner(ui.FilterScrollBox) : static_cast<QWidget*>(ui.FilterItogiBox);
    TDrawGrid* grid = NewTotalsGrid(parent, 2, PurseCount() + 1);
    // Placed at the top left, keeping the size NewTotalsGrid gives.
    grid->move(0, 0);
    grid->OnDrawCell = [this](TDrawGrid* s, QPainter& c, int col, int row, const QRect& r, TGridDrawState) {
        FilterTotalsDrawCell(s, c, col, row, r);
    };
    grid->OnMouseMove = [this](QObject*, TShiftState, int x, int y) { FilterTotalsMouseMove(x, y); };
    ui.FilterItogiGrid = grid;
}

// Sizes the box to its group, then fits the columns, then centres the grids. On the analysis page
// the balances grid is then moved to the top.
void TItogi::ResizeTotalsPanels()
{
    TMyTypeUi& ui = MyTypeUi();
    QScrollArea* box = ui.ItogiScrollBox;
    if (box && ui.ItogiGroupBox)
        box->resize(std::max(ui.ItogiGroupBox->width() - box->x() - 5, 0),
                    std::max(ui.ItogiGroupBox->height() - box->y() - 5, 0));
    FitTotalsColumns();
    CenterTotalsGrids();
    if (ui.PurseBalanceGrid && CurrentPage() == PageAnalis)
        ui.PurseBalanceGrid->move(ui.PurseBalanceGrid->x(), 0);
    FitFilterTotalsGrid(ui.FilterItogiGrid);
}

void TItogi::FitTotalsColumns()
{
    TMyTypeUi& ui = MyTypeUi();
    QScrollArea* box = ui.ItogiScrollBox;
    TDrawGrid* totals = ui.ItogiGrid;
    if (totals && box) {
        // The totals grid is 30 pixels narrower than the box, which leaves room for the box's
        // scroll bar.
        totals->resize(std::max(box->width() - 30, 0), totals->height());
        const std::vector<int> widths =
            TotalsGridColumnWidths(DebtsCurrent(), totals->width(), box->width(), totals->ColCount());
        for (size_t c = 0; c < widths.size(); ++c)
            totals->SetColWidths(int(c), widths[c]);
    }
    if (totals)
        FitColumnsToTexts(totals, [this](int c, int r) { return TotalsCellText(c, r); });
    if (TDrawGrid* balances = ui.PurseBalanceGrid; balances && totals) {
        balances->resize(totals->width(), balances->height());
        balances->SetColWidths(0, totals->ColWidths(0));
        for (int c = 1; c < balances->ColCount(); ++c)
            balances->SetColWidths(c, std::max((balances->width() - 15) / balances->ColCount(), 0));
        FitColumnsToTexts(balances, [this](int c, int r) { return PurseCellText(c, r); });
    }
    // Columns that grew past the box widen what it scrolls.
    TDrawGrid* balances = ui.PurseBalanceGrid;
    if (totals && balances) {
        const int width = std::max(totals->width(), balances->width());
        totals->resize(width, totals->height());
        balances->resize(width, balances->height());
    }
    if (QWidget* content = totals ? totals->parentWidget() : nullptr; content && box && box->widget() == content)
        content->setMinimumWidth(totals->x() + totals->width());
}

void TItogi::CenterTotalsGrids()
{
    TMyTypeUi& ui = MyTypeUi();
    TDrawGrid* totals = ui.ItogiGrid;
    TDrawGrid* balances = ui.PurseBalanceGrid;
    if (!totals || !balances || !totals->parentWidget())
        return;
    QWidget* parent = totals->parentWidget();
    // The analysis page shows the balances alone, at the top of the box.
    if (!totals->isVisibleTo(parent) && CurrentPage() == PageAnalis) {
        balances->move(balances->x(), 0);
    } else {
        const Itogi::TCenteredTops tops = Itogi::CenterTops(parent->height(), totals->height(), balances->height());
        totals->move(totals->x(), tops.TotalsTop);
        balances->move(balances->x(), tops.BalancesTop);
    }
    // Resizes the scroll content to the moved grids.
    FitScrollContentHeight(parent);
}

QString TItogi::DebtTotalsText(TDrawGrid* grid, int col, int row) const
{
    // A null grid gives an empty text.
    return grid ? Itogi::DebtTotalsText(col, row, grid->RowCount()) : QString();
}

QString TItogi::FilterTotalsText(TDrawGrid* grid, int col, int row) const
{
    return grid ? Itogi::FilterTotalsText(col, row, grid->RowCount()) : QString();
}

QString TItogi::TotalsCellText(int col, int row) const
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    const TDataGrid* view = my.CurrentView();
    // The base page and a view without a table show nothing, and debts views use the
    // two-caption-row layout.
    if (!ui.ItogiGrid || !view || !view->Table || CurrentPage() == PageBase)
        return QString();
    if (DebtsCurrent())
        return DebtTotalsText(ui.ItogiGrid, col, row);
    return Itogi::TotalsCellText(*view, col, row, ui.ItogiGrid->RowCount());
}

QString TItogi::PurseCellText(int col, int row) const
{
    TMyTypeUi& ui = MyTypeUi();
    if (!ui.PurseBalanceGrid || CurrentPage() == PageBase)
        return QString();
    return Itogi::PurseTotalsText(col, row, ui.PurseBalanceGrid->RowCount());
}

QString TItogi::FilterCellText(int col, int row) const
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    const TDataGrid* view = my.CurrentView();
    // Filter totals are empty on the analysis page and every page after it.
    if (!ui.FilterItogiGrid || !view || CurrentPage() >= PageAnalis)
        return QString();
    if (DebtsCurrent())
        return FilterTotalsText(ui.FilterItogiGrid, col, row);
    return Itogi::FilterCellText(*view, col, row, ui.FilterItogiGrid->RowCount());
}

void TItogi::DrawCell(TGridKind kind, TDrawGrid* grid, QPainter& canvas, int col, int row, const QRect& rect,
                      const QString& text)
{
    TMyType& my = MyType();
    TMyTypeUi& ui = MyTypeUi();
    const Itogi::TCellStyle style = Itogi::CellStyle(kind, col, row, grid->RowCount(), DebtsCurrent(),
                                                     my.CurrentView() && TableTraits(my.CurrentView()->Tag).Debts);
    // The cells take the group box's background so the grids blend into it.
    const QColor back = ui.ItogiGroupBox ? ui.ItogiGroupBox->palette().color(QPalette::Window)
                                         : grid->palette().color(QPalette::Window);
    canvas.fillRect(rect, back);
    QFont font = canvas.font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.Spacing);
    canvas.setFont(font);
    canvas.setPen(ToQColor(style.CaptionColor ? clActiveCaption : clWindowText));
    canvas.setClipRect(rect);
    // Text starts 2 pixels in and is clipped to the cell, so a long text is cut off. The hint
    // panel then shows it whole.
    canvas.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void TItogi::TotalsGridDrawCell(TDrawGrid* sender, QPainter& canvas, int col, int row, const QRect& rect)
{
    const TDataGrid* view = MyType().CurrentView();
    if (!view || !view->Table || CurrentPage() == PageBase)
        return;
    DrawCell(TGridKind::Totals, sender, canvas, col, row, rect, TotalsCellText(col, row));
}

void TItogi::PurseTotalsDrawCell(TDrawGrid* sender, QPainter& canvas, int col, int row, const QRect& rect)
{
    if (CurrentPage() == PageBase)
        return;
    DrawCell(TGridKind::PurseBalances, sender, canvas, col, row, rect, PurseCellText(col, row));
}

void TItogi::FilterTotalsDrawCell(TDrawGrid* sender, QPainter& canvas, int col, int row, const QRect& rect)
{
    if (CurrentPage() >= PageAnalis || !MyType().CurrentView())
        return;
    DrawCell(TGridKind::Filter, sender, canvas, col, row, rect, FilterCellText(col, row));
}

void TItogi::MouseMove(TGridKind kind, TDrawGrid* grid, int x, int y)
{
    if (!grid || !GHint->Panel)
        return;
    // The repayment grid has no totals of its own: leave the panel as it is.
    if (kind != TGridKind::PurseBalances && RepaymentCurrent())
        return;
    // The edge bands hide the hint so it does not stay up as the mouse leaves the grid.
    if (Itogi::InEdgeBand(kind, x, y, grid->width(), grid->height())) {
        GHint->Panel->hide();
        return;
    }
    int col = -1;
    int row = -1;
    grid->MouseToCell(x, y, col, row);
    if (col < 0 || row < 0) {
        GHint->Panel->hide();
        return;
    }
    // The text comes from the same rule that paints the cell, so the hint always matches it.
    const QString text = kind == TGridKind::Totals ? TotalsCellText(col, row)
                         : kind == TGridKind::PurseBalances ? PurseCellText(col, row)
                                                            : FilterCellText(col, row);
    ShowCellHint(grid, text, grid->CellRect(col, row), col);
}

void TItogi::TotalsGridMouseMove(int x, int y)
{
    MouseMove(TGridKind::Totals, MyTypeUi().ItogiGrid, x, y);
}

void TItogi::PurseTotalsMouseMove(int x, int y)
{
    MouseMove(TGridKind::PurseBalances, MyTypeUi().PurseBalanceGrid, x, y);
}

void TItogi::FilterTotalsMouseMove(int x, int y)
{
    MouseMove(TGridKind::Filter, MyTypeUi().FilterItogiGrid, x, y);
}

void TItogi::ShowCellHint(TDrawGrid* grid, const QString& text, const QRect& cell, int col)
{
    QFrame* panel = GHint->Panel;
    if (!panel || !grid)
        return;
    // Moves the panel onto the grid under the mouse, so the cell rectangle can be used as its
    // position.
    if (panel->parentWidget() != grid)
        panel->setParent(grid);
    const int textWidth = QFontMetrics(grid->font()).horizontalAdvance(text);
    // A column wide enough for its text needs no hint.
    if (grid->ColWidths(col) >= textWidth) {
        panel->hide();
        return;
    }
    // The panel is the text width plus 20 wide and one caption row plus 5 tall.
    panel->setGeometry(cell.left(), cell.top(), textWidth + 20, grid->RowHeights(0) + 5);
    if (GHint->Label) {
        GHint->Label->setFont(grid->font());
        GHint->Label->SetCaption(text);
        GHint->Label->adjustSize();
    }
    panel->show();
    panel->raise();
}

QWidget* TItogi::HintPanel() const
{
    return GHint ? GHint->Panel.data() : nullptr;
}

TLabelW* TItogi::HintLabel() const
{
    return GHint ? GHint->Label.data() : nullptr;
}

QWidget* TItogi::FilterScrollBox() const
{
    return MyTypeUi().FilterScrollBox.data();
}

TItogi& ItogiObject()
{
    // Reaching the object before ItogiUnit_Initialize trips this assertion.
    KD_ASSERT(GItogi != nullptr, "ItogiUnit not started");
    return *GItogi;
}

bool ItogiStarted()
{
    return GItogi != nullptr;
}

void ItogiUnit_Initialize()
{
    // Repeated calls keep the existing objects.
    if (!GItogi) {
        GItogi = std::make_unique<TItogi>();
        GHint = std::make_unique<THint>();
    }
}

void ItogiUnit_Finalize()
{
    GItogi.reset();
    GHint.reset();
}
