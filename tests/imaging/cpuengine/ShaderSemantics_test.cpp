// The documented behaviour of the installed primitives, side by side with
// the scalar set where they differ: NaN rules, floors under the round-down
// flag, log2 and power, accumulator chains, fetch edges, the rounding mode
// and the interior fetch exchange of the pass runner.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ShaderTestSupport.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

using namespace shadertest;

namespace {

// The row names carry meaning beyond labelling: FloorFollowsTheRoundDownFlag compares them with
// "SSE2" and "SSE3", and the suite instantiation near the end turns them into test name suffixes.
// Renaming a row changes both.
const Config kConfigs[] = {
    {"SSE2",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2});
     },
     {eVxSSE2}},
    // SSE3 members of the nearest fetches (slots 4, 32, 93) and horizontal adds.
    {"SSE3",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3});
     },
     {eVxSSE3}},
    {"SSE41",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41});
     },
     {eVxSSE41}},
    {"AVX",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX});
     },
     {eVxAVX}},
    {"AVX2",
     [] {
         // With eVxFMA in the list the multiply-add members may fuse, rounding once where the
         // scalar set rounds twice, so AccumulatorChains compares those chains with a tolerance.
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA, eVxAVX2});
     },
     {eVxAVX, eVxFMA, eVxAVX2}},
};

// Fills all 32 floats, so a test can read back any one lane and component and have it stand for
// the rest.
Reg Splat(f32 v) {
    Reg r;
    for (f32& f : r.v) f = v;
    return r;
}
// Gives float k the value base + step * k, which is lane k / 4, component k % 4. With a nonzero
// step the floats differ, so a result taken from the wrong lane or component shows up. Ramp(100,
// 1) holds 100 + 4 * 2 + 1 = 109 in lane 2, component y.
Reg Ramp(f32 base, f32 step) {
    Reg r;
    for (int k = 0; k < 32; ++k) r.v[k] = base + step * static_cast<f32>(k);
    return r;
}
// Arithmetic on NaN, inexact or out-of-range values sets the six low bits as a side effect.
// Masking them leaves the rounding mode and the exception masks, which is what the primitives must
// not change.
u32 ControlBits() { return _mm_getcsr() & ~0x3Fu; }  // without the sticky exception flags

// The helpers push one value through an installed slot and return float 4, component x of lane 1.
// Operands are splatted, so a member that handled lane 0 alone would leave the canary there and
// fail.
class ShaderSemantics : public ShaderConfigTest {
protected:
    // One value through a one-operand register slot, inside a round-down scope when the table asks for one.
    f32 Unary(u32 slot, f32 x) {
        Reg a = Splat(x), d = Canary();
        // The scope has to be open while the slot runs, because the floor members of the flagged
        // builds depend on the rounding mode. With the flag false it leaves the mode as it was.
        CVxRoundDownScope r(ctx_->RoundDown(), nullptr);
        ctx_->Call(slot, d.p(), a.p());
        return d.v[4];
    }
    // Unlike Unary, opens no rounding scope: the slot runs in whatever mode the thread has at the
    // call.
    f32 Binary(u32 slot, f32 x, f32 y) {
        Reg a = Splat(x), b = Splat(y), d = Canary();
        ctx_->Call(slot, d.p(), a.p(), b.p());
        return d.v[4];
    }
    f32 Ternary(u32 slot, f32 x, f32 y, f32 z) {
        Reg a = Splat(x), b = Splat(y), c = Splat(z), d = Canary();
        ctx_->Call(slot, d.p(), a.p(), b.p(), c.p());
        return d.v[4];
    }
};

// Calls the scalar function directly, without the context's slot table or a rounding scope, and
// reads the same float as the fixture's Unary, so the two results are comparable.
f32 ScalarUnary(VxShaderOpFnDA f, f32 x) {
    Reg a = Splat(x), d = Canary();
    f(d.p(), a.p());
    return d.v[4];
}
f32 ScalarBinary(VxShaderOpFnDAB f, f32 x, f32 y) {
    Reg a = Splat(x), b = Splat(y), d = Canary();
    f(d.p(), a.p(), b.p());
    return d.v[4];
}

// The documented differences between the installed members and the scalar
// set, one row per case: NaN rules, log2 and power at and below zero, and
// the floor of a value beyond 2^31 under each rounding flag.
TEST_P(ShaderSemantics, NumericsSideBySideWithTheScalarSet) {
    using namespace VxShaderOp;
    const f32 n = NaN();
    // 2.5e9 does not fit a signed 32-bit integer (at most 2147483647). Builds with the flag return
    // -2147483648, the value the x86 float-to-int conversion yields for input out of range. The
    // others return 2.5e9 unchanged, since a float that large is already whole.
    const f32 flr = ctx_->RoundDown() ? -2147483648.0f : 2.5e9f;
    struct Row {
        const char* what;
        f32 build, scalar, wantBuild, wantScalar;
    };
    // All calls happen while this array is initialised; the expectations run afterwards. A crash
    // in a member therefore shows up before any row has been reported.
    const Row rows[] = {
        {"CMP(NaN) selects b in the builds, c in the scalar set", Ternary(Cmp, n, 1, 2),
         [&] {
             // There is no three-operand scalar helper, so the registers are built in place.
             // Reading float 0 is equivalent to float 4 here because the operands are splatted.
             Reg a = Splat(n), b = Splat(1), c = Splat(2), d;
             VxShaderOpCmp(d.p(), a.p(), b.p(), c.p());
             return d.v[0];
         }(),
         1, 2},
        {"CMP(-0) selects c", Ternary(Cmp, -0.0f, 1, 2), 2, 2, 2},
        {"SGE(NaN, 1)", Binary(Sge, n, 1), ScalarBinary(VxShaderOpSge, n, 1), 1, 0},
        {"SGE(1, NaN)", Binary(Sge, 1, n), ScalarBinary(VxShaderOpSge, 1, n), 1, 0},
        {"SLT(NaN, 1)", Binary(Slt, n, 1), ScalarBinary(VxShaderOpSlt, n, 1), 0, 0},
        {"MAX(NaN, 3)", Binary(Max, n, 3), ScalarBinary(VxShaderOpMax, n, 3), 3, 3},
        {"MAX(3, NaN) is b", Binary(Max, 3, n), ScalarBinary(VxShaderOpMax, 3, n), n, n},
        {"MIN(NaN, 3)", Binary(Min, n, 3), ScalarBinary(VxShaderOpMin, n, 3), 3, 3},
        {"SAT(NaN)", Unary(Sat, n), ScalarUnary(VxShaderOpSat, n), 0, 0},
        {"SAT(-3)", Unary(Sat, -3), ScalarUnary(VxShaderOpSat, -3), 0, 0},
        {"SAT(7)", Unary(Sat, 7), ScalarUnary(VxShaderOpSat, 7), 1, 1},
        {"LG2(0)", Unary(Log2_1, 0), ScalarUnary(VxShaderOpLog2_1, 0), -126, -126},
        {"LG2(-1)", Unary(Log2_1, -1), ScalarUnary(VxShaderOpLog2_1, -1), -126, -126},
        {"LG2(NaN) is NaN in the scalar set", Unary(Log2_1, n), ScalarUnary(VxShaderOpLog2_1, n), -126, n},
        {"POW(0, 2)", Binary(Pow1, 0, 2), ScalarBinary(VxShaderOpPow1, 0, 2), 0, 0},
        {"POW(-2, 2)", Binary(Pow1, -2, 2), ScalarBinary(VxShaderOpPow1, -2, 2), 0, 0},
        {"POW(-2, 3)", Binary(Pow1, -2, 3), ScalarBinary(VxShaderOpPow1, -2, 3), 0, 0},
        {"POW(NaN, 2) is NaN in the scalar set", Binary(Pow1, n, 2), ScalarBinary(VxShaderOpPow1, n, 2), 0, n},
        {"FLR(2.5e9) by the rounding flag", Unary(Floor, 2.5e9f), ScalarUnary(VxShaderOpFloor, 2.5e9f), flr, 2.5e9f},
        {"FLR1(2.5e9) by the rounding flag", Unary(Floor1, 2.5e9f), ScalarUnary(VxShaderOpFloor1, 2.5e9f), flr, 2.5e9f},
    };
    for (const Row& r : rows) {
        // Some rows want NaN, as in MAX(3, NaN), and == rejects NaN even against itself, so the
        // comparison goes through Same.
        EXPECT_TRUE(Same(r.build, r.wantBuild)) << r.what << ": build gives " << r.build;
        EXPECT_TRUE(Same(r.scalar, r.wantScalar)) << r.what << ": scalar gives " << r.scalar;
    }
}

