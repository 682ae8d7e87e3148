// Mark-up parsing of 2^k sequential IF sections whose condition holds, so
// every section keeps its first part and skips its ELSE part. Twice the
// text should take at most 2.2 times as long, so bytes_per_second stays
// flat across the sizes.
#include <benchmark/benchmark.h>

#include <string>

#include "imaging/markup/VxTextRenderer.h"

namespace {

class CTrueConditions : public CVxTextRenderer {
public:
    bool EvaluateCondition(const CTag&) override { return true; }
};

std::string MakeSections(u32 count) {
    std::string text;
    for (u32 i = 0; i < count; ++i) text += "<if advanced>Shown note " + std::to_string(i) + "<else>Hidden note</if>\n";
    return text;
}

void BM_SequentialIfSections(benchmark::State& state) {
    const CVxString text(MakeSections(u32(state.range(0))).c_str());
    for (auto _ : state) {
        CTrueConditions r;
        benchmark::DoNotOptimize(r.Parse(text));
    }
    state.SetBytesProcessed(i64(state.iterations()) * text.GetLength());
    state.counters["bytes"] = text.GetLength();
}
BENCHMARK(BM_SequentialIfSections)->RangeMultiplier(2)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
