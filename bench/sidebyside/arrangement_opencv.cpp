// Side by side on the same 4096x2160 float RGBA frame, one thread: the
// plane split, the interleave and GetMinMax against cv::split, cv::merge
// and cv::minMaxLoc. Goal: not slower.
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "BenchSupport.h"
#include "imaging/framebuffer/fast/detail/VxArrangementBuilders.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"

namespace {

using FFB = CVxFastFrameBuffer;
constexpr int kW = 4096, kH = 2160;

// Input and output buffers shared by the six benchmarks. The OpenCV frame is a header over the
// pixels of rgba, so both sides read the same memory, and rgba must outlive it; the member order
// ensures this, since members are destroyed in reverse.
struct Frames {
    Frames() : rgba(kW, kH, false, kVxSampleF32, 1, 1, false, false), planes(kW, kH, true, kVxSampleF32, 1, 1, false, false) {
        cv::setNumThreads(1);
        rgba.AllocatePlanes();
        planes.AllocatePlanes();
        float* f = reinterpret_cast<float*>(rgba.PlaneData(0));
        // Samples cycle through 0 to 0.999 in steps of 0.001: index 1234 gives 0.234.
        for (u64 i = 0; i < rgba.m_uPlaneBytes / 4; ++i) f[i] = float(i % 1000) * 0.001f;
        // Writing the planes here touches their memory before any timing starts.
        for (u32 p = 0; p < 4; ++p) std::memset(planes.PlaneData(p), 0, planes.m_uPlaneBytes);
        frame = cv::Mat(kH, kW, CV_32FC4, rgba.PlaneData(0), rgba.m_uStride);
        // Fills cvPlanes up front, so that the merge has its four inputs even when the split
        // benchmark is filtered out.
        cv::split(frame, cvPlanes);
    }
    FFB rgba, planes;
    cv::Mat frame, merged;
    std::vector<cv::Mat> cvPlanes;
};

// Built on the first call and then kept. Each benchmark calls this before its loop, which keeps
// the set-up out of the timing.
Frames& Get() {
    static Frames f;
    return f;
}

void BM_TintoraSplit(benchmark::State& state) {
    Frames& f = Get();
    std::unique_ptr<FFB::COpRecipe> r(poMakeDeinterleaveOp(kVxSampleF32, 4));
    for (auto _ : state)
        for (u32 y = 0; y < kH; ++y) {
            void* out[4];
            // The kernel takes one row per call, so the four plane pointers are worked out anew
            // for each y.
            for (u32 p = 0; p < 4; ++p) out[p] = f.planes.PlaneData(p) + u64(y) * f.planes.m_uStride;
            r->m_pKernel(out, f.rgba.PlaneData(0) + u64(y) * f.rgba.m_uStride, f.rgba.m_uStrideUnits, r->m_pParams);
        }
    state.SetBytesProcessed(int64_t(f.rgba.m_uPlaneBytes) * state.iterations());
}
BENCHMARK(BM_TintoraSplit)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OpenCVSplit(benchmark::State& state) {
    Frames& f = Get();
    // The planes already have the right size and type, so OpenCV reuses their memory.
    for (auto _ : state) cv::split(f.frame, f.cvPlanes);
    state.SetBytesProcessed(int64_t(f.rgba.m_uPlaneBytes) * state.iterations());
}
BENCHMARK(BM_OpenCVSplit)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TintoraInterleave(benchmark::State& state) {
    Frames& f = Get();
    std::unique_ptr<FFB::COpRecipe> r(poMakeInterleaveOp(kVxSampleF32, false));
    for (auto _ : state)
        for (u32 y = 0; y < kH; ++y) {
            const void* in[4];
            for (u32 p = 0; p < 4; ++p) in[p] = f.planes.PlaneData(p) + u64(y) * f.planes.m_uStride;
            // The length counts 64-byte units, four float RGBA pixels each: an unpadded row of
            // 4096 * 16 = 65536 bytes is 1024 units. The output overwrites rgba, which later
            // benchmarks read.
            r->m_pKernel(f.rgba.PlaneData(0) + u64(y) * f.rgba.m_uStride, in, f.rgba.m_uStride / 64, r->m_pParams);
        }
    state.SetBytesProcessed(int64_t(f.rgba.m_uPlaneBytes) * state.iterations());
}
BENCHMARK(BM_TintoraInterleave)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OpenCVMerge(benchmark::State& state) {
    Frames& f = Get();
    // Only the first call allocates merged; it persists in the shared frames.
    for (auto _ : state) cv::merge(f.cvPlanes, f.merged);
    state.SetBytesProcessed(int64_t(f.rgba.m_uPlaneBytes) * state.iterations());
}
BENCHMARK(BM_OpenCVMerge)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TintoraGetMinMax(benchmark::State& state) {
    Frames& f = Get();
    f32 m[6];
    for (auto _ : state) f.rgba.GetMinMax(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], false);
    state.SetBytesProcessed(int64_t(f.rgba.m_uPlaneBytes) * state.iterations());
}
BENCHMARK(BM_TintoraGetMinMax)->UseRealTime()->Unit(benchmark::kMillisecond);

// minMaxLoc takes one channel: the frame read as one-channel samples.
void BM_OpenCVMinMaxLoc(benchmark::State& state) {
    Frames& f = Get();
    // Same data without a copy, seen as 2160 rows of 16384 samples.
    const cv::Mat samples = f.frame.reshape(1);
    double lo, hi;
    for (auto _ : state) cv::minMaxLoc(samples, &lo, &hi);
    state.SetBytesProcessed(int64_t(f.rgba.m_uPlaneBytes) * state.iterations());
}
BENCHMARK(BM_OpenCVMinMaxLoc)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
