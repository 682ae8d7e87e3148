// The five secondary curves of a layer in one pass: saturation by hue, luma
// and saturation, hue by hue and luma by hue, each behind its switch.
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxHLSBlocks.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// Registers of the loader.
constexpr u32 kLuma = 64, kRangeScaleOffset = 65, kLutCoord = 32, kTen = 48, kCbRow = 49, kYCbCrToRGB = 51, kYC1C2ToRGB = 54, kYRow = 57,
              kC1Row = 58, kPowers = 60, kGamma = 61;

// d = k(channel ch of unit at u(*s)) = t rangeScaleOffset.x + .y; *s
// becomes u(*s), so each hue-keyed read moves the hue coordinate on.
void Curve(CVxCPUShaderContext& ctx, f32* d, f32* s, u32 unit, u32 ch) {
    ctx.Call(MulAdd1, s, s, ctx.C(kLutCoord, 0), ctx.C(kLutCoord, 1));
    ctx.Call(Mov1, ctx.C(30, 0), s);
    ctx.Call(Mov1, ctx.C(30, 1), ctx.C(111, 0));  // row 1/16
    ctx.Call(Tex2D, ctx.R(29), ctx.R(30), ctx.Unit(unit));
    ctx.Call(MulAdd1, d, ctx.C(29, ch), ctx.C(kRangeScaleOffset, 0), ctx.C(kRangeScaleOffset, 1));
}

// e.rgb = v^(1/2.4) per channel (0 at or below 0).
void Encode(CVxCPUShaderContext& ctx, u32 e, u32 v) {
    for (u32 k = 0; k < 3; ++k) ctx.Call(Pow1, ctx.C(e, k), ctx.C(v, k), ctx.C(kGamma, 1));
}

// v.rgb = (m rows applied to (a, b, c) in x.xyz)^2.4.
void Decode(CVxCPUShaderContext& ctx, u32 v, u32 x, u32 rows) {
    for (u32 k = 0; k < 3; ++k) {
        ctx.Call(Dot3To1, ctx.C(v, k), ctx.R(x), ctx.R(rows + k));
        ctx.Call(Pow1, ctx.C(v, k), ctx.C(v, k), ctx.C(kGamma, 0));
    }
}

void ColorCurvesKernel(CVxCPUShaderContext& ctx) {
    auto C = [&](u32 r, u32 k) { return ctx.C(r, k); };
    const bool hueSat = VxSwitch(ctx, 0), hueHue = VxSwitch(ctx, 1), hueLum = VxSwitch(ctx, 2), lumSat = VxSwitch(ctx, 3),
               satSat = VxSwitch(ctx, 4);
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(0));
    f32* hue = C(1, 0);
    if (hueSat || hueHue || hueLum) VxHLSOf(ctx, 1, 0, 2);
    if (hueSat || lumSat || satSat) {
        f32* L = C(4, 0);
        f32* Lg = C(4, 1);
        f32* m = C(4, 2);
        f32* g = C(4, 3);
        f32* k = C(5, 0);
        if (lumSat || satSat) {
            Encode(ctx, 6, 0);
            ctx.Call(Dot3To1, Lg, ctx.R(6), ctx.R(kLuma));
        }
        ctx.Call(Dot3To1, L, ctx.R(0), ctx.R(kLuma));
        if (satSat) {
            ctx.Call(SwizzleXXXX, ctx.R(7), Lg);
            ctx.Call(Sub, ctx.R(7), ctx.R(6), ctx.R(7));
            ctx.Call(Dot3To1, m, ctx.R(7), ctx.R(7));
            ctx.Call(Pow1, m, m, C(kPowers, 1));
            ctx.Call(Sat1, m, m);
        }
        ctx.Call(Mov1, g, C(kVxR1, 0));
        if (hueSat) {
            Curve(ctx, k, hue, 2, 0);
            ctx.Call(Add1, k, k, C(kVxR1, 0));
            ctx.Call(Mul1, g, g, k);
        }
        if (lumSat) {
            Curve(ctx, k, Lg, 2, 3);
            ctx.Call(Add1, k, k, C(kVxR1, 0));
            ctx.Call(Mul1, g, g, k);
        }
        if (satSat) {
            Curve(ctx, k, m, 3, 0);
            ctx.Call(Add1, k, k, C(kVxR1, 0));
            ctx.Call(Mul1, g, g, k);
        }
        // v = L + (c - L) g.
        ctx.Call(SwizzleXXXX, ctx.R(7), L);
        ctx.Call(SwizzleXXXX, ctx.R(8), g);
        ctx.Call(Sub, ctx.R(9), ctx.R(0), ctx.R(7));
        ctx.Call(MulAdd, ctx.R(kVxOut), ctx.R(9), ctx.R(8), ctx.R(7));
    }
    if (hueHue) {
        // Rotate the opponent chroma by a (-pi).
        f32* a = C(5, 0);
        Curve(ctx, a, hue, 2, 1);
        ctx.Call(Mul1, a, a, C(kPowers, 2));
        Encode(ctx, 6, kVxOut);
        ctx.Call(Dot3To1, C(7, 0), ctx.R(6), ctx.R(kYRow));
        ctx.Call(Dot3To1, C(5, 1), ctx.R(6), ctx.R(kC1Row));
        ctx.Call(Dot3To1, C(5, 2), ctx.R(6), ctx.R(kC1Row + 1));
        ctx.Call(Cos1, C(5, 3), a);
        ctx.Call(Sin1, C(8, 0), a);
        ctx.Call(Mul1, C(7, 1), C(5, 3), C(5, 1));
        ctx.Call(Mul1, C(8, 1), C(8, 0), C(5, 2));
        ctx.Call(Sub1, C(7, 1), C(7, 1), C(8, 1));
        ctx.Call(Mul1, C(7, 2), C(8, 0), C(5, 1));
        ctx.Call(Mul1, C(8, 1), C(5, 3), C(5, 2));
        ctx.Call(Add1, C(7, 2), C(7, 2), C(8, 1));
        Decode(ctx, kVxOut, 7, kYC1C2ToRGB);
    }
    if (hueLum) {
        // Scale the luma by the curve, faded in by the chroma.
        f32* f = C(5, 0);
        Curve(ctx, f, hue, 2, 2);
        Encode(ctx, 6, kVxOut);
        ctx.Call(Dot3To1, C(7, 0), ctx.R(6), ctx.R(kYRow));
        ctx.Call(Dot3To1, C(7, 1), ctx.R(6), ctx.R(kCbRow));
        ctx.Call(Dot3To1, C(7, 2), ctx.R(6), ctx.R(kCbRow + 1));
        f32* m2 = C(5, 1);
        ctx.Call(Mul1, m2, C(7, 1), C(7, 1));
        ctx.Call(MulAdd1, m2, C(7, 2), C(7, 2), m2);
        ctx.Call(Pow1, m2, m2, C(kPowers, 1));
        ctx.Call(Mul1, m2, m2, C(kTen, 0));
        ctx.Call(Sat1, m2, m2);
        // Y f with f = 1 + m2 (f0 - 1) = 1 + m2 k.
        ctx.Call(MulAdd1, f, m2, f, C(kVxR1, 0));
        ctx.Call(Mul1, C(7, 0), C(7, 0), f);
        Decode(ctx, kVxOut, 7, kYCbCrToRGB);
    }
    VxKeepAlpha(ctx, ctx.R(0));
}

const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("ColorCurves"), ColorCurvesKernel},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsColorCurves() { return kKernels; }

VX_NAMESPACE_END
