// AVX-512BW builds of the integer blends: 64 bytes per step.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Resize.h"
#include "imaging/kernels/Resize.inc"
#include "imaging/kernels/ResizeLanes.inc"

// Runs the integer row blends on the I512 lane type through the shared templates and clears the
// upper register halves after each.
VX_NAMESPACE_BEGIN

using namespace resize_lanes;
using namespace resize_rows;

// Expands to two statements, so it has to stand inside a function's braces. The extra parentheses
// around each call would keep a comma in a template list from splitting the argument.
#define VX_AVX_BODY(call) \
    call;                 \
    _mm256_zeroupper()

// The half and three-quarter kernels pass the literal 1 or 2 in place of params, which goes
// unread.
VX_RESIZE_KERNEL(VxBlendRowsHalf8_AVX512BW) { VX_AVX_BODY((BlendHalf<I512>(out, in, count, 1))); }
VX_RESIZE_KERNEL(VxBlendRowsHalf16_AVX512BW) { VX_AVX_BODY((BlendHalf<I512>(out, in, count, 2))); }
VX_RESIZE_KERNEL(VxBlendRowsThreeQuarter8_AVX512BW) { VX_AVX_BODY((BlendThreeQuarter<I512>(out, in, count, 1))); }
VX_RESIZE_KERNEL(VxBlendRowsThreeQuarter16_AVX512BW) { VX_AVX_BODY((BlendThreeQuarter<I512>(out, in, count, 2))); }
VX_RESIZE_KERNEL(VxBlendRows8_AVX512BW) { VX_AVX_BODY((Blend8<I512>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxBlendRows16_AVX512BW) { VX_AVX_BODY((Blend16<I512>(out, in, count, params))); }

VX_NAMESPACE_END
