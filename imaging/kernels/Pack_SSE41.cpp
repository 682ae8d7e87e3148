// SSE4.1 builds of the export packing kernels (blends join the pieces).
#include <smmintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Pack.h"

// Drops the fourth channel by moving each source unit's kept samples to their final positions
// first and then joining neighbours with fixed blends. Four aligned 16-byte units become three per
// step; a remainder of fewer than four is not processed.
VX_NAMESPACE_BEGIN

void VxDropFourthChannel_SSE41(void* out, const void* in, u32 count, const void* params) {
    // params must hold four 16-byte aligned shuffle patterns; they alone decide whether samples
    // are 8 or 16 bits wide.
    const __m128i* p = static_cast<const __m128i*>(params);
    const __m128i p0 = _mm_load_si128(p), p1 = _mm_load_si128(p + 1), p2 = _mm_load_si128(p + 2), p3 = _mm_load_si128(p + 3);
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    for (u32 u = 0; u + 4 <= count; u += 4, s += 4, d += 3) {
        const __m128i a = _mm_shuffle_epi8(_mm_load_si128(s), p0), b = _mm_shuffle_epi8(_mm_load_si128(s + 1), p1);
        const __m128i c = _mm_shuffle_epi8(_mm_load_si128(s + 2), p2), e = _mm_shuffle_epi8(_mm_load_si128(s + 3), p3);
        // Each mask bit picks a 2-byte lane from the second operand: 0xC0 takes bytes 12..15, 0xF0
        // bytes 8..15 and 0xFC bytes 4..15. b and c each feed two outputs from one shuffle.
        _mm_store_si128(d, _mm_blend_epi16(a, b, 0xC0));
        _mm_store_si128(d + 1, _mm_blend_epi16(b, c, 0xF0));
        _mm_store_si128(d + 2, _mm_blend_epi16(c, e, 0xFC));
    }
}

void VxDropFourthChannelF32_SSE41(void* out, const void* in, u32 count, const void*) {
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    for (u32 u = 0; u + 4 <= count; u += 4, s += 16, d += 12) {
        const __m128 p0 = _mm_load_ps(s), p1 = _mm_load_ps(s + 4), p2 = _mm_load_ps(s + 8), p3 = _mm_load_ps(s + 12);
        // Mask 8 replaces only lane 3, the unwanted fourth sample of p0, with p1[0].
        _mm_store_ps(d, _mm_blend_ps(p0, _mm_shuffle_ps(p1, p1, _MM_SHUFFLE(0, 0, 0, 0)), 8));
        _mm_store_ps(d + 4, _mm_shuffle_ps(p1, p2, _MM_SHUFFLE(1, 0, 2, 1)));
        // p3 is shifted up one lane to leave room for p2[2] in lane 0, giving p2[2] p3[0] p3[1]
        // p3[2].
        _mm_store_ps(d + 8,
                     _mm_blend_ps(_mm_shuffle_ps(p3, p3, _MM_SHUFFLE(2, 1, 0, 0)), _mm_shuffle_ps(p2, p2, _MM_SHUFFLE(2, 2, 2, 2)), 1));
    }
}

VX_NAMESPACE_END
