// AVX builds of the sample-type conversions: 256-bit float steps, 128-bit
// integer steps (AVX has no 256-bit integer instructions).
#include <immintrin.h>

#include <cstddef>

#include "imaging/kernels/SampleConvert.h"

namespace {

inline __m256 Slot8(const void* params, int slot) {
  return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(static_cast<const u8*>(params) + 16 * slot));
}
inline __m128i SlotI(const void* params, int slot) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const u8*>(params) + 16 * slot));
}
inline __m128i Load(const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(u8* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m256 Join(__m128i lo, __m128i hi) {
  return _mm256_cvtepi32_ps(_mm256_insertf128_si256(_mm256_castsi128_si256(lo), hi, 1));
}

inline __m128i Expand(__m128i w, __m128i fill, __m128i shift, __m128i ones) {
  const __m128i odd = _mm_cmpeq_epi16(_mm_and_si128(w, ones), ones);
  return _mm_or_si128(_mm_sll_epi16(w, shift), _mm_and_si128(odd, fill));
}

inline __m128i FloatToHalf4(__m128 x) {
  x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-65504.0f)), _mm_set1_ps(65504.0f));
  const __m128i bits = _mm_castps_si128(x);
  const __m128i absBits = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
  const __m128 a = _mm_castsi128_ps(absBits);
  const __m128i den = _mm_sub_epi32(_mm_castps_si128(_mm_add_ps(a, _mm_set1_ps(0.5f))), _mm_set1_epi32(0x3F000000));
  __m128i u = _mm_add_epi32(absBits, _mm_set1_epi32(0x48000000));
  u = _mm_add_epi32(u, _mm_add_epi32(_mm_set1_epi32(0x0FFF), _mm_and_si128(_mm_srli_epi32(u, 13), _mm_set1_epi32(1))));
  const __m128i norm = _mm_and_si128(_mm_srli_epi32(u, 13), _mm_set1_epi32(0x7FFF));
  const __m128i small = _mm_castps_si128(_mm_cmplt_ps(a, _mm_set1_ps(6.103515625e-05f)));
  const __m128i magnitude = _mm_blendv_epi8(norm, den, small);
  const __m128i sign = _mm_slli_epi32(_mm_srai_epi32(bits, 31), 15);
  return _mm_or_si128(magnitude, sign);
}

}  // namespace

void VxConvertU8ToF32_AVX(void* out, const void* in, u32 count, const void* params) {
  const __m256 s = Slot8(params, 0);
  const u8* src = static_cast<const u8*>(in);
  float* dst = static_cast<float*>(out);
  for (size_t u = 0; u < count; ++u, src += 16, dst += 16) {
    const __m128i v = Load(src);
    const __m256 a = Join(_mm_cvtepu8_epi32(v), _mm_cvtepu8_epi32(_mm_srli_si128(v, 4)));
    const __m256 b = Join(_mm_cvtepu8_epi32(_mm_srli_si128(v, 8)), _mm_cvtepu8_epi32(_mm_srli_si128(v, 12)));
    _mm256_storeu_ps(dst, _mm256_mul_ps(a, s));
    _mm256_storeu_ps(dst + 8, _mm256_mul_ps(b, s));
  }
  _mm256_zeroupper();
}

void VxConvertU16ToF32_AVX(void* out, const void* in, u32 count, const void* params) {
  const __m256 s = Slot8(params, 0);
  const __m128i z = _mm_setzero_si128();
  const u8* src = static_cast<const u8*>(in);
  float* dst = static_cast<float*>(out);
  for (size_t u = 0; u < count; ++u, src += 16, dst += 8) {
    const __m128i v = Load(src);
    _mm256_storeu_ps(dst, _mm256_mul_ps(Join(_mm_unpacklo_epi16(v, z), _mm_unpackhi_epi16(v, z)), s));
  }
  _mm256_zeroupper();
}

void VxConvertF32ToU8_AVX(void* out, const void* in, u32 count, const void* params) {
  const __m256 scale = Slot8(params, 0), one = Slot8(params, 1);
  const float* src = static_cast<const float*>(in);
  u8* dst = static_cast<u8*>(out);
  for (size_t u = 0; u < count; u += 4, src += 16, dst += 16) {
    const __m256i a = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(one, _mm256_loadu_ps(src)), scale));
    const __m256i b = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(one, _mm256_loadu_ps(src + 8)), scale));
    const __m128i lo = _mm_packs_epi32(_mm256_castsi256_si128(a), _mm256_extractf128_si256(a, 1));
    const __m128i hi = _mm_packs_epi32(_mm256_castsi256_si128(b), _mm256_extractf128_si256(b, 1));
    Store(dst, _mm_packus_epi16(lo, hi));
  }
  _mm256_zeroupper();
}

void VxConvertF32ToU16_AVX(void* out, const void* in, u32 count, const void* params) {
  const __m256 scale = Slot8(params, 0), one = Slot8(params, 1), z = _mm256_setzero_ps();
  const float* src = static_cast<const float*>(in);
  u8* dst = static_cast<u8*>(out);
  for (size_t u = 0; u < count; u += 2, src += 8, dst += 16) {
    const __m256i a = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(src), z), one), scale));
    Store(dst, _mm_packus_epi32(_mm256_castsi256_si128(a), _mm256_extractf128_si256(a, 1)));
  }
  _mm256_zeroupper();
}

void VxConvertU8ToU16_AVX(void* out, const void* in, u32 count, const void* params) {
  const __m128i fill = SlotI(params, 0), shift = SlotI(params, 1), ones = SlotI(params, 2);
  const __m128i z = _mm_setzero_si128();
  const u8* src = static_cast<const u8*>(in);
  u8* dst = static_cast<u8*>(out);
  for (size_t u = 0; u < count; ++u, src += 16, dst += 32) {
    const __m128i v = Load(src);
    Store(dst, Expand(_mm_unpacklo_epi8(v, z), fill, shift, ones));
    Store(dst + 16, Expand(_mm_unpackhi_epi8(v, z), fill, shift, ones));
  }
}

void VxWidenU16_AVX(void* out, const void* in, u32 count, const void* params) {
  const __m128i fill = SlotI(params, 0), shift = SlotI(params, 1), ones = SlotI(params, 2);
  const u8* src = static_cast<const u8*>(in);
  u8* dst = static_cast<u8*>(out);
  for (size_t u = 0; u < count; ++u, src += 16, dst += 16) Store(dst, Expand(Load(src), fill, shift, ones));
}

void VxConvertF32ToF16_AVX(void* out, const void* in, u32 count, const void* /*params*/) {
  const float* src = static_cast<const float*>(in);
  u8* dst = static_cast<u8*>(out);
  for (size_t u = 0; u < count; u += 2, src += 8, dst += 16)
    Store(dst, _mm_packs_epi32(FloatToHalf4(_mm_loadu_ps(src)), FloatToHalf4(_mm_loadu_ps(src + 4))));
}
