// Editing the expenses table of the main window on 1 000 and 100 000 rows:
// one commit of a sum (the number box's exit to the repainted grid and the
// totals), opening the number box over a cell, and a sort by a click on a
// column title with the repaint, against the table sort alone. A commit and
// an opening must cost the same on both tables (goals: ratio <= 1.5 and
// <= 1.2); the title sort at most 1.2 times the sort alone. Offscreen.
#include "CalculationResultsUnit.h"
#include "CellCommit.h"
#include "DolgUnit.h"
#include "EditUnit.h"
#include "FilterUnit.h"
#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "GridLink.h"
#include "MenuUnit.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "Operations_Table_Grid_Unit.h"
#include "ParolUnit.h"
#include "PathBaseUnit.h"
#include "RashodGridUnit.h"
#include "SaveLoadBase.h"
#include "TableSortUnit.h"
#include "CRCunit.h"

#include "kdMemTable.h"
#include "kdStartup.h"
#include "kdUiStartup.h"
#include "vclForms.h"
#include "vclGrids.h"

#include "BenchSummary.h"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

namespace {

// The summary looks up the results by these values ("/1000", "/100000"), so the names and the
// registered arguments must match them.
constexpr int32_t LargeTable = 100000;
constexpr int32_t SmallTable = 1000;

// 7 becomes "07".
QString TwoDigits(int v)
{
    return QString::number(v).rightJustified(2, u'0');
}

// Expense rows: date, kind, name, amount, purse, note, user; the input row last.
void FillExpenses(TMemTable* table, int32_t rows)
{
    // All three lists are picked from uniformly, with the seed 2024, so each size gets the same
    // kind of data on every run.
    static const char* const kinds[] = {"Продукты", "Транспорт", "Коммунальные услуги", "Одежда", "Здоровье"};
    static const char* const names[] = {"Хлеб", "Молоко", "Проезд", "Бензин", "Свет", "Вода", "Куртка"};
    static const char* const purses[] = {"рубль", "доллар", "евро", "карта"};
    std::mt19937 rng(2024);
    auto pick = [&](auto& list) { return QString::fromUtf8(list[rng() % std::size(list)]); };
    table->Clear();
    for (int32_t r = 0; r < rows; ++r) {
        TTableRow* row = table->AddRow();
        row->SetFieldCount(7);
        row->SetField(0, TwoDigits(1 + int(rng() % 28)) + u'.' + TwoDigits(1 + int(rng() % 12)) + u'.' +
                             QString::number(2015 + int(rng() % 10)));
        row->SetField(1, pick(kinds));
        row->SetField(2, pick(names));
        row->SetField(3, QString::number(1 + rng() % 99999));
        row->SetField(4, pick(purses));
        row->SetField(5, QStringLiteral("заметка ") + QString::number(rng() % 1000));
        row->SetField(6, QStringLiteral("Иван"));
    }
    // The empty input row follows the data, so a table of `rows` has rows + 1 rows.
    table->AddRow()->SetFieldCount(7);
}

// Reads the date through OperationsWithNumbers. It is only called once the today source is set in
// main, after that unit is initialized.
double FixedToday()
{
    double d = 0;
    OperationsWithNumbers().ParseDate(QStringLiteral("15.03.2024"), d);
    return d;
}

// The main window's part that editing needs: a form, the expenses grid on
// it, the four editors.
struct TWindow {
    std::unique_ptr<TVclForm> Form;
    TDrawGrid* Grid = nullptr;
    // The row count now loaded into the grid; 0 until the first Expenses call.
    int Rows = 0;
};

// A function-local static. main resets its form before finalizing the units.
TWindow& Window()
{
    static TWindow w;
    return w;
}

// The expenses view of the given size on the grid, totals computed.
TDataGrid& Expenses(int32_t rows)
{
    TMyType& my = MyType();
    TWindow& w = Window();
    // First call only. It builds the form, the grid, the cell editors, the purse table, the base
    // purse, the user name and the totals tables, then shows the form.
    if (!w.Form) {
        w.Form = std::make_unique<TVclForm>();
        MyTypeUi().MainForm = w.Form.get();
        w.Form->resize(1280, 800);
        w.Grid = new TDrawGrid(w.Form.get());
        w.Grid->resize(1260, 700);
        EditClass().CreateCellEditors(w.Form.get());
        SetupTableView(my.PurseView, TagPurse);
        // Only the first three purse fields are written.
        const char* const purses[][3] = {
            {"рубль", "1", "100000"}, {"доллар", "90,5", "1000"}, {"евро", "98,25", "500"}, {"карта", "1", "25000"}};
        for (const auto& r : purses) {
            TTableRow* row = AppendEmptyRow(my.PurseTable(), PurseFieldCount);
            for (int i = 0; i < 3; ++i)
                WriteField(row, i, QString::fromUtf8(r[i]));
        }
        my.BasePurseName = QStringLiteral("рубль");
        my.UserName = QStringLiteral("Иван");
        my.EnsureTotalsTables();
        w.Form->show();
    }
    TDataGrid& view = my.RashodView;
    // The view is reloaded only when the size changes. Benchmarks asking for the size already
    // loaded reuse the grid, the data and the totals.
    if (w.Rows != rows) {
        view.AttachGrid(LinkGrid(w.Grid));
        RashodGridClass().SetupTableGrid(view, w.Grid, LayoutByTag(TagRashod));
        FillExpenses(view.Table.get(), rows);
        view.RowCount = view.Table->RowCount();
        view.ResetRowMap(view.RowCount + 1);
        // One grid row more than the table's rows. Row 0 is the title row BM_TitleSort clicks, so
        // 1000 data rows plus the input row give 1002 grid rows.
        view.SetGridRowCount(view.RowCount + 1);
        TOperationGrids grids;
        grids.Rashod = w.Grid;
        grids.MainForm = w.Form.get();
        RashodGridClass().SetGridTags(grids);
        RashodGridClass().AttachGridEvents(grids);
        RashodGridClass().ApplyGridColors(grids);
        my.SwitchCurrentView(&view);
        // Totals and purse sums are computed once here, so each timed commit starts from current
        // totals.
        CalculationResults().RecalculateTable(view);
        GeneralClass().SumPurses();
        GeneralUi().ApplyColumnWeights(view);
        w.Rows = rows;
    }
    return view;
}

// The number box left after typing a sum: the commit, the grid repainted.
void BM_CommitSum(benchmark::State& state)
{
    TDataGrid& view = Expenses(int32_t(state.range(0)));
    TDrawGrid* grid = GridOf(view.Grid);
    QLineEdit* box = MyTypeUi().NumberEdit;
    // The middle row: 500 or 50 000.
    const int row = int(state.range(0)) / 2;
    grid->SetCol(3);
    grid->SetRow(row);
    // Pending layout and paint events from the setup are run before timing starts.
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // Opening the box and typing are outside the timed part; only the exit and the repaint
        // count.
        state.PauseTiming();
        GeneralUi().ShowEditBox(grid, box, QString(), false, row, 3);
        // 100 and 101 alternate, so every commit changes the stored sum.
        box->setText(QString::number(100 + (i++ % 2)));
        state.ResumeTiming();
        EditClass().EditExit(box);
        grid->Viewport()->repaint();
    }
    // Keeps the computed total observed after the loop.
    benchmark::DoNotOptimize(view.Total);
}

