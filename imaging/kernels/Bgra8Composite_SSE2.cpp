// SSE2 builds of the 8-bit compositing kernels.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Bgra8Composite.h"
#include "imaging/kernels/Bgra8CompositeColour.inc"
#include "imaging/kernels/Bgra8CompositeMasked.inc"
#include "imaging/kernels/Bgra8CompositeOver.inc"
#include "imaging/kernels/Bgra8CompositeWeighted.inc"

// Widens BGRA bytes to 16-bit lanes by interleaving them with zero, scales them by weights out of
// 256, shifts down by 8 and packs the result back to bytes. The premultiply and the colour column
// blend are written out here, and the other kernels come from the builder macros. The kernels
// share no state.
VX_NAMESPACE_BEGIN

namespace {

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
    // Colour lanes get the factor alpha + 1 and the alpha lane 0 + 256, so alpha survives the
    // shift unchanged. Colour 200 at alpha 128 gives 200 * 129 >> 8 = 100.
    const __m128i add = _mm_set_epi16(256, 1, 1, 1, 256, 1, 1, 1);
    u32 i = 0;
    // Runs in whole groups of four and at least once, so the 16-aligned row must have room for
    // count rounded up.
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

VX_OVER_BGRA8_BUILDS(_SSE2, L128, L128)

VX_COLOUR_BGRA8_BUILDS(_SSE2, L128)

VX_WEIGHTED_BGRA8_BUILDS(_SSE2)

VX_MASKED_BGRA8_BUILDS(_SSE2, MaskedFloat128)

void VxBlendColourColumnBGRA8_SSE2(u8* dst, u32 colour, u32 count, i32 stride) {
    const __m128i z = _mm_setzero_si128();
    const __m128i c16 = _mm_slli_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), z), 8);
    // With colour bytes no larger than alpha, the sum peaks at 255 * 1 + 255 * 256 = 65535 and
    // just fits the lane.
    const __m128i f = _mm_set1_epi16(static_cast<short>(256 - (colour >> 24)));
    BlendColumnQuads(dst, count, stride, [&](__m128i d) {
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, z), f), c16), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, z), f), c16), 8);
        return _mm_packus_epi16(lo, hi);
    });
}

VX_NAMESPACE_END
