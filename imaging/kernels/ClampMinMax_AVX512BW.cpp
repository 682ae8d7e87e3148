// AVX-512BW 8- and 16-bit clamps.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/ClampMinMax.h"
#include "imaging/kernels/ClampMinMax.inc"

// Runs the shared clamp template over 64-byte integer registers; the two kernels differ only in
// the unsigned byte or word maximum and minimum passed in.
VX_NAMESPACE_BEGIN

using arrange_lanes::S512F;

namespace {
inline __m512i L(const u8* p) { return S512F::Load(p); }
inline void St(u8* p, __m512i v) { S512F::Store(p, v); }
}  // namespace

void VxClampU8_AVX512BW(void* out, const void* in, u32 count, const void* params) {
    clamp_minmax::Clamp<S512F>(out, in, count, params, 64, L, St, S512F::MaxU8, S512F::MinU8);
    // Also clears the upper parts of the 512-bit registers, which spares later SSE code a
    // slowdown.
    _mm256_zeroupper();
}
void VxClampU16_AVX512BW(void* out, const void* in, u32 count, const void* params) {
    clamp_minmax::Clamp<S512F>(out, in, count, params, 64, L, St, S512F::MaxU16, S512F::MinU16);
    _mm256_zeroupper();
}

VX_NAMESPACE_END
