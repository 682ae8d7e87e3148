// Every build of the shader primitives against the scalar reference set:
// one test instance per processor configuration, each running the table
// that the filler installs for it (so every member of every slot runs in
// at least one instance), on 8-lane fixtures full of edge values.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ShaderTestSupport.h"
#include "support/KernelTestSupport.h"

using namespace shadertest;

namespace {

// The feature lists grow from SSE2 up to AVX2, and two entries add extra flags to a neighbour's
// list. The name of an entry becomes part of the test name, so it must be unique and hold just
// letters, digits and underscores.
const Config kConfigs[] = {
    {"SSE2",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2});
     },
     {eVxSSE2}},
    {"SSE3",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3});
     },
     {eVxSSE3}},
    {"SSSE3",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3});
     },
     {eVxSSSE3}},
    {"SSE41",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41});
     },
     {eVxSSE41}},
    {"SSE41_NoDotInstruction",
     [] {
         // RDRAND is the one flag that sets this entry apart from SSE41; its last list is the
         // same.
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxRDRAND});
     },
     {eVxSSE41}},
    {"AVX",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX});
     },
     {eVxAVX}},
    {"AVX_SequentialDots",
     [] {
         // XOP and FMA4 join the AVX flags here while eVxFMA stays out, which keeps this entry
         // distinct from the FMA one below. The last list names neither of the two.
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxXOP, eVxFMA4});
     },
     {eVxAVX}},
    {"FMA",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA});
     },
     {eVxAVX, eVxFMA}},
    {"AVX2",
     [] {
         return CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA, eVxAVX2});
     },
     {eVxAVX, eVxFMA, eVxAVX2}},
};

// Members whose multiply-adds are fused: within about an ulp of the scalar set.
const std::set<VxShaderOpFn> kFused = {
    reinterpret_cast<VxShaderOpFn>(&VxShaderOpTex1D_FMA),   reinterpret_cast<VxShaderOpFn>(&VxShaderOpMulAdd_FMA),
    reinterpret_cast<VxShaderOpFn>(&VxShaderOpLerp_FMA),    reinterpret_cast<VxShaderOpFn>(&VxShaderOpLerpScalar_FMA),
    reinterpret_cast<VxShaderOpFn>(&VxShaderOpMulAdd1_FMA), reinterpret_cast<VxShaderOpFn>(&VxShaderOpLog2_1_FMA),
    reinterpret_cast<VxShaderOpFn>(&VxShaderOpTex2D_AVX2),  reinterpret_cast<VxShaderOpFn>(&VxShaderOpTex3D_AVX2),
    reinterpret_cast<VxShaderOpFn>(&VxShaderOpPow1_AVX2),
};

// Operand kinds per slot (d, a, b, c): 'R' register, 'C' component, '-' none.
const char* Kinds(u32 s) {
    // CheckSlot fetches a value for b and c even where the string has a dash, and reads such a
    // position as a whole register. The fetch tests pass zero registers there.
    if (s <= 4) return "RR--";
    if (s == 23 || s == 24) return "RC--";
    if (s == 30) return "RRCC";
    if (s == 31 || s == 32) return "CR--";
    // A slot may take fewer operands than its string lists. The call shape in RunBoth decides how
    // many pointers are really passed.
    if (s >= 33 && s <= 49) return "CCCC";
    if (s >= 50 && s <= 52) return "CRR-";
    if (s >= 53 && s <= 56) return "CCCC";
    // Of the slots tested here, 5 to 22 and 25 to 29 arrive at this line.
    return "RRRR";
}
bool IsComponent(char k) { return k == 'C'; }
// Components the pointers of each operand position point at.
constexpr int kComp[4] = {1, 2, 3, 0};

// Gives the distance from |v|, rounded to float, to the next float above. Agree uses it as the
// tolerance for fused multiply-adds.
f32 UlpOf(double v) {
    const f32 f = static_cast<f32>(std::fabs(v));
    // A double beyond the float range, or a NaN, has no usable spacing, so the tolerance becomes
    // unlimited.
    if (!std::isfinite(f)) return kInf;
    // At 1.0 the step is 2^-23, about 1.19e-7; at 0 it is the smallest denormal. At a power of two
    // this takes the gap above, which is the wider one.
    return std::nextafter(f, kInf) - f;
}

