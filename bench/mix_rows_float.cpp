// Float row mixing speed: every build on one row of 4096 RGBA float pixels
// (held in the caches) and the plain, both-modes and selected builds over
// a 4096x1080 frame row by row (larger than the last-level cache), each
// timed alternately with a plain copy of the output row bytes ("ratio" =
// copy time / mix time; 1.0 = as fast as the copy). The copy also puts
// fresh output colours back, so the repeated mixes never reach denormals.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/MixRowsFloat.h"

namespace {

constexpr u32 kWidth = 4096;
constexpr u32 kFrameRows = 1080;
// Four floats of 4 bytes for each pixel: 65,536 bytes a row, so one colour buffer of the full
// frame takes about 70.8 MB.
constexpr size_t kRowBytes = size_t(16) * kWidth;

// Owns the four buffers, freed in the destructor; a copy of the struct would free the same
// pointers twice. fresh keeps the starting colours, out is overwritten by the mixes, and src and
// mask are inputs.
struct SRows {
    explicit SRows(u32 rows)
        : n(rows),
          fresh(Alloc(kRowBytes * rows)),
          out(Alloc(kRowBytes * rows)),
          src(Alloc(kRowBytes * rows)),
          mask(Alloc(size_t(4) * kWidth * rows)) {
        const u64 pixels = u64(kWidth) * rows;
        for (u64 i = 0; i < pixels; ++i) {
            // t runs from 0 to just under 1 and repeats after 977 pixels. As 4096 is no multiple
            // of 977, rows start at different phases: row 1 begins at 188 / 977.
            const f32 t = f32(i % 977) / 977.0f;
            for (u32 c = 0; c < 3; ++c) {
                fresh[4 * i + c] = t + 0.25f * c;
                src[4 * i + c] = 1.0f - t + 0.1f * c;
            }
            // Factors stay near 0.5, so eight mixes in a row keep normal numbers.
            fresh[4 * i + 3] = 1.0f;
            // Source alpha rises from 0.45 towards 0.55 while the mask falls from 0.55 towards
            // 0.45.
            src[4 * i + 3] = 0.45f + 0.1f * t;
            mask[i] = 0.55f - 0.1f * t;
        }
        std::memcpy(out, fresh, kRowBytes * rows);
    }
    ~SRows() {
        std::free(fresh);
        std::free(out);
        std::free(src);
        std::free(mask);
    }
    // aligned_alloc wants a size that is a multiple of the alignment, so the bytes are rounded up
    // to 64: 100 becomes 128, and 65,536 stays as it is. The memory is released with std::free.
    static f32* Alloc(size_t bytes) { return static_cast<f32*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64)); }
    u32 n;
    f32 *fresh, *out, *src, *mask;
};

struct SBuild {
    std::string name;
    VxMixRowsFloatFn fn;  // null: through the selecting slot
    u32 alphaMode, maskMode;
    std::vector<EVxCPUFeature> needs;
};

// An empty list passes, which is how the selected builds run on any processor.
bool CanRun(const std::vector<EVxCPUFeature>& needs) {
    for (EVxCPUFeature f : needs)
        if (!CVxCPUInfo::Get().PrerequisitesDetected(f)) return false;
    return true;
}

void Mix(const SBuild& b, f32* out, const f32* src, const f32* mask, u32 count, const f32* k) {
    // A direct pointer already stands for one pair of modes, so alphaMode and maskMode affect the
    // call only when fn is null.
    if (b.fn)
        b.fn(out, src, mask, count, k);
    else
        VxMixRowsFloat(b.alphaMode, b.maskMode, out, src, mask, count, k);
}

void Run(benchmark::State& state, const SBuild& b, u32 rows, u64 calls) {
    // Tested before the buffers are allocated and before any build is called, as an unsupported
    // instruction would end the whole program.
    if (!CanRun(b.needs)) {
        state.SkipWithError("processor lacks the build's instruction set");
        return;
    }
    SRows r(rows);
    const f32 k = 1.0f;
    vxbench::TimeAlternately(
        state,
        [&] {
            // Copies row by row like the mix below, so both sides of the ratio walk the output in
            // the same order.
            for (u32 y = 0; y < rows; ++y) std::memcpy(r.out + size_t(y) * 4 * kWidth, r.fresh + size_t(y) * 4 * kWidth, kRowBytes);
        },
        [&] {
            for (u32 y = 0; y < rows; ++y) {
                // p counts pixels: colour offsets are 4 * p floats, mask offsets p. Row 2 has p =
                // 8192 and starts at float 32,768 of out and src.
                const size_t p = size_t(y) * kWidth;
                Mix(b, r.out + 4 * p, r.src + 4 * p, r.mask + p, kWidth, &k);
            }
        },
        calls);
    // Counts output bytes alone, not the source or mask read: 8 calls on one row give 524,288
    // bytes per iteration.
    state.SetBytesProcessed(int64_t(state.iterations() * calls) * int64_t(kRowBytes) * rows);
}

