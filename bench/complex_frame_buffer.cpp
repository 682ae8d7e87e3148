// Complex frame buffer conversions and BMP reading, on one band and on all
// cores (the argument: the band count, 0 for all). Each run reports its
// throughput and "ratio_to_copy" (a plain copy's time over the run's; 1.0 =
// as fast as copying the same bytes):
// - ConvertCopy of a 4096 x 2160 16-bit RGBA frame to 8-bit BGRA (the 106 MB
//   read and written; the new frame's first touch included), and the
//   chosen converter alone into an existing frame (libyuv's AB64ToARGB
//   beside it: bench/sidebyside/complexfb_libyuv.cpp);
// - ReadRowFloat4's float fast path over a 4096 x 2160 float RGBA frame;
// - 8-bit RGBA to float RGBA, 1920 x 1080, through the default converter
//   (against a copy of the output bytes);
// - reading a 4096 x 2160 24-bit BMP file from memory into a new frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "imaging/foundation/memory/VxHeapBuffer.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/VxRenderQuality.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/complex/detail/VxFrameBufferConverters.h"
#include "imaging/framebuffer/files/VxImageFileIO.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

constexpr u32 kW = 4096, kH = 2160;

std::unique_ptr<CVxComplexFrameBuffer> Frame16() {
    std::unique_ptr<CVxComplexFrameBuffer> f(CVxComplexFrameBuffer::Create(kW, kH, F(1024, 3, 1, 0, 1, 0, 0)));
    u16* p = reinterpret_cast<u16*>(f->GetWritableData());
    for (u64 i = 0; i < u64(kW) * kH * 4; ++i) p[i] = u16(i * 2654435761u >> 13);
    return f;
}

double CopyOf(size_t bytes) {
    std::vector<u8> a(bytes, 1), b(bytes);
    return vxbench::CopySeconds(b.data(), a.data(), bytes, 10);
}

void BM_ConvertCopy16To8BGRA(benchmark::State& state) {
    CVxRowBands::SetBandCount(u32(state.range(0)));
    auto src = Frame16();
    const F target(1024, 0, 0, 0, 1, 0, 0);
    const double best = vxbench::BestIterationSeconds(state, [&] {
        std::unique_ptr<CVxComplexFrameBuffer> out(src->ConvertCopy(target));
        benchmark::DoNotOptimize(out.get());
    });
    const double bytes = double(kW) * kH * 12;  // 8 read, 4 written per pixel
    vxbench::ReportAgainstCopy(state, bytes, best, CopyOf(size_t(bytes / 2)) * 2);
    state.counters["ms"] = best * 1e3;
}
BENCHMARK(BM_ConvertCopy16To8BGRA)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

// The converter ConvertCopy chooses (the registry's first that accepts),
// into an existing frame: the conversion without first touching the 35 MB
// of a new frame.
void BM_ChosenConverter16To8BGRA(benchmark::State& state) {
    CVxRowBands::SetBandCount(u32(state.range(0)));
    auto src = Frame16();
    const F target(1024, 0, 0, 0, 1, 0, 0);
    std::unique_ptr<CVxComplexFrameBuffer> dst(CVxComplexFrameBuffer::Create(kW, kH, target));
    std::memset(dst->GetWritableData(), 0, dst->GetImageBytes());
    const CVxFrameBufferConverter* chosen = nullptr;
    for (auto* n = Tintora::CVxChannelConverterList::Get().GetHead(); n && !chosen; n = n->pNext)
        if (n->pData->CanConvert(src->GetFormat(), target)) chosen = n->pData;
    const double best = vxbench::BestIterationSeconds(state, [&] {
        chosen->bConvertCopy(*src, *dst);
        benchmark::DoNotOptimize(dst->GetData());
    });
    const double bytes = double(kW) * kH * 12;
    vxbench::ReportAgainstCopy(state, bytes, best, CopyOf(size_t(bytes / 2)) * 2);
    state.counters["ms"] = best * 1e3;
}
BENCHMARK(BM_ChosenConverter16To8BGRA)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

// A 24-bit bitmap in memory read into a new frame (8-bit, BGR order kept):
// 26.5 MB read, 35 MB written.
void BM_ReadBMP24(benchmark::State& state) {
    CVxRowBands::SetBandCount(u32(state.range(0)));
    const u64 rowBytes = u64(kW) * 3, pixels = rowBytes * kH;
    std::vector<u8> file(54 + pixels);
    auto put32 = [&](size_t at, u32 v) {
        for (u32 k = 0; k < 4; ++k) file[at + k] = u8(v >> (8 * k));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(10, 54);
    put32(14, 40);
    put32(18, kW);
    put32(22, kH);
    file[26] = 1;
    file[28] = 24;
    for (u64 i = 0; i < pixels; ++i) file[54 + i] = u8(i * 2654435761u >> 21);
    Tintora::CVxHeapBuffer bytes(file.data(), file.size(), file.size());
    const double best = vxbench::BestIterationSeconds(state, [&] {
        std::unique_ptr<CVxComplexFrameBuffer> out(CVxBMPFileIO().Read(bytes, nullptr, SRenderQuality(), true));
        if (!out) state.SkipWithError("read refused");
        benchmark::DoNotOptimize(out.get());
    });
    const double moved = double(pixels) + double(kW) * kH * 4;
    vxbench::ReportAgainstCopy(state, moved, best, CopyOf(size_t(moved / 2)) * 2);
    state.counters["ms"] = best * 1e3;
}
BENCHMARK(BM_ReadBMP24)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReadRowFloat4Fast(benchmark::State& state) {
    std::unique_ptr<CVxComplexFrameBuffer> f(CVxComplexFrameBuffer::Create(kW, kH, F(1024, 6, 1, 0, 1, 0, 0)));
    std::memset(f->GetWritableData(), 0x3C, f->GetImageBytes());
    std::vector<f32> row(size_t(kW) * 4);
    const double best = vxbench::BestIterationSeconds(state, [&] {
        for (u32 y = 0; y < kH; ++y) f->ReadRowFloat4(y, 0, kW, row.data());
        benchmark::DoNotOptimize(row.data());
    });
    // The same rows copied into the one scratch row.
    std::vector<f32> copyRow(row.size());
    const double copy = vxbench::BestSeconds(
        [&] {
            for (u32 y = 0; y < kH; ++y) std::memcpy(copyRow.data(), f->GetRowTable()[y], size_t(kW) * 16);
            benchmark::DoNotOptimize(copyRow.data());
        },
        10);
    vxbench::ReportAgainstCopy(state, double(kW) * kH * 16, best, copy);
}
BENCHMARK(BM_ReadRowFloat4Fast)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Rgba8ToFloatDefault(benchmark::State& state) {
    std::unique_ptr<CVxComplexFrameBuffer> src(CVxComplexFrameBuffer::Create(1920, 1080, F(1024, 0, 1, 0, 1, 0, 0)));
    std::memset(src->GetWritableData(), 0x81, src->GetImageBytes());
    std::unique_ptr<CVxComplexFrameBuffer> dst(CVxComplexFrameBuffer::Create(1920, 1080, F(1024, 6, 1, 0, 1, 0, 0)));
    const CVxDefaultChannelConverter conv;
    const double best = vxbench::BestIterationSeconds(state, [&] {
        conv.Convert(*src, *dst);
        benchmark::DoNotOptimize(dst->GetData());
    });
    const size_t out = size_t(1920) * 1080 * 16;
    vxbench::ReportAgainstCopy(state, double(out), best, CopyOf(out));
}
BENCHMARK(BM_Rgba8ToFloatDefault)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
