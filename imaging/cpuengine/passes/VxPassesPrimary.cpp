// Primary corrections and the automatic and stereo colour matches.
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxPassKernelSupport.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// "QUORAN.Primary" registers.
constexpr u32 kLuminance = 64, kSaturationLMH = 65, kGain = 66, kOffset = 69, kGamma = 72, kPostSaturation = 75;
constexpr u32 kWeightMap = 32, kSignVector = 33;

// One range r (0 low, 1 mid, 2 high) of c into register d: saturation,
// gain and offset, then the gamma and post-saturation its switches ask for.
// R1 holds the luma L and R2 holds c - L. Uses R3 and R4.
void PrimaryRange(CVxCPUShaderContext& ctx, u32 d, u32 r, bool gamma, bool postSaturation) {
    ctx.Call(SwizzleXXXX, ctx.R(3), ctx.C(kSaturationLMH, r));
    ctx.Call(MulAdd, ctx.R(d), ctx.R(2), ctx.R(3), ctx.R(1));
    ctx.Call(MulAdd, ctx.R(d), ctx.R(d), ctx.R(kGain + r), ctx.R(kOffset + r));
    if (gamma) VxSignedPower(ctx, ctx.R(d), ctx.R(d), kGamma + r, false, ctx.R(kSignVector), 3, 4);
    if (postSaturation) {
        ctx.Call(Dot3, ctx.R(3), ctx.R(d), ctx.R(kLuminance));
        ctx.Call(Sub, ctx.R(4), ctx.R(d), ctx.R(3));
        ctx.Call(SwizzleXXXX, ctx.R(d), ctx.C(kPostSaturation, r));
        ctx.Call(MulAdd, ctx.R(d), ctx.R(4), ctx.R(d), ctx.R(3));
    }
}

void PrimaryKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    if (VxSwitch(ctx, 0)) {
        ctx.Call(Dot3, ctx.R(1), ctx.R(0), ctx.R(kLuminance));
        ctx.Call(Sub, ctx.R(2), ctx.R(0), ctx.R(1));
        // Weights of the low, mid and high range at the luma.
        ctx.Call(Mov, ctx.R(5), ctx.R(111));
        ctx.Call(MulAdd1, ctx.C(5, 0), ctx.C(1, 0), ctx.C(kWeightMap, 0), ctx.C(kWeightMap, 1));
        ctx.Call(Tex2D, ctx.R(5), ctx.R(5), ctx.Unit(2));
        for (u32 r = 0; r < 3; ++r) {
            PrimaryRange(ctx, 6, r, VxSwitch(ctx, 1 + r), VxSwitch(ctx, 7 + r));
            ctx.Call(SwizzleXXXX, ctx.R(7), ctx.C(5, r));
            if (r == 0)
                ctx.Call(Mul, ctx.R(kVxOut), ctx.R(6), ctx.R(7));
            else
                ctx.Call(MulAdd, ctx.R(kVxOut), ctx.R(6), ctx.R(7), ctx.R(kVxOut));
        }
    } else if (VxSwitch(ctx, 4)) {
        ctx.Call(Dot3, ctx.R(1), ctx.R(0), ctx.R(kLuminance));
        ctx.Call(Sub, ctx.R(2), ctx.R(0), ctx.R(1));
        PrimaryRange(ctx, kVxOut, 0, VxSwitch(ctx, 5), VxSwitch(ctx, 6));
    } else {
        ctx.Call(Mov, ctx.R(kVxOut), ctx.R(0));
    }
    VxKeepAlpha(ctx, ctx.R(0));
}

// c = L + s (c - L) with the luma weights in lum; uses R1 and R2.
void Saturate(CVxCPUShaderContext& ctx, u32 c, u32 lum, u32 s) {
    ctx.Call(Dot3, ctx.R(1), ctx.R(c), ctx.R(lum));
    ctx.Call(Sub, ctx.R(2), ctx.R(c), ctx.R(1));
    ctx.Call(MulAdd, ctx.R(c), ctx.R(2), ctx.R(s), ctx.R(1));
}

void SimplePrimaryKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kPreGain = 64, kPreOffset = 65, kPostGain = 66, kPostOffset = 67, kLum = 68, kPreSat = 69, kPostSat = 70, kGammaU = 71,
                  kSign = 32;
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Mov, ctx.R(5), ctx.R(0));
    if (VxSwitch(ctx, 1)) Saturate(ctx, 5, kLum, kPreSat);
    ctx.Call(MulAdd, ctx.R(5), ctx.R(5), ctx.R(kPreGain), ctx.R(kPreOffset));
    if (VxSwitch(ctx, 0)) VxSignedPower(ctx, ctx.R(5), ctx.R(5), kGammaU, false, ctx.R(kSign), 3, 4);
    ctx.Call(MulAdd, ctx.R(5), ctx.R(5), ctx.R(kPostGain), ctx.R(kPostOffset));
    if (VxSwitch(ctx, 2)) Saturate(ctx, 5, kLum, kPostSat);
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(5));
    VxKeepAlpha(ctx, ctx.R(0));
}

