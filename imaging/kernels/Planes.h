#pragma once
// Plane split, interleave, channel extraction, row duplication and mosaic
// quad split kernels. Plain declarations only: the instruction-set units
// include this header. kernel(out, in, count, params), count = 16-byte units
// of one input row (interleave, duplicate: of one input plane row); rows
// aligned to the register width.
//
// Split: in = one four-channel row; out = array of n plane rows (channels
// from n on dropped). Interleave: in = array of four plane rows, out = one
// row; slot 0 holds the fourth row's advance per step (16, 32 for the AVX
// float build, 0 to repeat its first bytes). Extract: out = channel k of
// every pixel. Duplicate: out = array of two rows. Quad split: in = two
// mosaic rows (upper, lower), out = three plane rows: u[2j],
// (u[2j+1] + l[2j] + 1) >> 1, l[2j+1]; the 16-bit builds pack with signed
// saturation (samples below 32768).
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/VxOpKernel.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

// Scalar twins (sampleBytes 1, 2 or 4).
void VxSplitPlanes_Ref(void* out, const void* in, u32 count, u32 sampleBytes, u32 planes);
void VxInterleavePlanes_Ref(void* out, const void* in, u32 count, u32 sampleBytes, u32 fourthAdvance, u32 stepUnits);
void VxExtractChannel_Ref(void* out, const void* in, u32 count, u32 sampleBytes, u32 k);
void VxDuplicateRow_Ref(void* out, const void* in, u32 count, const void* params);
void VxBayerQuadToPlanes_Ref(void* out, const void* in, u32 count, u32 sampleBytes);

#define VX_SPLIT_BUILDS(X) X(U8_SSE2) X(U16_SSE2) X(F32_SSE2) X(Shuffle_SSSE3) X(Shuffle_AVX2) X(F32_AVX) X(F32_AVX512)
#define VX_DECLARE_SPLIT(b)                                                           \
    void VxSplitPlanes4##b(void* out, const void* in, u32 count, const void* params); \
    void VxSplitPlanes3##b(void* out, const void* in, u32 count, const void* params); \
    void VxSplitPlanes2##b(void* out, const void* in, u32 count, const void* params);
VX_SPLIT_BUILDS(VX_DECLARE_SPLIT)
#undef VX_DECLARE_SPLIT

// The interleave builds store output rows of at least this many bytes that
// start on a cache line around the cache, and fence before they return.
// Plain stores read every line before writing it: a 4096 x 2160 float frame
// took 8.4 ms streamed against 12.6 ms plain, 4096 x 128 0.52 against 0.73
// ms, each with a read of the output after it. Only an output already in
// the cache and a few hundred KiB small loses (2048 x 8: 22 against 10 us).
inline constexpr u64 kVxInterleaveStreamRowFrom = u64{32} << 10;
void VxInterleavePlanesU8_SSE2(void* out, const void* in, u32 count, const void* params);
void VxInterleavePlanesU16_SSE2(void* out, const void* in, u32 count, const void* params);
void VxInterleavePlanesF32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxInterleavePlanesF32_AVX(void* out, const void* in, u32 count, const void* params);

void VxExtractChannelU8_SSE2(void* out, const void* in, u32 count, const void* params);   // slot 0: u64 shift 8k
void VxExtractChannelU16_SSE2(void* out, const void* in, u32 count, const void* params);  // slot 0: u64 shift 16k
void VxExtractChannelShuffle_SSSE3(void* out, const void* in, u32 count, const void* params);
void VxExtractChannelShuffle_AVX2(void* out, const void* in, u32 count, const void* params);
void VxExtractChannel0F32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxExtractChannel1F32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxExtractChannel2F32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxExtractChannel3F32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxExtractChannelF32_AVX2(void* out, const void* in, u32 count, const void* params);  // slots 0-1: lane indices
void VxExtractChannelF32_AVX512(void* out, const void* in, u32 count, const void* params);

void VxDuplicateRow_SSE2(void* out, const void* in, u32 count, const void* params);
void VxDuplicateRow_AVX(void* out, const void* in, u32 count, const void* params);
void VxDuplicateRow_AVX512(void* out, const void* in, u32 count, const void* params);

void VxBayerQuadToPlanesU8_SSE2(void* out, const void* in, u32 count, const void* params);
void VxBayerQuadToPlanesU8_AVX2(void* out, const void* in, u32 count, const void* params);
void VxBayerQuadToPlanesU8_AVX512BW(void* out, const void* in, u32 count, const void* params);
void VxBayerQuadToPlanesU16_SSE2(void* out, const void* in, u32 count, const void* params);
void VxBayerQuadToPlanesU16_AVX2(void* out, const void* in, u32 count, const void* params);

// Selections; the shuffle builds read the byte-selector masks the builders
// place in slot 0 (kSplitMask8/16, kExtractMask8/16 windows).
PFVxOpKernel SelectSplitPlanes(u32 sampleBytes, u32 planes, const CVxCPUInfo& cpu);
PFVxOpKernel SelectInterleavePlanes(u32 sampleBytes, const CVxCPUInfo& cpu);
PFVxOpKernel SelectExtractChannel(u32 sampleBytes, u32 k, const CVxCPUInfo& cpu);
PFVxOpKernel SelectDuplicateRow(const CVxCPUInfo& cpu);
PFVxOpKernel SelectBayerQuadToPlanes(u32 sampleBytes, const CVxCPUInfo& cpu);

// Channel-major gathers inside one 16-byte group.
inline constexpr u8 kSplitMask8[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
inline constexpr u8 kSplitMask16[16] = {0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};
// Extraction masks: the 16 bytes at offset 4k select channel k into the
// first four bytes (the rest is discarded by the kernel).
inline constexpr u8 kExtractMask8[28] = {0,  4,  8,   12,  1,   5,   9,   13,  2,   6,   10,  14,  3,   7,
                                         11, 15, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
inline constexpr u8 kExtractMask16[28] = {0,  1,  8,   9,   2,   3,   10,  11,  4,   5,   12,  13,  6,   7,
                                          14, 15, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};

VX_NAMESPACE_END
