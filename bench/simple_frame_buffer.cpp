// Simple frame buffer on a 1920 x 1080 BGRA frame: alpha-compositing blits
// (1:1 and 2x magnified), solid and blended rectangles. Each run reports
// milliseconds per frame ("ms") and its ratio to a plain streaming copy of
// the frame's bytes ("vs_memcpy"; 1.0 = as fast as the copy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchFrames.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"

namespace {

constexpr u32 kWidth = 1920, kHeight = 1080;

using Frame = std::unique_ptr<CVxSimpleFrameBuffer>;

Frame Source(u32 w, u32 h) {
  Frame f(CVxSimpleFrameBuffer::Create(w, h, 4, false));
  vxbench::FillPremultipliedSource(*f);
  return f;
}

double CopySecondsPerFrame() {
  static const double seconds = [] {
    std::vector<u8> a(size_t(kWidth) * kHeight * 4, 1), b(a.size());
    const int reps = 200;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) {
      std::memcpy(b.data(), a.data(), a.size());
      benchmark::DoNotOptimize(b.data());
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
  }();
  return seconds;
}

// frames: how many 1920 x 1080 frames one call covers.
template <class F>
void RunFrames(benchmark::State& state, F&& fn, int frames = 1) {
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    fn();
    benchmark::ClobberMemory();
  }
  const double perFrame =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(state.iterations());
  state.counters["ms"] = perFrame * 1e3;
  state.counters["vs_memcpy"] = frames * CopySecondsPerFrame() / perFrame;
  state.SetBytesProcessed(state.iterations() * frames * int64_t(kWidth) * kHeight * 4);
}

void BM_BlitComposite(benchmark::State& state) {
  const Frame src = Source(kWidth, kHeight);
  Frame dst(CVxSimpleFrameBuffer::Create(kWidth, kHeight, 4, false));
  dst->FillTestPattern();
  RunFrames(state, [&] { dst->BlitFrom(*src, {0, 0}, nullptr, true); });
}

// The same composite on a 3840 x 2160 frame, the size other libraries'
// compositing figures are usually quoted for.
void BM_BlitComposite4K(benchmark::State& state) {
  const Frame src = Source(2 * kWidth, 2 * kHeight);
  Frame dst(CVxSimpleFrameBuffer::Create(2 * kWidth, 2 * kHeight, 4, false));
  dst->FillTestPattern();
  RunFrames(state, [&] { dst->BlitFrom(*src, {0, 0}, nullptr, true); }, 4);
}

void BM_BlitCopy(benchmark::State& state) {
  const Frame src = Source(kWidth, kHeight);
  Frame dst(CVxSimpleFrameBuffer::Create(kWidth, kHeight, 4, false));
  RunFrames(state, [&] { dst->BlitFrom(*src, {0, 0}, nullptr, false); });
}

void BM_BlitComposite2x(benchmark::State& state) {
  const Frame src = Source(kWidth / 2, kHeight / 2);
  CVxSimpleFrameBuffer dst(true);
  dst.Allocate(kWidth, kHeight, 4, false, 0, nullptr);
  dst.FillTestPattern();
  RunFrames(state, [&] { dst.BlitFrom(*src, {0, 0}, nullptr, true); });
}

void BM_FillRect(benchmark::State& state) {
  Frame dst(CVxSimpleFrameBuffer::Create(kWidth, kHeight, 4, false));
  const CVxRect all(0, 0, kWidth, kHeight);
  RunFrames(state, [&] { dst->FillRect(all, 0xFF336699, nullptr); });
}

void BM_FillRect24(benchmark::State& state) {
  Frame dst(CVxSimpleFrameBuffer::Create(kWidth, kHeight, 3, false));
  const CVxRect all(0, 0, kWidth, kHeight);
  RunFrames(state, [&] { dst->FillRect(all, 0xFF336699, nullptr); });
}

void BM_BlendRect(benchmark::State& state) {
  Frame dst(CVxSimpleFrameBuffer::Create(kWidth, kHeight, 4, false));
  dst->FillTestPattern();
  const CVxRect all(0, 0, kWidth, kHeight);
  RunFrames(state, [&] { dst->BlendRect(all, 0x80336699, nullptr); });
}

BENCHMARK(BM_BlitComposite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitComposite4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitComposite2x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillRect24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendRect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
