// SSSE3 build of the byte-shuffle operation kernel.
#include <tmmintrin.h>

#include "imaging/kernels/ChannelOrder.h"

void VxShuffleBytesOp_SSSE3(void* out, const void* in, u32 count, const void* params) {
  const __m128i pattern = _mm_load_si128(static_cast<const __m128i*>(params));
  const __m128i* s = static_cast<const __m128i*>(in);
  __m128i* d = static_cast<__m128i*>(out);
  u32 u = 0;
  for (; u + 4 <= count; u += 4) {
    const __m128i a = _mm_load_si128(s + u), b = _mm_load_si128(s + u + 1);
    const __m128i c = _mm_load_si128(s + u + 2), e = _mm_load_si128(s + u + 3);
    _mm_store_si128(d + u, _mm_shuffle_epi8(a, pattern));
    _mm_store_si128(d + u + 1, _mm_shuffle_epi8(b, pattern));
    _mm_store_si128(d + u + 2, _mm_shuffle_epi8(c, pattern));
    _mm_store_si128(d + u + 3, _mm_shuffle_epi8(e, pattern));
  }
  for (; u < count; ++u) _mm_store_si128(d + u, _mm_shuffle_epi8(_mm_load_si128(s + u), pattern));
}
