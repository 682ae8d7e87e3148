// Scalar twins of the float row mixes and the alpha fill, their selection
// and the mixes' dispatch slots.
#include "imaging/kernels/MixRowsFloat.h"

#include <algorithm>
#include <cmath>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/SimdDispatch.h"

// Mixes float RGBA rows by a per-pixel factor and finds the build that does it on the running
// processor. SelectMixRowsFloat turns a mode pair and a feature set into a function; the slots tie
// that choice to one pair each, and VxMixRowsFloat jumps to the slot of the requested pair. The
// scalar form computes the same operation without any dispatch. Each of these entry points clamps
// both modes to 2 itself, which keeps the 3 x 3 tables in bounds.
VX_NAMESPACE_BEGIN

namespace {

// The builds' order of products (-ffp-contract=off keeps them apart).
f32 MixFactor(u32 alphaMode, u32 maskMode, f32 k, f32 a, f32 w) {
    // Float products round after each step, so regrouping a product here can change the last bit
    // and end the match with the vector builds.
    if (alphaMode == 0) return maskMode == 0 ? k : k * (maskMode == 1 ? w : 1.0f - w);
    if (maskMode == 0) return k * (alphaMode == 1 ? a : 1.0f - a);
    if (alphaMode == 1) return maskMode == 1 ? (k * a) * w : ((1.0f - w) * k) * a;
    // Example with alpha mode 2, mask mode 1, k = 0.5, a = 0.5, w = 0.25: ((1 - 0.5) x 0.5) x 0.25
    // = 0.0625.
    return maskMode == 1 ? ((1.0f - a) * k) * w : ((1.0f - w) * k) * (1.0f - a);
}

}  // namespace

void VxMixRowsFloat_Ref(u32 alphaMode, u32 maskMode, bool fused, f32* out, const f32* src, const f32* mask, u32 count, const f32* amount) {
    alphaMode = std::min(alphaMode, 2u);
    maskMode = std::min(maskMode, 2u);
    // k is read once, before any pixel is written, so one value serves the whole row.
    const f32 k = *amount;
    for (u64 i = 0; i < count; ++i) {
        f32* d = out + 4 * i;
        const f32* s = src + 4 * i;
        // mask is indexed only in a non-zero mask mode, which is what lets it be null in mode 0.
        // The source alpha is read in every mode, even where the factor ignores it.
        const f32 m = MixFactor(alphaMode, maskMode, k, s[3], maskMode != 0 ? mask[i] : 0.0f);
        // Stopping at channel 2 leaves the output alpha as it was. Example: d = 0.75, s = 0.25, m
        // = 0.5 gives 0.5 x 0.5 + 0.25 = 0.5.
        for (u32 c = 0; c < 3; ++c) {
            const f32 x = d[c] - s[c];
            d[c] = fused ? std::fmaf(x, m, s[c]) : x * m + s[c];
        }
    }
}

VxMixRowsFloatFn SelectMixRowsFloat(u32 alphaMode, u32 maskMode, const CVxCPUInfo& cpu) {
    static constexpr VxMixRowsFloatFn kSSE2[3][3] = {{VxMixRowsFloatA0M0_SSE2, VxMixRowsFloatA0M1_SSE2, VxMixRowsFloatA0M2_SSE2},
                                                     {VxMixRowsFloatA1M0_SSE2, VxMixRowsFloatA1M1_SSE2, VxMixRowsFloatA1M2_SSE2},
                                                     {VxMixRowsFloatA2M0_SSE2, VxMixRowsFloatA2M1_SSE2, VxMixRowsFloatA2M2_SSE2}};
    static constexpr VxMixRowsFloatFn kSSE41[3][3] = {{VxMixRowsFloatA0M0_SSE41, VxMixRowsFloatA0M1_SSE41, VxMixRowsFloatA0M2_SSE41},
                                                      {VxMixRowsFloatA1M0_SSE41, VxMixRowsFloatA1M1_SSE41, VxMixRowsFloatA1M2_SSE41},
                                                      {VxMixRowsFloatA2M0_SSE41, VxMixRowsFloatA2M1_SSE41, VxMixRowsFloatA2M2_SSE41}};
    // The null entries mark mode pairs without an AVX build; the selection below must test an
    // entry before returning it.
    static constexpr VxMixRowsFloatFn kAVX[3][3] = {{VxMixRowsFloatA0M0_AVX, VxMixRowsFloatA0M1_AVX, VxMixRowsFloatA0M2_AVX},
                                                    {VxMixRowsFloatA1M0_AVX, nullptr, nullptr},
                                                    {VxMixRowsFloatA2M0_AVX, nullptr, nullptr}};
    static constexpr VxMixRowsFloatFn kFMA[3][3] = {{VxMixRowsFloatA0M0_FMA, VxMixRowsFloatA0M1_FMA, VxMixRowsFloatA0M2_FMA},
                                                    {VxMixRowsFloatA1M0_FMA, VxMixRowsFloatA1M1_FMA, VxMixRowsFloatA1M2_FMA},
                                                    {VxMixRowsFloatA2M0_FMA, VxMixRowsFloatA2M1_FMA, VxMixRowsFloatA2M2_FMA}};
    const u32 a = std::min(alphaMode, 2u), m = std::min(maskMode, 2u);
    // AVX gates both 8-pixel tables: the FMA bit alone does not admit a fused build.
    const bool avx = cpu.Has(eVxAVX);
    // The alpha-free masked mixes take their fused build only with AVX2.
    const bool fused = avx && cpu.Has(eVxFMA) && (a != 0 || m == 0 || cpu.Has(eVxAVX2));
    // Example: with AVX and FMA but no AVX2, modes (0, 1) skip this table and get the AVX build,
    // while modes (1, 1) still get the fused one.
    if (fused) return kFMA[a][m];
    // A null entry falls through to the 128-bit tables, so modes (2, 2) with AVX but no FMA end at
    // SSE4.1 or SSE2.
    if (avx && kAVX[a][m]) return kAVX[a][m];
    // SSE2 is taken without a test as the floor; both of these tables are full, so the result is
    // never null.
    return cpu.Has(eVxSSE41) ? kSSE41[a][m] : kSSE2[a][m];
}

