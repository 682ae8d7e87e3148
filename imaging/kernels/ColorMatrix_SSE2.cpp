// STUB: forwards to the scalar twins until the vector build is written.
#include "imaging/kernels/ColorMatrix.h"

void VxMatrixRGBA_SSE2(void* out, const void* in, u32 count, const void* params) { VxMatrixRGBA_Ref(out, in, count, params); }
void VxMatrixPlanar_SSE2(void* out, const void* in, u32 count, const void* params) { VxMatrixPlanar_Ref(out, in, count, params); }
void VxMatrixPlanar2_SSE2(void* out, const void* in, u32 count, const void* params) { VxMatrixPlanar2_Ref(out, in, count, params); }
void VxGainOffsetF32_SSE2(void* out, const void* in, u32 count, const void* params) { VxGainOffsetF32_Ref(out, in, count, params); }
void VxFillMasked_SSE2(void* out, const void* in, u32 count, const void* params) { VxFillMasked_Ref(out, in, count, params); }
void VxFill_SSE2(void* out, const void* in, u32 count, const void* params) { VxFill_Ref(out, in, count, params); }
