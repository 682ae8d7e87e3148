// FMA builds of the planar colour matrix and the gain/offset kernel.
#include <immintrin.h>

#include <cstddef>

#include "imaging/kernels/ColorMatrix.h"

namespace {

inline const float* SlotP(const void* params, int slot) {
  return reinterpret_cast<const float*>(static_cast<const u8*>(params) + 16 * slot);
}

template <bool TwoOutputs>
void Planar(void* out, const void* in, u32 count, const void* params) {
  const float* const* src = static_cast<const float* const*>(in);
  float* const* dst = static_cast<float* const*>(out);
  const float *r = src[0], *g = src[1], *b = src[2];
  __m256 e[12];
  for (int i = 0; i < 8; ++i) e[4 + i] = _mm256_broadcast_ss(SlotP(params, i));
  if (!TwoOutputs) {
    e[0] = _mm256_broadcast_ss(SlotP(params, 8));
    e[1] = _mm256_broadcast_ss(SlotP(params, 10));
    e[2] = _mm256_broadcast_ss(SlotP(params, 12));
    e[3] = _mm256_broadcast_ss(SlotP(params, 13));
  }
  float* o0 = TwoOutputs ? nullptr : dst[0];
  float* o1 = dst[TwoOutputs ? 0 : 1];
  float* o2 = dst[TwoOutputs ? 1 : 2];
  for (size_t i = 0; i < 4 * size_t(count); i += 8) {
    const __m256 R = _mm256_loadu_ps(r + i), G = _mm256_loadu_ps(g + i), B = _mm256_loadu_ps(b + i);
    auto row = [&](int k) {
      return _mm256_add_ps(_mm256_fmadd_ps(R, e[k], _mm256_mul_ps(B, e[k + 2])), _mm256_fmadd_ps(G, e[k + 1], e[k + 3]));
    };
    if (!TwoOutputs) _mm256_storeu_ps(o0 + i, row(0));
    _mm256_storeu_ps(o1 + i, row(4));
    _mm256_storeu_ps(o2 + i, row(8));
  }
}

}  // namespace

void VxMatrixPlanar_FMA(void* out, const void* in, u32 count, const void* params) {
  Planar<false>(out, in, count, params);
}
void VxMatrixPlanar2_FMA(void* out, const void* in, u32 count, const void* params) {
  Planar<true>(out, in, count, params);
}

void VxGainOffsetF32_FMA(void* out, const void* in, u32 count, const void* params) {
  const __m256 g = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(SlotP(params, 0)));
  const __m256 o = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(SlotP(params, 1)));
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  for (size_t u = 0; u < count; u += 8, s += 32, d += 32) {
    for (int k = 0; k < 32; k += 8) _mm256_storeu_ps(d + k, _mm256_fmadd_ps(_mm256_loadu_ps(s + k), g, o));
  }
}
