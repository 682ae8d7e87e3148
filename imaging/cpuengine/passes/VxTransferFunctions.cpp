/*
 * Evaluates PQ, HLG, ACEScct and scene/display light curves on one float at a time, as sequences
 * of shader primitives run through the context. Most curves are bodies for non-negative input that
 * Odd extends to negative values, alone or chained in pairs, while the ACEScct pair handles the
 * sign in its linear segment. Each call overwrites constants and temporaries in R112 to R117, so
 * callers must keep no live values there.
 */
#include "imaging/cpuengine/passes/detail/VxTransferFunctions.h"

#include "imaging/cpuengine/detail/VxShaderPrimitiveTable.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// Constants in R112 to R114 (four per register), temporaries in the
// components of R115 to R117: T(0) = |x|, T(1) = sgn(x), T(2) the odd body's result.
struct Scratch {
    CVxCPUShaderContext& c;
    // Indices count components, not registers: K(5) is the second component of R113, filled by
    // Set(1, ...).
    f32* K(u32 i) const { return c.C(112 + i / 4, i % 4); }
    f32* T(u32 i) const { return c.C(115 + i / 4, i % 4); }
    void Set(u32 i, f64 a, f64 b, f64 cc, f64 d) const { CVxCPUShaderContext::SetUniform(c.R(112 + i), a, b, cc, d); }
    void Op(u32 s, f32* d, const f32* a) const { c.Call(s, d, a); }
    void Op(u32 s, f32* d, const f32* a, const f32* b) const { c.Call(s, d, a, b); }
    void Op(u32 s, f32* d, const f32* a, const f32* b, const f32* cc) const { c.Call(s, d, a, b, cc); }
};

// The bodies of the odd functions: o = f(a) for a = |x| (or NaN). Each reads
// a before it writes o, so o may be a.
void PQToLightBody(const Scratch& k, f32* o, const f32* a) {
    // Bodies load their own constants on entry, so a chained body doesn't depend on what the
    // previous one left.
    k.Set(0, 1.0 / 78.84375, 0.8359375, -18.6875, 18.8515625);
    k.Set(1, 1.0 / 0.1593017578125, 10000.0, 0.0, 0.0);
    k.Op(Pow1, k.T(3), a, k.K(0));
    k.Op(Sub1, k.T(4), k.T(3), k.K(1));
    k.Op(MulAdd1, k.T(5), k.T(3), k.K(2), k.K(3));
    k.Op(Rcp1, k.T(5), k.T(5));
    k.Op(Mul1, k.T(4), k.T(4), k.T(5));
    // Codes near 0 make the numerator negative, and the clamp keeps a negative base out of the
    // power. Input 0 thus gives 0, while input 1 gives 0.1640625 / 0.1640625 = 1 and so 10000.
    k.Op(Max1, k.T(4), k.T(4), k.K(6));
    k.Op(Pow1, k.T(4), k.T(4), k.K(4));
    k.Op(Mul1, o, k.T(4), k.K(5));
}

void LightToPQBody(const Scratch& k, f32* o, const f32* a) {
    k.Set(0, 0.0001, 0.1593017578125, 18.8515625, 0.8359375);
    k.Set(1, 18.6875, 1.0, 78.84375, 0.0);
    // Light is scaled so that 10000 becomes 1. There the quotient is 19.6875 / 19.6875 = 1, and
    // the code is 1.
    k.Op(Mul1, k.T(3), a, k.K(0));
    k.Op(Pow1, k.T(3), k.T(3), k.K(1));
    k.Op(MulAdd1, k.T(4), k.T(3), k.K(2), k.K(3));
    k.Op(MulAdd1, k.T(5), k.T(3), k.K(4), k.K(5));
    k.Op(Rcp1, k.T(5), k.T(5));
    k.Op(Mul1, k.T(4), k.T(4), k.T(5));
    k.Op(Pow1, o, k.T(4), k.K(6));
}

