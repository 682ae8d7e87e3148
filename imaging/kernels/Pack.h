#pragma once
// Export packing kernels: dropping the fourth channel of four-channel
// pixels (8-bit, 16-bit, float) and packing 10-bit red, green and blue into
// one little-endian 32-bit word per pixel (bits 31..22 red, 21..12 green,
// 11..2 blue, 1..0 zero). Plain declarations only: the instruction-set
// units include this header.
//
// kernel(out, in, count, params): count = 16-byte source units, a positive
// multiple of the granule G; the source is read in aligned units, the
// destination advances by the packed size and nothing past count x 16 x
// (out rate / in rate) bytes is written.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/VxOpKernel.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

// Drop the fourth channel, 4 / 3, G = 4 (64 -> 48 bytes). The shuffle builds
// read four patterns from slots 0 to 3 (kVxDropFourthPatterns*), the same
// kernels serving 8-bit and 16-bit samples.
void VxDropFourthChannelU8_Ref(void* out, const void* in, u32 count, const void* params);
void VxDropFourthChannelU16_Ref(void* out, const void* in, u32 count, const void* params);
void VxDropFourthChannelF32_Ref(void* out, const void* in, u32 count, const void* params);
void VxDropFourthChannel_SSSE3(void* out, const void* in, u32 count, const void* params);
void VxDropFourthChannel_SSE41(void* out, const void* in, u32 count, const void* params);
void VxDropFourthChannelU8_SSE2(void* out, const void* in, u32 count, const void* params);
void VxDropFourthChannelU16_SSE2(void* out, const void* in, u32 count, const void* params);
void VxDropFourthChannelF32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxDropFourthChannelF32_SSE41(void* out, const void* in, u32 count, const void* params);

// 10-bit word from samples 0, 1, 2 of four-sample 16-bit pixels:
// r << 22 | (g & 0x3FF) << 12 | (b & 0x3FF) << 2 (32-bit arithmetic).
// 4 / 2, G = 4. The destination may be unaligned (every build stores
// unaligned), so an export writes caller rows directly.
void VxPackRGB10_Ref(void* out, const void* in, u32 count, const void* params);
void VxPackRGB10_SSE2(void* out, const void* in, u32 count, const void* params);
void VxPackRGB10_AVX(void* out, const void* in, u32 count, const void* params);
void VxPackRGB10_AVX2(void* out, const void* in, u32 count, const void* params);

// The same from three-sample pixels (6 bytes): r << 22 | (g & 0x3FF) << 12 |
// b << 2, b not masked. 6 / 4, G = 3 (48 -> 32 bytes).
void VxPackRGB10FromRGB_Ref(void* out, const void* in, u32 count, const void* params);
void VxPackRGB10FromRGB_SSE2(void* out, const void* in, u32 count, const void* params);
void VxPackRGB10FromRGB_SSSE3(void* out, const void* in, u32 count, const void* params);
void VxPackRGB10FromRGB_AVX(void* out, const void* in, u32 count, const void* params);

// z = 0x80: the byte becomes 0. Pattern k applies to source unit k of a step.
extern const u8 kVxDropFourthPatternsU8[4][16];
extern const u8 kVxDropFourthPatternsU16[4][16];

// Selection, pure functions of a feature set. sampleBytes 1, 2 or 4.
PFVxOpKernel SelectDropFourthChannel(u32 sampleBytes, const CVxCPUInfo& cpu);
PFVxOpKernel SelectPackRGB10(const CVxCPUInfo& cpu);
PFVxOpKernel SelectPackRGB10FromRGB(const CVxCPUInfo& cpu);

VX_NAMESPACE_END
