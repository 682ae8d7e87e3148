// SSE2 builds of the resize kernels: positions compared signed with the
// 2^31 offset, 32-bit products from 64-bit multiplies.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Resize.h"
#include "imaging/kernels/Resize.inc"
#include "imaging/kernels/ResizeLanes.inc"

// Binds each SSE2 kernel name to a shared template, with the lane type and the unit size or format
// fixed at compile time. Every body is one forwarded call, so the row loops live in the templates,
// and a change there also reaches the builds for newer instruction sets. No kernel here clears the
// upper register halves: that instruction belongs to AVX and would fault on a CPU with SSE2 alone.
VX_NAMESPACE_BEGIN

using namespace resize_lanes;
using namespace resize_rows;

// SSE2 has no unsigned 32-bit minimum or compare. Offsetting both sides by 2^31 keeps their order
// under a signed compare: 0x7FFFFFFF and 0x80000000 become -1 and 0.
VX_RESIZE_KERNEL(VxResampleNearest8_SSE2) { Nearest<PosSigned128, 1>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleNearest16_SSE2) { Nearest<PosSigned128, 2>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleNearest8x4_SSE2) { Nearest<PosSigned128, 4>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleNearest16x4_SSE2) { Nearest<PosSigned128, 8>(out, in, count, params); }
// The number is the unit size in bytes, so a pixel of four floats moves as one 16-byte unit.
VX_RESIZE_KERNEL(VxResampleNearestF32x4_SSE2) { Nearest<PosSigned128, 16>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleLinear8_SSE2) { Linear<PosSigned128, eVxResize8>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleLinear16_SSE2) { Linear<PosSigned128, eVxResize16>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleLinear8x4_SSE2) { Linear<PosSigned128, eVxResize8x4>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleLinear16x4_SSE2) { Linear<PosSigned128, eVxResize16x4>(out, in, count, params); }
// The flag false keeps the multiply and the add as separate roundings; the AVX2 with FMA build
// passes true.
VX_RESIZE_KERNEL(VxResampleLinearF32x4_SSE2) { LinearF32<PosF128, false>(out, in, count, params); }

// The last argument is 1 for 8-bit and 2 for 16-bit samples. These four kernels do not read
// params.
VX_RESIZE_KERNEL(VxBlendRowsHalf8_SSE2) { BlendHalf<I128>(out, in, count, 1); }
VX_RESIZE_KERNEL(VxBlendRowsHalf16_SSE2) { BlendHalf<I128>(out, in, count, 2); }
VX_RESIZE_KERNEL(VxBlendRowsThreeQuarter8_SSE2) { BlendThreeQuarter<I128>(out, in, count, 1); }
VX_RESIZE_KERNEL(VxBlendRowsThreeQuarter16_SSE2) { BlendThreeQuarter<I128>(out, in, count, 2); }
VX_RESIZE_KERNEL(VxBlendRows8_SSE2) { Blend8<I128>(out, in, count, params); }
VX_RESIZE_KERNEL(VxBlendRows16_SSE2) { Blend16<I128>(out, in, count, params); }
// The second template argument picks the blend: 3 for half, 2 for three quarters, 0 for the
// general one with separate multiply and add. Fused builds of the general blend pass 1 instead.
VX_RESIZE_KERNEL(VxBlendRowsHalfF32_SSE2) { BlendF32<F128, 3>(out, in, count, params); }
VX_RESIZE_KERNEL(VxBlendRowsThreeQuarterF32_SSE2) { BlendF32<F128, 2>(out, in, count, params); }
VX_RESIZE_KERNEL(VxBlendRowsF32_SSE2) { BlendF32<F128, 0>(out, in, count, params); }

VX_RESIZE_KERNEL(VxHalveWidth8_SSE2) { HalveInt<I128, 1>(out, in, count, params); }
VX_RESIZE_KERNEL(VxHalveWidth16_SSE2) { HalveInt<I128, 2>(out, in, count, params); }
VX_RESIZE_KERNEL(VxHalveWidth8x4_SSE2) { HalveInt<I128, 4>(out, in, count, params); }
VX_RESIZE_KERNEL(VxHalveWidth16x4_SSE2) { HalveInt<I128, 8>(out, in, count, params); }
VX_RESIZE_KERNEL(VxHalveWidthF32_SSE2) { HalveF32<F128, 4>(out, in, count, params); }
VX_RESIZE_KERNEL(VxHalveWidthF32x4_SSE2) { HalveF32<F128, 16>(out, in, count, params); }
VX_RESIZE_KERNEL(VxDoubleWidth8_SSE2) { DoubleRow<I128, 1, false>(out, in, count, params); }
VX_RESIZE_KERNEL(VxDoubleWidth16_SSE2) { DoubleRow<I128, 2, false>(out, in, count, params); }
VX_RESIZE_KERNEL(VxDoubleWidth8x4_SSE2) { DoubleRow<I128, 4, false>(out, in, count, params); }
VX_RESIZE_KERNEL(VxDoubleWidth16x4_SSE2) { DoubleRow<I128, 8, false>(out, in, count, params); }
VX_RESIZE_KERNEL(VxDoubleWidthF32_SSE2) { DoubleRow<F128, 4, true>(out, in, count, params); }
VX_RESIZE_KERNEL(VxDoubleWidthF32x4_SSE2) { DoubleRow<F128, 16, true>(out, in, count, params); }

VX_NAMESPACE_END
