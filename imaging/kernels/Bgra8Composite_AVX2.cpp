// AVX2 builds of the masked 8-bit blends (eight pixels per step, the scale
// block repeated for the upper four), of the over composite, plain and
// doubled (four-pixel steps like the SSE builds, eight at a time inside),
// and of the colour row blend.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/kernels/Bgra8Composite.h"
#include "imaging/kernels/Bgra8CompositeColour.inc"
#include "imaging/kernels/Bgra8CompositeMasked.inc"

namespace {

// (d * (256 - a)) >> 8 as the high half of (d << 8) * (256 - a): the
// unpack with zero below each byte gives d << 8 without a shift.
inline __m256i Over8(__m256i d, __m256i s) {
    const __m256i z = _mm256_setzero_si256();
    const signed char Z = -128;
    const __m256i spreadLo =
        _mm256_setr_epi8(3, Z, 3, Z, 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7, Z, 3, Z, 3, Z, 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7, Z);
    const __m256i spreadHi =
        _mm256_setr_epi8(11, Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z, 15, Z, 15, Z, 11, Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z, 15, Z, 15, Z);
    const __m256i k256 = _mm256_set1_epi16(256);
    const __m256i flo = _mm256_sub_epi16(k256, _mm256_shuffle_epi8(s, spreadLo));
    const __m256i fhi = _mm256_sub_epi16(k256, _mm256_shuffle_epi8(s, spreadHi));
    const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(z, d), flo);
    const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(z, d), fhi);
    return _mm256_add_epi8(_mm256_packus_epi16(lo, hi), s);
}

inline __m128i Over4(__m128i d, __m128i s) {
    const __m128i z = _mm_setzero_si128();
    const signed char Z = -128;
    const __m128i spreadLo = _mm_setr_epi8(3, Z, 3, Z, 3, Z, 3, Z, 7, Z, 7, Z, 7, Z, 7, Z);
    const __m128i spreadHi = _mm_setr_epi8(11, Z, 11, Z, 11, Z, 11, Z, 15, Z, 15, Z, 15, Z, 15, Z);
    const __m128i k256 = _mm_set1_epi16(256);
    const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(z, d), _mm_sub_epi16(k256, _mm_shuffle_epi8(s, spreadLo)));
    const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(z, d), _mm_sub_epi16(k256, _mm_shuffle_epi8(s, spreadHi)));
    return _mm_add_epi8(_mm_packus_epi16(lo, hi), s);
}

}  // namespace

void VxBlendOverBGRA8_AVX2(u8* dst, const u8* src, u32 count) {
    u32 i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i* d = reinterpret_cast<__m256i*>(dst + 4 * i);
        _mm256_storeu_si256(d, Over8(_mm256_loadu_si256(d), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * i))));
    }
    if (i < count) {
        __m128i* d = reinterpret_cast<__m128i*>(dst + 4 * i);
        _mm_storeu_si128(d, Over4(_mm_loadu_si128(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i))));
    }
}

void VxBlendOverBGRA8x2_AVX2(u8* dst, const u8* src, u32 count) {
    const __m256i twice = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    u32 i = 0;
    do {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        const __m256i s2 = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(s), twice);
        __m256i* d = reinterpret_cast<__m256i*>(dst + 8 * i);
        _mm256_storeu_si256(d, Over8(_mm256_loadu_si256(d), s2));
        i += 4;
    } while (i < count);
}

VX_COLOUR_BGRA8_BUILDS(_AVX2, L256)

VX_MASKED_BGRA8_BUILDS(_AVX2, MaskedInt256)
