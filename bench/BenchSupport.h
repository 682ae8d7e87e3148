#pragma once
// Timing shared by the benchmarks: best-of wall times, the plain copy that
// throughput ratios are taken against, and running work in the bands a
// frame buffer would split it into.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/foundation/VxCPUInfo.h"
#include "imaging/framebuffer/VxFastFrameBuffer.h"
#include "platform/moxcore/MoxThreads.h"

namespace vxbench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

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
inline u32 AllBands() { return std::min<u32>(CVxFastFrameBuffer::kMaxBands, CVxCPUInfo::Get().GetProcessorCount()); }

// band(begin, end) over rows [0, rows) in the frame buffer's band plan and
// through its band runner.
template <class F>
void InBands(u32 bands, u32 rows, F&& band) {
  CVxFastFrameBuffer::RunBands(CVxFastFrameBuffer::PlanBands(bands, 0, rows),
                               [&band](u32 b, u32 e, u32) { band(b, e); });
}

}  // namespace vxbench