// x comes from operand a, y from b and z from c. For a component operand it is the single value
// that the lane's pointer addresses.
struct Inputs {
    f32 x, y, z;  // the lane's operand values feeding this output float
};

// Whether member value m agrees with scalar value s for slot `slot`. Where
// the builds and the scalar set differ by design the check follows that
// difference: w of Tex1D, Tex3D and Cross (the scalar set writes 1 or
// leaves it); fetches and Mad/Lerp in fused builds (1e-4 for fetches, an
// ulp of the exact result otherwise); the SSE2 Floor and Fract of values
// beyond 2^31 under round-down; Cmp and Ge with a NaN operand (Cmp
// selects b in the builds and c in the scalar set, Ge gives 1 against 0);
// and the dot products, Pow and Log2, which have tests of their own.
::testing::AssertionResult Agree(u32 slot, int comp, f32 m, f32 s, const Inputs& in, bool fused, bool roundDown) {
    auto fail = [&](const char* why) {
        return ::testing::AssertionFailure() << why << ": member " << m << " scalar " << s << " (x " << in.x << ", y " << in.y << ", z "
                                             << in.z << ")";
    };
    auto exact = [&]() { return Same(m, s) ? ::testing::AssertionSuccess() : fail("differs"); };
    // The integer-conversion floor has no negative zero (and the C library's
    // floor itself gives -0 for small positives while rounding down).
    auto exactUpToZeroSign = [&]() { return (m == 0.0f && s == 0.0f) || Same(m, s) ? ::testing::AssertionSuccess() : fail("differs"); };
    // NaN and infinity are settled first because subtracting them gives no usable distance. A NaN
    // member against a finite scalar still fails, since a comparison with NaN is false.
    auto near = [&](double tol) {
        if (std::isnan(s)) return std::isnan(m) ? ::testing::AssertionSuccess() : fail("NaN expected");
        if (std::isinf(s)) return m == s ? ::testing::AssertionSuccess() : fail("infinity expected");
        return std::fabs(static_cast<double>(m) - s) <= tol ? ::testing::AssertionSuccess() : fail("beyond tolerance");
    };
    switch (slot) {
        case 0:
        case 2:
            if (comp == 3) return ::testing::AssertionSuccess();  // the scalar set writes w = 1
            return fused ? near(1e-4) : exact();
        case 1:
            return fused ? near(1e-4) : exact();
        case 14:
        case 44:
            // The negated comparison also lets NaN in. Conversion to a 32-bit integer yields -2^31
            // for NaN and for values out of range, so x = 3e9 must give -2147483648 here, although
            // its true floor is 3e9.
            if (roundDown && !(std::fabs(in.x) < 2147483648.0f))
                return m == -2147483648.0f ? ::testing::AssertionSuccess() : fail("SSE2 floor of a huge value");
            return roundDown ? exactUpToZeroSign() : exact();
        case 15:
        case 45:
            // The fraction is x minus that -2^31 floor. At x = -2^31 the difference is zero, and a
            // zero difference is negative while rounding down but positive in the other modes, so
            // either sign passes.
            if (roundDown && !(std::fabs(in.x) < 2147483648.0f))
                return Same(m, in.x - (-2147483648.0f)) || (m == 0.0f && in.x == -2147483648.0f) ? ::testing::AssertionSuccess()
                                                                                                 : fail("SSE2 fraction of a huge value");
            return roundDown ? exactUpToZeroSign() : exact();
        case 16:
        case 46:
        case 17:
        case 30: {
            if (!fused) return exact();
            const bool lerp = slot == 17 || slot == 30;
            // The product of two floats fits a double exactly, so t1 carries no rounding of its
            // own.
            const double t1 = static_cast<double>(in.x) * in.y;
            const double t2 = lerp ? (1.0 - in.x) * in.z : in.z;
            // Fusing can avoid an overflow that separate steps run into: 2e38 * 2 - 3e38 is 1e38
            // when fused and infinite otherwise. Such cases, and terms that are NaN, are accepted
            // without a comparison.
            if (!(std::fabs(t1) < FLT_MAX && std::fabs(t2) < FLT_MAX) || !std::isfinite(s)) return ::testing::AssertionSuccess();
            // The scale is the largest term, not just the result, because cancellation exposes the
            // rounding of the product. With x * y near 1000000 and z = -1000000 the result is
            // close to zero, yet the separate product was rounded in steps of 0.0625.
            return near(UlpOf(std::max({std::fabs(t1), std::fabs(t2), std::fabs(static_cast<double>(s))})));
        }
        case 18:
        case 47:
            // Just x decides the selection. A NaN in y or z is a value that may be selected, so it
            // is still compared.
            if (std::isnan(in.x)) return ::testing::AssertionSuccess();  // builds select b, the scalar set c
            return exact();
        case 19:
        case 48:
            if (std::isnan(in.x) || std::isnan(in.y)) return ::testing::AssertionSuccess();  // builds 1, scalar 0
            return exact();
        case 22:
            return comp == 3 ? ::testing::AssertionSuccess() : exact();
        case 21:
        case 50:
        case 51:
        case 52:
            // Success here covers the value alone. CheckSlot still compares the neighbouring
            // components of slots 50 to 52, and RunBoth still checks the control word.
            return ::testing::AssertionSuccess();  // checked with its own tolerance in DotProducts
        case 55:
        case 56:
            return ::testing::AssertionSuccess();  // approximations: PowLog2 below
        default:
            return exact();
    }
}

