// SSE2 builds of the colour model kernels. The hue's floor truncates and
// corrects, so the rounding mode is never touched.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ColorModel.h"
#include "imaging/kernels/ColorModel.inc"
#include "imaging/kernels/ColorModelSSE.inc"

VX_NAMESPACE_BEGIN

void VxRGBToHLSPlanes_SSE2(void* out, const void* in, u32 count, const void*) { color_model::RGBToHLS<SSse, true>(out, in, count); }
void VxRGBToHSPlanes_SSE2(void* out, const void* in, u32 count, const void*) { color_model::RGBToHLS<SSse, false>(out, in, count); }
void VxYCCKToRGBAF32_SSE2(void* out, const void* in, u32 count, const void*) { YCCKRow(out, in, count); }

VX_NAMESPACE_END
