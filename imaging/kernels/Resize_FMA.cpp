// FMA build of the float blend: the second product fused into the sum.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Resize.h"
#include "imaging/kernels/Resize.inc"
#include "imaging/kernels/ResizeLanes.inc"

VX_NAMESPACE_BEGIN

using namespace resize_lanes;
using namespace resize_rows;

VX_RESIZE_KERNEL(VxBlendRowsF32_FMA) {
    BlendF32<F256, 1>(out, in, count, params);
    _mm256_zeroupper();
}

VX_NAMESPACE_END