// RunBoth executes a slot in both sets, and CheckSlot judges the 32 result floats through Agree.
// The dot product and power tests call RunBoth directly because they bring their own tolerances.
class ShaderBuilds : public ShaderConfigTest {
protected:
    // Runs slot s of the installed table and of the scalar set on the same
    // operands; inPlace passes the destination as the first source too.
    void RunBoth(u32 s, const Reg& a, const Reg& b, const Reg& c, const SVxCPUTextureUnit* unit, bool inPlace, Reg* outM, Reg* outS,
                 Reg* inA, u32 mask = 0, const u32* swz = nullptr) {
        const char* k = Kinds(s);
        // Both destinations start from the same canary, so a float that neither function writes
        // compares equal. The operands are copied as well, which keeps the two runs from seeing
        // each other's writes.
        Reg dm = Canary(), ds = Canary();
        Reg am = a, as = a, bm = b, bs = b, cm = c, cs = c;
        // Component pointers sit at a different position for each operand: y for d, z for a, w for
        // b and x for c. A member that reads the wrong position will usually pick up a different
        // number.
        auto ptr = [&](Reg& r, int pos) { return IsComponent(k[pos]) ? r.c(kComp[pos]) : r.p(); };
        f32 *pdm = ptr(dm, 0), *pds = ptr(ds, 0);
        const f32 *pam = ptr(am, 1), *pas = ptr(as, 1);
        if (inPlace) {
            // The destination register starts as a copy of the first source.
            dm = a;
            ds = a;
            // In place, d takes over a's component, z instead of y, because the two pointers must
            // be equal for real aliasing.
            pdm = IsComponent(k[0]) ? dm.c(kComp[1]) : dm.p();
            pds = IsComponent(k[0]) ? ds.c(kComp[1]) : ds.p();
            pam = pdm;
            pas = pds;
        }
        *inA = inPlace ? dm : am;
        const VxShaderOpFn m = ctx_->Slot(s), r = kVxShaderScalarSet[s];
        // The rounding mode is set before both calls, so the direction of rounding is the same for
        // the member and the scalar function.
        CVxRoundDownScope rounding(ctx_->RoundDown(), nullptr);
        // Every member leaves the control word as it found it (exception flags aside).
        const u32 control = _mm_getcsr() & ~0x3Fu;
        // The tables store one generic pointer type, so the shape must name the true signature
        // before the call. It also has to fit the operand kinds that Kinds gives for the slot.
        switch (kVxShaderSlotShape[s]) {
            case eVxShaderShapeDA:
                reinterpret_cast<VxShaderOpFnDA>(m)(pdm, pam);
                reinterpret_cast<VxShaderOpFnDA>(r)(pds, pas);
                break;
            case eVxShaderShapeDAB:
                reinterpret_cast<VxShaderOpFnDAB>(m)(pdm, pam, ptr(bm, 2));
                reinterpret_cast<VxShaderOpFnDAB>(r)(pds, pas, ptr(bs, 2));
                break;
            case eVxShaderShapeDABC:
                reinterpret_cast<VxShaderOpFnDABC>(m)(pdm, pam, ptr(bm, 2), ptr(cm, 3));
                reinterpret_cast<VxShaderOpFnDABC>(r)(pds, pas, ptr(bs, 2), ptr(cs, 3));
                break;
            case eVxShaderShapeTex:
                reinterpret_cast<VxShaderOpFnTex>(m)(pdm, pam, unit);
                reinterpret_cast<VxShaderOpFnTex>(r)(pds, pas, unit);
                break;
            case eVxShaderShapeMask:
                reinterpret_cast<VxShaderOpFnMask>(m)(pdm, pam, mask);
                reinterpret_cast<VxShaderOpFnMask>(r)(pds, pas, mask);
                break;
            case eVxShaderShapeSwizzle:
                // swz must point at four values for this shape; the default null is meant for the
                // other shapes.
                reinterpret_cast<VxShaderOpFnSwizzle>(m)(pdm, pam, swz[0], swz[1], swz[2], swz[3]);
                reinterpret_cast<VxShaderOpFnSwizzle>(r)(pds, pas, swz[0], swz[1], swz[2], swz[3]);
                break;
        }
        // The six low bits are sticky exception flags that ordinary arithmetic sets. The bits
        // compared hold the rounding mode, the exception masks and the denormal handling, which
        // later code depends on.
        EXPECT_EQ(_mm_getcsr() & ~0x3Fu, control) << "slot " << s << " changed the control word";
        *outM = dm;
        *outS = ds;
    }

