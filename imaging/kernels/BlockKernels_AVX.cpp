// AVX builds: 32-byte moves with no 256-bit integer arithmetic, so AVX
// alone suffices (the copy is still selected only with AVX2 usable).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/kernels/BlockKernels.h"

namespace {

template <bool kAlignedSrc>
void CopyBlocks128(u8*& d, const u8*& s, size_t& n) {
  while (n >= 128) {
    _mm_prefetch(reinterpret_cast<const char*>(s + 512), _MM_HINT_T0);
    const __m256i* p = reinterpret_cast<const __m256i*>(s);
    const __m256i a = kAlignedSrc ? _mm256_load_si256(p) : _mm256_loadu_si256(p);
    const __m256i b = kAlignedSrc ? _mm256_load_si256(p + 1) : _mm256_loadu_si256(p + 1);
    const __m256i c = kAlignedSrc ? _mm256_load_si256(p + 2) : _mm256_loadu_si256(p + 2);
    const __m256i e = kAlignedSrc ? _mm256_load_si256(p + 3) : _mm256_loadu_si256(p + 3);
    __m256i* q = reinterpret_cast<__m256i*>(d);
    _mm256_store_si256(q, a);
    _mm256_store_si256(q + 1, b);
    _mm256_store_si256(q + 2, c);
    _mm256_store_si256(q + 3, e);
    d += 128;
    s += 128;
    n -= 128;
  }
}

}  // namespace

void VxCopyMemory_AVX(void* dst, const void* src, size_t bytes) {
  u8* d = static_cast<u8*>(dst);
  const u8* s = static_cast<const u8*>(src);
  size_t n = bytes;
  _mm_prefetch(reinterpret_cast<const char*>(s + 128), _MM_HINT_T0);
  while (n && (reinterpret_cast<uintptr_t>(d) & 31u)) {
    *d++ = *s++;
    --n;
  }
  if ((reinterpret_cast<uintptr_t>(s) & 31u) == 0) {
    CopyBlocks128<true>(d, s, n);
  } else {
    CopyBlocks128<false>(d, s, n);
  }
  while (n) {
    *d++ = *s++;
    --n;
  }
}

void VxReplicatePixels32x2_AVX(void* dst, const void* src, size_t srcBytes) {
  u8* d = static_cast<u8*>(dst);
  const u8* s = static_cast<const u8*>(src);
  size_t n = srcBytes;
  while (n >= 64) {
    _mm_prefetch(reinterpret_cast<const char*>(s + 256), _MM_HINT_T0);
    for (int k = 0; k < 2; ++k) {
      // In-lane unpacks give p0p0p1p1|p4p4p5p5 and p2p2p3p3|p6p6p7p7;
      // the lane exchange puts them in order.
      const __m256 v = _mm256_loadu_ps(reinterpret_cast<const float*>(s + 32 * k));
      const __m256 lo = _mm256_unpacklo_ps(v, v), hi = _mm256_unpackhi_ps(v, v);
      _mm256_storeu_ps(reinterpret_cast<float*>(d + 64 * k), _mm256_permute2f128_ps(lo, hi, 0x20));
      _mm256_storeu_ps(reinterpret_cast<float*>(d + 64 * k + 32), _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    d += 128;
    s += 64;
    n -= 64;
  }
  for (; n >= 4; n -= 4, s += 4, d += 8) {
    std::memcpy(d, s, 4);
    std::memcpy(d + 4, s, 4);
  }
}
