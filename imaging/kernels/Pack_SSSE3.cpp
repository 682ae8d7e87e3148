// SSSE3 builds of the export packing kernels.
#include <tmmintrin.h>

#include "imaging/kernels/Pack.h"

#define VX_PACK_BUILD(name) name##_SSSE3
#define VX_PACK_SHUFFLE
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/PackWords.inc"
#undef VX_PACK_SHUFFLE
#undef VX_PACK_BUILD

VX_NAMESPACE_BEGIN

// The four patterns put each unit's kept bytes where they belong in the
// three output units; the masks join the pieces.
void VxDropFourthChannel_SSSE3(void* out, const void* in, u32 count, const void* params) {
    const __m128i* p = static_cast<const __m128i*>(params);
    const __m128i p0 = _mm_load_si128(p), p1 = _mm_load_si128(p + 1), p2 = _mm_load_si128(p + 2), p3 = _mm_load_si128(p + 3);
    const __m128i hi4 = _mm_setr_epi32(0, 0, 0, -1), lo8 = _mm_setr_epi32(-1, -1, 0, 0), lo4 = _mm_setr_epi32(-1, 0, 0, 0);
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    for (u32 u = 0; u + 4 <= count; u += 4, s += 4, d += 3) {
        const __m128i a = _mm_shuffle_epi8(_mm_load_si128(s), p0), b = _mm_shuffle_epi8(_mm_load_si128(s + 1), p1);
        const __m128i c = _mm_shuffle_epi8(_mm_load_si128(s + 2), p2), e = _mm_shuffle_epi8(_mm_load_si128(s + 3), p3);
        _mm_store_si128(d, _mm_or_si128(a, _mm_and_si128(b, hi4)));
        _mm_store_si128(d + 1, _mm_or_si128(_mm_and_si128(b, lo8), _mm_andnot_si128(lo8, c)));
        _mm_store_si128(d + 2, _mm_or_si128(_mm_and_si128(c, lo4), e));
    }
}

VX_NAMESPACE_END
