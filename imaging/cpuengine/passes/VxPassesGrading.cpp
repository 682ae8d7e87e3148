// Four-range grading in one pass: shadows, midtones and highlights by luma
// and a custom range by HLS key, each with its own contrast and shifts.
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxHLSBlocks.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// Registers of one pass; R0 = c, R1.xyz = the weights, R2 = the key in
// every component, R3 to R5 the blend, R6 on the HLS steps.
struct Regs {
    u32 contrastGain, offsetGain, rcpLowMid, midHigh, rcpOneMinusMidHigh, middle, tolerance, oneOverTolerance, center, luma;
};
constexpr Regs kGrading = {64, 68, 75, 76, 77, 78, 79, 80, 81, 35};
constexpr Regs kGrading3 = {64, 68, 72, 73, 74, 75, 76, 77, 80, 79};
constexpr u32 kShiftH = 72, kShiftL = 73, kShiftS = 74, kSaturation = 78;
constexpr SVxRampRegs kRamp = {36, 37, 38, false};

// Weights and key of the source, once per pixel.
void WeightsAndKey(CVxCPUShaderContext& ctx, const Regs& r) {
    VxFetchSource(ctx, ctx.R(0));
    VxRangeWeights(ctx, 1, 0, {r.luma, r.rcpLowMid, r.midHigh, r.rcpOneMinusMidHigh}, 3);
    VxHLSKey(ctx, 2, 0, 0, {r.middle, r.tolerance, r.oneOverTolerance, {32, r.center, r.center + 1, r.center + 2, r.center + 3}}, 3);
    ctx.Call(SwizzleXXXX, ctx.R(2), ctx.C(2, 0));
}

// d = (1 - k)(wl aL + wm aM + wh aH) + k aC with make(r, reg) writing a_r.
template <class Make>
void Blend(CVxCPUShaderContext& ctx, u32 d, Make make) {
    for (u32 r = 0; r < 3; ++r) {
        make(r, 4);
        ctx.Call(SwizzleXXXX, ctx.R(5), ctx.C(1, r));
        if (r == 0)
            ctx.Call(Mul, ctx.R(3), ctx.R(4), ctx.R(5));
        else
            ctx.Call(MulAdd, ctx.R(3), ctx.R(4), ctx.R(5), ctx.R(3));
    }
    make(3, 4);
    ctx.Call(Lerp, ctx.R(d), ctx.R(2), ctx.R(4), ctx.R(3));
}

// d = the contrast step on v (all four components); v may be d.
void ContrastStep(CVxCPUShaderContext& ctx, u32 d, u32 v) {
    ctx.Call(Sub, ctx.R(6), ctx.R(v), ctx.R(kVxRHalf));
    Blend(ctx, d, [&](u32 r, u32 a) { ctx.Call(MulAdd, ctx.R(a), ctx.R(6), ctx.R(64 + r), ctx.R(68 + r)); });
}

// d.xyz = the shift step on v.
void ShiftStep(CVxCPUShaderContext& ctx, u32 d, u32 v) {
    VxHLSOf(ctx, 6, v, 7);
    Blend(ctx, d, [&](u32 r, u32 a) { VxShiftedRGB(ctx, a, 6, ctx.C(kShiftH, r), ctx.C(kShiftL, r), ctx.C(kShiftS, r), kRamp, 7); });
}

void ContrastThenShiftKernel(CVxCPUShaderContext& ctx) {
    WeightsAndKey(ctx, kGrading);
    ContrastStep(ctx, 10, 0);
    ShiftStep(ctx, kVxOut, 10);
    VxKeepAlpha(ctx, ctx.R(0));
}

void ShiftThenContrastKernel(CVxCPUShaderContext& ctx) {
    WeightsAndKey(ctx, kGrading);
    ShiftStep(ctx, 10, 0);
    ctx.CallMask(MaskedMov, ctx.R(10), ctx.R(0), kVxWriteW);
    ContrastStep(ctx, kVxOut, 10);
    VxKeepAlpha(ctx, ctx.R(0));
}

// a_r = (Y + saturation.r (c - Y)) contrastGain_r + offsetGainMPivotCG_r.
void SaturationKernel(CVxCPUShaderContext& ctx) {
    WeightsAndKey(ctx, kGrading3);
    ctx.Call(Dot3, ctx.R(6), ctx.R(0), ctx.R(kGrading3.luma));
    ctx.Call(Sub, ctx.R(7), ctx.R(0), ctx.R(6));
    Blend(ctx, kVxOut, [&](u32 r, u32 a) {
        ctx.Call(SwizzleXXXX, ctx.R(a), ctx.C(kSaturation, r));
        ctx.Call(MulAdd, ctx.R(a), ctx.R(a), ctx.R(7), ctx.R(6));
        ctx.Call(MulAdd, ctx.R(a), ctx.R(a), ctx.R(64 + r), ctx.R(68 + r));
    });
    VxKeepAlpha(ctx, ctx.R(0));
}

const SVxShaderKernelEntry kKernels[] = {
    {0x2A957CEEu, ContrastThenShiftKernel},
    {0x8F4F0B83u, ShiftThenContrastKernel},
    {0xF8483B15u, SaturationKernel},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsGrading() { return kKernels; }

VX_NAMESPACE_END
