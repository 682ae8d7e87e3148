// SSE2 builds of the 8-bit compositing kernels.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/kernels/Bgra8Composite.h"
#include "imaging/kernels/Bgra8CompositeMasked.inc"
#include "imaging/kernels/Bgra8CompositeOver.inc"
#include "imaging/kernels/Bgra8CompositeWeighted.inc"

namespace {

inline __m128i LoadU(const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreU(u8* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// ((d * (256 - s3)) >> 8) for two pixels in 16-bit lanes.
inline __m128i OverHalf(__m128i d16, __m128i s16) {
    const __m128i f = _mm_sub_epi16(_mm_set1_epi16(256), SpreadAlpha16(s16));
    return _mm_srli_epi16(_mm_mullo_epi16(d16, f), 8);
}

inline __m128i Over4(__m128i d, __m128i s) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = OverHalf(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z));
    const __m128i hi = OverHalf(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z));
    return _mm_add_epi8(_mm_packus_epi16(lo, hi), s);
}

inline __m128i Weighted4(__m128i d, __m128i s, __m128i w16) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = WeightedHalf(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), w16);
    const __m128i hi = WeightedHalf(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), w16);
    return _mm_packus_epi16(lo, hi);
}

}  // namespace

void VxPremultiplyBGRA8_SSE2(u8* row, u32 count) {
    const __m128i z = _mm_setzero_si128();
    const __m128i keep = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i add = _mm_set_epi16(256, 1, 1, 1, 256, 1, 1, 1);
    u32 i = 0;
    do {
        __m128i* p = reinterpret_cast<__m128i*>(row + 4 * i);
        const __m128i v = _mm_load_si128(p);
        const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
        const __m128i flo = _mm_add_epi16(_mm_and_si128(SpreadAlpha16(lo), keep), add);
        const __m128i fhi = _mm_add_epi16(_mm_and_si128(SpreadAlpha16(hi), keep), add);
        _mm_store_si128(p, _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(lo, flo), 8), _mm_srli_epi16(_mm_mullo_epi16(hi, fhi), 8)));
        i += 4;
    } while (i < count);
}

void VxBlendOverBGRA8_SSE2(u8* dst, const u8* src, u32 count) { OverRow4(dst, src, count, Over4); }

void VxBlendOverBGRA8x2_SSE2(u8* dst, const u8* src, u32 count) {
    OverRow4x2(
        dst, src, count, Over4, [](__m128i s) { return _mm_unpacklo_epi32(s, s); }, [](__m128i s) { return _mm_unpackhi_epi32(s, s); });
}

void VxBlendColourBGRA8_SSE2(u8* dst, u32 colour, u32 count) {
    const __m128i z = _mm_setzero_si128();
    const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), z);
    const __m128i f = _mm_set1_epi16(static_cast<short>(256 - (colour >> 24)));
    u32 i = 0;
    do {
        for (int half = 0; half < 2; ++half) {
            u8* p = dst + 4 * i + 16 * half;
            const __m128i d = LoadU(p);
            const __m128i lo = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, z), f), 8), c16);
            const __m128i hi = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, z), f), 8), c16);
            StoreU(p, _mm_packus_epi16(lo, hi));
        }
        i += 8;
    } while (i < count);
}

VX_WEIGHTED_BGRA8_BUILDS(_SSE2)

VX_MASKED_BGRA8_BUILDS(_SSE2, MaskedFloat128)

void VxBlendColourColumnBGRA8_SSE2(u8* dst, u32 colour, u32 count, i32 stride) {
    const __m128i z = _mm_setzero_si128();
    const __m128i c16 = _mm_slli_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), z), 8);
    const __m128i f = _mm_set1_epi16(static_cast<short>(256 - (colour >> 24)));
    BlendColumnQuads(dst, count, stride, [&](__m128i d) {
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, z), f), c16), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, z), f), c16), 8);
        return _mm_packus_epi16(lo, hi);
    });
}
