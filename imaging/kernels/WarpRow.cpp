// Scalar twin of the warp row kernel, its block filler and its selection.
#include "imaging/kernels/WarpRow.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/SimdDispatch.h"

// Computes warp rows one lane at a time, as a scalar counterpart to the vector builds, and picks
// the build to run. VxWarpRowFillInputs sets the constants once, VxWarpRowSetPositions sets the
// start of each row, and the kernel then advances the positions inside the same block. Source
// offsets, column values and row counters all carry small biases that cancel or turn range checks
// into plain comparisons, so the filler and the kernel must change together.
VX_NAMESPACE_BEGIN

namespace {

// The conversions and the reciprocal estimate the vector builds use, one
// lane at a time, so the twin rounds where they round.
i32 CvtFloor(f32 v) { return _mm_cvtss_si32(_mm_set_ss(v)); }
f32 CvtFloat(i32 v) { return _mm_cvtss_f32(_mm_cvtsi32_ss(_mm_setzero_ps(), v)); }
// The minimum returns its second operand when either is NaN, so in Lookup a NaN distance lands on
// maxTableIndex.
f32 Min(f32 a, f32 b) { return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b))); }
f32 Rcp(f32 v) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(v))); }

f32 AbsBits(f32 v, u32 mask) {
    u32 b;
    std::memcpy(&b, &v, 4);
    b &= mask;
    std::memcpy(&v, &b, 4);
    return v;
}

// Lane 0 of each group of four indexes with the whole converted value,
// lanes 1 to 3 with its low 16 bits.
f32 Lookup(const f32* table, f32 d, const SVxWarpRowParams& p, u32 lane) {
    // The conversion floors only while VxWarpRow_Ref holds the round-down mode: a distance of -3.7
    // loses its sign and reads entry 3.
    const u32 i = u32(CvtFloor(Min(AbsBits(d, p.absMask[0]), p.maxTableIndex[0])));
    return table[lane % 4 == 0 ? i : (i & 0xFFFFu)];
}

}  // namespace

