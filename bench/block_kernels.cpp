// Block kernel throughput: the copies against memcpy, the byte swaps
// against a plain loop, each timed alternately with its baseline over the
// same bytes ("ratio" = baseline time / kernel time; 1.0 = as fast). Sizes
// below 1 MiB run several calls per timed stretch. VxCopyMemory is the
// call-site form (through its dispatch slot) at the sizes where selecting
// per call showed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "BenchSupport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/BlockKernels.h"

namespace {

// Measures block copy and byte swap kernels on pairs of 64-byte-aligned buffers that are filled
// before timing starts. The registered functions are thin wrappers that pass a kernel, the
// processor feature it needs and its variant to Copy or Swap. These check the feature first, then
// allocate Buffers, take the call count from CallsFor and hand baseline and kernel to
// TimeAlternately, baseline first. The capacity is a multiple of 64, as aligned_alloc wants, and
// at least 64 bytes above the requested size: 64 becomes 128, so a copy starting 13 bytes in still
// ends at 77.
struct Buffers {
    explicit Buffers(size_t n) : size(n) {
        const size_t cap = (n + 64 + 63) / 64 * 64;
        src = static_cast<u8*>(std::aligned_alloc(64, cap));
        dst = static_cast<u8*>(std::aligned_alloc(64, cap));
        std::memset(src, 0x5A, cap);
        std::memset(dst, 0, cap);
    }
    ~Buffers() {
        std::free(src);
        std::free(dst);
    }
    size_t size;
    u8* src;
    u8* dst;
};

// Asked before a kernel is called by address, since running an instruction the processor lacks
// would end the whole benchmark process.
bool CanRun(EVxCPUFeature f) { return CVxCPUInfo::Get().PrerequisitesDetected(f); }

// Calls per timed stretch: about 1 MiB of bytes.
u64 CallsFor(size_t n) { return n >= (1u << 20) ? 1 : (size_t(1) << 20) / (n ? n : 1); }

// The misaligned runs put the source 13 and the destination 3 bytes past a
// cache line, so that neither the head nor the string moves start aligned.
void Copy(benchmark::State& state, VxCopyMemoryFn copy, EVxCPUFeature needs, bool misaligned = false) {
    // Returns before any buffer is allocated; the run is then reported as skipped and the
    // remaining ones go on.
    if (!CanRun(needs)) {
        state.SkipWithError("processor lacks the build's instruction set");
        return;
    }
    const size_t n = static_cast<size_t>(state.range(0));
    Buffers b(n);
    // Both lambdas use these same shifted pointers, so memcpy faces the same misalignment as the
    // kernel and the ratio compares like with like.
    u8* const dst = b.dst + (misaligned ? 3 : 0);
    const u8* const src = b.src + (misaligned ? 13 : 0);
    const u64 calls = CallsFor(n);
    vxbench::TimeAlternately(
        state, [&] { std::memcpy(dst, src, n); }, [&] { copy(dst, src, n); }, calls);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * calls) * static_cast<int64_t>(n));
}

// Needs no CanRun check because it names no particular kernel. The timed lambda calls VxCopyMemory
// itself, so the cost of reaching the kernel counts, which matters most at 64 bytes, where a
// stretch holds 16384 calls.
void CopyCallSite(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    Buffers b(n);
    const u64 calls = CallsFor(n);
    vxbench::TimeAlternately(
        state, [&] { std::memcpy(b.dst, b.src, n); }, [&] { VxCopyMemory(b.dst, b.src, n); }, calls);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * calls) * static_cast<int64_t>(n));
}

void CopySSE(benchmark::State& s) { Copy(s, &VxCopyMemory_SSE, eVxSSE2); }
void CopyAVX(benchmark::State& s) { Copy(s, &VxCopyMemory_AVX, eVxAVX); }
void CopySSEMisaligned(benchmark::State& s) { Copy(s, &VxCopyMemory_SSE, eVxSSE2, true); }
void CopyAVXMisaligned(benchmark::State& s) { Copy(s, &VxCopyMemory_AVX, eVxAVX, true); }

// Loads and stores go through memcpy, so neither pointer has to be aligned. A trailing odd byte is
// left unwritten: with n = 7 the loop handles offsets 0, 2 and 4 and stops.
void PlainSwap16(u8* d, const u8* s, size_t n) {
    for (size_t i = 0; i + 2 <= n; i += 2) {
        u16 w;
        std::memcpy(&w, s + i, 2);
        w = __builtin_bswap16(w);
        std::memcpy(d + i, &w, 2);
    }
}

