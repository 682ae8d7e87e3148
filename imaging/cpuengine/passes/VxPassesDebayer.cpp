// Bayer mosaics to RGB: the grey copy, the bilinear passes per filter order
// and the two-pass gradient-directed method (green, then red and blue from
// the colour differences).
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxHLSBlocks.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// The mosaic value at the lanes' pixels moved by (dx, dy) into one component.
void Raw(CVxCPUShaderContext& ctx, f32* d, const f32* dx, const f32* dy) {
    ctx.Call(Mov, ctx.R(31), ctx.R(kVxCoord));
    if (dx) ctx.Call(Add1, ctx.C(31, 0), ctx.C(31, 0), dx);
    if (dy) ctx.Call(Add1, ctx.C(31, 1), ctx.C(31, 1), dy);
    ctx.Call(TexRect1, d, ctx.R(31), ctx.Unit(0));
}

void DeBayerNoneKernel(CVxCPUShaderContext& ctx) {
    ctx.Call(TexRect1, ctx.C(0, 0), ctx.R(kVxCoord), ctx.Unit(0));
    ctx.Call(SwizzleXXXX, ctx.R(kVxOut), ctx.C(0, 0));
}

// Picks among four site colours in R8 to R11 by the lanes' parity: site[i]
// for (even, even), (odd, even), (even, odd), (odd, odd).
void PickBySite(CVxCPUShaderContext& ctx, const u32 (&site)[4]) {
    VxPixelParity(ctx, 12);
    ctx.Call(SwizzleXXXX, ctx.R(13), ctx.C(12, 0));
    ctx.Call(SwizzleXXXX, ctx.R(14), ctx.C(12, 1));
    ctx.Call(Cmp, ctx.R(15), ctx.R(13), ctx.R(8 + site[0]), ctx.R(8 + site[1]));
    ctx.Call(Cmp, ctx.R(16), ctx.R(13), ctx.R(8 + site[2]), ctx.R(8 + site[3]));
    ctx.Call(Cmp, ctx.R(kVxOut), ctx.R(14), ctx.R(15), ctx.R(16));
}

// Bilinear: site codes 0 red, 1 green in a red row, 2 green in a blue row,
// 3 blue. Ring offsets (0,1) (-1,1) (-1,0) (-1,-1) (0,-1) (1,-1) (1,0) (1,1)
// in R32 to R35, weights (0.5, 0.25, 0.5, 0.25) in R36.
void LQDeBayer(CVxCPUShaderContext& ctx, const u32 (&site)[4]) {
    auto C = [&](u32 r, u32 k) { return ctx.C(r, k); };
    f32* c = C(0, 0);
    ctx.Call(TexRect1, c, ctx.R(kVxCoord), ctx.Unit(0));
    f32* tap[8];
    for (u32 i = 0; i < 8; ++i) {
        tap[i] = C(1 + i / 4, i % 4);
        Raw(ctx, tap[i], C(32 + i / 2, 2 * (i % 2)), C(32 + i / 2, 2 * (i % 2) + 1));
    }
    f32* up = tap[0];
    f32* left = tap[2];
    f32* down = tap[4];
    f32* right = tap[6];
    f32* H = C(3, 0);
    f32* V = C(3, 1);
    f32* X = C(3, 2);
    f32* D = C(3, 3);
    ctx.Call(Add1, H, left, right);
    ctx.Call(Add1, V, down, up);
    ctx.Call(Add1, X, H, V);
    ctx.Call(Add1, D, tap[3], tap[5]);
    ctx.Call(Add1, C(4, 0), tap[1], tap[7]);
    ctx.Call(Add1, D, D, C(4, 0));
    ctx.Call(Mul1, H, H, C(36, 0));
    ctx.Call(Mul1, V, V, C(36, 2));
    ctx.Call(Mul1, X, X, C(36, 1));
    ctx.Call(Mul1, D, D, C(36, 3));
    const f32* colour[4][3] = {{c, X, D}, {H, c, V}, {V, c, H}, {D, X, c}};
    for (u32 i = 0; i < 4; ++i) {
        ctx.Call(Mov, ctx.R(8 + i), ctx.R(kVxR1));
        for (u32 k = 0; k < 3; ++k) ctx.Call(Mov1, C(8 + i, k), colour[i][k]);
    }
    PickBySite(ctx, site);
}
void LQDeBayerRGGBKernel(CVxCPUShaderContext& ctx) { LQDeBayer(ctx, {0, 1, 2, 3}); }
void LQDeBayerBGGRKernel(CVxCPUShaderContext& ctx) { LQDeBayer(ctx, {3, 2, 1, 0}); }
void LQDeBayerGRBGKernel(CVxCPUShaderContext& ctx) { LQDeBayer(ctx, {1, 0, 3, 2}); }
void LQDeBayerGBRGKernel(CVxCPUShaderContext& ctx) { LQDeBayer(ctx, {2, 3, 0, 1}); }

