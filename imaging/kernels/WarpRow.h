#pragma once
// Row kernel of the general float RGBA warp: eight destination pixels per
// step, each the weighted sum of a rectangle of source taps divided by the
// sum of all its weights (taps outside the source weigh in but bring no
// colour), under round-down arithmetic.
//
// The block is input and scratch at once: one block per thread. The warp
// fills every input field of the three groups once (VxWarpRowFillInputs does
// it from the geometry) and sets posX and posY before every row.
#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

struct alignas(64) SVxWarpRowParams {
    // Scratch and positions: lane k belongs to pixel k of the current step.
    alignas(32) f32 tapDistX[8];
    f32 weightSum[8];
    f32 rowWeight[8];
    f32 posX[8];  // positions of the step before the row's first step
    f32 posY[8];
    f32 firstDistX[8];
    f32 distY[8];
    i32 rowInside[8];
    i32 rowOffset[8];
    i32 firstTapX[8];
    i32 firstTapY[8];
    i32 firstColumnValue[8];
    i32 rowCounter[8];

    // Inputs of the 128-bit builds, four equal lanes each.
    f32 stepX[4];
    f32 stepY[4];
    f32 footOffsetX[4];
    f32 footOffsetY[4];
    f32 tableScaleX[4];
    f32 tableScaleY[4];
    f64 rowStrideF64[2];
    i32 footprintBytes[4];
    i32 rowLowBound[4];
    i32 sourceHeight[4];
    i32 rowStride[4];
    i32 rowBase[4];
    i32 rowLimit[4];
    i32 columnLimit[4];
    u32 safeOffset[4];
    f32 initialWeight[4];
    u32 absMask[4];
    i32 one[4];
    i32 pixelBytes[4];
    f32 maxTableIndex[4];
    u32 tapsX;
    u32 tapsY;

    // The float constants again in eight lanes (AVX and AVX2 builds).
    struct alignas(32) SFloat8 {
        f32 stepX[8];
        f32 stepY[8];
        f32 footOffsetX[8];
        f32 footOffsetY[8];
        f32 tableScaleX[8];
        f32 tableScaleY[8];
        u32 absMask[8];
        f32 maxTableIndex[8];
        f32 initialWeight[8];
    } wide;

    // The integer constants in eight lanes (AVX2 build).
    struct alignas(32) SInt8 {
        i32 one[8];
        i32 pixelBytes[8];
        u32 safeOffset[8];
        i32 columnLimit[8];
        i32 rowLimit[8];
        i32 rowStride[8];
        i32 rowLowBound[8];
        i32 sourceHeight[8];
        i32 footprintBytes[8];
        i32 rowBase[8];
    } wideInt;
};
static_assert(offsetof(SVxWarpRowParams, stepX) == 416);
static_assert(offsetof(SVxWarpRowParams, rowStrideF64) == 512);
static_assert(offsetof(SVxWarpRowParams, tapsX) == 736);
static_assert(offsetof(SVxWarpRowParams, wide) == 768);
static_assert(offsetof(SVxWarpRowParams, wideInt) == 1056);
static_assert(sizeof(SVxWarpRowParams) == 1408);

// table, dst (16-byte aligned), dstEnd = dst + 4 * width, block, src = the
// source buffer's address + 1. Writes whole steps of eight pixels, at least
// one, up to the first multiple of eight at or beyond dstEnd.
using VxWarpRowFn = void (*)(const f32* table, f32* dst, const f32* dstEnd, SVxWarpRowParams* block, const u8* src);

void VxWarpRow_SSE2(const f32* table, f32* dst, const f32* dstEnd, SVxWarpRowParams* block, const u8* src);
void VxWarpRow_SSE41(const f32* table, f32* dst, const f32* dstEnd, SVxWarpRowParams* block, const u8* src);
void VxWarpRow_AVX(const f32* table, f32* dst, const f32* dstEnd, SVxWarpRowParams* block, const u8* src);
void VxWarpRow_AVX2(const f32* table, f32* dst, const f32* dstEnd, SVxWarpRowParams* block, const u8* src);