TEST_P(ShaderSemantics, Log2AndPowEdges) {
    using namespace VxShaderOp;
    auto lg2 = [&](f32 x) { return Unary(Log2_1, x); };  // component slot on lane component 1: same layout
    auto pw = [&](f32 x, f32 y) { return Binary(Pow1, x, y); };
    // The build clamps its input from below instead of returning minus infinity: 2^-126 is the
    // smallest normal float, and its log2 is the -126 expected here. 1e-40 is denormal, below that
    // limit, so it lands on the same value as zero, negatives and NaN.
    for (f32 x : {0.0f, -0.0f, -1.0f, -4.0f, NaN(), 1e-40f}) EXPECT_EQ(lg2(x), -126.0f) << "log2(" << x << ")";
    EXPECT_NEAR(lg2(1.0f), 0.0f, 1e-4);
    EXPECT_NEAR(lg2(8.0f), 3.0f, 1e-3);
    // The vector log2 and power are approximations, so the bound is relative: 1024 * 5e-4 allows
    // an error of about 0.5.
    EXPECT_NEAR(pw(2.0f, 10.0f), 1024.0f, 1024.0f * 5e-4);
    EXPECT_NEAR(pw(4.0f, 0.5f), 2.0f, 2e-3);
    // A zero, negative or NaN base gives exactly 0 whatever the exponent, including exponents 0
    // and NaN. That differs from std::pow, where pow(0, 0) is 1.
    for (f32 b : {0.0f, 2.0f, -1.0f, NaN()}) {
        EXPECT_EQ(pw(0.0f, b), 0.0f) << "pow(0, " << b << ")";
        EXPECT_EQ(pw(-2.0f, b), 0.0f) << "pow(-2, " << b << ")";
        EXPECT_EQ(pw(NaN(), b), 0.0f) << "pow(NaN, " << b << ")";
    }
    // 2^200 is beyond the largest float (just under 2^128). The build caps the result near 2^127.5
    // so that it stays finite, and comparing log2 of the result checks where the cap lies.
    const f32 big = pw(2.0f, 200.0f);
    EXPECT_TRUE(std::isfinite(big));
    EXPECT_NEAR(std::log2(big), 127.5, 1e-2);
    // At the other end there is no small floor value: 2^-200 is below the float range and must
    // come out as exactly 0.
    EXPECT_EQ(pw(2.0f, -200.0f), 0.0f);
    // The scalar power is held to the exact value, with no tolerance, since 2^10 is representable.
    EXPECT_EQ(ScalarBinary(VxShaderOpPow1, 2.0f, 10.0f), 1024.0f);
}

TEST_P(ShaderSemantics, FloorFollowsTheRoundDownFlag) {
    using namespace VxShaderOp;
    const bool sse2Floor = ctx_->RoundDown();
    const std::string name = GetParam().name;
    // Ties the flag to the configurations: it is set for the two rows without SSE4.1, the
    // extension that brought a rounding instruction with its own mode. From SSE41 upwards floor
    // does not need the control word.
    EXPECT_EQ(sse2Floor, name == "SSE2" || name == "SSE3");
    if (sse2Floor) {
        // NaN has no integer value, so a floor that goes through int32 returns the conversion's
        // out-of-range result, while the other builds pass the NaN on.
        EXPECT_EQ(Unary(Floor, NaN()), -2147483648.0f);
    } else {
        EXPECT_TRUE(std::isnan(Unary(Floor, NaN())));
    }
    // Inside a pass (the runner's round-down scope) every build floors correctly.
    struct Seen {
        f32 floorNeg, fractNeg, floorPos, fractPos;
    } seen{};
    // The lambda captures nothing and gets its state through the void pointer, the form
    // RunKernelRows is given throughout these tests. Results are stored in Seen and checked after
    // the run.
    auto fn = [](CVxCPUShaderContext& c, u32, u32, void* u) {
        Seen& s = *static_cast<Seen*>(u);
        // Negative input tells floor from truncation: truncating -1.5 gives -1, flooring gives -2,
        // and the fraction is then -1.5 - (-2) = 0.5. For 2.5 both give 2, with 0.5 left.
        Reg a = Splat(-1.5f), b = Splat(2.5f), d;
        c.Call(Floor, d.p(), a.p());
        s.floorNeg = d.v[0];
        c.Call(Fract, d.p(), a.p());
        s.fractNeg = d.v[0];
        c.Call(Floor, d.p(), b.p());
        s.floorPos = d.v[0];
        c.Call(Fract, d.p(), b.p());
        s.fractPos = d.v[0];
        return true;
    };
    // One row of one group, so the kernel runs once and Seen holds the results of that call.
    ASSERT_TRUE(ctx_->RunKernelRows(1, 1, fn, &seen));
    EXPECT_EQ(seen.floorNeg, -2.0f);
    EXPECT_EQ(seen.fractNeg, 0.5f);
    EXPECT_EQ(seen.floorPos, 2.0f);
    EXPECT_EQ(seen.fractPos, 0.5f);
}

TEST_P(ShaderSemantics, WriteMasksSwizzlesAndComponentForms) {
    using namespace VxShaderOp;
    Reg d = Ramp(100, 1), a = Ramp(0, 1);
    // The operand is the mask code times 16: 96 is 6 * 16 and 176 below is 11 * 16. The code is
    // not one bit per component: 6 is binary 0110 and 11 is 1011, so the bits for xz are not
    // contained in those for xyz.
    ctx_->CallMask(MaskedMov, d.p(), a.p(), 96);  // code 6: x and z
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(d.at(i, 0), a.at(i, 0));
        // The unselected components must keep the destination's earlier value, which for y of lane
        // i is 100 + 4 * i + 1.
        EXPECT_EQ(d.at(i, 1), 100.0f + 4 * i + 1);
        EXPECT_EQ(d.at(i, 2), a.at(i, 2));
        EXPECT_EQ(d.at(i, 3), 100.0f + 4 * i + 3);
    }
    Reg e = Ramp(100, 1);
    // Mask 0 writes nothing, so e still holds its ramp afterwards, and the next call can check w
    // against the same starting values.
    ctx_->CallMask(MaskedMov, e.p(), a.p(), 0);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(e.v[k], 100.0f + k);
    ctx_->CallMask(MaskedMov, e.p(), a.p(), 176);  // xyz, keeps w
    for (int i = 0; i < 8; ++i) EXPECT_EQ(e.at(i, 3), 100.0f + 4 * i + 3);

    Reg s = Ramp(0, 1);
    // Each selector is the byte offset of the source component, four times its index: 4 is y, 0 is
    // x. Source and destination are the same register, so the member must have read a lane before
    // it overwrites it; otherwise y would receive the new x.
    ctx_->CallSwizzle(Swizzle, s.p(), s.p(), 4, 0, 8, 12);  // y, x, z, w into itself
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(s.at(i, 0), 4.0f * i + 1);
        EXPECT_EQ(s.at(i, 1), 4.0f * i);
    }
    Reg r = Ramp(0, 1);
    // A full reversal, again in place: lane 1 goes from 4, 5, 6, 7 to 7, 6, 5, 4.
    ctx_->CallSwizzle(Swizzle, r.p(), r.p(), 12, 8, 4, 0);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(r.at(i, k), 4.0f * i + (3 - k));

    // A component form writes its component only.
    Reg canary = Canary(), x = Ramp(1, 1), y = Ramp(2, 1);
    // A component operand is a pointer to that component in lane 0, and the member steps four
    // floats per lane from there. Three different components are used so that a mix-up of the
    // operands shows: lane 0 adds x = 1 and w = 5.
    ctx_->Call(Add1, canary.c(2), x.c(0), y.c(3));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(canary.at(i, 2), x.at(i, 0) + y.at(i, 3));
        // Compares bits, not values, so that an untouched float is recognised whatever pattern the
        // canary holds.
        for (int k : {0, 1, 3}) EXPECT_EQ(std::bit_cast<u32>(canary.at(i, k)), std::bit_cast<u32>(Canary().at(i, k)));
    }
}

