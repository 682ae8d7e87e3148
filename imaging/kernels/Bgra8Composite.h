#pragma once
// 8-bit four-channel compositing row kernels: premultiply, over (plain,
// horizontally doubled, weighted), constant-colour blends along a row or
// down a column, and the coverage-driven masked blends. Byte 3 of a pixel
// is alpha; bytes 0..2 are colour in whatever order the caller keeps.
// Plain declarations only, so the instruction-set units may include it.
//
// Kernels check nothing: count is in pixels (source pixels for the doubled
// forms), a positive multiple of the build's step (4; 8 for the colour row
// blend and for the AVX2 masked builds). The premultiply builds need a
// 16-byte aligned row; the masked builds other than AVX2 a 16-byte aligned
// scale block. Everything else is unaligned.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

// bytes 0..2: (p * (p3 + 1)) >> 8; byte 3 unchanged.
using VxPremultiplyBGRA8Fn = void (*)(u8* row, u32 count);
// d = ((d * (256 - s3)) >> 8) + s per byte, the addition wrapping.
using VxBlendOverBGRA8Fn = void (*)(u8* dst, const u8* src, u32 count);
// colour byte k (premultiplied, alpha a in byte 3):
// d = sat(((d * (256 - a)) >> 8) + c_k).
using VxBlendColourBGRA8Fn = void (*)(u8* dst, u32 colour, u32 count);
// t = 255 - ((s3 * w) >> 8); d = (s * w + d * t) >> 8, 16-bit lanes; w <= 256.
using VxBlendOverWeightedBGRA8Fn = void (*)(u8* dst, const u8* src, u32 count, u16 w);
// Pixel j weighs f = (coverage[j] + 1) * scale[j % 4]; see the builds below.
using VxMaskedBGRA8Fn = void (*)(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src);
using VxLerpMaskedToWhiteBGRA8Fn = void (*)(u8* dst, const u8* coverage, u32 count, const f32* scale);
// (d * (256 - a) + 256 * c_k) >> 8 in 16-bit lanes, pixel n at dst + n * stride.
using VxBlendColourColumnBGRA8Fn = void (*)(u8* dst, u32 colour, u32 count, i32 stride);

// --- Premultiply
void VxPremultiplyBGRA8_Ref(u8* row, u32 count);
void VxPremultiplyBGRA8_SSE2(u8* row, u32 count);
void VxPremultiplyBGRA8_SSSE3(u8* row, u32 count);

// --- Over
void VxBlendOverBGRA8_Ref(u8* dst, const u8* src, u32 count);
void VxBlendOverBGRA8_SSE2(u8* dst, const u8* src, u32 count);
void VxBlendOverBGRA8_SSSE3(u8* dst, const u8* src, u32 count);
void VxBlendOverBGRA8_AVX2(u8* dst, const u8* src, u32 count);

// --- Doubled over: source pixel i onto destination pixels 2i and 2i + 1.
void VxBlendOverBGRA8x2_Ref(u8* dst, const u8* src, u32 count);
void VxBlendOverBGRA8x2_SSE2(u8* dst, const u8* src, u32 count);
void VxBlendOverBGRA8x2_SSSE3(u8* dst, const u8* src, u32 count);
void VxBlendOverBGRA8x2_AVX2(u8* dst, const u8* src, u32 count);

// --- Colour row blend (step 8)
void VxBlendColourBGRA8_Ref(u8* dst, u32 colour, u32 count);
void VxBlendColourBGRA8_SSE2(u8* dst, u32 colour, u32 count);
void VxBlendColourBGRA8_AVX2(u8* dst, u32 colour, u32 count);

// --- Weighted over, plain and doubled
void VxBlendOverWeightedBGRA8_Ref(u8* dst, const u8* src, u32 count, u16 w);
void VxBlendOverWeightedBGRA8_SSE2(u8* dst, const u8* src, u32 count, u16 w);
void VxBlendOverWeightedBGRA8_SSE41(u8* dst, const u8* src, u32 count, u16 w);
void VxBlendOverWeightedBGRA8x2_Ref(u8* dst, const u8* src, u32 count, u16 w);
void VxBlendOverWeightedBGRA8x2_SSE2(u8* dst, const u8* src, u32 count, u16 w);
void VxBlendOverWeightedBGRA8x2_SSE41(u8* dst, const u8* src, u32 count, u16 w);

