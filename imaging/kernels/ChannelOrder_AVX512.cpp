// AVX-512F builds of the aligned row copy and the vertical float chroma fill.
#include <immintrin.h>

#include "imaging/kernels/ChannelOrder.h"

void VxCopyRow_AVX512(void* out, const void* in, u32 count, const void* /*params*/) {
  const u8* s = static_cast<const u8*>(in);
  u8* d = static_cast<u8*>(out);
  u32 u = 0;
  for (; u + 4 <= count; u += 4)
    _mm512_storeu_si512(d + 16 * size_t(u), _mm512_loadu_si512(s + 16 * size_t(u)));
  for (; u < count; ++u)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * size_t(u)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * size_t(u))));
  _mm256_zeroupper();
}

void VxChromaAverageRowsF32_AVX512(void* out, const void* in, u32 count, const void* /*params*/) {
  const float* const* rows = static_cast<const float* const*>(in);
  const float* a = rows[0];
  const float* b = rows[1];
  const float* c = rows[2];
  float* d = static_cast<float*>(out);
  const __m512 k = _mm512_set_ps(0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f);
  const __m512i keep = _mm512_set_epi32(0, -1, -1, 0, 0, -1, -1, 0, 0, -1, -1, 0, 0, -1, -1, 0);
  size_t u = 0;
  for (; u + 4 <= count; u += 4) {
    const __m512 x = _mm512_fmadd_ps(_mm512_loadu_ps(b + 4 * u), k, _mm512_mul_ps(_mm512_loadu_ps(a + 4 * u), k));
    const __m512i r = _mm512_or_si512(_mm512_castps_si512(_mm512_loadu_ps(c + 4 * u)),
                                      _mm512_and_si512(_mm512_castps_si512(x), keep));
    _mm512_storeu_si512(d + 4 * u, r);
  }
  const __m128 k4 = _mm_set_ps(0.0f, 0.5f, 0.5f, 0.0f);
  const __m128 keep4 = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, 0));
  for (; u < count; ++u) {
    const __m128 x = _mm_fmadd_ps(_mm_loadu_ps(b + 4 * u), k4, _mm_mul_ps(_mm_loadu_ps(a + 4 * u), k4));
    _mm_storeu_ps(d + 4 * u, _mm_or_ps(_mm_loadu_ps(c + 4 * u), _mm_and_ps(x, keep4)));
  }
  _mm256_zeroupper();
}