// Accumulator chains against the scalar set composed by hand.
TEST_P(ShaderSemantics, AccumulatorChains) {
    using namespace VxShaderOp;
    const Reg a = EdgeReg(1, true), b = EdgeReg(5, true), b2 = EdgeReg(9, true), c = EdgeReg(13, true);
    // begin computes op(a, b) into the accumulator, chain replaces the accumulator with
    // op(accumulator, b), and end does the same and also writes the destination. op is the scalar
    // function that the test applies step by step in memory.
    struct Chain {
        u32 begin, chain, end;
        VxShaderOpFnDAB op;
    };
    // Subtraction makes the operand order visible: the chain must yield ((a - b) - b2) - c, with
    // the accumulator on the left each time.
    const Chain chains[] = {{AccAddBegin, AccAdd, AccAddEnd, VxShaderOpAdd},
                            {AccMulBegin, AccMul, AccMulEnd, VxShaderOpMul},
                            {AccSubBegin, AccSub, AccSubEnd, VxShaderOpSub},
                            {AccMaxBegin, AccMax, AccMaxEnd, VxShaderOpMax},
                            {AccMinBegin, AccMin, AccMinEnd, VxShaderOpMin}};
    const Chain comp[] = {{Acc1AddBegin, Acc1Add, Acc1AddEnd, VxShaderOpAdd1},
                          {Acc1MulBegin, Acc1Mul, Acc1MulEnd, VxShaderOpMul1},
                          {Acc1SubBegin, Acc1Sub, Acc1SubEnd, VxShaderOpSub1},
                          {Acc1MaxBegin, Acc1Max, Acc1MaxEnd, VxShaderOpMax1},
                          {Acc1MinBegin, Acc1Min, Acc1MinEnd, VxShaderOpMin1}};
    auto expectSame = [](const Reg& x, const Reg& y, const char* what, u32 slot) {
        for (int k = 0; k < 32; ++k) EXPECT_TRUE(Same(x.v[k], y.v[k])) << what << " slot " << slot << " float " << k;
    };
    for (const Chain& ch : chains) {
        // The same canary register is passed as destination and then as first source. The members
        // must neither write it nor read it: a chain that took its first operand from memory would
        // compute with canary values and miss the expected result.
        Reg ignored = Canary(), out = Canary(), want = Canary();
        ctx_->Call(ch.begin, ignored.p(), a.p(), b.p());
        ctx_->Call(ch.chain, ignored.p(), ignored.p(), b2.p());
        ctx_->Call(ch.end, out.p(), ignored.p(), c.p());
        expectSame(ignored, Canary(), "begin/continue wrote", ch.begin);
        ch.op(want.p(), a.p(), b.p());
        ch.op(want.p(), want.p(), b2.p());
        ch.op(want.p(), want.p(), c.p());
        expectSame(out, want, "vector chain", ch.end);
        // After the end form has stored its result, AccStore must deliver the same values again,
        // so code may go on using the accumulator.
        Reg again = Canary();
        ctx_->Call(AccStore, again.p(), ignored.p());  // the end form keeps the accumulator
        expectSame(again, want, "kept accumulator", ch.end);
    }
    for (const Chain& ch : comp) {
        Reg ignored = Canary(), out = Canary(), want = Canary();
        // Source components z, w, x and z go into y, so each operand has its own offset. out and
        // want both start as canaries, and comparing all 32 floats also proves that x, z and w
        // were left alone.
        ctx_->Call(ch.begin, ignored.c(1), a.c(2), b.c(3));
        ctx_->Call(ch.chain, ignored.c(1), ignored.c(1), b2.c(0));
        ctx_->Call(ch.end, out.c(1), ignored.c(1), c.c(2));
        expectSame(ignored, Canary(), "component begin/continue wrote", ch.begin);
        ch.op(want.c(1), a.c(2), b.c(3));
        ch.op(want.c(1), want.c(1), b2.c(0));
        ch.op(want.c(1), want.c(1), c.c(2));
        expectSame(out, want, "component chain", ch.end);
    }
    // Multiply-add chains (fused in the FMA builds: compare with a tolerance).
    {
        Reg out = Canary(), want = Canary(), ignored = Canary();
        const Reg m = Ramp(0.5f, 0.25f), n = Ramp(-2.0f, 0.125f);
        // Each step takes the previous result as its first operand, with n and m as the other two.
        // The scalar reference below feeds want back in the same way.
        ctx_->Call(AccMulAddBegin, ignored.p(), m.p(), n.p(), m.p());
        ctx_->Call(AccMulAdd, ignored.p(), ignored.p(), n.p(), m.p());
        ctx_->Call(AccMulAddEnd, out.p(), ignored.p(), n.p(), m.p());
        VxShaderOpMulAdd(want.p(), m.p(), n.p(), m.p());
        VxShaderOpMulAdd(want.p(), want.p(), n.p(), m.p());
        VxShaderOpMulAdd(want.p(), want.p(), n.p(), m.p());
        // Fusing skips the rounding of the product, so the results may differ in the last bits.
        // The bound is absolute near zero and grows with the size of the expected value.
        for (int k = 0; k < 32; ++k) EXPECT_NEAR(out.v[k], want.v[k], 1e-5 * (1 + std::fabs(want.v[k])));
        Reg cOut = Canary(), cWant = Canary();
        // The chain names component x as its destination while nothing is written, and the end
        // form then stores into w. The place of the result is chosen by the last call alone.
        ctx_->Call(Acc1MulAddBegin, ignored.c(0), m.p(), n.c(1), m.c(2));
        ctx_->Call(Acc1MulAdd, ignored.c(0), ignored.c(0), n.c(1), m.c(2));
        ctx_->Call(Acc1MulAddEnd, cOut.c(3), ignored.c(0), n.c(1), m.c(2));
        VxShaderOpMulAdd1(cWant.c(3), m.p(), n.c(1), m.c(2));
        VxShaderOpMulAdd1(cWant.c(3), cWant.c(3), n.c(1), m.c(2));
        VxShaderOpMulAdd1(cWant.c(3), cWant.c(3), n.c(1), m.c(2));
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(cOut.at(i, 3), cWant.at(i, 3), 1e-5 * (1 + std::fabs(cWant.at(i, 3))));
        expectSame(ignored, Canary(), "multiply-add begin/continue wrote", AccMulAddBegin);
    }
    // Unary vector forms: begin (or full form) then chain then store.
    struct Unary {
        // op1 is the scalar counterpart of begin, op2 that of chain and, where it is not AccStore,
        // of end.
        u32 begin, chain, end;
        VxShaderOpFnDA op1, op2;
    };
    // Sat, Floor and Abs are idempotent, which is what lets rows with different ends share one
    // reference. The reference applies op2 twice; a row ending in AccStore applies it once in the
    // accumulator and still has to match.
    const Unary unary[] = {{AccSatBegin, AccSat, AccSatEnd, VxShaderOpSat, VxShaderOpSat},
                           {AccFloorBegin, AccFloor, AccStore, VxShaderOpFloor, VxShaderOpFloor},
                           {AccSwizzleXYXYBegin, AccAbs, AccAbsEnd, VxShaderOpSwizzleXYXY, VxShaderOpAbs},
                           {AccSwizzleZWZWBegin, AccSat, AccStore, VxShaderOpSwizzleZWZW, VxShaderOpSat},
                           {AccSwizzleXXXXBegin, AccAbs, AccStore, VxShaderOpSwizzleXXXX, VxShaderOpAbs}};
    for (const Unary& u : unary) {
        // The floor row needs the round-down mode in builds with the flag. The scope covers the
        // scalar reference as well, so both sides run under the same mode.
        CVxRoundDownScope rounding(ctx_->RoundDown(), nullptr);
        Reg ignored = Canary(), out = Canary(), want = Canary();
        ctx_->Call(u.begin, ignored.p(), a.p());
        ctx_->Call(u.chain, ignored.p(), ignored.p());
        ctx_->Call(u.end, out.p(), ignored.p());
        u.op1(want.p(), a.p());
        u.op2(want.p(), want.p());
        u.op2(want.p(), want.p());
        if (u.end == AccStore) VxShaderOpMov(want.p(), want.p());
        expectSame(ignored, Canary(), "unary begin/continue wrote", u.begin);
        for (int k = 0; k < 32; ++k) {
            // Flagged builds floor through int32, so inputs of magnitude 2^31 or more give
            // -2147483648 there but not in the scalar set, and are left out. The test is written
            // as a negated less-than so that NaN, for which every ordered comparison is false,
            // counts as an edge too.
            const bool floorEdge = u.begin == AccFloorBegin && ctx_->RoundDown() && !(std::fabs(a.v[k]) < 2147483648.0f);
            if (!floorEdge) {
                // Zeros of either sign are accepted as equal: a value that passes through an
                // integer loses the sign of -0.
                EXPECT_TRUE(Same(out.v[k], want.v[k]) || (out.v[k] == 0 && want.v[k] == 0)) << "slot " << u.begin << " float " << k;
            }
        }
    }
    // Slot 82 takes a component operand; slots 81/83 turn the component accumulator into the vector one.
    {
        Reg out = Canary(), ignored = Canary();
        ctx_->Call(AccSwizzleXXXXBegin, ignored.p(), a.c(2));
        ctx_->Call(AccStore, out.p(), ignored.p());
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(Same(out.at(i, k), a.v[4 * i + 2]));
        const Reg p = Ramp(1, 1), q = Ramp(3, 0.5f);
        // The product y * z is built in the component accumulator, and the broadcast end form
        // spreads it over the four components of each lane. In lane 0, p.y = 2 and q.z = 4, so all
        // four floats become 8.
        ctx_->Call(Acc1MulBegin, ignored.c(0), p.c(1), q.c(2));
        ctx_->Call(Acc1Abs, ignored.c(0), ignored.c(0));
        ctx_->Call(AccBroadcastEnd, out.p(), ignored.c(0));
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(out.at(i, k), p.at(i, 1) * q.at(i, 2)) << "lane " << i;
        // In lane 0, w is 4: negated twice it is 4 again, and saturated it is 1. The later lanes
        // hold larger values and saturate to 1 as well.
        ctx_->Call(Acc1NegBegin, ignored.c(0), p.c(3));
        ctx_->Call(Acc1Neg, ignored.c(0), ignored.c(0));
        ctx_->Call(Acc1Sat, ignored.c(0), ignored.c(0));
        // Without the End suffix the broadcast writes no memory. It fills the vector accumulator,
        // and the AccStore after it brings the values out.
        ctx_->Call(AccBroadcast, ignored.p(), ignored.p());
        ctx_->Call(AccStore, out.p(), ignored.p());
        for (int i = 0; i < 8; ++i) EXPECT_EQ(out.at(i, 1), 1.0f);
        // The temporary register lives until the end of the full expression, so the pointer taken
        // from it is valid during the call but must not be kept.
        ctx_->Call(Acc1AbsBegin, ignored.c(0), Splat(-2.25f).c(1));
        // No round-down scope is open here. |-2.25| = 2.25 goes to 2 under round-to-nearest as
        // well, so the expected value does not depend on the mode.
        ctx_->Call(Acc1FloorEnd, out.c(2), ignored.c(0));
        ctx_->Call(Acc1SatBegin, ignored.c(0), Splat(0.25f).c(1));
        ctx_->Call(Acc1SatEnd, out.c(3), ignored.c(0));
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(out.at(i, 2), 2.0f);
            EXPECT_EQ(out.at(i, 3), 0.25f);
        }
        expectSame(ignored, Canary(), "component begin/continue wrote", AccSwizzleXXXXBegin);
    }
}

