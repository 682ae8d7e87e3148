#pragma once
// Import unpacking kernels: packed caller memory (10-, 12-, 14-bit samples,
// 10-bit words, 16-bit samples with a black offset, exponent/mantissa codes)
// to 16-bit samples holding the source's bit depth, and the widening and
// 4:2:2 pair kernels of the import. Plain declarations only: the
// instruction-set units include this header.
//
// Every kernel follows the operation-kernel convention
//   kernel(out, in, count, params)
// count = 16-byte source units, a positive multiple of the kernel's granule
// G (noted per kernel); the whole count x 16 source bytes are consumed and
// count x 16 x (out rate / in rate) bytes written, nothing beyond. Output is
// little-endian 16-bit, the value in the low bits. Stores are aligned where
// the output offset is a multiple of 16; packed source groups are read with
// unaligned loads.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/VxOpKernel.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

// Code 8: v - black saturated at 0, black = eight u16 copies in slot 0.
// 4 / 4, G = 4 (64 -> 64 bytes).
void VxSubtractBlackU16_Ref(void* out, const void* in, u32 count, const void* params);
void VxSubtractBlackU16_SSE2(void* out, const void* in, u32 count, const void* params);
void VxSubtractBlackU16_AVX2(void* out, const void* in, u32 count, const void* params);
void VxSubtractBlackU16_AVX512(void* out, const void* in, u32 count, const void* params);  // AVX-512BW, in Unpack_AVX512BW.cpp

// Code 9: nine 12-bit samples from the 9-bit fields of four 32-bit words.
// 8 / 9, G = 4 (64 -> 72 bytes).
void VxUnpackBits12x9_Ref(void* out, const void* in, u32 count, const void* params);
void VxUnpackBits12x9_SSE2(void* out, const void* in, u32 count, const void* params);

// Code 10: 12-bit pairs, little-endian, 3 bytes per pair. 3 / 4, G = 3.
void VxUnpack12LE_Ref(void* out, const void* in, u32 count, const void* params);
void VxUnpack12LE_SSE2(void* out, const void* in, u32 count, const void* params);
void VxUnpack12LE_SSSE3(void* out, const void* in, u32 count, const void* params);

// Codes 11, 37: 12-bit pairs, big-endian. 3 / 4, G = 3.
void VxUnpack12BE_Ref(void* out, const void* in, u32 count, const void* params);
void VxUnpack12BE_SSE2(void* out, const void* in, u32 count, const void* params);
void VxUnpack12BE_SSSE3(void* out, const void* in, u32 count, const void* params);
void VxUnpack12BE_AVX2(void* out, const void* in, u32 count, const void* params);

// Code 12: four 14-bit samples per 7 bytes, most significant bit first.
// 7 / 8, G = 7.
void VxUnpack14BE_Ref(void* out, const void* in, u32 count, const void* params);
void VxUnpack14BE_SSE2(void* out, const void* in, u32 count, const void* params);
void VxUnpack14BE_SSSE3(void* out, const void* in, u32 count, const void* params);

// Code 13: four 10-bit samples per 5 bytes, little-endian group. 5 / 8, G = 5.
void VxUnpack10LE_Ref(void* out, const void* in, u32 count, const void* params);
void VxUnpack10LE_SSE2(void* out, const void* in, u32 count, const void* params);
void VxUnpack10LE_SSSE3(void* out, const void* in, u32 count, const void* params);

// Codes 14 to 26: four 10-bit samples per 5 bytes, most significant bit
// first. 5 / 8, G = 5.
void VxUnpack10BE_Ref(void* out, const void* in, u32 count, const void* params);
void VxUnpack10BE_SSE2(void* out, const void* in, u32 count, const void* params);
void VxUnpack10BE_SSSE3(void* out, const void* in, u32 count, const void* params);

// Codes 29 to 31: word bits 31..22, 21..12, 11..2, then 1023. 2 / 4, G = 2.
void VxUnpackRGBA10Word_Ref(void* out, const void* in, u32 count, const void* params);
void VxUnpackRGBA10Word_SSE2(void* out, const void* in, u32 count, const void* params);

