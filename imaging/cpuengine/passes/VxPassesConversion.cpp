// Conversion passes: legalisers, the keyer, the SQ debayer and raw gain,
// the PQ and l-alpha-beta conversions, a solid fill and the plain copy.
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxPassKernelSupport.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// The copy pass is known only by its key.
constexpr u32 kCopyPassKey = 0x8A75367Fu;

// R64 = FillColor; no texture is read.
void KernelSolidFill(CVxCPUShaderContext& ctx) { ctx.Call(Mov, ctx.R(120), ctx.R(64)); }

void KernelCopy(CVxCPUShaderContext& ctx) { ctx.Call(TexRect, ctx.R(120), ctx.R(124), ctx.Unit(0)); }

// Legalisers: the chroma of sat(c) is reduced by the clamp-scale key and
// limited so that Y +- C' stays within the standard's excursions.
// Registers: luma and chroma rows at rows, the back rows at rows + 3, the
// key factors at 38 and 39, the upper and lower limit at 40 and 41, the
// chroma cap at cap.
void Legalize(CVxCPUShaderContext& ctx, u32 cap) {
    constexpr u32 kClampScale = 64, kRows = 32, kFactors = 38, kFactorOffsets = 39, kHigh = 40, kLow = 41;
    auto C = [&](u32 r, u32 k) { return ctx.C(r, k); };
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Sat, ctx.R(1), ctx.R(0));
    for (u32 k = 0; k < 3; ++k) ctx.Call(Dot3To1, C(2, k), ctx.R(1), ctx.R(kRows + k));  // Y, c1, c2
    f32* y = C(2, 0);
    f32* chroma = C(3, 0);
    ctx.Call(Mul1, chroma, C(2, 1), C(2, 1));
    ctx.Call(MulAdd1, chroma, C(2, 2), C(2, 2), chroma);
    ctx.Call(Rsq1, chroma, chroma);
    ctx.Call(Rcp1, chroma, chroma);  // exact 0 for 0
    // Key terms (f1 C, f2 (Y + C), f2 (1 - Y + C)), then sat(dot + clampScale.w).
    ctx.Call(Mov1, C(4, 0), chroma);
    ctx.Call(Add1, C(4, 1), y, chroma);
    ctx.Call(Sub1, C(4, 2), y, chroma);
    ctx.Call(MulAdd, ctx.R(4), ctx.R(4), ctx.R(kFactors), ctx.R(kFactorOffsets));
    f32* key = C(5, 0);
    ctx.Call(DotHTo1, key, ctx.R(4), ctx.R(kClampScale));
    ctx.Call(Sat1, key, key);
    f32* reduced = C(5, 1);
    ctx.Call(Sub1, reduced, C(kVxR1, 0), key);
    ctx.Call(Mul1, reduced, reduced, chroma);
    // A = min(Y - max(Y - C', Lo), min(Y + C', H) - Y, K).
    f32* lo = C(5, 2);
    f32* hi = C(5, 3);
    ctx.Call(Sub1, lo, y, reduced);
    ctx.Call(Max1, lo, lo, C(kLow, 0));
    ctx.Call(Add1, hi, y, reduced);
    ctx.Call(Min1, hi, hi, C(kHigh, 0));
    f32* a = C(6, 0);
    ctx.Call(Sub1, a, y, lo);
    ctx.Call(Sub1, C(6, 1), hi, y);
    ctx.Call(Min1, a, a, C(6, 1));
    ctx.Call(Min1, a, a, C(cap, 0));
    // Chroma scale A / C, 0 where C = 0 (the chroma stays 0).
    f32* scale = C(6, 2);
    ctx.Call(Rcp1, scale, chroma);
    ctx.Call(Mul1, scale, scale, a);
    ctx.Call(Neg1, C(6, 3), chroma);
    ctx.Call(Cmp1, scale, C(6, 3), scale, C(kVxR0, 0));
    ctx.Call(Mul1, C(2, 1), C(2, 1), scale);
    ctx.Call(Mul1, C(2, 2), C(2, 2), scale);
    for (u32 k = 0; k < 3; ++k) ctx.Call(Dot3To1, C(kVxOut, k), ctx.R(2), ctx.R(kRows + 3 + k));
    ctx.Call(Max, ctx.R(kVxOut), ctx.R(kVxOut), ctx.R(kVxR0));
    VxKeepAlpha(ctx, ctx.R(0));
}
void LegalizeNTSCKernel(CVxCPUShaderContext& ctx) { Legalize(ctx, 42); }
void LegalizePALKernel(CVxCPUShaderContext& ctx) { Legalize(ctx, 40); }

