#pragma once
// Small shared pieces of the pass kernels: the source fetch, write-mask
// codes and the machine's constant registers by value.
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPrimitiveTable.h"

VX_NAMESPACE_BEGIN

// Write-mask codes as the masked move takes them (16 x table row).
inline constexpr u32 kVxWriteX = 16 * 1;
inline constexpr u32 kVxWriteY = 16 * 2;
inline constexpr u32 kVxWriteZ = 16 * 3;
inline constexpr u32 kVxWriteW = 16 * 4;
inline constexpr u32 kVxWriteXYZ = 16 * 11;

// Constant registers of the machine (every component of every lane).
inline constexpr u32 kVxR0 = 96, kVxR1 = 97, kVxR2 = 98, kVxR3 = 99, kVxR4 = 100, kVxRMinus2 = 101;
inline constexpr u32 kVxRMinus3 = 103, kVxRMinusHalf = 106, kVxRMinus1 = 107, kVxRHalf = 108;
inline constexpr u32 kVxOut = 120, kVxCoord = 124;

// c = the source texel of unit 0 at the lanes' own pixels.
inline void VxFetchSource(CVxCPUShaderContext& ctx, f32* d) { ctx.Call(VxShaderOp::TexRect, d, ctx.R(kVxCoord), ctx.Unit(0)); }

// Output alpha = the source alpha.
inline void VxKeepAlpha(CVxCPUShaderContext& ctx, const f32* c) { ctx.CallMask(VxShaderOp::MaskedMov, ctx.R(kVxOut), c, kVxWriteW); }

// d = sgn(a) per component (-1 for negative and NaN, else 1), or with the
// loader's sign vector (-1, -1, -1, 1) in neg: alpha's sign is always 1.
inline void VxSign(CVxCPUShaderContext& ctx, f32* d, const f32* a, const f32* neg) { ctx.Call(VxShaderOp::Cmp, d, a, neg, ctx.R(kVxR1)); }

// d.xyz = sgn(a) |a|^e with e.x, e.y, e.z per channel (all ex when one is
// set); d.w = a.w. sign is the sign vector, t1 and t2 temporaries. An
// exponent of exactly 1 passes its channel through: the table's power is an
// approximation, and a unit gamma must return the source. Exponents are
// uniforms, equal in every lane.
inline void VxSignedPower(CVxCPUShaderContext& ctx, f32* d, const f32* a, u32 e, bool oneExponent, const f32* neg, u32 t1, u32 t2) {
    ctx.Call(VxShaderOp::Abs, ctx.R(t1), a);
    VxSign(ctx, ctx.R(t2), a, neg);
    u32 powered = 0, count = 0;
    f32* comps[3];
    const f32* exps[3];
    for (u32 k = 0; k < 3; ++k) {
        const f32* ek = ctx.C(e, oneExponent ? 0 : k);
        if (*ek == 1.0f) continue;
        comps[count] = ctx.C(t1, k);
        exps[count++] = ek;
        powered |= 1u << k;
    }
    // The AVX2 power runs the channels in one call (the same lanes, the same results).
    if (count > 1 && ctx.Slot(VxShaderOp::Pow1) == reinterpret_cast<VxShaderOpFn>(&VxShaderOpPow1_AVX2)) {
        VxShaderOpPow1Many_AVX2(comps, comps, exps, count);
    } else {
        for (u32 i = 0; i < count; ++i) ctx.Call(VxShaderOp::Pow1, comps[i], comps[i], exps[i]);
    }
    ctx.Call(VxShaderOp::Mul, ctx.R(t1), ctx.R(t1), ctx.R(t2));
    if (d != a) ctx.Call(VxShaderOp::Mov, d, a);
    // Masked-move codes of the powered channels: x, y, z, xy, xz, yz, xyz.
    static constexpr u32 kMask[8] = {0, 1, 2, 5, 3, 6, 8, 11};
    if (powered) ctx.CallMask(VxShaderOp::MaskedMov, d, ctx.R(t1), 16 * kMask[powered]);
}

// Switch k of the pass (the array may be null: all off).
inline bool VxSwitch(const CVxCPUShaderContext& ctx, u32 k) { return ctx.m_switches && ctx.m_switches[k] != 0; }

// The logarithmic l-alpha-beta space of the colour transfer: d.xyz from the
// clamped colour s with the RGB-to-LMS rows in lms..lms+2 and the loader's
// K set at k (log10 of 2, (1, 1, -2, 1), the axis scales). t is a temporary.
inline void VxToLAlphaBeta(CVxCPUShaderContext& ctx, u32 d, u32 s, u32 lms, u32 k, u32 t) {
    using namespace VxShaderOp;
    for (u32 i = 0; i < 3; ++i) ctx.Call(Dot3To1, ctx.C(t, i), ctx.R(s), ctx.R(lms + i));
    ctx.Call(Add, ctx.R(t), ctx.R(t), ctx.R(kVxR1));
    for (u32 i = 0; i < 3; ++i) ctx.Call(Log2_1, ctx.C(t, i), ctx.C(t, i));
    ctx.Call(Mul, ctx.R(t), ctx.R(t), ctx.R(k));
    ctx.Call(Dot3To1, ctx.C(d, 0), ctx.R(t), ctx.R(kVxR1));
    ctx.Call(Dot3To1, ctx.C(d, 1), ctx.R(t), ctx.R(k + 1));
    ctx.Call(Sub1, ctx.C(d, 2), ctx.C(t, 0), ctx.C(t, 1));
    ctx.Call(Mul, ctx.R(d), ctx.R(d), ctx.R(k + 2));
}

// Parity of the lanes' pixel: d.x, d.y = fract(floor(coord) / 2) - 1/4,
// negative for even and positive for odd columns and rows.
inline void VxPixelParity(CVxCPUShaderContext& ctx, u32 d) {
    using namespace VxShaderOp;
    ctx.Call(Floor, ctx.R(d), ctx.R(kVxCoord));
    ctx.Call(Mul, ctx.R(d), ctx.R(d), ctx.R(kVxRHalf));
    ctx.Call(Fract, ctx.R(d), ctx.R(d));
    ctx.Call(Sub, ctx.R(d), ctx.R(d), ctx.R(110));
}

VX_NAMESPACE_END
