// Scalar twins, selection and dispatch slots of the 8-bit compositing kernels.
#include "imaging/kernels/Bgra8Composite.h"

#include <cmath>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ScalarLanes.h"
#include "imaging/kernels/SimdDispatch.h"

VX_NAMESPACE_BEGIN

namespace {

inline u8 Sat8(i32 v) { return u8(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Signed overflow is undefined in C++, so the sum and product go through u32, where they wrap.
// Large weights can reach this, since an out-of-range conversion yields INT_MIN.
inline i32 WrapAdd(i32 a, i32 b) { return i32(u32(a) + u32(b)); }
inline i32 WrapMul(i32 a, i32 b) { return i32(u32(a) * u32(b)); }

// Shifts and then clamps, while FinishInt clamps and then shifts. Both give the same byte for any
// sum: 70000 ends as 255 and -1 as 0. The float and integer forms therefore differ only in how x
// is weighted.
inline u8 FinishFloat(i32 sum) { return Sat8(sum >> 8); }
inline u8 FinishInt(i32 sum) {
    const i32 c = sum < 0 ? 0 : (sum > 65535 ? 65535 : sum);
    return u8(c >> 8);
}

// The + 1 lets full coverage reach 256, which the later shift by 8 turns into exactly one;
// coverage 0 still weighs 1 * scale. The four scale values repeat every four pixels.
inline f32 Weight(const u8* coverage, const f32* scale, u32 j) { return f32(i32(coverage[j]) + 1) * scale[j & 3]; }

// kind 0: lerp towards the source, 1: lerp to white, 2: add the weighted source.
template <int kKind, bool kFloat>
void MaskedRef(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src) {
    for (u32 j = 0; j < count; ++j) {
        const f32 f = Weight(coverage, scale, j);
        // The integer form drops the fraction of the weight before multiplying. With f = 50.5 and
        // a difference of 101 it gets 101 * 50 = 5050, where the float form truncates 5100.5 to
        // 5100.
        const i32 k = VxCvttPs2Dq(f);
        u8* d = dst + 4 * j;
        for (int c = 0; c < 4; ++c) {
            const i32 dv = d[c];
            // Kind 1 never reads src, which is why the white wrappers can pass null.
            const i32 sv = kKind == 1 ? 255 : src[4 * j + c];
            const i32 diff = kKind == 2 ? sv : sv - dv;
            const i32 x = kFloat ? VxCvttPs2Dq(f32(diff) * f) : WrapMul(diff, k);
            // Lerp from 100 towards 200 at weight 128: x = 12800, plus 25600 is 38400, and the
            // shift gives 150.
            const i32 sum = WrapAdd(x, dv * 256);
            d[c] = kFloat ? FinishFloat(sum) : FinishInt(sum);
        }
        // The loop has blended byte 3 as well; this overwrites it, so the result is opaque
        // whatever the source alpha was.
        d[3] = 255;
    }
}

inline void OverPixel(u8* d, const u8* s) {
    // Taken before the writes below. Alpha 255 gives 1, which shifts every destination byte down
    // to 0, and alpha 0 gives 256, which keeps it whole.
    const u32 f = 256u - s[3];
    for (int c = 0; c < 4; ++c) {
        const u32 v = (d[c] * f) >> 8;
        // The addition wraps to a byte, so the source must be premultiplied: with s no greater
        // than its alpha the sum stays within 255. Otherwise 200 + 100 would come out as 44.
        d[c] = u8((v > 255 ? 255 : v) + s[c]);
    }
}

// w = 256 is full weight. Example with w = 128, alpha 255, s = 255, d = 100: t = 255 - 127 = 128,
// and (32640 + 12800) >> 8 = 177. For a premultiplied source and w up to 256 the sum peaks at
// 65535, so it just fits the lane.
inline void WeightedPixel(u8* d, const u8* s, u16 w) {
    // 16-bit lanes throughout, as the vector builds compute them.
    const u16 t = u16(255u - u16(u16(s[3] * w) >> 8));
    for (int c = 0; c < 4; ++c) d[c] = u8(u16(u16(s[c] * w) + u16(d[c] * t)) >> 8);
}

}  // namespace

// --- Scalar twins

void VxPremultiplyBGRA8_Ref(u8* row, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        u8* p = row + 4 * i;
        // Alpha 255 multiplies by 256 and leaves colour unchanged; alpha 0 gives 0. At alpha 128,
        // 200 becomes (200 * 129) >> 8 = 100.
        const u32 f = p[3] + 1u;
        for (int c = 0; c < 3; ++c) p[c] = u8((p[c] * f) >> 8);
    }
}

void VxBlendOverBGRA8_Ref(u8* dst, const u8* src, u32 count) {
    for (u32 i = 0; i < count; ++i) OverPixel(dst + 4 * i, src + 4 * i);
}

void VxBlendOverBGRA8x2_Ref(u8* dst, const u8* src, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        // The destination advances twice as fast as the source and needs room for 2 * count
        // pixels. The rows can't share a start, or the first step would overwrite source pixel 1
        // before it is read.
        OverPixel(dst + 8 * i, src + 4 * i);
        OverPixel(dst + 8 * i + 4, src + 4 * i);
    }
}

