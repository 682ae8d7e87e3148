// STUB: forwards to the scalar twins until the vector build is written.
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/SampleConvert.h"

void VxMatrixRGBA_AVX512(void* out, const void* in, u32 count, const void* params) { VxMatrixRGBAFused_Ref(out, in, count, params); }
void VxLookupU16ToU32_AVX512(void* out, const void* in, u32 count, const void* params) { VxLookupU16ToU32(out, in, count, params); }