// Green or blue screen key, in a packed form (key in the integer part,
// colour in the fraction) or a plain one (premultiplied or key in alpha).
void KeyerKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kScreen = 64, kScaleToOne = 65, kRemap = 66, kShowRange = 67, k1000 = 32, kColourCap = 34;
    auto C = [&](u32 r, u32 k) { return ctx.C(r, k); };
    VxFetchSource(ctx, ctx.R(0));
    f32* green = C(1, 0);
    f32* blue = C(1, 1);
    f32* key = C(1, 2);
    ctx.Call(Max1, green, C(0, 0), C(0, 2));
    ctx.Call(Sub1, green, C(0, 1), green);
    ctx.Call(Sat1, green, green);
    ctx.Call(Max1, blue, C(0, 0), C(0, 1));
    ctx.Call(Sub1, blue, C(0, 2), blue);
    ctx.Call(Sat1, blue, blue);
    ctx.Call(Cmp1, key, C(kScreen, 0), green, blue);
    ctx.Call(Mul1, key, key, C(kScaleToOne, 0));
    ctx.Call(Sat1, key, key);
    // Packed: floor(1000 + 1000 k) + sat(min(c, 0.9995)) where k > 0.
    ctx.Call(MulAdd1, C(1, 3), key, C(k1000, 0), C(k1000, 0));
    ctx.Call(Floor1, C(1, 3), C(1, 3));
    ctx.Call(SwizzleXXXX, ctx.R(2), C(1, 3));
    ctx.Call(Min, ctx.R(3), ctx.R(0), ctx.R(kColourCap));
    ctx.Call(Sat, ctx.R(3), ctx.R(3));
    ctx.Call(Add, ctx.R(2), ctx.R(2), ctx.R(3));
    ctx.Call(Neg1, C(4, 0), key);
    ctx.Call(SwizzleXXXX, ctx.R(4), C(4, 0));
    ctx.Call(Cmp, ctx.R(2), ctx.R(4), ctx.R(2), ctx.R(0));
    ctx.Call(Mov1, C(2, 3), C(0, 3));  // P
    // Plain: D = ((1 - k) c.rgb, c.a), E = (c.rgb, 1 - k).
    ctx.Call(Sub1, C(5, 0), C(kVxR1, 0), key);
    ctx.Call(SwizzleXXXX, ctx.R(5), C(5, 0));
    ctx.Call(Mul, ctx.R(6), ctx.R(0), ctx.R(5));
    ctx.Call(Mov1, C(6, 3), C(0, 3));
    ctx.Call(Mov, ctx.R(7), ctx.R(0));
    ctx.Call(Mov1, C(7, 3), C(5, 0));
    ctx.Call(Lerp, ctx.R(6), ctx.R(kShowRange), ctx.R(6), ctx.R(7));  // Q
    ctx.Call(Lerp, ctx.R(kVxOut), ctx.R(kRemap), ctx.R(2), ctx.R(6));
}