void VxBlendColourBGRA8_Ref(u8* dst, u32 colour, u32 count) {
    const u32 f = 256u - (colour >> 24);
    for (u32 i = 0; i < count; ++i) {
        u8* d = dst + 4 * i;
        for (int c = 0; c < 4; ++c) {
            // Clamped below, unlike the over blend, so a colour brighter than its alpha saturates.
            // For colour 0x80402010 and d = 200, byte 0 becomes 100 + 16 = 116.
            const u32 v = ((d[c] * f) >> 8) + ((colour >> (8 * c)) & 0xFF);
            d[c] = u8(v > 255 ? 255 : v);
        }
    }
}

void VxBlendOverWeightedBGRA8_Ref(u8* dst, const u8* src, u32 count, u16 w) {
    for (u32 i = 0; i < count; ++i) WeightedPixel(dst + 4 * i, src + 4 * i, w);
}

void VxBlendOverWeightedBGRA8x2_Ref(u8* dst, const u8* src, u32 count, u16 w) {
    for (u32 i = 0; i < count; ++i) {
        WeightedPixel(dst + 8 * i, src + 4 * i, w);
        WeightedPixel(dst + 8 * i + 4, src + 4 * i, w);
    }
}

void VxMaskedBlendBGRA8_RefFloat(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src) {
    MaskedRef<2, true>(dst, coverage, count, scale, src);
}
void VxMaskedBlendBGRA8_RefInt(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src) {
    MaskedRef<2, false>(dst, coverage, count, scale, src);
}
void VxLerpMaskedBGRA8_RefFloat(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src) {
    MaskedRef<0, true>(dst, coverage, count, scale, src);
}
void VxLerpMaskedBGRA8_RefInt(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src) {
    MaskedRef<0, false>(dst, coverage, count, scale, src);
}
void VxLerpMaskedToWhiteBGRA8_RefFloat(u8* dst, const u8* coverage, u32 count, const f32* scale) {
    MaskedRef<1, true>(dst, coverage, count, scale, nullptr);
}
void VxLerpMaskedToWhiteBGRA8_RefInt(u8* dst, const u8* coverage, u32 count, const f32* scale) {
    MaskedRef<1, false>(dst, coverage, count, scale, nullptr);
}

void VxBlendColourColumnBGRA8_Ref(u8* dst, u32 colour, u32 count, i32 stride) {
    const u16 f = u16(256u - (colour >> 24));
    for (u32 n = 0; n < count; ++n) {
        // Widened to 64 bits before the multiply, so a negative stride walks backwards through
        // memory and long columns don't overflow.
        u8* d = dst + i64(n) * stride;
        for (int c = 0; c < 4; ++c) {
            const u16 ck = u16((colour >> (8 * c)) & 0xFF);
            // Equals the row blend for a premultiplied colour, because 256 * c_k adds nothing
            // below the shift. A larger colour byte wraps here where the row blend clamps.
            d[c] = u8(u16(u16(d[c] * f) + u16(ck << 8)) >> 8);
        }
    }
}

// --- Selection

VxBlendColourBGRA8Fn SelectBlendColourBGRA8(const CVxCPUInfo& cpu) {
    // SSE2 is the fallback throughout these selectors and is taken without a test.
    return cpu.Has(eVxAVX2) ? &VxBlendColourBGRA8_AVX2 : &VxBlendColourBGRA8_SSE2;
}
VxPremultiplyBGRA8Fn SelectPremultiplyBGRA8(const CVxCPUInfo& cpu) {
    return cpu.Has(eVxSSSE3) ? &VxPremultiplyBGRA8_SSSE3 : &VxPremultiplyBGRA8_SSE2;
}
VxBlendOverBGRA8Fn SelectBlendOverBGRA8(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX2)) return &VxBlendOverBGRA8_AVX2;
    return cpu.Has(eVxSSSE3) ? &VxBlendOverBGRA8_SSSE3 : &VxBlendOverBGRA8_SSE2;
}
VxBlendOverBGRA8Fn SelectBlendOverBGRA8x2(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX2)) return &VxBlendOverBGRA8x2_AVX2;
    return cpu.Has(eVxSSSE3) ? &VxBlendOverBGRA8x2_SSSE3 : &VxBlendOverBGRA8x2_SSE2;
}
VxBlendOverWeightedBGRA8Fn SelectBlendOverWeightedBGRA8(const CVxCPUInfo& cpu) {
    return cpu.Has(eVxSSE41) ? &VxBlendOverWeightedBGRA8_SSE41 : &VxBlendOverWeightedBGRA8_SSE2;
}
VxBlendOverWeightedBGRA8Fn SelectBlendOverWeightedBGRA8x2(const CVxCPUInfo& cpu) {
    return cpu.Has(eVxSSE41) ? &VxBlendOverWeightedBGRA8x2_SSE41 : &VxBlendOverWeightedBGRA8x2_SSE2;
}
VxMaskedBGRA8Fn SelectMaskedBlendBGRA8(const CVxCPUInfo& cpu) {
    // Tested from the widest set down; with SSE4.1 first, a processor that has both would never
    // get the AVX2 build.
    if (cpu.Has(eVxAVX2)) return &VxMaskedBlendBGRA8_AVX2;
    if (cpu.Has(eVxSSE41)) return &VxMaskedBlendBGRA8_SSE41;
    // This build uses the float weight and the two above the integer one, so masked results can
    // vary with the processor when f has a fraction.
    return &VxMaskedBlendBGRA8_SSE2;
}
VxLerpMaskedToWhiteBGRA8Fn SelectLerpMaskedToWhiteBGRA8(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX2)) return &VxLerpMaskedToWhiteBGRA8_AVX2;
    if (cpu.Has(eVxSSE41)) return &VxLerpMaskedToWhiteBGRA8_SSE41;
    return &VxLerpMaskedToWhiteBGRA8_SSE2;
}
VxMaskedBGRA8Fn SelectLerpMaskedBGRA8(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX2)) return &VxLerpMaskedBGRA8_AVX2;
    if (cpu.Has(eVxSSE41)) return &VxLerpMaskedBGRA8_SSE41;
    return &VxLerpMaskedBGRA8_SSE2;
}
VxBlendColourColumnBGRA8Fn SelectBlendColourColumnBGRA8(const CVxCPUInfo& cpu) {
    return cpu.Has(eVxSSE41) ? &VxBlendColourColumnBGRA8_SSE41 : &VxBlendColourColumnBGRA8_SSE2;
}
// Must follow the AVX2 tests in the three masked selectors. A count of 12 is whole steps of 4 but
// not of 8.
u32 SelectMaskedBGRA8Step(const CVxCPUInfo& cpu) { return cpu.Has(eVxAVX2) ? 8 : 4; }

