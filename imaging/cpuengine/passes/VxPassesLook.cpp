// Look adjustments, tone curves, colour wheels and the primary RGB curves:
// curve stages through the effect's lookup rows on unit 2.
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxGradingSteps.h"
#include "imaging/cpuengine/passes/detail/VxPassKernelSupport.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

constexpr u32 kOne = kVxR1, kTwo = kVxR2, kQuarter = 110, kSixteenth = 111, kSixth = 102;

// "KvColor.LookAdjustments" registers.
constexpr u32 kVibrance = 66, kSaturation = 67, kLuma = 68, kEps = 35, kHueOffsets = 36, kSix = 37, kMinusFour = 38, kSeven = 39,
              kSkinSlope = 40, kSkinBase = 41, kSixteen = 42;

const f32* K(CVxCPUShaderContext& ctx, u32 r) { return ctx.C(r, 0); }

// mn, mx, C and S of c' (R4) into R6 = (mx, mn, C, S); R5 = sat(c').
void Chroma(CVxCPUShaderContext& ctx) {
    ctx.Call(Sat, ctx.R(5), ctx.R(4));
    ctx.Call(Max1, ctx.C(6, 0), ctx.C(5, 0), ctx.C(5, 1));
    ctx.Call(Max1, ctx.C(6, 0), ctx.C(6, 0), ctx.C(5, 2));
    ctx.Call(Min1, ctx.C(6, 1), ctx.C(5, 0), ctx.C(5, 1));
    ctx.Call(Min1, ctx.C(6, 1), ctx.C(6, 1), ctx.C(5, 2));
    ctx.Call(Sub1, ctx.C(6, 2), ctx.C(6, 0), ctx.C(6, 1));
    ctx.Call(Max1, ctx.C(7, 0), ctx.C(6, 0), K(ctx, kEps));
    ctx.Call(Rcp1, ctx.C(7, 0), ctx.C(7, 0));
    ctx.Call(Mul1, ctx.C(6, 3), ctx.C(6, 2), ctx.C(7, 0));
}

// The dark weight d into C9y and qs = p (2 - p), p = S (1 - S), into C9z.
void DarkAndSaturationWeights(CVxCPUShaderContext& ctx) {
    ctx.Call(Mul1, ctx.C(9, 1), ctx.C(6, 0), K(ctx, kSixteen));
    ctx.Call(Sat1, ctx.C(9, 1), ctx.C(9, 1));
    ctx.Call(Sub1, ctx.C(9, 2), K(ctx, kTwo), ctx.C(9, 1));
    ctx.Call(Mul1, ctx.C(9, 1), ctx.C(9, 1), ctx.C(9, 2));
    ctx.Call(Sub1, ctx.C(9, 2), K(ctx, kOne), ctx.C(6, 3));
    ctx.Call(Mul1, ctx.C(9, 2), ctx.C(6, 3), ctx.C(9, 2));
    ctx.Call(Sub1, ctx.C(9, 3), K(ctx, kTwo), ctx.C(9, 2));
    ctx.Call(Mul1, ctx.C(9, 2), ctx.C(9, 2), ctx.C(9, 3));
}

// c' = G (c' - mx) + mx T with G in C10x and T in C10z.
void VibranceApply(CVxCPUShaderContext& ctx) {
    ctx.Call(SwizzleXXXX, ctx.R(11), ctx.C(6, 0));
    ctx.Call(Sub, ctx.R(12), ctx.R(4), ctx.R(11));
    ctx.Call(Mul1, ctx.C(10, 3), ctx.C(6, 0), ctx.C(10, 2));
    ctx.Call(SwizzleXXXX, ctx.R(13), ctx.C(10, 0));
    ctx.Call(SwizzleXXXX, ctx.R(14), ctx.C(10, 3));
    ctx.Call(MulAdd, ctx.R(4), ctx.R(12), ctx.R(13), ctx.R(14));
}

