// Neighbourhood filters: line anti-aliasing, bloom, day for night, degrain,
// highlight glow, the Bayer mosaic, Kuwahara smoothing and medians.
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxFilterSteps.h"
#include "imaging/cpuengine/passes/detail/VxGradingSteps.h"
#include "imaging/cpuengine/passes/detail/VxPassKernelSupport.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

constexpr u32 kOnes = 97, kThird = 109, kNinth = 105, kSixteenth = 111;

// Component k of a in every component of d (k = 0: the x broadcast).
void Broadcast(CVxCPUShaderContext& ctx, u32 d, u32 a, u32 k) {
    if (k == 0)
        ctx.Call(SwizzleXXXX, ctx.R(d), ctx.R(a));
    else
        ctx.CallSwizzle(Swizzle, ctx.R(d), ctx.R(a), 4 * k, 4 * k, 4 * k, 4 * k);
}

// One-pixel lines along the row (H) or the column (V): the 3x3
// neighbourhood as three lines of three (the loader lists the offsets line
// by line), flat lines on both sides of a line that differs from both.
void AntiAliasKernel(CVxCPUShaderContext& ctx) {
    ctx.Call(TexRect, ctx.R(4), ctx.R(kVxCoord), ctx.Unit(0));
    for (u32 i = 0; i < 8; ++i) VxFetchOffset(ctx, i < 4 ? i : i + 1, 0, 32 + i / 2, i % 2, 12);
    // R9.k = variation of line k, R10 + k = sum of line k.
    for (u32 line = 0; line < 3; ++line) {
        const u32 l = 3 * line, m = l + 1, r = l + 2;
        ctx.Call(Sub, ctx.R(12), ctx.R(l), ctx.R(m));
        ctx.Call(Abs, ctx.R(12), ctx.R(12));
        ctx.Call(Sub, ctx.R(13), ctx.R(l), ctx.R(r));
        ctx.Call(Abs, ctx.R(13), ctx.R(13));
        ctx.Call(Add, ctx.R(12), ctx.R(12), ctx.R(13));
        ctx.Call(Dot3To1, ctx.C(9, line), ctx.R(12), ctx.R(kOnes));
        ctx.Call(Add, ctx.R(10 + line), ctx.R(l), ctx.R(m));
        ctx.Call(Add, ctx.R(10 + line), ctx.R(10 + line), ctx.R(r));
    }
    // R14.x = dT, R14.y = dB.
    for (u32 side = 0; side < 2; ++side) {
        ctx.Call(Sub, ctx.R(13), ctx.R(11), ctx.R(side ? 12 : 10));
        ctx.Call(Abs, ctx.R(13), ctx.R(13));
        ctx.Call(Dot3To1, ctx.C(14, side), ctx.R(13), ctx.R(kThird));
    }
    ctx.Call(Slt1, ctx.C(15, 0), ctx.C(9, 0), ctx.C(36, 0));
    for (u32 line = 1; line < 3; ++line) {
        ctx.Call(Slt1, ctx.C(15, 1), ctx.C(9, line), ctx.C(36, 0));
        ctx.Call(Mul1, ctx.C(15, 0), ctx.C(15, 0), ctx.C(15, 1));
    }
    for (u32 side = 0; side < 2; ++side) {
        ctx.Call(Sge1, ctx.C(15, 1), ctx.C(14, side), ctx.C(37, 0));
        ctx.Call(Mul1, ctx.C(15, 0), ctx.C(15, 0), ctx.C(15, 1));
    }
    ctx.Call(SwizzleXXXX, ctx.R(kVxOut), ctx.R(15));
}