// --- Dispatch slots: one set for the whole library.

namespace {
// Plain and doubled slots share a function type, as do masked and lerp, so the compiler won't
// catch a swapped selector.
VX_SIMD_DISPATCH_SLOT(s_colour, VxBlendColourBGRA8Fn, &SelectBlendColourBGRA8);
VX_SIMD_DISPATCH_SLOT(s_premultiply, VxPremultiplyBGRA8Fn, &SelectPremultiplyBGRA8);
VX_SIMD_DISPATCH_SLOT(s_over, VxBlendOverBGRA8Fn, &SelectBlendOverBGRA8);
VX_SIMD_DISPATCH_SLOT(s_overX2, VxBlendOverBGRA8Fn, &SelectBlendOverBGRA8x2);
VX_SIMD_DISPATCH_SLOT(s_weighted, VxBlendOverWeightedBGRA8Fn, &SelectBlendOverWeightedBGRA8);
VX_SIMD_DISPATCH_SLOT(s_weightedX2, VxBlendOverWeightedBGRA8Fn, &SelectBlendOverWeightedBGRA8x2);
VX_SIMD_DISPATCH_SLOT(s_masked, VxMaskedBGRA8Fn, &SelectMaskedBlendBGRA8);
VX_SIMD_DISPATCH_SLOT(s_toWhite, VxLerpMaskedToWhiteBGRA8Fn, &SelectLerpMaskedToWhiteBGRA8);
VX_SIMD_DISPATCH_SLOT(s_lerp, VxMaskedBGRA8Fn, &SelectLerpMaskedBGRA8);
VX_SIMD_DISPATCH_SLOT(s_column, VxBlendColourColumnBGRA8Fn, &SelectBlendColourColumnBGRA8);
}  // namespace

// The wrappers pass their arguments straight on; rounding count to whole steps and handling the
// remainder is left to the caller.
void VxBlendColourBGRA8(u8* dst, u32 colour, u32 count) { s_colour(dst, colour, count); }
void VxPremultiplyBGRA8(u8* row, u32 count) { s_premultiply(row, count); }
void VxBlendOverBGRA8(u8* dst, const u8* src, u32 count) { s_over(dst, src, count); }
void VxBlendOverBGRA8x2(u8* dst, const u8* src, u32 count) { s_overX2(dst, src, count); }
void VxBlendOverWeightedBGRA8(u8* dst, const u8* src, u32 count, u16 w) { s_weighted(dst, src, count, w); }
void VxBlendOverWeightedBGRA8x2(u8* dst, const u8* src, u32 count, u16 w) { s_weightedX2(dst, src, count, w); }
void VxMaskedBlendBGRA8(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src) {
    s_masked(dst, coverage, count, scale, src);
}
void VxLerpMaskedToWhiteBGRA8(u8* dst, const u8* coverage, u32 count, const f32* scale) { s_toWhite(dst, coverage, count, scale); }
void VxLerpMaskedBGRA8(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src) {
    s_lerp(dst, coverage, count, scale, src);
}
void VxBlendColourColumnBGRA8(u8* dst, u32 colour, u32 count, i32 stride) { s_column(dst, colour, count, stride); }

VX_NAMESPACE_END
