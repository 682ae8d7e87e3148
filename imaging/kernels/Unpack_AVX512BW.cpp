// AVX-512BW builds of the black-offset subtraction and the 16-bit
// shuffle-and-OR reorder; a whole-unit masked tail keeps every access
// inside count units.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Unpack.h"

// Both kernels process four units per 512-bit register and finish one to three left-over units
// with a masked load and store instead of a narrower loop. Parameters are 16-byte slots repeated
// in all four lanes, so each unit is treated alike and independently of its neighbours. TailMask
// links the unit count to the 64-bit lane mask used for both accesses.
VX_NAMESPACE_BEGIN

namespace {

// Two mask bits cover one unit: 1 unit gives 0x03, 2 give 0x0F and 3 give 0x3F.
inline __mmask8 TailMask(u32 units) { return static_cast<__mmask8>((1u << (2 * units)) - 1); }  // 64-bit lanes

}  // namespace

void VxSubtractBlackU16_AVX512(void* out, const void* in, u32 count, const void* params) {
    const __m512i black = _mm512_broadcast_i32x4(_mm_load_si128(static_cast<const __m128i*>(params)));
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    u32 u = 0;
    for (; u + 4 <= count; u += 4) _mm512_storeu_si512(d + 16 * u, _mm512_subs_epu16(_mm512_loadu_si512(s + 16 * u), black));
    if (u < count) {
        const __mmask8 m = TailMask(count - u);
        // Lanes outside the mask are neither read nor written, so memory behind the last unit is
        // not touched.
        _mm512_mask_storeu_epi64(d + 16 * u, m, _mm512_subs_epu16(_mm512_maskz_loadu_epi64(m, s + 16 * u), black));
    }
    _mm256_zeroupper();
}

void VxShuffleOrU16_AVX512(void* out, const void* in, u32 count, const void* params) {
    const __m128i* p = static_cast<const __m128i*>(params);
    const __m512i orMask = _mm512_broadcast_i32x4(_mm_load_si128(p)), pattern = _mm512_broadcast_i32x4(_mm_load_si128(p + 1));
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    u32 u = 0;
    for (; u + 4 <= count; u += 4)
        _mm512_storeu_si512(d + 16 * u, _mm512_or_si512(_mm512_shuffle_epi8(_mm512_loadu_si512(s + 16 * u), pattern), orMask));
    if (u < count) {
        const __mmask8 m = TailMask(count - u);
        // The OR also fills the unused lanes of the register; the store mask keeps those values
        // out of memory.
        _mm512_mask_storeu_epi64(d + 16 * u, m,
                                 _mm512_or_si512(_mm512_shuffle_epi8(_mm512_maskz_loadu_epi64(m, s + 16 * u), pattern), orMask));
    }
    _mm256_zeroupper();
}

VX_NAMESPACE_END
