#pragma once
// Mirror, row exchange, channel invert and alternate-merge kernels of the
// fast frame buffer. Plain declarations only: the instruction-set units
// include this header. All take kernel(out, in, count, params) with count in
// 16-byte units and aligned rows.
//
// Mirror (in place): reverses the P-byte pixels of count units at out (in is
// not read); count is a multiple of 4 (64 bytes: 32 from each end per step).
// Row exchange: swaps count units between out and in (the second row).
// Invert, integer: out = in XOR slot 0. Float: out = (in AND slot 1) OR
// ((1.0 - in) AND slot 0), slot 2 holding 1.0.
// Merge: in is an array of two row pointers; even samples come from the
// first, odd from the second. Masked builds: (A AND slot 0) OR (B AND slot 1).
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/VxOpKernel.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

// Scalar twins: pixelBytes / sample size is given to the reference explicitly.
void VxMirrorRow_Ref(void* row, u32 count, u32 pixelBytes);
void VxSwapRows_Ref(void* out, const void* in, u32 count, const void* params);
void VxInvertInt_Ref(void* out, const void* in, u32 count, const void* params);
void VxInvertF32_Ref(void* out, const void* in, u32 count, const void* params);
void VxMergeAlternate_Ref(void* out, const void* in, u32 count, u32 sampleBytes);

void VxMirrorRowBytes_SSSE3(void* out, const void* in, u32 count, const void* params);  // slot 0: byte pattern
void VxMirrorRow8_SSE2(void* out, const void* in, u32 count, const void* params);
void VxMirrorRow16_SSE2(void* out, const void* in, u32 count, const void* params);
void VxMirrorRow32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxMirrorRow64_SSE2(void* out, const void* in, u32 count, const void* params);
void VxMirrorRow128_SSE2(void* out, const void* in, u32 count, const void* params);

void VxSwapRows_SSE2(void* out, const void* in, u32 count, const void* params);
void VxSwapRows_AVX(void* out, const void* in, u32 count, const void* params);
void VxSwapRows_AVX512(void* out, const void* in, u32 count, const void* params);

void VxInvertInt_SSE2(void* out, const void* in, u32 count, const void* params);
void VxInvertInt_AVX(void* out, const void* in, u32 count, const void* params);
void VxInvertInt_AVX512(void* out, const void* in, u32 count, const void* params);
void VxInvertF32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxInvertF32_AVX(void* out, const void* in, u32 count, const void* params);
void VxInvertF32_AVX512(void* out, const void* in, u32 count, const void* params);

void VxMergeAlternateMasked_SSE2(void* out, const void* in, u32 count, const void* params);
void VxMergeAlternate8_SSE41(void* out, const void* in, u32 count, const void* params);
void VxMergeAlternate16_SSE41(void* out, const void* in, u32 count, const void* params);
void VxMergeAlternate32_SSE41(void* out, const void* in, u32 count, const void* params);
void VxMergeAlternateMasked_AVX(void* out, const void* in, u32 count, const void* params);
void VxMergeAlternate32_AVX(void* out, const void* in, u32 count, const void* params);

// Selections (first usable build in the order of preference).
PFVxOpKernel SelectMirrorRow(u32 pixelBytes, const CVxCPUInfo& cpu);  // null for other sizes
PFVxOpKernel SelectSwapRows(const CVxCPUInfo& cpu);
PFVxOpKernel SelectInvert(bool isFloat, const CVxCPUInfo& cpu);
PFVxOpKernel SelectMergeAlternate(u32 sampleBytes, const CVxCPUInfo& cpu);

VX_NAMESPACE_END
