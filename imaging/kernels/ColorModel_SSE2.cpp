// SSE2 builds of the colour model kernels. The hue's floor truncates and
// corrects, so the rounding mode is never touched.
#include "imaging/kernels/ColorModel.h"
#include "imaging/kernels/ColorModel.inc"
#include "imaging/kernels/ColorModelSSE.inc"

void VxRGBToHLSPlanes_SSE2(void* out, const void* in, u32 count, const void*) { color_model::RGBToHLS<SSse, true>(out, in, count); }
void VxRGBToHSPlanes_SSE2(void* out, const void* in, u32 count, const void*) { color_model::RGBToHLS<SSse, false>(out, in, count); }
void VxYCCKToRGBAF32_SSE2(void* out, const void* in, u32 count, const void*) { YCCKRow(out, in, count); }
