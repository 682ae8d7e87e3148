// AVX build of the vertical float chroma fill: (A + B) * k.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ChannelOrder.h"
#include "imaging/kernels/ChannelOrderRows.inc"

// Completes a row of float pixels from the rows above and below, two pixels per 256-bit step, with
// a one-pixel Tail beside it that computes the same result.
VX_NAMESPACE_BEGIN

namespace {
struct SChromaAvx {
    static constexpr u32 kPixels = 2;
    static void Step(float* d, const float* a, const float* b, const float* c) {
        const __m256 k = _mm256_setr_m128(chroma::Half4(), chroma::Half4());
        const __m256 keep = _mm256_setr_m128(chroma::Keep4(), chroma::Keep4());
        const __m256 x = _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(a), _mm256_loadu_ps(b)), k);
        // The mask is needed although the factor for channels 0 and 3 is zero: a negative sum
        // times 0 is -0.0, whose sign bit would be OR-ed into c.
        _mm256_storeu_ps(d, _mm256_or_ps(_mm256_loadu_ps(c), _mm256_and_ps(x, keep)));
    }
    static void Tail(float* d, const float* a, const float* b, const float* c) {
        const __m128 x = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(a), _mm_loadu_ps(b)), chroma::Half4());
        _mm_storeu_ps(d, _mm_or_ps(_mm_loadu_ps(c), _mm_and_ps(x, chroma::Keep4())));
    }
};
}  // namespace

void VxChromaAverageRowsF32_AVX(void* out, const void* in, u32 count, const void* /*params*/) {
    chroma::AverageRows<SChromaAvx>(out, in, count);
    // Clears the upper register halves so that later SSE code pays no transition penalty.
    _mm256_zeroupper();
}

VX_NAMESPACE_END