// Scalar twin. Fused: colour accumulation with one rounding (the AVX2
// build); maskedReads: outside taps read the last pixel (the SSE2 build)
// instead of the unsigned minimum of their offset and it. The two only
// differ where outside taps meet negative or non-finite source values.
enum EVxWarpRowRef : u32 { eVxWarpRefFused = 1, eVxWarpRefMaskedReads = 2 };
void VxWarpRow_Ref(const f32* table, f32* dst, const f32* dstEnd, SVxWarpRowParams* block, const u8* src, u32 flags);

// AVX2 with FMA, then AVX, then SSE4.1, then SSE2 (FMA4 is not built).
VxWarpRowFn SelectWarpRow(const CVxCPUInfo& cpu);

template <class Fn>
class SimdDispatchSlot;
extern SimdDispatchSlot<VxWarpRowFn> g_WarpRowSlot;
// Through g_WarpRowSlot, resolved on the first call.
void VxWarpRow(const f32* table, f32* dst, const f32* dstEnd, SVxWarpRowParams* block, const u8* src);

// Row passes of the pure-translation path over float RGBA rows, in one
// order of operations in every build (so every build gives the bits of the
// scalar twin). Columns: sum[i] = ((0 + w[0] rows[0][i]) + w[1] rows[1][i])
// + ... over the count rows (1 to 4), for n floats (whole pixels). Taps:
// pixel x of out = (w[0] in[x] + w[1] in[x + 1]) + (w[2] in[x + 2] + w[3]
// in[x + 3]), for pixels x, where in holds pixels + 3 pixels; stream: out is
// written past the caches where it is 16-byte aligned (rows of a large frame
// that nothing reads soon). Unaligned rows.
using VxTranslateColumnsFn = void (*)(f32* sum, const f32* const* rows, const f32* weights, u32 count, u64 n);
using VxTranslateTapsFn = void (*)(f32* out, const f32* in, const f32* weights, u64 pixels, bool stream);
void VxTranslateColumns_Ref(f32* sum, const f32* const* rows, const f32* weights, u32 count, u64 n);
void VxTranslateColumns_SSE2(f32* sum, const f32* const* rows, const f32* weights, u32 count, u64 n);
void VxTranslateColumns_AVX(f32* sum, const f32* const* rows, const f32* weights, u32 count, u64 n);
void VxTranslateTaps_Ref(f32* out, const f32* in, const f32* weights, u64 pixels, bool stream);
void VxTranslateTaps_SSE2(f32* out, const f32* in, const f32* weights, u64 pixels, bool stream);
void VxTranslateTaps_AVX(f32* out, const f32* in, const f32* weights, u64 pixels, bool stream);
// AVX, then SSE2.
VxTranslateColumnsFn SelectTranslateColumns(const CVxCPUInfo& cpu);
VxTranslateTapsFn SelectTranslateTaps(const CVxCPUInfo& cpu);

// Fills the input fields of all three groups. dx, dy: source increment per
// destination pixel along a row; radiusX, radiusY: footprint radii in source
// pixels; lineStride: bytes between successive rows in memory; bottomUp:
// source row 0 is the last row in memory; bufferBytes: size of the source
// buffer (under 4 GiB). The table scales are maxTableIndex / radius.
void VxWarpRowFillInputs(SVxWarpRowParams* block, f32 dx, f32 dy, f32 radiusX, f32 radiusY, u32 tapsX, u32 tapsY, u32 width, u32 height,
                         u32 lineStride, bool bottomUp, u64 bufferBytes, f32 maxTableIndex = 1023.0f);
// Sets posX and posY for a row whose first pixel maps to (x0, y0): lane k
// holds (x0 + k dx, y0 + k dy) less one step.
void VxWarpRowSetPositions(SVxWarpRowParams* block, f32 x0, f32 y0, f32 dx, f32 dy);

VX_NAMESPACE_END
