// The kind grids: a pick written into the last row of an expenses table of
// 1 000 and of 100 000 rows (it must not grow with the table); one
// type-ahead keystroke on a kind of 100 and of 10 000 names (the kind is
// sorted first, then searched); and a repaint of a picker showing 5 kinds
// and 400 kinds of 2 000 names each (it must depend on the visible cells
// only). Runs on the offscreen platform; a summary with the goals follows
// the benchmark table.
#include "KindLogic.h"

#include "GeneralUnit.h"
#include "GeneralUnitUi.h"
#include "MenuUnit.h"
#include "MyTypeUi.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "Operations_Table_Grid_Unit.h"
#include "TableSortUnit.h"

#include "kdMemTable.h"
#include "kdStartup.h"
#include "vclGrids.h"

#include "BenchSummary.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr int SmallTable = 1000;
constexpr int LargeTable = 100000;

// An expenses view of rows complete rows and the empty input row.
TDataGrid& ExpensesView(int rows)
{
    TDataGrid& view = MyType().RashodView;
    view.ReleaseStores();
    view.RowMap.clear();
    SetupTableView(view, TagRashod);
    TMemTable* table = view.Table.get();
    for (int r = 0; r < rows; ++r) {
        TTableRow* row = table->AddRow();
        row->SetFieldCount(7);
        row->SetField(0, QStringLiteral("01.03.2024"));
        row->SetField(1, QStringLiteral("Продукты"));
        row->SetField(2, QStringLiteral("Хлеб ") + QString::number(r % 50));
        row->SetField(3, QString::number(1 + r % 999));
        row->SetField(4, QStringLiteral("рубль"));
        row->SetField(6, QStringLiteral("Иван"));
    }
    table->AddRow()->SetFieldCount(7);
    view.RowCount = table->RowCount();
    view.ResetRowMap(view.RowCount + 1);
    view.SetGridRowCount(view.RowCount + 1);
    MyType().SwitchCurrentView(&view);
    return view;
}

// A pick into the input row, the row then completed and a new input row
// kept, as a double click on a picker does it (the grid aside).
void BM_KindPick(benchmark::State& state)
{
    TDataGrid& view = ExpensesView(int(state.range(0)));
    const TKindPick pick{QStringLiteral("Продукты"), QStringLiteral("Молоко")};
    for (auto _ : state) {
        const int row = view.GridRowCount() - 1;
        WriteKindPick(view, row, TKindPickWay::DoubleClick, pick, view.SetupDate, 0, QStringLiteral("Иван"));
        GeneralClass().AppendRowIfComplete(view);
    }
}

RefPtr<TMemTable> Kinds(int kinds, int names)
{
    std::mt19937 rng(7);
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    static const char16_t letters[] = u"абвгдежзиклмнопрстуфхцчшэюя";
    for (int k = 0; k < kinds; ++k) {
        // One write per kind: a record rewritten field by field would move
        // to the block's end every time.
        QList<QByteArray> fields{(QStringLiteral("Вид ") + QString::number(k)).toUtf8()};
        for (int n = 1; n <= names; ++n) {
            QString name;
            for (int i = 0; i < 8; ++i)
                name += QChar(letters[rng() % 27]);
            fields.append(name.toUtf8());
        }
        table->AddRow()->WriteFields(fields, int32_t(fields.size()));
    }
    return table;
}

// One character typed on a picker whose kind is in order already (every
// key after the first): the order checked, the prefix searched (here one
// that matches late, then is taken back).
void BM_TypeAhead(benchmark::State& state)
{
    TDataVidGrid& kinds = MyType().VidRashodView;
    kinds.Table = Kinds(1, int(state.range(0)));
    MenuClass().ToggleSortDirection(kinds, 0, true);
    TTypeAhead typeAhead;
    const QChar keys[] = {u'я', u'я', QChar(8), QChar(8)};
    int k = 0;
    for (auto _ : state) {
        if (!NamesSortedAscending(kinds.Table.get(), 0))
            MenuClass().ToggleSortDirection(kinds, 0, true);
        benchmark::DoNotOptimize(TypeAheadKey(typeAhead, keys[k++ % 4], kinds.Table.get(), 0));
    }
}