    void CheckSlot(u32 s, const Reg& a, const Reg& b, const Reg& c, const SVxCPUTextureUnit* unit, bool inPlace, u32 mask = 0,
                   const u32* swz = nullptr) {
        const char* k = Kinds(s);
        // Returning quietly lets callers ask for an in-place run without knowing the kinds. Slot
        // 23 (RC) and slot 50 (CR), for instance, stop here.
        if (inPlace && k[0] != k[1]) return;  // aliasing only between operands of one kind
        // ia receives the first source as it was before the calls, since an in-place run
        // overwrites it and Agree needs the original x.
        Reg om, os, ia;
        RunBoth(s, a, b, c, unit, inPlace, &om, &os, &ia, mask, swz);
        // Fusing is looked up per member, not per configuration, because one table can mix fused
        // and unfused members.
        const bool fused = kFused.count(ctx_->Slot(s)) != 0;
        // Float 13, for example, is lane 3, component 1 (y).
        for (int f = 0; f < 32; ++f) {
            const int lane = f / 4, comp = f % 4;
            const int dc = inPlace && IsComponent(k[0]) ? kComp[1] : kComp[0];
            // A component slot may write one float per lane. The other three must equal the scalar
            // run's, which began with the same contents.
            if (IsComponent(k[0]) && comp != dc) {
                EXPECT_TRUE(Same(om.v[f], os.v[f])) << "slot " << s << " touched component " << comp << " of lane " << lane;
                continue;
            }
            // A component operand feeds its one float to the whole lane: b in lane 3 is float 4 *
            // 3 + 3 = 15. A register operand supplies the float at the same index as the output.
            auto val = [&](const Reg& r, int pos) { return IsComponent(k[pos]) ? r.v[4 * lane + kComp[pos]] : r.v[f]; };
            const Inputs in{inPlace && IsComponent(k[1]) ? ia.v[4 * lane + kComp[1]] : val(ia, 1), val(b, 2), val(c, 3)};
            EXPECT_TRUE(Agree(s, comp, om.v[f], os.v[f], in, fused, ctx_->RoundDown()))
                << "slot " << s << " lane " << lane << " comp " << comp << (inPlace ? " in place" : "");
        }
    }
};

