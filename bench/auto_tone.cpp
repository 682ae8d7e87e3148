// The grading document's automatic tone correction on a 4096x2160 8-bit
// RGBA frame, resize included (goal under 15 ms on one thread), and its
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

// A dim scene with detail: a smooth gradient, texture in some blocks.
const CVxFastFrameBuffer& Source() {
    static const std::unique_ptr<CVxFastFrameBuffer> frame = [] {
        std::unique_ptr<CVxFastFrameBuffer> f(new CVxFastFrameBuffer(kW, kH, false, kVxSampleU8, 1, 1, false, false));
        f->AllocatePlanes();
        for (u32 y = 0; y < kH; ++y) {
            u8* row = f->PlaneData(0) + u64(y) * f->m_uStride;
            for (u32 x = 0; x < kW; ++x) {
                const f32 base = 0.1f + 0.3f * (0.5f + 0.5f * std::sin(f32(x) * 0.002f) * std::cos(f32(y) * 0.003f));
                const f32 detail = ((x / 64 + y / 64) % 3 == 0) ? 0.05f * f32((x * 7 + y * 13) % 5) : 0.0f;
                for (u32 c = 0; c < 3; ++c) row[4 * x + c] = u8(std::fmin(255.0f, (base + detail) * (230.0f + 10.0f * f32(c))));
                row[4 * x + 3] = 255;
            }
        }
        return f;
    }();
    return *frame;
}

// Times f on a fresh sharing-free copy of the source each iteration.
template <class F>
double BestOnCopies(benchmark::State& state, F&& f) {
    double best = 1e30;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CVxFastFrameBuffer> copy(Source().Clone(1));
        state.ResumeTiming();
        const auto t0 = vxbench::Clock::now();
        f(*copy);
        best = std::min(best, vxbench::SecondsSince(t0));
    }
    return best;
}

void Report(benchmark::State& state, double best, double goalMs) {
    const u64 bytes = Source().m_uPlaneBytes;
    std::vector<u8> a(bytes), b(bytes);
    vxbench::ReportAgainstCopy(state, double(bytes), best, vxbench::CopySeconds(a.data(), b.data(), bytes, 10));
    state.counters["best_ms"] = best * 1e3;
    if (goalMs > 0) state.counters["goal_ms"] = goalMs;
    state.counters["threads"] = double(CVxRowBands::PlanFrame(kH).uCount);
}

// args: bands (1: one thread, 0: all cores)
void BM_AutoTone(benchmark::State& state) {
    CVxRowBands::SetBandCount(u32(state.range(0)));
    std::unique_ptr<CGrading> g(CGrading::Create(3));
    u32 rounds = 0;
    bool ok = true;
    const double best = BestOnCopies(state, [&](CVxFastFrameBuffer& f) {
        std::unique_ptr<CGrading> fresh(CGrading::Create(3));
        ok = ok && fresh->AutoTone(f, &rounds);
        if (fresh->GetDoubleParameter(4) == 0.0) ok = false;
    });
    if (!ok) state.SkipWithError("AutoTone refused or changed nothing");
    Report(state, best, 15);
    state.counters["rounds"] = rounds;
    CVxRowBands::SetBandCount(0);
}
BENCHMARK(BM_AutoTone)->ArgName("bands")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The reduction alone, as AutoTone asks for it.
void BM_AutoToneReduction(benchmark::State& state) {
    CVxRowBands::SetBandCount(u32(state.range(0)));
    u32 w = 0, h = 0;
    AutoToneAnalysisSize(kW, kH, &w, &h);
    bool ok = true;
    const double best = BestOnCopies(state, [&](CVxFastFrameBuffer& f) { ok = ok && f.Resize(w, h, 5, 4, false); });
    if (!ok) state.SkipWithError("resize refused");
    Report(state, best, 0);
    CVxRowBands::SetBandCount(0);
}
BENCHMARK(BM_AutoToneReduction)->ArgName("bands")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Analysis and search on the already reduced frame.
void BM_AutoToneAnalysis(benchmark::State& state) {
    u32 w = 0, h = 0;
    AutoToneAnalysisSize(kW, kH, &w, &h);
    std::unique_ptr<CVxFastFrameBuffer> reduced(Source().Clone(1));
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
BENCHMARK(BM_AutoToneAnalysis)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
