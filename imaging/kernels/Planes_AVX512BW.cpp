// AVX-512BW mosaic quad split: one 64-byte register per mosaic row and step.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/Planes.h"

VX_NAMESPACE_BEGIN

void VxBayerQuadToPlanesU8_AVX512BW(void* out, const void* in, u32 count, const void*) {
    const u8* const* rows = static_cast<const u8* const*>(in);
    u8* const* d = static_cast<u8* const*>(out);
    const __m512i low = _mm512_set1_epi16(0x00FF), order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
    // The pack works per 128-bit lane: the qword permute gathers the results.
    auto pack = [order](__m512i v) { return _mm512_castsi512_si256(_mm512_permutexvar_epi64(order, _mm512_packus_epi16(v, v))); };
    for (u32 u = 0, o = 0; u < count; u += 4, o += 32) {
        const __m512i a = _mm512_load_si512(rows[0] + 16 * u), b = _mm512_load_si512(rows[1] + 16 * u);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d[0] + o), pack(_mm512_and_si512(a, low)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(d[1] + o),
                           _mm256_avg_epu8(pack(_mm512_srli_epi16(a, 8)), pack(_mm512_and_si512(b, low))));
        _mm256_store_si256(reinterpret_cast<__m256i*>(d[2] + o), pack(_mm512_srli_epi16(b, 8)));
    }
    _mm256_zeroupper();
}

VX_NAMESPACE_END
