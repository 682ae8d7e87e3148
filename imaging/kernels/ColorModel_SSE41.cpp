// SSE4.1 builds of the colour model kernels.
#define VX_CM_SSE41
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ColorModel.h"
#include "imaging/kernels/ColorModel.inc"
#include "imaging/kernels/ColorModelSSE.inc"

// Instantiates the shared colour model templates with VX_CM_SSE41 defined ahead of the includes,
// since a macro set after them would not reach their code; the boolean argument separates HLS from
// HS.
VX_NAMESPACE_BEGIN

void VxRGBToHLSPlanes_SSE41(void* out, const void* in, u32 count, const void*) { color_model::RGBToHLS<SSse, true>(out, in, count); }
void VxRGBToHSPlanes_SSE41(void* out, const void* in, u32 count, const void*) { color_model::RGBToHLS<SSse, false>(out, in, count); }
void VxYCCKToRGBAF32_SSE41(void* out, const void* in, u32 count, const void*) { YCCKRow(out, in, count); }

VX_NAMESPACE_END
