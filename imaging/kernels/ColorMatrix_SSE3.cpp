// STUB: forwards to the scalar twins until the vector build is written.
#include "imaging/kernels/ColorMatrix.h"

void VxMatrixRGBA_SSE3(void* out, const void* in, u32 count, const void* params) { VxMatrixRGBAPairwise_Ref(out, in, count, params); }