// Malvar-He-Cutler demosaicking of a one-channel mosaic on unit 0. The
// table names the site colour at (even x, even y), (odd, even), (even,
// odd), (odd, odd): 0 red, 1 green in a red row, 2 green in a blue row, 3 blue.
void SQDeBayer(CVxCPUShaderContext& ctx, const u32 (&sites)[4]) {
    auto C = [&](u32 r, u32 k) { return ctx.C(r, k); };
    // Samples: R0 = (C, v(0,1), v(-1,0), v(0,-1)), R1 = (v(1,0), diagonals...),
    // fetched at the coordinates plus the loader's offsets (two per register).
    struct Tap {
        u32 reg, swz, dr, dk;
    };
    static constexpr Tap kTaps[12] = {
        {32, 0, 0, 1}, {32, 1, 1, 0}, {33, 0, 0, 2}, {33, 1, 1, 1}, {34, 0, 0, 3}, {34, 1, 1, 2},
        {35, 0, 1, 3}, {35, 1, 2, 0}, {36, 0, 2, 1}, {36, 1, 2, 2}, {37, 0, 2, 3}, {37, 1, 3, 0},
    };
    // Taps: (0,1) (-1,1) (-1,0) (-1,-1) (0,-1) (1,-1) (1,0) (1,1) (0,2) (-2,0) (0,-2) (2,0).
    ctx.Call(TexRect1, C(0, 0), ctx.R(kVxCoord), ctx.Unit(0));
    for (const Tap& t : kTaps) {
        ctx.Call(t.swz ? SwizzleZWZW : SwizzleXYXY, ctx.R(4), ctx.R(t.reg));
        ctx.Call(Add, ctx.R(4), ctx.R(4), ctx.R(kVxCoord));
        ctx.Call(TexRect1, C(t.dr, t.dk), ctx.R(4), ctx.Unit(0));
    }
    // R0 = (C, n, w-diag, w), R1 = (nw... ): name the taps.
    f32* c = C(0, 0);
    f32* n = C(0, 1);   // (0, 1)
    f32* d1 = C(1, 0);  // (-1, 1)
    f32* w = C(0, 2);   // (-1, 0)
    f32* d2 = C(1, 1);  // (-1, -1)
    f32* s = C(0, 3);   // (0, -1)
    f32* d3 = C(1, 2);  // (1, -1)
    f32* e = C(1, 3);   // (1, 0)
    f32* d4 = C(2, 0);  // (1, 1)
    f32* n2 = C(2, 1);  // (0, 2)
    f32* w2 = C(2, 2);  // (-2, 0)
    f32* s2 = C(2, 3);  // (0, -2)
    f32* e2 = C(3, 0);  // (2, 0)
    // Sums: row neighbours, column neighbours, diagonals, far row, far column.
    f32* sumH = C(5, 0);
    f32* sumV = C(5, 1);
    f32* diag = C(5, 2);
    f32* farH = C(5, 3);
    f32* farV = C(6, 0);
    f32* tmp = C(6, 1);
    ctx.Call(Add1, sumH, w, e);
    ctx.Call(Add1, sumV, n, s);
    ctx.Call(Add1, diag, d1, d2);
    ctx.Call(Add1, tmp, d3, d4);
    ctx.Call(Add1, diag, diag, tmp);
    ctx.Call(Add1, farH, w2, e2);
    ctx.Call(Add1, farV, n2, s2);
    // Interpolants in R7 = (X, H, V, K); the centre weights are R44.
    constexpr u32 kMinusEighth = 38, kMinus3Sixteenths = 43, kCentre = 44;
    f32* half = C(kVxRHalf, 0);
    f32* quarter = C(110, 0);
    f32* sixteenth = C(111, 0);
    f32* minusEighth = C(kMinusEighth, 0);
    ctx.Call(SwizzleXXXX, ctx.R(7), c);
    ctx.Call(Mul, ctx.R(7), ctx.R(7), ctx.R(kCentre));
    f32* X = C(7, 0);
    f32* H = C(7, 1);
    f32* V = C(7, 2);
    f32* K = C(7, 3);
    ctx.Call(Add1, tmp, sumH, sumV);
    ctx.Call(MulAdd1, X, tmp, quarter, X);
    ctx.Call(Add1, tmp, farH, farV);
    ctx.Call(MulAdd1, X, tmp, minusEighth, X);
    ctx.Call(MulAdd1, K, tmp, C(kMinus3Sixteenths, 0), K);
    ctx.Call(MulAdd1, K, diag, quarter, K);
    ctx.Call(MulAdd1, H, sumH, half, H);
    ctx.Call(MulAdd1, H, diag, minusEighth, H);
    ctx.Call(MulAdd1, H, farV, sixteenth, H);
    ctx.Call(MulAdd1, H, farH, minusEighth, H);
    ctx.Call(MulAdd1, V, sumV, half, V);
    ctx.Call(MulAdd1, V, diag, minusEighth, V);
    ctx.Call(MulAdd1, V, farV, minusEighth, V);
    ctx.Call(MulAdd1, V, farH, sixteenth, V);
    // The four site colours in R8 to R11, alpha 1.
    const f32* site[4][3] = {{c, X, K}, {H, c, V}, {V, c, H}, {K, X, c}};
    for (u32 i = 0; i < 4; ++i) {
        ctx.Call(Mov, ctx.R(8 + i), ctx.R(kVxR1));
        for (u32 k = 0; k < 3; ++k) ctx.Call(Mov1, C(8 + i, k), site[i][k]);
    }
    VxPixelParity(ctx, 12);
    ctx.Call(SwizzleXXXX, ctx.R(13), C(12, 0));
    ctx.Call(SwizzleXXXX, ctx.R(14), C(12, 1));
    ctx.Call(Cmp, ctx.R(15), ctx.R(13), ctx.R(8 + sites[0]), ctx.R(8 + sites[1]));
    ctx.Call(Cmp, ctx.R(16), ctx.R(13), ctx.R(8 + sites[2]), ctx.R(8 + sites[3]));
    ctx.Call(Cmp, ctx.R(kVxOut), ctx.R(14), ctx.R(15), ctx.R(16));
}
void SQDeBayerBGGRKernel(CVxCPUShaderContext& ctx) { SQDeBayer(ctx, {3, 2, 1, 0}); }
void SQDeBayerGBRGKernel(CVxCPUShaderContext& ctx) { SQDeBayer(ctx, {2, 3, 0, 1}); }
void SQDeBayerGRBGKernel(CVxCPUShaderContext& ctx) { SQDeBayer(ctx, {1, 0, 3, 2}); }
void SQDeBayerRGGBKernel(CVxCPUShaderContext& ctx) { SQDeBayer(ctx, {0, 1, 2, 3}); }

