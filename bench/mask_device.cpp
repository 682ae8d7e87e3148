// Costs of the device mask raster on the CPU device. The geometry build of
// a 500-point feathered spline for a 3840 x 2160 raster (goal under 2 ms;
// the tessellation is kept, as between frames of an edited mask's
// mapping) and the cached second call (goal under 1 us). The kernel for a
// 200-point spline with a 40 px feather at 1920 x 1080, upload included,
// beside the CPU scanline rasteriser of the same mask (goal within 1.5x on
// the same number of workers: one band, and all cores for the kernel), and
// the parametric ellipse in half and full mode (goal: half at most 0.35x
// full). Every frame job ends with a plain write of the same float bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "DeviceMaskFixtures.h"
#include "imaging/foundation/threads/VxRowBands.h"

using namespace Tintora;
using namespace vxbench;

namespace {

void SetFrameBytes(benchmark::State& state, u64 bytes) { state.SetBytesProcessed(int64_t(bytes) * state.iterations()); }

void BM_BuildDeviceGeometry(benchmark::State& state) {
    const bool cached = state.range(0) != 0;
    CVxShadingMask* m = WavyFrameMask(500, 3840, 2160, 40);
    CContour& c = *m->GetActiveContour();
    const u32 size[2] = {3840, 2160};
    const f64 scale[2] = {1.0, 1.0}, offset[2] = {0.0, 0.0};
    c.BuildDeviceGeometry(size, scale, offset);
    for (auto _ : state) {
        if (!cached) c.m_bDeviceGeometryValid = false;
        c.BuildDeviceGeometry(size, scale, offset);
        benchmark::DoNotOptimize(c.m_pCellGrid);
    }
    state.counters["records"] = c.m_nDeviceRecordCount;
    state.counters["layers"] = c.m_nCellLayers;
    state.SetLabel(cached ? "cached" : "rebuilt");
    m->Release();
}
BENCHMARK(BM_BuildDeviceGeometry)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildDeviceGeometry)->Arg(1)->Unit(benchmark::kNanosecond)->UseRealTime();

// The kernel with its upload; range(0): bands (0 all cores).
void BM_DeviceMaskKernel(benchmark::State& state) {
    CVxRowBands::SetBandCount(u32(state.range(0)));
    CVxShadingMask* m = WavyFrameMask(200, 1920, 1080, 40);
    SDeviceFrame frame(1920, 1080);
    frame.Raster(*m);
    for (auto _ : state) {
        if (frame.Raster(*m) < 0) state.SkipWithError("device raster failed");
        benchmark::ClobberMemory();
    }
    SetFrameBytes(state, u64(1920) * 1080 * 4);
    CVxRowBands::SetBandCount(0);
    m->Release();
}
BENCHMARK(BM_DeviceMaskKernel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CPUScanlineMask(benchmark::State& state) {
    CVxShadingMask* m = WavyFrameMask(200, 1920, 1080, 40);
    std::vector<float> rows(size_t(1920) * 1080);
    for (auto _ : state) {
        CPUFrame(*m, rows, 1920, 1080);
        benchmark::ClobberMemory();
    }
    SetFrameBytes(state, rows.size() * 4);
    m->Release();
}
BENCHMARK(BM_CPUScanlineMask)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parametric ellipse, full (0) or half (1) mode; range(1): bands (0
// all cores).
void BM_DeviceMaskParametric(benchmark::State& state) {
    const bool half = state.range(0) != 0;
    CVxRowBands::SetBandCount(u32(state.range(1)));
    auto* m = new CVxShadingMask(4);
    SDeviceFrame frame(1920, 1080);
    frame.Raster(*m, half);
    for (auto _ : state) {
        if (frame.Raster(*m, half) < 0) state.SkipWithError("device raster failed");
        benchmark::ClobberMemory();
    }
    state.SetLabel(half ? "half" : "full");
    SetFrameBytes(state, u64(1920) * 1080 * 4);
    CVxRowBands::SetBandCount(0);
    m->Release();
}
BENCHMARK(BM_DeviceMaskParametric)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFloatWrite(benchmark::State& state) {
    std::vector<float> a(size_t(1920) * 1080, 0.5f), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::ClobberMemory();
    }
    SetFrameBytes(state, a.size() * 4);
}
BENCHMARK(BM_PlainFloatWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
