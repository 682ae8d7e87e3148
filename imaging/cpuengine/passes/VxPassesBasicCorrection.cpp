// The basic-correction passes: exposure, contrast, specular roll-off, white
// balance and saturation, each stage skipped when its switch is off.
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxGradingSteps.h"
#include "imaging/cpuengine/passes/detail/VxPassKernelSupport.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// Constants of all three loaders.
constexpr u32 kInvGamma = 32, kPoint8 = 35, kFive = 36, kPoint1 = 37, kEps = 38;

// The first version's luma curve on c (register 1): the table's gain and
// offset at luma^(1/2.4) (channels k, k + 1 of the row), negative channels
// pulled toward the luma, and straight lines where c was below 0 (lines
// .k/.k+1 of lineMin) or at least 1 (of lineMax). Uses R2 to R8.
void LumaCurve(CVxCPUShaderContext& ctx, const SVxLookupRow& row, u32 k, u32 luma, u32 lineMin, u32 lineMax) {
    ctx.Call(Dot3To1, ctx.C(2, 0), ctx.R(1), ctx.R(luma));
    ctx.Call(Pow1, ctx.C(2, 0), ctx.C(2, 0), ctx.C(kInvGamma, 0));
    VxLookup(ctx, 3, ctx.C(2, 0), row);
    ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(3, k));
    ctx.Call(SwizzleXXXX, ctx.R(5), ctx.C(3, k + 1));
    ctx.Call(MulAdd, ctx.R(6), ctx.R(1), ctx.R(4), ctx.R(5));
    // R7 = (m, L, k, L - sat(m)); c2 = L + (c1 - L) k pulls a negative
    // minimum to 0 and keeps the luma.
    ctx.Call(Min1, ctx.C(7, 0), ctx.C(6, 0), ctx.C(6, 1));
    ctx.Call(Min1, ctx.C(7, 0), ctx.C(7, 0), ctx.C(6, 2));
    ctx.Call(Dot3To1, ctx.C(7, 1), ctx.R(6), ctx.R(luma));
    ctx.Call(Sat1, ctx.C(7, 1), ctx.C(7, 1));
    ctx.Call(Sub1, ctx.C(7, 2), ctx.C(7, 1), ctx.C(7, 0));
    ctx.Call(Max1, ctx.C(7, 2), ctx.C(7, 2), ctx.C(kEps, 0));
    ctx.Call(Rcp1, ctx.C(7, 2), ctx.C(7, 2));
    ctx.Call(Sat1, ctx.C(7, 3), ctx.C(7, 0));
    ctx.Call(Sub1, ctx.C(7, 3), ctx.C(7, 1), ctx.C(7, 3));
    ctx.Call(Mul1, ctx.C(7, 2), ctx.C(7, 2), ctx.C(7, 3));
    // k in [0, 1]: a luma at or below the minimum (grey within rounding, or
    // weights that do not sum to 1) must not scale the colour by 1e10.
    ctx.Call(Sat1, ctx.C(7, 2), ctx.C(7, 2));
    ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(7, 1));
    ctx.Call(Sub, ctx.R(5), ctx.R(6), ctx.R(4));
    ctx.Call(SwizzleXXXX, ctx.R(8), ctx.C(7, 2));
    ctx.Call(MulAdd, ctx.R(6), ctx.R(5), ctx.R(8), ctx.R(4));
    // Lines outside [0, 1) of the value before the curve.
    ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(lineMax, k));
    ctx.Call(SwizzleXXXX, ctx.R(5), ctx.C(lineMax, k + 1));
    ctx.Call(MulAdd, ctx.R(4), ctx.R(1), ctx.R(4), ctx.R(5));
    ctx.Call(Sub, ctx.R(5), ctx.R(1), ctx.R(kVxR1));
    ctx.Call(Cmp, ctx.R(6), ctx.R(5), ctx.R(6), ctx.R(4));
    ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(lineMin, k));
    ctx.Call(SwizzleXXXX, ctx.R(5), ctx.C(lineMin, k + 1));
    ctx.Call(MulAdd, ctx.R(4), ctx.R(1), ctx.R(4), ctx.R(5));
    ctx.Call(Cmp, ctx.R(1), ctx.R(1), ctx.R(4), ctx.R(6));
}

// R1 *= component s of every lane.
void Scale(CVxCPUShaderContext& ctx, const f32* s) {
    ctx.Call(SwizzleXXXX, ctx.R(4), s);
    ctx.Call(Mul, ctx.R(1), ctx.R(1), ctx.R(4));
}

// Highlight weight w = sat((c - 0.8) 5) into R9.
void HighlightWeight(CVxCPUShaderContext& ctx) {
    ctx.Call(Sub, ctx.R(9), ctx.R(1), ctx.R(kPoint8));
    ctx.Call(Mul, ctx.R(9), ctx.R(9), ctx.R(kFive));
    ctx.Call(Sat, ctx.R(9), ctx.R(9));
}

// Specular roll-off toward the pivot (0.8 + 0.1 w) x pivotScale (a
// component, null: 1): c = w (p + (c - p) s) + (1 - w) c.
void Specular(CVxCPUShaderContext& ctx, const f32* pivotScale, const f32* amount) {
    ctx.Call(MulAdd, ctx.R(10), ctx.R(9), ctx.R(kPoint1), ctx.R(kPoint8));
    if (pivotScale) {
        ctx.Call(SwizzleXXXX, ctx.R(11), pivotScale);
        ctx.Call(Mul, ctx.R(10), ctx.R(10), ctx.R(11));
    }
    ctx.Call(Sub, ctx.R(11), ctx.R(1), ctx.R(10));
    ctx.Call(SwizzleXXXX, ctx.R(12), amount);
    ctx.Call(MulAdd, ctx.R(11), ctx.R(11), ctx.R(12), ctx.R(10));
    ctx.Call(Lerp, ctx.R(1), ctx.R(9), ctx.R(11), ctx.R(1));
}

void BasicCorrectionKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kTempTint = 64, kSaturation = 65, kLuma = 66, kExposureMin = 67, kExposureMax = 68, kPrePost = 69, kHDRExp = 70,
                  kSpecular = 71;
    const SVxLookupRow curves{2, 34, ctx.C(kInvGamma, 0), ctx.C(33, 0), ctx.C(34, 0)};
    const SVxLookupRow saturation{2, 39, ctx.C(kInvGamma, 0), ctx.C(33, 0), ctx.C(39, 0)};
    const bool hdr = VxSwitch(ctx, 0), specular = VxSwitch(ctx, 6), contrast = VxSwitch(ctx, 3);
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Mov, ctx.R(1), ctx.R(0));
    if (VxSwitch(ctx, 2)) {
        if (hdr)
            Scale(ctx, ctx.C(kHDRExp, 0));
        else
            LumaCurve(ctx, curves, 0, kLuma, kExposureMin, kExposureMax);
    }
    if (contrast || specular) {
        if (hdr) Scale(ctx, ctx.C(kPrePost, 0));
        if (specular) HighlightWeight(ctx);
        if (contrast) LumaCurve(ctx, curves, 2, kLuma, kExposureMin, kExposureMax);
        if (specular) {
            ctx.Call(Add1, ctx.C(13, 0), ctx.C(kExposureMax, 2), ctx.C(kExposureMax, 3));
            Specular(ctx, ctx.C(13, 0), ctx.C(kSpecular, 0));
        }
        if (hdr) Scale(ctx, ctx.C(kPrePost, 1));
    }
    if (VxSwitch(ctx, 1)) ctx.Call(Mul, ctx.R(1), ctx.R(1), ctx.R(kTempTint));
    if (VxSwitch(ctx, 4))
        VxSaturationBoost(ctx, 1, kLuma, saturation, 0, ctx.C(kEps, 0));
    else if (VxSwitch(ctx, 5))
        VxSaturationLinear(ctx, 1, kLuma, ctx.C(kSaturation, 0));
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(1));
    VxKeepAlpha(ctx, ctx.R(0));
}

// Versions 2 and 3: per-channel curves that restore the hue; version 3
// puts blacks and whites first.
void BasicCorrection23(CVxCPUShaderContext& ctx, bool version3) {
    constexpr u32 kTempTint = 64, kSaturation = 65, kLuma = 66, kExposureMax = 67, kPrePost = 68, kHDRExp = 69, kSpecular = 70,
                  kBlacks = 72, kWhites = 73;
    const SVxLookupRow row{2, 40, ctx.C(kInvGamma, 0), ctx.C(33, 0), ctx.C(34, 0)};
    const bool hdr = VxSwitch(ctx, 0), specular = VxSwitch(ctx, 6), contrast = VxSwitch(ctx, 3);
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Mov, ctx.R(1), ctx.R(0));
    if (version3 && VxSwitch(ctx, 7)) {
        ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(kWhites, 0));
        ctx.Call(MulAdd, ctx.R(1), ctx.R(1), ctx.R(4), ctx.R(kVxRMinus1));
        ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(kBlacks, 0));
        ctx.Call(MulAdd, ctx.R(1), ctx.R(1), ctx.R(4), ctx.R(kVxR1));
    }
    if (VxSwitch(ctx, 2)) {
        if (hdr)
            Scale(ctx, ctx.C(kHDRExp, 0));
        else
            VxHueCurve(ctx, 1, row, 0, ctx.C(kExposureMax, 0), ctx.C(kEps, 0));
    }
    if (contrast || specular) {
        if (hdr) Scale(ctx, ctx.C(kPrePost, 0));
        if (specular) HighlightWeight(ctx);
        if (contrast) VxHueCurve(ctx, 1, row, 1, nullptr, ctx.C(kEps, 0));
        if (specular) Specular(ctx, nullptr, ctx.C(kSpecular, 0));
        if (hdr) Scale(ctx, ctx.C(kPrePost, 1));
    }
    if (VxSwitch(ctx, 1)) ctx.Call(Mul, ctx.R(1), ctx.R(1), ctx.R(kTempTint));
    if (VxSwitch(ctx, 4))
        VxSaturationBoost(ctx, 1, kLuma, row, 2, ctx.C(kEps, 0));
    else if (VxSwitch(ctx, 5))
        VxSaturationLinear(ctx, 1, kLuma, ctx.C(kSaturation, 0));
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(1));
    VxKeepAlpha(ctx, ctx.R(0));
}

void BasicCorrection2Kernel(CVxCPUShaderContext& ctx) { BasicCorrection23(ctx, false); }
void BasicCorrection3Kernel(CVxCPUShaderContext& ctx) { BasicCorrection23(ctx, true); }

const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("KvColor.BasicCorrection"), BasicCorrectionKernel},
    {VxPassKey("KvColor.BasicCorrection2"), BasicCorrection2Kernel},
    {VxPassKey("KvColor.BasicCorrection3"), BasicCorrection3Kernel},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsBasicCorrection() { return kKernels; }

VX_NAMESPACE_END
