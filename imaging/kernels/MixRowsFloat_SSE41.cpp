// SSE4.1 float row mixes: four pixels a step, the alpha put back by a blend.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/MixRowsFloat.h"
#include "imaging/kernels/MixRowsFloat.inc"

VX_NAMESPACE_BEGIN

namespace {
using Lanes = mix_rows::L128Mix<mix_rows::SKeepBlend, mix_rows::SMulAdd>;
}  // namespace

VX_MIX_ROWS_FLOAT_ALPHA_OR_MASK_FREE(_SSE41, Lanes, Lanes)
VX_MIX_ROWS_FLOAT_ALPHA_AND_MASK(_SSE41, Lanes, Lanes)

VX_NAMESPACE_END
