// Trilinear cube kernel, AVX2 without FMA (a fused form would round
// differently): one pixel per 128-bit half, two pixels per step.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Lut3DApply.h"

VX_NAMESPACE_BEGIN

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

// A located pair of pixels: fractions and first entries.
struct SPair {
    __m256 f;
    i32 lo, hi;
};

inline SPair Locate(const SLocator& locator, const f32* px) {
    SPair p;
    p.f = locator.Locate(_mm256_loadu_ps(px), p.lo, p.hi);
    return p;
}

// Stores the pair's results with the alpha still in the pixels.
inline void Finish(f32* px, const f32* data, size_t gs, size_t bs, const SPair& p) {
    const __m256 r = Interpolate(data + p.lo, data + p.hi, gs, bs, p.f);
    _mm256_storeu_ps(px, _mm256_blend_ps(r, _mm256_loadu_ps(px), 0x88));
}

}  // namespace

// Pairs are located two steps ahead of their interpolation: the chain from
// a pixel to its entries' addresses is long, and this keeps the loads of
// later pairs issuing while earlier pairs interpolate.
void VxLut3DTrilinear_AVX2(f32* rgba, u64 count, const SVxLut3DParams& p) {
    const SLocator locator(p);
    const f32* __restrict data = p.data;
    const size_t gs = size_t(p.greenStride), bs = size_t(p.blueStride);
    f32* __restrict px = rgba;
    const u64 pairs = count / 2;
    if (pairs >= 2) {
        SPair a = Locate(locator, px), b = Locate(locator, px + 8);
        for (u64 k = 2; k < pairs; ++k, px += 8) {
            const SPair next = Locate(locator, px + 16);
            Finish(px, data, gs, bs, a);
            a = b;
            b = next;
        }
        Finish(px, data, gs, bs, a);
        Finish(px + 8, data, gs, bs, b);
        px += 16;
    } else if (pairs == 1) {
        Finish(px, data, gs, bs, Locate(locator, px));
        px += 8;
    }
    if (count & 1) {
        // A lone pixel in both halves.
        const __m256 in = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(px));
        i32 lo, hi;
        const __m256 f = locator.Locate(in, lo, hi);
        const __m256 r = _mm256_blend_ps(Interpolate(data + lo, data + hi, gs, bs, f), in, 0x88);
        _mm_storeu_ps(px, _mm256_castps256_ps128(r));
    }
}

VX_NAMESPACE_END
