// SSE4.1 builds: unsigned position clamps, float floor, 32-bit products.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Resize.h"
#include "imaging/kernels/Resize.inc"
#include "imaging/kernels/ResizeLanes.inc"

// Builds the resample kernels and the 16-bit blend again for SSE4.1, through the same templates as
// the SSE2 builds.
VX_NAMESPACE_BEGIN

using namespace resize_lanes;
using namespace resize_rows;

// PosU128 takes the place of PosSigned128: SSE4.1 adds an unsigned 32-bit minimum, so the clamp
// needs no 2^31 offset.
VX_RESIZE_KERNEL(VxResampleNearest8_SSE41) { Nearest<PosU128, 1>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleNearest16_SSE41) { Nearest<PosU128, 2>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleNearest8x4_SSE41) { Nearest<PosU128, 4>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleNearest16x4_SSE41) { Nearest<PosU128, 8>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleNearestF32x4_SSE41) { Nearest<PosU128, 16>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleLinear8_SSE41) { Linear<PosU128, eVxResize8>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleLinear16_SSE41) { Linear<PosU128, eVxResize16>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleLinear8x4_SSE41) { Linear<PosU128, eVxResize8x4>(out, in, count, params); }
VX_RESIZE_KERNEL(VxResampleLinear16x4_SSE41) { Linear<PosU128, eVxResize16x4>(out, in, count, params); }
// The template arguments equal those of the SSE2 build, so a difference can come only from the
// instruction set this unit is built for.
VX_RESIZE_KERNEL(VxResampleLinearF32x4_SSE41) { LinearF32<PosF128, false>(out, in, count, params); }
// SSE4.1 adds a 32-bit low multiply, which SSE2 has to piece together from 64-bit products.
VX_RESIZE_KERNEL(VxBlendRows16_SSE41) { Blend16<I128>(out, in, count, params); }

VX_NAMESPACE_END
