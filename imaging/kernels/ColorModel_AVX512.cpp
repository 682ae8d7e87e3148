// AVX-512F builds of the hue, lightness and saturation kernels; the
// reciprocals start from the 14-bit estimate.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ColorModel.h"

// Runs the shared hue, lightness and saturation template on sixteen floats at a time. SAvx512
// supplies the arithmetic, and its comparisons yield a 16-bit mask, one bit per lane, that Blend
// uses to choose between two results. The entries clear the upper register parts before they
// return.
VX_NAMESPACE_BEGIN

namespace {

struct SAvx512 {
    using F = __m512;
    using M = __mmask16;
    static constexpr u32 kWidth = 16;
    static F Set(float v) { return _mm512_set1_ps(v); }
    static F Load(const float* p) { return _mm512_loadu_ps(p); }
    static void Store(float* p, F v) { _mm512_storeu_ps(p, v); }
    static F Add(F a, F b) { return _mm512_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm512_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm512_mul_ps(a, b); }
    static F Max(F a, F b) { return _mm512_max_ps(a, b); }
    static F Min(F a, F b) { return _mm512_min_ps(a, b); }
    static F Recip(F a) {
        const F x = _mm512_rcp14_ps(a);
        // One Newton step, x * (2 - a*x): for a = 3 and an estimate of 0.3333 it gives 0.3333 *
        // 1.0001, about 0.33333333. A zero input yields NaN, so a caller must not use that lane.
        return _mm512_mul_ps(x, _mm512_fnmadd_ps(a, x, _mm512_set1_ps(2.0f)));
    }
    // No scale bits are set, so this rounds down to whole numbers: -0.25 becomes -1.
    static F Floor(F a) { return _mm512_roundscale_ps(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    // A set mask bit picks b, so swapping a and b inverts the choice.
    static F Blend(F a, F b, M m) { return _mm512_mask_blend_ps(m, a, b); }
    static M Greater(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
    static M Equal(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
};

}  // namespace

VX_NAMESPACE_END

#include "imaging/kernels/ColorModel.inc"

VX_NAMESPACE_BEGIN

void VxRGBToHLSPlanes_AVX512(void* out, const void* in, u32 count, const void*) {
    color_model::RGBToHLS<SAvx512, true>(out, in, count);
    _mm256_zeroupper();
}
void VxRGBToHSPlanes_AVX512(void* out, const void* in, u32 count, const void*) {
    color_model::RGBToHLS<SAvx512, false>(out, in, count);
    _mm256_zeroupper();
}

VX_NAMESPACE_END
