// SSSE3 swizzle: one byte shuffle per lane from a table of 256 patterns.
#include <immintrin.h>

#include <cstdint>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ShaderPrimitives.h"

#define VX_UNROLL _Pragma("GCC unroll 8")

VX_NAMESPACE_BEGIN

namespace {

// Entry 64*k0 + 16*k1 + 4*k2 + k3 moves source component kj to destination j.
struct ShuffleTable {
    u8 e[256][16];
    constexpr ShuffleTable() : e() {
        for (int k = 0; k < 256; ++k) {
            const int sel[4] = {(k >> 6) & 3, (k >> 4) & 3, (k >> 2) & 3, k & 3};
            for (int j = 0; j < 4; ++j)
                for (int b = 0; b < 4; ++b) e[k][4 * j + b] = static_cast<u8>(4 * sel[j] + b);
        }
    }
};
alignas(16) constexpr ShuffleTable kShuffle;

}  // namespace

void VxShaderOpSwizzle_SSSE3(f32* d, const f32* a, u32 s0, u32 s1, u32 s2, u32 s3) {
    const u32 k = ((s0 & 12) << 4) | ((s1 & 12) << 2) | (s2 & 12) | ((s3 & 12) >> 2);
    const __m128i pattern = _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffle.e[k]));
    VX_UNROLL for (int i = 0; i < 8; ++i) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(a + 4 * i));
        _mm_store_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_shuffle_epi8(v, pattern));
    }
}

VX_NAMESPACE_END
