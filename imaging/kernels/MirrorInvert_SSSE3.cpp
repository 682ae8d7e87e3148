// SSSE3 mirror: one byte shuffle per register, by the pattern in slot 0.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/MirrorInvert.h"
#include "imaging/kernels/MirrorInvert.inc"

VX_NAMESPACE_BEGIN

void VxMirrorRowBytes_SSSE3(void* out, const void*, u32 count, const void* params) {
    const __m128i pattern = arrange_lanes::S128::Slot(params, 0);
    mirror_invert::MirrorRow<arrange_lanes::S128>(out, count, [pattern](__m128i v) { return _mm_shuffle_epi8(v, pattern); });
}

VX_NAMESPACE_END
