// AVX-512F builds of the planar colour matrix, gain/offset and fill kernels.
// GCC 12's AVX-512 intrinsics start from undefined vectors and warn on them.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cstddef>

#include "imaging/kernels/ColorMatrix.h"

namespace {

inline const float* SlotP(const void* params, int slot) {
  return reinterpret_cast<const float*>(static_cast<const u8*>(params) + 16 * slot);
}
inline __m512 Broadcast4(const void* params, int slot) { return _mm512_maskz_broadcast_f32x4(0xFFFF, _mm_loadu_ps(SlotP(params, slot))); }
inline __m512 Broadcast1(const void* params, int slot) { return _mm512_set1_ps(*SlotP(params, slot)); }

template <bool TwoOutputs>
void Planar(void* out, const void* in, u32 count, const void* params) {
  const float* const* src = static_cast<const float* const*>(in);
  float* const* dst = static_cast<float* const*>(out);
  const float *r = src[0], *g = src[1], *b = src[2];
  __m512 e[12];
  for (int i = 0; i < 8; ++i) e[4 + i] = Broadcast1(params, i);
  if (!TwoOutputs) {
    e[0] = Broadcast1(params, 8);
    e[1] = Broadcast1(params, 10);
    e[2] = Broadcast1(params, 12);
    e[3] = Broadcast1(params, 13);
  }
  float* o0 = TwoOutputs ? nullptr : dst[0];
  float* o1 = dst[TwoOutputs ? 0 : 1];
  float* o2 = dst[TwoOutputs ? 1 : 2];
  for (size_t i = 0; i < 4 * size_t(count); i += 16) {
    const __m512 R = _mm512_loadu_ps(r + i), G = _mm512_loadu_ps(g + i), B = _mm512_loadu_ps(b + i);
    auto row = [&](int k) {
      return _mm512_add_ps(_mm512_fmadd_ps(R, e[k], _mm512_mul_ps(B, e[k + 2])), _mm512_fmadd_ps(G, e[k + 1], e[k + 3]));
    };
    if (!TwoOutputs) _mm512_storeu_ps(o0 + i, row(0));
    _mm512_storeu_ps(o1 + i, row(4));
    _mm512_storeu_ps(o2 + i, row(8));
  }
}

}  // namespace

void VxMatrixPlanar_AVX512(void* out, const void* in, u32 count, const void* params) {
  Planar<false>(out, in, count, params);
}
void VxMatrixPlanar2_AVX512(void* out, const void* in, u32 count, const void* params) {
  Planar<true>(out, in, count, params);
}

void VxGainOffsetF32_AVX512(void* out, const void* in, u32 count, const void* params) {
  const __m512 g = Broadcast4(params, 0), o = Broadcast4(params, 1);
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  for (size_t u = 0; u < count; u += 8, s += 32, d += 32) {
    _mm512_storeu_ps(d, _mm512_fmadd_ps(_mm512_loadu_ps(s), g, o));
    _mm512_storeu_ps(d + 16, _mm512_fmadd_ps(_mm512_loadu_ps(s + 16), g, o));
  }
}

void VxFillMasked_AVX512(void* out, const void* in, u32 count, const void* params) {
  const __m512i pattern = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(params)));
  const __m512i mask =
      _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const u8*>(params) + 16)));
  const u8* s = static_cast<const u8*>(in);
  u8* d = static_cast<u8*>(out);
  for (size_t u = 0; u < count; u += 4, s += 64, d += 64)
    _mm512_storeu_si512(d, _mm512_or_si512(_mm512_and_si512(_mm512_loadu_si512(s), mask), pattern));
}

void VxFill_AVX512(void* out, const void* /*in*/, u32 count, const void* params) {
  const __m512i pattern = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(params)));
  u8* d = static_cast<u8*>(out);
  for (size_t u = 0; u < count; u += 4, d += 64) _mm512_storeu_si512(d, pattern);
}
