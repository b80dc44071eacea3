// The bookkeeping model on a generated expenses table of 100 000 rows:
// sorting by date, by amount and by text; the full recalculation of the
// totals and purse balances; and the totals update of one committed cell on
// tables of 1 000 and 100 000 rows (it must not grow with the table). A
// summary with the goals follows the benchmark table.
#include "CalculationResultsUnit.h"
#include "GeneralUnit.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "Operations_Table_Grid_Unit.h"
#include "TableSortUnit.h"

#include "kdMemTable.h"
#include "kdStartup.h"

#include "BenchSummary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

// Both sizes also appear as literal text in the names that main looks up ("BM_CommitUpdate/1000",
// "/100000"), and BM_CommitUpdate chooses the large bytes by comparing its argument with
// LargeTable, so a changed size must be changed there too.
constexpr int32_t LargeTable = 100000;
constexpr int32_t SmallTable = 1000;

QString TwoDigits(int v)
{
    return QString::number(v).rightJustified(2, u'0');
}

// Expense rows: date, kind, name, amount, purse, note, user; the empty input
// row last. Some rows are dated today, a few hold junk in their amounts.
QByteArray GenerateExpenses(int32_t rows)
{
    static const char* const kinds[] = {"Продукты", "Транспорт", "Коммунальные услуги", "Одежда", "Здоровье",
                                        "Связь", "Развлечения", "Подарки", "Ремонт квартиры", "Кафе"};
    static const char* const names[] = {"Хлеб", "Молоко", "Проезд", "Бензин", "Свет", "Вода", "Куртка",
                                        "Аптека", "Кино", "Обед", "Цветы", "Краска", "Интернет", "Сыр"};
    static const char* const purses[] = {"рубль", "доллар", "евро", "карта"};
    // The fixed seed makes every run generate the same table, so timings compare across runs;
    // since both tables start from this seed, the small table's rows are the first 1 000 rows of
    // the large one.
    std::mt19937 rng(2024);
    auto pick = [&](auto& list) { return QString::fromUtf8(list[rng() % std::size(list)]); };
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    for (int32_t r = 0; r < rows; ++r) {
        TTableRow* row = table->AddRow();
        row->SetFieldCount(7);
        // Days run 1..28, so every date exists in every month, and years run 2015..2024; about one
        // row in 50 gets the date that FixedToday returns.
        const QString date = rng() % 50 == 0 ? QStringLiteral("15.03.2024")
                                             : TwoDigits(1 + int(rng() % 28)) + u'.' + TwoDigits(1 + int(rng() % 12)) +
                                                   u'.' + QString::number(2015 + int(rng() % 10));
        // Amounts run 1..99999; about a third get a comma fraction such as "4521,7", and about one
        // in 500 becomes non-numeric.
        QString amount = QString::number(1 + rng() % 99999);
        if (rng() % 3 == 0)
            amount += QStringLiteral(",") + QString::number(1 + rng() % 99);
        if (rng() % 500 == 0)
            amount = QStringLiteral("abc");
        row->SetField(0, date);
        row->SetField(1, pick(kinds));
        row->SetField(2, pick(names));
        row->SetField(3, amount);
        row->SetField(4, pick(purses));
        row->SetField(5, QStringLiteral("заметка ") + QString::number(rng() % 1000));
        row->SetField(6, QStringLiteral("Иван"));
    }
    // With this empty row the stored table holds rows + 1 rows.
    table->AddRow()->SetFieldCount(7);
    // The table is serialised once, so each benchmark can rebuild a fresh table from the bytes
    // with Load instead of generating it again.
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    table->SaveToStream(*s);
    return s->Bytes();
}

QByteArray GLarge;
QByteArray GSmall;

// main installs this through SetTodaySource, so "today" is the generator's fixed date whatever the
// clock says; if ParseDate fails, the result stays 0.
double FixedToday()
{
    double d = 0;
    OperationsWithNumbers().ParseDate(QStringLiteral("15.03.2024"), d);
    return d;
}

RefPtr<TMemTable> Load(const QByteArray& bytes)
{
    RefPtr<TMemTable> table = MakeRef<TMemTable>();
    RefPtr<TMemoryStream> s = MakeRef<TMemoryStream>();
    s->WriteBuffer(bytes.constData(), int32_t(bytes.size()));
    // Rewinding after WriteBuffer makes LoadFromStream read from the first byte.
    s->SetPosition(0);
    table->LoadFromStream(*s);
    return table;
}

// The expenses view of the state object over the rows, totals computed.
TDataGrid& ExpensesView(const QByteArray& bytes)
{
    // Both views belong to the shared state object, so each call rebuilds them; every benchmark
    // starts from the same four purses and freshly loaded rows, whatever ran before it.
    TMyType& my = MyType();
    SetupTableView(my.PurseView, TagPurse);
    TMemTable* purses = my.PurseView.Table.get();
    purses->Clear();
    const char* const rows[][3] = {{"рубль", "1", "100000"}, {"доллар", "90,5", "1000"}, {"евро", "98,25", "500"},
                                   {"карта", "1", "25000"}};
    for (const auto& r : rows) {
        TTableRow* row = AppendEmptyRow(purses, PurseFieldCount);
        for (int i = 0; i < 3; ++i)
            WriteField(row, i, QString::fromUtf8(r[i]));
    }
    TDataGrid& view = my.RashodView;
    view.ReleaseStores();
    view.RowMap.clear();
    SetupTableView(view, TagRashod);
    view.Table = Load(bytes);
    view.RowCount = view.Table->RowCount();
    // The row map and the grid are sized one past the table's row count; for the 1 000-row bytes
    // the table holds 1 001 rows, the empty input row included.
    view.ResetRowMap(view.RowCount + 1);
    view.SetGridRowCount(view.RowCount + 1);
    my.SwitchCurrentView(&view);
    // Totals and purse sums are computed once before any timed loop, so BM_CommitUpdate measures
    // one change against totals that already exist.
    CalculationResults().RecalculateTable(view);
    GeneralClass().SumPurses();
    return view;
}

