// Resize row kernels: every build of the resample, blend, 2:1 and 1:2
// families in GB/s (bytes read plus bytes written) on one row of 4096
// source pixels (cache-resident, as the resize's rows are), with
// "vs_scalar", the scalar twin's time over the build's on the same data
// (above 1 = faster). Resampling goes 4096 -> 1920 pixels, the ratio of
// the resize benchmark; a two-row build counts the bytes of both rows. A
// build this processor cannot run is skipped with "processor lacks the
// build's instruction set".
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchSupport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/kernels/Resize.h"

namespace {

enum Family : u32 { kNearest, kLinear, kLinearFloat, kBlend, kHalve, kDouble };

struct SBuild {
    const char* name;
    PFVxOpKernel fn;
    EVxCPUFeature need, need2;
    Family family;
    u32 format;    // resize format; for blends the sample bytes
    u32 layout;    // resample block layout; for blends the float form
    u32 rows = 1;  // two: in and out point to two row pointers
};

#define VX_N(isa, f, l)                                                                         \
    {"Nearest8_" #isa, VxResampleNearest8_##isa, f, f, kNearest, eVxResize8, l},                \
        {"Nearest16_" #isa, VxResampleNearest16_##isa, f, f, kNearest, eVxResize16, l},         \
        {"Nearest8x4_" #isa, VxResampleNearest8x4_##isa, f, f, kNearest, eVxResize8x4, l},      \
        {"Nearest16x4_" #isa, VxResampleNearest16x4_##isa, f, f, kNearest, eVxResize16x4, l}, { \
        "NearestF32x4_" #isa, VxResampleNearestF32x4_##isa, f, f, kNearest, eVxResizeF32x4, l   \
    }
#define VX_L(isa, f, l)                                                                   \
    {"Linear8_" #isa, VxResampleLinear8_##isa, f, f, kLinear, eVxResize8, l},             \
        {"Linear16_" #isa, VxResampleLinear16_##isa, f, f, kLinear, eVxResize16, l},      \
        {"Linear8x4_" #isa, VxResampleLinear8x4_##isa, f, f, kLinear, eVxResize8x4, l}, { \
        "Linear16x4_" #isa, VxResampleLinear16x4_##isa, f, f, kLinear, eVxResize16x4, l   \
    }
#define VX_B(isa, f)                                                                            \
    {"BlendHalf8_" #isa, VxBlendRowsHalf8_##isa, f, f, kBlend, 1, 32767},                       \
        {"BlendHalf16_" #isa, VxBlendRowsHalf16_##isa, f, f, kBlend, 2, 32767},                 \
        {"BlendThreeQuarter8_" #isa, VxBlendRowsThreeQuarter8_##isa, f, f, kBlend, 1, 49151},   \
        {"BlendThreeQuarter16_" #isa, VxBlendRowsThreeQuarter16_##isa, f, f, kBlend, 2, 49151}, \
        {"Blend8_" #isa, VxBlendRows8_##isa, f, f, kBlend, 1, 40000}, {                         \
        "Blend16_" #isa, VxBlendRows16_##isa, f, f, kBlend, 2, 40000                            \
    }
#define VX_HD(isa, f)                                                                  \
    {"Halve8_" #isa, VxHalveWidth8_##isa, f, f, kHalve, eVxResize8, 0},                \
        {"Halve16_" #isa, VxHalveWidth16_##isa, f, f, kHalve, eVxResize16, 0},         \
        {"Halve8x4_" #isa, VxHalveWidth8x4_##isa, f, f, kHalve, eVxResize8x4, 0},      \
        {"Halve16x4_" #isa, VxHalveWidth16x4_##isa, f, f, kHalve, eVxResize16x4, 0},   \
        {"Double8_" #isa, VxDoubleWidth8_##isa, f, f, kDouble, eVxResize8, 0},         \
        {"Double16_" #isa, VxDoubleWidth16_##isa, f, f, kDouble, eVxResize16, 0},      \
        {"Double8x4_" #isa, VxDoubleWidth8x4_##isa, f, f, kDouble, eVxResize8x4, 0}, { \
        "Double16x4_" #isa, VxDoubleWidth16x4_##isa, f, f, kDouble, eVxResize16x4, 0   \
    }

const SBuild kBuilds[] = {
    VX_N(SSE2, eVxSSE2, eVxResampleNearestSigned),
    VX_N(SSE41, eVxSSE41, eVxResampleNearest),
    VX_N(AVX2, eVxAVX2, eVxResampleNearest),
    {"Nearest8x4_AVX512", VxResampleNearest8x4_AVX512, eVxAVX512F, eVxAVX512F, kNearest, eVxResize8x4, eVxResampleNearest},
    VX_L(SSE2, eVxSSE2, eVxResampleLinear4Signed),
    VX_L(SSE41, eVxSSE41, eVxResampleLinear4),
    VX_L(AVX2, eVxAVX2, eVxResampleLinear8),
    {"Linear8x4Rows2_AVX2", VxResampleLinear8x4Rows2_AVX2, eVxAVX2, eVxAVX2, kLinear, eVxResize8x4, eVxResampleLinear8, 2},
    {"LinearF32x4_SSE2", VxResampleLinearF32x4_SSE2, eVxSSE2, eVxSSE2, kLinearFloat, eVxResizeF32x4, eVxResampleFloat4},
    {"LinearF32x4_SSE41", VxResampleLinearF32x4_SSE41, eVxSSE41, eVxSSE41, kLinearFloat, eVxResizeF32x4, eVxResampleFloat4},
    {"LinearF32x4_AVX2", VxResampleLinearF32x4_AVX2, eVxAVX2, eVxFMA, kLinearFloat, eVxResizeF32x4, eVxResampleFloat8},
    VX_B(SSE2, eVxSSE2),
    VX_B(AVX2, eVxAVX2),
    VX_B(AVX512BW, eVxAVX512BW),
    {"Blend16_SSE41", VxBlendRows16_SSE41, eVxSSE41, eVxSSE41, kBlend, 2, 40000},
    {"BlendHalfF32_SSE2", VxBlendRowsHalfF32_SSE2, eVxSSE2, eVxSSE2, kBlend, 4, 32767},
    {"BlendHalfF32_AVX", VxBlendRowsHalfF32_AVX, eVxAVX, eVxAVX, kBlend, 4, 32767},
    {"BlendHalfF32_AVX512", VxBlendRowsHalfF32_AVX512, eVxAVX512F, eVxAVX512F, kBlend, 4, 32767},
    {"BlendThreeQuarterF32_SSE2", VxBlendRowsThreeQuarterF32_SSE2, eVxSSE2, eVxSSE2, kBlend, 4, 49151},
    {"BlendF32_SSE2", VxBlendRowsF32_SSE2, eVxSSE2, eVxSSE2, kBlend, 4, 40000},
    {"BlendF32_AVX", VxBlendRowsF32_AVX, eVxAVX, eVxAVX, kBlend, 4, 40000},
    {"BlendF32_FMA", VxBlendRowsF32_FMA, eVxFMA, eVxFMA, kBlend, 4, 40000},
    {"BlendF32_AVX512", VxBlendRowsF32_AVX512, eVxAVX512F, eVxAVX512F, kBlend, 4, 40000},
    VX_HD(SSE2, eVxSSE2),
    VX_HD(AVX2, eVxAVX2),
    {"HalveF32_SSE2", VxHalveWidthF32_SSE2, eVxSSE2, eVxSSE2, kHalve, eVxResizeF32, 0},
    {"HalveF32x4_SSE2", VxHalveWidthF32x4_SSE2, eVxSSE2, eVxSSE2, kHalve, eVxResizeF32x4, 0},
    {"HalveF32_AVX", VxHalveWidthF32_AVX, eVxAVX, eVxAVX, kHalve, eVxResizeF32, 0},
    {"HalveF32x4_AVX", VxHalveWidthF32x4_AVX, eVxAVX, eVxAVX, kHalve, eVxResizeF32x4, 0},
    {"DoubleF32_SSE2", VxDoubleWidthF32_SSE2, eVxSSE2, eVxSSE2, kDouble, eVxResizeF32, 0},
    {"DoubleF32x4_SSE2", VxDoubleWidthF32x4_SSE2, eVxSSE2, eVxSSE2, kDouble, eVxResizeF32x4, 0},
    {"DoubleF32_AVX", VxDoubleWidthF32_AVX, eVxAVX, eVxAVX, kDouble, eVxResizeF32, 0},
    {"DoubleF32x4_AVX", VxDoubleWidthF32x4_AVX, eVxAVX, eVxAVX, kDouble, eVxResizeF32x4, 0},
};

constexpr u32 kSourcePixels = 4096, kTargetPixels = 1920;

struct SRows {
    explicit SRows(u64 bytes) : n(bytes) {
        for (u8*& p : row) {
            p = static_cast<u8*>(Tintora::AlignedAlloc(bytes));
            for (u64 i = 0; i < bytes; ++i) p[i] = u8(i * 29 + (i >> 7));
        }
        // Float rows get ordinary values.
        f32* f = reinterpret_cast<f32*>(row[0]);
        f32* g = reinterpret_cast<f32*>(row[1]);
        for (u64 i = 0; i < bytes / 4; ++i) f[i] = f32(i % 997) * 0.001f, g[i] = f32(i % 431) * 0.002f;
    }
    ~SRows() {
        for (u8* p : row) Tintora::AlignedFree(p);
    }
    u64 n;
    u8* row[4] = {};
};

void BM_ResizeKernel(benchmark::State& state, const SBuild& b) {
    const CVxCPUInfo& cpu = CVxCPUInfo::Get();
    if (!cpu.Has(b.need) || !cpu.Has(b.need2)) {
        state.SkipWithError("processor lacks the build's instruction set");
        return;
    }
    const bool resample = b.family <= kLinearFloat;
    const u32 unit = b.family == kBlend ? b.format : VxResizeUnitBytes(b.format);
    // Source row bytes (whole 128-byte steps), output bytes and count.
    const u64 srcBytes = (u64(kSourcePixels) * unit + 127) / 128 * 128;
    u32 count;
    u64 read, written;
    if (resample) {
        const u64 outBytes = (u64(kTargetPixels) * unit + 127) / 128 * 128;
        count = u32(outBytes / 16);
        read = srcBytes, written = outBytes;
    } else if (b.family == kBlend) {
        count = u32(srcBytes / 16);
        read = 2 * srcBytes, written = srcBytes;
    } else {
        count = u32(srcBytes / 16);
        read = srcBytes, written = b.family == kHalve ? srcBytes / 2 : 2 * srcBytes;
    }
    SRows rows(4 * srcBytes + 256);
    alignas(64) u8 params[256] = {};
    const u32 step = u32(f64(kSourcePixels) / kTargetPixels * 4096.0), limit = kSourcePixels * 4096 - 2049;
    // The block in the layout the build reads (as the builder writes it).
    if (resample) VxResampleParams(ResampleLayoutOf(b.fn, b.family != kNearest), step / 2, step, limit, params);
    if (b.family == kBlend) {
        const u32 w = b.layout;
        for (u32 i = 0; i < 4; ++i) {
            const u32 w16 = w;
            const f32 f = w == 32767 ? 0.5f : w == 49151 ? 0.75f : f32(w) * 1.5259022e-5f;
            if (unit == 1)
                for (u32 k = 0; k < 2; ++k) {
                    const u16 w8 = u16(w >> 8);
                    std::memcpy(params + 4 * i + 2 * k, &w8, 2);
                }
            else if (unit == 2)
                std::memcpy(params + 4 * i, &w16, 4);
            else
                std::memcpy(params + 4 * i, &f, 4);
        }
    }
    if (b.family == kDouble) {
        const u32 last = u32(srcBytes / unit) - 1;
        std::memcpy(params, &last, 4);
    }
    const void* pair[2] = {rows.row[0], rows.row[1]};
    u8* outs[2] = {rows.row[2], rows.row[3]};
    const void* in = b.family == kBlend || b.rows == 2 ? static_cast<const void*>(pair) : rows.row[0];
    u8* out = rows.row[2];
    read *= b.rows, written *= b.rows;
    const auto build = [&] {
        b.fn(b.rows == 2 ? static_cast<void*>(outs) : out, in, count, params);
        benchmark::ClobberMemory();
    };
    const auto scalar = [&] {
        switch (b.family) {
            case kNearest:
                VxResampleNearest_Ref(out, in, count, unit, step / 2, step, limit);
                break;
            case kLinear:
                for (u32 r = 0; r < b.rows; ++r)
                    VxResampleLinear_Ref(outs[r], b.rows == 2 ? pair[r] : in, count, b.format, step / 2, step, limit);
                break;
            case kLinearFloat:
                VxResampleLinearF32_Ref(out, in, count, b.layout == eVxResampleFloat8 ? 8 : 4, b.need2 == eVxFMA, step / 2, step, limit);
                break;
            case kBlend:
                VxBlendRows_Ref(out, in, count, unit, b.layout, 0);
                break;
            case kHalve:
                VxHalveWidth_Ref(out, in, count, b.format);
                break;
            case kDouble:
                VxDoubleWidth_Ref(out, in, count, b.format, u32(srcBytes / unit) - 1);
                break;
        }
        benchmark::ClobberMemory();
    };
    const double scalarSeconds = vxbench::BestSeconds(scalar, 20);
    const double best = vxbench::BestIterationSeconds(state, build);
    state.counters["GB/s"] = double(read + written) / best / 1e9;
    state.counters["scalar_GB/s"] = double(read + written) / scalarSeconds / 1e9;
    state.counters["vs_scalar"] = scalarSeconds / best;
}
}  // namespace

int main(int argc, char** argv) {
    for (const SBuild& b : kBuilds) benchmark::RegisterBenchmark(b.name, BM_ResizeKernel, b)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
