#pragma once
// Clamp and minimum/maximum kernels. Plain declarations only: the
// instruction-set units include this header. kernel(out, in, count, params),
// count in 16-byte input units, aligned rows.
//
// Clamp (out may be in): every sample becomes min(max(x, low), high), the
// maximum first, so a low bound above the high bound gives the high bound
// and a float NaN the low bound (then limited by the high one), in every
// build. Slot 0 = low, slot 1 = high, one 16-byte unit of bounds in pixel
// order (8-bit: four pixels, 16-bit: two, float and half float: four floats).
// Half float is widened, clamped as float and narrowed to nearest even.
//
// Minimum/maximum: in = float (16-byte) or half (8-byte) RGBA pixels, out =
// the 320-byte accumulator: minima at 0 (slot 0: running minimum of the even
// and of the odd body pixels), 32..159 (the last eight pixel positions of
// the row); maxima the same from 160. The body is every pixel but the last
// eight. A NaN sample leaves the accumulator. count >= the tail (8 units
// float, 4 half) and the body a multiple of 4 units (8 for the float AVX and
// AVX-512 builds).
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/VxOpKernel.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

// Scalar twins.
void VxClampU8_Ref(void* out, const void* in, u32 count, const void* params);
void VxClampU16_Ref(void* out, const void* in, u32 count, const void* params);
void VxClampF32_Ref(void* out, const void* in, u32 count, const void* params);
void VxClampF16_Ref(void* out, const void* in, u32 count, const void* params);
void VxMinMaxF32_Ref(void* out, const void* in, u32 count, const void* params);
void VxMinMaxF16_Ref(void* out, const void* in, u32 count, const void* params);

void VxClampU8_SSE2(void* out, const void* in, u32 count, const void* params);
void VxClampU8_AVX2(void* out, const void* in, u32 count, const void* params);
void VxClampU8_AVX512BW(void* out, const void* in, u32 count, const void* params);
void VxClampU16_SSE2(void* out, const void* in, u32 count, const void* params);
void VxClampU16_SSE41(void* out, const void* in, u32 count, const void* params);
void VxClampU16_AVX2(void* out, const void* in, u32 count, const void* params);
void VxClampU16_AVX512BW(void* out, const void* in, u32 count, const void* params);
void VxClampF32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxClampF32_AVX(void* out, const void* in, u32 count, const void* params);
void VxClampF32_AVX512(void* out, const void* in, u32 count, const void* params);
void VxClampF16_F16C(void* out, const void* in, u32 count, const void* params);
void VxClampF16_AVX512(void* out, const void* in, u32 count, const void* params);

void VxMinMaxF32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxMinMaxF32_AVX(void* out, const void* in, u32 count, const void* params);
void VxMinMaxF32_AVX512(void* out, const void* in, u32 count, const void* params);
void VxMinMaxF16_F16C(void* out, const void* in, u32 count, const void* params);
void VxMinMaxF16_AVX512(void* out, const void* in, u32 count, const void* params);

// Null where the type has no build on this processor (half float without
// F16C or AVX-512F; min/max: anything but float and half).
PFVxOpKernel SelectClamp(u32 sampleType, const CVxCPUInfo& cpu);
PFVxOpKernel SelectMinMax(u32 sampleType, const CVxCPUInfo& cpu);

VX_NAMESPACE_END
