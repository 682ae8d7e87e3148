// The grading document's automatic tone correction on 4096x2160 8-bit
// RGBA frames, resize included (goal under 15 ms on one thread; the time
// grows with the search's rounds, reported beside it), and its
// parts: the reduction to 512x272 alone, and the analysis and search on the
// reduced frame. Each run works on a fresh copy of the frame (AutoTone
// changes it in place); the copy is made outside the timing. The bound is
// our own: no other library does this job.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/grading/document/VxAutoTone.h"
#include "imaging/grading/document/VxGrading.h"

using namespace Tintora;

namespace {

constexpr u32 kW = 4096, kH = 2160;

// Frame 0: a dim smooth gradient with textured blocks. Frame 1: a
// darkened outdoor scene, a sky with a sun disc over textured ground at a
// third of its codes (as the demonstration's frame), which takes the
// search about three times as many rounds.
std::unique_ptr<CVxFastFrameBuffer> Paint(int kind) {
    std::unique_ptr<CVxFastFrameBuffer> f(new CVxFastFrameBuffer(kW, kH, false, kVxSampleU8, 1, 1, false, false));
    f->AllocatePlanes();
    for (u32 y = 0; y < kH; ++y) {
        u8* p = f->PlaneData(0) + u64(y) * f->m_uStride;
        for (u32 x = 0; x < kW; ++x) {
            f32 rgb[3];
            if (kind == 0) {
                const f32 base = 0.1f + 0.3f * (0.5f + 0.5f * std::sin(f32(x) * 0.002f) * std::cos(f32(y) * 0.003f));
                const f32 detail = ((x / 64 + y / 64) % 3 == 0) ? 0.05f * f32((x * 7 + y * 13) % 5) : 0.0f;
                for (u32 c = 0; c < 3; ++c) rgb[c] = (base + detail) * (230.0f + 10.0f * f32(c)) / 255.0f;
            } else if (y < kH * 11 / 20) {
                const f32 t = f32(y) / (kH * 0.55f);
                rgb[0] = 0.35f + 0.35f * t, rgb[1] = 0.55f + 0.25f * t, rgb[2] = 0.9f - 0.1f * t;
                const f32 dx = f32(x) - 3000.0f, dy = f32(y) - 520.0f;
                if (dx * dx + dy * dy < 190.0f * 190.0f) rgb[0] = rgb[1] = rgb[2] = 1.0f;
                for (f32& v : rgb) v /= 3.0f;
            } else {
                const f32 grain =
                    0.08f * std::sin(f32(x) * 0.17f) * std::cos(f32(y) * 0.11f) + 0.06f * f32((x / 2 * 13 + y / 2 * 7) % 5) / 4.0f;
                const f32 shade = 0.25f + 0.2f * f32(x) / kW;
                rgb[0] = shade + grain, rgb[1] = shade * 0.8f + grain, rgb[2] = shade * 0.5f + grain;
                for (f32& v : rgb) v /= 3.0f;
            }
            for (u32 c = 0; c < 3; ++c) p[4 * x + c] = u8(std::lround(std::fmin(std::fmax(rgb[c], 0.0f), 1.0f) * 255.0f));
            p[4 * x + 3] = 255;
        }
    }
    return f;
}

const CVxFastFrameBuffer& Source(int kind) {
    static const std::unique_ptr<CVxFastFrameBuffer> frames[2] = {Paint(0), Paint(1)};
    return *frames[kind];
}

// Times f on a fresh sharing-free copy of the source each iteration.
template <class F>
double BestOnCopies(benchmark::State& state, int kind, F&& f) {
    double best = 1e30;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CVxFastFrameBuffer> copy(Source(kind).Clone(1));
        state.ResumeTiming();
        const auto t0 = vxbench::Clock::now();
        f(*copy);
        best = std::min(best, vxbench::SecondsSince(t0));
    }
    return best;
}

void Report(benchmark::State& state, double best, double goalMs) {
    const u64 bytes = Source(0).m_uPlaneBytes;
    std::vector<u8> a(bytes), b(bytes);
    vxbench::ReportAgainstCopy(state, double(bytes), best, vxbench::CopySeconds(a.data(), b.data(), bytes, 10));
    state.counters["best_ms"] = best * 1e3;
    if (goalMs > 0) state.counters["goal_ms"] = goalMs;
    state.counters["threads"] = double(CVxRowBands::PlanFrame(kH).uCount);
}

// args: frame, bands (1: one thread, 0: all cores)
void BM_AutoTone(benchmark::State& state) {
    const int kind = int(state.range(0));
    CVxRowBands::SetBandCount(u32(state.range(1)));
    u32 rounds = 0;
    bool ok = true;
    const double best = BestOnCopies(state, kind, [&](CVxFastFrameBuffer& f) {
        std::unique_ptr<CGrading> fresh(CGrading::Create(3));
        ok = ok && fresh->AutoTone(f, &rounds);
        if (fresh->GetDoubleParameter(4) == 0.0) ok = false;
    });
    if (!ok) state.SkipWithError("AutoTone refused or changed nothing");
    Report(state, best, 15);
    state.counters["rounds"] = rounds;
    CVxRowBands::SetBandCount(0);
}
BENCHMARK(BM_AutoTone)->ArgNames({"frame", "bands"})->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);

// The reduction alone, as AutoTone asks for it.
void BM_AutoToneReduction(benchmark::State& state) {
    CVxRowBands::SetBandCount(u32(state.range(0)));
    u32 w = 0, h = 0;
    AutoToneAnalysisSize(kW, kH, &w, &h);
    bool ok = true;
    const double best = BestOnCopies(state, 0, [&](CVxFastFrameBuffer& f) { ok = ok && f.Resize(w, h, 5, 4, false); });
    if (!ok) state.SkipWithError("resize refused");
    Report(state, best, 0);
    CVxRowBands::SetBandCount(0);
}
BENCHMARK(BM_AutoToneReduction)->ArgName("bands")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Analysis and search on the already reduced frame. args: frame
void BM_AutoToneAnalysis(benchmark::State& state) {
    u32 w = 0, h = 0;
    AutoToneAnalysisSize(kW, kH, &w, &h);
    std::unique_ptr<CVxFastFrameBuffer> reduced(Source(int(state.range(0))).Clone(1));
    reduced->Resize(w, h, 5, 4, false);
    u32 rounds = 0;
    double best = 1e30;
    for (auto _ : state) {
        std::unique_ptr<CGrading> g(CGrading::Create(3));
        const auto t0 = vxbench::Clock::now();
        g->AutoTone(*reduced, &rounds);
        best = std::min(best, vxbench::SecondsSince(t0));
    }
    state.counters["best_ms"] = best * 1e3;
    state.counters["rounds"] = rounds;
}
BENCHMARK(BM_AutoToneAnalysis)->ArgName("frame")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
