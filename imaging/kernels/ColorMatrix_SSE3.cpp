// SSE3 build of the interleaved colour matrix: two pixels per step, each row
// summed as (p0 + p1) + (p2 + p3) by two rounds of horizontal adds.
#include <immintrin.h>

#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ColorMatrix.h"

// Multiplies interleaved four-float pixels by a 4x4 matrix held as rows in params. Horizontal adds
// sum within a register, so the rows are used as stored and need no transpose. count is in pixels
// and must be even, since a step always reads and writes two.
VX_NAMESPACE_BEGIN

namespace {

inline __m128 Slot(const void* params, int slot) {
    return _mm_loadu_ps(reinterpret_cast<const float*>(static_cast<const u8*>(params) + 16 * slot));
}

inline __m128 Apply(__m128 q, __m128 w0, __m128 w1, __m128 w2, __m128 w3) {
    // The first round leaves two half sums per row and the last one joins them: products 1, 0, 6
    // and 0.5 become 1 and 6.5, then 7.5.
    const __m128 a = _mm_hadd_ps(_mm_mul_ps(q, w0), _mm_mul_ps(q, w1));
    const __m128 b = _mm_hadd_ps(_mm_mul_ps(q, w2), _mm_mul_ps(q, w3));
    return _mm_hadd_ps(a, b);
}

}  // namespace

void VxMatrixRGBA_SSE3(void* out, const void* in, u32 count, const void* params) {
    const __m128 w0 = Slot(params, 0), w1 = Slot(params, 1), w2 = Slot(params, 2), w3 = Slot(params, 3);
    const __m128 keep = Slot(params, 4), unit = Slot(params, 5);
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    for (size_t u = 0; u < count; u += 2, s += 8, d += 8) {
        // Both pixels are loaded before either store, so in may equal out.
        const __m128 x0 = _mm_loadu_ps(s), x1 = _mm_loadu_ps(s + 4);
        const __m128 v0 = Apply(_mm_or_ps(_mm_and_ps(x0, keep), unit), w0, w1, w2, w3);
        const __m128 v1 = Apply(_mm_or_ps(_mm_and_ps(x1, keep), unit), w0, w1, w2, w3);
        _mm_storeu_ps(d, _mm_or_ps(_mm_and_ps(v0, keep), _mm_andnot_ps(keep, x0)));
        _mm_storeu_ps(d + 4, _mm_or_ps(_mm_and_ps(v1, keep), _mm_andnot_ps(keep, x1)));
    }
}

VX_NAMESPACE_END
