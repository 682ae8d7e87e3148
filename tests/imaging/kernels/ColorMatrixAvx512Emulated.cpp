// The AVX-512F colour matrix, gain/offset and fill builds over the portable
// intrinsics.
#include "EmulatedKernels.h"
#if VX_EMULATED_AVX512
#include "Avx512Emulation.h"
#define VxMatrixPlanar_AVX512 VxMatrixPlanar_AVX512_Emulated
#define VxMatrixPlanar2_AVX512 VxMatrixPlanar2_AVX512_Emulated
#define VxGainOffsetF32_AVX512 VxGainOffsetF32_AVX512_Emulated
#define VxFillMasked_AVX512 VxFillMasked_AVX512_Emulated
#define VxFill_AVX512 VxFill_AVX512_Emulated
#include "imaging/kernels/ColorMatrix_AVX512.cpp"
#endif
