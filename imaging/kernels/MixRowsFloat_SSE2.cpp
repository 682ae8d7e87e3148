// SSE2 float row mixes and alpha fill: four pixels a step, the alpha put
// back by shuffles.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/MixRowsFloat.h"
#include "imaging/kernels/MixRowsFloat.inc"

VX_NAMESPACE_BEGIN

namespace {
using Lanes = mix_rows::L128Mix<mix_rows::SKeepShuffle, mix_rows::SMulAdd>;
}  // namespace

VX_MIX_ROWS_FLOAT_ALPHA_OR_MASK_FREE(_SSE2, Lanes, Lanes)
VX_MIX_ROWS_FLOAT_ALPHA_AND_MASK(_SSE2, Lanes, Lanes)

void VxFillAlphaOne128_SSE2(f32* out, u32 count) { mix_rows::FillAlphaOne<Lanes, Lanes>(out, count); }

VX_NAMESPACE_END