TEST_P(ShaderBuilds, ArithmeticMatchesScalar) {
    for (u32 s = 5; s <= 56; ++s) {
        if (s == 25 || s == 29 || s == 31 || s == 32) continue;  // selectors and fetches: own tests
        for (int rot = 0; rot < 4; ++rot) {
            // The offsets 11 and 23 keep the three operands at different starting points, and rot
            // moves them together.
            const Reg a = EdgeReg(rot), b = EdgeReg(rot + 11), c = EdgeReg(rot + 23);
            CheckSlot(s, a, b, c, nullptr, false);
            CheckSlot(s, a, b, c, nullptr, true);
        }
    }
}

TEST_P(ShaderBuilds, FetchesMatchScalar) {
    for (int rot = 0; rot < 6; ++rot) {
        const Reg none{};
        CheckSlot(0, NormalisedCoords(rot), none, none, ctx_->Unit(2), false);
        CheckSlot(0, NormalisedCoords(rot), none, none, ctx_->Unit(2), true);
        CheckSlot(1, Tex2DCoords(rot), none, none, ctx_->Unit(3), false);
        CheckSlot(2, NormalisedCoords(rot), none, none, ctx_->Unit(4), false);
        CheckSlot(2, NormalisedCoords(rot), none, none, ctx_->Unit(4), true);
        // Over the six rotations the arguments run from (0.7, 3.2) to (5.7, 8.2), so they are
        // fractional. The next call uses whole numbers, from (0, 19) to (5, 14).
        CheckSlot(3, RowCoords(static_cast<f32>(rot) + 0.7f, 3.2f + rot), none, none, ctx_->Unit(0), false);
        CheckSlot(3, RowCoords(static_cast<f32>(rot), 19.0f - rot), none, none, ctx_->Unit(5), false);
        CheckSlot(4, TexelCoords(rot), none, none, ctx_->Unit(0), false);
        CheckSlot(4, TexelCoords(rot), none, none, ctx_->Unit(5), true);
        CheckSlot(31, RowCoords(static_cast<f32>(rot) * 2.0f, 1.0f + rot), none, none, ctx_->Unit(1), false);
        CheckSlot(31, RowCoords(static_cast<f32>(rot) * 2.0f, 1.0f + rot), none, none, ctx_->Unit(1), true);
        CheckSlot(32, TexelCoords(rot), none, none, ctx_->Unit(1), false);
        CheckSlot(32, TexelCoords(rot), none, none, ctx_->Unit(1), true);
    }
}

TEST_P(ShaderBuilds, AllSwizzlesAndWriteMasks) {
    const Reg a = EdgeReg(3), none{};
    for (u32 k = 0; k < 256; ++k) {
        // k packs four 2-bit selectors, the first in the top bits, and each is passed multiplied
        // by four. k = 27 is 00 01 10 11 and gives {0, 4, 8, 12}; 256 values cover the 4^4
        // combinations.
        const u32 swz[4] = {4 * ((k >> 6) & 3), 4 * ((k >> 4) & 3), 4 * ((k >> 2) & 3), 4 * (k & 3)};
        CheckSlot(VxShaderOp::Swizzle, a, none, none, nullptr, false, 0, swz);
        CheckSlot(VxShaderOp::Swizzle, a, none, none, nullptr, true, 0, swz);
    }
    // The sixteen write masks sit in bits 4 to 7, so m = 5 is passed as 0x50.
    for (u32 m = 0; m < 16; ++m) CheckSlot(VxShaderOp::MaskedMov, a, none, none, nullptr, false, 16 * m);
}