void VxWarpRow_Ref(const f32* table, f32* dst, const f32* dstEnd, SVxWarpRowParams* block, const u8* src, u32 flags) {
    SVxWarpRowParams& p = *block;
    const u32 savedCsr = _mm_getcsr();
    // Bit 13 set and bit 14 clear select rounding toward minus infinity. CvtFloor depends on it
    // (-0.5 becomes -1, not 0), and the sums and products round down too.
    _mm_setcsr((savedCsr | 0x2000u) & ~0x4000u);
    // Undoes the + 1 in src, so base is the start of the buffer and off below is a plain byte
    // offset.
    const u8* base = src - 1;
    do {
        f32 acc[8][4] = {};
        bool any = false;
        for (u32 k = 0; k < 8; ++k) {
            p.weightSum[k] = p.initialWeight[0];
            // The step comes before the first use, which is why a row starts with positions one
            // step behind.
            p.posX[k] = p.posX[k] + p.stepX[0];
            p.posY[k] = p.posY[k] + p.stepY[0];
            // The first tap is the lowest integer strictly above position minus radius: 10.5 with
            // radius 2 gives floor(8.5) + 1 = 9. Unsigned sums let extreme values wrap without
            // signed overflow.
            p.firstTapX[k] = i32(u32(CvtFloor(p.posX[k] + p.footOffsetX[0])) + u32(p.one[0]));
            p.firstTapY[k] = i32(u32(CvtFloor(p.posY[k] + p.footOffsetY[0])) + u32(p.one[0]));
            // Sixteen bytes per pixel plus 1, so "v > 0" means column 0 or later. With width 4 the
            // limit is 65: column 3 gives 49 and passes, column 4 gives 65 and column -1 gives
            // -15, and both fail.
            p.firstColumnValue[k] = i32(u32(p.firstTapX[k]) * 16u + u32(p.one[0]));
            const i32 fty = p.firstTapY[k], fcv = p.firstColumnValue[k];
            // A coarse test for the whole step: one lane near the source sends all eight through
            // the taps. It may admit a footprint that ends just before row or column 0, because
            // the test on each tap still zeroes its colour.
            if (fty < p.sourceHeight[0] && fty > p.rowLowBound[0] && fcv < p.columnLimit[0] && i32(u32(fcv) + u32(p.footprintBytes[0])) > 0)
                any = true;
        }
        if (any) {
            for (u32 k = 0; k < 8; ++k) {
                // Starts one row early, since the loop subtracts the stride before use. Top-down
                // with a 64-byte stride, row 2 and column 3: -65 + 128 = 63, then + 64 = 127, then
                // + 49 = 176, which is 2 * 64 + 3 * 16.
                p.rowOffset[k] = i32(u32(p.rowBase[0]) - u32(p.firstTapY[k]) * u32(p.rowStride[0]));
                p.rowCounter[k] = i32(u32(p.firstTapY[k]) + u32(p.one[0]));
                p.firstDistX[k] = (CvtFloat(p.firstTapX[k]) - p.posX[k]) * p.tableScaleX[0];
                p.distY[k] = (CvtFloat(p.firstTapY[k]) - p.posY[k]) * p.tableScaleY[0];
            }
            for (u32 row = 0; row < p.tapsY; ++row) {
                for (u32 k = 0; k < 8; ++k) {
                    p.rowWeight[k] = Lookup(table, p.distY[k], p, k);
                    p.distY[k] = p.distY[k] + p.tableScaleY[0];
                    p.rowOffset[k] = i32(u32(p.rowOffset[k]) - u32(p.rowStride[0]));
                    // The counter is the row plus 1 and the limit is height + 1, so this accepts
                    // rows 0 to height - 1.
                    p.rowInside[k] = (p.rowCounter[k] > 0 && p.rowCounter[k] < p.rowLimit[0]) ? -1 : 0;
                    p.rowCounter[k] = i32(u32(p.rowCounter[k]) + u32(p.one[0]));
                    p.tapDistX[k] = p.firstDistX[k];
                    i32 v = p.firstColumnValue[k];
                    for (u32 tap = 0; tap < p.tapsX; ++tap) {
                        const f32 wx = Lookup(table, p.tapDistX[k], p, k);
                        p.tapDistX[k] = p.tapDistX[k] + p.tableScaleX[0];
                        const f32 w = wx * p.rowWeight[k];
                        p.weightSum[k] = p.weightSum[k] + w;
                        const bool inside = p.rowInside[k] != 0 && v > 0 && v < p.columnLimit[0];
                        const f32 cw = inside ? w : 0.0f;
                        // An offset before the buffer wraps to a large unsigned value, so the
                        // clamp below sends it to the last pixel as well.
                        u32 off = u32(p.rowOffset[k]) + u32(v);
                        if (flags & eVxWarpRefMaskedReads) {
                            if (!inside) off = p.safeOffset[0];
                        } else if (off > p.safeOffset[0]) {
                            off = p.safeOffset[0];
                        }
                        v = i32(u32(v) + u32(p.pixelBytes[0]));
                        f32 pixel[4];
                        std::memcpy(pixel, base + off, 16);
                        for (u32 c = 0; c < 4; ++c)
                            acc[k][c] = (flags & eVxWarpRefFused) ? std::fma(cw, pixel[c], acc[k][c]) : acc[k][c] + cw * pixel[c];
                    }
                }
            }
        }
        // After a skipped step acc is zero and weightSum is still the nonzero initialWeight, so
        // the pixels come out as 0 rather than NaN.
        for (u32 k = 0; k < 8; ++k) {
            const f32 ws = p.weightSum[k];
            const f32 r = Rcp(ws);
            // One Newton step sharpens the estimate: for ws = 4 and r = 0.2501 it gives 0.5002 -
            // 0.25020004 = 0.24999996.
            const f32 refined = (r + r) - (ws * r) * r;
            for (u32 c = 0; c < 4; ++c) dst[4 * k + c] = acc[k][c] * refined;
        }
        dst += 32;
    } while (dst < dstEnd);
    // The rounding mode belongs to the calling thread and must be put back.
    _mm_setcsr(savedCsr);
}

VxWarpRowFn SelectWarpRow(const CVxCPUInfo& cpu) {
    // A CPU with AVX2 but no FMA falls through to the AVX build.
    if (cpu.Has(eVxAVX2) && cpu.Has(eVxFMA)) return VxWarpRow_AVX2;
    if (cpu.Has(eVxAVX)) return VxWarpRow_AVX;
    if (cpu.Has(eVxSSE41)) return VxWarpRow_SSE41;
    return VxWarpRow_SSE2;
}

void VxTranslateColumns_Ref(f32* sum, const f32* const* rows, const f32* weights, u32 count, u64 n) {
    for (u64 i = 0; i < n; ++i) {
        // Adding the first product to 0 turns a -0 into +0 under the default rounding, so the
        // vector builds keep this add too.
        f32 a = 0.0f;
        for (u32 k = 0; k < count; ++k) a = a + weights[k] * rows[k][i];
        sum[i] = a;
    }
}

void VxTranslateTaps_Ref(f32* out, const f32* in, const f32* w, u64 pixels, bool) {
    for (u64 x = 0; x < pixels; ++x)
        for (u32 c = 0; c < 4; ++c) {
            const f32* p = in + 4 * x + c;
            // p[4] is the same channel one pixel on. The pairing of the sums is part of the
            // result, as float addition is not associative.
            out[4 * x + c] = (w[0] * p[0] + w[1] * p[4]) + (w[2] * p[8] + w[3] * p[12]);
        }
}

VxTranslateColumnsFn SelectTranslateColumns(const CVxCPUInfo& cpu) {
    return cpu.Has(eVxAVX) ? VxTranslateColumns_AVX : VxTranslateColumns_SSE2;
}
VxTranslateTapsFn SelectTranslateTaps(const CVxCPUInfo& cpu) { return cpu.Has(eVxAVX) ? VxTranslateTaps_AVX : VxTranslateTaps_SSE2; }