// Blends the unit-1 image with its blur across the line where the mask of
// the detection pass (unit 0: .x here, .y and .z beside) is set. The
// neighbours of the mask sit in R33; R32 holds the blur's offsets.
void AntiAliasComposer(CVxCPUShaderContext& ctx, bool vertical) {
    ctx.Call(TexRect, ctx.R(0), ctx.R(kVxCoord), ctx.Unit(0));
    VxFetchOffset(ctx, 1, 0, 33, 0, 8);
    VxFetchOffset(ctx, 2, 0, 33, 1, 8);
    ctx.Call(Add1, ctx.C(3, 0), ctx.C(0, 0), ctx.C(1, 1));
    ctx.Call(Add1, ctx.C(3, 0), ctx.C(3, 0), ctx.C(2, 2));
    ctx.Call(Sat1, ctx.C(3, 0), ctx.C(3, 0));
    ctx.Call(SwizzleXXXX, ctx.R(3), ctx.R(3));
    // Blur offsets: (0, +-1) from (z, x) and (z, y) of (1, -1, 0, 0), or (+-1, 0) from (x, z) and (y, z).
    ctx.Call(TexRect, ctx.R(4), ctx.R(kVxCoord), ctx.Unit(1));
    for (u32 s = 0; s < 2; ++s) {
        if (vertical)
            ctx.CallSwizzle(Swizzle, ctx.R(8), ctx.R(32), 4 * s, 8, 8, 8);
        else
            ctx.CallSwizzle(Swizzle, ctx.R(8), ctx.R(32), 8, 4 * s, 8, 8);
        ctx.Call(Add, ctx.R(8), ctx.R(kVxCoord), ctx.R(8));
        ctx.Call(TexRect, ctx.R(5 + s), ctx.R(8), ctx.Unit(1));
    }
    ctx.Call(Add, ctx.R(5), ctx.R(5), ctx.R(6));
    ctx.Call(MulAdd, ctx.R(5), ctx.R(5), ctx.R(64), ctx.R(4));
    ctx.Call(Mul, ctx.R(5), ctx.R(5), ctx.R(65));
    ctx.Call(Lerp, ctx.R(kVxOut), ctx.R(3), ctx.R(5), ctx.R(4));
}
void AntiAliasComposerHKernel(CVxCPUShaderContext& ctx) { AntiAliasComposer(ctx, false); }
void AntiAliasComposerVKernel(CVxCPUShaderContext& ctx) { AntiAliasComposer(ctx, true); }

// d = (g(c) + sum of w_k (g(f(+k)) + g(f(-k)))) invSum over `taps` taps on
// each side, with g = max(p, floorReg) when floorReg is set (0: none).
// Weights from w on, offsets three to a register from tapRegs.
void Blur(CVxCPUShaderContext& ctx, u32 d, u32 taps, u32 tapRegs, u32 w, u32 invSum, bool vertical, u32 floorReg) {
    ctx.Call(TexRect, ctx.R(d), ctx.R(kVxCoord), ctx.Unit(0));
    if (floorReg) ctx.Call(Max, ctx.R(d), ctx.R(d), ctx.R(floorReg));
    for (u32 k = 0; k < taps; ++k) {
        VxFetchTap(ctx, 0, 0, tapRegs, 2 * k, vertical, 2);
        VxFetchTap(ctx, 1, 0, tapRegs, 2 * k + 1, vertical, 2);
        if (floorReg) {
            ctx.Call(Max, ctx.R(0), ctx.R(0), ctx.R(floorReg));
            ctx.Call(Max, ctx.R(1), ctx.R(1), ctx.R(floorReg));
        }
        ctx.Call(Add, ctx.R(0), ctx.R(0), ctx.R(1));
        ctx.Call(MulAdd, ctx.R(d), ctx.R(0), ctx.R(w + k), ctx.R(d));
    }
    ctx.Call(Mul, ctx.R(d), ctx.R(d), ctx.R(invSum));
}

void BloomHKernel(CVxCPUShaderContext& ctx) { Blur(ctx, kVxOut, 7, 32, 64, 71, false, 72); }

// The column blur lifted by the threshold, added to the unit-1 image and blended with it.
void BloomVKernel(CVxCPUShaderContext& ctx) {
    Blur(ctx, 4, 7, 32, 64, 71, true, 0);
    ctx.Call(TexRect, ctx.R(5), ctx.R(125), ctx.Unit(1));
    ctx.Call(Add, ctx.R(4), ctx.R(4), ctx.R(72));
    ctx.Call(MulAdd, ctx.R(4), ctx.R(4), ctx.R(73), ctx.R(5));
    ctx.Call(Lerp, ctx.R(kVxOut), ctx.R(74), ctx.R(4), ctx.R(5));
}

