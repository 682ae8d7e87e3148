// SSE4.1 build of the interleaved colour matrix for orders with the fourth
// channel last: three dot products (dpps sums (p0 + p1) + (p2 + p3)) and the
// source's lane 3 blended back.
#include <immintrin.h>

#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ColorMatrix.h"

VX_NAMESPACE_BEGIN

namespace {

inline __m128 Slot(const void* params, int slot) {
    return _mm_loadu_ps(reinterpret_cast<const float*>(static_cast<const u8*>(params) + 16 * slot));
}

inline __m128 Apply(__m128 x, __m128 w0, __m128 w1, __m128 w2, __m128 ones) {
    const __m128 q = _mm_blend_ps(x, ones, 0x8);
    const __m128 v = _mm_or_ps(_mm_or_ps(_mm_dp_ps(q, w0, 0xF1), _mm_dp_ps(q, w1, 0xF2)), _mm_dp_ps(q, w2, 0xF4));
    return _mm_blend_ps(v, x, 0x8);
}

}  // namespace

void VxMatrixRGBA_SSE41(void* out, const void* in, u32 count, const void* params) {
    const __m128 w0 = Slot(params, 0), w1 = Slot(params, 1), w2 = Slot(params, 2), ones = Slot(params, 3);
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    for (size_t u = 0; u < count; u += 4, s += 16, d += 16) {
        for (int k = 0; k < 16; k += 4) _mm_storeu_ps(d + k, Apply(_mm_loadu_ps(s + k), w0, w1, w2, ones));
    }
}

VX_NAMESPACE_END