void DisplayLightToSceneBody(const Scratch& k, f32* o, const f32* a) {
    k.Set(0, 0.01, 0.416666667, 0.0900156672, 0.099);
    k.Set(1, 0.9099181073703367, 2.22222222222, 0.01680083985, 0.00373357228196);
    // Undoes SceneToDisplayLightBody from the end: first the factor 100 and the 2.4 power, then
    // the two-segment curve. An input of 100 gives 1 here and about 0.0168 as scene light.
    k.Op(Mul1, k.T(3), a, k.K(0));
    k.Op(Pow1, k.T(3), k.T(3), k.K(1));
    k.Op(Add1, k.T(4), k.T(3), k.K(3));
    k.Op(Mul1, k.T(4), k.T(4), k.K(4));
    k.Op(Pow1, k.T(4), k.T(4), k.K(5));
    k.Op(Mul1, k.T(4), k.T(4), k.K(6));
    k.Op(Mul1, k.T(5), k.T(3), k.K(7));
    k.Op(Sub1, k.T(6), k.T(3), k.K(2));
    // Cmp1 takes its third operand for a negative selector and its fourth otherwise, so values
    // below the threshold use the linear segment. The threshold 0.0900156672 is 267.84 *
    // 0.00033608, the encoder's own switch point.
    k.Op(Cmp1, o, k.T(6), k.T(5), k.T(4));
}

void SceneToDisplayLightBody(const Scratch& k, f32* o, const f32* a) {
    k.Set(0, 0.00033608, 59.520834, 0.45, 1.099);
    k.Set(1, -0.099, 267.84, 2.4, 100.0);
    k.Op(Mul1, k.T(3), a, k.K(1));
    k.Op(Pow1, k.T(3), k.T(3), k.K(2));
    k.Op(MulAdd1, k.T(3), k.T(3), k.K(3), k.K(4));
    k.Op(Mul1, k.T(4), a, k.K(5));
    k.Op(Sub1, k.T(5), a, k.K(0));
    k.Op(Cmp1, k.T(3), k.T(5), k.T(4), k.T(3));
    // Power and scale apply to whichever segment was picked, so they follow the Cmp1. Scene light
    // of about 0.0168 reaches 1 here and leaves as 100.
    k.Op(Pow1, k.T(3), k.T(3), k.K(6));
    k.Op(Mul1, o, k.T(3), k.K(7));
}

void HLGEncodeBody(const Scratch& k, f32* o, const f32* a) {
    k.Set(0, 0.0833333333, 12.0, -0.28466892, 0.6931471805599);
    k.Set(1, 0.17883277, 0.55991073, 3.0, 0.5);
    k.Op(MulAdd1, k.T(3), a, k.K(1), k.K(2));
    k.Op(Log2_1, k.T(3), k.T(3));
    // Multiplying by ln 2 turns the base-2 logarithm into a natural one.
    k.Op(Mul1, k.T(3), k.T(3), k.K(3));
    k.Op(MulAdd1, k.T(3), k.T(3), k.K(4), k.K(5));
    k.Op(Mul1, k.T(4), a, k.K(6));
    k.Op(Pow1, k.T(4), k.T(4), k.K(7));
    k.Op(Sub1, k.T(5), a, k.K(0));
    // Square root below 1/12, logarithm from there on. Both meet at 0.5, and input 1 gives about
    // 1.
    k.Op(Cmp1, o, k.T(5), k.T(4), k.T(3));
}

void HLGDecodeBody(const Scratch& k, f32* o, const f32* a) {
    k.Set(0, 0.5, -0.55991073, 5.59181631, 2.71828);
    k.Set(1, 0.28466892, 0.08333333, 0.3333333333, 0.0);
    k.Op(Add1, k.T(3), a, k.K(1));
    k.Op(Mul1, k.T(3), k.T(3), k.K(2));
    // The constant is the base and the scaled input the exponent, so this is e^x. At input 0.5 it
    // is about 0.715, and adding 0.28466892 and dividing by 12 gives about 1/12, the same as 0.5^2
    // / 3.
    k.Op(Pow1, k.T(3), k.K(3), k.T(3));
    k.Op(Add1, k.T(3), k.T(3), k.K(4));
    k.Op(Mul1, k.T(3), k.T(3), k.K(5));
    k.Op(Mul1, k.T(4), a, a);
    k.Op(Mul1, k.T(4), k.T(4), k.K(6));
    k.Op(Sub1, k.T(5), a, k.K(0));
    k.Op(Cmp1, o, k.T(5), k.T(4), k.T(3));
}

typedef void (*Body)(const Scratch& k, f32* o, const f32* a);