// --- Masked blends. Two weight forms:
//   float (SSE2): x = trunc(float(s - d) * f)
//   integer (SSE4.1, AVX2): x = (s - d) * trunc(f)
// (a truncation of NaN or of a value outside 32 bits gives INT_MIN, as the
// conversion instruction does; sums wrap at 32 bits). Then
//   float:   sat((x + 256 d) >> 8)            (arithmetic shift)
//   integer: min(max(x + 256 d, 0), 65535) >> 8
// on bytes 0..2; byte 3 := 255.
// Masked lerp: s is the source pixel. Lerp to white: s = 255.
// Masked blend: adds the weighted source, x = trunc(float(s) * f) or
// s * trunc(f), the destination term as above.
void VxMaskedBlendBGRA8_RefFloat(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src);
void VxMaskedBlendBGRA8_RefInt(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src);
void VxMaskedBlendBGRA8_SSE2(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src);
void VxMaskedBlendBGRA8_SSE41(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src);
void VxMaskedBlendBGRA8_AVX2(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src);

void VxLerpMaskedBGRA8_RefFloat(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src);
void VxLerpMaskedBGRA8_RefInt(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src);
void VxLerpMaskedBGRA8_SSE2(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src);
void VxLerpMaskedBGRA8_SSE41(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src);
void VxLerpMaskedBGRA8_AVX2(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src);

void VxLerpMaskedToWhiteBGRA8_RefFloat(u8* dst, const u8* coverage, u32 count, const f32* scale);
void VxLerpMaskedToWhiteBGRA8_RefInt(u8* dst, const u8* coverage, u32 count, const f32* scale);
void VxLerpMaskedToWhiteBGRA8_SSE2(u8* dst, const u8* coverage, u32 count, const f32* scale);
void VxLerpMaskedToWhiteBGRA8_SSE41(u8* dst, const u8* coverage, u32 count, const f32* scale);
void VxLerpMaskedToWhiteBGRA8_AVX2(u8* dst, const u8* coverage, u32 count, const f32* scale);

// --- Colour column blend (step 4)
void VxBlendColourColumnBGRA8_Ref(u8* dst, u32 colour, u32 count, i32 stride);
void VxBlendColourColumnBGRA8_SSE2(u8* dst, u32 colour, u32 count, i32 stride);
void VxBlendColourColumnBGRA8_SSE41(u8* dst, u32 colour, u32 count, i32 stride);

// --- Selection: pure functions of the primary usable feature set. XOP
// builds are not written, so a processor with XOP takes the next entry.
// The over composites (plain and doubled) and the colour row blend take
// their AVX2 builds first.
VxBlendColourBGRA8Fn SelectBlendColourBGRA8(const CVxCPUInfo& cpu);
VxPremultiplyBGRA8Fn SelectPremultiplyBGRA8(const CVxCPUInfo& cpu);
VxBlendOverBGRA8Fn SelectBlendOverBGRA8(const CVxCPUInfo& cpu);
VxBlendOverBGRA8Fn SelectBlendOverBGRA8x2(const CVxCPUInfo& cpu);
VxBlendOverWeightedBGRA8Fn SelectBlendOverWeightedBGRA8(const CVxCPUInfo& cpu);
VxBlendOverWeightedBGRA8Fn SelectBlendOverWeightedBGRA8x2(const CVxCPUInfo& cpu);
VxMaskedBGRA8Fn SelectMaskedBlendBGRA8(const CVxCPUInfo& cpu);
VxLerpMaskedToWhiteBGRA8Fn SelectLerpMaskedToWhiteBGRA8(const CVxCPUInfo& cpu);
VxMaskedBGRA8Fn SelectLerpMaskedBGRA8(const CVxCPUInfo& cpu);
VxBlendColourColumnBGRA8Fn SelectBlendColourColumnBGRA8(const CVxCPUInfo& cpu);
// Pixels per step of the masked builds this processor is given (8 when
// the selection takes AVX2, else 4).
u32 SelectMaskedBGRA8Step(const CVxCPUInfo& cpu);

// --- The dispatch slots (resolved on first call from CVxCPUInfo::Get()).
// Same contracts as the builds: whole steps only.
void VxBlendColourBGRA8(u8* dst, u32 colour, u32 count);
void VxPremultiplyBGRA8(u8* row, u32 count);
void VxBlendOverBGRA8(u8* dst, const u8* src, u32 count);
void VxBlendOverBGRA8x2(u8* dst, const u8* src, u32 count);
void VxBlendOverWeightedBGRA8(u8* dst, const u8* src, u32 count, u16 w);
void VxBlendOverWeightedBGRA8x2(u8* dst, const u8* src, u32 count, u16 w);
void VxMaskedBlendBGRA8(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src);
void VxLerpMaskedToWhiteBGRA8(u8* dst, const u8* coverage, u32 count, const f32* scale);
void VxLerpMaskedBGRA8(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src);
void VxBlendColourColumnBGRA8(u8* dst, u32 colour, u32 count, i32 stride);

VX_NAMESPACE_END
