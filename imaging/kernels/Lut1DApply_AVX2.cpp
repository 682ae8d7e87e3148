// 1D and shaper kernels, AVX2 without FMA (a fused form would round
// differently): one pixel per 128-bit half, two pixels per step.
#include <immintrin.h>

#include "imaging/kernels/Lut1DApply.h"
#include "imaging/kernels/Lut3DTrilinearAVX2.inc"

namespace {

struct SCurve {
    const f32* data;
    __m256 min, scale, last;
    __m256i lastIndex;
    explicit SCurve(const SVxLut1DParams& p) : data(p.data) {
        min = _mm256_setr_ps(p.min[0], p.min[1], p.min[2], 0.0f, p.min[0], p.min[1], p.min[2], 0.0f);
        scale = _mm256_setr_ps(p.scale[0], p.scale[1], p.scale[2], 0.0f, p.scale[0], p.scale[1], p.scale[2], 0.0f);
        last = _mm256_set1_ps(f32(p.size - 1));
        lastIndex = _mm256_set1_epi32(i32(p.size) - 2);
    }
    // Lane c of entry pair (i, i + 1) as lanes c and c + 4 of one load.
    inline __m256 Entries(__m128i o) const {
        const __m256 r = _mm256_loadu_ps(data + _mm_cvtsi128_si32(o));
        const __m256 g = _mm256_loadu_ps(data + _mm_extract_epi32(o, 1));
        const __m256 b = _mm256_loadu_ps(data + _mm_extract_epi32(o, 2));
        return _mm256_blend_ps(_mm256_blend_ps(r, g, 0x22), b, 0x44);
    }
    // Both pixels' three channels through the table; lanes 3 and 7 carry
    // no meaning (the callers put the input's alpha there or ignore them).
    inline __m256 Map(__m256 in) const {
        __m256 t = _mm256_mul_ps(_mm256_sub_ps(in, min), scale);
        t = _mm256_max_ps(t, _mm256_setzero_ps());
        t = _mm256_min_ps(t, last);
        const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(t), lastIndex);
        const __m256 f = _mm256_sub_ps(t, _mm256_cvtepi32_ps(i));
        const __m256i o = _mm256_slli_epi32(i, 2);
        const __m256 e0 = Entries(_mm256_castsi256_si128(o)), e1 = Entries(_mm256_extracti128_si256(o, 1));
        const __m256 lo = _mm256_permute2f128_ps(e0, e1, 0x20), hi = _mm256_permute2f128_ps(e0, e1, 0x31);
        return Lerp(lo, hi, f);
    }
};

inline SPair LocateShaped(const SCurve& curve, const SLocator& locator, const f32* px) {
    SPair p;
    p.f = locator.Locate(curve.Map(_mm256_loadu_ps(px)), p.lo, p.hi);
    return p;
}

}  // namespace

void VxLut1DLinear_AVX2(f32* rgba, u64 count, const SVxLut1DParams& p) {
    const SCurve curve(p);
    f32* __restrict px = rgba;
    for (u64 k = 0; k + 2 <= count; k += 2, px += 8) {
        const __m256 in = _mm256_loadu_ps(px);
        _mm256_storeu_ps(px, _mm256_blend_ps(curve.Map(in), in, 0x88));
    }
    if (count & 1) {
        // A lone pixel in both halves.
        const __m256 in = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(px));
        _mm_storeu_ps(px, _mm256_castps256_ps128(_mm256_blend_ps(curve.Map(in), in, 0x88)));
    }
}

// As the cube kernel, pairs are shaped and located two steps ahead of their
// interpolation; the cube keeps the input's alpha.
void VxLutShaperTrilinear_AVX2(f32* rgba, u64 count, const SVxLutShaperParams& p) {
    const SCurve curve(p.shaper);
    const SLocator locator(p.cube);
    const f32* __restrict data = p.cube.data;
    const size_t gs = size_t(p.cube.greenStride), bs = size_t(p.cube.blueStride);
    f32* __restrict px = rgba;
    const u64 pairs = count / 2;
    if (pairs >= 2) {
        SPair a = LocateShaped(curve, locator, px), b = LocateShaped(curve, locator, px + 8);
        for (u64 k = 2; k < pairs; ++k, px += 8) {
            const SPair next = LocateShaped(curve, locator, px + 16);
            Finish(px, data, gs, bs, a);
            a = b;
            b = next;
        }
        Finish(px, data, gs, bs, a);
        Finish(px + 8, data, gs, bs, b);
        px += 16;
    } else if (pairs == 1) {
        Finish(px, data, gs, bs, LocateShaped(curve, locator, px));
        px += 8;
    }
    if (count & 1) {
        const __m256 in = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(px));
        i32 lo, hi;
        const __m256 f = locator.Locate(curve.Map(in), lo, hi);
        const __m256 r = _mm256_blend_ps(Interpolate(data + lo, data + hi, gs, bs, f), in, 0x88);
        _mm_storeu_ps(px, _mm256_castps256_ps128(r));
    }
}
