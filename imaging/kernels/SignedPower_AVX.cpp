// AVX build of the signed power: two pixels per step, separate roundings.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/SignedPower.h"
#include "imaging/kernels/SignedPower.inc"

// Runs the shared signed power row on eight floats at a time using AVX alone. Row drives the loop
// and calls the steps of SPowAvx, which adds to SPow256 the four steps that the AVX2 build does
// differently. Exponent, Floorish and Scale split the register into 128-bit halves, work on each
// and join them in the same order.
VX_NAMESPACE_BEGIN

namespace {

// AVX has no 256-bit integer arithmetic: the integer steps run on halves.
struct SPowAvx : signed_power::SPow256 {
    static V MulAdd(V a, V b, V c) { return _mm256_add_ps(_mm256_mul_ps(a, b), c); }
    // The shift is logical, so a must have its sign bit clear or that bit would end up in the
    // exponent.
    static V Exponent(V a) {
        const __m128i lo = _mm256_castsi256_si128(_mm256_castps_si256(a));
        const __m128i hi = _mm256_extractf128_si256(_mm256_castps_si256(a), 1);
        const __m128i bias = _mm_set1_epi32(127);
        return _mm256_cvtepi32_ps(
            _mm256_set_m128i(_mm_sub_epi32(_mm_srli_epi32(hi, 23), bias), _mm_sub_epi32(_mm_srli_epi32(lo, 23), bias)));
    }
    static I Floorish(V h) {
        const __m256i t = _mm256_cvttps_epi32(h);
        // A true comparison is all ones, which is -1 as an integer, so adding the mask lowers
        // exactly the lanes with h <= 0.
        const __m256i m = _mm256_castps_si256(_mm256_cmp_ps(h, _mm256_setzero_ps(), _CMP_LE_OQ));
        return _mm256_set_m128i(_mm_add_epi32(_mm256_extractf128_si256(t, 1), _mm256_extractf128_si256(m, 1)),
                                _mm_add_epi32(_mm256_castsi256_si128(t), _mm256_castsi256_si128(m)));
    }
    static V Scale(I n, V sign) {
        const __m128i bias = _mm_set1_epi32(127);
        const __m128i lo = _mm_slli_epi32(_mm_add_epi32(_mm256_castsi256_si128(n), bias), 23);
        const __m128i hi = _mm_slli_epi32(_mm_add_epi32(_mm256_extractf128_si256(n, 1), bias), 23);
        return _mm256_or_ps(_mm256_castsi256_ps(_mm256_set_m128i(hi, lo)), sign);
    }
};

}  // namespace

void VxPowF32_AVX(void* out, const void* in, u32 count, const void* params) { signed_power::Row<SPowAvx>(out, in, count, params); }

VX_NAMESPACE_END