// The bleached scotopic value of the blurred colour b into comp of out.
void BleachedScotopic(CVxCPUShaderContext& ctx, u32 b, u32 comp) {
    ctx.Call(Dot3To1, ctx.C(6, 0), ctx.R(b), ctx.R(kOnes));
    ctx.Call(Mul1, ctx.C(6, 0), ctx.C(6, 0), ctx.C(kVxRHalf, 0));
    ctx.Call(SwizzleXXXX, ctx.R(6), ctx.R(6));
    ctx.Call(Mul, ctx.R(7), ctx.R(6), ctx.R(6));
    ctx.Call(Mul, ctx.R(8), ctx.R(b), ctx.R(6));
    ctx.Call(Sub, ctx.R(8), ctx.R(8), ctx.R(7));
    ctx.Call(MulAdd, ctx.R(8), ctx.R(8), ctx.R(38), ctx.R(7));
    ctx.Call(Add, ctx.R(8), ctx.R(8), ctx.R(8));
    ctx.Call(Lerp, ctx.R(b), ctx.R(69), ctx.R(8), ctx.R(b));
    for (u32 k = 0; k < 3; ++k) ctx.Call(Dot3To1, ctx.C(9, k), ctx.R(b), ctx.R(32 + k));
    ctx.Call(Max1, ctx.C(9, 0), ctx.C(9, 0), ctx.C(39, 0));
    ctx.Call(Add1, ctx.C(10, 0), ctx.C(9, 1), ctx.C(9, 2));
    ctx.Call(Rcp1, ctx.C(10, 1), ctx.C(9, 0));
    ctx.Call(MulAdd1, ctx.C(10, 0), ctx.C(10, 0), ctx.C(10, 1), ctx.C(kOnes, 0));
    ctx.Call(MulAdd1, ctx.C(10, 0), ctx.C(10, 0), ctx.C(40, 0), ctx.C(41, 0));
    ctx.Call(Mul1, ctx.C(kVxOut, comp), ctx.C(10, 0), ctx.C(9, 1));
}

// Two row blurs (weights .x and .y), each bleached and turned scotopic.
void Day2NiteHKernel(CVxCPUShaderContext& ctx) {
    ctx.Call(TexRect, ctx.R(4), ctx.R(kVxCoord), ctx.Unit(0));
    ctx.Call(Mov, ctx.R(5), ctx.R(4));
    for (u32 k = 0; k < 4; ++k) {
        VxFetchTap(ctx, 0, 0, 35, 2 * k, false, 2);
        VxFetchTap(ctx, 1, 0, 35, 2 * k + 1, false, 2);
        ctx.Call(Add, ctx.R(0), ctx.R(0), ctx.R(1));
        Broadcast(ctx, 1, 64 + k, 0);
        ctx.Call(MulAdd, ctx.R(4), ctx.R(0), ctx.R(1), ctx.R(4));
        Broadcast(ctx, 1, 64 + k, 1);
        ctx.Call(MulAdd, ctx.R(5), ctx.R(0), ctx.R(1), ctx.R(5));
    }
    Broadcast(ctx, 1, 68, 0);
    ctx.Call(Mul, ctx.R(4), ctx.R(4), ctx.R(1));
    Broadcast(ctx, 1, 68, 1);
    ctx.Call(Mul, ctx.R(5), ctx.R(5), ctx.R(1));
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(96));
    BleachedScotopic(ctx, 4, 0);
    BleachedScotopic(ctx, 5, 1);
}

