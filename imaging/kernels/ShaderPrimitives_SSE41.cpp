// SSE4.1 members of the shader primitives: true floors (the rounding mode is
// left alone), blends, lane insertion and extraction, 32-bit multiplies and
// the dot-product instruction.
#define VX_SHADER_SSE41
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ShaderPrimitives.h"
#include "imaging/kernels/ShaderPrimitivesSSELanes.inc"

// Provides SSE4.1 forms of the dot products and texture fetches for eight lanes. Rectangle fetches
// compute four byte offsets at once, move them to general registers and then load the texels; the
// four-component ones also fill g_VxShaderAccumulator. The 1D and 2D fetches share LinearAxis for
// index and fraction, while the 3D fetch handles one lane at a time in Sample3D. L and the macros
// have to precede the include of ShaderPrimitives.inc.
VX_NAMESPACE_BEGIN

namespace {
using L = SShaderSse;
}  // namespace

#define VX_SHADER_OP(Name) VxShaderOp##Name##_SSE41
#define VX_SHADER_GROUPS (VX_SHADER_FLOORS | VX_SHADER_LOG2 | VX_SHADER_MASKEDMOV)

VX_NAMESPACE_END

#include "imaging/kernels/ShaderPrimitives.inc"

VX_NAMESPACE_BEGIN

namespace {

// Multiply and add round separately, so the last bit may differ from a fused version.
inline __m128 Lerp4(__m128 t0, __m128 t1, __m128 f) { return _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), f)); }
inline __m128 LoadAt(const u8* base, u32 off) { return _mm_loadu_ps(reinterpret_cast<const f32*>(base + off)); }

// Offsets of four lanes' nearest texels, products by pmulld.
inline __m128i NearestOffsets4(const SVxCPUTextureUnit* t, const f32* a, int texelShift) {
    // Keeping zero as the second operand of max sends NaN to column 0.
    const __m128 x = _mm_min_ps(_mm_max_ps(L::Gather4(a), _mm_setzero_ps()), _mm_set1_ps(t->nearestClampW[0]));
    const __m128 y = _mm_min_ps(_mm_max_ps(L::Gather4(a + 1), _mm_setzero_ps()), _mm_set1_ps(t->nearestClampH[0]));
    // The multiply keeps the low 32 bits, which are the same for signed and unsigned factors, so a
    // negative pitch gives a correct negative offset.
    return _mm_add_epi32(_mm_mullo_epi32(_mm_cvttps_epi32(y), _mm_set1_epi32(t->rowPitch[0])),
                         _mm_slli_epi32(_mm_cvttps_epi32(x), texelShift));
}
inline __m128 TexelAt(const SVxCPUTextureUnit* t, int off) {
    return _mm_loadu_ps(reinterpret_cast<const f32*>(t->data + static_cast<intptr_t>(off)));
}
// Declares the array o in the caller's scope. The lane number of an extract must be a compile-time
// constant, so the four are written out instead of looped. v is evaluated four times and should be
// a plain variable.
#define VX_EXTRACT_ALL(v, o) \
    const int o[4] = {_mm_cvtsi128_si32(v), _mm_extract_epi32(v, 1), _mm_extract_epi32(v, 2), _mm_extract_epi32(v, 3)}

// Returns index and fraction in registers, which lets callers go on with vector shifts and
// shuffles. The 0.5 moves from texel centres to whole indices: size 4 and s = 0.5 give 1.5, index
// 1, fraction 0.5.
inline void LinearAxis(__m128 s, f32 size, f32 lim, __m128i* idx, __m128* frac) {
    __m128 u = _mm_sub_ps(_mm_mul_ps(s, _mm_set1_ps(size)), _mm_set1_ps(0.5f));
    u = _mm_min_ps(_mm_max_ps(u, _mm_setzero_ps()), _mm_set1_ps(lim));
    *idx = _mm_cvttps_epi32(u);
    *frac = _mm_sub_ps(u, L::Trunc(u));
}

