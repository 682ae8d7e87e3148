#pragma once
// Timing shared by the benchmarks: a subject timed alternately with its
// baseline (a plain copy of the same bytes, a direct call, another pool),
// repeated runs reported as median and minimum, best-of wall times for the
// older programs, and running work in the bands a frame buffer would split
// it into.
//
// Reproducible figures: a program that ends in VX_BENCH_MAIN() runs every
// benchmark 9 times (--benchmark_repetitions) and reports only the
// aggregates; benchmarks registered through vxbench::Alternated() time the
// baseline and the subject in turn in every iteration, the same number of
// times, so that both see the same machine. Frames are larger than the
// last-level cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"

namespace vxbench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Runs baseline and subject once untimed, then once each per iteration,
// the first of the two alternating, and reports the subject's time as the iteration's (manual
// time) with per-iteration averages "baseline_ms" and "subject_ms" and
// "ratio" = baseline time / subject time (1.0: as fast as the baseline).
// The repetitions' median and minimum of all three come from the
// aggregates.
// Short operations run calls times in each timed stretch (so the clock's
// own cost does not count); the times are then those of calls runs.
template <class B, class S>
void TimeAlternately(benchmark::State& state, B&& baseline, S&& subject, u64 calls = 1) {
    double baselineSeconds = 0, subjectSeconds = 0;
    bool baselineFirst = true;
    auto timed = [calls](auto& f) {
        const auto t0 = Clock::now();
        for (u64 i = 0; i < calls; ++i) {
            f();
            benchmark::ClobberMemory();
        }
        return SecondsSince(t0);
    };
    // Untimed first runs: pages of fresh buffers are faulted in there.
    baseline();
    subject();
    for (auto _ : state) {
        double s;
        if (baselineFirst) {
            baselineSeconds += timed(baseline);
            s = timed(subject);
        } else {
            s = timed(subject);
            baselineSeconds += timed(baseline);
        }
        baselineFirst = !baselineFirst;
        subjectSeconds += s;
        state.SetIterationTime(s);
    }
    const double n = double(state.iterations());
    state.counters["baseline_ms"] = baselineSeconds / n * 1e3;
    state.counters["subject_ms"] = subjectSeconds / n * 1e3;
    state.counters["ratio"] = subjectSeconds > 0 ? baselineSeconds / subjectSeconds : 0.0;
}

inline double MinimumOf(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

// Registration for TimeAlternately benchmarks: manual time in ms, and the
// minimum beside the default aggregates.
inline benchmark::internal::Benchmark* Alternated(benchmark::internal::Benchmark* b) {
    return b->UseManualTime()->Unit(benchmark::kMillisecond)->ComputeStatistics("min", MinimumOf);
}

// main of the programs whose figures are goals: 9 repetitions and only the
// aggregates unless the command line says otherwise.
inline int Main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitions = false, aggregates = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        repetitions = repetitions || a.rfind("--benchmark_repetitions", 0) == 0;
        aggregates = aggregates || a.rfind("--benchmark_report_aggregates_only", 0) == 0;
    }
    static char kRepetitions[] = "--benchmark_repetitions=9";
    static char kAggregates[] = "--benchmark_report_aggregates_only=true";
    if (!repetitions) args.push_back(kRepetitions);
    if (!aggregates) args.push_back(kAggregates);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The fastest of reps runs of f, in seconds: the run least disturbed by the
// rest of the machine.
template <class F>
double BestSeconds(F&& f, int reps) {
    double best = 1e30;
    for (int i = 0; i < reps; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, SecondsSince(t0));
    }
    return best;
}

// The fastest of the benchmark's iterations of f, in seconds.
template <class F>
double BestIterationSeconds(benchmark::State& state, F&& f) {
    double best = 1e30;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, SecondsSince(t0));
    }
    return best;
}

// The fastest of reps plain copies of bytes from src to dst, in seconds.
inline double CopySeconds(void* dst, const void* src, size_t bytes, int reps) {
    return BestSeconds(
        [&] {
            std::memcpy(dst, src, bytes);
            benchmark::DoNotOptimize(dst);
            benchmark::ClobberMemory();
        },
        reps);
}

// Throughput of the best run and of the copy over the same bytes, and the
// copy's time over the run's (1.0 = as fast as the copy).
inline void ReportAgainstCopy(benchmark::State& state, double bytes, double best, double copy) {
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    state.counters["GB/s"] = bytes / best / 1e9;
    state.counters["copy_GB/s"] = bytes / copy / 1e9;
    state.counters["ratio_to_copy"] = copy / best;
}

// As many bands as a frame buffer splits work into on this machine.
inline u32 AllBands() { return std::min<u32>(CVxRowBands::kMaxBands, CVxCPUInfo::Get().GetProcessorCount()); }

// band(begin, end) over rows [0, rows) in the frame buffer's band plan and
// through its band runner.
template <class F>
void InBands(u32 bands, u32 rows, F&& band) {
    CVxRowBands::RunBands(CVxRowBands::PlanBands(bands, 0, rows), [&band](u32 b, u32 e, u32) { band(b, e); });
}

}  // namespace vxbench

#define VX_BENCH_MAIN() \
    int main(int argc, char** argv) { return vxbench::Main(argc, argv); }