// Green of the gradient-directed method: out = (raw, green, xc, yc). Taps
// (0,1) (-1,0) (0,-1) (1,0) (0,2) (-2,0) (0,-2) (2,0) from R32 to R35 in
// pairs; R36 = 0.0125, R37 = -0.125.
void HQGreen(CVxCPUShaderContext& ctx, bool greenWhereParitiesDiffer) {
    auto C = [&](u32 r, u32 k) { return ctx.C(r, k); };
    f32* c = C(0, 0);
    ctx.Call(TexRect1, c, ctx.R(kVxCoord), ctx.Unit(0));
    f32* tap[8];
    for (u32 i = 0; i < 8; ++i) {
        tap[i] = C(1 + i / 4, i % 4);
        Raw(ctx, tap[i], C(32 + i / 2, 2 * (i % 2)), C(32 + i / 2, 2 * (i % 2) + 1));
    }
    f32 *n1 = tap[0], *w1 = tap[1], *s1 = tap[2], *e1 = tap[3], *n2 = tap[4], *w2 = tap[5], *s2 = tap[6], *e2 = tap[7];
    f32* half = C(kVxRHalf, 0);
    f32* quarter = C(kVxRQuarter, 0);
    // Second differences 2 raw - far taps, per axis.
    f32* twoC = C(3, 0);
    f32* lapV = C(3, 1);
    f32* lapH = C(3, 2);
    ctx.Call(Add1, twoC, c, c);
    ctx.Call(Sub1, lapV, twoC, n2);
    ctx.Call(Sub1, lapV, lapV, s2);
    ctx.Call(Sub1, lapH, twoC, w2);
    ctx.Call(Sub1, lapH, lapH, e2);
    f32* gv = C(4, 0);
    f32* gh = C(4, 1);
    f32* dv = C(4, 2);
    f32* dh = C(4, 3);
    f32* t = C(5, 0);
    f32* u = C(5, 1);
    ctx.Call(Add1, t, n1, s1);
    ctx.Call(Mul1, u, lapV, quarter);
    ctx.Call(MulAdd1, gv, t, half, u);
    ctx.Call(Add1, t, w1, e1);
    ctx.Call(Mul1, u, lapH, quarter);
    ctx.Call(MulAdd1, gh, t, half, u);
    ctx.Call(Sub1, t, n1, s1);
    ctx.Call(Abs1, t, t);
    ctx.Call(Abs1, u, lapV);
    ctx.Call(Add1, dv, t, u);
    ctx.Call(Sub1, t, w1, e1);
    ctx.Call(Abs1, t, t);
    ctx.Call(Abs1, u, lapH);
    ctx.Call(Add1, dh, t, u);
    // Threshold over the eight taps.
    f32* thr = C(5, 2);
    ctx.Call(Add1, thr, tap[0], tap[1]);
    for (u32 i = 2; i < 8; ++i) ctx.Call(Add1, thr, thr, tap[i]);
    ctx.Call(Mul1, thr, thr, C(36, 0));
    // G: the flatter direction's estimate past the threshold, else the mean.
    f32* diff = C(5, 3);
    f32* G = C(6, 0);
    f32* mean = C(6, 1);
    ctx.Call(Sub1, diff, dv, dh);
    ctx.Call(Cmp1, G, diff, gv, gh);
    ctx.Call(Add1, mean, gv, gh);
    ctx.Call(Mul1, mean, mean, half);
    ctx.Call(Abs1, diff, diff);
    ctx.Call(Sub1, diff, diff, thr);
    ctx.Call(Cmp1, G, diff, mean, G);
    // Site test s = (px - py)^2 - 0.125 and the parity codes.
    VxPixelParity(ctx, 7);
    f32* s = C(6, 2);
    ctx.Call(Sub1, s, C(7, 0), C(7, 1));
    ctx.Call(Mul1, s, s, s);
    ctx.Call(Add1, s, s, C(37, 0));
    ctx.Call(Mov1, ctx.C(kVxOut, 0), c);
    if (greenWhereParitiesDiffer) {
        ctx.Call(Cmp1, ctx.C(kVxOut, 1), s, G, c);
        // 0.25 - px = -(px - 0.25).
        ctx.Call(Floor1, t, C(kVxCoord, 0));
        ctx.Call(Mul1, t, t, half);
        ctx.Call(Fract1, t, t);
        ctx.Call(Add1, t, t, C(38, 0));
        ctx.Call(Neg1, ctx.C(kVxOut, 2), t);
    } else {
        ctx.Call(Cmp1, ctx.C(kVxOut, 1), s, c, G);
        ctx.Call(Mov1, ctx.C(kVxOut, 2), C(7, 0));
    }
    ctx.Call(Mov1, ctx.C(kVxOut, 3), C(7, 1));
}
void HQDeBayerCGKernel(CVxCPUShaderContext& ctx) { HQGreen(ctx, true); }
void HQDeBayerGCKernel(CVxCPUShaderContext& ctx) { HQGreen(ctx, false); }

