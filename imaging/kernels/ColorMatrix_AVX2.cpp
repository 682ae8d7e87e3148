// STUB: forwards to the scalar twins until the vector build is written.
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/SampleConvert.h"

void VxLookupU16ToU32_AVX2(void* out, const void* in, u32 count, const void* params) { VxLookupU16ToU32(out, in, count, params); }
