// 1D and shaper kernels, SSE2: one pixel per register, one per step.
#include <emmintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Lut1DApply.h"

VX_NAMESPACE_BEGIN

namespace {

inline __m128 Lerp(__m128 a, __m128 b, __m128 w) { return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, a), w), a); }

// The input's alpha into lane 3.
inline __m128 WithAlpha(__m128 rgb, __m128 in) {
    const __m128 ba = _mm_shuffle_ps(rgb, in, _MM_SHUFFLE(3, 3, 2, 2));  // b b a a
    return _mm_shuffle_ps(rgb, ba, _MM_SHUFFLE(2, 0, 1, 0));
}

struct SCurve {
    const f32* data;
    __m128 min, scale, last;
    __m128i lastIndex;
    explicit SCurve(const SVxLut1DParams& p) : data(p.data) {
        min = _mm_setr_ps(p.min[0], p.min[1], p.min[2], 0.0f);
        scale = _mm_setr_ps(p.scale[0], p.scale[1], p.scale[2], 0.0f);
        last = _mm_set1_ps(f32(p.size - 1));
        lastIndex = _mm_set1_epi32(i32(p.size) - 2);
    }
    // The three channels through the table; lane 3 comes out as 0.
    inline __m128 Map(__m128 in) const {
        __m128 t = _mm_mul_ps(_mm_sub_ps(in, min), scale);
        t = _mm_max_ps(t, _mm_setzero_ps());
        t = _mm_min_ps(t, last);
        __m128i i = _mm_cvttps_epi32(t);
        const __m128i below = _mm_cmplt_epi32(i, lastIndex);
        i = _mm_or_si128(_mm_and_si128(below, i), _mm_andnot_si128(below, lastIndex));
        const __m128 f = _mm_sub_ps(t, _mm_cvtepi32_ps(i));
        // Channel c's entry pair starts at i * 4 + c floats.
        const __m128i o = _mm_add_epi32(_mm_slli_epi32(i, 2), _mm_setr_epi32(0, 1, 2, 3));
        const i32 r = _mm_cvtsi128_si32(o), g = _mm_cvtsi128_si32(_mm_shuffle_epi32(o, 1));
        const i32 b = _mm_cvtsi128_si32(_mm_shuffle_epi32(o, 2));
        const __m128 lo = _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(data + r), _mm_load_ss(data + g)), _mm_load_ss(data + b));
        const __m128 hi = _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(data + r + 4), _mm_load_ss(data + g + 4)), _mm_load_ss(data + b + 4));
        return Lerp(lo, hi, f);
    }
};

}  // namespace

void VxLut1DLinear_SSE2(f32* rgba, u64 count, const SVxLut1DParams& p) {
    const SCurve curve(p);
    for (u64 k = 0; k < count; ++k) {
        f32* px = rgba + 4 * k;
        const __m128 in = _mm_loadu_ps(px);
        _mm_storeu_ps(px, WithAlpha(curve.Map(in), in));
    }
}

// In blocks that stay in the first-level cache, the 1D kernel then the cube
// kernel: one chain of dependent loads per pixel through both tables was
// too long for several pixels' loads to overlap, and measured slower than
// the two kernels in turn.
void VxLutShaperTrilinear_SSE2(f32* rgba, u64 count, const SVxLutShaperParams& p) {
    constexpr u64 kBlock = 512;  // 8 KiB of pixels
    for (u64 k = 0; k < count; k += kBlock) {
        const u64 n = count - k < kBlock ? count - k : kBlock;
        VxLut1DLinear_SSE2(rgba + 4 * k, n, p.shaper);
        VxLut3DTrilinear_SSE2(rgba + 4 * k, n, p.cube);
    }
}

VX_NAMESPACE_END
