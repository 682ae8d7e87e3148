// Simple frame buffer on a 3840 x 2160 BGRA frame (33 MB, beyond the
// last-level cache): alpha-compositing blits (1:1 and 2x magnified), the
// plain blit, solid and blended rectangles, each timed alternately with a
// memcpy of the frame's bytes ("ratio" = copy time / operation time; 1.0 =
// as fast as the copy).
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "BenchFrames.h"
#include "BenchSupport.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"

namespace {

// A four-byte frame is 3840 * 2160 * 4 = 33,177,600 bytes, the amount the reference copy moves.
constexpr u32 kWidth = 3840, kHeight = 2160;

using Frame = std::unique_ptr<CVxSimpleFrameBuffer>;

// Returns an owned four-byte frame with premultiplied content. The benchmarks keep it const, so
// each run reads the same source.
Frame Source(u32 w, u32 h) {
    Frame f(CVxSimpleFrameBuffer::Create(w, h, 4, false));
    vxbench::FillPremultipliedSource(*f);
    return f;
}

struct SCopy {
    // b takes its size from a, so a must stay declared first: members are built in declaration
    // order. Both vectors are filled here, ahead of the timing.
    SCopy() : a(size_t(kWidth) * kHeight * 4, 1), b(a.size()) {}
    std::vector<u8> a, b;
};

void RunFrames(benchmark::State& state, const std::function<void()>& fn) {
    // Static, so the benchmarks share one pair of buffers, about 66 MB together, made on the first
    // call and kept until exit.
    static SCopy copy;
    vxbench::TimeAlternately(
        state, [&] { std::memcpy(copy.b.data(), copy.a.data(), copy.a.size()); }, fn);
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 4);
}

void BM_BlitComposite(benchmark::State& state) {
    const Frame src = Source(kWidth, kHeight);
    Frame dst(CVxSimpleFrameBuffer::Create(kWidth, kHeight, 4, false));
    // Gives the composite defined pixels to blend with. The pattern is not restored between runs,
    // so later runs blend over the earlier result.
    dst->FillTestPattern();
    RunFrames(state, [&] { dst->BlitFrom(*src, {0, 0}, nullptr, true); });
}

void BM_BlitCopy(benchmark::State& state) {
    const Frame src = Source(kWidth, kHeight);
    Frame dst(CVxSimpleFrameBuffer::Create(kWidth, kHeight, 4, false));
    // The last argument is false here and true in the compositing cases. No test pattern is
    // needed, since a plain copy does not depend on the old destination.
    RunFrames(state, [&] { dst->BlitFrom(*src, {0, 0}, nullptr, false); });
}

void BM_BlitComposite2x(benchmark::State& state) {
    // A 1920x1080 source for a 3840x2160 destination, so each source pixel covers a 2x2 block.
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
    // Three bytes per pixel, so a solid colour repeats in memory every 3 bytes and lines up with
    // 32-bit words only every 12 bytes, or four pixels.
    Frame dst(CVxSimpleFrameBuffer::Create(kWidth, kHeight, 3, false));
    const CVxRect all(0, 0, kWidth, kHeight);
    RunFrames(state, [&] { dst->FillRect(all, 0xFF336699, nullptr); });
}

void BM_BlendRect(benchmark::State& state) {
    Frame dst(CVxSimpleFrameBuffer::Create(kWidth, kHeight, 4, false));
    // Blending reads the destination, so it is filled first. The top byte of the colour below is
    // 0x80, or 128 of 255, against 0xFF in the solid fills.
    dst->FillTestPattern();
    const CVxRect all(0, 0, kWidth, kHeight);
    RunFrames(state, [&] { dst->BlendRect(all, 0x80336699, nullptr); });
}

// Apply takes a plain function pointer. A lambda without captures converts to one and passes the
// benchmark on to the shared set-up.
BENCHMARK(BM_BlitComposite)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });
BENCHMARK(BM_BlitCopy)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });
BENCHMARK(BM_BlitComposite2x)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });
BENCHMARK(BM_FillRect)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });
BENCHMARK(BM_FillRect24)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });
BENCHMARK(BM_BlendRect)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

}  // namespace

VX_BENCH_MAIN();