// The column blur of both night values mixed by their difference, under
// the unit-1 image where that is bright.
void Day2NiteVKernel(CVxCPUShaderContext& ctx) {
    Blur(ctx, 4, 4, 32, 64, 68, true, 0);
    // t = sat(max(d, 0.001)^0.8 / d), d = n.x - n.y
    ctx.Call(Sub1, ctx.C(5, 0), ctx.C(4, 0), ctx.C(4, 1));
    ctx.Call(Max1, ctx.C(5, 1), ctx.C(5, 0), ctx.C(35, 0));
    ctx.Call(Pow1, ctx.C(5, 1), ctx.C(5, 1), ctx.C(36, 0));
    ctx.Call(Rcp1, ctx.C(5, 2), ctx.C(5, 0));
    ctx.Call(Mul1, ctx.C(5, 1), ctx.C(5, 1), ctx.C(5, 2));
    ctx.Call(Sat1, ctx.C(5, 1), ctx.C(5, 1));
    ctx.Call(Sub1, ctx.C(5, 2), ctx.C(4, 0), ctx.C(4, 1));
    ctx.Call(MulAdd1, ctx.C(5, 2), ctx.C(5, 1), ctx.C(5, 2), ctx.C(4, 1));
    ctx.CallSwizzle(Swizzle, ctx.R(6), ctx.R(5), 8, 8, 8, 8);
    ctx.Call(Mul, ctx.R(6), ctx.R(6), ctx.R(69));
    // a from the unit-1 pixel and its left, upper and right neighbours.
    ctx.Call(TexRect, ctx.R(7), ctx.R(125), ctx.Unit(1));
    VxFetchOffset(ctx, 8, 1, 38, 0, 10);
    VxFetchOffset(ctx, 9, 1, 38, 1, 10);
    ctx.Call(Add, ctx.R(8), ctx.R(8), ctx.R(9));
    ctx.CallSwizzle(Swizzle, ctx.R(10), ctx.R(39), 0, 8, 8, 8);  // (1, 0)
    ctx.Call(Add, ctx.R(10), ctx.R(kVxCoord), ctx.R(10));
    ctx.Call(TexRect, ctx.R(9), ctx.R(10), ctx.Unit(1));
    ctx.Call(Add, ctx.R(8), ctx.R(8), ctx.R(9));
    ctx.Call(Add, ctx.R(8), ctx.R(8), ctx.R(7));
    ctx.Call(Dot3, ctx.R(8), ctx.R(8), ctx.R(37));
    ctx.Call(Add, ctx.R(8), ctx.R(8), ctx.R(70));
    ctx.Call(Sat, ctx.R(8), ctx.R(8));
    ctx.Call(Mov1, ctx.C(8, 3), ctx.C(kOnes, 0));
    ctx.Call(Lerp, ctx.R(kVxOut), ctx.R(8), ctx.R(7), ctx.R(6));
}

void DegrainPass1Kernel(CVxCPUShaderContext& ctx) { VxDirectionalSmooth(ctx, kVxOut, 3, 32, 36, 37, 64); }

// strength x the 5-smoothing of unit 0 + (1 - strength) x unit 1.
void DegrainPass2Kernel(CVxCPUShaderContext& ctx) {
    VxDirectionalSmooth(ctx, 0, 5, 32, 40, 41, 64);
    ctx.Call(TexRect, ctx.R(1), ctx.R(125), ctx.Unit(1));
    ctx.Call(Lerp, ctx.R(kVxOut), ctx.R(65), ctx.R(0), ctx.R(1));
}

// Row blur of the part above 1 (everything at or below counts as 1).
void HighlightGlowHKernel(CVxCPUShaderContext& ctx) { Blur(ctx, kVxOut, 4, 32, 64, 68, false, kOnes); }

// max(column blur - 1, 0) amplif + min(o, 1).
void HighlightGlowVKernel(CVxCPUShaderContext& ctx) {
    Blur(ctx, 4, 4, 32, 64, 68, true, 0);
    ctx.Call(Sub, ctx.R(4), ctx.R(4), ctx.R(kOnes));
    ctx.Call(Max, ctx.R(4), ctx.R(4), ctx.R(96));
    ctx.Call(TexRect, ctx.R(5), ctx.R(125), ctx.Unit(1));
    ctx.Call(Min, ctx.R(5), ctx.R(5), ctx.R(kOnes));
    ctx.Call(MulAdd, ctx.R(kVxOut), ctx.R(4), ctx.R(69), ctx.R(5));
}

// G R / B G: one channel of the pixel by column and row parity, as grey.
void BayerMosaicKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    VxPixelParity(ctx, 1);
    ctx.Call(Cmp1, ctx.C(2, 0), ctx.C(1, 0), ctx.C(0, 1), ctx.C(0, 0));  // even row: G R
    ctx.Call(Cmp1, ctx.C(2, 1), ctx.C(1, 0), ctx.C(0, 2), ctx.C(0, 1));  // odd row: B G
    ctx.Call(Cmp1, ctx.C(2, 0), ctx.C(1, 1), ctx.C(2, 0), ctx.C(2, 1));
    ctx.Call(SwizzleXXXX, ctx.R(kVxOut), ctx.R(2));
    VxKeepAlpha(ctx, ctx.R(0));
}

