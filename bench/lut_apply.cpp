// 3D LUT speed: a 33^3 cube applied trilinearly to a 4096x2160 float RGBA
// frame through CVxColorTransformation::Apply, on one thread and in its own
// row bands (8 and all), and through each build of the cube kernel alone;
// each build of the 1D kernel (4096 entries) and of the shaper kernel (4096
// entries before the 33^3 cube) against the same build of the cube kernel,
// alternately on the same frame and on its first 262144 pixels (held in the
// caches); reading .cube texts of 33^3 and 65^3 entries from memory; loading
// a curve of 10^6 keys. Ratios are against a
// plain copy of the same bytes, or against the cube kernel where said.
#include <benchmark/benchmark.h>

#include <algorithm>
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
#include "imaging/kernels/Lut1DApply.h"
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

SVxLut3DParams CubeParams() {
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
    return p;
}

// 4096 entries of three different curves of [0, 1] into itself, so every
// run sees values of the same kind.
SVxLut1DParams CurveParams() {
    constexpr u32 n = 4096;
    static const std::vector<f32> entries = [] {
        std::vector<f32> e(4 * n);
        for (u32 i = 0; i < n; ++i) {
            const f32 x = f32(i) / f32(n - 1);
            e[4 * i] = std::pow(x, 1.0f / 2.4f);
            e[4 * i + 1] = x * x;
            e[4 * i + 2] = 0.5f - 0.5f * std::cos(3.14159265f * x);
            e[4 * i + 3] = 1.0f;
        }
        return e;
    }();
    SVxLut1DParams p;
    p.data = entries.data();
    for (int c = 0; c < 3; ++c) {
        p.min[c] = 0.0f;
        p.scale[c] = f32(n - 1);
    }
    p.size = n;
    return p;
}

// Each build of the cube kernel on the same frame and table, one thread.
void BM_CubeKernel(benchmark::State& state, PFVxLut3DKernel kernel, EVxCPUFeature needs) {
    if (!CVxCPUInfo::Get().PrerequisitesDetected(needs)) {
        state.SkipWithError("processor lacks the build's instruction set");
        return;
    }
    SFrame& f = Frame();
    const SVxLut3DParams p = CubeParams();
    const double best = vxbench::BestIterationSeconds(state, [&] { kernel(f.work.data(), u64(kWidth) * kHeight, p); });
    const double copy = vxbench::CopySeconds(f.work.data(), f.source.data(), f.Bytes(), 5);
    vxbench::ReportAgainstCopy(state, double(f.Bytes()), best, copy);
    state.counters["ms"] = best * 1e3;
}

// A build of the 1D or shaper kernel (subject) and the same build of the
// cube kernel alternately, one thread, each run on a fresh copy of the
// source frame (applied again and again in place, the curves would drive
// values into denormals or onto one fixed point). x_cube: subject time /
// cube time (x_cube_best: the fastest run of each); x_copy: subject time /
// a plain copy of the frame's bytes.
// Argument pixels: 0 the whole frame, else its first pixels only (262144:
// 4 MiB, a frame the caches hold, where the copy limit of the whole frame
// no longer bounds the kernels; more iterations, as each is short).
template <class Kernel, class Params>
void CompareWithCube(benchmark::State& state, Kernel kernel, const Params& params, PFVxLut3DKernel cube, EVxCPUFeature needs) {
    if (!CVxCPUInfo::Get().PrerequisitesDetected(needs)) {
        state.SkipWithError("processor lacks the build's instruction set");
        return;
    }
    SFrame& f = Frame();
    const SVxLut3DParams cubeParams = CubeParams();
    const u64 count = state.range(0) ? u64(state.range(0)) : u64(kWidth) * kHeight;
    const size_t bytes = size_t(count) * 16;
    auto timed = [&](auto&& run) {
        std::memcpy(f.work.data(), f.source.data(), bytes);
        const auto t0 = vxbench::Clock::now();
        run();
        benchmark::ClobberMemory();
        return vxbench::SecondsSince(t0);
    };
    double cubeSeconds = 0, subjectSeconds = 0, cubeBest = 1e30, subjectBest = 1e30;
    bool cubeFirst = true;
    for (auto _ : state) {
        double s, c = 0;
        if (cubeFirst) c = timed([&] { cube(f.work.data(), count, cubeParams); });
        s = timed([&] { kernel(f.work.data(), count, params); });
        if (!cubeFirst) c = timed([&] { cube(f.work.data(), count, cubeParams); });
        cubeFirst = !cubeFirst;
        cubeSeconds += c;
        subjectSeconds += s;
        cubeBest = std::min(cubeBest, c);
        subjectBest = std::min(subjectBest, s);
        state.SetIterationTime(s);
    }
    const double n = double(state.iterations());
    const double copy = vxbench::CopySeconds(f.work.data(), f.source.data(), bytes, 5);
    state.counters["cube_ms"] = cubeSeconds / n * 1e3;
    state.counters["subject_ms"] = subjectSeconds / n * 1e3;
    state.counters["copy_ms"] = copy * 1e3;
    state.counters["x_cube"] = subjectSeconds / cubeSeconds;
    // Best against best: what a busy machine disturbs least.
    state.counters["x_cube_best"] = subjectBest / cubeBest;
    state.counters["x_copy"] = subjectSeconds / n / copy;
    state.SetBytesProcessed(i64(state.iterations()) * i64(bytes));
}

