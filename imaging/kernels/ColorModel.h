#pragma once
// Colour model kernels: red, green and blue float planes to hue, lightness
// and saturation planes (or hue and saturation only), and 8-bit inverted
// YCCK pixels to float red, green, blue and alpha. Plain declarations only:
// the instruction-set units include this header.
//
// HLS / HS: out and in are arrays of plane-row pointers (in: red, green,
// blue; out: hue, lightness, saturation, or hue, saturation); count = 16-byte
// units of one plane row, a multiple of 1 (SSE), 2 (AVX, FMA) or 4 (AVX-512).
// In place is allowed: each step reads all its inputs before storing.
// Divisions are a reciprocal estimate refined by one Newton step, so builds
// may differ in the last bits.
//
// YCCK: in = bytes (y, cb, cr, k) per pixel, out = four floats per pixel;
// count = 16-byte input units (any positive count).
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/VxOpKernel.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

void VxRGBToHLSPlanes_Ref(void* out, const void* in, u32 count, const void* params);  // exact quotients
void VxRGBToHLSPlanes_SSE2(void* out, const void* in, u32 count, const void* params);
void VxRGBToHLSPlanes_SSE41(void* out, const void* in, u32 count, const void* params);
void VxRGBToHLSPlanes_AVX(void* out, const void* in, u32 count, const void* params);
void VxRGBToHLSPlanes_FMA(void* out, const void* in, u32 count, const void* params);
void VxRGBToHLSPlanes_AVX512(void* out, const void* in, u32 count, const void* params);

void VxRGBToHSPlanes_Ref(void* out, const void* in, u32 count, const void* params);
void VxRGBToHSPlanes_SSE2(void* out, const void* in, u32 count, const void* params);
void VxRGBToHSPlanes_SSE41(void* out, const void* in, u32 count, const void* params);
void VxRGBToHSPlanes_AVX(void* out, const void* in, u32 count, const void* params);
void VxRGBToHSPlanes_FMA(void* out, const void* in, u32 count, const void* params);
void VxRGBToHSPlanes_AVX512(void* out, const void* in, u32 count, const void* params);

void VxYCCKToRGBAF32_Ref(void* out, const void* in, u32 count, const void* params);
void VxYCCKToRGBAF32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxYCCKToRGBAF32_SSE41(void* out, const void* in, u32 count, const void* params);
void VxYCCKToRGBAF32_AVX(void* out, const void* in, u32 count, const void* params);

// Selection by target code: 7 HLS, 11 HS, 1 YCCK; null otherwise. The FMA4
// entries are skipped (no such build).
PFVxOpKernel SelectColorModel(i32 target, const CVxCPUInfo& cpu);

VX_NAMESPACE_END
