// The analysis page over 100 000 expenses. A mode change (the mode box
// changed as the user changes it: recompute, the grid and the view record
// filled, the chart drawn, grid and chart repainted) against the computation
// alone, both switching between the kinds and the notes modes. Goal: the
// mode change costs at most 1.3 times the computation. Also: switching the
// chart kind alone, and the cached answer. Runs on the offscreen platform.
#include "AnalisPanel.h"

#include "AmountText.h"
#include "CalculationResultsUnit.h"
#include "GeneralUnit.h"
#include "LabelW.h"
#include "MyTypeUnit.h"
#include "OperationsWithNumbers_Unit.h"
#include "Operations_Table_Grid_Unit.h"
#include "TableSortUnit.h"
#include "kdStartup.h"
#include "kdUiStartup.h"
#include "vclControls.h"

#include "BenchSummary.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int Rows = 100000;

// A fixed end of 2024 serves both the Today of the parameters and the program's today source. The
// results then do not depend on the day the benchmark runs.
double FixedToday()
{
    double d = 0;
    EncodeDateSerial(2024, 12, 31, d);
    return d;
}

// Clears the table, then asks `field` for each row and field index in turn.
void Fill(TMemTable* table, int rows, int fields, const std::function<QString(int, int)>& field)
{
    table->Clear();
    for (int r = 0; r < rows; ++r) {
        TTableRow* row = table->AddRow();
        row->SetFieldCount(fields);
        for (int f = 0; f < fields; ++f)
            row->SetField(f, field(r, f));
    }
}

// Expenses of 2024: 40 kinds, 300 names, 50 notes, two purses.
void Generate()
{
    TMyType& my = MyType();
    SetupTableView(my.PurseView, TagPurse);
    Fill(my.PurseView.Table.get(), 2, 4, [](int r, int f) {
        const QString rows[2][4] = {{"рубль", "1", "0", "1"}, {"доллар", "90,5", "0", ""}};
        return rows[r][f];
    });
    SetupTableView(my.RashodView, TagRashod);
    Fill(my.RashodView.Table.get(), Rows, 7, [](int r, int f) -> QString {
        switch (f) {
        case 0: {
            double d = 0;
            // Month and day cycle independently: row 13 gives 14.02.2024.
            EncodeDateSerial(2024, 1 + r % 12, 1 + r % 28, d);
            return DateText(d);
        }
        case 1: return QStringLiteral("Вид %1").arg(r % 40);
        case 2: return QStringLiteral("Имя %1").arg(r % 300);
        // Row 1000 gives "3,0". The fraction is not zero-padded.
        case 3: return QStringLiteral("%1,%2").arg(r % 997).arg(r % 100);
        // Rows with r % 3 == 0 are in dollars, the rest in roubles.
        case 4: return r % 3 ? QStringLiteral("рубль") : QStringLiteral("доллар");
        case 5: return QStringLiteral("Примечание %1").arg(r % 50);
        default: return QString();
        }
    });
    SetupTableView(my.PlanView, TagPlan);
    // The plan rows cycle over 45 kinds against the expenses' 40, so kinds 40 to 44 are planned
    // with no expense. Fields 3, 6 and 7 stay empty.
    Fill(my.PlanView.Table.get(), 120, 8, [](int r, int f) -> QString {
        switch (f) {
        case 0: return QStringLiteral("Вид %1").arg(r % 45);
        case 1: return QStringLiteral("Имя %1").arg(r % 300);
        // Width 2 with a '0' fill pads the month: row 0 gives "01.01.2024".
        case 2: return QStringLiteral("01.%1.2024").arg(1 + r % 12, 2, 10, QLatin1Char('0'));
        case 4: return QString::number(1000 + r);
        case 5: return QStringLiteral("рубль");
        default: return QString();
        }
    });
    // The income and plan-income views are set up but get no rows.
    for (TDataGrid* v : {&my.DohodView, &my.PlanDohodView})
        SetupTableView(*v, v == &my.DohodView ? TagDohod : TagPlanDohod);
}

// The whole year 2024 with the fixed today, so only the mode differs between calls.
TAnalysisParams Params(int mode)
{
    TAnalysisParams p;
    p.Mode = mode;
    EncodeDateSerial(2024, 1, 1, p.StartDate);
    EncodeDateSerial(2024, 12, 31, p.EndDate);
    p.Today = FixedToday();
    return p;
}

