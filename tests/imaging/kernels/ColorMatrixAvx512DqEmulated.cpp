// The AVX-512DQ interleaved matrix and gather lookup over the portable
// intrinsics.
#include "EmulatedKernels.h"
#if VX_EMULATED_AVX512
#include "Avx512Emulation.h"
#define VxMatrixRGBA_AVX512 VxMatrixRGBA_AVX512_Emulated
#define VxLookupU16ToU32_AVX512 VxLookupU16ToU32_AVX512_Emulated
#include "imaging/kernels/ColorMatrix_AVX512BW.cpp"
#endif
