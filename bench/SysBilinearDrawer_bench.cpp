// Raster work of the picture preview: converting a run of pixels, the
// bilinear drawer scaling a picture down into its box, and the 32-bit
// resampler, on a 1000 x 800 picture.
#include "SysBilinearDrawer.h"
#include "SysBitmapResize.h"
#include "SysPixelFormat.h"
#include "kdStartup.h"
#include "winImageUtils.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A 1000 x 800 bitmap of the named format. Every row byte is filled from a linear congruential
// sequence with a fixed seed (the high bits, >> 16), so each run scales the same picture.
RefPtr<TSysBitmap> Picture(const char* format)
{
    RefPtr<TBitmap> b = CreateBitmap(1000, 800, GetPixelFormat(format), nullptr, nullptr, &TSysBitmapClassRef);
    // The cast relies on the class reference given to CreateBitmap; Row and RowBytes come from
    // TSysBitmap.
    auto* s = static_cast<TSysBitmap*>(b.get());
    uint32_t seed = 1;
    for (int y = 0; y < s->Height(); ++y)
        for (int i = 0; i < s->RowBytes(); ++i)
            s->Row(y)[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    return RefPtr<TSysBitmap>(s);
}

void BM_ConvertRun(benchmark::State& state, const char* from, const char* to)
{
    TPixelFormat* s = GetPixelFormat(from);
    TPixelFormat* t = GetPixelFormat(to);
    // The target format is passed first and the source second.
    TPixelConverter* conv = GetConvertor(t, s);
    // 65 536 pixels per call. Each buffer is sized by its own format's bytes per pixel, so the RGB
    // to ARGB case reads 196 608 bytes and writes 262 144.
    const int n = 1 << 16;
    std::vector<uint8_t> in(size_t(n * s->BytesPerPixel()), 0x5A), out(size_t(n * t->BytesPerPixel()));
    for (auto _ : state) {
        conv->Convert(out.data(), in.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// BENCHMARK_CAPTURE names each run after its tag, as in "BM_ConvertRun/RGBToARGB".
BENCHMARK_CAPTURE(BM_ConvertRun, RGBToARGB, "R8G8B8", "A8R8G8B8");
BENCHMARK_CAPTURE(BM_ConvertRun, RGBToBGR, "R8G8B8", "B8G8R8");
BENCHMARK_CAPTURE(BM_ConvertRun, RGB565ToRGB_bits, "B5G6R5", "R8G8B8");

void BM_BilinearDrawerDown(benchmark::State& state)
{
    auto src = Picture("R8G8B8");
    RefPtr<TDibBitmap> dst = CreateDibBitmap(300, 240, 24);
    auto drawer = AdoptRef(new TBilinearDrawer(8, 8));
    drawer->SetSource(src.get(), false);
    // The destination box is 300 x 240. On both axes 0.3 is the box's share of the picture:
    // 300/1000 and 240/800.
    drawer->SetTransform(MakeRect(0, 0, 300, 240), {0, 0}, {0, 0.3f}, {0.3f, 0});
    for (auto _ : state)
        drawer->DrawTo(dst.get());
    // Items are destination pixels, 72 000 per draw, the same as the resampler below, so the two
    // rates compare.
    state.SetItemsProcessed(state.iterations() * 300 * 240);
}
BENCHMARK(BM_BilinearDrawerDown);

void BM_ResampleBilinear(benchmark::State& state)
{
    auto src = Picture("A8R8G8B8");
    RefPtr<TDibBitmap> dst = CreateDibBitmap(300, 240, 32);
    for (auto _ : state)
        ResampleBilinear(dst.get(), src.get(), MakeRect(0, 0, 300, 240), 0, MakeRect(0, 0, 1000, 800));
    state.SetItemsProcessed(state.iterations() * 300 * 240);
}
BENCHMARK(BM_ResampleBilinear);

} // namespace

int main(int argc, char** argv)
{
    // Only the core units are set up; none of these benchmarks makes a widget.
    TCoreUnits units(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
