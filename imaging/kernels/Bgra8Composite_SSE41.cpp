// SSE4.1 builds of the 8-bit compositing kernels: zero-extending widening
// and integer weights for the masked blends.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Bgra8Composite.h"
#include "imaging/kernels/Bgra8CompositeMasked.inc"
#include "imaging/kernels/Bgra8CompositeWeighted.inc"

// Does the weighted and masked blends and the colour column blend with SSE4.1 zero extension in
// place of interleaving with a zero register. Each group of four pixels is handled as two halves
// of eight 16-bit lanes, which are packed back together in order.
VX_NAMESPACE_BEGIN

namespace {

inline __m128i Weighted4(__m128i d, __m128i s, __m128i w16) {
    const __m128i lo = WeightedHalf(_mm_cvtepu8_epi16(d), _mm_cvtepu8_epi16(s), w16);
    // The widening reads only the low eight bytes, so the upper two pixels are shifted down first.
    const __m128i hi = WeightedHalf(_mm_cvtepu8_epi16(_mm_srli_si128(d, 8)), _mm_cvtepu8_epi16(_mm_srli_si128(s, 8)), w16);
    return _mm_packus_epi16(lo, hi);
}

}  // namespace

VX_WEIGHTED_BGRA8_BUILDS(_SSE41)

VX_MASKED_BGRA8_BUILDS(_SSE41, MaskedInt128)

void VxBlendColourColumnBGRA8_SSE41(u8* dst, u32 colour, u32 count, i32 stride) {
    const __m128i c16 = _mm_slli_epi16(_mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(colour))), 8);
    // Destination weight out of 256: alpha 0 keeps the destination whole, alpha 255 leaves it
    // 1/256.
    const __m128i f = _mm_set1_epi16(static_cast<short>(256 - (colour >> 24)));
    BlendColumnQuads(dst, count, stride, [&](__m128i d) {
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_cvtepu8_epi16(d), f), c16), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_cvtepu8_epi16(_mm_srli_si128(d, 8)), f), c16), 8);
        return _mm_packus_epi16(lo, hi);
    });
}

VX_NAMESPACE_END
