// AVX2 builds: lane permutes and 256-bit byte shuffles.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/BlockKernels.h"
#include "imaging/kernels/BlockKernelsReplicate.inc"

// Byte shuffles and 2x pixel replication on 256-bit registers. The shuffle stays within 128-bit
// lanes and so needs its mask in both, while replication uses a permute that crosses lanes and
// puts the pixels in order directly.
VX_NAMESPACE_BEGIN

namespace {

template <bool kAligned>
void Shuffle(void* dst, const void* src, size_t words, const u8* mask) {
    // Both lanes get the same 16 indices, each relative to its own lane. The mask itself may be
    // unaligned.
    const __m256i m = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)));
    __m256i* d = static_cast<__m256i*>(dst);
    const __m256i* s = static_cast<const __m256i*>(src);
    // Each step covers 16 words, or 64 bytes, so words must be a multiple of 16. Both loads come
    // before the stores, and dst may equal src.
    for (size_t i = 0; i < words; i += 16, d += 2, s += 2) {
        if (kAligned) {
            const __m256i a = _mm256_load_si256(s), b = _mm256_load_si256(s + 1);
            _mm256_store_si256(d, _mm256_shuffle_epi8(a, m));
            _mm256_store_si256(d + 1, _mm256_shuffle_epi8(b, m));
        } else {
            const __m256i a = _mm256_loadu_si256(s), b = _mm256_loadu_si256(s + 1);
            _mm256_storeu_si256(d, _mm256_shuffle_epi8(a, m));
            _mm256_storeu_si256(d + 1, _mm256_shuffle_epi8(b, m));
        }
    }
}

}  // namespace

void VxReplicatePixels32x2_AVX2(void* dst, const void* src, size_t srcBytes) {
    // Eight source pixels fill two registers: pixels 0 to 3 doubled, then 4 to 7 doubled.
    const __m256i lowIdx = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i highIdx = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    ReplicateRows32x2(dst, src, srcBytes, [&](u8* d, const u8* s) {
        for (int k = 0; k < 2; ++k) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * k));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64 * k), _mm256_permutevar8x32_epi32(v, lowIdx));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64 * k + 32), _mm256_permutevar8x32_epi32(v, highIdx));
        }
    });
}

void VxShuffleBytes_AVX2(void* dst, const void* src, size_t words, const u8* mask) { Shuffle<true>(dst, src, words, mask); }
void VxShuffleBytesU_AVX2(void* dst, const void* src, size_t words, const u8* mask) { Shuffle<false>(dst, src, words, mask); }

VX_NAMESPACE_END
