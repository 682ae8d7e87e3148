// AVX2 build of the four-sample 10-bit word packing: four pixels per
// register, eight (one step) per store.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Pack.h"

VX_NAMESPACE_BEGIN

namespace {

// Four four-sample pixels (r g b a) to their words in the low half of each
// 64-bit lane.
inline __m256i Words(__m256i v) {
    const __m256i g10 = _mm256_set1_epi64x(0x3FFll << 12), b10 = _mm256_set1_epi64x(0x3FFll << 2);
    const __m256i rg = _mm256_or_si256(_mm256_slli_epi32(v, 22), _mm256_and_si256(_mm256_srli_epi32(v, 4), g10));
    const __m256i b = _mm256_and_si256(_mm256_slli_epi32(_mm256_srli_epi64(v, 32), 2), b10);
    return _mm256_or_si256(rg, b);
}

}  // namespace

void VxPackRGB10_AVX2(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    for (u32 u = 0; u + 4 <= count; u += 4, s += 64, d += 32) {
        // Per 128-bit half: pixels 0 1 | 2 3 of a, 4 5 | 6 7 of b.
        const __m256i a = _mm256_shuffle_epi32(Words(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s))), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i b =
            _mm256_shuffle_epi32(Words(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32))), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i w = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), w);
    }
}

VX_NAMESPACE_END
