// AVX2 members (2D and 3D fetches, power): 256-bit integer steps and the
// same FMA3 fusions as the FMA members; installed only with FMA usable.
#include <immintrin.h>

#include <cstdint>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ShaderPrimitives.h"
#include "imaging/kernels/ShaderPrimitivesAVXLanes.h"

// Samples 1D-indexed texel data as 2D and 3D textures and raises components to powers, for eight
// shader lanes per call. The fetches turn coordinates from a into texel positions, clamp them,
// split them into whole index and fraction, form byte offsets into t->data and blend neighbouring
// texels into d. The 2D fetch collects one component across the eight lanes, while the 3D fetch
// keeps two whole lanes in a register. L and the two macros are set up ahead of
// ShaderPrimitives.inc, and the hand-written members follow it.
VX_NAMESPACE_BEGIN

namespace {
using L = SShaderAvx2;
}  // namespace

#define VX_SHADER_OP(Name) VxShaderOp##Name##_AVX2
#define VX_SHADER_GROUPS VX_SHADER_POW

// Closed here so that the .inc below is read at global scope; the namespace is reopened after it.
VX_NAMESPACE_END

#include "imaging/kernels/ShaderPrimitives.inc"

VX_NAMESPACE_BEGIN

namespace {

// Computes (t1 - t0) * f + t0 with one rounding for the multiply and add. A fraction of 0 gives
// t0: 2 and 6 at 0.25 give 3.
inline __m128 Lerp4(__m128 t0, __m128 t1, __m128 f) { return _mm_fmadd_ps(_mm_sub_ps(t1, t0), f, t0); }
// The offset counts bytes, not floats, and is zero-extended. The load needs no alignment.
inline __m128 LoadAt(const u8* base, u32 off) { return _mm_loadu_ps(reinterpret_cast<const f32*>(base + off)); }

}  // namespace

