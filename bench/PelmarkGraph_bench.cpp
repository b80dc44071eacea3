// The graph component's costs as the analysis page sees them: UpdateScale
// scans all 500 x 500 values whatever is used, and a redraw of the back
// buffer happens on every resize. Bars, lines and a pie of 500 points at
// 800 x 500. Runs on the offscreen platform.
#include "PelmarkGraph.h"
#include "kdStartup.h"
#include "kdUiStartup.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void Fill(TPelmarkGraph& graph, int points, int series)
{
    graph.ClearData();
    for (int s = 1; s <= series; ++s)
        for (int p = 1; p <= points; ++p)
            graph.SetValue(s, p, (p * 37 + s * 11) % 500 + 1);
}

void BM_GraphUpdateScale(benchmark::State& state)
{
    TPelmarkGraph graph;
    Fill(graph, 100, 1);
    for (auto _ : state)
        graph.UpdateScale();  // no back buffer: the scan and the layout only
}
BENCHMARK(BM_GraphUpdateScale)->Unit(benchmark::kMillisecond);

void BM_GraphRedraw(benchmark::State& state)
{
    TPelmarkGraph graph;
    graph.resize(800, 500);
    graph.SetShowLegend(false);
    Fill(graph, int(state.range(1)), 1);
    graph.FitToControl();
    graph.UpdateScale();
    switch (state.range(0)) {
    case gtLines: graph.ShowLines(); break;
    case gtPie: graph.ShowPie(); break;
    default: graph.ShowBars(); break;
    }
    for (auto _ : state)
        graph.Draw();
    state.SetLabel(state.range(0) == gtPie ? "pie" : state.range(0) == gtLines ? "lines" : "bars");
}
BENCHMARK(BM_GraphRedraw)
    ->Args({gtBars, 30})
    ->Args({gtBars, 500})
    ->Args({gtLines, 500})
    ->Args({gtPie, 500})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    TCoreUnits units(argc, argv);
    QApplication app(argc, argv);
    TUiUnits uiUnits;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
