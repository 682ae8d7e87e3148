// AVX builds: 256-bit float blends, halvings and doublings.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Resize.h"
#include "imaging/kernels/Resize.inc"
#include "imaging/kernels/ResizeLanes.inc"

// Instantiates the shared row templates with 256-bit float lanes to blend, halve and double float
// rows.
VX_NAMESPACE_BEGIN

using namespace resize_lanes;
using namespace resize_rows;

// Clearing the upper register halves avoids slow transitions when SSE code runs next. Callers wrap
// the call in extra parentheses because the commas between template arguments would otherwise
// split the macro argument.
#define VX_AVX_BODY(call) \
    call;                 \
    _mm256_zeroupper()

VX_RESIZE_KERNEL(VxBlendRowsHalfF32_AVX) { VX_AVX_BODY((BlendF32<F256, 3>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxBlendRowsF32_AVX) { VX_AVX_BODY((BlendF32<F256, 0>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxHalveWidthF32_AVX) { VX_AVX_BODY((HalveF32<F256, 4>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxHalveWidthF32x4_AVX) { VX_AVX_BODY((HalveF32<F256, 16>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxDoubleWidthF32_AVX) { VX_AVX_BODY((DoubleRow<F256, 4, true>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxDoubleWidthF32x4_AVX) { VX_AVX_BODY((DoubleRow<F256, 16, true>(out, in, count, params))); }

VX_NAMESPACE_END
