// AVX2 8- and 16-bit clamps.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/ClampMinMax.h"
#include "imaging/kernels/ClampMinMax.inc"

// Runs the shared clamp template over 32-byte integer registers; the two kernels differ only in
// the unsigned byte or word maximum and minimum they hand it.
VX_NAMESPACE_BEGIN

using arrange_lanes::S256;

namespace {
inline __m256i L(const u8* p) { return S256::Load(p); }
inline void St(u8* p, __m256i v) { S256::Store(p, v); }
}  // namespace

void VxClampU8_AVX2(void* out, const void* in, u32 count, const void* params) {
    clamp_minmax::Clamp<S256>(out, in, count, params, 32, L, St, S256::MaxU8, S256::MinU8);
    // Leaves no dirty upper halves behind to slow later SSE code.
    _mm256_zeroupper();
}
void VxClampU16_AVX2(void* out, const void* in, u32 count, const void* params) {
    clamp_minmax::Clamp<S256>(out, in, count, params, 32, L, St, S256::MaxU16, S256::MinU16);
    _mm256_zeroupper();
}

VX_NAMESPACE_END
