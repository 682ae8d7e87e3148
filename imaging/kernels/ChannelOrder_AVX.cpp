// AVX build of the vertical float chroma fill.
#include <immintrin.h>

#include "imaging/kernels/ChannelOrder.h"

void VxChromaAverageRowsF32_AVX(void* out, const void* in, u32 count, const void* /*params*/) {
  const float* const* rows = static_cast<const float* const*>(in);
  const float* a = rows[0];
  const float* b = rows[1];
  const float* c = rows[2];
  float* d = static_cast<float*>(out);
  const __m256 k = _mm256_set_ps(0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f);
  const __m256 keep = _mm256_castsi256_ps(_mm256_set_epi32(0, -1, -1, 0, 0, -1, -1, 0));
  size_t u = 0;
  for (; u + 2 <= count; u += 2) {
    const __m256 x = _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(a + 4 * u), _mm256_loadu_ps(b + 4 * u)), k);
    _mm256_storeu_ps(d + 4 * u, _mm256_or_ps(_mm256_loadu_ps(c + 4 * u), _mm256_and_ps(x, keep)));
  }
  for (; u < count; ++u) {
    const __m128 x = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(a + 4 * u), _mm_loadu_ps(b + 4 * u)), _mm256_castps256_ps128(k));
    _mm_storeu_ps(d + 4 * u, _mm_or_ps(_mm_loadu_ps(c + 4 * u), _mm_and_ps(x, _mm256_castps256_ps128(keep))));
  }
  _mm256_zeroupper();
}