void SortBy(benchmark::State& state, int column)
{
    TTableSortert& sorter = TableSortert();
    for (auto _ : state) {
        // Loading is left out of the timing, and each iteration sorts a freshly loaded, unsorted
        // copy instead of the table the previous iteration already sorted.
        state.PauseTiming();
        sorter.Table = Load(GLarge);
        state.ResumeTiming();
        sorter.SortColumn = column;
        // The comparison kind comes from the expenses layout's letter for that column, so the
        // three benchmarks exercise date, number and text comparison.
        sorter.Kind = CompareKindOfLetter(LayoutByTag(TagRashod)[column]);
        sorter.Descending = false;
        sorter.SortAllButLast();
    }
    // Dropping the reference stops the shared sorter from keeping the 100 000-row table alive
    // after the benchmark.
    sorter.Table = nullptr;
}

void BM_SortByDate(benchmark::State& state)
{
    SortBy(state, 0);
}

void BM_SortByAmount(benchmark::State& state)
{
    SortBy(state, 3);
}

void BM_SortByText(benchmark::State& state)
{
    SortBy(state, 2);
}

// Every total of the table and the value of all purses, from the rows.
void BM_Recalculate(benchmark::State& state)
{
    TDataGrid& view = ExpensesView(GLarge);
    for (auto _ : state) {
        CalculationResults().RecalculateTable(view);
        GeneralClass().SumPurses();
    }
}

// One amount typed into a row: the cell commit's bookings, the write and the
// totals area.
void BM_CommitUpdate(benchmark::State& state)
{
    TDataGrid& view = ExpensesView(state.range(0) == LargeTable ? GLarge : GSmall);
    std::mt19937 rng(5);
    // If GridRowCount reports the count set in ExpensesView (table rows + 1), rows equals the
    // number of generated rows and r covers 1..rows, for example 1..1 000 on the small table.
    const int rows = view.GridRowCount() - 2;
    const QString amounts[] = {QStringLiteral("12,5"), QStringLiteral("300"), QStringLiteral("7")};
    int k = 0;
    for (auto _ : state) {
        const int r = 1 + int(rng() % unsigned(rows));
        // Column 3 is the amount, and the three values are written in turn.
        GeneralClass().CommitBookedCell(view, r, 3, amounts[k++ % 3]);
    }
}

#define KD_BENCH(f) BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
KD_BENCH(BM_SortByDate);
KD_BENCH(BM_SortByAmount);
KD_BENCH(BM_SortByText);
KD_BENCH(BM_Recalculate);
BENCHMARK(BM_CommitUpdate)
    ->Arg(SmallTable)
    ->Arg(LargeTable)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    TCoreUnits units(argc, argv);
    OperationsWithNumbers_Unit_Initialize();
    Operations_Table_Grid_Unit_Initialize();
    MyTypeUnit_Initialize();
    TableSortUnit_Initialize();
    CalculationResultsUnit_Initialize();
    GeneralUnit_Initialize();
    // Today is fixed before any table is generated or any view is built, so every recalculation
    // sees the same date.
    SetTodaySource(&FixedToday);
    GLarge = GenerateExpenses(LargeTable);
    GSmall = GenerateExpenses(SmallTable);

    // Benchmark flags are read from argv only after the units and the data are set up.
    benchmark::Initialize(&argc, argv);
    TSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double small = reporter.Time("BM_CommitUpdate/1000");
    const double large = reporter.Time("BM_CommitUpdate/100000");
    std::printf("\nSummary (expenses, %d rows)\n", LargeTable);
    std::printf("  sort by date     %8.2f ms   (goal <= 60)\n", reporter.Time("BM_SortByDate"));
    std::printf("  sort by amount   %8.2f ms   (goal <= 60)\n", reporter.Time("BM_SortByAmount"));
    std::printf("  sort by text     %8.2f ms   (goal <= 60)\n", reporter.Time("BM_SortByText"));
    std::printf("  recalculation    %8.2f ms   (goal <= 30)\n", reporter.Time("BM_Recalculate"));
    std::printf("  one commit's totals update: %.2f us at %d rows, %.2f us at %d rows, ratio %.2f (goal <= 1.5)\n",
                small, SmallTable, large, LargeTable, small > 0 ? large / small : 0.0);

    // The units are finalized in the reverse order of their initialization.
    GeneralUnit_Finalize();
    CalculationResultsUnit_Finalize();
    TableSortUnit_Finalize();
    MyTypeUnit_Finalize();
    Operations_Table_Grid_Unit_Finalize();
    OperationsWithNumbers_Unit_Finalize();
    return 0;
}