std::vector<SBuild> Builds() {
    std::vector<SBuild> v;
    struct SIsa {
        const char* name;
        std::vector<EVxCPUFeature> needs;
        VxMixRowsFloatFn fns[3][3];
    };
    // Rows of each table are alpha modes and columns mask modes, matching the AxMy in the function
    // names. A null entry marks a pair without a build for that set and is passed over below, so
    // AVX adds 5 builds and the other sets 9 each.
    const SIsa isas[] = {
        {"SSE2",
         {eVxSSE2},
         {{VxMixRowsFloatA0M0_SSE2, VxMixRowsFloatA0M1_SSE2, VxMixRowsFloatA0M2_SSE2},
          {VxMixRowsFloatA1M0_SSE2, VxMixRowsFloatA1M1_SSE2, VxMixRowsFloatA1M2_SSE2},
          {VxMixRowsFloatA2M0_SSE2, VxMixRowsFloatA2M1_SSE2, VxMixRowsFloatA2M2_SSE2}}},
        {"SSE41",
         {eVxSSE41},
         {{VxMixRowsFloatA0M0_SSE41, VxMixRowsFloatA0M1_SSE41, VxMixRowsFloatA0M2_SSE41},
          {VxMixRowsFloatA1M0_SSE41, VxMixRowsFloatA1M1_SSE41, VxMixRowsFloatA1M2_SSE41},
          {VxMixRowsFloatA2M0_SSE41, VxMixRowsFloatA2M1_SSE41, VxMixRowsFloatA2M2_SSE41}}},
        {"AVX",
         {eVxAVX},
         {{VxMixRowsFloatA0M0_AVX, VxMixRowsFloatA0M1_AVX, VxMixRowsFloatA0M2_AVX},
          {VxMixRowsFloatA1M0_AVX, nullptr, nullptr},
          {VxMixRowsFloatA2M0_AVX, nullptr, nullptr}}},
        {"FMA",
         {eVxAVX, eVxFMA},
         {{VxMixRowsFloatA0M0_FMA, VxMixRowsFloatA0M1_FMA, VxMixRowsFloatA0M2_FMA},
          {VxMixRowsFloatA1M0_FMA, VxMixRowsFloatA1M1_FMA, VxMixRowsFloatA1M2_FMA},
          {VxMixRowsFloatA2M0_FMA, VxMixRowsFloatA2M1_FMA, VxMixRowsFloatA2M2_FMA}}},
    };
    for (const SIsa& isa : isas)
        for (u32 a = 0; a < 3; ++a)
            for (u32 m = 0; m < 3; ++m)
                if (isa.fns[a][m])
                    v.push_back({"A" + std::to_string(a) + "M" + std::to_string(m) + "_" + isa.name, isa.fns[a][m], a, m, isa.needs});
    // The nine selected builds carry a null function and no requirements, which sends them through
    // VxMixRowsFloat. With the 32 direct ones the list has 41 entries.
    for (u32 a = 0; a < 3; ++a)
        for (u32 m = 0; m < 3; ++m) v.push_back({"A" + std::to_string(a) + "M" + std::to_string(m) + "_Selected", nullptr, a, m, {}});
    return v;
}

void Alternated(benchmark::internal::Benchmark* b) { vxbench::Alternated(b)->Unit(benchmark::kMicrosecond); }

// The constant exists for its initialiser, which registers the benchmarks during static
// initialisation, before main runs them. The lambdas capture b by value because the list from
// Builds is gone once the loop ends.
const int kRegistered = [] {
    for (const SBuild& b : Builds()) {
        // Eight calls per timed stretch: one row takes microseconds.
        Alternated(benchmark::RegisterBenchmark(("MixRow4096/" + b.name).c_str(), [b](benchmark::State& s) { Run(s, b, 1, 8); }));
        const bool frame =
            b.name.find("_Selected") != std::string::npos || (b.alphaMode == 0 && b.maskMode == 0) || (b.alphaMode == 2 && b.maskMode == 2);
        // Sixteen builds also get the frame run: the nine selected ones, A0M0 of all four sets,
        // and A2M2 of the three sets that have it. One call per stretch is enough there, as it
        // already covers 1080 rows.
        if (frame)
            Alternated(benchmark::RegisterBenchmark(("MixFrame4096x1080/" + b.name).c_str(),
                                                    [b](benchmark::State& s) { Run(s, b, kFrameRows, 1); }));
    }
    return 0;
}();

}  // namespace

VX_BENCH_MAIN()
