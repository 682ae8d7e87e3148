// STUB: forwards to the scalar twins until the vector build is written.
#include "imaging/kernels/ColorMatrix.h"

void VxMatrixPlanar_FMA(void* out, const void* in, u32 count, const void* params) { VxMatrixPlanarFused_Ref(out, in, count, params); }
void VxMatrixPlanar2_FMA(void* out, const void* in, u32 count, const void* params) { VxMatrixPlanar2Fused_Ref(out, in, count, params); }
void VxGainOffsetF32_FMA(void* out, const void* in, u32 count, const void* params) { VxGainOffsetF32Fused_Ref(out, in, count, params); }
