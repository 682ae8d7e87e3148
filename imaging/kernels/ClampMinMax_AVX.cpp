// AVX float clamp and min/max: two pixels per register.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/ClampMinMax.h"
#include "imaging/kernels/ClampMinMax.inc"

// Binds the shared clamp and min/max templates to 32-byte float registers, using aligned rows and
// the maximum before the minimum.
VX_NAMESPACE_BEGIN

using arrange_lanes::S256F;

void VxClampF32_AVX(void* out, const void* in, u32 count, const void* params) {
    clamp_minmax::Clamp<S256F>(
        out, in, count, params, 32, [](const u8* p) { return S256F::LoadF(p); }, [](u8* p, __m256 v) { S256F::StoreF(p, v); }, S256F::MaxF,
        S256F::MinF);
    // Clears the upper register halves, so that SSE code run afterwards pays no transition
    // penalty.
    _mm256_zeroupper();
}

void VxMinMaxF32_AVX(void* out, const void* in, u32 count, const void*) {
    clamp_minmax::MinMax<S256F, 4>(out, in, count, 32, 128, [](const u8* p) { return S256F::LoadF(p); });
    _mm256_zeroupper();
}

VX_NAMESPACE_END
