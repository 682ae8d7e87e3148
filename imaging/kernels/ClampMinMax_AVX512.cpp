// AVX-512F float and half-float clamp and min/max.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/ClampMinMax.h"
#include "imaging/kernels/ClampMinMax.inc"

// Runs the shared templates on sixteen floats at a time. Float rows are read 64 bytes per step,
// half rows 32 bytes per step and widened to the same register, so both use the same float maximum
// and minimum.
VX_NAMESPACE_BEGIN

using arrange_lanes::S512F;

namespace {
// Sixteen halves, or four RGBA pixels, become sixteen floats; the aligned load needs p on a
// 32-byte boundary.
inline __m512 Widen(const u8* p) { return _mm512_cvtph_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(p))); }
}  // namespace

void VxClampF32_AVX512(void* out, const void* in, u32 count, const void* params) {
    clamp_minmax::Clamp<S512F, true>(
        out, in, count, params, 64, [](const u8* p) { return S512F::LoadF(p); }, [](u8* p, __m512 v) { S512F::StoreF(p, v); }, S512F::MaxF,
        S512F::MinF);
    _mm256_zeroupper();
}

void VxClampF16_AVX512(void* out, const void* in, u32 count, const void* params) {
    // The step is 32 bytes for input and output alike, as the result is narrowed again before the
    // store.
    clamp_minmax::Clamp<S512F, true>(
        out, in, count, params, 32, Widen,
        [](u8* p, __m512 v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), _mm512_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT)); },
        S512F::MaxF, S512F::MinF);
    _mm256_zeroupper();
}

void VxMinMaxF32_AVX512(void* out, const void* in, u32 count, const void*) {
    clamp_minmax::MinMax<S512F, 2>(out, in, count, 64, 128, [](const u8* p) { return S512F::LoadF(p); });
    _mm256_zeroupper();
}

void VxMinMaxF16_AVX512(void* out, const void* in, u32 count, const void*) {
    clamp_minmax::MinMax<S512F, 2>(out, in, count, 32, 64, Widen);
    _mm256_zeroupper();
}

VX_NAMESPACE_END