TEST_P(ShaderBuilds, DotProducts) {
    for (int rot = 0; rot < 8; ++rot) {
        const Reg a = EdgeReg(rot, true), b = EdgeReg(rot + 9, true);
        for (u32 s : {21u, 50u, 51u, 52u}) {
            Reg om, os, ia;
            RunBoth(s, a, b, Reg{}, nullptr, false, &om, &os, &ia);
            for (int lane = 0; lane < 8; ++lane) {
                // Slot 52 adds b's w to a three-term product, so its size counts towards the error
                // as well.
                double mag = s == 52 ? std::fabs(b.v[4 * lane + 3]) : 0.0;
                for (int k = 0; k < (s == 51 ? 4 : 3); ++k) mag += std::fabs(static_cast<double>(a.v[4 * lane + k]) * b.v[4 * lane + k]);
                // Slot 21 fills the whole register and is judged by x; the others write the
                // component that d points at.
                const int f = s == 21 ? 4 * lane : 4 * lane + kComp[0];
                const f32 m = om.v[f], r = os.v[f];
                if (std::isnan(r) || std::isinf(r)) {
                    EXPECT_TRUE(Same(m, r)) << "slot " << s << " lane " << lane << ": " << m << " vs " << r;
                } else {
                    // The bound follows the sum of the term sizes, because the order of the
                    // additions may differ and cancellation hides their rounding. Terms 1e6, -1e6
                    // and 1 allow about 0.95 although the result is 1. The 1e-38 leaves room near
                    // underflow.
                    EXPECT_NEAR(m, r, 4.0 * FLT_EPSILON * mag + 1e-38) << "slot " << s << " lane " << lane;
                }
                if (s == 21) {
                    for (int k = 1; k < 4; ++k) EXPECT_TRUE(Same(om.v[4 * lane + k], m)) << "DP3 broadcast, lane " << lane;
                }
            }
        }
    }
}