// The page on a bare main window, shown.
struct TPage {
    // The tool bar serves as the top reference, and the chart widget is the chart panel, the
    // notebook and the no-data label's parent. The page is built, its settings applied, the window
    // shown, and the analysis computed once, so the first timed mode change already has a previous
    // result.
    TPage()
    {
        Main = std::make_unique<QWidget>();
        Main->resize(1280, 800);
        auto* toolBar = new QWidget(Main.get());
        toolBar->setGeometry(100, 0, 1180, 30);
        Chart = new QWidget(Main.get());
        Chart->setGeometry(100, 140, 1180, 600);
        TAnalisHost host;
        host.MainForm = Main.get();
        host.TopParent = Main.get();
        host.TopReference = toolBar;
        host.ChartPanel = Chart;
        host.NoDataLabel = new TLabelW(Chart);
        host.Notebook = Chart;
        Page = std::make_unique<TAnalisClass>();
        Page->BuildNameChooser(host);
        Page->BuildAnalysisPanel(host);
        Page->TopPanel()->show();
        Page->ApplySettings(TAnalisSettings{"01.01.2024", "31.12.2024", "", "", ""});
        Main->show();
        Page->ComputeAnalysis();
    }
    std::unique_ptr<QWidget> Main;
    QWidget* Chart = nullptr;
    std::unique_ptr<TAnalisClass> Page;
};
// Built in main after Generate and before the benchmarks run. It is reset before the units
// finalize.
std::unique_ptr<TPage> GPage;

const int Modes[2] = {amKinds, amExpenseNotes};

void BM_Computation(benchmark::State& state)
{
    const TAnalysisSources sources = AnalysisSourcesOf(MyType());
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeAnalysisResult(sources, Params(Modes[++i % 2])));
}
BENCHMARK(BM_Computation)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ModeChange(benchmark::State& state)
{
    TAnalisClass& page = *GPage->Page;
    int i = 0;
    for (auto _ : state) {
        // The mode value is used as the combo index. Setting it runs the page's reaction to a
        // changed mode box.
        page.ModeCombo->setCurrentIndex(Modes[++i % 2]);
        GPage->Chart->repaint();  // grid and chart painted now
    }
    // Checked after the loop: a page whose result has no rows reports an error instead of a time
    // that measured nothing.
    if (page.Result().DataRowCount() == 0)
        state.SkipWithError("the analysis found nothing");
}
BENCHMARK(BM_ModeChange)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ChartKindSwitch(benchmark::State& state)
{
    TAnalisClass& page = *GPage->Page;
    int i = 0;
    for (auto _ : state) {
        // Cycles over three chart kinds. The page's handler is then called directly, and the chart
        // repainted.
        page.ChartKindCombo->SetItemIndex(++i % 3);
        page.ChartKindChange();
        GPage->Chart->repaint();
    }
}
BENCHMARK(BM_ChartKindSwitch)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless the environment already names a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    TCoreUnits units(argc, argv);
    QApplication app(argc, argv);
    TUiUnits uiUnits;
    OperationsWithNumbers_Unit_Initialize();
    Operations_Table_Grid_Unit_Initialize();
    MyTypeUnit_Initialize();
    TableSortUnit_Initialize();
    CalculationResultsUnit_Initialize();
    GeneralUnit_Initialize();
    // The previous today source is kept and restored after the page is gone.
    const TTodaySource previous = SetTodaySource(&FixedToday);
    Generate();
    GPage = std::make_unique<TPage>();

    TSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Time returns 0 for a benchmark that did not run, and the ratio then prints as 0.
    const double compute = reporter.Time("BM_Computation");
    const double change = reporter.Time("BM_ModeChange");
    std::printf("\nSummary (expenses, %d rows; kinds <-> notes)\n", Rows);
    std::printf("  computation alone        %8.2f ms\n", compute);
    std::printf("  mode change (all of it)  %8.2f ms   ratio %.2f (goal <= 1.3)\n", change,
                compute > 0 ? change / compute : 0.0);
    std::printf("  chart kind switch        %8.2f ms   (no computation)\n", reporter.Time("BM_ChartKindSwitch"));

    // The page and its widgets go first, while the units and the QApplication still exist.
    GPage.reset();
    SetTodaySource(previous);
    GeneralUnit_Finalize();
    CalculationResultsUnit_Finalize();
    TableSortUnit_Finalize();
    MyTypeUnit_Finalize();
    Operations_Table_Grid_Unit_Finalize();
    OperationsWithNumbers_Unit_Finalize();
    return 0;
}