// Blends eight texels around one position. The zero scale and limit for w keep it out of the
// result.
inline __m128 Sample3D(const SVxCPUTextureUnit* t, __m128 c) {
    __m128 u = _mm_sub_ps(_mm_mul_ps(c, _mm_setr_ps(t->width[0], t->height[0], t->depth[0], 0.0f)), _mm_set1_ps(0.5f));
    u = _mm_min_ps(_mm_max_ps(u, _mm_setzero_ps()), _mm_setr_ps(t->linearClampW[0], t->linearClampH[0], t->linearClampD[0], 0.0f));
    const __m128 iu = L::Trunc(u);
    const __m128 fv = _mm_sub_ps(u, iu);
    // Multiplies whole y by the width and whole z by the texels per slice; the zeros blank x and
    // w. Truncating first is essential, since a fractional row would shift the address sideways.
    const __m128 prod = _mm_mul_ps(iu, _mm_setr_ps(0.0f, t->width[0], t->widthTimesHeight[0], 0.0f));
    const __m128 sum = _mm_add_ss(_mm_shuffle_ps(prod, prod, 1), _mm_shuffle_ps(prod, prod, 2));
    // x is added as an integer after the conversion, then the texel index is scaled to 16-byte
    // texels. Index 57 becomes byte 912.
    const u32 o = 16u * static_cast<u32>(_mm_cvttss_si32(iu) + _mm_cvttss_si32(sum));
    const u32 rp = static_cast<u32>(t->rowPitch3D[0]), sp = static_cast<u32>(t->slicePitch3D[0]);
    const u8* b = t->data;
    const __m128 fx = _mm_shuffle_ps(fv, fv, 0x00), fy = _mm_shuffle_ps(fv, fv, 0x55), fz = _mm_shuffle_ps(fv, fv, 0xAA);
    // c01 is one slice on, c10 one row on. Both pitches must agree with the width fields used for
    // o, or the neighbours come from the wrong place.
    const __m128 c00 = Lerp4(LoadAt(b, o), LoadAt(b, o + 16), fx);
    const __m128 c01 = Lerp4(LoadAt(b, o + sp), LoadAt(b, o + sp + 16), fx);
    const __m128 c10 = Lerp4(LoadAt(b, o + rp), LoadAt(b, o + rp + 16), fx);
    const __m128 c11 = Lerp4(LoadAt(b, o + rp + sp), LoadAt(b, o + rp + sp + 16), fx);
    return Lerp4(Lerp4(c00, c10, fy), Lerp4(c01, c11, fy), fz);
}

// Mask bit 3 takes w from the ones and keeps x, y and z.
inline __m128 WithW1(__m128 a) { return _mm_blend_ps(a, _mm_set1_ps(1.0f), 0x8); }

}  // namespace

void VxShaderOpTexRect_SSE41(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    // Both groups of offsets are complete before the first store, so d may overlap a.
    const __m128i o0 = NearestOffsets4(t, a, 4), o1 = NearestOffsets4(t, a + 16, 4);
    VX_EXTRACT_ALL(o0, p);
    VX_EXTRACT_ALL(o1, q);
    f32* acc = g_VxShaderAccumulator;
    const int off[8] = {p[0], p[1], p[2], p[3], q[0], q[1], q[2], q[3]};
    VX_UNROLL for (int i = 0; i < 8; ++i) {
        const __m128 r = TexelAt(t, off[i]);
        L::St(acc, i, r);
        L::St(d, i, r);
    }
}
// Same fetch as TexRect, but it replaces the accumulator's contents only and ignores the
// destination argument.
void VxShaderOpAccTexRectBegin_SSE41(f32*, const f32* a, const SVxCPUTextureUnit* t) {
    const __m128i o0 = NearestOffsets4(t, a, 4), o1 = NearestOffsets4(t, a + 16, 4);
    VX_EXTRACT_ALL(o0, p);
    VX_EXTRACT_ALL(o1, q);
    f32* acc = g_VxShaderAccumulator;
    const int off[8] = {p[0], p[1], p[2], p[3], q[0], q[1], q[2], q[3]};
    VX_UNROLL for (int i = 0; i < 8; ++i) L::St(acc, i, TexelAt(t, off[i]));
}
// Shift 2 addresses one-float texels. Four bytes are copied per lane, and components 1 to 3
// counted from d stay as they were.
void VxShaderOpTexRect1_SSE41(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    const __m128i o0 = NearestOffsets4(t, a, 2), o1 = NearestOffsets4(t, a + 16, 2);
    VX_EXTRACT_ALL(o0, p);
    VX_EXTRACT_ALL(o1, q);
    const int off[8] = {p[0], p[1], p[2], p[3], q[0], q[1], q[2], q[3]};
    VX_UNROLL for (int i = 0; i < 8; ++i) std::memcpy(d + 4 * i, t->data + static_cast<intptr_t>(off[i]), 4);
}
// Takes the position from lane 0 alone and spreads eight adjacent floats over the lanes. There is
// no clamp: the 32 bytes from that position must belong to the texture, and the lanes must be
// adjacent pixels of a row.
void VxShaderOpTexRectRow1_SSE41(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    const __m128i iv = _mm_cvttps_epi32(_mm_load_ps(a));
    const i32 off = static_cast<i32>(static_cast<u32>(_mm_extract_epi32(iv, 1)) * static_cast<u32>(t->rowPitch[0]) +
                                     4u * static_cast<u32>(_mm_cvtsi128_si32(iv)));
    const f32* src = reinterpret_cast<const f32*>(t->data + static_cast<intptr_t>(off));
    const __m128 lo = _mm_loadu_ps(src), hi = _mm_loadu_ps(src + 4);
    L::Scatter4(d, lo);
    L::Scatter4(d + 16, hi);
}

