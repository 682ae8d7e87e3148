// Costs of the shading masks: building the outline of a 32-segment spline
// contour (samples beside the time), evaluating a 1,000-point animated mask
// at an unchanged time (goal under 50 ns) and at a new time (goal at most
// 1.2x its 17,000 curve evaluations timed alone), and reading a 10,000-point
// animated mask (goal under 50 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchSupport.h"
#include "MaskFixtures.h"
#include "imaging/foundation/VxError.h"
#include "imaging/storage/VxXMLFile.h"

using namespace Tintora;
using namespace vxbench;

namespace {

void BM_BuildOutline(benchmark::State& state) {
    CContour c;
    FillWavyContour(c);
    for (auto _ : state) {
        c.InvalidateOutline();
        c.BuildOutline();
        benchmark::DoNotOptimize(c.m_VertexPairs.GetTail());
    }
    state.counters["segments"] = 32;
    state.counters["samples"] = double(c.m_VertexPairs.GetCount());
}
BENCHMARK(BM_BuildOutline)->Unit(benchmark::kMicrosecond);

void BM_EvaluateAtUnchangedTime(benchmark::State& state) {
    CVxShadingMask* m = AnimatedMask(1000, 5);
    m->EvaluateAt(12.5);
    for (auto _ : state) m->EvaluateAt(12.5);
    state.counters["goal_ns"] = 50;
    m->Release();
}
BENCHMARK(BM_EvaluateAtUnchangedTime)->Unit(benchmark::kNanosecond);

void BM_EvaluateAtNewTime(benchmark::State& state) {
    CVxShadingMask* m = AnimatedMask(1000, 5);
    f64 t = 0.0;
    for (auto _ : state) {
        t = t > 40.0 ? 0.25 : t + 0.37;
        m->EvaluateAt(t);
    }
    state.counters["points"] = 1000;
    m->Release();
}
BENCHMARK(BM_EvaluateAtNewTime)->Unit(benchmark::kMicrosecond);

// The 17,000 curve evaluations of the same mask alone: the yardstick of the
// goal above (at most 1.2x).
void BM_CurveEvaluationsAlone(benchmark::State& state) {
    CVxShadingMask* m = AnimatedMask(1000, 5);
    const CContour& c = *m->GetActiveContour();
    // Stored, not summed, as evaluation stores them: a running sum would
    // chain every call to the one before.
    std::vector<f64> values(17000);
    f64 t = 0.0;
    for (auto _ : state) {
        t = t > 40.0 ? 0.25 : t + 0.37;
        f64* out = values.data();
        for (auto* n = c.m_pEditSet->m_Points.GetHead(); n; n = n->pNext)
            for (u32 i = 0; i < CPointPair::kCurveCount; ++i) *out++ = n->pData->Curve(i).Evaluate(t);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    state.counters["evaluations"] = 17000;
    m->Release();
}
BENCHMARK(BM_CurveEvaluationsAlone)->Unit(benchmark::kMicrosecond);

void BM_ReadAnimatedMask(benchmark::State& state) {
    const u32 points = u32(state.range(0));
    CVxShadingMask* source = AnimatedMask(points, 3);
    CVxString text;
    source->WriteXML(text, 0);
    source->Release();
    for (auto _ : state) {
        CVxXMLFile r;
        r.Open(text, false);
        bool end = false;
        r.NextTag(end);
        CVxError* error = nullptr;
        CVxShadingMask* m = CVxShadingMask::ReadXML(r, &error);
        delete error;
        if (!m || m->GetActiveContour()->m_pEditSet->m_Points.GetCount() != points) {
            state.SkipWithError("the mask did not read back");
            if (m) m->Release();
            return;
        }
        state.PauseTiming();
        m->Release();
        state.ResumeTiming();
    }
    state.counters["points"] = double(points);
    state.counters["MB"] = double(text.GetLength()) / 1e6;
    state.counters["goal_ms"] = 50;
}
BENCHMARK(BM_ReadAnimatedMask)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
