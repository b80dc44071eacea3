// The analysis of a 100 000-row expenses table: one full computation (done
// when the page is shown) and the cached answer (what every later redraw or
// keystroke costs).
#include "AnalisUnit.h"

#include "AmountText.h"
#include "OperationsWithNumbers_Unit.h"

#include "kdMemTable.h"
#include "kdStartup.h"

#include <benchmark/benchmark.h>

namespace {

RefPtr<TMemTable> GExpenses, GPlans, GPurses;

TAnalysisSources Sources()
{
    TAnalysisSources s;
    s.Expenses = {GExpenses.get(), 0, 3};
    s.Plans = {GPlans.get(), 2, 4};
    s.Purses = GPurses.get();
    return s;
}

TAnalysisParams Params(int mode)
{
    TAnalysisParams p;
    p.Mode = mode;
    EncodeDateSerial(2024, 1, 1, p.StartDate);
    EncodeDateSerial(2024, 12, 31, p.EndDate);
    p.Today = p.EndDate;
    return p;
}

void Generate()
{
    GExpenses = MakeRef<TMemTable>();
    GPlans = MakeRef<TMemTable>();
    GPurses = MakeRef<TMemTable>();
    for (const char* purse : {"рубль", "доллар"}) {
        TTableRow* r = GPurses->AddRow();
        r->SetFieldCount(2);
        r->SetField(0, QString::fromUtf8(purse));
        r->SetField(1, QStringLiteral("1"));
    }
    for (int i = 0; i < 100000; ++i) {
        TTableRow* r = GExpenses->AddRow();
        r->SetFieldCount(6);
        double d = 0;
        EncodeDateSerial(2024, 1 + i % 12, 1 + i % 28, d);
        r->SetField(0, DateText(d));
        r->SetField(1, QStringLiteral("Вид %1").arg(i % 40));
        r->SetField(2, QStringLiteral("Имя %1").arg(i % 300));
        r->SetField(3, QStringLiteral("%1,%2").arg(i % 997).arg(i % 100));
        r->SetField(4, i % 3 ? QStringLiteral("рубль") : QStringLiteral("доллар"));
        r->SetField(5, QStringLiteral("Примечание %1").arg(i % 50));
    }
}

void BM_AnalyseKinds(benchmark::State& state)
{
    const TAnalysisSources s = Sources();
    const TAnalysisParams p = Params(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeAnalysisResult(s, p));
}
BENCHMARK(BM_AnalyseKinds)->Arg(amKinds)->Arg(amNames)->Arg(amExpenseNotes)->Unit(benchmark::kMillisecond);

void BM_CachedAnswer(benchmark::State& state)
{
    const TAnalysisSources s = Sources();
    const TAnalysisParams p = Params(amKinds);
    TAnalysisCache cache;
    cache.Get(s, p);
    for (auto _ : state)
        benchmark::DoNotOptimize(&cache.Get(s, p));
}
BENCHMARK(BM_CachedAnswer);

} // namespace

int main(int argc, char** argv)
{
    TCoreUnits units(argc, argv);
    OperationsWithNumbers_Unit_Initialize();
    Generate();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GExpenses = GPlans = GPurses = nullptr;
    OperationsWithNumbers_Unit_Finalize();
    return 0;
}