// Slots 3, 4, 10, 11 and 27 (and their copies) leave their result in the
// accumulator; a fetch into the accumulator writes no destination.
TEST_P(ShaderSemantics, FullFormsStartChains) {
    using namespace VxShaderOp;
    const Reg a = Ramp(1, 0.5f), b = Ramp(-3, 0.25f), coords = RowCoords(2, 5), tc = TexelCoords(2);
    // kind selects the argument list, since the slots take different operands; calling a slot with
    // the wrong list would pass it missing or mistyped pointers.
    struct Case {
        u32 slot;
        int kind;  // 0 (d, a, b), 1 (d, a), 2 row fetch, 3 nearest fetch
    };
    for (const Case c : {Case{Sub, 0}, Case{Mul, 0}, Case{MulCopy, 0}, Case{SubCopy, 0}, Case{SwizzleXYXY, 1}, Case{SwizzleXYXYCopy, 1},
                         Case{TexRectRow, 2}, Case{TexRectRowCopy, 2}, Case{TexRect, 3}, Case{TexRectCopy, 3}}) {
        Reg d = Canary(), acc = Canary(), ignored = Canary();
        if (c.kind == 0) ctx_->Call(c.slot, d.p(), a.p(), b.p());
        if (c.kind == 1) ctx_->Call(c.slot, d.p(), a.p());
        if (c.kind == 2) ctx_->Call(c.slot, d.p(), coords.p(), ctx_->Unit(0));
        if (c.kind == 3) ctx_->Call(c.slot, d.p(), tc.p(), ctx_->Unit(0));
        // No accumulator form has run since the full form, so what AccStore writes is what the
        // full form left behind. It must equal the form's own destination, float for float.
        ctx_->Call(AccStore, acc.p(), ignored.p());
        for (int k = 0; k < 32; ++k) EXPECT_TRUE(Same(acc.v[k], d.v[k])) << "slot " << c.slot << " float " << k;
    }
    // Slot 91 then 61: the fetch's destination keeps its old value, register 120 holds texel * b.
    Reg fetchDst = Canary(), r120 = Canary();
    ctx_->Call(AccTexRectRowBegin, fetchDst.p(), coords.p(), ctx_->Unit(0));
    // Folds fetch and multiply into two calls with no register in between. Lane i holds the texel
    // of row 5, column 2 + i, multiplied by b.
    ctx_->Call(AccMulEnd, r120.p(), fetchDst.p(), b.p());
    for (int k = 0; k < 32; ++k) EXPECT_EQ(std::bit_cast<u32>(fetchDst.v[k]), std::bit_cast<u32>(Canary().v[k]));
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(r120.at(i, k), tex_.rect4[(5 * Textures::kRectW + 2 + i) * 4 + k] * b.at(i, k));
    Reg fetch93 = Canary(), out = Canary();
    ctx_->Call(AccTexRectBegin, fetch93.p(), tc.p(), ctx_->Unit(0));
    ctx_->Call(AccStore, out.p(), fetch93.p());
    Reg direct = Canary();
    // The scalar fetch on the same coordinates and unit is the reference, so the test need not
    // work out which texels were hit.
    VxShaderOpTexRect(direct.p(), tc.p(), ctx_->Unit(0));
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(std::bit_cast<u32>(fetch93.v[k]), std::bit_cast<u32>(Canary().v[k]));
        EXPECT_EQ(out.v[k], direct.v[k]);
    }
}