// The colour matches: gains and offsets in l-alpha-beta, in one range or
// three keyed by Y (the unclamped luma for the automatic match, l for the
// stereo match). lms is the first RGB-to-LMS row, luma the luma weights
// (0 for the stereo match).
void ColorMatch(CVxCPUShaderContext& ctx, u32 lms, u32 luma) {
    constexpr u32 kGainLow = 64, kOffsetLow = 67, kK = 32, kBackM = 36, kBackS = 38, kTen = 39;
    const u32 rgb = lms + 3;
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Sat, ctx.R(1), ctx.R(0));
    VxToLAlphaBeta(ctx, 2, 1, lms, kK, 3);
    if (!VxSwitch(ctx, 0)) {
        ctx.Call(MulAdd, ctx.R(4), ctx.R(2), ctx.R(kGainLow), ctx.R(kOffsetLow));
    } else {
        f32* y = luma ? ctx.C(5, 3) : ctx.C(2, 0);
        if (luma) ctx.Call(Dot3To1, y, ctx.R(0), ctx.R(luma));
        // wl, wm, wh in R5.x, y, z.
        ctx.Call(Mul1, ctx.C(6, 0), y, ctx.C(kVxR2, 0));
        ctx.Call(Sub1, ctx.C(5, 0), ctx.C(kVxR1, 0), ctx.C(6, 0));
        ctx.Call(Sat1, ctx.C(5, 0), ctx.C(5, 0));
        ctx.Call(Sub1, ctx.C(5, 2), ctx.C(6, 0), ctx.C(kVxR1, 0));
        ctx.Call(Sat1, ctx.C(5, 2), ctx.C(5, 2));
        ctx.Call(Sub1, ctx.C(5, 1), ctx.C(kVxR1, 0), ctx.C(5, 0));
        ctx.Call(Sub1, ctx.C(5, 1), ctx.C(5, 1), ctx.C(5, 2));
        ctx.Call(Sat1, ctx.C(5, 1), ctx.C(5, 1));
        for (u32 r = 0; r < 3; ++r) {
            ctx.Call(MulAdd, ctx.R(6), ctx.R(2), ctx.R(kGainLow + r), ctx.R(kOffsetLow + r));
            ctx.Call(SwizzleXXXX, ctx.R(7), ctx.C(5, r));
            if (r == 0)
                ctx.Call(Mul, ctx.R(4), ctx.R(6), ctx.R(7));
            else
                ctx.Call(MulAdd, ctx.R(4), ctx.R(6), ctx.R(7), ctx.R(4));
        }
    }
    // Back to LMS: t' = t * scales; L = l + a + b, M = l + a - b, S = l - 2a.
    ctx.Call(Mul, ctx.R(4), ctx.R(4), ctx.R(kK + 2));
    ctx.Call(Dot3To1, ctx.C(6, 0), ctx.R(4), ctx.R(kVxR1));
    ctx.Call(Dot3To1, ctx.C(6, 1), ctx.R(4), ctx.R(kBackM));
    ctx.Call(Dot3To1, ctx.C(6, 2), ctx.R(4), ctx.R(kBackS));
    for (u32 i = 0; i < 3; ++i) {
        ctx.Call(Pow1, ctx.C(6, i), ctx.C(kTen, 0), ctx.C(6, i));
        ctx.Call(Sub1, ctx.C(6, i), ctx.C(6, i), ctx.C(kVxR1, 0));
    }
    for (u32 i = 0; i < 3; ++i) ctx.Call(Dot3To1, ctx.C(kVxOut, i), ctx.R(6), ctx.R(rgb + i));
    ctx.Call(Sat, ctx.R(kVxOut), ctx.R(kVxOut));
    VxKeepAlpha(ctx, ctx.R(0));
}

void AutoColorMatchKernel(CVxCPUShaderContext& ctx) { ColorMatch(ctx, 41, 40); }
void StereoColorMatchKernel(CVxCPUShaderContext& ctx) { ColorMatch(ctx, 40, 0); }

const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("QUORAN.Primary"), PrimaryKernel},
    {VxPassKey("QUORAN.SimplePrimary"), SimplePrimaryKernel},
    {VxPassKey("QUORAN.AutoColorMatch"), AutoColorMatchKernel},
    {VxPassKey("QUORAN.StereoColorMatch"), StereoColorMatchKernel},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsPrimary() { return kKernels; }

VX_NAMESPACE_END