// Filters along x only; y picks a single row. With width 4, x = 0.5 gives u = 1.5, so texels 1 and
// 2 are mixed half and half.
void VxShaderOpTex2D_AVX2(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    const __m256 x = lanes::Gather(a), y = lanes::Gather(a + 1);
    __m256 u = _mm256_fmadd_ps(x, _mm256_set1_ps(t->width[0]), _mm256_set1_ps(-0.5f));
    // Zero has to be the second operand of max: that is the one returned for NaN, so a NaN
    // coordinate lands on texel 0.
    u = _mm256_min_ps(_mm256_max_ps(u, _mm256_setzero_ps()), _mm256_set1_ps(t->linearClampW[0]));
    const __m256i idx = _mm256_cvttps_epi32(u);
    const __m256 f = _mm256_sub_ps(u, _mm256_round_ps(u, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    // The row is truncated without a half-texel shift or a clamp, so y times height must already
    // lie inside the texture.
    const __m256i rows = _mm256_cvttps_epi32(_mm256_mul_ps(y, _mm256_set1_ps(t->height[0])));
    // rowPitch[0] serves as a shift count here, not as a byte pitch. The mask matters because the
    // vector shift yields zero for counts above 31. Row 2 with a count of 6 starts at byte 128.
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(static_cast<u32>(t->rowPitch[0]) & 31));
    const __m256i ov = _mm256_add_epi32(_mm256_sll_epi32(rows, shift), _mm256_slli_epi32(idx, 4));
    // Byte offsets through general registers rather than a store and eight reloads.
    const u64 q[4] = {static_cast<u64>(_mm256_extract_epi64(ov, 0)), static_cast<u64>(_mm256_extract_epi64(ov, 1)),
                      static_cast<u64>(_mm256_extract_epi64(ov, 2)), static_cast<u64>(_mm256_extract_epi64(ov, 3))};
    u32 off[8];
    VX_UNROLL for (int k = 0; k < 4; ++k) {
        off[2 * k] = static_cast<u32>(q[k]);
        off[2 * k + 1] = static_cast<u32>(q[k] >> 32);
    }
    // Two lanes per step: lanes 2i and 2i+1 are elements i and 4 + i of the collected order.
    const __m256 fp[4] = {lanes::Pair<0>(f), lanes::Pair<1>(f), lanes::Pair<2>(f), lanes::Pair<3>(f)};
    // The texel 16 bytes further on is read even when the fraction is 0, so the clamp limit must
    // leave a readable right neighbour.
    VX_UNROLL for (int i = 0; i < 4; ++i) {
        const __m256 t0 = _mm256_setr_m128(LoadAt(t->data, off[i]), LoadAt(t->data, off[4 + i]));
        const __m256 t1 = _mm256_setr_m128(LoadAt(t->data, off[i] + 16), LoadAt(t->data, off[4 + i] + 16));
        L::St(d, i, _mm256_fmadd_ps(_mm256_sub_ps(t1, t0), fp[i], t0));
    }
}

void VxShaderOpTex3D_AVX2(f32* d, const f32* a, const SVxCPUTextureUnit* t) {
    // The zero in the fourth place turns w into -0.5, which the clamp raises to 0, so w has no
    // influence on the address.
    const __m256 scale = _mm256_setr_ps(t->width8[0], t->height8[0], t->depth8[0], 0.0f, t->width8[0], t->height8[0], t->depth8[0], 0.0f);
    const __m256 lim = _mm256_setr_ps(t->linearClampW8[0], t->linearClampH8[0], t->linearClampD8[0], 0.0f, t->linearClampW8[0],
                                      t->linearClampH8[0], t->linearClampD8[0], 0.0f);
    // Weights that turn whole y and z into texel counts. Width 4 and 16 texels per slice make
    // position (1, 2, 3) index 1 + 8 + 48 = 57, byte 912.
    const __m256 ws = _mm256_setr_ps(0.0f, t->width8[0], t->widthTimesHeight8[0], 0.0f, 0.0f, t->width8[0], t->widthTimesHeight8[0], 0.0f);
    const u32 rp = static_cast<u32>(t->rowPitch8[0]), sp = static_cast<u32>(t->slicePitch8[0]);
    __m256 out[4];
    VX_UNROLL for (int i = 0; i < 4; ++i) {
        __m256 u = _mm256_fmsub_ps(L::Ld(a, i), scale, _mm256_set1_ps(0.5f));
        u = _mm256_min_ps(_mm256_max_ps(u, _mm256_setzero_ps()), lim);
        const __m256 iu = _mm256_round_ps(u, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256 fv = _mm256_sub_ps(u, iu);
        const __m256 prod = _mm256_mul_ps(iu, ws);
        // per half: y term + z term, then the texel index and its byte offset
        const __m256 sum = _mm256_add_ps(_mm256_permute_ps(prod, 0x01), _mm256_permute_ps(prod, 0x02));
        const __m256i index = _mm256_add_epi32(_mm256_cvttps_epi32(iu), _mm256_cvttps_epi32(sum));
        const __m256i o256 = _mm256_slli_epi32(index, 4);
        // Only elements 0 and 4, the first of each half, hold a complete index; the others are
        // leftovers of the permutes.
        const u32 o[2] = {static_cast<u32>(_mm256_extract_epi32(o256, 0)), static_cast<u32>(_mm256_extract_epi32(o256, 4))};
        __m128 res[2];
        for (int h = 0; h < 2; ++h) {
            const __m128 f4 = h ? _mm256_extractf128_ps(fv, 1) : _mm256_castps256_ps128(fv);
            const __m128 fx = _mm_permute_ps(f4, 0x00), fy = _mm_permute_ps(f4, 0x55), fz = _mm_permute_ps(f4, 0xAA);
            const u8* b = t->data;
            const u32 q = o[h];
            // The first digit of each corner name is the step in y (rp), the second the step in z
            // (sp). The blends run along x, then y, then z.
            const __m128 c00 = Lerp4(LoadAt(b, q), LoadAt(b, q + 16), fx);
            const __m128 c01 = Lerp4(LoadAt(b, q + sp), LoadAt(b, q + sp + 16), fx);
            const __m128 c10 = Lerp4(LoadAt(b, q + rp), LoadAt(b, q + rp + 16), fx);
            const __m128 c11 = Lerp4(LoadAt(b, q + rp + sp), LoadAt(b, q + rp + sp + 16), fx);
            res[h] = Lerp4(Lerp4(c00, c10, fy), Lerp4(c01, c11, fy), fz);
        }
        out[i] = _mm256_setr_m128(res[0], res[1]);
    }
    // Stored only after the last read of a, so d may overlap a.
    VX_UNROLL for (int i = 0; i < 4; ++i) L::St(d, i, out[i]);
}

void VxShaderOpPow1Many_AVX2(f32* const* d, const f32* const* a, const f32* const* b, u32 count) {
    // All reads first, then the powers side by side: one power is a long
    // dependent chain, and the ones of other components fill its gaps.
    using O = shader_ops::Ops<L>;
    __m256 x[3], y[3], r[3];
    // The local arrays hold three entries, so a larger count is cut to three; a count of 0 writes
    // nothing.
    if (count > 3) count = 3;
    for (u32 k = 0; k < count; ++k) x[k] = L::Gather(a[k]), y[k] = L::Gather(b[k]);
    // The fixed bound lets the loop unroll fully; the test keeps unset entries of x and y from
    // being used.
    VX_UNROLL for (u32 k = 0; k < 3; ++k) if (k < count) r[k] = O::Pow(x[k], y[k]);
    for (u32 k = 0; k < count; ++k) L::Scatter(d[k], r[k]);
}

VX_NAMESPACE_END