TEST_P(ShaderSemantics, FetchEdges) {
    using namespace VxShaderOp;
    const u32 W = Textures::kRectW;
    auto texel4 = [&](const std::vector<f32>& t, u32 i, int k) { return t[4 * i + k]; };
    // Nearest: -5, -3 and NaN read column 0; width + 3 and width + 10 read column width - 1.
    Reg c{}, d = Canary();
    // Each lane tests one x while y stays at row 2, so the expected texel index is 2 * W plus the
    // entry in cols. Infinities and 1e30 must be clamped before the conversion to an integer,
    // which cannot represent them.
    const f32 xs[8] = {-5.0f, -3.0f, NaN(), W + 3.0f, W + 10.0f, kInf, -kInf, 1e30f};
    const u32 cols[8] = {0, 0, 0, W - 1, W - 1, W - 1, 0, W - 1};
    for (int i = 0; i < 8; ++i) {
        c.at(i, 0) = xs[i];
        c.at(i, 1) = 2.0f;
    }
    ctx_->Call(TexRect, d.p(), c.p(), ctx_->Unit(0));
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(d.at(i, k), texel4(tex_.rect4, 2 * W + cols[i], k)) << "x " << xs[i];
    Reg d1 = Canary();
    // Unit 1 holds a texture of one float per texel with the same width, so the same column table
    // applies without the factor of four.
    ctx_->Call(TexRect1, d1.c(3), c.p(), ctx_->Unit(1));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(d1.at(i, 3), tex_.rect1[2 * W + cols[i]]) << "x " << xs[i];
    // Flipped: texture row 0 is the last row of the data.
    Reg top = RowCoords(0, 0), flipped = Canary();
    // Both the row fetch and the nearest fetch below are checked on the flipped unit, because
    // either may be the one in use, depending on where the group lies.
    ctx_->Call(TexRectRow, flipped.p(), top.p(), ctx_->Unit(5));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(flipped.at(i, 0), texel4(tex_.rect4, (Textures::kRectH - 1) * W + i, 0));
    ctx_->Call(TexRect, flipped.p(), top.p(), ctx_->Unit(5));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(flipped.at(i, 1), texel4(tex_.rect4, (Textures::kRectH - 1) * W + i, 1));

    // 1D: x = 0 gives texel 0; x = 1 lies 0.99 of the way from texel w-2 to w-1; NaN clamps to 0.
    const u32 w = Textures::k1DW;
    Reg u{}, o = Canary();
    const f32 us[8] = {0.0f, 1.0f, NaN(), -kInf, kInf, 1e30f, -1e30f, 0.5f};
    for (int i = 0; i < 8; ++i) u.at(i, 0) = us[i];
    ctx_->Call(Tex1D, o.p(), u.p(), ctx_->Unit(2));
    for (int k = 0; k < 4; ++k) {
        const f32 t0 = texel4(tex_.tex1d, w - 2, k), t1 = texel4(tex_.tex1d, w - 1, k);
        EXPECT_EQ(o.at(0, k), texel4(tex_.tex1d, 0, k));
        EXPECT_NEAR(o.at(1, k), t0 + (t1 - t0) * 0.99f, 1e-4);
        EXPECT_EQ(o.at(2, k), texel4(tex_.tex1d, 0, k));
        EXPECT_EQ(o.at(3, k), texel4(tex_.tex1d, 0, k));
        // Plus infinity and 1e30 must behave exactly like x = 1, ending on the same blend of the
        // last two texels.
        EXPECT_NEAR(o.at(4, k), o.at(1, k), 1e-5);
        EXPECT_NEAR(o.at(5, k), o.at(1, k), 1e-5);
    }

    // 3D: the centre of a 2x2x2 texture is the mean of its eight texels.
    std::vector<f32> cube(8 * 4);
    for (size_t i = 0; i < cube.size(); ++i) cube[i] = static_cast<f32>((i * 37) % 11);
    // The unit keeps a pointer to the caller's data, not a copy, so the vector has to stay alive
    // and must not be resized until the last fetch.
    ASSERT_TRUE(ctx_->BindTexture(6, 2, 2, 2, kVxTexture3D, 4, cube.data(), 0));
    // At 0.5 in a two-texel axis the sample lies midway between both texels, so each axis
    // contributes a weight of 1/2 and each texel 1/8.
    Reg centre = Splat(0.5f), m = Canary();
    ctx_->Call(Tex3D, m.p(), centre.p(), ctx_->Unit(6));
    for (int k = 0; k < 4; ++k) {
        f32 mean = 0;
        for (int t = 0; t < 8; ++t) mean += cube[4 * t + k] / 8.0f;
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(m.at(i, k), mean, 1e-5) << "component " << k;
    }
}

// Clamped fetches stay inside textures that end against a guard page, for
// NaN, infinite and huge coordinates: the textures are left as they were,
// and every fetched value is a blend of texels (within their range).
TEST_P(ShaderSemantics, ClampedFetchesStayInsideTheTexture) {
    using namespace VxShaderOp;
    const u32 W = 9, H = 5;
    vxtest::GuardedBuffer rect(W * H * 16), rect1(W * H * 4), line(W * 16), cube(3 * 2 * 2 * 16);
    // Here the guard lies in front of the data. The texture is bound flipped, so its rows step
    // backwards through memory, and a row index too large by one would run below the first byte.
    vxtest::GuardedBuffer before(W * H * 16, vxtest::GuardedBuffer::Guard::kBefore);
    vxtest::GuardedBuffer* textures[] = {&rect, &rect1, &line, &cube, &before};
    std::vector<std::vector<u8>> copies;
    for (vxtest::GuardedBuffer* t : textures) {
        f32* f = t->as<f32>();
        // Values run from 1 to 1 + 12/13. A weighted average of texels cannot leave that range,
        // whereas a zero or a stray bit pattern most likely would.
        for (size_t i = 0; i < t->size() / 4; ++i) f[i] = 1.0f + static_cast<f32>((i * 7) % 13) / 13.0f;  // in [1, 2)
        copies.emplace_back(t->data(), t->data() + t->size());
    }
    ASSERT_TRUE(ctx_->BindTexture(1, W, H, 1, kVxTextureRectangle, 4, rect.data(), 0));
    ASSERT_TRUE(ctx_->BindTexture(2, W, H, 1, kVxTextureRectangle, 1, rect1.data(), 0));
    ASSERT_TRUE(ctx_->BindTexture(3, W, 1, 1, kVxTexture1D, 4, line.data(), 0));
    ASSERT_TRUE(ctx_->BindTexture(4, 3, 2, 2, kVxTexture3D, 4, cube.data(), 0));
    ASSERT_TRUE(ctx_->BindTexture(5, W, H, 1, kVxTextureRectangle, 4, before.data(), 1));
    // Besides NaN and the infinities there are finite values beyond int32, such as 2.5e9, which a
    // conversion without clamping would turn into a negative index.
    const f32 hostile[] = {NaN(), kInf, -kInf, 1e30f, -1e30f, 2.5e9f, -2.5e9f, 1e10f};
    auto inTexels = [](const Reg& r, const char* what) {
        // NaN fails both comparisons, so a NaN result is reported as well.
        for (int k = 0; k < 32; ++k) EXPECT_TRUE(r.v[k] >= 1.0f && r.v[k] < 2.0f) << what << " float " << k << ": " << r.v[k];
    };
    // A lane is four floats and the list has eight entries, so in a single pass x would meet just
    // entries 0 and 4. Rotating through all eight offsets puts each value on each axis.
    for (int rot = 0; rot < 8; ++rot) {
        Reg c{}, d = Canary();
        for (int k = 0; k < 32; ++k) c.v[k] = hostile[(k + rot) % 8];
        ctx_->Call(TexRect, d.p(), c.p(), ctx_->Unit(1));
        inTexels(d, "TexRect");
        ctx_->Call(TexRect, d.p(), c.p(), ctx_->Unit(5));
        inTexels(d, "TexRect, guard before");
        // The accumulator fetch writes no destination, and the single-component fetch writes y
        // alone. Both are run to provoke a fault or a stray write, not to check a value.
        ctx_->Call(AccTexRectBegin, d.p(), c.p(), ctx_->Unit(1));
        ctx_->Call(TexRect1, d.c(1), c.p(), ctx_->Unit(2));
        ctx_->Call(Tex1D, d.p(), c.p(), ctx_->Unit(3));
        inTexels(d, "Tex1D");
        ctx_->Call(Tex3D, d.p(), c.p(), ctx_->Unit(4));
        inTexels(d, "Tex3D");
        VxShaderOpTexRect(d.p(), c.p(), ctx_->Unit(1));
        inTexels(d, "scalar TexRect");
        VxShaderOpTex3D(d.p(), c.p(), ctx_->Unit(4));
        inTexels(d, "scalar Tex3D");
    }
    // Writes inside a texture would not hit a guard page, so the contents are compared with the
    // copies taken before the fetches.
    for (size_t t = 0; t < copies.size(); ++t)
        EXPECT_EQ(0, std::memcmp(textures[t]->data(), copies[t].data(), copies[t].size())) << "texture " << t << " changed";
}