// Per-site gain of a one-channel mosaic: gain4.x, y, z, w at (even, even),
// (odd, even), (even, odd), (odd, odd).
void RAWGainKernel(CVxCPUShaderContext& ctx) {
    auto C = [&](u32 r, u32 k) { return ctx.C(r, k); };
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(kVxR0));
    ctx.Call(TexRect1, C(0, 0), ctx.R(kVxCoord), ctx.Unit(0));
    VxPixelParity(ctx, 1);
    ctx.Call(Cmp1, C(2, 0), C(1, 0), C(64, 0), C(64, 1));
    ctx.Call(Cmp1, C(2, 1), C(1, 0), C(64, 2), C(64, 3));
    ctx.Call(Cmp1, C(2, 0), C(1, 1), C(2, 0), C(2, 1));
    ctx.Call(Mul1, C(kVxOut, 0), C(0, 0), C(2, 0));
}

// BT.709 signal to PQ: 2.4 power scaled to the 10000 cd/m2 range, to P3
// primaries, then the ST 2084 encoding, mirrored for negative values.
void Rec709toPQKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kExponent = 36, kRows = 37, kM1 = 40, kC2 = 41, kC1 = 42, kC3 = 43, kM2 = 44, kNegScale = 45, kScale = 46;
    auto C = [&](u32 r, u32 k) { return ctx.C(r, k); };
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Abs, ctx.R(1), ctx.R(0));
    for (u32 k = 0; k < 3; ++k) ctx.Call(Pow1, C(1, k), C(1, k), C(kExponent, 0));
    ctx.Call(Cmp, ctx.R(2), ctx.R(0), ctx.R(kNegScale), ctx.R(kScale));
    ctx.Call(Mul, ctx.R(1), ctx.R(1), ctx.R(2));
    for (u32 k = 0; k < 3; ++k) ctx.Call(Dot3To1, C(3, k), ctx.R(1), ctx.R(kRows + k));
    ctx.Call(Abs, ctx.R(4), ctx.R(3));
    ctx.Call(Cmp, ctx.R(5), ctx.R(3), ctx.R(kVxRMinus1), ctx.R(kVxR1));
    for (u32 k = 0; k < 3; ++k) {
        f32* y = C(4, k);
        ctx.Call(Pow1, y, y, C(kM1, 0));
        ctx.Call(MulAdd1, C(6, 0), y, C(kC2, 0), C(kC1, 0));
        ctx.Call(MulAdd1, C(6, 1), y, C(kC3, 0), C(kVxR1, 0));
        ctx.Call(Rcp1, C(6, 1), C(6, 1));
        ctx.Call(Mul1, C(6, 0), C(6, 0), C(6, 1));
        ctx.Call(Pow1, C(kVxOut, k), C(6, 0), C(kM2, 0));
    }
    ctx.Call(Mul, ctx.R(kVxOut), ctx.R(kVxOut), ctx.R(5));
    VxKeepAlpha(ctx, ctx.R(0));
}

// RGB to l-alpha-beta, with the unclamped Rec. 601 luma in w.
void LAlphaBetaKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Sat, ctx.R(1), ctx.R(0));
    VxToLAlphaBeta(ctx, kVxOut, 1, 35, 32, 3);
    ctx.Call(Dot3To1, ctx.C(kVxOut, 3), ctx.R(0), ctx.R(38));
}

const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("SolidFill"), KernelSolidFill},
    {kCopyPassKey, KernelCopy},
    {VxPassKey("fxLegalizeNTSC"), LegalizeNTSCKernel},
    {VxPassKey("fxLegalizePAL"), LegalizePALKernel},
    {VxPassKey("fxKeyer"), KeyerKernel},
    {VxPassKey("SQDeBayerBGGR"), SQDeBayerBGGRKernel},
    {VxPassKey("SQDeBayerGBRG"), SQDeBayerGBRGKernel},
    {VxPassKey("SQDeBayerGRBG"), SQDeBayerGRBGKernel},
    {VxPassKey("SQDeBayerRGGB"), SQDeBayerRGGBKernel},
    {VxPassKey("RAWGain"), RAWGainKernel},
    {VxPassKey("Rec709toPQ"), Rec709toPQKernel},
    {0x830B5D7Cu, LAlphaBetaKernel},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsConversion() { return kKernels; }

VX_NAMESPACE_END
