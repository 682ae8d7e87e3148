// SSSE3 builds of the byte-order swaps: one byte shuffle per 16 bytes.
#include <immintrin.h>

#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/BlockKernels.h"

// Applies one 16-byte shuffle mask to a whole row, 64 bytes per loop pass. Both exported forms run
// the same template and differ only in whether their row loads and stores demand 16-byte aligned
// pointers.
VX_NAMESPACE_BEGIN

namespace {

template <bool kAligned>
inline __m128i Load(const __m128i* p) {
    return kAligned ? _mm_load_si128(p) : _mm_loadu_si128(p);
}
template <bool kAligned>
inline void Store(__m128i* p, __m128i v) {
    if (kAligned)
        _mm_store_si128(p, v);
    else
        _mm_storeu_si128(p, v);
}

template <bool kAligned>
void Shuffle(void* dst, const void* src, size_t words, const u8* mask) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
    __m128i* d = static_cast<__m128i*>(dst);
    const __m128i* s = static_cast<const __m128i*>(src);
    // words counts 4-byte words, so 16 of them are the 64 bytes of one pass. A count that is no
    // multiple of 16 is rounded up: 17 words would touch 128 bytes.
    for (size_t i = 0; i < words; i += 16, d += 4, s += 4) {
        // All four loads come before the first store, so dst may equal src.
        const __m128i a = Load<kAligned>(s), b = Load<kAligned>(s + 1), c = Load<kAligned>(s + 2), e = Load<kAligned>(s + 3);
        Store<kAligned>(d, _mm_shuffle_epi8(a, m));
        Store<kAligned>(d + 1, _mm_shuffle_epi8(b, m));
        Store<kAligned>(d + 2, _mm_shuffle_epi8(c, m));
        Store<kAligned>(d + 3, _mm_shuffle_epi8(e, m));
    }
}

}  // namespace

void VxShuffleBytes_SSSE3(void* dst, const void* src, size_t words, const u8* mask) { Shuffle<true>(dst, src, words, mask); }
void VxShuffleBytesU_SSSE3(void* dst, const void* src, size_t words, const u8* mask) { Shuffle<false>(dst, src, words, mask); }

VX_NAMESPACE_END
