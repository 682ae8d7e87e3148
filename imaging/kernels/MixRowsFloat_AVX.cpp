// AVX float row mixes (the five without both alpha and mask) and alpha
// fill: eight pixels a step, the rest of the row one pixel at a time.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/MixRowsFloat.h"
#include "imaging/kernels/MixRowsFloat.inc"

VX_NAMESPACE_BEGIN

namespace {
using Wide = mix_rows::L256<false>;
using Narrow = mix_rows::L128Mix<mix_rows::SKeepBlend, mix_rows::SMulAdd>;
}  // namespace

VX_MIX_ROWS_FLOAT_ALPHA_OR_MASK_FREE(_AVX, Wide, Narrow)

void VxFillAlphaOne128_AVX(f32* out, u32 count) { mix_rows::FillAlphaOne<Wide, Narrow>(out, count); }

VX_NAMESPACE_END