// Vibrance up, with less of it on skin hues.
void VibranceUp(CVxCPUShaderContext& ctx) {
    const f32* v = ctx.C(kVibrance, 0);
    Chroma(ctx);
    // Hue in turns from the clamped channels, chosen by the unclamped ones.
    ctx.Call(Max1, ctx.C(7, 1), ctx.C(6, 2), K(ctx, kEps));
    ctx.Call(Rcp1, ctx.C(7, 1), ctx.C(7, 1));
    ctx.Call(Mul1, ctx.C(7, 1), ctx.C(7, 1), K(ctx, kSixth));
    ctx.CallSwizzle(Swizzle, ctx.R(8), ctx.R(5), 4, 8, 0, 12);
    ctx.CallSwizzle(Swizzle, ctx.R(13), ctx.R(5), 8, 0, 4, 12);
    ctx.Call(Sub, ctx.R(8), ctx.R(8), ctx.R(13));
    ctx.Call(SwizzleXXXX, ctx.R(13), ctx.C(7, 1));
    ctx.Call(MulAdd, ctx.R(8), ctx.R(8), ctx.R(13), ctx.R(kHueOffsets));
    ctx.Call(Sub1, ctx.C(7, 2), ctx.C(4, 0), ctx.C(6, 0));
    ctx.Call(Cmp1, ctx.C(7, 2), ctx.C(7, 2), ctx.C(8, 2), ctx.C(8, 0));
    ctx.Call(Sub1, ctx.C(7, 3), ctx.C(4, 1), ctx.C(6, 0));
    ctx.Call(Cmp1, ctx.C(7, 2), ctx.C(7, 3), ctx.C(7, 2), ctx.C(8, 1));
    // h = 6 fract(h0 + 1/6); skin weight w = sat(min(7 - 4h, h)) (1 - S^2).
    ctx.Call(Add1, ctx.C(7, 2), ctx.C(7, 2), K(ctx, kSixth));
    ctx.Call(Fract1, ctx.C(7, 2), ctx.C(7, 2));
    ctx.Call(Mul1, ctx.C(7, 2), ctx.C(7, 2), K(ctx, kSix));
    ctx.Call(MulAdd1, ctx.C(7, 3), ctx.C(7, 2), K(ctx, kMinusFour), K(ctx, kSeven));
    ctx.Call(Min1, ctx.C(7, 3), ctx.C(7, 3), ctx.C(7, 2));
    ctx.Call(Sat1, ctx.C(7, 3), ctx.C(7, 3));
    ctx.Call(Mul1, ctx.C(9, 0), ctx.C(6, 3), ctx.C(6, 3));
    ctx.Call(Sub1, ctx.C(9, 0), K(ctx, kOne), ctx.C(9, 0));
    ctx.Call(Mul1, ctx.C(7, 3), ctx.C(7, 3), ctx.C(9, 0));
    // A = V (1 - w + w V) into C9x.
    ctx.Call(Sub1, ctx.C(9, 0), v, K(ctx, kOne));
    ctx.Call(MulAdd1, ctx.C(9, 0), ctx.C(7, 3), ctx.C(9, 0), K(ctx, kOne));
    ctx.Call(Mul1, ctx.C(9, 0), ctx.C(9, 0), v);
    DarkAndSaturationWeights(ctx);
    // G = 1 / (1 - d A (0.833333333 - 0.404761571 w) (1 - mn) (1 - S)).
    ctx.Call(MulAdd1, ctx.C(10, 0), K(ctx, kSkinSlope), ctx.C(7, 3), K(ctx, kSkinBase));
    ctx.Call(Mul1, ctx.C(10, 1), ctx.C(9, 1), ctx.C(9, 0));
    ctx.Call(Mul1, ctx.C(10, 0), ctx.C(10, 1), ctx.C(10, 0));
    ctx.Call(Sub1, ctx.C(10, 2), K(ctx, kOne), ctx.C(6, 1));
    ctx.Call(Mul1, ctx.C(10, 0), ctx.C(10, 0), ctx.C(10, 2));
    ctx.Call(Sub1, ctx.C(10, 2), K(ctx, kOne), ctx.C(6, 3));
    ctx.Call(Mul1, ctx.C(10, 0), ctx.C(10, 0), ctx.C(10, 2));
    ctx.Call(Sub1, ctx.C(10, 0), K(ctx, kOne), ctx.C(10, 0));
    ctx.Call(Rcp1, ctx.C(10, 0), ctx.C(10, 0));
    // T = 1 + 0.25 d A qs (1 - mx).
    ctx.Call(Mul1, ctx.C(10, 2), ctx.C(10, 1), ctx.C(9, 2));
    ctx.Call(Sub1, ctx.C(10, 3), K(ctx, kOne), ctx.C(6, 0));
    ctx.Call(Mul1, ctx.C(10, 2), ctx.C(10, 2), ctx.C(10, 3));
    ctx.Call(MulAdd1, ctx.C(10, 2), ctx.C(10, 2), K(ctx, kQuarter), K(ctx, kOne));
    VibranceApply(ctx);
}

