// Lookup-table passes and the built-in colour-space conversion.
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxPassKernelSupport.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// d.rgb = the 1D table of unit u applied per channel to s.rgb (each channel
// read at its own value, taking its own channel of the texel). d may be s;
// uses R10, R11 and R13.
void Apply1D(CVxCPUShaderContext& ctx, u32 d, u32 s, u32 u) {
    for (u32 k = 0; k < 3; ++k) {
        ctx.Call(SwizzleXXXX, ctx.R(10), ctx.C(s, k));
        ctx.Call(Tex1D, ctx.R(13), ctx.R(10), ctx.Unit(u));
        ctx.Call(Mov1, ctx.C(11, k), ctx.C(13, k));
    }
    ctx.CallMask(MaskedMov, ctx.R(d), ctx.R(11), kVxWriteXYZ);
}

// d.rgb = the 3D table of unit u at s.rgb; uses R10.
void Apply3D(CVxCPUShaderContext& ctx, u32 d, u32 s, u32 u) {
    ctx.Call(Tex3D, ctx.R(10), ctx.R(s), ctx.Unit(u));
    ctx.CallMask(MaskedMov, ctx.R(d), ctx.R(10), kVxWriteXYZ);
}

// v = sat(c * __scale1 + __offset1) into R1, with c in R0 and in R120.
void LUTInput(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(MulAdd, ctx.R(1), ctx.R(0), ctx.R(64), ctx.R(65));
    ctx.Call(Sat, ctx.R(1), ctx.R(1));
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(0));
}

void LUT1DKernel(CVxCPUShaderContext& ctx) {
    LUTInput(ctx);
    Apply1D(ctx, kVxOut, 1, 1);
}

void LUT3DKernel(CVxCPUShaderContext& ctx) {
    LUTInput(ctx);
    Apply3D(ctx, kVxOut, 1, 1);
}

void LUT1D3DKernel(CVxCPUShaderContext& ctx) {
    LUTInput(ctx);
    Apply1D(ctx, 1, 1, 1);
    Apply3D(ctx, kVxOut, 1, 2);
}

// A table step of the colour-space pass on R1: the shaper alone (cube off),
// shaper then cube, or the cube alone (cube on, shaper off).
void TableStep(CVxCPUShaderContext& ctx, bool cube, bool shaperWithCube, u32 first, u32 second) {
    if (!cube) {
        Apply1D(ctx, 1, 1, first);
    } else if (shaperWithCube) {
        Apply1D(ctx, 1, 1, first);
        Apply3D(ctx, 1, 1, second);
    } else {
        Apply3D(ctx, 1, 1, first);
    }
}

// y = 10^(a x + b), each a component; uses component temporaries of R12.
void Exp10(CVxCPUShaderContext& ctx, f32* y, const f32* x, const f32* a, const f32* b) {
    ctx.Call(MulAdd1, ctx.C(12, 3), x, a, b);
    ctx.Call(Pow1, y, ctx.C(32, 0), ctx.C(12, 3));
}

// The log-to-linear curve n on component x of R1 (in place). Curves 9 and
// above are none, like 0: their loader leaves the constants unset.
void Curve(CVxCPUShaderContext& ctx, u32 n, u32 k) {
    f32* x = ctx.C(1, k);
    auto C = [&](u32 r) { return ctx.C(r, 0); };
    f32* t = ctx.C(12, 0);
    f32* u = ctx.C(12, 1);
    switch (n) {
        case 1:
            Exp10(ctx, x, x, C(33), C(34));
            break;
        case 2:
            Exp10(ctx, t, x, C(35), C(36));
            ctx.Call(MulAdd1, t, t, C(37), C(38));
            ctx.Call(MulAdd1, u, x, C(39), C(40));
            ctx.Call(Sub1, ctx.C(12, 2), x, C(41));
            ctx.Call(Cmp1, x, ctx.C(12, 2), u, t);
            ctx.Call(Add1, x, x, C(42));
            break;
        case 3:
            Exp10(ctx, t, x, C(43), C(44));
            ctx.Call(MulAdd1, u, x, C(45), C(46));
            ctx.Call(Sub1, ctx.C(12, 2), x, C(47));
            ctx.Call(Cmp1, x, ctx.C(12, 2), u, t);
            ctx.Call(MulAdd1, x, x, C(48), C(49));
            break;
        case 4:
            Exp10(ctx, x, x, C(50), C(51));
            ctx.Call(MulAdd1, x, x, C(52), C(53));
            break;
        case 5:
            Exp10(ctx, x, x, C(33), C(34));
            ctx.Call(MulAdd1, x, x, C(54), C(55));
            break;
        case 6:
            ctx.Call(Sub1, t, x, C(kVxR1));
            ctx.Call(Mul1, t, t, C(56));
            ctx.Call(Pow1, t, C(32), t);
            ctx.Call(MulAdd1, x, t, C(57), C(58));
            break;
        case 7:
            Exp10(ctx, x, x, C(59), C(60));
            ctx.Call(MulAdd1, x, x, C(61), C(62));
            break;
        case 8:
            ctx.Call(Pow1, x, x, C(63));
            break;
        default:
            break;
    }
}

void ColorSpaceKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kScale3 = 64, kOffset3 = 65, kExposure = 66, kBlackLevel = 67, kMatrix = 68, kScale6 = 71, kOffset6 = 72;
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Mov, ctx.R(1), ctx.R(0));
    if (VxSwitch(ctx, 4)) {
        ctx.Call(MulAdd, ctx.R(1), ctx.R(1), ctx.R(kScale6), ctx.R(kOffset6));
        TableStep(ctx, VxSwitch(ctx, 5), VxSwitch(ctx, 6), 6, 7);
    }
    const u32 n = ctx.m_switchValue;
    if (n >= 1 && n <= 8)
        for (u32 k = 0; k < 3; ++k) Curve(ctx, n, k);
    if (VxSwitch(ctx, 7)) ctx.Call(MulAdd, ctx.R(1), ctx.R(1), ctx.R(kExposure), ctx.R(kBlackLevel));
    if (VxSwitch(ctx, 1)) {
        for (u32 k = 0; k < 3; ++k) ctx.Call(DotHTo1, ctx.C(2, k), ctx.R(1), ctx.R(kMatrix + k));
        ctx.CallMask(MaskedMov, ctx.R(1), ctx.R(2), kVxWriteXYZ);
    }
    if (VxSwitch(ctx, 0)) {
        ctx.Call(MulAdd, ctx.R(1), ctx.R(1), ctx.R(kScale3), ctx.R(kOffset3));
        TableStep(ctx, VxSwitch(ctx, 2), VxSwitch(ctx, 3), 3, 4);
    }
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(1));
    VxKeepAlpha(ctx, ctx.R(0));
}

const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("QUORAN.LUT.1D"), LUT1DKernel},
    {VxPassKey("QUORAN.LUT.3D"), LUT3DKernel},
    {VxPassKey("QUORAN.LUT.1D3D"), LUT1D3DKernel},
    {VxPassKey("QUORAN.ColorSpace"), ColorSpaceKernel},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsLUT() { return kKernels; }

VX_NAMESPACE_END