TEST_P(ShaderBuilds, PowLog2Approximations) {
    const f32 as[] = {NaN(), 0.0f, -0.0f, -4.0f, 1e-40f, 1.0f, 8.0f, 2.0f, 0.5f, 1e-3f, 1000.0f, 3.7f, 1e20f, 1e-20f, kInf, 0.9f};
    const f32 bs[] = {2.0f, 10.0f, 0.5f, -1.0f, 0.0f, 2.2f, 0.4545f, -3.0f, 200.0f, -200.0f, NaN(), 1.0f, 3.0f, -0.5f, 0.1f, 5.0f};
    for (int rot = 0; rot < 16; ++rot) {
        Reg a{}, b{};
        for (int k = 0; k < 32; ++k) {
            a.v[k] = as[(k + rot) % 16];
            // With the components that slot 55 reads, x at index i of its list meets the exponent
            // 7 places further on in even lanes and 15 in odd lanes, modulo 16. Changing the
            // factor 3 or kComp changes these pairs.
            b.v[k] = bs[(k * 3 + rot) % 16];
        }
        for (u32 s : {55u, 56u}) {
            Reg om, os, ia;
            RunBoth(s, a, b, Reg{}, nullptr, false, &om, &os, &ia);
            for (int lane = 0; lane < 8; ++lane) {
                const f32 x = a.v[4 * lane + kComp[1]], y = b.v[4 * lane + kComp[2]];
                const f32 m = om.v[4 * lane + kComp[0]], r = os.v[4 * lane + kComp[0]];
                // This holds for the whole input list, including NaN, infinity and powers that
                // overflow a float, such as 1000 to the 200th.
                ASSERT_TRUE(std::isfinite(m)) << "slot " << s << " x " << x << " y " << y;
                if (s == 56) {
                    // -126 is log2 of FLT_MIN, so zero, negative, NaN and denormal inputs such as
                    // 1e-40 must read as that smallest normal float.
                    if (std::isnan(x) || x <= 0.0f || x < FLT_MIN) {
                        EXPECT_EQ(m, -126.0f) << "log2(" << x << ")";
                    } else if (std::isfinite(x)) {
                        // For x = 1000 the logarithm is about 9.97 and the allowance about 0.011.
                        EXPECT_NEAR(m, r, 1e-3 + 1e-3 * std::fabs(r)) << "log2(" << x << ")";
                    }
                } else {
                    // The base alone decides here: the result must be 0 even for an exponent of 0
                    // or NaN.
                    if (std::isnan(x) || x <= 0.0f) {
                        EXPECT_EQ(m, 0.0f) << "pow(" << x << ", " << y << ")";
                    } else if (std::isfinite(x) && x >= FLT_MIN && !std::isnan(y)) {
                        // t is the binary exponent of the result. An error in the logarithm is
                        // multiplied by y, so the relative allowance grows with |t|: at t = 10 it
                        // is 0.007, about 7.2 on a result of 1024.
                        const double t = y * std::log2(static_cast<double>(x));
                        // Staying below 120 keeps the expected value well inside the normal float
                        // range at both ends.
                        if (std::fabs(t) < 120.0) {
                            EXPECT_NEAR(m, r, std::fabs(r) * (2e-3 + 5e-4 * std::fabs(t))) << "pow(" << x << ", " << y << ")";
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Configs, ShaderBuilds, ::testing::ValuesIn(kConfigs),
                         [](const ::testing::TestParamInfo<Config>& i) { return std::string(i.param.name); });

}  // namespace

// The several-channel power gives what one Pow1 call per channel gives, bit
// for bit, in place or not, whatever the channel count.
TEST(ShaderBuildsPowMany, EqualsOneCallPerChannel) {
    const CVxCPUInfo& cpu = CVxCPUInfo::Get();
    // The functions are called directly here, not through an installed table, so the processor
    // itself must support them.
    if (!cpu.Has(eVxAVX2) || !cpu.Has(eVxFMA)) GTEST_SKIP() << "no AVX2 with FMA here";
    const f32 as[] = {NaN(), 0.0f, -0.0f, -4.0f, 1e-40f, 1.0f, 8.0f, 2.0f, 0.5f, 1e-3f, 1000.0f, 3.7f, 1e20f, 1e-20f, kInf, 0.9f};
    const f32 bs[] = {2.0f, 10.0f, 0.5f, -1.0f, 0.0f, 2.2f, 0.4545f, -3.0f, 200.0f, -200.0f, NaN(), 1.0f, 3.0f, -0.5f, 0.1f, 5.0f};
    for (int rot = 0; rot < 16; ++rot)
        for (u32 count = 1; count <= 3; ++count)
            for (bool inPlace : {false, true}) {
                alignas(32) f32 a[32], b[32], want[32], got[32];
                for (int k = 0; k < 32; ++k) {
                    a[k] = as[(k + rot) % 16];
                    b[k] = bs[(k * 5 + rot) % 16];
                    // Each element starts as its own index in both arrays, so a stray write
                    // outside the chosen channels shows up in the final comparison.
                    want[k] = got[k] = f32(k);
                }
                if (inPlace) std::copy(a, a + 32, want), std::copy(a, a + 32, got);
                f32* d[3];
                const f32 *x[3], *y[3];
                for (u32 c = 0; c < count; ++c) {
                    // Channel c reads its base from component c and its exponent from component 2
                    // - c. The opposite orders make a mix-up of channels visible.
                    VxShaderOpPow1_AVX2(want + c, inPlace ? want + c : a + c, b + 2 - c);
                    d[c] = got + c;
                    x[c] = inPlace ? got + c : a + c;
                    y[c] = b + 2 - c;
                }
                // Just the first count entries of d, x and y have been set; the rest are
                // uninitialised.
                VxShaderOpPow1Many_AVX2(d, x, y, count);
                for (int k = 0; k < 32; ++k)
                    EXPECT_TRUE(Same(got[k], want[k]))
                        << "rot " << rot << " count " << count << " element " << k << (inPlace ? " in place" : "");
            }
}
