#pragma once
// Float row mixing: each pixel of a float RGBA output row moves toward the
// same pixel of a source row by a factor m made of the mix amount k and,
// by mode, the source alpha a and a mask value w:
//   out.rgb = (out.rgb - src.rgb) x m + src.rgb; out.alpha is never written.
// So m = 1 keeps the output colour and m = 0 gives the source colour.
//
//   alpha mode 0: -, 1: a, 2: 1 - a;  mask mode 0: -, 1: w, 2: 1 - w
//   A M  m                           A M  m
//   0 0  k                           1 2  ((1 - w) x k) x a
//   0 1  k x w                       2 0  k x (1 - a)
//   0 2  k x (1 - w)                 2 1  ((1 - a) x k) x w
//   1 0  k x a                       2 2  ((1 - w) x k) x (1 - a)
//   1 1  (k x a) x w
// The products are single precision in the order shown, in every build.
// The _FMA builds form (out - src) x m + src with one rounding, so they may
// differ from the others in the last bit; the rest give the same bits.
//
// Arguments, in this order: output row (four floats a pixel), source row
// (same), mask row (one float a pixel; not read, may be null, in mask mode
// 0), count of pixels, pointer to k. Any count, 0 included: exactly count
// pixels and count mask values are read and no byte past them, at any
// alignment of the three rows (16 bytes or more is faster). Rows may not
// overlap unless out is src.
//
// Plain declarations only, so the instruction-set units may include it.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

// The two mode numbers; any number above 2 counts as 2 (one minus).
enum VxMixMode : u32 { eVxMixModeNone = 0, eVxMixModeValue = 1, eVxMixModeOneMinus = 2 };

using VxMixRowsFloatFn = void (*)(f32* out, const f32* src, const f32* mask, u32 count, const f32* amount);

// The builds, by alpha mode (A) and mask mode (M).
#define VX_MIX_ROWS_FLOAT_DECLARE(suffix)                                           \
    void VxMixRowsFloatA0M0##suffix(f32*, const f32*, const f32*, u32, const f32*); \
    void VxMixRowsFloatA0M1##suffix(f32*, const f32*, const f32*, u32, const f32*); \
    void VxMixRowsFloatA0M2##suffix(f32*, const f32*, const f32*, u32, const f32*); \
    void VxMixRowsFloatA1M0##suffix(f32*, const f32*, const f32*, u32, const f32*); \
    void VxMixRowsFloatA1M1##suffix(f32*, const f32*, const f32*, u32, const f32*); \
    void VxMixRowsFloatA1M2##suffix(f32*, const f32*, const f32*, u32, const f32*); \
    void VxMixRowsFloatA2M0##suffix(f32*, const f32*, const f32*, u32, const f32*); \
    void VxMixRowsFloatA2M1##suffix(f32*, const f32*, const f32*, u32, const f32*); \
    void VxMixRowsFloatA2M2##suffix(f32*, const f32*, const f32*, u32, const f32*);

VX_MIX_ROWS_FLOAT_DECLARE(_SSE2)   // 4 pixels a step
VX_MIX_ROWS_FLOAT_DECLARE(_SSE41)  // 4 pixels a step, alpha kept by a blend
VX_MIX_ROWS_FLOAT_DECLARE(_FMA)    // 8 pixels a step, fused (needs AVX and FMA)

// 8 pixels a step; the four with A and M both non-zero have no AVX build.
void VxMixRowsFloatA0M0_AVX(f32*, const f32*, const f32*, u32, const f32*);
void VxMixRowsFloatA0M1_AVX(f32*, const f32*, const f32*, u32, const f32*);
void VxMixRowsFloatA0M2_AVX(f32*, const f32*, const f32*, u32, const f32*);
void VxMixRowsFloatA1M0_AVX(f32*, const f32*, const f32*, u32, const f32*);
void VxMixRowsFloatA2M0_AVX(f32*, const f32*, const f32*, u32, const f32*);

#undef VX_MIX_ROWS_FLOAT_DECLARE

// Scalar twin of every build: fused = the _FMA builds' single rounding.
void VxMixRowsFloat_Ref(u32 alphaMode, u32 maskMode, bool fused, f32* out, const f32* src, const f32* mask, u32 count, const f32* amount);

// The build a processor with these usable features gets, first usable wins:
//   A = 0, M = 1 or 2:  AVX2 and FMA -> _FMA; AVX; SSE4.1; SSE2
//   A or M zero, else:  FMA -> _FMA; AVX; SSE4.1; SSE2
//   A and M non-zero:   FMA -> _FMA; SSE4.1; SSE2
// Never null.
VxMixRowsFloatFn SelectMixRowsFloat(u32 alphaMode, u32 maskMode, const CVxCPUInfo& cpu);

// Mixes through the operation's dispatch slot (one per mode pair),
// resolved from CVxCPUInfo::Get() on its first call.
void VxMixRowsFloat(u32 alphaMode, u32 maskMode, f32* out, const f32* src, const f32* mask, u32 count, const f32* amount);

// Sets channel 3 of count float RGBA pixels to 1.0 (any count and
// alignment; nothing else is read or written).
using VxFillAlphaOne128Fn = void (*)(f32* out, u32 count);
void VxFillAlphaOne128_Ref(f32* out, u32 count);
void VxFillAlphaOne128_SSE2(f32* out, u32 count);
void VxFillAlphaOne128_AVX(f32* out, u32 count);
// AVX, then SSE2.
VxFillAlphaOne128Fn SelectFillAlphaOne128(const CVxCPUInfo& cpu);

VX_NAMESPACE_END
