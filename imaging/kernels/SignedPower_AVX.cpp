// AVX build of the signed power: two pixels per step, separate roundings.
#include <immintrin.h>

#include <cstddef>

#include "imaging/kernels/SignedPower.h"

namespace {

inline __m256 K(u32 bits) { return _mm256_castsi256_ps(_mm256_set1_epi32(int(bits))); }

// AVX has no 256-bit integer arithmetic: the exponent steps run on halves.
inline __m256 Exponent(__m256 a) {
  const __m128i lo = _mm256_castsi256_si128(_mm256_castps_si256(a));
  const __m128i hi = _mm256_extractf128_si256(_mm256_castps_si256(a), 1);
  const __m128i bias = _mm_set1_epi32(127);
  return _mm256_cvtepi32_ps(_mm256_set_m128i(_mm_sub_epi32(_mm_srli_epi32(hi, 23), bias), _mm_sub_epi32(_mm_srli_epi32(lo, 23), bias)));
}
inline __m256i AddI(__m256i a, __m256i b) {
  return _mm256_set_m128i(_mm_add_epi32(_mm256_extractf128_si256(a, 1), _mm256_extractf128_si256(b, 1)),
                          _mm_add_epi32(_mm256_castsi256_si128(a), _mm256_castsi256_si128(b)));
}
inline __m256 PowerOfTwo(__m256i n) {
  const __m128i bias = _mm_set1_epi32(127);
  const __m128i lo = _mm_slli_epi32(_mm_add_epi32(_mm256_castsi256_si128(n), bias), 23);
  const __m128i hi = _mm_slli_epi32(_mm_add_epi32(_mm256_extractf128_si256(n, 1), bias), 23);
  return _mm256_castsi256_ps(_mm256_set_m128i(hi, lo));
}

inline __m256 Pow8(__m256 x, __m256 p) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 sign = _mm256_and_ps(x, K(0x80000000u));
  const __m256 a = _mm256_max_ps(_mm256_and_ps(x, K(0x7FFFFFFFu)), K(0x00800000u));
  const __m256 e = Exponent(a);
  const __m256 m = _mm256_or_ps(_mm256_and_ps(a, K(0x807FFFFFu)), one);
  const __m256 w = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(2.0f), _mm256_sub_ps(m, one)), _mm256_rcp_ps(_mm256_add_ps(m, one)));
  const __m256 y = _mm256_mul_ps(w, w);
  const __m256 n1 = _mm256_add_ps(
      _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(-0.78958028f), y), _mm256_set1_ps(16.386665f)), y), _mm256_set1_ps(-64.140999f));
  const __m256 d1 = _mm256_add_ps(
      _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(-35.672279f), y), _mm256_set1_ps(312.09378f)), y), _mm256_set1_ps(-769.69196f));
  const __m256 tail = _mm256_mul_ps(_mm256_mul_ps(w, y), _mm256_mul_ps(n1, _mm256_rcp_ps(d1)));
  const __m256 log2e = _mm256_set1_ps(1.4426950f);
  const __m256 l = _mm256_add_ps(_mm256_mul_ps(log2e, tail), _mm256_add_ps(_mm256_mul_ps(log2e, w), e));
  const __m256 t = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(l, p), K(0xC2FEFFFFu)), K(0x42FEFFFFu));
  const __m256 h = _mm256_add_ps(t, _mm256_set1_ps(0.5f));
  const __m256i n = AddI(_mm256_cvttps_epi32(h), _mm256_castps_si256(_mm256_cmp_ps(h, _mm256_setzero_ps(), _CMP_LE_OQ)));
  const __m256 f = _mm256_sub_ps(t, _mm256_cvtepi32_ps(n));
  const __m256 g = _mm256_mul_ps(f, f);
  const __m256 pp = _mm256_mul_ps(
      _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.023093348f), g), _mm256_set1_ps(20.202066f)), g),
                 _mm256_set1_ps(1513.9069f)),
      f);
  const __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(233.18420f), g), _mm256_set1_ps(4368.2114f));
  const __m256 r = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(pp, pp), _mm256_rcp_ps(_mm256_sub_ps(q, pp))), one);
  const __m256 scale = _mm256_or_ps(PowerOfTwo(n), sign);
  return _mm256_mul_ps(r, scale);
}

}  // namespace

void VxPowF32_AVX(void* out, const void* in, u32 count, const void* params) {
  const __m256 p = _mm256_broadcast_ps(static_cast<const __m128*>(params));
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  for (size_t u = 0; u < count; u += 2, s += 8, d += 8) _mm256_storeu_ps(d, Pow8(_mm256_loadu_ps(s), p));
}
