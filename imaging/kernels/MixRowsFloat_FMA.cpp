// Fused float row mixes, all nine: eight pixels a step, (out - src) x m +
// src with one rounding, the rest of the row one pixel at a time (fused too).
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/MixRowsFloat.h"
#include "imaging/kernels/MixRowsFloat.inc"

VX_NAMESPACE_BEGIN

namespace {
using Wide = mix_rows::L256<true>;
using Narrow = mix_rows::L128Mix<mix_rows::SKeepBlend, mix_rows::SFusedAdd>;
}  // namespace

VX_MIX_ROWS_FLOAT_ALPHA_OR_MASK_FREE(_FMA, Wide, Narrow)
VX_MIX_ROWS_FLOAT_ALPHA_AND_MASK(_FMA, Wide, Narrow)

VX_NAMESPACE_END
