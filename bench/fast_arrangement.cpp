// A 4096x2160 float RGBA frame on one thread: split into four planes and
// interleaved back (the kernels the planar change calls per row), each
// against a plain copy of the same bytes; GetMinMax against a plain
// streaming read of the frame; and an 8-bit in-place ClampChannels against
// a copy.
// Goals: split and interleave at least 0.6 of the copy; GetMinMax at least
// 0.7 of the streaming read; the 8-bit clamp at least 0.8 of the copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "BenchSupport.h"
#include "imaging/framebuffer/fast/detail/VxArrangementBuilders.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"

namespace {

using FFB = CVxFastFrameBuffer;

// Times row kernels and whole-frame calls of the fast frame buffer against a plain pass over the
// same bytes. The benchmarks share one set of buffers, built by Get on first use and kept for the
// whole run, so what one writes the next one finds: the split fills planes, which the interleave
// reads, and the clamp changes rgba8 in place. Each benchmark measures its copy or read first,
// then its own work, and reports the two as a ratio.
struct Frames {
    Frames()
        : rgba(4096, 2160, false, kVxSampleF32, 1, 1, false, false),
          planes(4096, 2160, true, kVxSampleF32, 1, 1, false, false),
          copy(4096, 2160, false, kVxSampleF32, 1, 1, false, false),
          rgba8(4096, 2160, false, kVxSampleU8, 1, 1, false, false),
          copy8(4096, 2160, false, kVxSampleU8, 1, 1, false, false) {
        for (FFB* b : {&rgba, &planes, &copy, &rgba8, &copy8}) {
            b->AllocatePlanes();
            // Writing all the memory up front keeps first-touch page faults out of the timings.
            for (u32 p = 0; p < b->m_uPlanesUsed; ++p) std::memset(b->PlaneData(p), 0, b->m_uPlaneBytes);
        }
        float* f = reinterpret_cast<float*>(rgba.PlaneData(0));
        // A ramp of 1000 values; as 1000 divides by 4, the first float of a pixel runs from 0 to
        // 0.996 and the fourth from 0.003 to 0.999.
        for (u64 i = 0; i < rgba.m_uPlaneBytes / 4; ++i) f[i] = float(i % 1000) * 0.001f;
        // 7 is odd, so 256 bytes in a row take all 256 values once: i = 37 gives 259, stored as 3.
        for (u64 i = 0; i < rgba8.m_uPlaneBytes; ++i) rgba8.PlaneData(0)[i] = u8(i * 7);
    }
    FFB rgba, planes, copy, rgba8, copy8;
};

Frames& Get() {
    static Frames f;
    return f;
}

// Copies plane 0 alone, which in the interleaved buffers passed here is the whole frame. dst must
// have at least as many bytes as src.
double FrameCopy(FFB& dst, const FFB& src) { return vxbench::CopySeconds(dst.PlaneData(0), src.PlaneData(0), src.m_uPlaneBytes, 7); }

void BM_SplitFourPlanes(benchmark::State& state) {
    Frames& f = Get();
    std::unique_ptr<FFB::COpRecipe> r(poMakeDeinterleaveOp(kVxSampleF32, 4));
    const double copy = FrameCopy(f.copy, f.rgba);
    const double best = vxbench::BestIterationSeconds(state, [&] {
        for (u32 y = 0; y < f.rgba.m_uHeight; ++y) {
            void* out[4];
            for (u32 p = 0; p < 4; ++p) out[p] = f.planes.PlaneData(p) + u64(y) * f.planes.m_uStride;
            r->m_pKernel(out, f.rgba.PlaneData(0) + u64(y) * f.rgba.m_uStride, f.rgba.m_uStrideUnits, r->m_pParams);
        }
        benchmark::ClobberMemory();
    });
    vxbench::ReportAgainstCopy(state, double(f.rgba.m_uPlaneBytes), best, copy);
}
BENCHMARK(BM_SplitFourPlanes)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_InterleaveFourPlanes(benchmark::State& state) {
    Frames& f = Get();
    std::unique_ptr<FFB::COpRecipe> r(poMakeInterleaveOp(kVxSampleF32, false));
    const double copy = FrameCopy(f.copy, f.rgba);
    const double best = vxbench::BestIterationSeconds(state, [&] {
        for (u32 y = 0; y < f.rgba.m_uHeight; ++y) {
            const void* in[4];
            for (u32 p = 0; p < 4; ++p) in[p] = f.planes.PlaneData(p) + u64(y) * f.planes.m_uStride;
            // The count is in units of 64 bytes, which is four float RGBA pixels, or 16 bytes from
            // each of the four planes.
            r->m_pKernel(f.copy.PlaneData(0) + u64(y) * f.copy.m_uStride, in, f.rgba.m_uStride / 64, r->m_pParams);
        }
        benchmark::ClobberMemory();
    });
    vxbench::ReportAgainstCopy(state, double(f.rgba.m_uPlaneBytes), best, copy);
}
BENCHMARK(BM_InterleaveFourPlanes)->UseRealTime()->Unit(benchmark::kMillisecond);

// A plain read of every 64-bit word, four chains deep.
double StreamingRead(const FFB& b) {
    return vxbench::BestSeconds(
        [&] {
            const u64* p = reinterpret_cast<const u64*>(b.PlaneData(0));
            u64 a = 0, c = 0, d = 0, e = 0;
            // Four separate chains let the loads overlap rather than wait on one running value.
            // The step of four words needs a plane size that divides by 32 bytes.
            for (u64 i = 0; i < b.m_uPlaneBytes / 8; i += 4) a ^= p[i], c ^= p[i + 1], d ^= p[i + 2], e ^= p[i + 3];
            benchmark::DoNotOptimize(a ^ c ^ d ^ e);
        },
        7);
}

void BM_GetMinMax(benchmark::State& state) {
    Frames& f = Get();
    const double read = StreamingRead(f.rgba);
    f32 m[6];
    const double best = vxbench::BestIterationSeconds(state, [&] { f.rgba.GetMinMax(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], false); });
    state.SetBytesProcessed(int64_t(f.rgba.m_uPlaneBytes) * state.iterations());
    state.counters["GB/s"] = double(f.rgba.m_uPlaneBytes) / best / 1e9;
    state.counters["read_GB/s"] = double(f.rgba.m_uPlaneBytes) / read / 1e9;
    // A ratio of times, so read goes on top: a 10 ms read against a 12.5 ms GetMinMax gives 0.8.
    state.counters["ratio_to_read"] = read / best;
}
BENCHMARK(BM_GetMinMax)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ClampChannels8(benchmark::State& state) {
    Frames& f = Get();
    const double copy = FrameCopy(f.copy8, f.rgba8);
    const double best = vxbench::BestIterationSeconds(state, [&] {
        // Works in place, so after the first iteration the later ones run on samples that are
        // already clamped.
        f.rgba8.ClampChannels(0.1f, 0.9f, 0.1f, 0.9f, 0.1f, 0.9f, 0.0f, 0.5f);
        benchmark::ClobberMemory();
    });
    vxbench::ReportAgainstCopy(state, double(f.rgba8.m_uPlaneBytes), best, copy);
}
BENCHMARK(BM_ClampChannels8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
