// Trilinear cube kernel, SSE2: one pixel per register, two pixels per step.
#include <emmintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Lut3DApply.h"

VX_NAMESPACE_BEGIN

namespace {

struct SLocator {
    __m128 min, scale, last;
    __m128i lastIndex, strides;
    explicit SLocator(const SVxLut3DParams& p) {
        min = _mm_setr_ps(p.min[0], p.min[1], p.min[2], 0.0f);
        scale = _mm_setr_ps(p.scale[0], p.scale[1], p.scale[2], 0.0f);
        last = _mm_set1_ps(f32(p.size - 1));
        lastIndex = _mm_set1_epi32(i32(p.size) - 2);
        strides = _mm_setr_epi32(4, p.greenStride, p.blueStride, 0);
    }
    // Fractions of the three axes and the offset of the first entry.
    inline __m128 Locate(__m128 in, i32& offset) const {
        __m128 t = _mm_mul_ps(_mm_sub_ps(in, min), scale);
        t = _mm_max_ps(t, _mm_setzero_ps());
        t = _mm_min_ps(t, last);
        __m128i i = _mm_cvttps_epi32(t);
        const __m128i below = _mm_cmplt_epi32(i, lastIndex);
        i = _mm_or_si128(_mm_and_si128(below, i), _mm_andnot_si128(below, lastIndex));
        // i * strides: indexes and products fit in 32 bits, so the low words suffice.
        const __m128i lo = _mm_mul_epu32(i, strides);
        const __m128i hi = _mm_mul_epu32(_mm_srli_epi64(i, 32), _mm_srli_epi64(strides, 32));
        const __m128i sum = _mm_add_epi32(lo, hi);  // lanes 0 and 2: r*4 + g*gs, b*bs
        offset = _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sum, sum));
        return _mm_sub_ps(t, _mm_cvtepi32_ps(i));
    }
};

inline __m128 Lerp(__m128 a, __m128 b, __m128 w) { return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, a), w), a); }

template <int C>
inline __m128 Splat(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(C, C, C, C));
}

inline __m128 Interpolate(const f32* e, size_t gs, size_t bs, __m128 f) {
    const __m128 fr = Splat<0>(f), fg = Splat<1>(f), fb = Splat<2>(f);
    const __m128 c00 = Lerp(_mm_loadu_ps(e), _mm_loadu_ps(e + bs), fb);
    const __m128 c10 = Lerp(_mm_loadu_ps(e + 4), _mm_loadu_ps(e + 4 + bs), fb);
    const __m128 c01 = Lerp(_mm_loadu_ps(e + gs), _mm_loadu_ps(e + gs + bs), fb);
    const __m128 c11 = Lerp(_mm_loadu_ps(e + gs + 4), _mm_loadu_ps(e + gs + 4 + bs), fb);
    return Lerp(Lerp(c00, c10, fr), Lerp(c01, c11, fr), fg);
}

// The input's alpha into lane 3.
inline __m128 WithAlpha(__m128 rgb, __m128 in) {
    const __m128 ba = _mm_shuffle_ps(rgb, in, _MM_SHUFFLE(3, 3, 2, 2));  // b b a a
    return _mm_shuffle_ps(rgb, ba, _MM_SHUFFLE(2, 0, 1, 0));
}

// A located pixel: fractions and first entry.
struct SPixel {
    __m128 f;
    i32 offset;
};

inline SPixel Locate(const SLocator& locator, const f32* px) {
    SPixel p;
    p.f = locator.Locate(_mm_loadu_ps(px), p.offset);
    return p;
}

// Stores the pixel's result with the alpha still in the pixel.
inline void Finish(f32* px, const f32* data, size_t gs, size_t bs, const SPixel& p) {
    _mm_storeu_ps(px, WithAlpha(Interpolate(data + p.offset, gs, bs, p.f), _mm_loadu_ps(px)));
}

}  // namespace

// Pixels are located two steps of two ahead of their interpolation, so later
// pixels' entry loads issue while earlier ones interpolate.
void VxLut3DTrilinear_SSE2(f32* rgba, u64 count, const SVxLut3DParams& p) {
    const SLocator locator(p);
    const f32* __restrict data = p.data;
    const size_t gs = size_t(p.greenStride), bs = size_t(p.blueStride);
    f32* __restrict px = rgba;
    u64 k = 0;
    if (count >= 4) {
        SPixel a0 = Locate(locator, px), a1 = Locate(locator, px + 4);
        SPixel b0 = Locate(locator, px + 8), b1 = Locate(locator, px + 12);
        for (k = 4; k + 2 <= count; k += 2, px += 8) {
            const SPixel n0 = Locate(locator, px + 16), n1 = Locate(locator, px + 20);
            Finish(px, data, gs, bs, a0);
            Finish(px + 4, data, gs, bs, a1);
            a0 = b0;
            a1 = b1;
            b0 = n0;
            b1 = n1;
        }
        Finish(px, data, gs, bs, a0);
        Finish(px + 4, data, gs, bs, a1);
        Finish(px + 8, data, gs, bs, b0);
        Finish(px + 12, data, gs, bs, b1);
        px += 16;
    }
    for (; k < count; ++k, px += 4) Finish(px, data, gs, bs, Locate(locator, px));
}

VX_NAMESPACE_END
