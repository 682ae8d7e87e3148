// AVX builds of the colour matrix, gain/offset and fill kernels.
#include <immintrin.h>

#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/ColorMatrixPlanar.inc"

// Applies a 4x4 colour matrix, a per-channel gain and offset, or a bitwise fill to pixel data, 256
// bits at a time. Constants come from 16-byte slots of params, pixels stream from in to out, and
// no state outlives a call. The loops here count 16-byte units and have no tail step, so count
// must be a multiple of the step (2, 8 or 4) or the last pass touches memory beyond it. The planar
// pair hands its loop to the Planar template and supplies the row sum.
VX_NAMESPACE_BEGIN

namespace {

using color_matrix::SlotP;
inline __m256 Broadcast4(const void* params, int slot) { return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(SlotP(params, slot))); }

struct SPlanarAvx : color_matrix::SPlanar256 {
    static V Row(V R, V G, V B, V e0, V e1, V e2, V e3) {
        // Red is paired with blue, and green with the offset e3; regrouping the sum can change the
        // last bits of the result.
        return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(R, e0), _mm256_mul_ps(B, e2)), _mm256_add_ps(_mm256_mul_ps(G, e1), e3));
    }
};

}  // namespace

// Two pixels per register; q[k] is broadcast within each pixel against
// column k of W, and the columns are summed (t0 + t1) + (t2 + t3).
void VxMatrixRGBA_AVX(void* out, const void* in, u32 count, const void* params) {
    __m128 r0 = _mm_loadu_ps(SlotP(params, 0)), r1 = _mm_loadu_ps(SlotP(params, 2));
    __m128 r2 = _mm_loadu_ps(SlotP(params, 4)), r3 = _mm_loadu_ps(SlotP(params, 6));
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    // The permutes in the loop pick lanes within each 128-bit half, so both halves need their own
    // copy of a column.
    const __m256 c0 = _mm256_set_m128(r0, r0), c1 = _mm256_set_m128(r1, r1);
    const __m256 c2 = _mm256_set_m128(r2, r2), c3 = _mm256_set_m128(r3, r3);
    const __m256 keep = Broadcast4(params, 7), unit = Broadcast4(params, 8);
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    for (size_t u = 0; u < count; u += 2, s += 8, d += 8) {
        const __m256 x = _mm256_loadu_ps(s);
        // A lane whose keep bits are clear takes unit instead of the pixel: with lane 3 cleared
        // and unit (0, 0, 0, 1), column 3 of W acts as a constant offset. unit must be zero in
        // kept lanes, or the OR alters them.
        const __m256 q = _mm256_or_ps(_mm256_and_ps(x, keep), unit);
        const __m256 t0 = _mm256_mul_ps(_mm256_permute_ps(q, 0x00), c0);
        const __m256 t1 = _mm256_mul_ps(_mm256_permute_ps(q, 0x55), c1);
        const __m256 t2 = _mm256_mul_ps(_mm256_permute_ps(q, 0xAA), c2);
        const __m256 t3 = _mm256_mul_ps(_mm256_permute_ps(q, 0xFF), c3);
        const __m256 v = _mm256_add_ps(_mm256_add_ps(t0, t1), _mm256_add_ps(t2, t3));
        _mm256_storeu_ps(d, _mm256_or_ps(_mm256_and_ps(v, keep), _mm256_andnot_ps(keep, x)));
    }
}

void VxMatrixPlanar_AVX(void* out, const void* in, u32 count, const void* params) {
    color_matrix::Planar<SPlanarAvx, false>(out, in, count, params);
}
void VxMatrixPlanar2_AVX(void* out, const void* in, u32 count, const void* params) {
    color_matrix::Planar<SPlanarAvx, true>(out, in, count, params);
}

void VxGainOffsetF32_AVX(void* out, const void* in, u32 count, const void* params) {
    const __m256 g = Broadcast4(params, 0), o = Broadcast4(params, 1);
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    for (size_t u = 0; u < count; u += 8, s += 32, d += 32) {
        // The constants repeat every four floats, so lane k of a pixel gets gain and offset k:
        // 0.25 with gain 2 and offset 0.5 gives 1.0.
        for (int k = 0; k < 32; k += 8) _mm256_storeu_ps(d + k, _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(s + k), g), o));
    }
}

void VxFillMasked_AVX(void* out, const void* in, u32 count, const void* params) {
    // The float logic instructions work on raw bits and never round, so the fill suits pixels of
    // other types too.
    const __m256 pattern = Broadcast4(params, 0), mask = Broadcast4(params, 1);
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    for (size_t u = 0; u < count; u += 4, s += 16, d += 16) {
        _mm256_storeu_ps(d, _mm256_or_ps(_mm256_and_ps(_mm256_loadu_ps(s), mask), pattern));
        _mm256_storeu_ps(d + 8, _mm256_or_ps(_mm256_and_ps(_mm256_loadu_ps(s + 8), mask), pattern));
    }
}

void VxFill_AVX(void* out, const void* /*in*/, u32 count, const void* params) {
    const __m256 pattern = Broadcast4(params, 0);
    float* d = static_cast<float*>(out);
    for (size_t u = 0; u < count; u += 4, d += 16) {
        _mm256_storeu_ps(d, pattern);
        _mm256_storeu_ps(d + 8, pattern);
    }
}

VX_NAMESPACE_END
