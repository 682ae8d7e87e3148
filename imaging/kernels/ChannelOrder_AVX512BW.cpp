// AVX-512BW build of the byte-shuffle operation kernel.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ChannelOrder.h"

// Reorders bytes inside 16-byte units, four units per 512-bit step. The byte shuffle at this width
// belongs to AVX-512BW, which is why SelectShuffleBytesOp tests for that feature rather than
// AVX-512F.
VX_NAMESPACE_BEGIN

void VxShuffleBytesOp_AVX512(void* out, const void* in, u32 count, const void* params) {
    const __m128i p = _mm_load_si128(static_cast<const __m128i*>(params));
    // Lookups stay within 128-bit lanes, so the pattern is repeated in all four and p itself
    // serves the leftover units.
    const __m512i pattern = _mm512_broadcast_i32x4(p);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    u32 u = 0;
    for (; u + 4 <= count; u += 4)
        _mm512_storeu_si512(d + 16 * size_t(u), _mm512_shuffle_epi8(_mm512_loadu_si512(s + 16 * size_t(u)), pattern));
    for (; u < count; ++u) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * size_t(u)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * size_t(u)), _mm_shuffle_epi8(x, p));
    }
    _mm256_zeroupper();
}

VX_NAMESPACE_END
