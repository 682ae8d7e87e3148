#pragma once
// Channel-order, row-copy and chroma-interpolation row kernels of the fast
// frame buffer. Plain declarations only: the instruction-set units include
// this header.
//
// Every kernel follows the operation-kernel convention
//   kernel(out, in, count, params)
// count = 16-byte input units (a positive multiple of the kernel's granule,
// except where noted), params = the recipe's 64-byte aligned parameter area
// (16 slots of 16 bytes). 128-bit builds use aligned loads and stores where
// the data is a buffer row; wider builds use unaligned forms, because only
// 16-byte alignment is promised for every operand.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/VxOpKernel.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

// Byte shuffle by the 16-byte pattern in slot 0: output byte i of every
// 16-byte unit is input byte pattern[i] of that unit, 0 when pattern[i] has
// its top bit set. Granule 4. (Distinct from the block byte-swap kernels,
// which take a pointer and a word count.)
void VxShuffleBytesOp_Ref(void* out, const void* in, u32 count, const void* params);
void VxShuffleBytesOp_SSSE3(void* out, const void* in, u32 count, const void* params);
void VxShuffleBytesOp_AVX2(void* out, const void* in, u32 count, const void* params);
void VxShuffleBytesOp_AVX512(void* out, const void* in, u32 count, const void* params);  // AVX-512BW, in ChannelOrder_AVX512BW.cpp

// 8-bit reorder without SSSE3: slots 0-3 byte masks, slots 4-7 and 8-11 the
// left and right shift counts (u64 in lane 0) per source byte. Granule 2.
void VxReorderChannels8_SSE2(void* out, const void* in, u32 count, const void* params);
// 16-bit reorder without SSSE3: first u32 of slot j = byte offset of the
// sample that output position j takes within its pixel. Granule 2.
void VxReorderChannels16_SSE2(void* out, const void* in, u32 count, const void* params);

// Float reorder, one kernel per order code 2 to 24 (the lane shuffle is an
// immediate); entries 0, 1 and 25+ are null. Reads no parameters. Granule 4.
extern const PFVxOpKernel VxReorderChannels32_SSE2[25];

// Row copies. The aligned copy moves count units; the tail forms move count
// units (count may be 0) and then the number of bytes in the first u32 of
// slot 0, one by one.
void VxCopyRowTail_Ref(void* out, const void* in, u32 count, const void* params);  // twin of every copy
void VxCopyRow_SSE2(void* out, const void* in, u32 count, const void* params);
void VxCopyRow_AVX2(void* out, const void* in, u32 count, const void* params);
void VxCopyRow_AVX512(void* out, const void* in, u32 count, const void* params);
void VxCopyRowTail_SSE2(void* out, const void* in, u32 count, const void* params);  // unaligned loads
void VxCopyRowTail_SSE3(void* out, const void* in, u32 count, const void* params);
void VxCopyRowTail_AVX2(void* out, const void* in, u32 count, const void* params);
void VxCopyRowTailUnalignedDest_SSE2(void* out, const void* in, u32 count, const void* params);

// Horizontal chroma fill of 16-bit RGBA-like pixels (2 per unit): every odd
// pixel gets channels 1 and 2 := (left + right + 1) >> 1 OR-ed in; the last
// odd pixel takes its left neighbour's. Granule 4.
void VxChromaAverageU16_Ref(void* out, const void* in, u32 count, const void* params);
void VxChromaAverageU16_SSE2(void* out, const void* in, u32 count, const void* params);
void VxChromaAverageU16_AVX2(void* out, const void* in, u32 count, const void* params);

// The same for float pixels (1 per unit), in place in out; in is not read.
// Granule 8.
void VxChromaAverageF32InPlace_Ref(void* out, const void* in, u32 count, const void* params);
void VxChromaAverageF32InPlace_SSE2(void* out, const void* in, u32 count, const void* params);

// Vertical chroma fill of float pixels: in points at three row addresses
// {A (above), B (below), C (the row being completed)};
// out = ((A + B) * (0, .5, .5, 0)) OR C. The fused builds compute
// fma(B, k, A * k). Granule 4 (SSE2) or 8.
void VxChromaAverageRowsF32_Ref(void* out, const void* in, u32 count, const void* params);
void VxChromaAverageRowsF32Fused_Ref(void* out, const void* in, u32 count, const void* params);
void VxChromaAverageRowsF32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxChromaAverageRowsF32_AVX(void* out, const void* in, u32 count, const void* params);
void VxChromaAverageRowsF32_FMA(void* out, const void* in, u32 count, const void* params);
void VxChromaAverageRowsF32_AVX512(void* out, const void* in, u32 count, const void* params);

// Selection, pure functions of a feature set (first usable entry wins).
// XOP and FMA4 builds are not written, so their entries are skipped.
PFVxOpKernel SelectShuffleBytesOp(const CVxCPUInfo& cpu);  // null without SSSE3
PFVxOpKernel SelectCopyRow(const CVxCPUInfo& cpu);
PFVxOpKernel SelectCopyRowTail(const CVxCPUInfo& cpu);
PFVxOpKernel SelectCopyRowTailUnalignedDest(const CVxCPUInfo& cpu);
PFVxOpKernel SelectChromaAverageU16(const CVxCPUInfo& cpu);
PFVxOpKernel SelectChromaAverageRowsF32(const CVxCPUInfo& cpu);

VX_NAMESPACE_END
