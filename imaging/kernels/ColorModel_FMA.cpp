// FMA builds of the hue, lightness and saturation kernels (fused Newton
// step of the reciprocals).
#define VX_CM_FMA
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ColorModel.h"
#include "imaging/kernels/ColorModel.inc"
#include "imaging/kernels/ColorModelAVX.inc"

VX_NAMESPACE_BEGIN

void VxRGBToHLSPlanes_FMA(void* out, const void* in, u32 count, const void*) {
    color_model::RGBToHLS<SAvx, true>(out, in, count);
    _mm256_zeroupper();
}
void VxRGBToHSPlanes_FMA(void* out, const void* in, u32 count, const void*) {
    color_model::RGBToHLS<SAvx, false>(out, in, count);
    _mm256_zeroupper();
}

VX_NAMESPACE_END
