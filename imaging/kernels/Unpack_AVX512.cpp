// AVX-512F build of the reversed three-sample word unpacker: the fields in
// 512-bit lanes, the packing of 12-byte pixel pairs in 128-bit pieces.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Unpack.h"
#include "imaging/kernels/UnpackShuffle.inc"

VX_NAMESPACE_BEGIN

void VxUnpackRGB10WordReversed_AVX512(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    const __m512i m10 = _mm512_set1_epi32(0x3FF), m10h = _mm512_set1_epi32(0x3FF << 16);
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -128, -128, -128, -128);
    for (u32 u = 0; u + 4 <= count; u += 4, s += 64, d += 96) {
        const __m512i w = _mm512_loadu_si512(s);
        const __m512i lo = _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi32(w, 2), m10), _mm512_and_si512(_mm512_slli_epi32(w, 4), m10h));
        const __m512i hi = _mm512_srli_epi32(w, 22);
        const __m512i p0 = _mm512_unpacklo_epi32(lo, hi), p1 = _mm512_unpackhi_epi32(lo, hi);
        __m128i z[8];
        // p0 lane j holds pixels 4j, 4j+1; p1 lane j pixels 4j+2, 4j+3.
        z[0] = _mm_shuffle_epi8(_mm512_extracti32x4_epi32(p0, 0), pack);
        z[1] = _mm_shuffle_epi8(_mm512_extracti32x4_epi32(p1, 0), pack);
        z[2] = _mm_shuffle_epi8(_mm512_extracti32x4_epi32(p0, 1), pack);
        z[3] = _mm_shuffle_epi8(_mm512_extracti32x4_epi32(p1, 1), pack);
        z[4] = _mm_shuffle_epi8(_mm512_extracti32x4_epi32(p0, 2), pack);
        z[5] = _mm_shuffle_epi8(_mm512_extracti32x4_epi32(p1, 2), pack);
        z[6] = _mm_shuffle_epi8(_mm512_extracti32x4_epi32(p0, 3), pack);
        z[7] = _mm_shuffle_epi8(_mm512_extracti32x4_epi32(p1, 3), pack);
        unpack_shuffle::StoreGroups12(reinterpret_cast<__m128i*>(d), z);
    }
    _mm256_zeroupper();
}

VX_NAMESPACE_END