// Codes 28, 32, 35: word bits 31..22, 21..12, 11..2. 4 / 6, G = 4.
void VxUnpackRGB10Word_Ref(void* out, const void* in, u32 count, const void* params);
void VxUnpackRGB10Word_SSE2(void* out, const void* in, u32 count, const void* params);

// Code 36: word bits 11..2, 21..12, 31..22. 4 / 6, G = 4.
void VxUnpackRGB10WordReversed_Ref(void* out, const void* in, u32 count, const void* params);
void VxUnpackRGB10WordReversed_SSE2(void* out, const void* in, u32 count, const void* params);
void VxUnpackRGB10WordReversed_AVX2(void* out, const void* in, u32 count, const void* params);
void VxUnpackRGB10WordReversed_AVX512(void* out, const void* in, u32 count, const void* params);

// Codes 27, 33, 34: word bits 9..0, 19..10, 29..20. 4 / 6, G = 4.
void VxUnpackRGB10WordLow_Ref(void* out, const void* in, u32 count, const void* params);
void VxUnpackRGB10WordLow_SSE2(void* out, const void* in, u32 count, const void* params);

// Codes 37 (expansion step) and 38 (unpack step): e = v >> 9, m = v & 511,
// k = 1 (e <= 1), 2^(e-1) (e = 2..7), 0 (e >= 8);
// e = 0: max(m - 256, 0); else max(m k + (k << 9) + max(k/2 - 1, 0) - 256, 0).
// 4 / 4, G = 2.
void VxDecodeExpMantU16_Ref(void* out, const void* in, u32 count, const void* params);
void VxDecodeExpMantU16_SSE2(void* out, const void* in, u32 count, const void* params);
void VxDecodeExpMantU16_SSSE3(void* out, const void* in, u32 count, const void* params);
void VxDecodeExpMantU16_AVX2(void* out, const void* in, u32 count, const void* params);

// ---------------------------------------------------------------------------
// Widening and 4:2:2 steps of the import.

// Code 2: three-sample pixels to four, the fourth sample 0xFF, 0xFFFF or
// 1.0f. 3 / 4, G = 3 (48 -> 64 bytes). The shuffle builds take slot 0 = the
// OR constant, slots 1 and 2 = the patterns for source bytes 0..11 and
// 4..15 of each 12-byte run (kVxExpandRGBPatterns*); the SSE2 builds need
// no parameters.
void VxExpandRGBToRGBAU8_Ref(void* out, const void* in, u32 count, const void* params);
void VxExpandRGBToRGBAU8_SSE2(void* out, const void* in, u32 count, const void* params);
void VxExpandRGBToRGBAU16_Ref(void* out, const void* in, u32 count, const void* params);
void VxExpandRGBToRGBAU16_SSE2(void* out, const void* in, u32 count, const void* params);
void VxExpandRGBToRGBA_SSSE3(void* out, const void* in, u32 count, const void* params);  // 8- and 16-bit
void VxExpandRGBToRGBAF32_Ref(void* out, const void* in, u32 count, const void* params);
void VxExpandRGBToRGBAF32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxExpandRGBToRGBAF32_SSE41(void* out, const void* in, u32 count, const void* params);

// Codes 6, 7: every byte x becomes x, 0. 2 / 4, G = 1.
void VxWidenU8ToU16_Ref(void* out, const void* in, u32 count, const void* params);
void VxWidenU8ToU16_SSE2(void* out, const void* in, u32 count, const void* params);

// Codes 15, 16, 23, 24 keep bytes 0..7 of every unit; codes 17, 18, 25 bytes
// 8..15. 4 / 2, G = 2.
void VxTakeLowHalves_Ref(void* out, const void* in, u32 count, const void* params);
void VxTakeLowHalves_SSE2(void* out, const void* in, u32 count, const void* params);
void VxTakeHighHalves_Ref(void* out, const void* in, u32 count, const void* params);
void VxTakeHighHalves_SSE2(void* out, const void* in, u32 count, const void* params);

