#pragma once
// The building blocks of the range-weighted, qualified, grading and
// range-limited blur passes: low/mid/high weights, hue/lightness/saturation
// of a colour and back, and the HLS key over a 3x3 smoothing. One copy,
// so every pass that keys or shifts agrees on the same pixel.
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/passes/detail/VxPassKernelSupport.h"

VX_NAMESPACE_BEGIN

// The HLS constants every loader of these passes sets: R62 = (1e-10,
// 2.000001, 0, 1), R63 = (0, 1/3, 2/3, 0).
inline constexpr u32 kVxHLSConst = 62, kVxHLSThirds = 63;
inline constexpr u32 kVxRSixth = 102, kVxRQuarter = 110;

// Registers of the low/mid/high weights: luma weights, 1/lowMid, midHigh,
// 1/(1 - midHigh) (only their x components are read).
struct SVxRangeRegs {
    u32 luma, rcpLowMid, midHigh, rcpOneMinusMidHigh;
};

// d.x, d.y, d.z = wl, wm, wh of the colour v, Y = dot(v.rgb, luma).
// t is a temporary.
inline void VxRangeWeights(CVxCPUShaderContext& ctx, u32 d, u32 v, const SVxRangeRegs& r, u32 t) {
    using namespace VxShaderOp;
    f32* Y = ctx.C(t, 0);
    ctx.Call(Dot3To1, Y, ctx.R(v), ctx.R(r.luma));
    f32* wl = ctx.C(d, 0);
    f32* wm = ctx.C(d, 1);
    f32* wh = ctx.C(d, 2);
    ctx.Call(Mul1, wl, Y, ctx.C(r.rcpLowMid, 0));
    ctx.Call(Sub1, wl, ctx.C(kVxR1, 0), wl);
    ctx.Call(Sat1, wl, wl);
    ctx.Call(Sub1, wh, Y, ctx.C(r.midHigh, 0));
    ctx.Call(Sat1, wh, wh);
    ctx.Call(Mul1, wh, wh, ctx.C(r.rcpOneMinusMidHigh, 0));
    ctx.Call(Sub1, wm, ctx.C(kVxR1, 0), wl);
    ctx.Call(Sub1, wm, wm, wh);
    ctx.Call(Sat1, wm, wm);
}

// Where the 1e-10 and 2.000001 of the lightness and saturation sit.
struct SVxHLSConsts {
    const f32* epsilon;
    const f32* twoPlus;
};

// d.x, d.y, d.z = H, L, S of the colour b (d.w untouched; only d.y and d.z
// without hue). The channel differences use the clamped colour, the branch
// tests b itself; black has S = +inf (d / 0). t and t + 1 are temporaries;
// d may not be b. The constants default to R62.
inline void VxHLSOf(CVxCPUShaderContext& ctx, u32 d, u32 b, u32 t, bool hue = true, SVxHLSConsts k = {}) {
    using namespace VxShaderOp;
    if (!k.epsilon) k = {ctx.C(kVxHLSConst, 0), ctx.C(kVxHLSConst, 1)};
    auto C = [&](u32 r, u32 k) { return ctx.C(r, k); };
    f32* mx = C(t, 0);
    f32* mn = C(t, 1);
    f32* dd = C(t, 2);
    f32* s = C(t, 3);
    ctx.Call(Max1, mx, C(b, 0), C(b, 1));
    ctx.Call(Max1, mx, mx, C(b, 2));
    ctx.Call(Sat1, mx, mx);
    ctx.Call(Min1, mn, C(b, 0), C(b, 1));
    ctx.Call(Min1, mn, mn, C(b, 2));
    ctx.Call(Sat1, mn, mn);
    ctx.Call(Sub1, dd, mx, mn);
    ctx.Call(Max1, dd, dd, k.epsilon);
    ctx.Call(Add1, s, mx, mn);
    f32* L = C(d, 1);
    f32* S = C(d, 2);
    ctx.Call(Mul1, L, s, C(kVxRHalf, 0));
    // Denominator: s where 0.5 - L >= 0, else 2.000001 - s.
    f32* u = C(t + 1, 0);
    f32* v = C(t + 1, 1);
    ctx.Call(Sub1, u, C(kVxRHalf, 0), L);
    ctx.Call(Sub1, v, k.twoPlus, s);
    ctx.Call(Cmp1, v, u, v, s);
    ctx.Call(Rcp1, v, v);
    ctx.Call(Mul1, S, dd, v);
    if (!hue) return;
    // Hue: k = (q.g - q.b, q.b - q.r, q.r - q.g) / d / 6 + (0, 1/3, 2/3).
    ctx.Call(Sat, ctx.R(t + 1), ctx.R(b));
    f32* q[3] = {C(t + 1, 0), C(t + 1, 1), C(t + 1, 2)};
    f32* rd = C(t + 1, 3);
    ctx.Call(Rcp1, rd, dd);
    ctx.Call(Mul1, rd, rd, C(kVxRSixth, 0));
    f32* kx = dd;
    f32* ky = s;
    f32* kz = mn;
    ctx.Call(Sub1, kx, q[1], q[2]);
    ctx.Call(Sub1, ky, q[2], q[0]);
    ctx.Call(Sub1, kz, q[0], q[1]);
    ctx.Call(Mul1, kx, kx, rd);
    ctx.Call(MulAdd1, ky, ky, rd, C(kVxHLSThirds, 1));
    ctx.Call(MulAdd1, kz, kz, rd, C(kVxHLSThirds, 2));
    f32* H = C(d, 0);
    f32* gTest = q[0];
    f32* rTest = q[1];
    ctx.Call(Sub1, rTest, C(b, 0), mx);
    ctx.Call(Sub1, gTest, C(b, 1), mx);
    ctx.Call(Cmp1, kx, rTest, kz, kx);
    ctx.Call(Cmp1, H, gTest, kx, ky);
    ctx.Call(Fract1, H, H);
}