// The largest 3D texture the binder takes (16,777,216 texels, 256 MiB),
// mapped so that its last texel ends against an inaccessible page and
// left untouched except for the texels the lanes read: the texel index,
// summed in single precision, is exact up to the last texel, and clamped
// coordinates stay inside.
TEST_P(ShaderSemantics, Tex3DAtTheSizeLimit) {
    constexpr u32 kSide = 256;
    constexpr size_t kBytes = size_t(kSide) * kSide * kSide * 16;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Anonymous memory gets physical pages when it is touched and reads as zero until then, so the
    // 256 MiB mapping costs little beyond the texels used. MAP_NORESERVE avoids reserving swap for
    // the whole range.
    void* map = mmap(nullptr, kBytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    u8* data = static_cast<u8*>(map);
    // The extra page turns a read one byte past the last texel into a fault.
    ASSERT_EQ(mprotect(data + kBytes, page, PROT_NONE), 0);
    // Texels are 16 bytes apart, x runs fastest, then y, then z. The last index is 16,777,215,
    // just below 2^24, up to which a float holds every integer exactly.
    auto texel = [&](u32 i, u32 j, u32 k) { return reinterpret_cast<f32*>(data + 16 * (i + kSide * (j + size_t(kSide) * k))); };
    ASSERT_TRUE(ctx_->BindTexture(6, kSide, kSide, kSide, kVxTexture3D, 4, data, 0));

    // Texel centres (exact fractions of 0) of far-apart texels, and the far
    // corner reached by clamping, whose eight texels get distinct values.
    const u32 centres[4][3] = {{250, 251, 252}, {254, 253, 254}, {3, 254, 200}, {254, 0, 253}};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) texel(centres[c][0], centres[c][1], centres[c][2])[k] = 10.0f * (c + 1) + k;
    // The bits of corner choose the lower or upper texel along x, y and z. The pages start as
    // zero, so corner 0 gets 100 in x and corner 7, the last texel of the texture, gets 800.
    for (u32 corner = 0; corner < 8; ++corner)
        for (int k = 0; k < 4; ++k)
            texel(254 + (corner & 1), 254 + ((corner >> 1) & 1), 254 + (corner >> 2))[k] += 100.0f * (corner + 1) + k;
    Reg coords{};
    const f32 far[4] = {1e30f, kInf, 1.0f, 2.5e9f};
    // Lanes 0 to 3 sample texel centres: (250 + 0.5) / 256 is exact in binary, so the blend puts
    // all its weight on one texel. Lanes 4 to 7 mix coordinates at or beyond 1, which all clamp to
    // the far corner.
    for (int lane = 0; lane < 8; ++lane)
        for (int axis = 0; axis < 3; ++axis)
            coords.at(lane, axis) = lane < 4 ? (static_cast<f32>(centres[lane][axis]) + 0.5f) / kSide : far[(lane + axis) % 4];
    Reg out = Canary(), ref = Canary();
    ctx_->Call(VxShaderOp::Tex3D, out.p(), coords.p(), ctx_->Unit(6));
    VxShaderOpTex3D(ref.p(), coords.p(), ctx_->Unit(6));
    for (int lane = 0; lane < 8; ++lane)
        for (int k = 0; k < 3; ++k) {
            if (lane < 4) {
                // Compared exactly: an index off by one would bring in a neighbour, which is zero
                // here.
                EXPECT_EQ(out.at(lane, k), 10.0f * (lane + 1) + k) << "texel centre " << lane;
            } else {
                EXPECT_NEAR(out.at(lane, k), ref.at(lane, k), 1e-4f * std::fabs(ref.at(lane, k))) << "far corner, lane " << lane;
            }
        }
    // The last texel holds 800 in x and an even blend of the eight would give 450, so a result
    // above 700 shows where the weight lies.
    EXPECT_GT(out.at(4, 0), 700.0f);  // weighted towards the last texel
    // Unit 6 still points into the mapping, so no fetch from it may follow.
    munmap(map, kBytes + page);
}

// Register operands against guard pages on either side: no member reads or
// writes outside the 128 bytes of a register, component forms included (a
// pointer to w of the last lane leaves 4 bytes to the end of the register).
TEST_P(ShaderSemantics, OperandsTouchNothingOutsideTheirRegisters) {
    using Guard = vxtest::GuardedBuffer::Guard;
    const Reg src = EdgeReg(4, true);
    for (Guard g : {Guard::kAfter, Guard::kBefore}) {
        vxtest::GuardedBuffer rd(128, g), ra(128, g), rb(128, g), rc(128, g);
        f32* regs[4] = {rd.as<f32>(), ra.as<f32>(), rb.as<f32>(), rc.as<f32>()};
        // With the guard behind, component w of lane 7 is the last float of the register; with the
        // guard in front, x of lane 0 is the first. A member that loads or stores a whole lane
        // from a component pointer crosses into the guard page in the first case.
        const int comp = g == Guard::kAfter ? 3 : 0;  // the component nearest the guard
        for (u32 s = 0; s < kVxShaderSlotCount; ++s) {
            const u8 shape = kVxShaderSlotShape[s];
            if (shape == eVxShaderShapeTex) continue;  // fetch operands: ClampedFetchesStayInsideTheTexture
            // The previous slot has overwritten the destination, and the check below compares the
            // sources with src, so all four are refilled for each slot.
            for (f32* r : regs) std::memcpy(r, src.v, 128);
            // Operand kinds are listed by slot number because the shape tells only how many
            // operands there are. The offset may be added to component operands alone: a vector
            // operand moved by 3 floats would itself run past the register. Slot 82 shows why
            // there are separate lists, with a component source and a vector destination. A change
            // to the slot table has to be repeated here.
            const bool compDst = (s >= 31 && s <= 56) || (s >= 95);
            const bool compA = (s >= 33 && s <= 49) || (s >= 53 && s <= 56) || s == 23 || s == 24 || s == 82 || s >= 95;
            const bool compBC = (s >= 33 && s <= 49) || (s >= 53 && s <= 56) || s == 30 || s >= 95;
            f32* d = compDst ? regs[0] + comp : regs[0];
            const f32* a = compA ? regs[1] + comp : regs[1];
            const f32* b = compBC ? regs[2] + comp : regs[2];
            const f32* c = compBC ? regs[3] + comp : regs[3];
            switch (shape) {
                case eVxShaderShapeDA:
                    ctx_->Call(s, d, a);
                    break;
                case eVxShaderShapeDAB:
                    ctx_->Call(s, d, a, b);
                    break;
                case eVxShaderShapeDABC:
                    ctx_->Call(s, d, a, b, c);
                    break;
                case eVxShaderShapeMask:
                    ctx_->CallMask(s, d, a, 240);
                    break;
                case eVxShaderShapeSwizzle:
                    ctx_->CallSwizzle(s, d, a, 12, 8, 4, 0);
                    break;
            }
            // The sources are only read.
            for (int r = 1; r < 4; ++r) EXPECT_EQ(0, std::memcmp(regs[r], src.v, 128)) << "slot " << s << " wrote source " << r;
        }
    }
}

