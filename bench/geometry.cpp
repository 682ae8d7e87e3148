// Geometry and image files, 4096 x 2160; the warp and the blur in one band,
// eight bands and one band per core, each against a copy of the same bytes
// in the same bands. Each run reports its
// best time ("ms") and "ratio_to_copy" (a plain copy's time over the run's;
// 1.0 = as fast as copying the same bytes):
// - the warp's translation path on float RGBA, offset (0.5, 0.25), and its
//   general path (7 degrees, scale 1.1), each against a copy of the frame;
// - the recursive Gaussian blur of one float plane, rows and columns, at
//   sigma 2, 8 and 20 (the same time whatever sigma);
// - reading a 32-bit BMP held in a shared buffer (no pixel is copied) and a
//   24-bit BMP, against a copy of its pixel bytes into memory already
//   touched and ("ratio_to_fresh_copy") into memory taken fresh, as a new
//   frame is.
// OpenCV's warpAffine and GaussianBlur on the same frames:
// bench/sidebyside/geometry_opencv.cpp.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/VxRenderQuality.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/files/VxImageFileIO.h"
#include "imaging/framebuffer/geometry/VxImageTransform.h"
#include "imaging/framebuffer/geometry/VxRecursiveBlur.h"
#include "imaging/framebuffer/geometry/VxWarpResample.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

constexpr u32 kW = 4096, kH = 2160;

std::unique_ptr<CVxComplexFrameBuffer> FloatFrame(bool fill) {
    std::unique_ptr<CVxComplexFrameBuffer> f(CVxComplexFrameBuffer::Create(kW, kH, F(F::kTypeRGBA, F::kPrecision32Float, 1, 0, 1, 0, 0)));
    f32* p = reinterpret_cast<f32*>(f->GetWritableData());
    const u64 n = u64(f->GetLineStride()) / 4 * kH;
    for (u64 i = 0; i < n; ++i) p[i] = fill ? 0.5f + 0.4f * std::sin(f32(i % 4099) * 0.01f) : 0.0f;
    return f;
}

// The best of five copies of bytes, as rows split into the bands the run
// uses (one band: a plain copy).
double CopyOf(size_t bytes, u32 bands) {
    std::vector<u8> a(bytes, 1), b(bytes);
    const size_t row = bytes / kH;
    return vxbench::BestSeconds(
        [&] {
            vxbench::InBands(bands, kH, [&](u32 r0, u32 r1) { std::memcpy(b.data() + r0 * row, a.data() + r0 * row, (r1 - r0) * row); });
            benchmark::ClobberMemory();
        },
        5);
}

// The band count of a run: the argument, 0 for one band per core.
u32 UseBands(benchmark::State& state) {
    const u32 bands = u32(state.range(0));
    CVxRowBands::SetBandCount(bands);
    const u32 used = CVxRowBands::PlanFrame(kH).uCount;
    state.counters["bands"] = used;
    return used;
}

void Warp(benchmark::State& state, const SVxImageTransform& t) {
    const u32 bands = UseBands(state);
    auto src = FloatFrame(true), dst = FloatFrame(false);
    bool ok = true;
    const double best = vxbench::BestIterationSeconds(state, [&] {
        ok &= VxWarpFrameBuffer(t, *src, 0, 0, *dst);
        benchmark::DoNotOptimize(dst->GetData());
    });
    if (!ok) state.SkipWithError("warp refused");
    const double bytes = double(kW) * kH * 16;
    vxbench::ReportAgainstCopy(state, bytes, best, CopyOf(size_t(bytes), bands));
    state.counters["ms"] = best * 1e3;
    CVxRowBands::SetBandCount(0);
}

