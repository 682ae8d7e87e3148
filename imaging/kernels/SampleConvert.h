#pragma once
// Sample-type conversion row kernels of the fast frame buffer: 8-bit, float,
// half and the 16-bit integer kinds (16 down to 8 significant bits).
// Plain declarations only: the instruction-set units include this header.
//
// Every kernel follows the operation-kernel convention
//   kernel(out, in, count, params)
// count = 16-byte source units, a positive multiple of the kernel's granule;
// params = the recipe's parameter area (16 slots of 16 bytes). Where a slot
// holds four per-channel values, value c applies to every sample whose index
// in the row is c modulo 4. All builds use unaligned loads and stores, so
// only the granule is an obligation of the caller.
//
// Float to integer rounds to nearest even (the default mode, never changed)
// and saturates; NaN gives 0.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/VxOpKernel.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

// --- 8-bit -> float: float(v) * slot0[c]. Granule 1 (SSE2, SSE41), else 2.
void VxConvertU8ToF32_Ref(void* out, const void* in, u32 count, const void* params);
void VxConvertU8ToF32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxConvertU8ToF32_SSE41(void* out, const void* in, u32 count, const void* params);
void VxConvertU8ToF32_AVX(void* out, const void* in, u32 count, const void* params);
void VxConvertU8ToF32_AVX2(void* out, const void* in, u32 count, const void* params);
void VxConvertU8ToF32_AVX512(void* out, const void* in, u32 count, const void* params);

// --- 16-bit kind -> float: float(v) * slot0[c]. Granule 2 (SSE2), else 4.
void VxConvertU16ToF32_Ref(void* out, const void* in, u32 count, const void* params);
void VxConvertU16ToF32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxConvertU16ToF32_AVX(void* out, const void* in, u32 count, const void* params);
void VxConvertU16ToF32_AVX2(void* out, const void* in, u32 count, const void* params);
void VxConvertU16ToF32_AVX512(void* out, const void* in, u32 count, const void* params);

// --- float -> 8-bit: round(min(x, slot1) * slot0), saturated to 0..255
// (slot 0 = 255.0, slot 1 = 1.0). Granule 4 (SSE2), else 8.
void VxConvertF32ToU8_Ref(void* out, const void* in, u32 count, const void* params);
void VxConvertF32ToU8_SSE2(void* out, const void* in, u32 count, const void* params);
void VxConvertF32ToU8_AVX(void* out, const void* in, u32 count, const void* params);
void VxConvertF32ToU8_AVX2(void* out, const void* in, u32 count, const void* params);
void VxConvertF32ToU8_AVX512(void* out, const void* in, u32 count, const void* params);  // AVX-512BW, in SampleConvert_AVX512BW.cpp

// --- float -> 16-bit kind: round(min(max(x, 0), slot1) * slot0)
// (slot 0 = M, slot 1 = 1.0). Granule 4 (128-bit builds), else 8.
void VxConvertF32ToU16_Ref(void* out, const void* in, u32 count, const void* params);
void VxConvertF32ToU16_SSE2(void* out, const void* in, u32 count, const void* params);
void VxConvertF32ToU16_SSSE3(void* out, const void* in, u32 count, const void* params);
void VxConvertF32ToU16_SSE41(void* out, const void* in, u32 count, const void* params);
void VxConvertF32ToU16_AVX(void* out, const void* in, u32 count, const void* params);
void VxConvertF32ToU16_AVX2(void* out, const void* in, u32 count, const void* params);
void VxConvertF32ToU16_AVX512(void* out, const void* in, u32 count, const void* params);  // AVX-512BW, in SampleConvert_AVX512BW.cpp

// --- 8-bit -> 16-bit kind and 16-bit widening (more bits): (v << k) OR
// (slot0 when v is odd); slot 0 = eight u16 masks 2^k - 1, slot 1 = u64
// shift k, slot 2 = eight u16 ones. U8ToU16 granule 1 (SSE2) else 2;
// WidenU16 granule 2 (SSE2) else 4. No AVX build: with 128-bit integer
// steps it would be the SSE2 code again.
void VxConvertU8ToU16_Ref(void* out, const void* in, u32 count, const void* params);
void VxConvertU8ToU16_SSE2(void* out, const void* in, u32 count, const void* params);
void VxConvertU8ToU16_AVX2(void* out, const void* in, u32 count, const void* params);
void VxConvertU8ToU16_AVX512(void* out, const void* in, u32 count, const void* params);  // AVX-512BW, in SampleConvert_AVX512BW.cpp
void VxWidenU16_Ref(void* out, const void* in, u32 count, const void* params);
void VxWidenU16_SSE2(void* out, const void* in, u32 count, const void* params);
void VxWidenU16_AVX2(void* out, const void* in, u32 count, const void* params);
void VxWidenU16_AVX512(void* out, const void* in, u32 count, const void* params);  // AVX-512BW, in SampleConvert_AVX512BW.cpp

// --- 16-bit narrowing (fewer or equal bits): v >> k, slot 0 = u64 k.
// Granule 4.
void VxNarrowU16_Ref(void* out, const void* in, u32 count, const void* params);
void VxNarrowU16_SSE2(void* out, const void* in, u32 count, const void* params);
void VxNarrowU16_AVX2(void* out, const void* in, u32 count, const void* params);
void VxNarrowU16_AVX512(void* out, const void* in, u32 count, const void* params);  // AVX-512BW, in SampleConvert_AVX512BW.cpp

// --- 16-bit kind -> 8-bit: min(v >> k, 255), slot 0 = u64 k. Granule 4.
void VxConvertU16ToU8_Ref(void* out, const void* in, u32 count, const void* params);
void VxConvertU16ToU8_SSE2(void* out, const void* in, u32 count, const void* params);
void VxConvertU16ToU8_AVX2(void* out, const void* in, u32 count, const void* params);
void VxConvertU16ToU8_AVX512(void* out, const void* in, u32 count, const void* params);  // AVX-512BW, in SampleConvert_AVX512BW.cpp

