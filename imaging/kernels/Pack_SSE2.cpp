// SSE2 builds of the export packing kernels.
#include <emmintrin.h>

#include "imaging/kernels/Pack.h"

// Drops the fourth channel using only SSE2 shifts, masks and float shuffles, and sets the name
// suffix under which PackWords.inc is included. The integer kernels first squeeze each of four
// source units to 12 bytes, then Store4x12 splices those into three output units. Loads and stores
// in the kernels below are aligned, and up to three units left after the last full group of four
// are not processed.
#define VX_PACK_BUILD(name) name##_SSE2
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/PackWords.inc"
#undef VX_PACK_BUILD

VX_NAMESPACE_BEGIN

namespace {

// Four units of 12 packed bytes each (bytes 12..15 zero) to three units.
inline void Store4x12(__m128i* d, __m128i z0, __m128i z1, __m128i z2, __m128i z3) {
    // z1 and z2 are each split across two outputs: z1 gives 4 bytes to the first and 8 to the
    // second, z2 gives 8 and 4. The OR is correct only while bytes 12..15 of the inputs are zero;
    // otherwise they would mix into the neighbour's bytes.
    _mm_store_si128(d, _mm_or_si128(z0, _mm_slli_si128(z1, 12)));
    _mm_store_si128(d + 1, _mm_or_si128(_mm_srli_si128(z1, 4), _mm_slli_si128(z2, 8)));
    _mm_store_si128(d + 2, _mm_or_si128(_mm_srli_si128(z2, 8), _mm_slli_si128(z3, 4)));
}

// Two 8-byte pixels to their first 6 bytes each, packed into bytes 0..11.
inline __m128i Compact6(__m128i p) {
    // lo keeps bytes 0..5 in place. After the shift by 2, source bytes 8..13 lie at 6..11, which
    // hi keeps; both masks clear bytes 12..15, as Store4x12 requires.
    const __m128i lo = _mm_setr_epi32(-1, 0xFFFF, 0, 0), hi = _mm_setr_epi32(0, static_cast<int>(0xFFFF0000u), -1, 0);
    return _mm_or_si128(_mm_and_si128(p, lo), _mm_and_si128(_mm_srli_si128(p, 2), hi));
}

// Four 4-byte pixels to 12 bytes: first two bytes-triples per 64-bit lane, then Compact6.
inline __m128i Compact3x4(__m128i p) {
    // In each 64-bit lane bytes 0..2 stay and bytes 4..6 move down to 3..5, closing the gap left
    // by the first pixel's fourth byte. The lane then looks like one 8-byte pixel with 6 bytes to
    // keep, the form Compact6 takes.
    const __m128i keep = _mm_set1_epi64x(0xFFFFFF), moved = _mm_set1_epi64x(0xFFFFFF000000ll);
    const __m128i six = _mm_or_si128(_mm_and_si128(p, keep), _mm_and_si128(_mm_srli_epi64(p, 8), moved));
    return Compact6(six);
}

}  // namespace

void VxDropFourthChannelU8_SSE2(void* out, const void* in, u32 count, const void*) {
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    for (u32 u = 0; u + 4 <= count; u += 4, s += 4, d += 3)
        Store4x12(d, Compact3x4(_mm_load_si128(s)), Compact3x4(_mm_load_si128(s + 1)), Compact3x4(_mm_load_si128(s + 2)),
                  Compact3x4(_mm_load_si128(s + 3)));
}

void VxDropFourthChannelU16_SSE2(void* out, const void* in, u32 count, const void*) {
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    // A 16-bit pixel already has its three kept samples in the first 6 of 8 bytes, so Compact6
    // alone is enough.
    for (u32 u = 0; u + 4 <= count; u += 4, s += 4, d += 3)
        Store4x12(d, Compact6(_mm_load_si128(s)), Compact6(_mm_load_si128(s + 1)), Compact6(_mm_load_si128(s + 2)),
                  Compact6(_mm_load_si128(s + 3)));
}

void VxDropFourthChannelF32_SSE2(void* out, const void* in, u32 count, const void*) {
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    for (u32 u = 0; u + 4 <= count; u += 4, s += 16, d += 12) {
        const __m128 p0 = _mm_load_ps(s), p1 = _mm_load_ps(s + 4), p2 = _mm_load_ps(s + 8), p3 = _mm_load_ps(s + 12);
        // _mm_shuffle_ps takes two lanes from each operand, so a 3 + 1 split needs a helper: t0
        // holds p0[2] and p1[0], and t2 holds p2[2] and p3[0].
        const __m128 t0 = _mm_shuffle_ps(p0, p1, _MM_SHUFFLE(0, 0, 2, 2));
        const __m128 t2 = _mm_shuffle_ps(p2, p3, _MM_SHUFFLE(0, 0, 2, 2));
        _mm_store_ps(d, _mm_shuffle_ps(p0, t0, _MM_SHUFFLE(2, 0, 1, 0)));
        // The middle unit is an even split, p1[1] p1[2] p2[0] p2[1], and needs no helper.
        _mm_store_ps(d + 4, _mm_shuffle_ps(p1, p2, _MM_SHUFFLE(1, 0, 2, 1)));
        _mm_store_ps(d + 8, _mm_shuffle_ps(t2, p3, _MM_SHUFFLE(2, 1, 2, 0)));
    }
}

VX_NAMESPACE_END