// Enter on a sum cell: the number box opens over it.
void BM_OpenEditor(benchmark::State& state)
{
    TDataGrid& view = Expenses(int32_t(state.range(0)));
    TDrawGrid* grid = GridOf(view.Grid);
    const int row = int(state.range(0)) / 2;
    grid->SetCol(3);
    grid->SetRow(row);
    QApplication::processEvents();
    for (auto _ : state) {
        // Only the opening is timed; hiding the editors is paused out.
        GeneralUi().OpenCellEditor(grid, 3, QString(), false, row);
        state.PauseTiming();
        GeneralUi().HideEditors();
        state.ResumeTiming();
    }
}

// A click on the amount title: sorted the other way each time, repainted.
void BM_TitleSort(benchmark::State& state)
{
    TDataGrid& view = Expenses(LargeTable);
    TDrawGrid* grid = GridOf(view.Grid);
    // Row 1 is selected before the title click.
    grid->SetRow(1);
    QApplication::processEvents();
    // The centre of the title cell of column 3, row 0, in grid coordinates.
    const QPoint title = grid->CellRect(3, 0).center();
    for (auto _ : state) {
        RashodGridClass().SortByTitleClick(view, title.x(), title.y());
        grid->Viewport()->repaint();
    }
}

// The same sorts without the grid.
void BM_SortAlone(benchmark::State& state)
{
    TDataGrid& view = Expenses(LargeTable);
    TTableSortert& sorter = TableSortert();
    bool descending = false;
    for (auto _ : state) {
        // The sorter is shared, so every field is set on each pass. Descending flips each time,
        // like the title clicks. SortAllButLast leaves the input row last.
        sorter.Table = view.Table;
        sorter.SortColumn = 3;
        sorter.Kind = CompareNumber;
        sorter.Descending = descending;
        descending = !descending;
        sorter.SortAllButLast();
    }
}

