// Linearisation and log-encoding passes: "Linearize" (plain power and the
// two ACEScct variants) and the LogC encoders.
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxPassKernelSupport.h"
#include "imaging/cpuengine/passes/detail/VxTransferFunctions.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// out.rgb = sgn(c) |c|^Gamma.x (R64), alpha kept.
void LinearizeKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    VxSignedPower(ctx, ctx.R(kVxOut), ctx.R(0), 64, true, ctx.R(kVxRMinus1), 1, 2);
}

void ApplyRGB(CVxCPUShaderContext& ctx, VxTransferFn f) {
    VxFetchSource(ctx, ctx.R(kVxOut));
    for (u32 k = 0; k < 3; ++k) f(ctx, ctx.C(kVxOut, k), ctx.C(kVxOut, k));
}
void LinearizeToACEScctKernel(CVxCPUShaderContext& ctx) { ApplyRGB(ctx, VxLinearToACEScct); }
void LinearizeFromACEScctKernel(CVxCPUShaderContext& ctx) { ApplyRGB(ctx, VxACEScctToLinear); }

// Register layout of the LogC encoders: the RGB pass has three matrix rows
// first and the prescale last; the RGBA pass starts at the cut point.
struct LogCRegs {
    u32 cutPoint, blackSignal, blackOffset, linSlope, linOffset, encGain, encOffset, grayRcp, maxM08, negMaxM08, maxM08Rcp, maxGT1, dSqr;
};
constexpr LogCRegs LogCFrom(u32 first) {
    return {first,     first + 1, first + 2, first + 3,  first + 4,  first + 5, first + 6,
            first + 7, first + 8, first + 9, first + 10, first + 11, first + 12};
}
constexpr u32 kLog10Of2 = 32, kPoint8 = 33, kBlackBias = 34;

// Steps 2 to 4 on R1 (the pixel, matrixed or not): normalise, encode with
// the straight or logarithmic segment, roll the highlights off. Result in R20.
void EncodeLogC(CVxCPUShaderContext& ctx, const LogCRegs& r, u32 components) {
    auto R = [&](u32 i) { return ctx.R(i); };
    ctx.Call(Add, R(2), R(1), R(kBlackBias));
    ctx.Call(Sub, R(2), R(2), R(r.blackSignal));
    ctx.Call(MulAdd, R(2), R(2), R(r.grayRcp), R(r.blackOffset));
    ctx.Call(MulAdd, R(3), R(2), R(r.linSlope), R(r.linOffset));
    for (u32 k = 0; k < components; ++k) ctx.Call(Log2_1, ctx.C(4, k), ctx.C(2, k));
    ctx.Call(Mul, R(4), R(4), R(kLog10Of2));
    ctx.Call(Sub, R(5), R(r.cutPoint), R(2));
    ctx.Call(Cmp, R(5), R(5), R(4), R(3));
    ctx.Call(MulAdd, R(5), R(5), R(r.encGain), R(r.encOffset));
    ctx.Call(Max, R(5), R(5), R(kVxR0));  // t
    ctx.Call(Sub, R(6), R(5), R(kPoint8));
    ctx.Call(Mul, R(6), R(6), R(r.maxM08Rcp));  // u
    ctx.Call(Sub, R(7), R(kVxR1), R(6));        // v
    ctx.Call(Mul, R(8), R(7), R(7));
    ctx.Call(Mul, R(9), R(6), R(6));
    ctx.Call(MulAdd, R(10), R(6), R(kVxR2), R(kVxR1));
    ctx.Call(Mul, R(10), R(10), R(8));
    ctx.Call(Mul, R(10), R(10), R(kPoint8));
    ctx.Call(Mul, R(11), R(r.maxM08), R(6));
    ctx.Call(Mul, R(11), R(11), R(8));
    ctx.Call(MulAdd, R(12), R(6), R(kVxRMinus2), R(kVxR3));
    ctx.Call(Mul, R(12), R(12), R(9));
    ctx.Call(Mul, R(13), R(r.negMaxM08), R(9));
    ctx.Call(Mul, R(13), R(13), R(7));
    ctx.Call(Mul, R(13), R(13), R(r.dSqr));
    ctx.Call(Add, R(14), R(10), R(11));
    ctx.Call(Add, R(14), R(14), R(12));
    ctx.Call(Add, R(14), R(14), R(13));  // h
    // Roll off where t > 0.8 and maxValueGT1 >= 0.5.
    ctx.Call(Sub, R(15), R(kPoint8), R(5));
    ctx.Call(Cmp, R(15), R(15), R(r.maxGT1), R(kVxR0));
    ctx.Call(Add, R(15), R(15), R(kVxRMinusHalf));
    ctx.Call(Cmp, R(20), R(15), R(5), R(14));
}

void AlexaLogCRGBKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    for (u32 k = 0; k < 3; ++k) ctx.Call(Dot3To1, ctx.C(1, k), ctx.R(0), ctx.R(64 + k));
    ctx.Call(Mov1, ctx.C(1, 3), ctx.C(0, 3));
    ctx.Call(Mul, ctx.R(1), ctx.R(1), ctx.R(80));
    EncodeLogC(ctx, LogCFrom(67), 3);
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(20));
    VxKeepAlpha(ctx, ctx.R(0));
}

void AlexaLogCRGBAKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(1));
    EncodeLogC(ctx, LogCFrom(64), 4);
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(20));
}

const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("Linearize"), LinearizeKernel},
    {VxPassKey(kVxLinearizeToACEScctName), LinearizeToACEScctKernel},
    {VxPassKey(kVxLinearizeToLinearName), LinearizeFromACEScctKernel},
    {VxPassKey("AlexaLogC.RGB"), AlexaLogCRGBKernel},
    {VxPassKey("AlexaLogC.RGBA"), AlexaLogCRGBAKernel},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsTransfer() { return kKernels; }

VX_NAMESPACE_END
