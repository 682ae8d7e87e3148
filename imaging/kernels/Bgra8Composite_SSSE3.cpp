// SSSE3 builds of the 8-bit compositing kernels: the byte shuffle spreads
// alpha. The masked blends have no SSSE3 build: their float-weight form
// would be the SSE2 code again.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Bgra8Composite.h"
#include "imaging/kernels/Bgra8CompositeOver.inc"

VX_NAMESPACE_BEGIN

namespace {

const signed char Z = -128;  // shuffle index that yields 0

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

VX_OVER_BGRA8_BUILDS(_SSSE3, L128Shuffle, L128Shuffle)

VX_NAMESPACE_END
