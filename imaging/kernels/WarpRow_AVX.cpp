// AVX build of the warp row: 256-bit float work, integer work in halves.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/WarpRowAVX.inc"

VX_NAMESPACE_BEGIN

void VxWarpRow_AVX(const f32* table, f32* dst, const f32* dstEnd, SVxWarpRowParams* block, const u8* src) {
    warp_avx::WarpRow(table, dst, dstEnd, block, src);
}

VX_NAMESPACE_END
