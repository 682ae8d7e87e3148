// STUB: forwards to the scalar twins until the vector build is written.
#include "imaging/kernels/SignedPower.h"

void VxPowF32_SSE2(void* out, const void* in, u32 count, const void* params) { VxPowF32_Ref(out, in, count, params); }