// Registers of the HLS-to-RGB ramp: centres (0.5, 1/3, 2/3), or their
// negatives when negated, the slopes (6, -6, -6) and the biases (-1, 2, 2).
struct SVxRampRegs {
    u32 centres, slopes, biases;
    bool negated;
};

// d.xyz = RGB of (H, L, S) in h.x, h.y, h.z (d.w untouched). t is a temporary.
inline void VxRGBOfHLS(CVxCPUShaderContext& ctx, u32 d, u32 h, const SVxRampRegs& r, u32 t) {
    using namespace VxShaderOp;
    auto C = [&](u32 reg, u32 k) { return ctx.C(reg, k); };
    f32* H = C(h, 0);
    f32* L = C(h, 1);
    f32* S = C(h, 2);
    // q = L + S - L S where L - 0.5 >= 0, else L (1 + S); p = 2L - q.
    f32* q = C(t, 3);
    f32* a = C(t, 0);
    f32* b = C(t, 1);
    ctx.Call(Add1, a, L, S);
    ctx.Call(Mul1, b, L, S);
    ctx.Call(Sub1, a, a, b);
    ctx.Call(Add1, b, C(kVxR1, 0), S);
    ctx.Call(Mul1, b, L, b);
    ctx.Call(Sub1, C(t, 2), L, C(kVxRHalf, 0));
    ctx.Call(Cmp1, q, C(t, 2), b, a);
    f32* p = a;
    ctx.Call(Add1, p, L, L);
    ctx.Call(Sub1, p, p, q);
    ctx.Call(Sub1, q, q, p);
    // ramp = sat(slope |H - centre| + bias) per channel.
    ctx.Call(SwizzleXXXX, ctx.R(t + 1), H);
    ctx.Call(r.negated ? Add : Sub, ctx.R(t + 1), ctx.R(t + 1), ctx.R(r.centres));
    ctx.Call(Abs, ctx.R(t + 1), ctx.R(t + 1));
    ctx.Call(MulAdd, ctx.R(t + 1), ctx.R(t + 1), ctx.R(r.slopes), ctx.R(r.biases));
    ctx.Call(Sat, ctx.R(t + 1), ctx.R(t + 1));
    for (u32 k = 0; k < 3; ++k) ctx.Call(MulAdd1, C(d, k), C(t + 1, k), q, p);
}

// d.xyz = RGB of (fract(H + sh), sat(L + sl), sat(S + ss)) with (H, L, S)
// in h and the shifts at the component pointers sh, sl, ss.
inline void VxShiftedRGB(CVxCPUShaderContext& ctx, u32 d, u32 h, const f32* sh, const f32* sl, const f32* ss, const SVxRampRegs& r, u32 t) {
    using namespace VxShaderOp;
    ctx.Call(Add1, ctx.C(t, 0), ctx.C(h, 0), sh);
    ctx.Call(Fract1, ctx.C(t, 0), ctx.C(t, 0));
    ctx.Call(Add1, ctx.C(t, 1), ctx.C(h, 1), sl);
    ctx.Call(Sat1, ctx.C(t, 1), ctx.C(t, 1));
    ctx.Call(Add1, ctx.C(t, 2), ctx.C(h, 2), ss);
    ctx.Call(Sat1, ctx.C(t, 2), ctx.C(t, 2));
    VxRGBOfHLS(ctx, d, t, r, t + 1);
}

