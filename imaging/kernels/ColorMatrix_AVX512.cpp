// STUB: forwards to the scalar twins until the vector build is written.
#include "imaging/kernels/ColorMatrix.h"

void VxMatrixPlanar_AVX512(void* out, const void* in, u32 count, const void* params) { VxMatrixPlanarFused_Ref(out, in, count, params); }
void VxMatrixPlanar2_AVX512(void* out, const void* in, u32 count, const void* params) { VxMatrixPlanar2Fused_Ref(out, in, count, params); }
void VxGainOffsetF32_AVX512(void* out, const void* in, u32 count, const void* params) { VxGainOffsetF32Fused_Ref(out, in, count, params); }
void VxFillMasked_AVX512(void* out, const void* in, u32 count, const void* params) { VxFillMasked_Ref(out, in, count, params); }
void VxFill_AVX512(void* out, const void* in, u32 count, const void* params) { VxFill_Ref(out, in, count, params); }