void BM_CurveKernel(benchmark::State& state, PFVxLut1DKernel kernel, PFVxLut3DKernel cube, EVxCPUFeature needs) {
    CompareWithCube(state, kernel, CurveParams(), cube, needs);
}

void BM_ShaperCubeKernel(benchmark::State& state, PFVxLutShaperKernel kernel, PFVxLut3DKernel cube, EVxCPUFeature needs) {
    CompareWithCube(state, kernel, SVxLutShaperParams{CurveParams(), CubeParams()}, cube, needs);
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

void Alternated(benchmark::internal::Benchmark* b) { vxbench::Alternated(b); }

}  // namespace

BENCHMARK(BM_CubeApplyOneThread)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CubeApplyBanded)->ArgNames({"bands"})->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK_CAPTURE(BM_CubeKernel, SSE2, VxLut3DTrilinear_SSE2, eVxSSE2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_CubeKernel, AVX2, VxLut3DTrilinear_AVX2, eVxAVX2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(BM_CurveKernel, SSE2, VxLut1DLinear_SSE2, VxLut3DTrilinear_SSE2, eVxSSE2)
    ->ArgName("pixels")
    ->Arg(0)
    ->Apply(Alternated)
    ->Iterations(6);
BENCHMARK_CAPTURE(BM_CurveKernel, SSE2, VxLut1DLinear_SSE2, VxLut3DTrilinear_SSE2, eVxSSE2)
    ->ArgName("pixels")
    ->Arg(262144)
    ->Apply(Alternated)
    ->Iterations(60);
BENCHMARK_CAPTURE(BM_CurveKernel, AVX2, VxLut1DLinear_AVX2, VxLut3DTrilinear_AVX2, eVxAVX2)
    ->ArgName("pixels")
    ->Arg(0)
    ->Apply(Alternated)
    ->Iterations(6);
BENCHMARK_CAPTURE(BM_CurveKernel, AVX2, VxLut1DLinear_AVX2, VxLut3DTrilinear_AVX2, eVxAVX2)
    ->ArgName("pixels")
    ->Arg(262144)
    ->Apply(Alternated)
    ->Iterations(60);
BENCHMARK_CAPTURE(BM_ShaperCubeKernel, SSE2, VxLutShaperTrilinear_SSE2, VxLut3DTrilinear_SSE2, eVxSSE2)
    ->ArgName("pixels")
    ->Arg(0)
    ->Apply(Alternated)
    ->Iterations(6);
BENCHMARK_CAPTURE(BM_ShaperCubeKernel, SSE2, VxLutShaperTrilinear_SSE2, VxLut3DTrilinear_SSE2, eVxSSE2)
    ->ArgName("pixels")
    ->Arg(262144)
    ->Apply(Alternated)
    ->Iterations(60);
BENCHMARK_CAPTURE(BM_ShaperCubeKernel, AVX2, VxLutShaperTrilinear_AVX2, VxLut3DTrilinear_AVX2, eVxAVX2)
    ->ArgName("pixels")
    ->Arg(0)
    ->Apply(Alternated)
    ->Iterations(6);
BENCHMARK_CAPTURE(BM_ShaperCubeKernel, AVX2, VxLutShaperTrilinear_AVX2, VxLut3DTrilinear_AVX2, eVxAVX2)
    ->ArgName("pixels")
    ->Arg(262144)
    ->Apply(Alternated)
    ->Iterations(60);
BENCHMARK(BM_CubeParse)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CurveMillionKeys)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
