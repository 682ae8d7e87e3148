// Stylising effects: relief and drawing looks, inversion, night vision,
// posterising and ordered dither, sepia, the film-process looks, tinting
// and edge extraction.
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxFilterSteps.h"
#include "imaging/cpuengine/passes/detail/VxPassKernelSupport.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

constexpr u32 kOnes = 97, kThird = 109;

// d.k = sqrt(s.k) for k < n, as 1 / (1 / sqrt) so that 0 gives 0.
void Sqrt(CVxCPUShaderContext& ctx, u32 d, u32 s, u32 n) {
    for (u32 k = 0; k < n; ++k) {
        ctx.Call(Rsq1, ctx.C(d, k), ctx.C(s, k));
        ctx.Call(Rcp1, ctx.C(d, k), ctx.C(d, k));
    }
}

// Lit relief: the normal of the luma-weighted height field, a specular
// highlight of a fixed light and a diffuse term.
void CopperplateKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kExponent = 64, kAmbient = 65, kDiffuse = 66, kSpecular = 67, kLevel = 68;
    VxFetchSource(ctx, ctx.R(0));
    VxFetchOffset(ctx, 1, 0, 32, 0, 5);  // (x + 1, y)
    VxFetchOffset(ctx, 2, 0, 32, 1, 5);  // (x - 1, y)
    VxFetchOffset(ctx, 3, 0, 33, 0, 5);  // (x, y - 1)
    VxFetchOffset(ctx, 4, 0, 33, 1, 5);  // (x, y + 1)
    for (u32 k = 1; k <= 4; ++k) ctx.Call(Dot3To1, ctx.C(k, 0), ctx.R(k), ctx.R(kLevel));
    // n = (-dx, -dy, 1) = (e(x-1) - e(x+1), e(y+1) - e(y-1), 1)
    ctx.Call(Mov, ctx.R(6), ctx.R(36));
    ctx.Call(Sub1, ctx.C(6, 0), ctx.C(2, 0), ctx.C(1, 0));
    ctx.Call(Sub1, ctx.C(6, 1), ctx.C(4, 0), ctx.C(3, 0));
    ctx.Call(Dot3, ctx.R(7), ctx.R(6), ctx.R(6));
    ctx.Call(RsqBroadcast, ctx.R(7), ctx.R(7));
    ctx.Call(Mul, ctx.R(6), ctx.R(6), ctx.R(7));
    // Rv = 2 N.z N - (0, 0, 1); s = sat(dot(light, Rv)); shine = s^exponent
    ctx.Call(Add1, ctx.C(7, 0), ctx.C(6, 2), ctx.C(6, 2));
    ctx.Call(SwizzleXXXX, ctx.R(7), ctx.C(7, 0));
    ctx.Call(MulAdd, ctx.R(8), ctx.R(6), ctx.R(7), ctx.R(37));
    ctx.Call(Dot3To1, ctx.C(9, 0), ctx.R(38), ctx.R(8));
    ctx.Call(Sat1, ctx.C(9, 0), ctx.C(9, 0));
    ctx.Call(Pow1, ctx.C(9, 0), ctx.C(9, 0), ctx.C(kExponent, 0));
    ctx.Call(SwizzleXXXX, ctx.R(9), ctx.C(9, 0));
    // l diffuse (1 + ambient) + shine specular colour
    ctx.Call(Dot3, ctx.R(10), ctx.R(0), ctx.R(kLevel));
    ctx.Call(Add, ctx.R(11), ctx.R(kAmbient), ctx.R(kOnes));
    ctx.Call(Mul, ctx.R(11), ctx.R(11), ctx.R(kDiffuse));
    ctx.Call(Mul, ctx.R(11), ctx.R(11), ctx.R(10));
    ctx.Call(MulAdd, ctx.R(kVxOut), ctx.R(9), ctx.R(kSpecular), ctx.R(11));
    VxKeepAlpha(ctx, ctx.R(0));
}