VX_SIMD_DISPATCH_SLOT(g_WarpRowSlot, VxWarpRowFn, &SelectWarpRow);

void VxWarpRow(const f32* table, f32* dst, const f32* dstEnd, SVxWarpRowParams* block, const u8* src) {
    g_WarpRowSlot(table, dst, dstEnd, block, src);
}

void VxWarpRowFillInputs(SVxWarpRowParams* block, f32 dx, f32 dy, f32 radiusX, f32 radiusY, u32 tapsX, u32 tapsY, u32 width, u32 height,
                         u32 lineStride, bool bottomUp, u64 bufferBytes, f32 maxTableIndex) {
    SVxWarpRowParams& p = *block;
    // A tap count of zero is raised to one, so every pixel takes at least one tap.
    tapsX = tapsX ? tapsX : 1;
    tapsY = tapsY ? tapsY : 1;
    // Offsets are 32-bit: row -1 lies one stride before row 0 (top-down) or
    // just past the last row (bottom-up).
    const i64 stride = bottomUp ? i64(lineStride) : -i64(lineStride);
    const i64 rowMinus1 = bottomUp ? i64(height) * lineStride : -i64(lineStride);
    const i32 rowStride = i32(u32(u64(stride)));
    // The - 1 cancels the + 1 held in firstColumnValue.
    const i32 rowBase = i32(u32(u64(rowMinus1 - 1)));
    // Steps cover eight pixels. The scales turn source pixels into table entries: 1023 / 2 = 511.5
    // per pixel, so a tap at the full radius of 2 reaches entry 1023. Both radii must be nonzero.
    const f32 f[6] = {8.0f * dx, 8.0f * dy, -radiusX, -radiusY, maxTableIndex / radiusX, maxTableIndex / radiusY};
    // The last offset from which a 16-byte pixel can be read inside the buffer.
    const u32 safe = u32(bufferBytes >= 16 ? bufferBytes - 16 : 0);
    const u32 absMask = 0x7FFFFFFFu;
    f32 initialWeight;
    const u32 initialBits = 0x0098724Eu;
    std::memcpy(&initialWeight, &initialBits, 4);
    const i32 columnLimit = i32(16u * width + 1u);
    for (u32 k = 0; k < 8; ++k) {
        // The 128-bit fields have four lanes and rowStrideF64 two. The scalar kernel reads lane 0
        // of these, so they must hold the same values as the wide copies.
        if (k < 4) {
            p.stepX[k] = f[0];
            p.stepY[k] = f[1];
            p.footOffsetX[k] = f[2];
            p.footOffsetY[k] = f[3];
            p.tableScaleX[k] = f[4];
            p.tableScaleY[k] = f[5];
            if (k < 2) p.rowStrideF64[k] = f64(rowStride);
            p.footprintBytes[k] = i32(16u * tapsX);
            p.rowLowBound[k] = -i32(tapsY) - 1;
            p.sourceHeight[k] = i32(height);
            p.rowStride[k] = rowStride;
            p.rowBase[k] = rowBase;
            p.rowLimit[k] = i32(height + 1);
            p.columnLimit[k] = columnLimit;
            p.safeOffset[k] = safe;
            p.initialWeight[k] = initialWeight;
            p.absMask[k] = absMask;
            p.one[k] = 1;
            p.pixelBytes[k] = 16;
            p.maxTableIndex[k] = maxTableIndex;
        }
        p.wide.stepX[k] = f[0];
        p.wide.stepY[k] = f[1];
        p.wide.footOffsetX[k] = f[2];
        p.wide.footOffsetY[k] = f[3];
        p.wide.tableScaleX[k] = f[4];
        p.wide.tableScaleY[k] = f[5];
        p.wide.absMask[k] = absMask;
        p.wide.maxTableIndex[k] = maxTableIndex;
        p.wide.initialWeight[k] = initialWeight;
        p.wideInt.one[k] = 1;
        p.wideInt.pixelBytes[k] = 16;
        p.wideInt.safeOffset[k] = safe;
        p.wideInt.columnLimit[k] = columnLimit;
        p.wideInt.rowLimit[k] = i32(height + 1);
        p.wideInt.rowStride[k] = rowStride;
        p.wideInt.rowLowBound[k] = -i32(tapsY) - 1;
        p.wideInt.sourceHeight[k] = i32(height);
        p.wideInt.footprintBytes[k] = i32(16u * tapsX);
        p.wideInt.rowBase[k] = rowBase;
    }
    p.tapsX = tapsX;
    p.tapsY = tapsY;
}

void VxWarpRowSetPositions(SVxWarpRowParams* block, f32 x0, f32 y0, f32 dx, f32 dy) {
    for (u32 k = 0; k < 8; ++k) {
        // The kernel's first step adds 8 * dx. With x0 = 10 and dx = 0.5, lane 3 holds 7.5 and
        // becomes 11.5, which is x0 + 3 * dx.
        block->posX[k] = x0 + f32(i32(k) - 8) * dx;
        block->posY[k] = y0 + f32(i32(k) - 8) * dy;
    }
}

VX_NAMESPACE_END
