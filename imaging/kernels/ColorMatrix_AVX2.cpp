// AVX2 gather build of the 32-bit lookup by 16-bit indexes. Four
// independent gathers per step keep several in flight; the lane enables of
// slot 1 leave disabled lanes 0.
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "imaging/kernels/ColorMatrix.h"

void VxLookupU16ToU32_AVX2(void* out, const void* in, u32 count, const void* params) {
  u64 address;
  std::memcpy(&address, params, 8);
  const int* table = reinterpret_cast<const int*>(static_cast<uintptr_t>(address));
  const __m128i enables = _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const u8*>(params) + 16));
  const __m256i mask = _mm256_broadcastsi128_si256(enables);
  const __m256i zero = _mm256_setzero_si256();
  const u8* s = static_cast<const u8*>(in);
  u8* d = static_cast<u8*>(out);
  for (size_t u = 0; u < count; u += 4, s += 64, d += 128) {
    const __m256i i0 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    const __m256i i1 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16)));
    const __m256i i2 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32)));
    const __m256i i3 = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48)));
    const __m256i v0 = _mm256_mask_i32gather_epi32(zero, table, i0, mask, 4);
    const __m256i v1 = _mm256_mask_i32gather_epi32(zero, table, i1, mask, 4);
    const __m256i v2 = _mm256_mask_i32gather_epi32(zero, table, i2, mask, 4);
    const __m256i v3 = _mm256_mask_i32gather_epi32(zero, table, i3, mask, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), v1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64), v2);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 96), v3);
  }
}