TEST_P(ShaderSemantics, PrimitivesLeaveTheControlWordAlone) {
    const u32 before = ControlBits();
    Reg a = EdgeReg(2), b = EdgeReg(7), c = EdgeReg(12), d;
    const Reg coords = RowCoords(1, 1), tc = TexelCoords(1), nc = NormalisedCoords(1), c2 = Tex2DCoords(1);
    for (u32 s = 0; s < kVxShaderSlotCount; ++s) {
        switch (kVxShaderSlotShape[s]) {
            case eVxShaderShapeDA:
                ctx_->Call(s, d.p(), a.p());
                break;
            case eVxShaderShapeDAB:
                ctx_->Call(s, d.p(), a.p(), b.p());
                break;
            case eVxShaderShapeDABC:
                ctx_->Call(s, d.p(), a.p(), b.p(), c.p());
                break;
            case eVxShaderShapeMask:
                ctx_->CallMask(s, d.p(), a.p(), 176);
                break;
            case eVxShaderShapeSwizzle:
                ctx_->CallSwizzle(s, d.p(), a.p(), 12, 0, 4, 8);
                break;
            case eVxShaderShapeTex: {
                // Each fetch needs coordinates and a unit of its own kind. Row fetches take row
                // coordinates, slots 0 and 2 normalised ones, slot 1 those for the 2D texture, and
                // the rest texel coordinates. Slots 31 and 32 read the one-float texture of unit 1
                // and write a single component.
                const bool row = s == 3 || s == 31 || s == 91 || s == 92;
                const bool unitRect1 = s == 31 || s == 32;
                const Reg& co = row ? coords : (s == 0 || s == 2) ? nc : s == 1 ? c2 : tc;
                const u32 unit = s == 0 ? 2 : s == 1 ? 3 : s == 2 ? 4 : unitRect1 ? 1 : 0;
                ctx_->Call(s, (unitRect1 ? d.c(2) : d.p()), co.p(), ctx_->Unit(unit));
                break;
            }
        }
        // Checked after each slot against the word read before the loop. A change that is not
        // undone makes the later slots fail too, so the first slot reported is the one that caused
        // it.
        EXPECT_EQ(ControlBits(), before) << "slot " << s;
    }
}

// The runner: round-down during the rows when the flag says so, the control
// word restored afterwards, also when a kernel stops the run; row fetches
// in the interior groups of interior rows only.
TEST_P(ShaderSemantics, RunnerRoundingAndInteriorFetches) {
    using namespace VxShaderOp;
    // State shared with the kernel, which captures nothing. The first two members are set by the
    // test; the counters collect mismatches and are checked after the run. Row 1000 lies beyond
    // the height, so the first run goes to its end.
    struct Probe {
        bool roundDown;
        u32 stopAtRow;
        u32 badRounding = 0, badSlots = 0, calls = 0;
        VxShaderOpFn edge[4] = {}, row[4] = {};
    } p{ctx_->RoundDown(), 1000};
    const u32 pairs[4][2] = {
        {TexRect, TexRectRow}, {TexRect1, TexRectRow1}, {AccTexRectBegin, AccTexRectRowBegin}, {TexRectCopy, TexRectRowCopy}};
    for (int k = 0; k < 4; ++k) {
        // Read before the run, while the installed members are in place, so edge holds what the
        // runner must put back.
        p.edge[k] = ctx_->Slot(pairs[k][0]);
        p.row[k] = ctx_->Slot(pairs[k][1]);
    }
    const u32 height = 20, groups = 5;
    auto fn = [](CVxCPUShaderContext& c, u32 y, u32 g, void* u) {
        Probe& q = *static_cast<Probe*>(u);
        ++q.calls;
        // Bits 0x6000 of the control word select the rounding: 0x2000 is toward minus infinity, 0
        // is to nearest.
        const u32 rc = _mm_getcsr() & 0x6000;
        if (rc != (q.roundDown ? 0x2000u : 0u)) ++q.badRounding;
        // Rows 8 to 11 and groups 1 to 3 count as interior, 12 of the 100 calls. The literals 20
        // and 5 repeat height and groups and have to change together with them.
        const bool interior = y >= 8 && y < 20 - 8 && g > 0 && g + 1 < 5;
        const u32 pairs2[4] = {TexRect, TexRect1, AccTexRectBegin, TexRectCopy};
        for (int k = 0; k < 4; ++k) {
            if (c.Slot(pairs2[k]) != (interior ? q.row[k] : q.edge[k])) ++q.badSlots;
        }
        // Returning false stops the run. It happens in group 2 of the chosen row, in the middle of
        // the interior groups.
        return !(y == q.stopAtRow && g == 2);
    };
    const u32 before = _mm_getcsr() & ~0x3Fu;
    ASSERT_TRUE(ctx_->RunKernelRows(height, groups, fn, &p));
    EXPECT_EQ(p.calls, height * groups);
    EXPECT_EQ(p.badRounding, 0u);
    EXPECT_EQ(p.badSlots, 0u);
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, before);

    p.stopAtRow = 10;  // an interior row: the exchange is in effect when the kernel stops
    p.calls = 0;
    EXPECT_FALSE(ctx_->RunKernelRows(height, groups, fn, &p));
    // Ten full rows of 5 groups, then groups 0, 1 and 2 of row 10: 53 calls. The count also fixes
    // the order, row by row and group by group, with nothing run after the stop.
    EXPECT_EQ(p.calls, 10 * groups + 3);
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, before);
    // A stop in an interior group must still put the edge fetches back, or later calls through
    // these slots would use row fetches at the borders.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ctx_->Slot(pairs[k][0]), p.edge[k]) << "slot " << pairs[k][0];
}

// The row name becomes the suffix of each test name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Configs, ShaderSemantics, ::testing::ValuesIn(kConfigs),
                         [](const ::testing::TestParamInfo<Config>& i) { return std::string(i.param.name); });

TEST(RoundDownScope, SetsAndRestoresAndSavesTheControlWord) {
    const u32 before = _mm_getcsr();
    u32 saved = 0;
    {
        CVxRoundDownScope s(true, &saved);
        EXPECT_EQ(_mm_getcsr() & 0x6000u, 0x2000u);
        // The saved word is the complete one from before the change, so it is compared without
        // masking the sticky flags.
        EXPECT_EQ(saved, before);
        // volatile forces the division to happen at run time, under the scope's mode, while 1.0f /
        // 3.0f can be folded by the compiler to the nearest float. That float lies slightly above
        // one third, so the rounded-down quotient is strictly smaller.
        volatile f32 one = 1.0f, three = 3.0f;
        EXPECT_LT(one / three, 1.0f / 3.0f);  // rounded toward negative infinity
    }
    // The division has raised the inexact flag, so the sticky bits are masked here.
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, before & ~0x3Fu);
    {
        CVxRoundDownScope s(false, &saved);
        EXPECT_EQ(_mm_getcsr() & ~0x3Fu, before & ~0x3Fu);
    }
}

