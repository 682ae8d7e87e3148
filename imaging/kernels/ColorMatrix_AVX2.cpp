// AVX2 gather build of the 32-bit lookup by 16-bit indexes. Four
// independent gathers per step keep several in flight (more only adds
// register pressure); with every lane enabled the unmasked gather is used,
// which spares the mask copy each gather consumes.
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ColorMatrix.h"

VX_NAMESPACE_BEGIN

namespace {

inline __m256i Indexes(const u8* s) { return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))); }
inline void Store(u8* d, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v); }

}  // namespace

void VxLookupU16ToU32_AVX2(void* out, const void* in, u32 count, const void* params) {
    u64 address;
    std::memcpy(&address, params, 8);
    const int* table = reinterpret_cast<const int*>(static_cast<uintptr_t>(address));
    const __m128i enables = _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const u8*>(params) + 16));
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    if (_mm_movemask_ps(_mm_castsi128_ps(enables)) == 0xF) {
        for (size_t u = 0; u < count; u += 4, s += 64, d += 128) {
            const __m256i i0 = Indexes(s), i1 = Indexes(s + 16), i2 = Indexes(s + 32), i3 = Indexes(s + 48);
            Store(d, _mm256_i32gather_epi32(table, i0, 4));
            Store(d + 32, _mm256_i32gather_epi32(table, i1, 4));
            Store(d + 64, _mm256_i32gather_epi32(table, i2, 4));
            Store(d + 96, _mm256_i32gather_epi32(table, i3, 4));
        }
        return;
    }
    const __m256i mask = _mm256_broadcastsi128_si256(enables);
    const __m256i zero = _mm256_setzero_si256();
    for (size_t u = 0; u < count; u += 4, s += 64, d += 128) {
        const __m256i i0 = Indexes(s), i1 = Indexes(s + 16), i2 = Indexes(s + 32), i3 = Indexes(s + 48);
        Store(d, _mm256_mask_i32gather_epi32(zero, table, i0, mask, 4));
        Store(d + 32, _mm256_mask_i32gather_epi32(zero, table, i1, mask, 4));
        Store(d + 64, _mm256_mask_i32gather_epi32(zero, table, i2, mask, 4));
        Store(d + 96, _mm256_mask_i32gather_epi32(zero, table, i3, mask, 4));
    }
}

VX_NAMESPACE_END
