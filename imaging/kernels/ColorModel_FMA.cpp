// FMA builds of the hue, lightness and saturation kernels (fused Newton
// step of the reciprocals).
#define VX_CM_FMA
#include "imaging/kernels/ColorModel.h"
#include "imaging/kernels/ColorModel.inc"
#include "imaging/kernels/ColorModelAVX.inc"

void VxRGBToHLSPlanes_FMA(void* out, const void* in, u32 count, const void*) {
    color_model::RGBToHLS<SAvx, true>(out, in, count);
    _mm256_zeroupper();
}
void VxRGBToHSPlanes_FMA(void* out, const void* in, u32 count, const void*) {
    color_model::RGBToHLS<SAvx, false>(out, in, count);
    _mm256_zeroupper();
}