void BM_WarpTranslation(benchmark::State& state) {
    SVxImageTransform t;
    t.Translate(0.5, 0.25);
    Warp(state, t);
}
BENCHMARK(BM_WarpTranslation)->ArgName("bands")->Arg(1)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WarpGeneral(benchmark::State& state) {
    SVxImageTransform t;
    t.Rotate(7.0 * 3.14159265358979323846 / 180.0);
    t.Scale(1.1, 1.1);
    Warp(state, t);
}
BENCHMARK(BM_WarpGeneral)->ArgName("bands")->Arg(1)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecursiveBlur(benchmark::State& state) {
    const u32 bands = UseBands(state);
    std::vector<f32> plane(size_t(kW) * kH);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = f32((i * 2654435761u) >> 24) / 255.0f;
    bool ok = true;
    const double best = vxbench::BestIterationSeconds(state, [&] {
        ok &= VxRecursiveGaussianBlur(plane.data(), i32(kW * 4), plane.data(), i32(kW * 4), kW, kH, f64(state.range(1)),
                                      kVxBlurRows | kVxBlurColumns);
        benchmark::DoNotOptimize(plane.data());
    });
    if (!ok) state.SkipWithError("blur refused");
    vxbench::ReportAgainstCopy(state, double(plane.size()) * 4, best, CopyOf(plane.size() * 4, bands));
    state.counters["ms"] = best * 1e3;
    CVxRowBands::SetBandCount(0);
}
BENCHMARK(BM_RecursiveBlur)
    ->ArgNames({"bands", "sigma"})
    ->ArgsProduct({{1, 8, 0}, {2, 8, 20}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A bitmap file of the frame in a shared buffer, pixels at offset 64.
Tintora::CVxSharedBuffer* BitmapFile(u32 bits) {
    const u64 rowBytes = (u64(kW) * bits / 8 + 3) & ~u64(3);
    const u64 size = 64 + rowBytes * kH;
    auto* b = new Tintora::CVxSharedBuffer(size);
    b->m_nSize = size;
    u8* p = b->GetData();
    std::memset(p, 0, 64);
    for (u64 i = 64; i < size; ++i) p[i] = u8(i * 7);
    auto put32 = [p](u32 at, u32 v) { std::memcpy(p + at, &v, 4); };
    p[0] = 'B';
    p[1] = 'M';
    put32(2, u32(size));
    put32(10, 64);
    put32(14, 40);
    put32(18, kW);
    put32(22, kH);
    p[26] = 1;
    p[28] = u8(bits);
    return b;
}

void ReadBitmap(benchmark::State& state, u32 bits) {
    Tintora::CVxSharedBuffer* file = BitmapFile(bits);
    const u64 pixelBytes = file->GetSize() - 64;
    CVxBMPFileIO io;
    bool shared = true, ok = true;
    u8* const data = file->m_pData;
    const u64 size = file->m_nSize;
    const double best = vxbench::BestIterationSeconds(state, [&] {
        std::unique_ptr<CVxComplexFrameBuffer> f(io.Read(*file, nullptr, SRenderQuality(), true));
        ok &= f != nullptr;
        if (f) shared &= f->GetStorage() == file;
        benchmark::DoNotOptimize(f.get());
        // A lending read moves the buffer's start to the pixels.
        f.reset();
        file->m_pData = data;
        file->m_nSize = size;
    });
    if (!ok) state.SkipWithError("read failed");
    vxbench::ReportAgainstCopy(state, double(pixelBytes), best, CopyOf(size_t(pixelBytes), 1));
    // A reader hands out a new frame: the same bytes copied into memory
    // taken fresh (its first touch included) is the other limit.
    const double fresh = vxbench::BestSeconds(
        [&] {
            // Mapped anew every time: the allocator would hand back touched
            // memory below its mapping threshold.
            void* to = mmap(nullptr, size_t(pixelBytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (to == MAP_FAILED) return;
            std::memcpy(to, file->GetData() + 64, size_t(pixelBytes));
            benchmark::DoNotOptimize(to);
            munmap(to, size_t(pixelBytes));
        },
        5);
    state.counters["fresh_copy_ms"] = fresh * 1e3;
    state.counters["ratio_to_fresh_copy"] = fresh / best;
    state.counters["ms"] = best * 1e3;
    state.counters["shares_file"] = shared ? 1 : 0;
    file->Release();
}

void BM_ReadBMP32Shared(benchmark::State& state) { ReadBitmap(state, 32); }
BENCHMARK(BM_ReadBMP32Shared)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReadBMP24(benchmark::State& state) { ReadBitmap(state, 24); }
BENCHMARK(BM_ReadBMP24)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