TEST(ShaderContext, RegistersConstantsAndTables) {
    CVxCPUShaderContext ctx;
    // Values expected in registers 96 to 111, in order, each spread over all 32 floats. They are
    // compared exactly, so the fractions must be the nearest floats to 1/6, 2/3, 1/9 and 1/3.
    const f32 k[16] = {0, 1, 2, 3, 4, -2, 1.0f / 6, -3, 2.0f / 3, 1.0f / 9, -0.5f, -1, 0.5f, 1.0f / 3, 0.25f, 1.0f / 16};
    for (u32 r = 0; r < 16; ++r)
        for (int f = 0; f < 32; ++f) EXPECT_EQ(ctx.R(96 + r)[f], k[r]) << "R" << 96 + r;
    for (int f = 0; f < 32; ++f) {
        EXPECT_EQ(ctx.R(126)[f], 8.0f);
        EXPECT_EQ(ctx.R(127)[f], 1.0f);
        EXPECT_EQ(ctx.R(5)[f], 0.0f);
    }
    for (u32 i = 0; i < 128; ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(ctx.R(i)) % 64, 0u);
        if (i) {
            // Registers lie back to back, 32 floats or 128 bytes apart, which keeps them all
            // 64-byte aligned once the first one is.
            EXPECT_EQ(ctx.R(i) - ctx.R(i - 1), 32);
        }
        for (u32 c = 0; c < 4; ++c) EXPECT_EQ(ctx.C(i, c), ctx.R(i) + c);
    }
    for (u32 u = 0; u < 8; ++u) {
        EXPECT_EQ(ctx.Unit(u), &ctx.m_units[u]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(ctx.Unit(u)) % 64, 0u);
    }
    f32* reg = ctx.R(64);
    // The two arguments go to x and y of all eight lanes; z is filled with 0 and w with 1.
    CVxCPUShaderContext::SetUniform(reg, 0.5, 2.0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(reg[4 * i + 0], 0.5f);
        EXPECT_EQ(reg[4 * i + 1], 2.0f);
        EXPECT_EQ(reg[4 * i + 2], 0.0f);
        EXPECT_EQ(reg[4 * i + 3], 1.0f);
    }
}

TEST(ShaderContext, BindTextureRules) {
    CVxCPUShaderContext ctx;
    std::vector<f32> data(1024 * 4 * 4);
    // Refused here: unit 0, then unit 8, then a texel of 3 components.
    EXPECT_FALSE(ctx.BindTexture(0, 16, 4, 1, kVxTexture2D, 4, data.data(), 0));
    EXPECT_FALSE(ctx.BindTexture(8, 16, 4, 1, kVxTextureRectangle, 4, data.data(), 0));
    EXPECT_FALSE(ctx.BindTexture(1, 16, 4, 1, kVxTextureRectangle, 3, data.data(), 0));
    ASSERT_TRUE(ctx.BindTexture(2, 1024, 4, 1, kVxTexture2D, 4, data.data(), 0));
    // For 2D textures the pitch is a shift count, not a byte count: a row of 1024 texels of 16
    // bytes is 16384 = 2^14 bytes. With 4-byte texels it is 2^12.
    EXPECT_EQ(ctx.Unit(2)->rowPitch[0], 14);
    EXPECT_EQ(ctx.Unit(2)->rowPitch[1], 0);
    ASSERT_TRUE(ctx.BindTexture(3, 1024, 4, 1, kVxTexture2D, 1, data.data(), 0));
    EXPECT_EQ(ctx.Unit(3)->rowPitch[0], 12);
    ASSERT_TRUE(ctx.BindTexture(1, 10, 4, 1, kVxTextureRectangle, 4, data.data(), 1));
    // A flipped texture starts at its last row, 3 * 160 bytes in, and steps backwards by 160
    // bytes. Fetches need no separate case for the flip.
    EXPECT_EQ(ctx.Unit(1)->data, reinterpret_cast<const u8*>(data.data()) + 3 * 160);
    EXPECT_EQ(ctx.Unit(1)->rowPitch[0], -160);
    // The upper limit for x is 9.499, which becomes column 9 whether the conversion truncates or
    // rounds to nearest. A limit of 9.5 could round up to 10, past the row.
    EXPECT_EQ(ctx.Unit(1)->nearestClampW[2], 10.0f - 0.501f);
    // 3D: at most 16,777,216 texels (the sizes are checked, the data not read).
    EXPECT_TRUE(ctx.BindTexture(4, 256, 256, 256, kVxTexture3D, 4, data.data(), 0));
    EXPECT_EQ(ctx.Unit(4)->slicePitch3D[0], 256 * 256 * 16);
    EXPECT_EQ(ctx.Unit(4)->widthTimesHeight[1], 65536.0f);
    // One slice more than the limit.
    EXPECT_FALSE(ctx.BindTexture(4, 256, 256, 257, kVxTexture3D, 4, data.data(), 0));
    // The product is 2^48, which wraps to 0 in 32 bits, so the size check has to use wider
    // arithmetic to refuse it.
    EXPECT_FALSE(ctx.BindTexture(4, 65536, 65536, 65536, kVxTexture3D, 4, data.data(), 0));
}

// Sizes whose fetches would read outside the data are refused: the linear
// fetches always read the next texel along x (and y, z in 3D), and the 2D
// fetch steps rows by a power-of-two pitch.
TEST(ShaderContext, BindTextureRefusesSizesTheFetchesWouldReadPast) {
    CVxCPUShaderContext ctx;
    std::vector<f32> data(64 * 4);
    struct Case {
        u32 w, h, d, target;
        bool ok;
    };
    // A linear axis needs two texels, which rules out size 1 along x, and along y and z in 3D.
    // Height and depth are ignored for 1D, so zeros pass there. Width 12 fails in 2D because it is
    // not a power of two.
    const Case cases[] = {
        {1, 1, 1, kVxTextureRectangle, true}, {0, 4, 1, kVxTextureRectangle, false}, {4, 0, 1, kVxTextureRectangle, false},
        {1, 1, 1, kVxTexture1D, false},       {2, 0, 0, kVxTexture1D, true},         {16, 1, 1, kVxTexture2D, true},
        {12, 1, 1, kVxTexture2D, false},      {1, 4, 1, kVxTexture2D, false},        {2, 2, 2, kVxTexture3D, true},
        {2, 2, 1, kVxTexture3D, false},       {2, 1, 2, kVxTexture3D, false},        {1, 2, 2, kVxTexture3D, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ctx.BindTexture(1, c.w, c.h, c.d, c.target, 4, data.data(), 0), c.ok)
            << c.w << "x" << c.h << "x" << c.d << " target " << std::hex << c.target;
    // A 2x2x2 texture against a guard page: the fetch at the far corner stays inside.
    vxtest::GuardedBuffer cube(8 * 16);
    ASSERT_TRUE(ctx.BindTexture(2, 2, 2, 2, kVxTexture3D, 4, cube.data(), 0));
    // The coordinates clamp to the far corner, where the blend reads all eight texels. The values
    // are not examined: the test passes if no read reaches the guard page.
    Reg far = Splat(1e30f), out;
    ctx.Call(VxShaderOp::Tex3D, out.p(), far.p(), ctx.Unit(2));
    vxtest::GuardedBuffer line(2 * 16);
    ASSERT_TRUE(ctx.BindTexture(3, 2, 1, 1, kVxTexture1D, 4, line.data(), 0));
    ctx.Call(VxShaderOp::Tex1D, out.p(), far.p(), ctx.Unit(3));
}

}  // namespace

#include <thread>

namespace {

// The accumulator belongs to the thread: chains on several threads at once
// with contexts of their own do not see each other's values.
TEST(ShaderAccumulatorThreaded, ChainsOnSeveralThreads) {
    constexpr int kThreads = 4;
    // Each thread writes its own element and the main thread reads after the joins, so the
    // counters need no lock.
    int bad[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &bad] {
            CVxCPUShaderContext ctx;
            // Each thread starts from a different number, so a value leaking from another thread's
            // chain changes the result.
            const Reg a = Splat(static_cast<f32>(t + 1)), b = Splat(10.0f);
            for (int i = 0; i < 2000; ++i) {
                Reg ignored = Canary(), out = Canary();
                // Mixes operations in one chain: (a + 10) * 10 + a. Thread 0 expects 111, thread 1
                // expects 122; the small whole numbers are exact in float, so != is enough.
                ctx.Call(VxShaderOp::AccAddBegin, ignored.p(), a.p(), b.p());
                ctx.Call(VxShaderOp::AccMul, ignored.p(), ignored.p(), b.p());
                ctx.Call(VxShaderOp::AccAddEnd, out.p(), ignored.p(), a.p());
                const f32 want = (static_cast<f32>(t + 1) + 10.0f) * 10.0f + static_cast<f32>(t + 1);
                for (f32 v : out.v) bad[t] += v != want;
            }
        });
    }
    // Joining comes before the checks and before bad goes out of scope, since the threads hold a
    // reference to it.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;
}

}  // namespace
