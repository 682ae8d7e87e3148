// Costs of the grading model that must stay bounded: the no-op test of a
// 10,000-layer grading (goal under 10 ms), balancing 100,000 unmatched group
// markers (goal under 100 ms), and store copies and undo snapshots, which
// share their data and so take the same time whatever they hold.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "BenchSupport.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxLayerRules.h"
#include "imaging/grading/model/VxMetaDataStorage.h"

using namespace Tintora;

namespace {

CVxShaderParamStorage* Layer(const char* effect) {
    auto* l = new CVxShaderParamStorage;
    l->SetEffectName(effect);
    return l;
}

// Groups of corrections at their defaults, linearising pairs and hidden
// groups: every layer must be looked at and none changes the picture.
CVxGradingParamStorage* NoOpGrading(u32 layers) {
    auto* g = new CVxGradingParamStorage;
    static const char* const kEffects[] = {"Primary", "Wheels", "Linearize", "Secondary", "HighlightRecovery", "fxBloom"};
    u32 i = 0;
    while (g->GetLayerCount() < layers) {
        const u32 group = i % 5;
        g->AddLayer(Layer("__GroupBegin"));
        for (u32 k = 0; k < 6; ++k) {
            CVxShaderParamStorage* l = Layer(kEffects[k]);
            l->SetDouble("Gain", 1.0, "1");
            l->SetDouble("Gamma", 2.4, "N1.0");
            l->SetDouble("Hue", 10.0 * k, "N0");
            if (k == 5 && group != 0) l->SetVisible(false);  // bloom: hidden, or inside a hidden group
            g->AddLayer(l);
        }
        CVxShaderParamStorage* end = Layer("__GroupEnd");
        end->SetVisible(group != 0);
        g->AddLayer(end);
        ++i;
    }
    return g;
}

void BM_IsGradingNoOp(benchmark::State& state) {
    CVxGradingParamStorage* g = NoOpGrading(u32(state.range(0)));
    bool result = false;
    const double best = vxbench::BestIterationSeconds(state, [&] {
        result = IsGradingNoOp(*g, true);
        benchmark::DoNotOptimize(result);
    });
    if (!result) state.SkipWithError("the grading is not a no-op");
    state.counters["layers"] = double(g->GetLayerCount());
    state.counters["best_ms"] = best * 1e3;
    state.counters["goal_ms"] = 10;
    g->Release();
}
BENCHMARK(BM_IsGradingNoOp)->Arg(10000)->Unit(benchmark::kMillisecond);

// Unmatched ends, so NormaliseGroups inserts as many begins at the front.
void BM_NormaliseGroups(benchmark::State& state) {
    const u32 n = u32(state.range(0));
    double best = 1e30;
    for (auto _ : state) {
        state.PauseTiming();
        auto* g = new CVxGradingParamStorage;
        for (u32 i = 0; i < n; ++i) g->AddLayer(Layer("__GroupEnd"));
        state.ResumeTiming();
        const auto t0 = vxbench::Clock::now();
        g->NormaliseGroups();
        best = std::min(best, vxbench::SecondsSince(t0));
        state.PauseTiming();
        if (g->GetLayerCount() != 2 * n) state.SkipWithError("markers not balanced");
        g->Release();
        state.ResumeTiming();
    }
    state.counters["markers"] = double(n);
    state.counters["best_ms"] = best * 1e3;
    state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_NormaliseGroups)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StoreCopy(benchmark::State& state) {
    CVxMetaDataStorage store;
    CVxString name;
    for (i64 i = 0; i < state.range(0); ++i) {
        name.Format("value%lld", static_cast<long long>(i));
        store.SetDouble(name, double(i), "0");
    }
    for (auto _ : state) {
        CVxMetaDataStorage copy(store);
        benchmark::DoNotOptimize(copy.GetValueCount());
    }
    state.counters["values"] = double(state.range(0));
}
BENCHMARK(BM_StoreCopy)->Arg(10)->Arg(10000)->Unit(benchmark::kNanosecond);

void BM_GradingSnapshot(benchmark::State& state) {
    CVxGradingParamStorage* g = NoOpGrading(u32(state.range(0)));
    for (auto _ : state) {
        CVxUndoData* snap = g->GetUndoData();
        benchmark::DoNotOptimize(snap);
        snap->Release();
    }
    state.counters["layers"] = double(g->GetLayerCount());
    g->Release();
}
BENCHMARK(BM_GradingSnapshot)->Arg(8)->Arg(10000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
