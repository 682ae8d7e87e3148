// SSE4.1 16-bit clamp: the unsigned word minimum and maximum.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/ClampMinMax.h"
#include "imaging/kernels/ClampMinMax.inc"

// Clamps unsigned 16-bit samples directly, sixteen bytes per step, through the shared template; no
// shift into signed range is needed, so params is passed on unchanged.
VX_NAMESPACE_BEGIN

using arrange_lanes::S128;

void VxClampU16_SSE41(void* out, const void* in, u32 count, const void* params) {
    clamp_minmax::Clamp<S128>(
        out, in, count, params, 16, [](const u8* p) { return S128::Load(p); }, [](u8* p, __m128i v) { S128::Store(p, v); }, S128::MaxU16,
        S128::MinU16);
}

VX_NAMESPACE_END