// The fetch of unit u at the lanes' pixels moved by (dx, dy), each a
// component pointer of a loader constant (every lane the same).
inline void VxFetchAt(CVxCPUShaderContext& ctx, f32* d, u32 unit, const f32* dx, const f32* dy, u32 t) {
    using namespace VxShaderOp;
    ctx.Call(Mov, ctx.R(t), ctx.R(kVxCoord));
    if (dx) ctx.Call(Add1, ctx.C(t, 0), ctx.C(t, 0), dx);
    if (dy) ctx.Call(Add1, ctx.C(t, 1), ctx.C(t, 1), dy);
    ctx.Call(VxShaderOp::TexRect, d, ctx.R(t), ctx.Unit(unit));
}

// Registers of the 3x3 smoothing: the neighbour offsets (-1, -1, 0, 0),
// (1, 1, 0, 0), (-1, -1, 1, 1) at offsets, and the weights.
struct SVxSmoothRegs {
    u32 offsets, center, side, corner, invSum;
};

// d = (center c + corner (4 diagonals) + side (4 edge neighbours)) invSum
// of unit u, all four components, c already fetched into centre. t to t + 2
// are temporaries.
inline void VxSmooth3x3(CVxCPUShaderContext& ctx, u32 d, u32 centre, u32 unit, const SVxSmoothRegs& r, u32 t) {
    using namespace VxShaderOp;
    const f32* m1 = ctx.C(r.offsets, 0);
    const f32* p1 = ctx.C(r.offsets + 1, 0);
    f32* acc = ctx.R(t + 1);
    f32* n = ctx.R(t + 2);
    // Corners in the order (-1,-1), (1,-1), (-1,1), (1,1).
    const f32* corners[4][2] = {{m1, m1}, {p1, m1}, {m1, p1}, {p1, p1}};
    VxFetchAt(ctx, acc, unit, corners[0][0], corners[0][1], t);
    for (u32 i = 1; i < 4; ++i) {
        VxFetchAt(ctx, n, unit, corners[i][0], corners[i][1], t);
        ctx.Call(Add, acc, acc, n);
    }
    f32* sum = ctx.R(d);
    ctx.Call(Mul, sum, ctx.R(centre), ctx.R(r.center));
    ctx.Call(MulAdd, sum, acc, ctx.R(r.corner), sum);
    // Sides in the order (-1,0), (1,0), (0,-1), (0,1).
    const f32* sides[4][2] = {{m1, nullptr}, {p1, nullptr}, {nullptr, m1}, {nullptr, p1}};
    VxFetchAt(ctx, acc, unit, sides[0][0], sides[0][1], t);
    for (u32 i = 1; i < 4; ++i) {
        VxFetchAt(ctx, n, unit, sides[i][0], sides[i][1], t);
        ctx.Call(Add, acc, acc, n);
    }
    ctx.Call(MulAdd, sum, acc, ctx.R(r.side), sum);
    ctx.Call(Mul, sum, sum, ctx.R(r.invSum));
}

// Registers of the HLS key: middle, tolerance, 1/tolerance and the smoothing.
struct SVxKeyRegs {
    u32 middle, tolerance, oneOverTolerance;
    SVxSmoothRegs smooth;
};

// d.x = the HLS key of the pixel (c in centre, smoothing over unit u).
// t to t + 3 are temporaries.
inline void VxHLSKey(CVxCPUShaderContext& ctx, u32 d, u32 centre, u32 unit, const SVxKeyRegs& r, u32 t) {
    using namespace VxShaderOp;
    VxSmooth3x3(ctx, t, centre, unit, r.smooth, t + 1);
    VxHLSOf(ctx, t + 1, t, t + 2);
    f32* delta = ctx.R(t + 1);
    ctx.Call(Sub, delta, delta, ctx.R(r.middle));
    ctx.Call(Abs, delta, delta);
    // Circular hue distance.
    ctx.Call(Sub1, ctx.C(t, 0), ctx.C(t + 1, 0), ctx.C(kVxR1, 0));
    ctx.Call(Abs1, ctx.C(t, 0), ctx.C(t, 0));
    ctx.Call(Min1, ctx.C(t + 1, 0), ctx.C(t + 1, 0), ctx.C(t, 0));
    ctx.Call(Sub, ctx.R(t), ctx.R(r.tolerance), delta);
    ctx.Call(Mul, ctx.R(t), ctx.R(t), ctx.R(r.oneOverTolerance));
    ctx.Call(Sat, ctx.R(t), ctx.R(t));
    ctx.Call(Mul1, ctx.C(d, 0), ctx.C(t, 0), ctx.C(t, 1));
    ctx.Call(Mul1, ctx.C(d, 0), ctx.C(d, 0), ctx.C(t, 2));
}

VX_NAMESPACE_END
