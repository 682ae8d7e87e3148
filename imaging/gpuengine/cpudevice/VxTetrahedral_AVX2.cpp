// Eight pixels a step: the cube's four texels of each pixel by gathers.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/gpuengine/cpudevice/detail/VxTetrahedral.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

// Takes b in lanes where m is set, else a, so in nested calls the outermost mask has the last
// word.
inline __m256 Pick(__m256 a, __m256 b, __m256 m) { return _mm256_blendv_ps(a, b, m); }
inline __m256i PickI(__m256i a, __m256i b, __m256 m) {
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), m));
}

}  // namespace

// Follows the scalar function step by step, but works out the outcome of every branch and selects
// per lane by mask.
void VxTetrahedralRow_AVX2(f32* out, const f32* in, u32 count, const f32* cube, u32 n, const f32* scale, const f32* offset) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
    const __m256 size = _mm256_set1_ps(f32(n)), top = _mm256_set1_ps(f32(n - 1));
    const __m256i last = _mm256_set1_epi32(i32(n) - 2);
    const i32 dy = i32(n), dz = i32(n * n);
    const __m256i vdy = _mm256_set1_epi32(dy), vdz = _mm256_set1_epi32(dz), v1 = _mm256_set1_epi32(1);
    const __m256i vdyz = _mm256_set1_epi32(1 + dy + dz);
    const __m256 sc[3] = {_mm256_set1_ps(scale[0]), _mm256_set1_ps(scale[1]), _mm256_set1_ps(scale[2])};
    const __m256 of[3] = {_mm256_set1_ps(offset[0]), _mm256_set1_ps(offset[1]), _mm256_set1_ps(offset[2])};
    u32 x = 0;
    for (; x + 8 <= count; x += 8) {
        const f32* s = in + 4 * u64(x);
        __m128 p0 = _mm_loadu_ps(s), p1 = _mm_loadu_ps(s + 4), p2 = _mm_loadu_ps(s + 8), p3 = _mm_loadu_ps(s + 12);
        __m128 p4 = _mm_loadu_ps(s + 16), p5 = _mm_loadu_ps(s + 20), p6 = _mm_loadu_ps(s + 24), p7 = _mm_loadu_ps(s + 28);
        // Turns four pixels into four channels: p0 to p2 then hold red, green and blue of pixels 0
        // to 3, and p3 their alpha.
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        _MM_TRANSPOSE4_PS(p4, p5, p6, p7);
        // _mm256_set_m128 takes the high half first, so lane i belongs to pixel i.
        const __m256 ch[3] = {_mm256_set_m128(p4, p0), _mm256_set_m128(p5, p1), _mm256_set_m128(p6, p2)};
        const __m256 alpha = _mm256_set_m128(p7, p3);
        __m256 f[3];
        __m256i idx[3];
        for (u32 k = 0; k < 3; ++k) {
            __m256 v = _mm256_add_ps(_mm256_mul_ps(ch[k], sc[k]), of[k]);
            // _mm256_max_ps returns its second operand when either is NaN, so zero must stay
            // second. Swapped, the NaN would pass on and the min would turn it into 1, where the
            // scalar code gives 0.
            v = _mm256_min_ps(_mm256_max_ps(v, zero), one);
            __m256 p = _mm256_sub_ps(_mm256_mul_ps(v, size), half);
            p = _mm256_min_ps(_mm256_max_ps(p, zero), top);
            // p is not negative here, so truncation equals floor. The min keeps the neighbour one
            // step further on each axis inside the cube.
            const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(p), last);
            f[k] = _mm256_sub_ps(p, _mm256_cvtepi32_ps(i));
            idx[k] = i;
        }
        const __m256i base = _mm256_add_epi32(idx[0], _mm256_add_epi32(_mm256_mullo_epi32(idx[1], vdy), _mm256_mullo_epi32(idx[2], vdz)));
        const __m256 fx = f[0], fy = f[1], fz = f[2];
        // mzy is not the inverse of myz: for equal fractions both are clear, and the lane falls
        // through to the same case as the scalar comparisons.
        const __m256 mxy = _mm256_cmp_ps(fx, fy, _CMP_GT_OQ), myz = _mm256_cmp_ps(fy, fz, _CMP_GT_OQ);
        const __m256 mxz = _mm256_cmp_ps(fx, fz, _CMP_GT_OQ), mzy = _mm256_cmp_ps(fz, fy, _CMP_GT_OQ);
        const __m256 mzx = _mm256_cmp_ps(fz, fx, _CMP_GT_OQ);
        // fx > fy: by y > z, then x > z; else by z > y, then z > x.
        const __m256i o1Hi = PickI(PickI(vdz, v1, mxz), v1, myz);
        const __m256i o2Hi = PickI(PickI(_mm256_add_epi32(vdz, v1), _mm256_add_epi32(v1, vdz), mxz), _mm256_add_epi32(v1, vdy), myz);
        const __m256 aHi = Pick(Pick(fz, fx, mxz), fx, myz);
        const __m256 bHi = Pick(Pick(fx, fz, mxz), fy, myz);
        const __m256 cHi = Pick(fy, fz, myz);
        // Cases for fx <= fy. The inner pick has vdy on both sides because, unless z is largest,
        // both remaining orders step along y first.
        const __m256i o1Lo = PickI(PickI(vdy, vdy, mzx), vdz, mzy);
        const __m256i o2Lo = PickI(PickI(_mm256_add_epi32(vdy, v1), _mm256_add_epi32(vdy, vdz), mzx), _mm256_add_epi32(vdz, vdy), mzy);
        const __m256 aLo = Pick(fy, fz, mzy);
        const __m256 bLo = Pick(Pick(fx, fz, mzx), fy, mzy);
        const __m256 cLo = Pick(Pick(fz, fx, mzx), fx, mzy);
        // Both halves hold values for all lanes, and mxy keeps the one whose assumption about fx
        // and fy is true.
        const __m256i o1 = PickI(o1Lo, o1Hi, mxy), o2 = PickI(o2Lo, o2Hi, mxy);
        const __m256 a = Pick(aLo, aHi, mxy), b = Pick(bLo, bHi, mxy), c = Pick(cLo, cHi, mxy);
        const __m256 w0 = _mm256_sub_ps(one, a), w1 = _mm256_sub_ps(a, b), w2 = _mm256_sub_ps(b, c), w3 = c;
        // Texel numbers become float numbers, four to a texel; the gathers then scale by 4 bytes.
        // The offsets are signed 32-bit, so 4 * n^3 has to stay below 2^31.
        const __m256i t0 = _mm256_slli_epi32(base, 2);
        const __m256i t1 = _mm256_slli_epi32(_mm256_add_epi32(base, o1), 2);
        const __m256i t2 = _mm256_slli_epi32(_mm256_add_epi32(base, o2), 2);
        const __m256i t3 = _mm256_slli_epi32(_mm256_add_epi32(base, vdyz), 2);
        __m256 r[3];
        for (u32 k = 0; k < 3; ++k) {
            const f32* ck = cube + k;
            // The sum is built from w0 to w3 as in the scalar loop. Regrouping the terms or fusing
            // a multiply with an add would round differently and break the bit match.
            __m256 t = _mm256_mul_ps(w0, _mm256_i32gather_ps(ck, t0, 4));
            t = _mm256_add_ps(t, _mm256_mul_ps(w1, _mm256_i32gather_ps(ck, t1, 4)));
            t = _mm256_add_ps(t, _mm256_mul_ps(w2, _mm256_i32gather_ps(ck, t2, 4)));
            r[k] = _mm256_add_ps(t, _mm256_mul_ps(w3, _mm256_i32gather_ps(ck, t3, 4)));
        }
        // Splits the channels into pixels 0 to 3 and 4 to 7, so that the same transpose turns them
        // back into whole pixels.
        __m128 q0 = _mm256_castps256_ps128(r[0]), q1 = _mm256_castps256_ps128(r[1]), q2 = _mm256_castps256_ps128(r[2]);
        __m128 q3 = _mm256_castps256_ps128(alpha);
        __m128 q4 = _mm256_extractf128_ps(r[0], 1), q5 = _mm256_extractf128_ps(r[1], 1), q6 = _mm256_extractf128_ps(r[2], 1);
        __m128 q7 = _mm256_extractf128_ps(alpha, 1);
        _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
        _MM_TRANSPOSE4_PS(q4, q5, q6, q7);
        f32* d = out + 4 * u64(x);
        // All eight pixels were loaded before the first store, so out may be the same row as in.
        _mm_storeu_ps(d, q0);
        _mm_storeu_ps(d + 4, q1);
        _mm_storeu_ps(d + 8, q2);
        _mm_storeu_ps(d + 12, q3);
        _mm_storeu_ps(d + 16, q4);
        _mm_storeu_ps(d + 20, q5);
        _mm_storeu_ps(d + 24, q6);
        _mm_storeu_ps(d + 28, q7);
    }
    // Takes the last one to seven pixels: for count = 19 two steps cover 16 and three remain. A
    // row shorter than 8 is done wholly here.
    if (x < count) VxTetrahedralRow_Scalar(out + 4 * u64(x), in + 4 * u64(x), count - x, cube, n, scale, offset);
}

}  // namespace Tintora

VX_NAMESPACE_END
