// Straight AVX2 loops that the pass benchmarks race against; built with
// AVX2 and FMA flags, called only where the processor has both.
#include "isa/PeerLoops.h"

#include <immintrin.h>

namespace vxbench {

// log2 and exp2 by polynomials (about 1e-4 relative, as the table's power).
static inline __m256 Log2(__m256 x) {
    const __m256i i = _mm256_castps_si256(x);
    // The shift is logical, so the sign bit must already be clear; SignedPow passes magnitudes
    // only. For 6.0 the stored exponent is 129, giving e = 2 and m = 1.5.
    const __m256 e = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(i, 23), _mm256_set1_epi32(127)));
    const __m256 m = _mm256_or_ps(_mm256_castsi256_ps(_mm256_and_si256(i, _mm256_set1_epi32(0x007FFFFF))), _mm256_set1_ps(1.0f));
    __m256 p = _mm256_fmadd_ps(_mm256_set1_ps(-0.0344f), m, _mm256_set1_ps(0.3187f));
    p = _mm256_fmadd_ps(p, m, _mm256_set1_ps(-1.2315f));
    p = _mm256_fmadd_ps(p, m, _mm256_set1_ps(2.5988f));
    p = _mm256_fmadd_ps(p, m, _mm256_set1_ps(-1.6516f));
    return _mm256_add_ps(p, e);
}
static inline __m256 Exp2(__m256 x) {
    // Keeps floor(x) within -127..127, so the biased exponent below stays within 0..254 and never
    // reaches the infinity pattern. At the low end it is 0, which makes the scale factor, and so
    // the result, zero.
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-126.99f)), _mm256_set1_ps(127.49f));
    const __m256 fl = _mm256_floor_ps(x), f = _mm256_sub_ps(x, fl);
    __m256 p = _mm256_fmadd_ps(_mm256_set1_ps(0.0135f), f, _mm256_set1_ps(0.0520f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(0.2413f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(0.6931f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.0f));
    // For x = 2.5, fl is 2 and the biased exponent 129, a factor of 4 on the polynomial's 1.414
    // for f = 0.5.
    const __m256i e = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(fl), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(p, _mm256_castsi256_ps(e));
}
// sgn(v) |v|^e, 0 for 0.
static inline __m256 SignedPow(__m256 v, __m256 e) {
    const __m256 sign = _mm256_and_ps(v, _mm256_set1_ps(-0.0f));
    const __m256 a = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
    // Log2 gives a finite -127 for zero, so an exponent of 0.5 would leave 2^-63.5; the compare
    // forces that lane to 0, and a NaN lane too.
    const __m256 p = _mm256_and_ps(Exp2(_mm256_mul_ps(e, Log2(a))), _mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_GT_OQ));
    return _mm256_or_ps(p, sign);
}

// The CDL over two pixels a vector: slope, offset, power, saturation; alpha kept.
void CDLLoop(f32* d, const f32* s, size_t n, const f32* slope, const f32* offset, const f32* power, f32 sat) {
    // Each broadcast reads four floats, so the three arrays need a readable fourth element, though
    // its result is discarded.
    const __m256 sl = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(slope)),
                 of = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(offset)),
                 pw = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(power));
    const __m256 luma = _mm256_setr_ps(0.2126f, 0.7152f, 0.0722f, 0, 0.2126f, 0.7152f, 0.0722f, 0), st = _mm256_set1_ps(sat);
    const __m256 alpha = _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1));
    // n counts floats, not pixels, and must be a multiple of 8; the loads and stores need 32-byte
    // alignment.
    for (size_t i = 0; i < n; i += 8) {
        const __m256 c = _mm256_load_ps(s + i);
        const __m256 p = SignedPow(_mm256_fmadd_ps(c, sl, of), pw);
        // Mask 0x7F sums the three colour lanes and writes the sum to all four lanes, separately
        // for each pixel.
        const __m256 l = _mm256_dp_ps(p, luma, 0x7F);
        // With p = 0.8, l = 0.5 and sat = 0.5 this gives 0.65.
        _mm256_store_ps(d + i, _mm256_blendv_ps(_mm256_fmadd_ps(_mm256_sub_ps(p, l), st, l), c, alpha));
    }
}

void GammaLoop(f32* d, const f32* s, size_t n, f32 gamma) {
    const __m256 e = _mm256_set1_ps(gamma);
    const __m256 alpha = _mm256_castsi256_ps(_mm256_setr_epi32(0, 0, 0, -1, 0, 0, 0, -1));
    for (size_t i = 0; i < n; i += 8) {
        const __m256 c = _mm256_load_ps(s + i);
        _mm256_store_ps(d + i, _mm256_blendv_ps(SignedPow(c, e), c, alpha));
    }
}

// c * gain over n floats.
void GainLoopAVX2(f32* d, const f32* s, size_t n, f32 gain) {
    const __m256 g = _mm256_set1_ps(gain);
    // Every lane is scaled, the fourth included.
    for (size_t i = 0; i < n; i += 8) _mm256_store_ps(d + i, _mm256_mul_ps(_mm256_load_ps(s + i), g));
}

}  // namespace vxbench
