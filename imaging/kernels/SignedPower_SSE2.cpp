// SSE2 build of the signed power: one pixel per step, separate roundings.
#include <immintrin.h>

#include <cstddef>

#include "imaging/kernels/SignedPower.h"

namespace {

inline __m128 K(u32 bits) { return _mm_castsi128_ps(_mm_set1_epi32(int(bits))); }

inline __m128 Pow4(__m128 x, __m128 p) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 sign = _mm_and_ps(x, K(0x80000000u));
  const __m128 a = _mm_max_ps(_mm_and_ps(x, K(0x7FFFFFFFu)), K(0x00800000u));
  const __m128i ai = _mm_castps_si128(a);
  const __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(ai, 23), _mm_set1_epi32(127)));
  const __m128 m = _mm_or_ps(_mm_and_ps(a, K(0x807FFFFFu)), one);
  const __m128 w = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), _mm_sub_ps(m, one)), _mm_rcp_ps(_mm_add_ps(m, one)));
  const __m128 y = _mm_mul_ps(w, w);
  const __m128 n1 = _mm_add_ps(
      _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(-0.78958028f), y), _mm_set1_ps(16.386665f)), y), _mm_set1_ps(-64.140999f));
  const __m128 d1 = _mm_add_ps(
      _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(-35.672279f), y), _mm_set1_ps(312.09378f)), y), _mm_set1_ps(-769.69196f));
  const __m128 tail = _mm_mul_ps(_mm_mul_ps(w, y), _mm_mul_ps(n1, _mm_rcp_ps(d1)));
  const __m128 log2e = _mm_set1_ps(1.4426950f);
  const __m128 l = _mm_add_ps(_mm_mul_ps(log2e, tail), _mm_add_ps(_mm_mul_ps(log2e, w), e));
  const __m128 t = _mm_min_ps(_mm_max_ps(_mm_mul_ps(l, p), K(0xC2FEFFFFu)), K(0x42FEFFFFu));
  const __m128 h = _mm_add_ps(t, _mm_set1_ps(0.5f));
  const __m128i n = _mm_add_epi32(_mm_cvttps_epi32(h), _mm_castps_si128(_mm_cmple_ps(h, _mm_setzero_ps())));
  const __m128 f = _mm_sub_ps(t, _mm_cvtepi32_ps(n));
  const __m128 g = _mm_mul_ps(f, f);
  const __m128 pp = _mm_mul_ps(
      _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.023093348f), g), _mm_set1_ps(20.202066f)), g),
                 _mm_set1_ps(1513.9069f)),
      f);
  const __m128 q = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(233.18420f), g), _mm_set1_ps(4368.2114f));
  const __m128 r = _mm_add_ps(_mm_mul_ps(_mm_add_ps(pp, pp), _mm_rcp_ps(_mm_sub_ps(q, pp))), one);
  const __m128 scale = _mm_or_ps(_mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23)), sign);
  return _mm_mul_ps(r, scale);
}

}  // namespace

void VxPowF32_SSE2(void* out, const void* in, u32 count, const void* params) {
  const __m128 p = _mm_loadu_ps(static_cast<const float*>(params));
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  for (size_t u = 0; u < count; ++u, s += 4, d += 4) _mm_storeu_ps(d, Pow4(_mm_loadu_ps(s), p));
}
