// SSE3 build of the tail row copy (lddqu loads).
#include <pmmintrin.h>

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ChannelOrder.h"

// Copies whole 16-byte units and then a byte tail, for a source of arbitrary alignment and a
// destination aligned to 16 bytes.
VX_NAMESPACE_BEGIN

void VxCopyRowTail_SSE3(void* out, const void* in, u32 count, const void* params) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    u32 u = 0;
    for (; u + 4 <= count; u += 4) {
        const __m128i* p = reinterpret_cast<const __m128i*>(s + 16 * size_t(u));
        // On some processors lddqu avoids the cost of a load that crosses a cache line; the value
        // loaded is the same as with a plain unaligned load.
        const __m128i a = _mm_lddqu_si128(p), b = _mm_lddqu_si128(p + 1);
        const __m128i c = _mm_lddqu_si128(p + 2), e = _mm_lddqu_si128(p + 3);
        __m128i* q = reinterpret_cast<__m128i*>(d + 16 * size_t(u));
        _mm_store_si128(q, a);
        _mm_store_si128(q + 1, b);
        _mm_store_si128(q + 2, c);
        _mm_store_si128(q + 3, e);
    }
    // Takes the up to three units left over, or the whole row when count is below four.
    for (; u < count; ++u)
        _mm_store_si128(reinterpret_cast<__m128i*>(d + 16 * size_t(u)),
                        _mm_lddqu_si128(reinterpret_cast<const __m128i*>(s + 16 * size_t(u))));
    u32 tail;
    std::memcpy(&tail, params, 4);
    for (u32 i = 0; i < tail; ++i) d[16 * size_t(count) + i] = s[16 * size_t(count) + i];
}

VX_NAMESPACE_END
