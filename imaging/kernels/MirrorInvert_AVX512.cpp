// AVX-512F builds of the row exchange and the inverts.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/MirrorInvert.h"
#include "imaging/kernels/MirrorInvert.inc"

// Binds the shared row exchange and invert templates to 512-bit registers; mirror and merge have
// no build this wide.
VX_NAMESPACE_BEGIN

using arrange_lanes::S512F;

void VxSwapRows_AVX512(void* out, const void* in, u32 count, const void*) {
    mirror_invert::SwapRows<S512F>(out, in, count);
    // Despite its 256-bit name, this clears everything above the low 128 bits of registers 0 to
    // 15, including the upper 512-bit halves.
    _mm256_zeroupper();
}
void VxInvertInt_AVX512(void* out, const void* in, u32 count, const void* params) {
    mirror_invert::InvertInt<S512F>(out, in, count, params);
    _mm256_zeroupper();
}
void VxInvertF32_AVX512(void* out, const void* in, u32 count, const void* params) {
    mirror_invert::InvertF32<S512F>(out, in, count, params);
    _mm256_zeroupper();
}

VX_NAMESPACE_END