// Vibrance down (V < 0): no hue and no skin weight.
void VibranceDown(CVxCPUShaderContext& ctx) {
    const f32* v = ctx.C(kVibrance, 0);
    Chroma(ctx);
    DarkAndSaturationWeights(ctx);
    // G = (1 + V/4) (1 + V (1 - d S (S/2 + 1/2))).
    ctx.Call(MulAdd1, ctx.C(10, 0), v, K(ctx, kQuarter), K(ctx, kOne));
    ctx.Call(MulAdd1, ctx.C(10, 1), ctx.C(6, 3), K(ctx, kVxRHalf), K(ctx, kVxRHalf));
    ctx.Call(Mul1, ctx.C(10, 1), ctx.C(10, 1), ctx.C(6, 3));
    ctx.Call(Mul1, ctx.C(10, 1), ctx.C(10, 1), ctx.C(9, 1));
    ctx.Call(Sub1, ctx.C(10, 1), K(ctx, kOne), ctx.C(10, 1));
    ctx.Call(MulAdd1, ctx.C(10, 1), v, ctx.C(10, 1), K(ctx, kOne));
    ctx.Call(Mul1, ctx.C(10, 0), ctx.C(10, 0), ctx.C(10, 1));
    // T = 1 + V d qs (1 - mx).
    ctx.Call(Mul1, ctx.C(10, 2), v, ctx.C(9, 1));
    ctx.Call(Mul1, ctx.C(10, 2), ctx.C(10, 2), ctx.C(9, 2));
    ctx.Call(Sub1, ctx.C(10, 3), K(ctx, kOne), ctx.C(6, 0));
    ctx.Call(MulAdd1, ctx.C(10, 2), ctx.C(10, 2), ctx.C(10, 3), K(ctx, kOne));
    VibranceApply(ctx);
}

void LookAdjustmentsKernel(CVxCPUShaderContext& ctx) {
    const SVxLookupRow fade{2, 34, ctx.C(32, 0), ctx.C(33, 0), ctx.C(34, 0)};
    const SVxLookupRow toning{2, kQuarter, ctx.C(32, 0), ctx.C(33, 0), ctx.C(34, 0)};
    // R0 source, R1 the colour the excess was split from, R2 excess, R3 the clamped part.
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Mov, ctx.R(1), ctx.R(0));
    VxSplit(ctx, 2, 3, 1);
    if (VxSwitch(ctx, 1)) {
        ctx.Call(Dot3To1, ctx.C(4, 0), ctx.R(3), ctx.R(kLuma));
        ctx.Call(Pow1, ctx.C(4, 0), ctx.C(4, 0), ctx.C(32, 0));
        VxLookup(ctx, 5, ctx.C(4, 0), fade);
        ctx.Call(SwizzleXXXX, ctx.R(6), ctx.C(5, 0));
        ctx.Call(SwizzleXXXX, ctx.R(7), ctx.C(5, 1));
        ctx.Call(MulAdd, ctx.R(3), ctx.R(3), ctx.R(6), ctx.R(7));
    }
    if (VxSwitch(ctx, 2) || VxSwitch(ctx, 3) || VxSwitch(ctx, 4) || VxSwitch(ctx, 5)) {
        VxRejoin(ctx, 4, 3, 2, 1);
        if (VxSwitch(ctx, 2))
            VibranceUp(ctx);
        else if (VxSwitch(ctx, 3))
            VibranceDown(ctx);
        if (VxSwitch(ctx, 4))
            VxSaturationBoost(ctx, 4, kLuma, fade, 2, ctx.C(kEps, 0));
        else if (VxSwitch(ctx, 5))
            VxSaturationLinear(ctx, 4, kLuma, ctx.C(kSaturation, 0));
        ctx.Call(Mov, ctx.R(1), ctx.R(4));
        VxSplit(ctx, 2, 3, 1);
    }
    if (VxSwitch(ctx, 0)) VxChannelCurve(ctx, 3, 3, toning);
    VxRejoin(ctx, kVxOut, 3, 2, 1);
    VxKeepAlpha(ctx, ctx.R(0));
}

// R1 *= component s.
void Scale(CVxCPUShaderContext& ctx, const f32* s) {
    ctx.Call(SwizzleXXXX, ctx.R(4), s);
    ctx.Call(Mul, ctx.R(1), ctx.R(1), ctx.R(4));
}

void ToneCurvesKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kPrePost = 64;
    const SVxLookupRow row{2, kVxRHalf, ctx.C(32, 0), ctx.C(33, 0), ctx.C(34, 0)};
    const bool hdr = VxSwitch(ctx, 0);
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Mov, ctx.R(1), ctx.R(0));
    if (hdr) Scale(ctx, ctx.C(kPrePost, 0));
    VxSplit(ctx, 2, 3, 1);
    if (VxSwitch(ctx, 1)) {
        // The luma curve on each channel, then the colour remapped to the
        // curved min and max, which keeps the hue.
        ctx.Call(Mov, ctx.R(5), ctx.R(kVxR0));
        VxChannelCurve(ctx, 5, 3, row, 3);
        VxRemapMinMax(ctx, 3, 5, ctx.C(35, 0));
    }
    if (VxSwitch(ctx, 2)) VxChannelCurve(ctx, 3, 3, row);
    VxRejoin(ctx, 6, 3, 2, 1);
    if (hdr) {
        ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(kPrePost, 1));
        ctx.Call(Mul, ctx.R(6), ctx.R(6), ctx.R(4));
    }
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(6));
    VxKeepAlpha(ctx, ctx.R(0));
}

// The wheel curves are read on their own grid, so neutral wheels give the
// image back.
void KvWheelsKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kMinGain = 64, kPrePost = 68, kSpecular = 69, kSpecOffset = 70;
    const SVxLookupRow row{2, kVxRHalf, ctx.C(32, 0), nullptr, nullptr};
    const bool hdr = VxSwitch(ctx, 0);
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Mov, ctx.R(1), ctx.R(0));
    if (hdr) Scale(ctx, ctx.C(kPrePost, 0));
    VxWheelCurve(ctx, 2, 1, row, kMinGain);
    if (hdr) {
        VxWheelSpecular(ctx, 2, 1, kSpecular, kSpecOffset, 35, 36, 37);
        ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(kPrePost, 1));
        ctx.Call(Mul, ctx.R(2), ctx.R(2), ctx.R(4));
    }
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(2));
    VxKeepAlpha(ctx, ctx.R(0));
}

// Wheels mirrored through zero: (t + e t) sgn(c) on |c|.
void WheelsKernel(CVxCPUShaderContext& ctx) {
    const SVxLookupRow row{2, kVxRHalf, ctx.C(32, 0), nullptr, nullptr};
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Cmp, ctx.R(1), ctx.R(0), ctx.R(kVxRMinus1), ctx.R(kOne));
    ctx.Call(Abs, ctx.R(2), ctx.R(0));
    ctx.Call(Sat, ctx.R(3), ctx.R(2));
    ctx.Call(Sub, ctx.R(4), ctx.R(2), ctx.R(3));
    VxChannelCurve(ctx, 3, 3, row);
    ctx.Call(MulAdd, ctx.R(5), ctx.R(4), ctx.R(3), ctx.R(3));
    ctx.Call(Mul, ctx.R(kVxOut), ctx.R(5), ctx.R(1));
    VxKeepAlpha(ctx, ctx.R(0));
}

// Master curve as a gain on the luma, then the channel curves, all read on
// the table's grid: identity curves give k = 1 and the image back.
void PrimaryRGBCurvesKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kLuminance = 64, kEpsU = 32;
    const SVxLookupRow row{2, kSixteenth, nullptr, nullptr, nullptr};
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Sat, ctx.R(1), ctx.R(0));
    ctx.Call(Dot3To1, ctx.C(2, 0), ctx.R(1), ctx.R(kLuminance));
    VxLookup(ctx, 4, ctx.C(2, 0), row);
    ctx.Call(Max1, ctx.C(5, 0), ctx.C(2, 0), ctx.C(kEpsU, 0));
    ctx.Call(Rcp1, ctx.C(5, 0), ctx.C(5, 0));
    ctx.Call(Mul1, ctx.C(5, 0), ctx.C(4, 3), ctx.C(5, 0));
    for (u32 i = 0; i < 3; ++i) {
        ctx.Call(Mul1, ctx.C(6, i), ctx.C(5, 0), ctx.C(1, i));
        ctx.Call(Sat1, ctx.C(6, i), ctx.C(6, i));
        VxLookup(ctx, 7, ctx.C(6, i), row);
        ctx.Call(Mov1, ctx.C(kVxOut, i), ctx.C(7, i));
    }
    ctx.Call(Mov1, ctx.C(kVxOut, 3), ctx.C(1, 3));
}

const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("KvColor.LookAdjustments"), LookAdjustmentsKernel},
    {VxPassKey("KvColor.ToneCurves"), ToneCurvesKernel},
    {VxPassKey("KvColor.Wheels"), KvWheelsKernel},
    {VxPassKey("Wheels"), WheelsKernel},
    {VxPassKey("PrimaryRGBCurves"), PrimaryRGBCurvesKernel},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsLook() { return kKernels; }

VX_NAMESPACE_END
