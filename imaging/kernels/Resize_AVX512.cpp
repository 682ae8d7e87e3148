// AVX-512 builds: sixteen-position gathers for 4-byte units, 512-bit float
// blends (fused).
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Resize.h"
#include "imaging/kernels/Resize.inc"
#include "imaging/kernels/ResizeLanes.inc"

// Resamples 4-byte units by nearest position and blends float rows in 512-bit registers. The
// nearest kernel steps its own position vector, while the two blends hand a lane type and a mode
// to the shared BlendF32 template. Each kernel ends by clearing the upper register halves, so SSE
// code that runs next pays no transition cost.
VX_NAMESPACE_BEGIN

using namespace resize_lanes;
using namespace resize_rows;

// Sixteen positions (the block's eight and eight more) per gather; counts
// are multiples of four units.
VX_RESIZE_KERNEL(VxResampleNearest8x4_AVX512) {
    const int* s = static_cast<const int*>(in);
    u8* d = static_cast<u8*>(out);
    const __m256i p8 = _mm256_load_si256(reinterpret_cast<const __m256i*>(static_cast<const u8*>(params) + 32));
    const __m512i step8 = _mm512_broadcast_i32x4(_mm_load_si128(static_cast<const __m128i*>(params)));
    const __m512i limit = _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(static_cast<const u8*>(params) + 16)));
    // The upper half starts one eight-position step after the lower half, so each pass has to
    // advance by two such steps.
    __m512i p = _mm512_inserti64x4(_mm512_castsi256_si512(p8), _mm256_add_epi32(p8, _mm512_castsi512_si256(step8)), 1);
    const __m512i step16 = _mm512_add_epi32(step8, step8);
    const u64 groups = u64(count) / 4;
    for (u64 g = 0; g < groups; ++g, d += 64) {
        // Clamping before the shift keeps each index at or below limit >> 12. The low 12 bits are
        // the fraction: position 6144 is 1.5 units and reads unit 1.
        const __m512i idx = _mm512_srli_epi32(_mm512_min_epu32(p, limit), 12);
        // The aligned store needs out on a 64-byte boundary.
        _mm512_store_si512(d, _mm512_i32gather_epi32(idx, s, 4));
        p = _mm512_add_epi32(p, step16);
    }
    _mm256_zeroupper();
}

VX_RESIZE_KERNEL(VxBlendRowsHalfF32_AVX512) {
    BlendF32<F512, 3>(out, in, count, params);
    _mm256_zeroupper();
}
VX_RESIZE_KERNEL(VxBlendRowsF32_AVX512) {
    BlendF32<F512, 1>(out, in, count, params);
    _mm256_zeroupper();
}

VX_NAMESPACE_END