void VxShaderOpTex1D_SSE41(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    for (int h = 0; h < 2; ++h) {
        __m128i idx;
        __m128 fr;
        // The limit must leave one texel to the right, because the loop below reads index + 1
        // whatever the fraction is.
        LinearAxis(L::Gather4(a + 16 * h), t->width[0], t->linearClampW[0], &idx, &fr);
        VX_EXTRACT_ALL(idx, k);
        // Each fraction is broadcast so that it weights all four components of its lane.
        const __m128 f[4] = {_mm_shuffle_ps(fr, fr, 0x00), _mm_shuffle_ps(fr, fr, 0x55), _mm_shuffle_ps(fr, fr, 0xAA),
                             _mm_shuffle_ps(fr, fr, 0xFF)};
        VX_UNROLL for (int j = 0; j < 4; ++j) {
            const u32 o = 16u * static_cast<u32>(k[j]);
            L::St(d, 4 * h + j, Lerp4(LoadAt(t->data, o), LoadAt(t->data, o + 16), f[j]));
        }
    }
}

void VxShaderOpTex2D_SSE41(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    // The pitch field is used as a shift count, cut to 0 to 31 because the vector shift gives zero
    // beyond that.
    const int shift = static_cast<int>(static_cast<u32>(t->rowPitch[0]) & 31);
    for (int h = 0; h < 2; ++h) {
        __m128i idx;
        __m128 fr;
        const __m128 y = L::Gather4(a + 16 * h + 1);
        LinearAxis(L::Gather4(a + 16 * h), t->width[0], t->linearClampW[0], &idx, &fr);
        // Rows are truncated, neither blended nor clamped, so y must be in range. With height 8, y
        // = 0.3 gives 2.4 and thus row 2.
        const __m128i rows = _mm_cvttps_epi32(_mm_mul_ps(y, _mm_set1_ps(t->height[0])));
        const __m128i offs = _mm_add_epi32(_mm_sll_epi32(rows, _mm_cvtsi32_si128(shift)), _mm_slli_epi32(idx, 4));
        VX_EXTRACT_ALL(offs, o);
        const __m128 f[4] = {_mm_shuffle_ps(fr, fr, 0x00), _mm_shuffle_ps(fr, fr, 0x55), _mm_shuffle_ps(fr, fr, 0xAA),
                             _mm_shuffle_ps(fr, fr, 0xFF)};
        VX_UNROLL for (int j = 0; j < 4; ++j) {
            const u32 off = static_cast<u32>(o[j]);
            L::St(d, 4 * h + j, Lerp4(LoadAt(t->data, off), LoadAt(t->data, off + 16), f[j]));
        }
    }
}

void VxShaderOpTex3D_SSE41(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    VX_UNROLL for (int i = 0; i < 8; ++i) L::St(d, i, Sample3D(t, L::Ld(a, i)));
}

void VxShaderOpDot3_SSE41(f32* d, const f32* a, const f32* b) {
    // The high digit 7 multiplies x, y and z only; the low digit F writes the sum to all four
    // elements.
    VX_UNROLL for (int i = 0; i < 8; ++i) L::St(d, i, _mm_dp_ps(L::Ld(a, i), L::Ld(b, i), 0x7F));
}
void VxShaderOpDot3To1_SSE41(f32* d, const f32* a, const f32* b) {
    // Low digit 1 puts the sum in element 0 only, the one element that is stored.
    VX_UNROLL for (int i = 0; i < 8; ++i) _mm_store_ss(d + 4 * i, _mm_dp_ps(L::Ld(a, i), L::Ld(b, i), 0x71));
}
void VxShaderOpDot4To1_SSE41(f32* d, const f32* a, const f32* b) {
    // High digit F brings w into the sum as well.
    VX_UNROLL for (int i = 0; i < 8; ++i) _mm_store_ss(d + 4 * i, _mm_dp_ps(L::Ld(a, i), L::Ld(b, i), 0xF1));
}
void VxShaderOpDotHTo1_SSE41(f32* d, const f32* a, const f32* b) {
    // Replacing a.w by 1 makes the four-term product add b.w unchanged: (1, 2, 3) with (4, 5, 6,
    // 7) gives 39. Whatever a.w held, even NaN, has no effect.
    VX_UNROLL for (int i = 0; i < 8; ++i) _mm_store_ss(d + 4 * i, _mm_dp_ps(WithW1(L::Ld(a, i)), L::Ld(b, i), 0xF1));
}

VX_NAMESPACE_END
