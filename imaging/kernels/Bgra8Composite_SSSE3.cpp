// SSSE3 builds of the 8-bit compositing kernels: the byte shuffle spreads
// alpha. The masked blends have no SSSE3 build: their float-weight form
// would be the SSE2 code again.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/kernels/Bgra8Composite.h"
#include "imaging/kernels/Bgra8CompositeOver.inc"

namespace {

const signed char Z = -128;  // shuffle index that yields 0

// 16-bit lanes of 256 - alpha for pixels 0, 1 (lo) and 2, 3 (hi) of s.
inline __m128i Over4(__m128i d, __m128i s) {
    const __m128i z = _mm_setzero_si128();
    const __m128i spreadLo = _mm_setr_epi8(3, Z, 3, Z, 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7, Z);
    const __m128i spreadHi = _mm_setr_epi8(11, Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z, 15, Z, 15, Z);
    const __m128i k256 = _mm_set1_epi16(256);
    const __m128i flo = _mm_sub_epi16(k256, _mm_shuffle_epi8(s, spreadLo));
    const __m128i fhi = _mm_sub_epi16(k256, _mm_shuffle_epi8(s, spreadHi));
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, z), flo), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, z), fhi), 8);
    return _mm_add_epi8(_mm_packus_epi16(lo, hi), s);
}

}  // namespace

void VxPremultiplyBGRA8_SSSE3(u8* row, u32 count) {
    const __m128i z = _mm_setzero_si128();
    const __m128i spreadLo = _mm_setr_epi8(3, Z, 3, Z, 3, Z, Z, Z, 7, Z, 7, Z, 7, Z, Z, Z);
    const __m128i spreadHi = _mm_setr_epi8(11, Z, 11, Z, 11, Z, Z, Z, 15, Z, 15, Z, 15, Z, Z, Z);
    const __m128i add = _mm_set_epi16(256, 1, 1, 1, 256, 1, 1, 1);
    u32 i = 0;
    do {
        __m128i* p = reinterpret_cast<__m128i*>(row + 4 * i);
        const __m128i v = _mm_load_si128(p);
        const __m128i flo = _mm_add_epi16(_mm_shuffle_epi8(v, spreadLo), add);
        const __m128i fhi = _mm_add_epi16(_mm_shuffle_epi8(v, spreadHi), add);
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, z), flo), 8);
        const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, z), fhi), 8);
        _mm_store_si128(p, _mm_packus_epi16(lo, hi));
        i += 4;
    } while (i < count);
}

void VxBlendOverBGRA8_SSSE3(u8* dst, const u8* src, u32 count) { OverRow4(dst, src, count, Over4); }

void VxBlendOverBGRA8x2_SSSE3(u8* dst, const u8* src, u32 count) {
    const __m128i dupLo = _mm_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7);
    const __m128i dupHi = _mm_setr_epi8(8, 9, 10, 11, 8, 9, 10, 11, 12, 13, 14, 15, 12, 13, 14, 15);
    OverRow4x2(
        dst, src, count, Over4, [&](__m128i s) { return _mm_shuffle_epi8(s, dupLo); },
        [&](__m128i s) { return _mm_shuffle_epi8(s, dupHi); });
}
