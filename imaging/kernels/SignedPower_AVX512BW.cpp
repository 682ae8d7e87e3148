// AVX-512 build of the signed power (F and DQ): four pixels per step, rcp14
// reciprocals, the polynomials and the log sum fused.
// GCC 12's AVX-512 intrinsics start from undefined vectors and warn on them.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cstddef>

#include "imaging/kernels/SignedPower.h"

namespace {

inline __m512 K(u32 bits) { return _mm512_castsi512_ps(_mm512_set1_epi32(int(bits))); }
inline __m512 C(float v) { return _mm512_set1_ps(v); }

inline __m512 Pow16(__m512 x, __m512 p) {
  const __m512 one = C(1.0f);
  const __m512 sign = _mm512_and_ps(x, K(0x80000000u));
  const __m512 a = _mm512_max_ps(_mm512_and_ps(x, K(0x7FFFFFFFu)), K(0x00800000u));
  const __m512 e = _mm512_cvtepi32_ps(_mm512_sub_epi32(_mm512_srli_epi32(_mm512_castps_si512(a), 23), _mm512_set1_epi32(127)));
  const __m512 m = _mm512_or_ps(_mm512_and_ps(a, K(0x807FFFFFu)), one);
  const __m512 w = _mm512_mul_ps(_mm512_mul_ps(C(2.0f), _mm512_sub_ps(m, one)), _mm512_rcp14_ps(_mm512_add_ps(m, one)));
  const __m512 y = _mm512_mul_ps(w, w);
  const __m512 n1 = _mm512_fmadd_ps(_mm512_fmadd_ps(C(-0.78958028f), y, C(16.386665f)), y, C(-64.140999f));
  const __m512 d1 = _mm512_fmadd_ps(_mm512_fmadd_ps(C(-35.672279f), y, C(312.09378f)), y, C(-769.69196f));
  const __m512 tail = _mm512_mul_ps(_mm512_mul_ps(w, y), _mm512_mul_ps(n1, _mm512_rcp14_ps(d1)));
  const __m512 log2e = C(1.4426950f);
  const __m512 l = _mm512_fmadd_ps(log2e, tail, _mm512_fmadd_ps(log2e, w, e));
  const __m512 t = _mm512_min_ps(_mm512_max_ps(_mm512_mul_ps(l, p), K(0xC2FEFFFFu)), K(0x42FEFFFFu));
  const __m512 h = _mm512_add_ps(t, C(0.5f));
  const __m512i n = _mm512_mask_sub_epi32(_mm512_cvttps_epi32(h), _mm512_cmp_ps_mask(h, _mm512_setzero_ps(), _CMP_LE_OQ),
                                          _mm512_cvttps_epi32(h), _mm512_set1_epi32(1));
  const __m512 f = _mm512_sub_ps(t, _mm512_cvtepi32_ps(n));
  const __m512 g = _mm512_mul_ps(f, f);
  const __m512 pp = _mm512_mul_ps(_mm512_fmadd_ps(_mm512_fmadd_ps(C(0.023093348f), g, C(20.202066f)), g, C(1513.9069f)), f);
  const __m512 q = _mm512_fmadd_ps(C(233.18420f), g, C(4368.2114f));
  const __m512 r = _mm512_fmadd_ps(_mm512_add_ps(pp, pp), _mm512_rcp14_ps(_mm512_sub_ps(q, pp)), one);
  const __m512 scale =
      _mm512_or_ps(_mm512_castsi512_ps(_mm512_slli_epi32(_mm512_add_epi32(n, _mm512_set1_epi32(127)), 23)), sign);
  return _mm512_mul_ps(r, scale);
}

}  // namespace

void VxPowF32_AVX512(void* out, const void* in, u32 count, const void* params) {
  const __m512 p = _mm512_maskz_broadcast_f32x4(0xFFFF, _mm_loadu_ps(static_cast<const float*>(params)));
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  for (size_t u = 0; u < count; u += 4, s += 16, d += 16) _mm512_storeu_ps(d, Pow16(_mm512_loadu_ps(s), p));
}
