// AVX2 with FMA: the linear float resample on eight float positions, the
// second product fused.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Resize.h"
#include "imaging/kernels/Resize.inc"
#include "imaging/kernels/ResizeLanes.inc"

VX_NAMESPACE_BEGIN

using namespace resize_lanes;
using namespace resize_rows;

VX_RESIZE_KERNEL(VxResampleLinearF32x4_AVX2) {
    LinearF32<PosF256, true>(out, in, count, params);
    _mm256_zeroupper();
}

VX_NAMESPACE_END
