// STUB: forwards to the scalar twins until the vector build is written.
#include "imaging/kernels/SignedPower.h"

void VxPowF32_AVX2(void* out, const void* in, u32 count, const void* params) { VxPowF32Fused_Ref(out, in, count, params); }