// The first key on a kind out of order: the kind sort of the model.
void BM_KindSort(benchmark::State& state)
{
    TDataVidGrid& kinds = MyType().VidRashodView;
    for (auto _ : state) {
        state.PauseTiming();
        kinds.Table = Kinds(1, int(state.range(0)));
        state.ResumeTiming();
        MenuClass().ToggleSortDirection(kinds, 0, true);
    }
}

// A whole repaint of a picker 900 x 300 pixels.
void BM_PickerRepaint(benchmark::State& state)
{
    const int kinds = int(state.range(0));
    MyType().VidRashodView.Table = kinds > 10 ? Kinds(kinds, 2000) : Kinds(kinds, 20);
    auto grid = std::make_unique<TDrawGrid>();
    grid->resize(900, 300);
    grid->SetTag(TagVidRashod);
    grid->SetFixedCols(0);
    const TKindGridSize size = KindGridSize(MyType().VidRashodView.Table.get(), false);
    grid->SetColCount(size.Cols);
    grid->SetRowCount(size.Rows);
    for (int c = 0; c < size.Cols; ++c)
        grid->SetColWidths(c, 120);
    grid->OnDrawCell = [](TDrawGrid* g, QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState) {
        GeneralUi().DrawCell(g, canvas, col, false, row, rect);
    };
    QPixmap target(grid->size());
    for (auto _ : state)
        grid->render(&target);
}

BENCHMARK(BM_KindPick)->Arg(SmallTable)->Arg(LargeTable)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TypeAhead)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_KindSort)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PickerRepaint)->Arg(5)->Arg(400)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TCoreUnits units(argc, argv);
    QApplication app(argc, argv);
    OperationsWithNumbers_Unit_Initialize();
    Operations_Table_Grid_Unit_Initialize();
    MyTypeUnit_Initialize();
    MyTypeUi_Initialize();
    TableSortUnit_Initialize();
    GeneralUnit_Initialize();
    GeneralUnitUi_Initialize();
    MenuUnit_Initialize();

    benchmark::Initialize(&argc, argv);
    TSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto ratio = [](double a, double b) { return a > 0 ? b / a : 0.0; };
    const double pickSmall = reporter.Time("BM_KindPick/1000");
    const double pickLarge = reporter.Time("BM_KindPick/100000");
    const double paintSmall = reporter.Time("BM_PickerRepaint/5");
    const double paintLarge = reporter.Time("BM_PickerRepaint/400");
    std::printf("\nSummary (kind grids)\n");
    std::printf("  a pick into the last row: %.2f us at %d rows, %.2f us at %d rows, ratio %.2f (goal <= 1.5)\n",
                pickSmall, SmallTable, pickLarge, LargeTable, ratio(pickSmall, pickLarge));
    std::printf("  one type-ahead key on a sorted kind: %.2f us on 100 names, %.2f us on 10 000 names\n",
                reporter.Time("BM_TypeAhead/100"), reporter.Time("BM_TypeAhead/10000"));
    const double sort1k = reporter.Time("BM_KindSort/1000");
    const double sort10k = reporter.Time("BM_KindSort/10000");
    std::printf("  the first key on a kind out of order (its sort): %.2f us on 100 names, %.2f us on 1 000 names, "
                "%.2f us on 10 000 names, ratio %.1f for 10x the names (n log n: about 13; n squared: 100)\n",
                reporter.Time("BM_KindSort/100"), sort1k, sort10k, ratio(sort1k, sort10k));
    std::printf("  picker repaint: %.2f ms with 5 kinds, %.2f ms with 400 kinds of 2 000 names, ratio %.2f "
                "(goal <= 1.5; the frame takes 16 ms)\n",
                paintSmall, paintLarge, ratio(paintSmall, paintLarge));

    MyType().VidRashodView.Table = nullptr;
    MenuUnit_Finalize();
    GeneralUnitUi_Finalize();
    GeneralUnit_Finalize();
    TableSortUnit_Finalize();
    MyTypeUi_Finalize();
    MyTypeUnit_Finalize();
    Operations_Table_Grid_Unit_Finalize();
    OperationsWithNumbers_Unit_Finalize();
    return 0;
}