// Edges dark on white: 1 - sqrt of the weighted squared gradients.
void CrayonDrawingKernel(CVxCPUShaderContext& ctx) {
    VxFetch3x3(ctx, 0, 32, kVxRing3x3, 12);
    VxSobel(ctx, 9, 10, 0, 12);
    ctx.Call(Mul, ctx.R(9), ctx.R(9), ctx.R(9));
    ctx.Call(MulAdd, ctx.R(9), ctx.R(10), ctx.R(10), ctx.R(9));
    ctx.Call(Dot3To1, ctx.C(11, 0), ctx.R(9), ctx.R(64));
    ctx.Call(Max1, ctx.C(11, 0), ctx.C(11, 0), ctx.C(36, 0));
    Sqrt(ctx, 11, 11, 1);
    ctx.Call(Sat1, ctx.C(11, 0), ctx.C(11, 0));
    ctx.Call(Sub1, ctx.C(11, 0), ctx.C(kOnes, 0), ctx.C(11, 0));
    ctx.Call(SwizzleXXXX, ctx.R(kVxOut), ctx.C(11, 0));
    VxKeepAlpha(ctx, ctx.R(4));
}

// Relief from the pixel and its lower and left neighbours, about grey 1/3.
void EmbossKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    VxFetchOffset(ctx, 1, 0, 32, 0, 3);  // (x, y + 1)
    VxFetchOffset(ctx, 2, 0, 32, 1, 3);  // (x - 1, y)
    ctx.Call(Add, ctx.R(1), ctx.R(1), ctx.R(2));
    ctx.Call(Mul, ctx.R(1), ctx.R(1), ctx.R(33));
    ctx.Call(MulAdd, ctx.R(1), ctx.R(0), ctx.R(kVxRMinus3), ctx.R(1));
    ctx.Call(Dot3, ctx.R(1), ctx.R(1), ctx.R(64));
    ctx.Call(Add, ctx.R(kVxOut), ctx.R(1), ctx.R(kThird));
    VxKeepAlpha(ctx, ctx.R(0));
}

// inverse (1 - c) + (1 - inverse) c, alpha mixed like the colours.
void InversionKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Sub, ctx.R(1), ctx.R(kOnes), ctx.R(0));
    ctx.Call(Lerp, ctx.R(kVxOut), ctx.R(64), ctx.R(1), ctx.R(0));
}

// Scotopic vision: V = Y (1.33 (1 + (Y + Z) / X) - 1.68) times the tone.
void NightKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    for (u32 k = 0; k < 3; ++k) ctx.Call(Dot3To1, ctx.C(1, k), ctx.R(0), ctx.R(32 + k));
    ctx.Call(Max, ctx.R(1), ctx.R(1), ctx.R(35));
    ctx.Call(Add1, ctx.C(2, 0), ctx.C(1, 1), ctx.C(1, 2));
    ctx.Call(Rcp1, ctx.C(2, 1), ctx.C(1, 0));
    ctx.Call(MulAdd1, ctx.C(2, 0), ctx.C(2, 0), ctx.C(2, 1), ctx.C(kOnes, 0));
    ctx.Call(MulAdd1, ctx.C(2, 0), ctx.C(2, 0), ctx.C(36, 0), ctx.C(37, 0));
    ctx.Call(Mul1, ctx.C(2, 0), ctx.C(2, 0), ctx.C(1, 1));
    ctx.Call(SwizzleXXXX, ctx.R(2), ctx.C(2, 0));
    ctx.Call(Mul, ctx.R(kVxOut), ctx.R(2), ctx.R(64));
    VxKeepAlpha(ctx, ctx.R(0));
}

