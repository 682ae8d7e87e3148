// AVX-512F builds of the aligned row copy and the vertical float chroma fill.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ChannelOrder.h"
#include "imaging/kernels/ChannelOrderRows.inc"

// Copies rows and completes float chroma rows, with four 16-byte units to a 512-bit vector. Units
// that do not fill a vector go through 128-bit steps, so the result does not depend on count being
// a multiple of four. Rows need no 64-byte alignment.
VX_NAMESPACE_BEGIN

void VxCopyRow_AVX512(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    u32 u = 0;
    for (; u + 4 <= count; u += 4) _mm512_storeu_si512(d + 16 * size_t(u), _mm512_loadu_si512(s + 16 * size_t(u)));
    for (; u < count; ++u)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * size_t(u)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * size_t(u))));
    _mm256_zeroupper();
}

namespace {
struct SChromaAvx512 {
    static constexpr u32 kPixels = 4;
    static void Step(float* d, const float* a, const float* b, const float* c) {
        const __m512 k = _mm512_broadcast_f32x4(chroma::Half4());
        const __m512i keep = _mm512_castps_si512(_mm512_broadcast_f32x4(chroma::Keep4()));
        // Computes b * k + a * k with one rounding at the final addition. Tail has to use the same
        // form, or a pixel's value could depend on its position in the row.
        const __m512 x = _mm512_fmadd_ps(_mm512_loadu_ps(b), k, _mm512_mul_ps(_mm512_loadu_ps(a), k));
        // The logic is done on integer vectors because the float OR and AND at this width need
        // AVX-512DQ, not just AVX-512F.
        const __m512i r = _mm512_or_si512(_mm512_castps_si512(_mm512_loadu_ps(c)), _mm512_and_si512(_mm512_castps_si512(x), keep));
        _mm512_storeu_si512(d, r);
    }
    static void Tail(float* d, const float* a, const float* b, const float* c) {
        const __m128 k = chroma::Half4();
        const __m128 x = _mm_fmadd_ps(_mm_loadu_ps(b), k, _mm_mul_ps(_mm_loadu_ps(a), k));
        _mm_storeu_ps(d, _mm_or_ps(_mm_loadu_ps(c), _mm_and_ps(x, chroma::Keep4())));
    }
};
}  // namespace

void VxChromaAverageRowsF32_AVX512(void* out, const void* in, u32 count, const void* /*params*/) {
    chroma::AverageRows<SChromaAvx512>(out, in, count);
    _mm256_zeroupper();
}

VX_NAMESPACE_END
