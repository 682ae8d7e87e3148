// AVX2 builds of the four-channel 16-to-8-bit narrowing: one byte shuffle
// takes each sample's top byte (and exchanges channels 0 and 2 for the
// Swap form), four pixels per register, sixteen (one step) per loop.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ChannelConvert.h"

VX_NAMESPACE_BEGIN

namespace {

// Top bytes of pixels 0 1 of each 128-bit half into bytes 0..7 (low) or
// 8..15 (high) of that half; the other eight bytes zero.
template <bool Swap, bool High>
inline __m256i Pattern() {
    constexpr char z = char(0x80);
    constexpr char r = Swap ? 5 : 1, g = 3, b = Swap ? 1 : 5, a = 7;
    if (High)
        return _mm256_setr_epi8(z, z, z, z, z, z, z, z, r, g, b, a, r + 8, g + 8, b + 8, a + 8, z, z, z, z, z, z, z, z, r, g, b, a, r + 8,
                                g + 8, b + 8, a + 8);
    return _mm256_setr_epi8(r, g, b, a, r + 8, g + 8, b + 8, a + 8, z, z, z, z, z, z, z, z, r, g, b, a, r + 8, g + 8, b + 8, a + 8, z, z, z,
                            z, z, z, z, z);
}

template <bool Swap>
inline void Narrow(void* dst, const void* src, size_t count) {
    const __m256i lo = Pattern<Swap, false>(), hi = Pattern<Swap, true>();
    const __m256i* s = static_cast<const __m256i*>(src);
    __m256i* d = static_cast<__m256i*>(dst);
    for (size_t i = 0; i < count; i += 16, s += 4, d += 2) {
        for (int k = 0; k < 2; ++k) {
            // Halves hold pixels 0 1 4 5 | 2 3 6 7 as 64-bit lanes 0 1 2 3.
            const __m256i v = _mm256_or_si256(_mm256_shuffle_epi8(_mm256_loadu_si256(s + 2 * k), lo),
                                              _mm256_shuffle_epi8(_mm256_loadu_si256(s + 2 * k + 1), hi));
            _mm256_storeu_si256(d + k, _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0)));
        }
    }
}

}  // namespace

void VxPack16To8_AVX2(void* dst, const void* src, size_t count) { Narrow<false>(dst, src, count); }
void VxPack16To8Swap_AVX2(void* dst, const void* src, size_t count) { Narrow<true>(dst, src, count); }

VX_NAMESPACE_END