// Codes 19 to 22: words w0..w7 of a unit become w3 w0 w1 w4 w7 w2 w5 w6,
// then OR slot 0 (the fourth sample of every pixel := 0xFFFF for codes 20
// and 22, 0 for codes 19 and 21). The SSE2 kernel does the reorder with word
// shuffles; the shuffle builds take the byte pattern in slot 1.
// 4 / 4, G = 1.
void VxShuffleOrU16_Ref(void* out, const void* in, u32 count, const void* params);
void VxShuffleOrU16_SSSE3(void* out, const void* in, u32 count, const void* params);
void VxShuffleOrU16_AVX2(void* out, const void* in, u32 count, const void* params);
void VxShuffleOrU16_AVX512(void* out, const void* in, u32 count, const void* params);  // AVX-512BW, in Unpack_AVX512BW.cpp
void VxReorder422U16_Ref(void* out, const void* in, u32 count, const void* params);
void VxReorder422U16_SSE2(void* out, const void* in, u32 count, const void* params);

// 4:2:2 pair expansion, 2 / 4, G = 1: every source unit becomes two output
// units, shuffled by the patterns in slots 1 and 2 and OR-ed with slot 0.
void VxShuffleOrU8_Ref(void* out, const void* in, u32 count, const void* params);
void VxShuffleOrU8_SSSE3(void* out, const void* in, u32 count, const void* params);
// Code 4, 8-bit: bytes a b c d -> (a, b, d, 255), (c, 0, 0, 255). No parameters.
void VxUnpack422U8_Ref(void* out, const void* in, u32 count, const void* params);
void VxUnpack422U8_SSE2(void* out, const void* in, u32 count, const void* params);
// 16-bit samples: words a b c d -> (a, b, d, 0), (c, 0, 0, 0), AND the keep
// mask of slot 1, OR slot 0 (the fourth sample).
void VxUnpack422U16_Ref(void* out, const void* in, u32 count, const void* params);
void VxUnpack422U16_SSE2(void* out, const void* in, u32 count, const void* params);
// Code 29: words w0..w7 become w1 w0 w4 w2 w5 0 0 w6. 4 / 4, G = 1.
void VxReorderFixed29_Ref(void* out, const void* in, u32 count, const void* params);
void VxReorderFixed29_SSE2(void* out, const void* in, u32 count, const void* params);

// Patterns the builders store (z = 0x80: the byte becomes 0).
extern const u8 kVxExpandRGBPatternsU8[2][16];
extern const u8 kVxExpandRGBPatternsU16[2][16];
extern const u8 kVxReorder422Pattern[16];      // codes 19 to 22
extern const u8 kVxPair422PatternsU8[2][16];   // code 4, 8-bit
extern const u8 kVxPair422PatternsU16[2][16];  // codes 23 to 28
extern const u8 kVxReorder29Pattern[16];       // code 29

// ---------------------------------------------------------------------------
// Selection, pure functions of a feature set (first usable entry wins).

// The unpack step of a memory format code: null for codes below 8, codes
// without a kernel and codes above 38. Rates in 16-byte units.
struct SVxUnpackRates {
    u32 in;
    u32 out;
};
PFVxOpKernel SelectUnpackKernel(u32 code, const CVxCPUInfo& cpu);
bool GetUnpackRates(u32 code, SVxUnpackRates& rates);

PFVxOpKernel SelectDecodeExpMant(const CVxCPUInfo& cpu);
PFVxOpKernel SelectSubtractBlack(const CVxCPUInfo& cpu);
// sampleBytes 1, 2 or 4; null otherwise.
PFVxOpKernel SelectExpandRGBToRGBA(u32 sampleBytes, const CVxCPUInfo& cpu);
// Codes 19 to 22: the shuffle-and-OR build, or the word-shuffle kernel
// without SSSE3 (which reads slot 0 only).
PFVxOpKernel SelectShuffleOrU16(const CVxCPUInfo& cpu);

VX_NAMESPACE_END
