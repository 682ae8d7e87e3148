// FMA builds of the planar colour matrix and the gain/offset kernel.
#include <immintrin.h>

#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/ColorMatrixPlanar.inc"

// Runs the planar colour matrix and the per-channel gain and offset on 256-bit registers with
// fused multiply-adds, which round once where a separate multiply and add round twice. The matrix
// entries pass their row sum to the Planar template; the gain loop stands alone and needs count,
// in 16-byte units, to be a multiple of 8.
VX_NAMESPACE_BEGIN

namespace {

using color_matrix::SlotP;

struct SPlanarFma : color_matrix::SPlanar256 {
    static V Row(V R, V G, V B, V e0, V e1, V e2, V e3) {
        // B*e2 is the one product rounded before it is added.
        return _mm256_add_ps(_mm256_fmadd_ps(R, e0, _mm256_mul_ps(B, e2)), _mm256_fmadd_ps(G, e1, e3));
    }
};

}  // namespace

void VxMatrixPlanar_FMA(void* out, const void* in, u32 count, const void* params) {
    color_matrix::Planar<SPlanarFma, false>(out, in, count, params);
}
void VxMatrixPlanar2_FMA(void* out, const void* in, u32 count, const void* params) {
    color_matrix::Planar<SPlanarFma, true>(out, in, count, params);
}

void VxGainOffsetF32_FMA(void* out, const void* in, u32 count, const void* params) {
    const __m256 g = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(SlotP(params, 0)));
    const __m256 o = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(SlotP(params, 1)));
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    for (size_t u = 0; u < count; u += 8, s += 32, d += 32) {
        // Four registers cover the 128 bytes of eight units.
        for (int k = 0; k < 32; k += 8) _mm256_storeu_ps(d + k, _mm256_fmadd_ps(_mm256_loadu_ps(s + k), g, o));
    }
}

VX_NAMESPACE_END
