// 3D LUT speed: a 33^3 cube applied trilinearly to a 4096x2160 float RGBA
// frame through CVxColorTransformation::Apply, on one thread and in 8 row
// bands, and through each build of the cube kernel alone; reading .cube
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

void BM_CubeApplyOneThread(benchmark::State& state) {
    SFrame& f = Frame();
    const CVxColorTransformation& t = Transformation();
    const double best = vxbench::BestIterationSeconds(state, [&] { ApplyRows(t, f, 0, kHeight); });
    const double copy = vxbench::CopySeconds(f.work.data(), f.source.data(), f.Bytes(), 5);
    vxbench::ReportAgainstCopy(state, double(f.Bytes()), best, copy);
    state.counters["ms"] = best * 1e3;
}

void BM_CubeApplyEightBands(benchmark::State& state) {
    SFrame& f = Frame();
    const CVxColorTransformation& t = Transformation();
    const double one = vxbench::BestSeconds([&] { ApplyRows(t, f, 0, kHeight); }, 3);
    const double best =
        vxbench::BestIterationSeconds(state, [&] { vxbench::InBands(8, kHeight, [&](u32 b, u32 e) { ApplyRows(t, f, b, e); }); });
    const double copy = vxbench::CopySeconds(f.work.data(), f.source.data(), f.Bytes(), 5);
    vxbench::ReportAgainstCopy(state, double(f.Bytes()), best, copy);
    state.counters["ms"] = best * 1e3;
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
BENCHMARK(BM_CubeApplyEightBands)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK_CAPTURE(BM_CubeKernel, SSE2, VxLut3DTrilinear_SSE2, eVxSSE2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_CubeKernel, AVX2, VxLut3DTrilinear_AVX2, eVxAVX2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CubeParse)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CurveMillionKeys)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
