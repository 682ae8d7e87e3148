// The AVX-512 signed power over the portable intrinsics.
#include "EmulatedKernels.h"
#if VX_EMULATED_AVX512
#include "Avx512Emulation.h"
#define VxPowF32_AVX512 VxPowF32_AVX512_Emulated
#include "imaging/kernels/SignedPower_AVX512BW.cpp"
#endif
