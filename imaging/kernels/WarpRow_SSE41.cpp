// SSE4.1 build of the warp row: unsigned-minimum reads, 32-bit row products.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/WarpRowSSE.inc"

VX_NAMESPACE_BEGIN

void VxWarpRow_SSE41(const f32* table, f32* dst, const f32* dstEnd, SVxWarpRowParams* block, const u8* src) {
    warp_sse::WarpRow(table, dst, dstEnd, block, src);
}

VX_NAMESPACE_END
