// Filtering a generated expenses table of 100 000 rows: a period preset
// ("Последние 30 дней"), a custom filter with sum bounds and two text criteria
// compared by the Russian collation, showing all rows again, and the search
// of one word over the shown cells. A summary with the goals follows.
#include "AmountText.h"
#include "FilterUnit.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"

#include "kdMemTable.h"
#include "kdStartup.h"

#include "BenchSummary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

// Used by the generator, the summary line and the row loop, so it is the one place to change the
// size.
constexpr int32_t Rows = 100000;

QString TwoDigits(int v)
{
    return QString::number(v).rightJustified(2, u'0');
}

// 15.03.2024. Rows dated 01 to 15.03.2024 fall inside the last 30 days before it.
double FixedToday()
{
    double d = 0;
    ParseDateText(u"15.03.2024", d);
    return d;
}

// Expense rows: date, kind, name, amount, purse, note, user; the empty input
// row last. Dates spread over ten years with some in the last month; a few
// amounts and dates are junk.
void FillExpenses(TMemTable* table)
{
    static const char* const kinds[] = {"Продукты", "Транспорт", "Коммунальные услуги", "Одежда", "Здоровье",
                                        "Связь", "Развлечения", "Подарки", "Ремонт квартиры", "Ёлки"};
    static const char* const names[] = {"Хлеб", "Молоко", "Проезд", "Бензин", "Свет", "Вода", "Куртка",
                                        "Аптека", "Кино", "Обед", "Цветы", "Краска", "Интернет", "ёлка"};
    static const char* const purses[] = {"рубль", "доллар", "евро", "карта"};
    std::mt19937 rng(2024);
    auto pick = [&](auto& list) { return QString::fromUtf8(list[rng() % std::size(list)]); };
    table->Clear();
    for (int32_t r = 0; r < Rows; ++r) {
        TTableRow* row = table->AddRow();
        row->SetFieldCount(7);
        // One row in ten is dated in the first half of March 2024. The others spread over 2015 to
        // 2024 with days up to 28, so they are valid dates.
        QString date = rng() % 10 == 0 ? TwoDigits(1 + int(rng() % 15)) + QStringLiteral(".03.2024")
                                       : TwoDigits(1 + int(rng() % 28)) + u'.' + TwoDigits(1 + int(rng() % 12)) +
                                             u'.' + QString::number(2015 + int(rng() % 10));
        // About one row in a thousand gets an impossible date.
        if (rng() % 1000 == 0)
            date = QStringLiteral("31.02.2024");
        QString amount = QString::number(1 + rng() % 99999);
        // A third of the amounts get a comma and one or two digits: "512,7".
        if (rng() % 3 == 0)
            amount += QStringLiteral(",") + QString::number(1 + rng() % 99);
        // About one in 500 amounts is not a number.
        if (rng() % 500 == 0)
            amount = QStringLiteral("abc");
        row->SetField(0, date);
        row->SetField(1, pick(kinds));
        row->SetField(2, pick(names));
        row->SetField(3, amount);
        row->SetField(4, pick(purses));
        row->SetField(5, QStringLiteral("заметка ") + QString::number(rng() % 1000));
        row->SetField(6, rng() % 2 ? QStringLiteral("Иван") : QStringLiteral("Мария"));
    }
    table->AddRow()->SetFieldCount(7);
}

// Rebuilt at the start of each benchmark. The seed 2024 gives the same rows each time, and every
// benchmark starts with all rows shown.
TDataGrid& ExpensesView()
{
    TMyType& my = MyType();
    SetupTableView(my.PurseView, TagPurse);
    TMemTable* purses = my.PurseView.Table.get();
    purses->Clear();
    const char* const rows[][2] = {{"рубль", "1"}, {"доллар", "90,5"}, {"евро", "98,25"}, {"карта", "1"}};
    for (const auto& r : rows) {
        TTableRow* row = AppendEmptyRow(purses, PurseFieldCount);
        WriteField(row, 0, QString::fromUtf8(r[0]));
        WriteField(row, 1, QString::fromUtf8(r[1]));
    }
    TDataGrid& view = my.RashodView;
    SetupTableView(view, TagRashod);
    FillExpenses(view.Table.get());
    view.RowCount = view.Table->RowCount();
    // Shows every row, so no earlier filter carries over.
    FilterShowAllRows(view, false);
    return view;
}

void BM_FilterLast30Days(benchmark::State& state)
{
    TDataGrid& view = ExpensesView();
    double from = 0, to = 0;
    // The range is computed once, outside the loop, from TodayDate, which reads the fixed today.
    FilterPresetRange(FilterLast30, TodayDate(), from, to);
    int kept = 0;
    for (auto _ : state)
        kept = FilterByPeriod(view, from, to).Kept;
    state.counters["kept"] = kept;
}

void BM_FilterCustom(benchmark::State& state)
{
    TDataGrid& view = ExpensesView();
    // Dates cover the 3650 days before the fixed today. The sum bounds are text, and the text
    // criteria mix cases on purpose.
    const TCustomFilterValues f = MakeCustomFilter(FixedToday() - 3650, FixedToday(), "100", "50000",
                                                   QStringLiteral("продукты"), QStringLiteral("ХЛЕБ"),
                                                   QString(), QStringLiteral("иван"));
    int kept = 0;
    for (auto _ : state)
        kept = FilterByFields(view, f).Kept;
    state.counters["kept"] = kept;
}

void BM_ShowAllRows(benchmark::State& state)
{
    TDataGrid& view = ExpensesView();
    // Every pass after the first runs on a view that already shows all rows.
    for (auto _ : state)
        FilterShowAllRows(view, false);
}

void BM_SearchWord(benchmark::State& state)
{
    TDataGrid& view = ExpensesView();
    size_t hits = 0;
    for (auto _ : state)
        hits = SearchViewCells(view, QStringLiteral("хлеб"), false, false).size();
    state.counters["hits"] = double(hits);
}

// Applies the same unit and the five repetitions with aggregates only to each filter benchmark.
#define KD_BENCH(f) BENCHMARK(f)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
KD_BENCH(BM_FilterLast30Days);
KD_BENCH(BM_FilterCustom);
KD_BENCH(BM_ShowAllRows);
KD_BENCH(BM_SearchWord);

} // namespace

int main(int argc, char** argv)
{
    // No QApplication: these benchmarks make no widgets.
    TCoreUnits units(argc, argv);
    OperationsWithNumbers_Unit_Initialize();
    MyTypeUnit_Initialize();
    FilterUnit_Initialize();
    // The fixed today is in place before any benchmark computes a range.
    SetTodaySource(&FixedToday);

    benchmark::Initialize(&argc, argv);
    TSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nSummary (expenses, %d rows)\n", Rows);
    std::printf("  filter \"Последние 30 дней\"  %8.2f ms   (goal < 50)\n", reporter.Time("BM_FilterLast30Days"));
    std::printf("  custom filter               %8.2f ms   (goal < 50)\n", reporter.Time("BM_FilterCustom"));
    std::printf("  show all rows               %8.2f ms\n", reporter.Time("BM_ShowAllRows"));
    std::printf("  search one word             %8.2f ms\n", reporter.Time("BM_SearchWord"));

    // The today source is cleared before the units finalize.
    SetTodaySource(nullptr);
    FilterUnit_Finalize();
    MyTypeUnit_Finalize();
    OperationsWithNumbers_Unit_Finalize();
    return 0;
}
