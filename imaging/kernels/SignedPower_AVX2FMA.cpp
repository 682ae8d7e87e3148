// AVX2 build of the signed power (with FMA): two pixels per step, the
// polynomials and the log sum fused.
#include <immintrin.h>

#include <cstddef>

#include "imaging/kernels/SignedPower.h"

namespace {

inline __m256 K(u32 bits) { return _mm256_castsi256_ps(_mm256_set1_epi32(int(bits))); }
inline __m256 C(float v) { return _mm256_set1_ps(v); }

inline __m256 Pow8(__m256 x, __m256 p) {
  const __m256 one = C(1.0f);
  const __m256 sign = _mm256_and_ps(x, K(0x80000000u));
  const __m256 a = _mm256_max_ps(_mm256_and_ps(x, K(0x7FFFFFFFu)), K(0x00800000u));
  const __m256 e = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(a), 23), _mm256_set1_epi32(127)));
  const __m256 m = _mm256_or_ps(_mm256_and_ps(a, K(0x807FFFFFu)), one);
  const __m256 w = _mm256_mul_ps(_mm256_mul_ps(C(2.0f), _mm256_sub_ps(m, one)), _mm256_rcp_ps(_mm256_add_ps(m, one)));
  const __m256 y = _mm256_mul_ps(w, w);
  const __m256 n1 = _mm256_fmadd_ps(_mm256_fmadd_ps(C(-0.78958028f), y, C(16.386665f)), y, C(-64.140999f));
  const __m256 d1 = _mm256_fmadd_ps(_mm256_fmadd_ps(C(-35.672279f), y, C(312.09378f)), y, C(-769.69196f));
  const __m256 tail = _mm256_mul_ps(_mm256_mul_ps(w, y), _mm256_mul_ps(n1, _mm256_rcp_ps(d1)));
  const __m256 log2e = C(1.4426950f);
  const __m256 l = _mm256_fmadd_ps(log2e, tail, _mm256_fmadd_ps(log2e, w, e));
  const __m256 t = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(l, p), K(0xC2FEFFFFu)), K(0x42FEFFFFu));
  const __m256 h = _mm256_add_ps(t, C(0.5f));
  const __m256i n =
      _mm256_add_epi32(_mm256_cvttps_epi32(h), _mm256_castps_si256(_mm256_cmp_ps(h, _mm256_setzero_ps(), _CMP_LE_OQ)));
  const __m256 f = _mm256_sub_ps(t, _mm256_cvtepi32_ps(n));
  const __m256 g = _mm256_mul_ps(f, f);
  const __m256 pp = _mm256_mul_ps(_mm256_fmadd_ps(_mm256_fmadd_ps(C(0.023093348f), g, C(20.202066f)), g, C(1513.9069f)), f);
  const __m256 q = _mm256_fmadd_ps(C(233.18420f), g, C(4368.2114f));
  const __m256 r = _mm256_fmadd_ps(_mm256_add_ps(pp, pp), _mm256_rcp_ps(_mm256_sub_ps(q, pp)), one);
  const __m256 scale =
      _mm256_or_ps(_mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(n, _mm256_set1_epi32(127)), 23)), sign);
  return _mm256_mul_ps(r, scale);
}

}  // namespace

void VxPowF32_AVX2(void* out, const void* in, u32 count, const void* params) {
  const __m256 p = _mm256_broadcast_ps(static_cast<const __m128*>(params));
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  for (size_t u = 0; u < count; u += 2, s += 8, d += 8) _mm256_storeu_ps(d, Pow8(_mm256_loadu_ps(s), p));
}
