#pragma once
// The AVX-512 builds compiled over the portable intrinsics (see
// Avx512Emulation.h), runnable on any processor. Without SIMDe installed
// they are left out (VX_EMULATED_AVX512 is 0).
#include "imaging/foundation/VxTypes.h"

#if __has_include(<simde/x86/avx512.h>)
#define VX_EMULATED_AVX512 1
#else
#define VX_EMULATED_AVX512 0
#endif

#define VX_EMULATED(name) void name##_Emulated(void* out, const void* in, u32 count, const void* params)
VX_EMULATED(VxMatrixPlanar_AVX512);
VX_EMULATED(VxMatrixPlanar2_AVX512);
VX_EMULATED(VxGainOffsetF32_AVX512);
VX_EMULATED(VxFillMasked_AVX512);
VX_EMULATED(VxFill_AVX512);
VX_EMULATED(VxMatrixRGBA_AVX512);
VX_EMULATED(VxLookupU16ToU32_AVX512);
VX_EMULATED(VxPowF32_AVX512);
VX_EMULATED(VxConvertU8ToF32_AVX512);
VX_EMULATED(VxConvertU16ToF32_AVX512);
VX_EMULATED(VxConvertF32ToF16_AVX512);
VX_EMULATED(VxConvertF16ToF32_AVX512);
VX_EMULATED(VxConvertU8ToF16_AVX512);
VX_EMULATED(VxConvertU16ToF16_AVX512);
VX_EMULATED(VxConvertF32ToU8_AVX512);
VX_EMULATED(VxConvertF32ToU16_AVX512);
VX_EMULATED(VxConvertU8ToU16_AVX512);
VX_EMULATED(VxWidenU16_AVX512);
VX_EMULATED(VxNarrowU16_AVX512);
VX_EMULATED(VxConvertU16ToU8_AVX512);
VX_EMULATED(VxConvertF16ToU8_AVX512);
VX_EMULATED(VxConvertF16ToU16_AVX512);
#undef VX_EMULATED
