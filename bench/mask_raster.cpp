// Costs of the CPU mask rasteriser. The anchor: PrepareRaster and every row
// of a 4096 x 2160 frame into a float buffer zeroed each time, a 32-point
// spline of about 2800 x 1500 px with a 60 px feather, one thread (goal:
// at most 1.5x AGG's anti-aliased fill of the inner path into gray8 with
// its clear, at least 5x faster than Cairo's interior fill and 32-patch
// mesh feather; without feather at most 1.0x AGG: see the side-by-side
// targets). Beside it: no feather, the parametric ellipse at 1920 x 1080
// and 4096 x 2160, the scalar build forced, PrepareRaster alone, the rows
// without the zeroing, and a plain write of the same float bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "MaskRasterFixtures.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/BlockKernels.h"
#include "imaging/kernels/MaskCoverage.h"
#include "imaging/masks/raster/detail/VxMaskRasterInternal.h"

using namespace Tintora;
using namespace vxbench;

namespace {

void BM_MaskRasterFrame(benchmark::State& state) {
    const bool feathered = state.range(0) != 0;
    CVxShadingMask* m = AnchorMask(feathered);
    std::vector<float> rows(size_t(kRasterW) * kRasterH);
    for (auto _ : state) {
        RasterizeFrame(*m, rows);
        benchmark::ClobberMemory();
    }
    state.counters["mean"] = Mean(rows);
    state.SetLabel(feathered ? "60 px feather" : "no feather");
    m->Release();
}
BENCHMARK(BM_MaskRasterFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the scalar twin's powf in the band.
void BM_MaskRasterFrameScalar(benchmark::State& state) {
    CVxShadingMask* m = AnchorMask(true);
    std::vector<float> rows(size_t(kRasterW) * kRasterH);
    const int rect[4] = {0, 0, int(kRasterW), int(kRasterH)};
    for (auto _ : state) {
        std::memset(rows.data(), 0, rows.size() * sizeof(float));
        m->PrepareRaster(rect, false);
        VxMaskSetCoverageKernel(*m->GetActiveContour(), VxMaskCoverage_Ref);
        for (unsigned r = 0; r < kRasterH; ++r) m->RasterizeCPU(r, 0.0, kRasterW, kRasterW, r, rows.data(), false);
        benchmark::ClobberMemory();
    }
    m->Release();
}
BENCHMARK(BM_MaskRasterFrameScalar)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows alone (no zeroing, no preparation): time per row.
void BM_MaskRasterRows(benchmark::State& state) {
    CVxShadingMask* m = AnchorMask(true);
    std::vector<float> rows(size_t(kRasterW) * kRasterH);
    RasterizeFrame(*m, rows);
    for (auto _ : state) {
        for (unsigned r = 0; r < kRasterH; ++r) m->RasterizeCPU(r, 0.0, kRasterW, kRasterW, r, rows.data(), false);
        benchmark::ClobberMemory();
    }
    state.counters["us_per_row"] =
        benchmark::Counter(double(kRasterH), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    m->Release();
}
BENCHMARK(BM_MaskRasterRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MaskPrepareRaster(benchmark::State& state) {
    CVxShadingMask* m = AnchorMask(true);
    const int rect[4] = {0, 0, int(kRasterW), int(kRasterH)};
    for (auto _ : state) {
        m->GetActiveContour()->InvalidateOutline();
        m->PrepareRaster(rect, false);
        benchmark::DoNotOptimize(m->GetActiveContour()->m_VertexPairs.GetCount());
    }
    state.counters["records"] = double(m->GetActiveContour()->m_VertexPairs.GetCount());
    m->Release();
}
BENCHMARK(BM_MaskPrepareRaster)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MaskRasterParametric(benchmark::State& state) {
    const unsigned w = unsigned(state.range(0)), h = unsigned(state.range(1));
    auto* m = new CVxShadingMask(4);
    std::vector<float> rows(size_t(w) * h);
    for (auto _ : state) {
        RasterizeFrame(*m, rows, w, h);
        benchmark::ClobberMemory();
    }
    state.counters["mean"] = Mean(rows);
    m->Release();
}
BENCHMARK(BM_MaskRasterParametric)->Args({1920, 1080})->Args({4096, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: zeroing the frame and writing its float bytes once.
void BM_MaskPlainFloatWrite(benchmark::State& state) {
    std::vector<float> rows(size_t(kRasterW) * kRasterH);
    for (auto _ : state) {
        std::memset(rows.data(), 0, rows.size() * sizeof(float));
        VxFillPixels32(rows.data(), 0x3F800000u, rows.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MaskPlainFloatWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