// Red and blue from the green pass's (raw, green, xc, yc): the pixel's own
// sample, or green plus the mean colour difference of the row, column or
// diagonal neighbours, clamped. order lists the candidates (0 own, 1 row,
// 2 column, 3 diagonal) for red and blue at (yc >= 0, xc < 0),
// (yc >= 0, xc >= 0), (yc < 0, xc < 0), (yc < 0, xc >= 0).
void HQRedBlue(CVxCPUShaderContext& ctx, const u32 (&order)[4][2]) {
    auto C = [&](u32 r, u32 k) { return ctx.C(r, k); };
    const f32* m1 = C(32, 0);
    const f32* p1 = C(34, 0);
    VxFetchSource(ctx, ctx.R(0));
    // Colour differences x - y of the neighbours into C(1, i) .. C(2, i).
    const f32* offset[8][2] = {{m1, nullptr}, {p1, nullptr}, {nullptr, m1}, {nullptr, p1}, {m1, m1}, {p1, m1}, {m1, p1}, {p1, p1}};
    for (u32 i = 0; i < 8; ++i) {
        VxFetchAt(ctx, ctx.R(3), 0, offset[i][0], offset[i][1], 4);
        ctx.Call(Sub1, C(1 + i / 4, i % 4), C(3, 0), C(3, 1));
    }
    f32* G0 = C(0, 1);
    f32* cand[4] = {C(0, 0), C(5, 0), C(5, 1), C(5, 2)};
    ctx.Call(Add1, cand[1], C(1, 0), C(1, 1));
    ctx.Call(MulAdd1, cand[1], cand[1], C(kVxRHalf, 0), G0);
    ctx.Call(Add1, cand[2], C(1, 2), C(1, 3));
    ctx.Call(MulAdd1, cand[2], cand[2], C(kVxRHalf, 0), G0);
    ctx.Call(Add1, cand[3], C(2, 0), C(2, 1));
    ctx.Call(Add1, cand[3], cand[3], C(2, 2));
    ctx.Call(Add1, cand[3], cand[3], C(2, 3));
    ctx.Call(MulAdd1, cand[3], cand[3], C(kVxRQuarter, 0), G0);
    for (u32 i = 1; i < 4; ++i) ctx.Call(Sat1, cand[i], cand[i]);
    for (u32 i = 0; i < 4; ++i) {
        ctx.Call(Mov, ctx.R(8 + i), ctx.R(kVxR1));
        ctx.Call(Mov1, C(8 + i, 0), cand[order[i][0]]);
        ctx.Call(Mov1, C(8 + i, 1), G0);
        ctx.Call(Mov1, C(8 + i, 2), cand[order[i][1]]);
    }
    ctx.Call(SwizzleXXXX, ctx.R(13), C(0, 2));
    ctx.Call(SwizzleXXXX, ctx.R(14), C(0, 3));
    ctx.Call(Cmp, ctx.R(15), ctx.R(13), ctx.R(8), ctx.R(9));
    ctx.Call(Cmp, ctx.R(16), ctx.R(13), ctx.R(10), ctx.R(11));
    ctx.Call(Cmp, ctx.R(kVxOut), ctx.R(14), ctx.R(16), ctx.R(15));
}
void HQDeBayerBRKernel(CVxCPUShaderContext& ctx) { HQRedBlue(ctx, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}); }
void HQDeBayerRBKernel(CVxCPUShaderContext& ctx) { HQRedBlue(ctx, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}); }

const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("DeBayerNONE"), DeBayerNoneKernel},     {VxPassKey("LQDeBayerRGGB"), LQDeBayerRGGBKernel},
    {VxPassKey("LQDeBayerBGGR"), LQDeBayerBGGRKernel}, {VxPassKey("LQDeBayerGRBG"), LQDeBayerGRBGKernel},
    {VxPassKey("LQDeBayerGBRG"), LQDeBayerGBRGKernel}, {VxPassKey("HQDeBayerCG"), HQDeBayerCGKernel},
    {VxPassKey("HQDeBayerGC"), HQDeBayerGCKernel},     {VxPassKey("HQDeBayerBR"), HQDeBayerBRKernel},
    {VxPassKey("HQDeBayerRB"), HQDeBayerRBKernel},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsDebayer() { return kKernels; }

VX_NAMESPACE_END