// sgn(x) · body(|x|); the sign is taken first, as d may be s.
void Odd(CVxCPUShaderContext& ctx, f32* d, const f32* s, Body first, Body second = nullptr) {
    const Scratch k{ctx};
    k.Op(Abs1, k.T(0), s);
    // Zero counts as positive, so the sign factor is never 0.
    k.Op(Cmp1, k.T(1), s, ctx.C(107, 0), ctx.C(97, 0));
    first(k, k.T(2), k.T(0));
    // Runs in place on T(2), which works because bodies write their output last. Their own
    // temporaries start at T(3), so the saved sign in T(1) survives both.
    if (second) second(k, k.T(2), k.T(2));
    k.Op(Mul1, d, k.T(2), k.T(1));
}

}  // namespace

void VxPQToLight(CVxCPUShaderContext& ctx, f32* d, const f32* s) { Odd(ctx, d, s, PQToLightBody); }
void VxLightToPQ(CVxCPUShaderContext& ctx, f32* d, const f32* s) { Odd(ctx, d, s, LightToPQBody); }
void VxDisplayLightToScene(CVxCPUShaderContext& ctx, f32* d, const f32* s) { Odd(ctx, d, s, DisplayLightToSceneBody); }
void VxSceneToDisplayLight(CVxCPUShaderContext& ctx, f32* d, const f32* s) { Odd(ctx, d, s, SceneToDisplayLightBody); }
// The first body yields light on the scale the second expects, where 10000 is PQ code 1. The sign
// is split off once around the pair.
void VxSceneToPQ(CVxCPUShaderContext& ctx, f32* d, const f32* s) { Odd(ctx, d, s, SceneToDisplayLightBody, LightToPQBody); }
void VxPQToScene(CVxCPUShaderContext& ctx, f32* d, const f32* s) { Odd(ctx, d, s, PQToLightBody, DisplayLightToSceneBody); }
void VxHLGEncode(CVxCPUShaderContext& ctx, f32* d, const f32* s) { Odd(ctx, d, s, HLGEncodeBody); }
void VxHLGDecode(CVxCPUShaderContext& ctx, f32* d, const f32* s) { Odd(ctx, d, s, HLGDecodeBody); }

void VxLinearToACEScct(CVxCPUShaderContext& ctx, f32* d, const f32* s) {
    const Scratch k{ctx};
    k.Set(0, 0.0078125, 9.72, 1.0 / 17.52, 10.5402377416545);
    k.Set(1, 0.07290553419, 0.0, 0.0, 0.0);
    k.Op(Log2_1, k.T(3), s);
    k.Op(Add1, k.T(3), k.T(3), k.K(1));
    k.Op(Mul1, k.T(3), k.T(3), k.K(2));
    k.Op(MulAdd1, k.T(4), s, k.K(3), k.K(4));
    k.Op(Sub1, k.T(5), s, k.K(0));
    // Negative and small inputs take the linear segment, so the logarithm's value for them is not
    // used. At the switch point 0.0078125 = 2^-7 the log side gives (-7 + 9.72) / 17.52 = 0.15525,
    // which the linear side matches. d is written only here, so it may be the same float as s.
    k.Op(Cmp1, d, k.T(5), k.T(4), k.T(3));
}

void VxACEScctToLinear(CVxCPUShaderContext& ctx, f32* d, const f32* s) {
    const Scratch k{ctx};
    k.Set(0, 0.1552511415525, 17.52, -9.72, 0.07290553419);
    k.Set(1, 1.0 / 10.5402377416545, 2.0, 0.0, 0.0);
    k.Op(MulAdd1, k.T(3), s, k.K(1), k.K(2));
    // Computes 2^(17.52 s - 9.72). An input of about 0.5548 makes the exponent 0 and the result 1.
    k.Op(Pow1, k.T(3), k.K(5), k.T(3));
    k.Op(Sub1, k.T(4), s, k.K(3));
    k.Op(Mul1, k.T(4), k.T(4), k.K(4));
    k.Op(Sub1, k.T(5), s, k.K(0));
    // Switches at the encoded value of 0.0078125, so both directions change segment at the same
    // point. An input of 0.07290553419 decodes to 0, and lower ones become negative.
    k.Op(Cmp1, d, k.T(5), k.T(4), k.T(3));
}

VX_NAMESPACE_END