// The pixel scaled by 1 - floor(edge strength x line width).
void OutlineKernel(CVxCPUShaderContext& ctx) {
    // The ring from the three offsets of the row above: negated they give
    // the row below, the middle one turned gives left and right.
    VxFetchSource(ctx, ctx.R(4));
    VxFetchOffset(ctx, 0, 0, 32, 0, 12);                         // (-1, -1)
    VxFetchOffset(ctx, 1, 0, 33, 0, 12);                         // (0, -1)
    VxFetchOffset(ctx, 2, 0, 34, 0, 12);                         // (1, -1)
    VxFetchOffset(ctx, 8, 0, 32, 0, 12, true);                   // (1, 1)
    VxFetchOffset(ctx, 7, 0, 33, 0, 12, true);                   // (0, 1)
    VxFetchOffset(ctx, 6, 0, 34, 0, 12, true);                   // (-1, 1)
    ctx.CallSwizzle(Swizzle, ctx.R(13), ctx.R(33), 4, 0, 0, 0);  // (-1, 0)
    ctx.Call(Add, ctx.R(12), ctx.R(kVxCoord), ctx.R(13));
    ctx.Call(TexRect, ctx.R(3), ctx.R(12), ctx.Unit(0));
    ctx.Call(Sub, ctx.R(12), ctx.R(kVxCoord), ctx.R(13));
    ctx.Call(TexRect, ctx.R(5), ctx.R(12), ctx.Unit(0));
    VxSobel(ctx, 9, 10, 0, 12);
    ctx.Call(Mul, ctx.R(9), ctx.R(9), ctx.R(9));
    ctx.Call(MulAdd, ctx.R(9), ctx.R(10), ctx.R(10), ctx.R(9));
    ctx.Call(Dot3To1, ctx.C(11, 0), ctx.R(9), ctx.R(kOnes));
    ctx.Call(Sat1, ctx.C(11, 0), ctx.C(11, 0));
    ctx.Call(Max1, ctx.C(11, 0), ctx.C(11, 0), ctx.C(35, 0));
    Sqrt(ctx, 11, 11, 1);
    ctx.Call(Sat1, ctx.C(11, 0), ctx.C(11, 0));
    ctx.Call(Mul1, ctx.C(11, 0), ctx.C(11, 0), ctx.C(64, 0));
    ctx.Call(Floor1, ctx.C(11, 0), ctx.C(11, 0));
    ctx.Call(Sub1, ctx.C(11, 0), ctx.C(kOnes, 0), ctx.C(11, 0));
    ctx.Call(SwizzleXXXX, ctx.R(11), ctx.C(11, 0));
    ctx.Call(Mul, ctx.R(kVxOut), ctx.R(4), ctx.R(11));
    VxKeepAlpha(ctx, ctx.R(4));
}

// floor(sat(c) n + t) / n with t = 0.5 (palette cut) or the dither threshold.
void Posterise(CVxCPUShaderContext& ctx, u32 c, u32 t) {
    ctx.Call(Sat, ctx.R(1), ctx.R(c));
    ctx.Call(MulAdd, ctx.R(1), ctx.R(1), ctx.R(64), ctx.R(t));
    ctx.Call(Floor, ctx.R(1), ctx.R(1));
    ctx.Call(Mul, ctx.R(kVxOut), ctx.R(1), ctx.R(65));
    VxKeepAlpha(ctx, ctx.R(c));
}

void PaletteCutKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    Posterise(ctx, 0, kVxRHalf);
}

// 2x2 ordered dither: a = |px - py| with px, py the column and row parities
// (0 or 0.5); t = (a + 1/4, 3/4 - a) in red/blue and green/alpha.
void DitheringKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Floor, ctx.R(2), ctx.R(kVxCoord));
    ctx.Call(Mul, ctx.R(2), ctx.R(2), ctx.R(kVxRHalf));
    ctx.Call(Fract, ctx.R(2), ctx.R(2));
    ctx.Call(Sub1, ctx.C(3, 0), ctx.C(2, 0), ctx.C(2, 1));
    ctx.Call(Abs1, ctx.C(3, 0), ctx.C(3, 0));
    ctx.Call(SwizzleXXXX, ctx.R(3), ctx.C(3, 0));
    // (a, -a, a, -a) + (1/4, 3/4, 1/4, 3/4); R32 = (0.5, 0.25, 0, 0).
    ctx.Call(Add1, ctx.C(4, 0), ctx.C(3, 0), ctx.C(32, 1));
    ctx.Call(Add1, ctx.C(4, 1), ctx.C(32, 0), ctx.C(32, 1));
    ctx.Call(Sub1, ctx.C(4, 1), ctx.C(4, 1), ctx.C(3, 0));
    ctx.Call(Mov1, ctx.C(4, 2), ctx.C(4, 0));
    ctx.Call(Mov1, ctx.C(4, 3), ctx.C(4, 1));
    Posterise(ctx, 0, 4);
}

// The luma kept, the chroma replaced by IQMask.y and .z, back to RGB.
void SepiaToneKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Mov, ctx.R(1), ctx.R(64));
    ctx.Call(Dot3To1, ctx.C(1, 0), ctx.R(0), ctx.R(32));
    for (u32 k = 0; k < 3; ++k) ctx.Call(Dot3To1, ctx.C(kVxOut, k), ctx.R(1), ctx.R(35 + k));
    VxKeepAlpha(ctx, ctx.R(0));
}

