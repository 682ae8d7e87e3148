// SSE2 byte-order reversal: bytes swapped within words, then words
// reordered within 32- or 64-bit units.
#include <emmintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ByteOrder.h"

// Reverses units without a byte shuffle, which SSE2 lacks. The exported kernels ignore their
// params argument and pass the unit size to one loop as a template argument.
VX_NAMESPACE_BEGIN

namespace {

inline __m128i Swap16(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }

template <int Unit>
inline __m128i Reverse(__m128i v) {
    v = Swap16(v);
    // Bytes 0 1 2 3 are 1 0 3 2 after Swap16; exchanging the two words of each pair gives 3 2 1 0.
    if (Unit == 4) v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
    if (Unit == 8) v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3));
    return v;
}

template <int Unit>
void Run(void* out, const void* in, u32 count) {
    const __m128i* s = static_cast<const __m128i*>(in);
    __m128i* d = static_cast<__m128i*>(out);
    // Both pointers must be 16-byte aligned. Each unit is loaded before it is stored, so out may
    // equal in.
    for (u32 u = 0; u < count; ++u) _mm_store_si128(d + u, Reverse<Unit>(_mm_load_si128(s + u)));
}

}  // namespace

void VxSwapBytes16Op_SSE2(void* out, const void* in, u32 count, const void*) { Run<2>(out, in, count); }
void VxSwapBytes32Op_SSE2(void* out, const void* in, u32 count, const void*) { Run<4>(out, in, count); }
void VxSwapBytes64Op_SSE2(void* out, const void* in, u32 count, const void*) { Run<8>(out, in, count); }

VX_NAMESPACE_END