// Mean of the n texels in regs into mean and their spread
// (1/n) sum |m - t|^2 over r, g, b into component k of R29.
void KuwaharaWindow(CVxCPUShaderContext& ctx, const u32* regs, u32 n, u32 mean, u32 k) {
    const u32 inv = n == 9 ? kNinth : kSixteenth;
    ctx.Call(Add, ctx.R(mean), ctx.R(regs[0]), ctx.R(regs[1]));
    for (u32 i = 2; i < n; ++i) ctx.Call(Add, ctx.R(mean), ctx.R(mean), ctx.R(regs[i]));
    ctx.Call(Mul, ctx.R(mean), ctx.R(mean), ctx.R(inv));
    for (u32 i = 0; i < n; ++i) {
        ctx.Call(Sub, ctx.R(30), ctx.R(mean), ctx.R(regs[i]));
        ctx.Call(Dot3To1, ctx.C(31, 0), ctx.R(30), ctx.R(30));
        if (i == 0)
            ctx.Call(Mov1, ctx.C(29, k), ctx.C(31, 0));
        else
            ctx.Call(Add1, ctx.C(29, k), ctx.C(29, k), ctx.C(31, 0));
    }
    ctx.Call(Mul1, ctx.C(29, k), ctx.C(29, k), ctx.C(inv, 0));
}

// The mean of the window with the smallest spread: means R25 to R28 and
// spreads R29.x to .w of top-left, top-right, bottom-left, bottom-right.
// Spreads within 2^-16 of each other count as equal: equal spreads summed
// in another order differ in their last bits, and ties must go the same
// way on every build (to the right-hand window, then to the top pair).
void KuwaharaPick(CVxCPUShaderContext& ctx, u32 centre) {
    ctx.Call(Mul1, ctx.C(20, 0), ctx.C(kSixteenth, 0), ctx.C(kSixteenth, 0));
    ctx.Call(Mul1, ctx.C(20, 0), ctx.C(20, 0), ctx.C(20, 0));
    // R19 = (a - b) + 2^-16 (a + b) in every component: negative where a is smaller.
    auto less = [&](const f32* a, const f32* b) {
        ctx.Call(Sub1, ctx.C(18, 0), a, b);
        ctx.Call(Add1, ctx.C(18, 3), a, b);
        ctx.Call(MulAdd1, ctx.C(18, 0), ctx.C(18, 3), ctx.C(20, 0), ctx.C(18, 0));
        ctx.Call(SwizzleXXXX, ctx.R(19), ctx.R(18));
    };
    less(ctx.C(29, 0), ctx.C(29, 1));
    ctx.Call(Cmp, ctx.R(16), ctx.R(19), ctx.R(25), ctx.R(26));
    ctx.Call(Cmp1, ctx.C(18, 1), ctx.C(18, 0), ctx.C(29, 0), ctx.C(29, 1));
    less(ctx.C(29, 2), ctx.C(29, 3));
    ctx.Call(Cmp, ctx.R(17), ctx.R(19), ctx.R(27), ctx.R(28));
    ctx.Call(Cmp1, ctx.C(18, 2), ctx.C(18, 0), ctx.C(29, 2), ctx.C(29, 3));
    less(ctx.C(18, 2), ctx.C(18, 1));
    ctx.Call(Cmp, ctx.R(kVxOut), ctx.R(19), ctx.R(17), ctx.R(16));
    VxKeepAlpha(ctx, ctx.R(centre));
}

// The 24 offsets of the 5x5 ring, two per register from R32, as the loader lists them.
constexpr i8 kKuwahara5Ring[24][2] = {{2, -2}, {0, -1}, {-1, -1}, {-1, 0},  {-1, 1},  {0, 1},   {1, 1},  {1, 0},
                                      {1, -1}, {1, -2}, {0, -2},  {-1, -2}, {-2, -2}, {-2, -1}, {-2, 0}, {-2, 1},
                                      {-2, 2}, {-1, 2}, {0, 2},   {1, 2},   {2, 2},   {2, 1},   {2, 0},  {2, -1}};

