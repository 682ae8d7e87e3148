// Trilinear cube kernel, AVX2 without FMA (a fused form would round
// differently): one pixel per 128-bit half, four pixels per step.
#include <immintrin.h>

#include "imaging/kernels/Lut3DApply.h"

namespace {

struct SLocator {
    __m256 min, scale, last, lastIndex;
    __m256i strides;
    explicit SLocator(const SVxLut3DParams& p) {
        min = _mm256_setr_ps(p.min[0], p.min[1], p.min[2], 0.0f, p.min[0], p.min[1], p.min[2], 0.0f);
        scale = _mm256_setr_ps(p.scale[0], p.scale[1], p.scale[2], 0.0f, p.scale[0], p.scale[1], p.scale[2], 0.0f);
        last = _mm256_set1_ps(f32(p.size - 1));
        lastIndex = _mm256_set1_ps(f32(p.size - 2));
        strides = _mm256_setr_epi32(4, p.greenStride, p.blueStride, 0, 4, p.greenStride, p.blueStride, 0);
    }
    // Fractions of the three axes of both pixels and their first entries'
    // offsets. min(trunc(t), N - 2) in floats equals the integer form, as
    // t lies in [0, N - 1].
    inline __m256 Locate(__m256 in, i32& offsetLo, i32& offsetHi) const {
        __m256 t = _mm256_mul_ps(_mm256_sub_ps(in, min), scale);
        t = _mm256_max_ps(t, _mm256_setzero_ps());
        t = _mm256_min_ps(t, last);
        const __m256 i = _mm256_min_ps(_mm256_round_ps(t, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), lastIndex);
        __m256i o = _mm256_mullo_epi32(_mm256_cvttps_epi32(i), strides);
        o = _mm256_add_epi32(o, _mm256_shuffle_epi32(o, _MM_SHUFFLE(1, 0, 3, 2)));
        o = _mm256_add_epi32(o, _mm256_shuffle_epi32(o, _MM_SHUFFLE(2, 3, 0, 1)));
        offsetLo = _mm256_cvtsi256_si32(o);
        offsetHi = _mm_cvtsi128_si32(_mm256_extracti128_si256(o, 1));
        return _mm256_sub_ps(t, i);
    }
};

inline __m256 Lerp(__m256 a, __m256 b, __m256 w) { return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(b, a), w), a); }

inline __m256 Pair(const f32* lo, const f32* hi) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lo)), _mm_loadu_ps(hi), 1);
}

// Two pixels' results, entries at a and b.
inline __m256 Interpolate(const f32* a, const f32* b, size_t gs, size_t bs, __m256 f) {
    const __m256 fr = _mm256_permute_ps(f, 0x00), fg = _mm256_permute_ps(f, 0x55), fb = _mm256_permute_ps(f, 0xAA);
    const __m256 c00 = Lerp(Pair(a, b), Pair(a + bs, b + bs), fb);
    const __m256 c10 = Lerp(Pair(a + 4, b + 4), Pair(a + 4 + bs, b + 4 + bs), fb);
    const __m256 c01 = Lerp(Pair(a + gs, b + gs), Pair(a + gs + bs, b + gs + bs), fb);
    const __m256 c11 = Lerp(Pair(a + gs + 4, b + gs + 4), Pair(a + gs + 4 + bs, b + gs + 4 + bs), fb);
    return Lerp(Lerp(c00, c10, fr), Lerp(c01, c11, fr), fg);
}

}  // namespace

void VxLut3DTrilinear_AVX2(f32* rgba, u64 count, const SVxLut3DParams& p) {
    const SLocator locator(p);
    const f32* __restrict data = p.data;
    const size_t gs = size_t(p.greenStride), bs = size_t(p.blueStride);
    f32* __restrict px = rgba;
    u64 k = 0;
    for (; k + 4 <= count; k += 4, px += 16) {
        const __m256 inA = _mm256_loadu_ps(px), inB = _mm256_loadu_ps(px + 8);
        i32 a0, a1, b0, b1;
        const __m256 fA = locator.Locate(inA, a0, a1), fB = locator.Locate(inB, b0, b1);
        const __m256 rA = Interpolate(data + a0, data + a1, gs, bs, fA);
        const __m256 rB = Interpolate(data + b0, data + b1, gs, bs, fB);
        _mm256_storeu_ps(px, _mm256_blend_ps(rA, inA, 0x88));
        _mm256_storeu_ps(px + 8, _mm256_blend_ps(rB, inB, 0x88));
    }
    // One to three pixels left: one or two per step, a lone pixel in both halves.
    for (; k < count; k += 2, px += 8) {
        const bool two = k + 2 <= count;
        const __m256 in = two ? _mm256_loadu_ps(px) : _mm256_broadcast_ps(reinterpret_cast<const __m128*>(px));
        i32 o0, o1;
        const __m256 f = locator.Locate(in, o0, o1);
        const __m256 r = _mm256_blend_ps(Interpolate(data + o0, data + o1, gs, bs, f), in, 0x88);
        if (two) {
            _mm256_storeu_ps(px, r);
        } else {
            _mm_storeu_ps(px, _mm256_castps256_ps128(r));
        }
    }
}
