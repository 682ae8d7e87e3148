// F16C half-float clamp and min/max: two pixels widened per register.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/ClampMinMax.h"
#include "imaging/kernels/ClampMinMax.inc"

// Widens eight halves to floats, works on them in one 32-byte register through the shared
// templates and, for the clamp, narrows them again.
VX_NAMESPACE_BEGIN

using arrange_lanes::S256F;

namespace {
inline __m256 Widen(const u8* p) { return _mm256_cvtph_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(p))); }
}  // namespace

void VxClampF16_F16C(void* out, const void* in, u32 count, const void* params) {
    clamp_minmax::Clamp<S256F>(
        out, in, count, params, 16, Widen,
        [](u8* p, __m256 v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT)); }, S256F::MaxF,
        S256F::MinF);
    _mm256_zeroupper();
}

void VxMinMaxF16_F16C(void* out, const void* in, u32 count, const void*) {
    // Sizes are in half-float bytes: 16 for one load and 64 for the last eight pixels of 8 bytes.
    clamp_minmax::MinMax<S256F, 4>(out, in, count, 16, 64, Widen);
    _mm256_zeroupper();
}

VX_NAMESPACE_END
