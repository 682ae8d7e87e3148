// SSE4.1 merges: blends with fixed masks (odd samples from the second row).
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/MirrorInvert.h"

// Builds one output row from two input rows by choosing, sample by sample, which row to keep; no
// sample changes position. The three entry points share the Merge loop and differ only in the
// blend passed to it, so sample size matters nowhere else.
VX_NAMESPACE_BEGIN

namespace {

template <class Blend>
void Merge(void* out, const void* in, u32 count, Blend blend) {
    // in points to two row pointers, not to pixels. Both rows and out need 16-byte alignment,
    // since the loads and the store are the aligned forms.
    const u8* const* rows = static_cast<const u8* const*>(in);
    const u8 *a = rows[0], *b = rows[1];
    u8* d = static_cast<u8*>(out);
    // The offset is 64-bit because count x 16 no longer fits 32 bits from count = 2^28 on.
    for (u64 i = 0; i < u64(count) * 16; i += 16)
        _mm_store_si128(reinterpret_cast<__m128i*>(d + i), blend(_mm_load_si128(reinterpret_cast<const __m128i*>(a + i)),
                                                                 _mm_load_si128(reinterpret_cast<const __m128i*>(b + i))));
}

}  // namespace

void VxMergeAlternate8_SSE41(void* out, const void* in, u32 count, const void*) {
    // blendv tests the top bit of each byte; 0xFF00 in a little-endian 16-bit lane sets it in the
    // odd byte only.
    const __m128i odd = _mm_set1_epi16(i16(0xFF00));
    Merge(out, in, count, [odd](__m128i a, __m128i b) { return _mm_blendv_epi8(a, b, odd); });
}
void VxMergeAlternate16_SSE41(void* out, const void* in, u32 count, const void*) {
    // 0xAA has bits 1, 3, 5 and 7 set, so those 16-bit lanes come from b.
    Merge(out, in, count, [](__m128i a, __m128i b) { return _mm_blend_epi16(a, b, 0xAA); });
}
void VxMergeAlternate32_SSE41(void* out, const void* in, u32 count, const void*) {
    Merge(out, in, count,
          [](__m128i a, __m128i b) { return _mm_castps_si128(_mm_blend_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), 0xA)); });
}

VX_NAMESPACE_END
