// AVX builds: 256-bit moves and bitwise operations in the float domain.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/MirrorInvert.h"
#include "imaging/kernels/MirrorInvert.inc"

// Binds the shared row exchange, invert and masked merge templates to 256-bit registers, and adds
// a hand-written merge for 4-byte samples.
VX_NAMESPACE_BEGIN

using arrange_lanes::S256F;

void VxSwapRows_AVX(void* out, const void* in, u32 count, const void*) {
    mirror_invert::SwapRows<S256F>(out, in, count);
    // Clears the upper register halves, so that SSE code run afterwards does not pay for mixing
    // with 256-bit state. Each kernel here ends this way.
    _mm256_zeroupper();
}
void VxInvertInt_AVX(void* out, const void* in, u32 count, const void* params) {
    mirror_invert::InvertInt<S256F>(out, in, count, params);
    _mm256_zeroupper();
}
void VxInvertF32_AVX(void* out, const void* in, u32 count, const void* params) {
    mirror_invert::InvertF32<S256F>(out, in, count, params);
    _mm256_zeroupper();
}
void VxMergeAlternateMasked_AVX(void* out, const void* in, u32 count, const void* params) {
    mirror_invert::MergeMasked<S256F>(out, in, count, params);
    _mm256_zeroupper();
}
// 4-byte samples: a fixed blend, eight units per step.
void VxMergeAlternate32_AVX(void* out, const void* in, u32 count, const void*) {
    const float* const* rows = static_cast<const float* const*>(in);
    float* d = static_cast<float*>(out);
    // The index counts floats, and a step covers two 16-byte units, so count must be even and the
    // rows 32-byte aligned. Mask 0xAA takes the odd lanes from the second row: A0 B1 A2 B3 A4 B5
    // A6 B7.
    for (u64 i = 0; i < u64(count) * 4; i += 8)
        _mm256_store_ps(d + i, _mm256_blend_ps(_mm256_load_ps(rows[0] + i), _mm256_load_ps(rows[1] + i), 0xAA));
    _mm256_zeroupper();
}

VX_NAMESPACE_END
