// Memory import and export of an 8192x4320 frame on one thread: packed 10-bit
// (formats 13 and 14, four samples in five bytes), packed 12-bit (formats 10
// and 11, two samples in three bytes) and 10-bit word (format 31) import
// into a buffer of the memory's sample type, and the 10-bit word export
// (format 3, into aligned and misaligned memory). Throughput counts the
// caller memory's bytes; each is timed alternately with a plain copy of
// those same bytes (all beyond the last-level cache).
// Goal: "ratio" (copy time / conversion time) at least 0.5 for every
// format. (No side-by-side target: the other library it would compare with
// is not installed here.)
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"

namespace {

using FFB = CVxFastFrameBuffer;

// 8K: even the most tightly packed memory (1.25 bytes a pixel, 44 MB) is
// larger than the last-level cache.
constexpr u32 kWidth = 8192, kHeight = 4320;

struct SMemory {
    explicit SMemory(u64 n) : bytes(n), data(static_cast<u8*>(Tintora::AlignedAlloc(n))), copy(static_cast<u8*>(Tintora::AlignedAlloc(n))) {
        for (u64 i = 0; i < n; ++i) data[i] = u8(i * 29 + (i >> 11));
        std::memset(copy, 0, n);
    }
    ~SMemory() {
        Tintora::AlignedFree(data);
        Tintora::AlignedFree(copy);
    }
    u64 bytes;
    u8* data;
    u8* copy;
};

// state.range(0): memory format.
void BM_Import(benchmark::State& state) {
    const u32 format = u32(state.range(0));
    const bool words = format == 31;
    const u32 type = format == 10 || format == 11 ? kVxSampleU12 : kVxSampleU10;
    FFB fb(kWidth, kHeight, !words, type, words ? 1 : 15, words ? 1 : 33, false, false);
    fb.AllocatePlanes();
    const u64 row = FFB::SourceRowBytes(format, kWidth, 2, fb.m_uBytesPerPixel);
    SMemory mem(row * kHeight);
    FFB::CSourceMemory m;
    m.uFormat = format;
    m.pPointer = mem.data;
    m.uStride = u32(row);
    vxbench::TimeAlternately(
        state, [&] { std::memcpy(mem.copy, mem.data, mem.bytes); },
        [&] {
            if (!fb.ReadFromMemory(m)) state.SkipWithError("ReadFromMemory failed");
        });
    state.SetBytesProcessed(int64_t(mem.bytes) * state.iterations());
}
BENCHMARK(BM_Import)->ArgName("format")->Arg(13)->Arg(14)->Arg(10)->Arg(11)->Arg(31)->Apply([](benchmark::internal::Benchmark* b) {
    vxbench::Alternated(b);
});

// state.range(0): bytes the memory starts past a 64-byte boundary (16: what
// a plain heap block of that size gives).
void BM_ExportTenBitWords(benchmark::State& state) {
    FFB fb(kWidth, kHeight, false, kVxSampleU10, 1, 1, false, false);
    fb.AllocatePlanes();
    for (u64 i = 0; i < fb.m_uPlaneBytes / 2; ++i) reinterpret_cast<u16*>(fb.PlaneData(0))[i] = u16((i * 7) & 1023);
    const u32 offset = u32(state.range(0));
    SMemory mem(u64(kWidth) * 4 * kHeight + offset);
    mem.bytes -= offset;
    FFB::CTargetMemory t;
    t.uFormat = 3;
    t.pPointer = mem.data + offset;
    t.uStride = kWidth * 4;
    vxbench::TimeAlternately(
        state, [&] { std::memcpy(mem.copy, mem.data, mem.bytes); },
        [&] {
            if (!fb.WriteToMemory(t)) state.SkipWithError("WriteToMemory failed");
        });
    state.SetBytesProcessed(int64_t(mem.bytes) * state.iterations());
}
BENCHMARK(BM_ExportTenBitWords)->ArgName("offset")->Arg(0)->Arg(16)->Apply([](benchmark::internal::Benchmark* b) {
    vxbench::Alternated(b);
});

}  // namespace

VX_BENCH_MAIN();