// 3x3 windows: the 5x5 neighbourhood into R0 + 5 (dy + 2) + (dx + 2).
void Kuwahara3Kernel(CVxCPUShaderContext& ctx) {
    ctx.Call(TexRect, ctx.R(12), ctx.R(kVxCoord), ctx.Unit(0));
    for (u32 i = 0; i < 24; ++i)
        VxFetchOffset(ctx, 5 * u32(kKuwahara5Ring[i][1] + 2) + u32(kKuwahara5Ring[i][0] + 2), 0, 32 + i / 2, i % 2, 30);
    static constexpr u32 kCorner[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};  // TL, TR, BL, BR
    for (u32 w = 0; w < 4; ++w) {
        u32 regs[9];
        for (u32 j = 0; j < 9; ++j) regs[j] = 5 * (kCorner[w][1] + j / 3) + kCorner[w][0] + j % 3;
        KuwaharaWindow(ctx, regs, 9, 25 + w, w);
    }
    KuwaharaPick(ctx, 12);
}

// 4x4 windows, one at a time from the loader's quadrant lists (R32 top-left,
// R40 top-right, R48 bottom-right, R56 bottom-left).
void Kuwahara4Kernel(CVxCPUShaderContext& ctx) {
    static constexpr u32 kQuadrant[4] = {32, 40, 56, 48};  // TL, TR, BL, BR
    static constexpr u32 kRegs[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (u32 w = 0; w < 4; ++w) {
        for (u32 i = 0; i < 16; ++i) VxFetchOffset(ctx, i, 0, kQuadrant[w] + i / 2, i % 2, 16);
        KuwaharaWindow(ctx, kRegs, 16, 25 + w, w);
    }
    VxFetchSource(ctx, ctx.R(21));
    KuwaharaPick(ctx, 21);
}

// Fetches the 2 side + 1 texels of a median line into R0 onwards: offsets
// from R32 as the loaders lay them out.
void MedianLine(CVxCPUShaderContext& ctx, u32 side, bool vertical) {
    VxFetchSource(ctx, ctx.R(0));
    if (side == 1) {
        VxFetchOffset(ctx, 1, 0, 32, 0, 8);
        VxFetchOffset(ctx, 2, 0, 32, 1, 8);
        return;
    }
    if (side == 2) {
        for (u32 h = 0; h < 2; ++h) {
            VxFetchOffset(ctx, 1 + 2 * h, 0, 32, h, 8);
            VxFetchOffset(ctx, 2 + 2 * h, 0, 32, h, 8, true);
        }
        return;
    }
    // (3, 2, 1, 0): (k, w) along the row; (0, 1, 2, 3): (x, k) down the column.
    for (u32 k = 0; k < 3; ++k) {
        if (vertical)
            ctx.CallSwizzle(Swizzle, ctx.R(9), ctx.R(32), 0, 4 * (k + 1), 0, 0);
        else
            ctx.CallSwizzle(Swizzle, ctx.R(9), ctx.R(32), 4 * k, 12, 12, 12);
        ctx.Call(Add, ctx.R(8), ctx.R(kVxCoord), ctx.R(9));
        ctx.Call(TexRect, ctx.R(1 + 2 * k), ctx.R(8), ctx.Unit(0));
        ctx.Call(Sub, ctx.R(8), ctx.R(kVxCoord), ctx.R(9));
        ctx.Call(TexRect, ctx.R(2 + 2 * k), ctx.R(8), ctx.Unit(0));
    }
}

void Median3(CVxCPUShaderContext& ctx, bool vertical) {
    MedianLine(ctx, 1, vertical);
    ctx.Call(Min, ctx.R(3), ctx.R(0), ctx.R(1));
    ctx.Call(Max, ctx.R(4), ctx.R(0), ctx.R(1));
    ctx.Call(Min, ctx.R(4), ctx.R(4), ctx.R(2));
    ctx.Call(Max, ctx.R(kVxOut), ctx.R(3), ctx.R(4));
}

// A network as register operations, planned once: each exchange writes
// fresh registers, so no value is copied (R8 upwards, past the loader's R32
// to R40 upwards); the last one, which gives the median, writes the output
// register.
struct SMedianPlan {
    struct SOp {
        bool max;
        u8 d, a, b;
    };
    SOp ops[32];
    u32 count = 0;
};

template <size_t N>
SMedianPlan PlanMedian(u32 n, const SVxExchange (&net)[N], u32 at) {
    SMedianPlan plan;
    u32 v[8];
    for (u32 i = 0; i < n; ++i) v[i] = i;
    u32 next = 8;
    auto op = [&](bool max) {
        return [&plan, &next, max](u32 a, u32 b) {
            const u32 r = next == 32 ? 40 : next;
            next = r + 1;
            plan.ops[plan.count++] = {max, u8(r), u8(a), u8(b)};
            return r;
        };
    };
    VxRunMedianNetwork(v, net, at, op(false), op(true));
    plan.ops[plan.count - 1].d = u8(kVxOut);
    return plan;
}

void RunMedianPlan(CVxCPUShaderContext& ctx, const SMedianPlan& plan) {
    for (u32 i = 0; i < plan.count; ++i) {
        const SMedianPlan::SOp& o = plan.ops[i];
        ctx.Call(o.max ? Max : Min, ctx.R(o.d), ctx.R(o.a), ctx.R(o.b));
    }
}

const SMedianPlan& Median5Plan() {
    static const SMedianPlan plan = PlanMedian(5, kVxMedian5Network, kVxMedian5At);
    return plan;
}
const SMedianPlan& Median7Plan() {
    static const SMedianPlan plan = PlanMedian(7, kVxMedian7Network, kVxMedian7At);
    return plan;
}

void Median3HKernel(CVxCPUShaderContext& ctx) { Median3(ctx, false); }
void Median3VKernel(CVxCPUShaderContext& ctx) { Median3(ctx, true); }
void Median5HKernel(CVxCPUShaderContext& ctx) {
    MedianLine(ctx, 2, false);
    RunMedianPlan(ctx, Median5Plan());
}
void Median5VKernel(CVxCPUShaderContext& ctx) {
    MedianLine(ctx, 2, true);
    RunMedianPlan(ctx, Median5Plan());
}
void Median7HKernel(CVxCPUShaderContext& ctx) {
    MedianLine(ctx, 3, false);
    RunMedianPlan(ctx, Median7Plan());
}
void Median7VKernel(CVxCPUShaderContext& ctx) {
    MedianLine(ctx, 3, true);
    RunMedianPlan(ctx, Median7Plan());
}

const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("fxAntiAliasH"), AntiAliasKernel},
    {VxPassKey("fxAntiAliasV"), AntiAliasKernel},
    {VxPassKey("fxAntiAliasComposerH"), AntiAliasComposerHKernel},
    {VxPassKey("fxAntiAliasComposerV"), AntiAliasComposerVKernel},
    {VxPassKey("fxBloomH"), BloomHKernel},
    {VxPassKey("fxBloomV"), BloomVKernel},
    {VxPassKey("fxDay2NiteH"), Day2NiteHKernel},
    {VxPassKey("fxDay2NiteV"), Day2NiteVKernel},
    {VxPassKey("fxDegrainPass1"), DegrainPass1Kernel},
    {VxPassKey("fxDegrainPass2"), DegrainPass2Kernel},
    {0x68BF4148u, HighlightGlowHKernel},
    {0x92B07C2Bu, HighlightGlowVKernel},
    {0xA7DDC4A2u, BayerMosaicKernel},
    {VxPassKey("fxKuwaharaFilter(5x5)"), Kuwahara3Kernel},
    {VxPassKey("fxKuwaharaFilter(7x7)"), Kuwahara4Kernel},
    {VxPassKey("fxMedianFilter(3x3)H"), Median3HKernel},
    {VxPassKey("fxMedianFilter(3x3)V"), Median3VKernel},
    {VxPassKey("fxMedianFilter(5x5)H"), Median5HKernel},
    {VxPassKey("fxMedianFilter(5x5)V"), Median5VKernel},
    {VxPassKey("fxMedianFilter(7x7)H"), Median7HKernel},
    {VxPassKey("fxMedianFilter(7x7)V"), Median7VKernel},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsFilter() { return kKernels; }

VX_NAMESPACE_END
