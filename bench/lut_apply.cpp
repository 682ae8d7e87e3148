// 3D LUT speed: a 33^3 cube applied trilinearly to a 4096x2160 float RGBA
// frame through CVxColorTransformation::Apply, on one thread and in its own
// row bands (8 and all), and through each build of the cube kernel alone; reading .cube
// texts of 33^3 and 65^3 entries from memory; loading a curve of 10^6 keys. Ratios are against a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "BenchSupport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/grading/curves/VxAnimation.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/luts/VxColorTransformation.h"
#include "imaging/kernels/Lut3DApply.h"

namespace {

constexpr u32 kWidth = 4096, kHeight = 2160;

struct SFrame {
    std::vector<f32> source, work;
    SFrame() : source(size_t(kWidth) * kHeight * 4) {
        for (u32 y = 0; y < kHeight; ++y)
            for (u32 x = 0; x < kWidth; ++x) {
                for (int c = 0; c < 4; ++c) source[(size_t(y) * kWidth + x) * 4 + c] = vxbench::LutSourceSample(x, y, c, kWidth, kHeight);
            }
        work = source;
    }
    size_t Bytes() const { return source.size() * 4; }
};

SFrame& Frame() {
    static SFrame frame;
    return frame;
}

CVxColorTransformation& Transformation() {
    static CVxColorTransformation* t = [] {
        auto* ct = new CVxColorTransformation;
        if (!ct->Load(CVxString(vxbench::CubeText(33).c_str()), nullptr, true, true) || !ct->GetTable()) std::abort();
        return ct;
    }();
    return *t;
}

// In place on the work frame; the cube maps [0, 1] into itself, so every
// run sees values of the same kind.
void ApplyRows(const CVxColorTransformation& t, SFrame& f, u32 begin, u32 end) {
    t.Apply(&f.work[size_t(begin) * kWidth * 4], u64(end - begin) * kWidth);
}

// The band-count setting for one benchmark, put back afterwards.
struct SBands {
    u32 saved = CVxRowBands::GetBandCount();
    explicit SBands(u32 bands) { CVxRowBands::SetBandCount(bands); }
    ~SBands() { CVxRowBands::SetBandCount(saved); }
};

void BM_CubeApplyOneThread(benchmark::State& state) {
    SBands one(1);
    SFrame& f = Frame();
    const CVxColorTransformation& t = Transformation();
    const double best = vxbench::BestIterationSeconds(state, [&] { ApplyRows(t, f, 0, kHeight); });
    const double copy = vxbench::CopySeconds(f.work.data(), f.source.data(), f.Bytes(), 5);
    vxbench::ReportAgainstCopy(state, double(f.Bytes()), best, copy);
    state.counters["ms"] = best * 1e3;
}

// The whole frame in one call, split by the library's own row bands: 8, then
// one per processor. Against a copy of the same bytes in as many bands (the
// memory limit).
void BM_CubeApplyBanded(benchmark::State& state) {
    const u32 bands = state.range(0) ? u32(state.range(0)) : vxbench::AllBands();
    SFrame& f = Frame();
    const CVxColorTransformation& t = Transformation();
    double one = 0;
    {
        SBands single(1);
        one = vxbench::BestSeconds([&] { ApplyRows(t, f, 0, kHeight); }, 3);
    }
    SBands many(bands);
    const double best = vxbench::BestIterationSeconds(state, [&] { ApplyRows(t, f, 0, kHeight); });
    const double copy = vxbench::BestSeconds(
        [&] {
            vxbench::InBands(bands, kHeight, [&](u32 b, u32 e) {
                std::memcpy(&f.work[size_t(b) * kWidth * 4], &f.source[size_t(b) * kWidth * 4], size_t(e - b) * kWidth * 16);
            });
            benchmark::ClobberMemory();
        },
        5);
    vxbench::ReportAgainstCopy(state, double(f.Bytes()), best, copy);
    state.counters["ms"] = best * 1e3;
    state.counters["copy_ms"] = copy * 1e3;
    state.counters["bands"] = bands;
    state.counters["speedup_vs_one_thread"] = one / best;
}

// Each build of the cube kernel on the same frame and table, one thread.
void BM_CubeKernel(benchmark::State& state, PFVxLut3DKernel kernel, EVxCPUFeature needs) {
    if (!CVxCPUInfo::Get().PrerequisitesDetected(needs)) {
        state.SkipWithError("processor lacks the build's instruction set");
        return;
    }
    SFrame& f = Frame();
    const Tintora::CVx3DLUT& lut = *Transformation().GetTable();
    SVxLut3DParams p;
    p.data = lut.GetData();
    p.greenStride = i32(lut.GetGreenStride());
    p.blueStride = i32(lut.GetBlueStride());
    for (int c = 0; c < 3; ++c) {
        p.min[c] = lut.GetDomainMin()[c];
        p.scale[c] = lut.GetIndexScale()[c];
    }
    p.size = lut.GetSize();
    const double best = vxbench::BestIterationSeconds(state, [&] { kernel(f.work.data(), u64(kWidth) * kHeight, p); });
    const double copy = vxbench::CopySeconds(f.work.data(), f.source.data(), f.Bytes(), 5);
    vxbench::ReportAgainstCopy(state, double(f.Bytes()), best, copy);
    state.counters["ms"] = best * 1e3;
}

void BM_CubeParse(benchmark::State& state) {
    const std::string text = vxbench::CubeText(u32(state.range(0)));
    Tintora::CVx3DLUT table;
    const double best = vxbench::BestIterationSeconds(state, [&] {
        if (!table.Parse(text.data(), text.size(), false, 0, false)) state.SkipWithError("parse failed");
    });
    std::vector<char> out(text.size());
    const double copy = vxbench::CopySeconds(out.data(), text.data(), text.size(), 10);
    vxbench::ReportAgainstCopy(state, double(text.size()), best, copy);
    state.counters["MB/s"] = text.size() / best / 1e6;
    state.counters["ms"] = best * 1e3;
}

void BM_CurveMillionKeys(benchmark::State& state) {
    std::string text = "linear,value:";
    for (int i = 0; i < 1000000; ++i) text += std::to_string(i % 97) + "@" + std::to_string(i) + ";";
    const CVxString curveText(text.c_str());
    const double best = vxbench::BestIterationSeconds(state, [&] {
        CVxAnimation curve;
        curve.FromString(curveText);
        benchmark::DoNotOptimize(curve.GetKeyCount());
    });
    state.counters["ms"] = best * 1e3;
}

}  // namespace

BENCHMARK(BM_CubeApplyOneThread)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CubeApplyBanded)->ArgNames({"bands"})->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK_CAPTURE(BM_CubeKernel, SSE2, VxLut3DTrilinear_SSE2, eVxSSE2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_CubeKernel, AVX2, VxLut3DTrilinear_AVX2, eVxAVX2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CubeParse)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CurveMillionKeys)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