namespace {

// Fixes the mode pair at compile time, leaving a selector that depends on the feature set alone,
// as the slots below take it.
template <u32 A, u32 M>
VxMixRowsFloatFn SelectFor(const CVxCPUInfo& cpu) {
    return SelectMixRowsFloat(A, M, cpu);
}

// Each pair needs its own slot: a slot keeps one resolved function, and the right function differs
// from pair to pair.
VX_SIMD_DISPATCH_SLOT(s_mixA0M0, VxMixRowsFloatFn, (&SelectFor<0, 0>));
VX_SIMD_DISPATCH_SLOT(s_mixA0M1, VxMixRowsFloatFn, (&SelectFor<0, 1>));
VX_SIMD_DISPATCH_SLOT(s_mixA0M2, VxMixRowsFloatFn, (&SelectFor<0, 2>));
VX_SIMD_DISPATCH_SLOT(s_mixA1M0, VxMixRowsFloatFn, (&SelectFor<1, 0>));
VX_SIMD_DISPATCH_SLOT(s_mixA1M1, VxMixRowsFloatFn, (&SelectFor<1, 1>));
VX_SIMD_DISPATCH_SLOT(s_mixA1M2, VxMixRowsFloatFn, (&SelectFor<1, 2>));
VX_SIMD_DISPATCH_SLOT(s_mixA2M0, VxMixRowsFloatFn, (&SelectFor<2, 0>));
VX_SIMD_DISPATCH_SLOT(s_mixA2M1, VxMixRowsFloatFn, (&SelectFor<2, 1>));
VX_SIMD_DISPATCH_SLOT(s_mixA2M2, VxMixRowsFloatFn, (&SelectFor<2, 2>));

}  // namespace

void VxMixRowsFloat(u32 alphaMode, u32 maskMode, f32* out, const f32* src, const f32* mask, u32 count, const f32* amount) {
    // After clamping, the index 3 x alpha mode + mask mode runs from 0 to 8, so default stands for
    // 8 alone. Example: alpha mode 2 and mask mode 1 give 7, the A2M1 slot.
    switch (3 * std::min(alphaMode, 2u) + std::min(maskMode, 2u)) {
        case 0:
            return s_mixA0M0(out, src, mask, count, amount);
        case 1:
            return s_mixA0M1(out, src, mask, count, amount);
        case 2:
            return s_mixA0M2(out, src, mask, count, amount);
        case 3:
            return s_mixA1M0(out, src, mask, count, amount);
        case 4:
            return s_mixA1M1(out, src, mask, count, amount);
        case 5:
            return s_mixA1M2(out, src, mask, count, amount);
        case 6:
            return s_mixA2M0(out, src, mask, count, amount);
        case 7:
            return s_mixA2M1(out, src, mask, count, amount);
        default:
            return s_mixA2M2(out, src, mask, count, amount);
    }
}

void VxFillAlphaOne128_Ref(f32* out, u32 count) {
    // The index is 64-bit, so 4 x i does not wrap for large counts; a count of 0 writes nothing.
    for (u64 i = 0; i < count; ++i) out[4 * i + 3] = 1.0f;
}

VxFillAlphaOne128Fn SelectFillAlphaOne128(const CVxCPUInfo& cpu) {
    return cpu.Has(eVxAVX) ? VxFillAlphaOne128_AVX : VxFillAlphaOne128_SSE2;
}

VX_NAMESPACE_END