void PlainSwap32(u8* d, const u8* s, size_t n) {
    for (size_t i = 0; i + 4 <= n; i += 4) {
        u32 w;
        std::memcpy(&w, s + i, 4);
        w = __builtin_bswap32(w);
        std::memcpy(d + i, &w, 4);
    }
}

// The fn, mask and sixteen arguments must describe the same swap, because sixteen alone picks the
// baseline loop and the outputs are not compared.
void Swap(benchmark::State& state, VxByteSwapFn fn, EVxCPUFeature needs, const u8* mask, bool sixteen) {
    if (!CanRun(needs)) {
        state.SkipWithError("processor lacks the build's instruction set");
        return;
    }
    // Rounds down to whole 64-byte blocks, so baseline and kernel cover the same bytes. The kernel
    // gets its length as n / 4, a count of 32-bit words even for 16-bit swaps: 1024 bytes are
    // passed as 256.
    const size_t n = static_cast<size_t>(state.range(0)) / 64 * 64;
    Buffers b(n);
    const u64 calls = CallsFor(n);
    vxbench::TimeAlternately(
        state, [&] { sixteen ? PlainSwap16(b.dst, b.src, n) : PlainSwap32(b.dst, b.src, n); }, [&] { fn(b.dst, b.src, n / 4, mask); },
        calls);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * calls) * static_cast<int64_t>(n));
}

void Shuffle16SSSE3(benchmark::State& s) { Swap(s, &VxShuffleBytes_SSSE3, eVxSSSE3, kVxSwapMask16, true); }
void Shuffle16AVX2(benchmark::State& s) { Swap(s, &VxShuffleBytes_AVX2, eVxAVX2, kVxSwapMask16, true); }
void Swap16SSE2(benchmark::State& s) { Swap(s, &VxSwapBytes16_SSE2, eVxSSE2, kVxSwapMask16, true); }
void Shuffle32SSSE3(benchmark::State& s) { Swap(s, &VxShuffleBytes_SSSE3, eVxSSSE3, kVxSwapMask32, false); }
void Shuffle32AVX2(benchmark::State& s) { Swap(s, &VxShuffleBytes_AVX2, eVxAVX2, kVxSwapMask32, false); }
void Swap32SSE2(benchmark::State& s) { Swap(s, &VxSwapBytes32_SSE2, eVxSSE2, kVxSwapMask32, false); }
// Shares the SSE2 check with Swap32SSE2, so both are skipped together.
void Swap32Scalar(benchmark::State& s) { Swap(s, &VxSwapBytes32_Scalar, eVxSSE2, kVxSwapMask32, false); }

// Gives vxbench::Alternated, whose result is chained on, the void form that Apply takes.
void Alternated(benchmark::internal::Benchmark* b) { vxbench::Alternated(b)->Unit(benchmark::kMicrosecond); }

}  // namespace

BENCHMARK(CopyCallSite)->Arg(64)->Arg(256)->Arg(4096)->Apply(Alternated);
// Sizes grow fourfold from 64 bytes to 64 MiB; from 1 MiB up a stretch is a single call.
BENCHMARK(CopySSE)->RangeMultiplier(4)->Range(64, 64 << 20)->Apply(Alternated);
BENCHMARK(CopyAVX)->RangeMultiplier(4)->Range(64, 64 << 20)->Apply(Alternated);
BENCHMARK(CopySSEMisaligned)->RangeMultiplier(4)->Range(64, 64 << 20)->Apply(Alternated);
BENCHMARK(CopyAVXMisaligned)->RangeMultiplier(4)->Range(64, 64 << 20)->Apply(Alternated);
BENCHMARK(Shuffle16SSSE3)->RangeMultiplier(16)->Range(1 << 10, 16 << 20)->Apply(Alternated);
BENCHMARK(Shuffle16AVX2)->RangeMultiplier(16)->Range(1 << 10, 16 << 20)->Apply(Alternated);
BENCHMARK(Swap16SSE2)->RangeMultiplier(16)->Range(1 << 10, 16 << 20)->Apply(Alternated);
BENCHMARK(Shuffle32SSSE3)->RangeMultiplier(16)->Range(1 << 10, 16 << 20)->Apply(Alternated);
BENCHMARK(Shuffle32AVX2)->RangeMultiplier(16)->Range(1 << 10, 16 << 20)->Apply(Alternated);
BENCHMARK(Swap32SSE2)->RangeMultiplier(16)->Range(1 << 10, 16 << 20)->Apply(Alternated);
BENCHMARK(Swap32Scalar)->RangeMultiplier(16)->Range(1 << 10, 16 << 20)->Apply(Alternated);

VX_BENCH_MAIN();