// The cube on unit 2 at sat(c) 0.75 + 1/64.
void Technicolor3StripKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Sat, ctx.R(1), ctx.R(0));
    ctx.Call(MulAdd, ctx.R(1), ctx.R(1), ctx.R(32), ctx.R(33));
    ctx.Call(Tex3D, ctx.R(kVxOut), ctx.R(1), ctx.Unit(2));
    VxKeepAlpha(ctx, ctx.R(0));
}

// (r, 0.8 g + 0.2 b, 0.8 g + 0.2 b, a).
void Technicolor2StripKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(kVxOut));
    ctx.Call(Dot3To1, ctx.C(kVxOut, 1), ctx.R(kVxOut), ctx.R(32));
    ctx.Call(Mov1, ctx.C(kVxOut, 2), ctx.C(kVxOut, 1));
}

// Per component: the tint colour, replaced in turn by multiply, add,
// screen, lighten and darken where their switch uniforms are >= 0.
void TintingKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kColor = 64, kInvColor = 65, kCmp0 = 66;
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(kColor));
    ctx.Call(Mul, ctx.R(1), ctx.R(0), ctx.R(kColor));
    ctx.Call(Cmp, ctx.R(kVxOut), ctx.R(kCmp0), ctx.R(kVxOut), ctx.R(1));
    ctx.Call(Add, ctx.R(1), ctx.R(0), ctx.R(kColor));
    ctx.Call(Cmp, ctx.R(kVxOut), ctx.R(kCmp0 + 1), ctx.R(kVxOut), ctx.R(1));
    ctx.Call(Sub, ctx.R(1), ctx.R(kOnes), ctx.R(0));
    ctx.Call(Mul, ctx.R(1), ctx.R(1), ctx.R(kInvColor));
    ctx.Call(Sub, ctx.R(1), ctx.R(kOnes), ctx.R(1));
    ctx.Call(Cmp, ctx.R(kVxOut), ctx.R(kCmp0 + 2), ctx.R(kVxOut), ctx.R(1));
    ctx.Call(Max, ctx.R(1), ctx.R(0), ctx.R(kColor));
    ctx.Call(Cmp, ctx.R(kVxOut), ctx.R(kCmp0 + 3), ctx.R(kVxOut), ctx.R(1));
    ctx.Call(Min, ctx.R(1), ctx.R(0), ctx.R(kColor));
    ctx.Call(Cmp, ctx.R(kVxOut), ctx.R(kCmp0 + 4), ctx.R(kVxOut), ctx.R(1));
}

// The gradient magnitude of each colour channel.
void SobelOperatorKernel(CVxCPUShaderContext& ctx) {
    VxFetch3x3(ctx, 0, 32, kVxRing3x3, 12);
    VxSobel(ctx, 9, 10, 0, 12);
    ctx.Call(Mul, ctx.R(9), ctx.R(9), ctx.R(9));
    ctx.Call(MulAdd, ctx.R(9), ctx.R(10), ctx.R(10), ctx.R(9));
    Sqrt(ctx, kVxOut, 9, 3);
    VxKeepAlpha(ctx, ctx.R(4));
}

const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("fxCopperplate"), CopperplateKernel},
    {VxPassKey("fxCrayonDrawing"), CrayonDrawingKernel},
    {VxPassKey("fxDithering"), DitheringKernel},
    {VxPassKey("fxEmboss"), EmbossKernel},
    {VxPassKey("fxInversion"), InversionKernel},
    {VxPassKey("fxNight"), NightKernel},
    {VxPassKey("fxOutline"), OutlineKernel},
    {VxPassKey("fxPaletteCut"), PaletteCutKernel},
    {VxPassKey("fxSepiaTone"), SepiaToneKernel},
    {VxPassKey("fxSobelOperator"), SobelOperatorKernel},
    {VxPassKey("fxTechnicolor(3strip)"), Technicolor3StripKernel},
    {VxPassKey("fxTechnicolor(2strip)"), Technicolor2StripKernel},
    {VxPassKey("fxTinting"), TintingKernel},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsStylise() { return kKernels; }

VX_NAMESPACE_END
