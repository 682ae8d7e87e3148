// The AVX-512F sample-type conversions over the portable intrinsics.
#include "EmulatedKernels.h"
#if VX_EMULATED_AVX512
#include "Avx512Emulation.h"
// Compiles the AVX-512F conversion kernels again under _Emulated names, so they do not clash with
// other builds of the same functions; the renames must precede the included source.
#define VxConvertU8ToF32_AVX512 VxConvertU8ToF32_AVX512_Emulated
#define VxConvertU16ToF32_AVX512 VxConvertU16ToF32_AVX512_Emulated
#define VxConvertF32ToF16_AVX512 VxConvertF32ToF16_AVX512_Emulated
#define VxConvertF16ToF32_AVX512 VxConvertF16ToF32_AVX512_Emulated
#define VxConvertU8ToF16_AVX512 VxConvertU8ToF16_AVX512_Emulated
#define VxConvertU16ToF16_AVX512 VxConvertU16ToF16_AVX512_Emulated
#include "imaging/kernels/SampleConvert_AVX512.cpp"
#endif