// --- float -> half: half of min(max(x, -65504), 65504), nearest even; NaN
// gives -65504 (0xFBFF). No parameters. Granule 2 (SSE2, SSE4.1) else 8.
void VxConvertF32ToF16_Ref(void* out, const void* in, u32 count, const void* params);
void VxConvertF32ToF16_SSE2(void* out, const void* in, u32 count, const void* params);
void VxConvertF32ToF16_SSE41(void* out, const void* in, u32 count, const void* params);
void VxConvertF32ToF16_F16C(void* out, const void* in, u32 count, const void* params);
void VxConvertF32ToF16_AVX512(void* out, const void* in, u32 count, const void* params);

// --- half -> float, exact. No parameters. Granule 4.
void VxConvertF16ToF32_Ref(void* out, const void* in, u32 count, const void* params);
void VxConvertF16ToF32_F16C(void* out, const void* in, u32 count, const void* params);
void VxConvertF16ToF32_AVX512(void* out, const void* in, u32 count, const void* params);

// --- half -> 8-bit: round(min(x, 1) * 255), saturated. No parameters.
// Granule 4.
void VxConvertF16ToU8_Ref(void* out, const void* in, u32 count, const void* params);
void VxConvertF16ToU8_F16C(void* out, const void* in, u32 count, const void* params);
void VxConvertF16ToU8_AVX2(void* out, const void* in, u32 count, const void* params);    // AVX2 + F16C
void VxConvertF16ToU8_AVX512(void* out, const void* in, u32 count, const void* params);  // AVX-512BW, in SampleConvert_AVX512BW.cpp

// --- half -> 16-bit kind: round(min(max(x, 0), slot1) * slot0)
// (slot 0 = M, slot 1 = 1.0). Granule 4.
void VxConvertF16ToU16_Ref(void* out, const void* in, u32 count, const void* params);
void VxConvertF16ToU16_F16C(void* out, const void* in, u32 count, const void* params);
void VxConvertF16ToU16_AVX2(void* out, const void* in, u32 count, const void* params);    // AVX2 + F16C
void VxConvertF16ToU16_AVX512(void* out, const void* in, u32 count, const void* params);  // AVX-512BW, in SampleConvert_AVX512BW.cpp

// --- 8-bit -> half: half of float(v) * float(1/255), nearest even. No
// parameters. Granule 2.
void VxConvertU8ToF16_Ref(void* out, const void* in, u32 count, const void* params);
void VxConvertU8ToF16_F16C(void* out, const void* in, u32 count, const void* params);
void VxConvertU8ToF16_AVX2(void* out, const void* in, u32 count, const void* params);  // AVX2 + F16C
void VxConvertU8ToF16_AVX512(void* out, const void* in, u32 count, const void* params);

// --- 16-bit kind -> half: half of float(v) * slot0[c], nearest even.
// Granule 4.
void VxConvertU16ToF16_Ref(void* out, const void* in, u32 count, const void* params);
void VxConvertU16ToF16_F16C(void* out, const void* in, u32 count, const void* params);
void VxConvertU16ToF16_AVX2(void* out, const void* in, u32 count, const void* params);  // AVX2 + F16C
void VxConvertU16ToF16_AVX512(void* out, const void* in, u32 count, const void* params);

// --- Table paths (scalar, any alignment, granule 1): the first u64 of
// slot 0 is the table address; every 16 source bytes are replaced by their
// entries in order.
void VxLookupU8ToU16(void* out, const void* in, u32 count, const void* params);   // 16 u8 -> 16 u16
void VxLookupU16ToU8(void* out, const void* in, u32 count, const void* params);   // 8 u16 -> 8 u8
void VxLookupU16ToU16(void* out, const void* in, u32 count, const void* params);  // 8 u16 -> 8 u16
void VxLookupU16ToU32(void* out, const void* in, u32 count, const void* params);  // 8 u16 -> 8 u32

// --- Selection: pure functions of a feature set, the first usable entry
// of the family's order wins. The half selections give the table kernel
// above when F16C is not usable.
PFVxOpKernel SelectConvertU8ToF32(const CVxCPUInfo& cpu);
PFVxOpKernel SelectConvertU16ToF32(const CVxCPUInfo& cpu);
PFVxOpKernel SelectConvertF32ToU8(const CVxCPUInfo& cpu);
PFVxOpKernel SelectConvertF32ToU16(const CVxCPUInfo& cpu);
PFVxOpKernel SelectConvertU8ToU16(const CVxCPUInfo& cpu);
PFVxOpKernel SelectWidenU16(const CVxCPUInfo& cpu);
PFVxOpKernel SelectNarrowU16(const CVxCPUInfo& cpu);
PFVxOpKernel SelectConvertU16ToU8(const CVxCPUInfo& cpu);
PFVxOpKernel SelectConvertF32ToF16(const CVxCPUInfo& cpu);
PFVxOpKernel SelectConvertF16ToF32(const CVxCPUInfo& cpu);
PFVxOpKernel SelectConvertF16ToU8(const CVxCPUInfo& cpu);
PFVxOpKernel SelectConvertF16ToU16(const CVxCPUInfo& cpu);
PFVxOpKernel SelectConvertU8ToF16(const CVxCPUInfo& cpu);
PFVxOpKernel SelectConvertU16ToF16(const CVxCPUInfo& cpu);

// Whether a kernel is one of the scalar table paths (its recipe then holds
// the table address in slot 0).
bool IsSampleTableKernel(PFVxOpKernel kernel);

VX_NAMESPACE_END