// Registered in this order, the runs load 1000 rows, then 100 000, then 1000 and 100 000 again.
// The two sort benchmarks then reuse the large table.
BENCHMARK(BM_CommitSum)->Arg(SmallTable)->Arg(LargeTable)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenEditor)->Arg(SmallTable)->Arg(LargeTable)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SortAlone)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TitleSort)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Benchmark flags are removed from argv before the units and QApplication see it.
    benchmark::Initialize(&argc, argv);
    TCoreUnits units(argc, argv);
    QApplication app(argc, argv);
    TUiUnits uiUnits;
    // Units are initialized in this order, and finalized below in reverse.
    CRCunit_Initialize();
    OperationsWithNumbers_Unit_Initialize();
    Operations_Table_Grid_Unit_Initialize();
    ParolUnit_Initialize();
    PathBaseUnit_Initialize();
    MyTypeUnit_Initialize();
    MyTypeUi_Initialize();
    TableSortUnit_Initialize();
    CalculationResultsUnit_Initialize();
    GeneralUnit_Initialize();
    GeneralUnitUi_Initialize();
    MenuUnit_Initialize();
    SaveLoadBase_Initialize();
    DolgUnit_Initialize();
    FilterUnit_Initialize();
    RashodGridUnit_Initialize();
    SetTodaySource(&FixedToday);

    TSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // For one benchmark, prints both sizes and large / small; 40 us and 52 us give 1.30.
    const auto line = [&](const char* what, const char* name, const char* goal) {
        const double small = reporter.Time(std::string(name) + "/1000");
        const double large = reporter.Time(std::string(name) + "/100000");
        std::printf("  %s: %.1f us at %d rows, %.1f us at %d rows, ratio %.2f (goal <= %s)\n", what, small,
                    SmallTable, large, LargeTable, small > 0 ? large / small : 0.0, goal);
    };
    std::printf("\nSummary (expenses table)\n");
    line("one commit of a sum, grid repainted", "BM_CommitSum", "1.5");
    line("opening the number box", "BM_OpenEditor", "1.2");
    const double sort = reporter.Time("BM_SortAlone");
    const double title = reporter.Time("BM_TitleSort");
    std::printf("  title-click sort with repaint %.2f ms, the sort alone %.2f ms (%d rows), ratio %.2f (goal <= 1.2)\n",
                title, sort, LargeTable, sort > 0 ? title / sort : 0.0);

    // The form and its editors go before the units they use are finalized.
    Window().Form.reset();
    RashodGridUnit_Finalize();
    FilterUnit_Finalize();
    DolgUnit_Finalize();
    SaveLoadBase_Finalize();
    MenuUnit_Finalize();
    GeneralUnitUi_Finalize();
    GeneralUnit_Finalize();
    CalculationResultsUnit_Finalize();
    TableSortUnit_Finalize();
    MyTypeUi_Finalize();
    MyTypeUnit_Finalize();
    PathBaseUnit_Finalize();
    ParolUnit_Finalize();
    Operations_Table_Grid_Unit_Finalize();
    OperationsWithNumbers_Unit_Finalize();
    CRCunit_Finalize();
    return 0;
}
