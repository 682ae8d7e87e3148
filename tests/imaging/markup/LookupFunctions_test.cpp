// The shaping helpers and the 14 lookup-function kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "MarkupTestSupport.h"
#include "imaging/markup/detail/VxDebugNumber.h"
#include "imaging/markup/detail/VxLookupShaping.h"
#include "platform/moxcore/MoxDebugDatabase.h"

namespace {

using T = CVxShaderLookupTable;
const f64 kNaN = std::numeric_limits<f64>::quiet_NaN();

// Signal value of table entry i: entry 0 is 0 and entry 1023 is 1.
f64 X(u32 i) { return i * T::kGridStep; }

TEST(LookupShaping, Helpers) {
    // With a gain below 1 and the shoulder not forced, the knee of 0.2 plays no part and the
    // result is the plain product over the whole range.
    for (f64 x : {0.0, 0.1, 0.5, 0.9, 1.0}) EXPECT_DOUBLE_EQ(SoftShoulderGain(x, 0.5, 0.2, false), 0.5 * x) << x;
    // Forced: the line x * g up to the knee k * g / g = 0.2, then up to 1.
    EXPECT_DOUBLE_EQ(SoftShoulderGain(0.1, 0.5, 0.2, true), 0.05);
    EXPECT_NEAR(SoftShoulderGain(1.0, 0.5, 0.2, true), 1.0, 1e-15);
    // The straight line would give 0.5 x 0.6 = 0.3; above the knee the forced curve has to rise
    // over it to reach 1 at the end.
    EXPECT_GT(SoftShoulderGain(0.6, 0.5, 0.2, true), 0.3);
    // A gain above 1 with its knee: slope g below, 1 at the end.
    EXPECT_DOUBLE_EQ(SoftShoulderGain(0.1, 2.0, 0.5, false), 0.2);
    // The unbent line would end at 2; the shoulder bends it to land on 1.
    EXPECT_NEAR(SoftShoulderGain(1.0, 2.0, 0.5, false), 1.0, 1e-15);
    // k = 0, forced: 1 - (1 - x)^g.
    EXPECT_NEAR(SoftShoulderGain(0.3, 3.0, 0.0, true), 1 - std::pow(0.7, 3.0), 1e-15);
    // The middle is the fixed point of the symmetric curve, whatever the gain.
    for (f64 g : {0.25, 1.0, 4.0}) EXPECT_DOUBLE_EQ(SymmetricSoftShoulder(0.5, g, 0), 0.5) << g;
    EXPECT_TRUE(std::isnan(SymmetricSoftShoulder(kNaN, 2, 0)));  // the lower branch, no crash
    EXPECT_NEAR(SymmetricSoftShoulder(1.0, 3.0, 0.0), 1.0, 1e-15);
    EXPECT_NEAR(SymmetricSoftShoulder(0.0, 3.0, 0.0), 0.0, 1e-15);
    // Hermite: start slope g, end value 1.
    EXPECT_DOUBLE_EQ(HermiteShoulderGain(0.1, 2.0, 0.5, 0.5), 0.2);
    EXPECT_NEAR(HermiteShoulderGain(1.0, 2.0, 0.5, 0.5), 1.0, 1e-15);

    // Inputs are clamped to 0..1 before the power and NaN becomes 0, so a table entry made from it
    // stays finite.
    EXPECT_EQ(Gamma24ToLinear(kNaN), 0.0);
    EXPECT_EQ(Gamma24ToLinear(2.0), 1.0);
    EXPECT_DOUBLE_EQ(Gamma24ToLinear(0.5), std::pow(0.5, 2.4));
    // The expected value is built with the same two powers instead of written as 0.5, so that
    // rounding in the round trip does not count as an error.
    EXPECT_DOUBLE_EQ(LinearToGamma24(std::pow(0.5, 2.4)), std::pow(std::pow(0.5, 2.4), 1 / 2.4));
}

TEST(LookupShaping, TransferByCode) {
    KG::ColorConvertParams p;
    struct SCase {
        u32 code;
        f64 in, out, tolerance;
    };
    // Code 1000 passes through f32, hence 0.3f with a tolerance of 0. The PQ rows are relative to
    // a peak of 10000 cd/m2, so 100 gives 0.01. For HLG the lower branch is the square over 3:
    // 0.25 / 3 = 1 / 12.
    const SCase cases[] = {
        {0, 0.5, std::pow(0.5, 2.4), 1e-7},  // BT.1886, 2.4
        {0, 1.5, 1.0, 0},                    // clamped first
        {2, 0.3, 0.3, 0},                    // no host transfer: the clamped input
        {2, -0.3, 0.0, 0},
        {1000, 0.3, f64(0.3f), 0},  // linear
        {3, 1.0, 1.0, 1e-6},        // PQ: 1.0 is the peak
        {3, 0.508078, 0.01, 1e-4},  // PQ 100 cd/m2
        {4, 0.5, 1.0 / 12, 1e-7},   // HLG knee
        {4, 1.0, 1.0, 1e-6},
    };
    for (const SCase& t : cases) {
        p.transferCode = t.code;
        EXPECT_NEAR(SignalToLinear(p, t.in), t.out, t.tolerance) << t.code << " " << t.in;
        // The way back is checked only where it exists: an input of 1.5 was clamped to 1 and
        // cannot return, and code 2 has no transfer to invert.
        if (t.code != 2 && t.in >= 0 && t.in <= 1) {
            EXPECT_NEAR(LinearToSignal(p, t.out), f64(t.in), 2e-5) << t.code << " " << t.in;
        }
    }
}

// Kinds with the number of variables each needs.
struct SKind {
    u32 kind;
    u32 needed;
};
// The ten kinds computed from script variables. The four curve kinds read their curves from the
// layer instead and have their own test below.
const SKind kComputedKinds[] = {{T::kHLSRange, 4},  {T::kLowMidHigh, 2},  {T::kWheels, 7}, {T::kExposure, 17}, {T::kExposure2, 12},
                                {T::kExposure3, 8}, {T::kSplitToning, 7}, {T::kFade, 4},   {T::kContrast, 2},  {T::kSoftKnee, 3}};

TEST(LookupFunctions, EveryHashedVariableChangesTheKey) {
    for (const SKind& k : kComputedKinds) {
        // Flags on, so the HLS ranges and centres count as well.
        SLookupRig base(k.kind, std::vector<f64>(k.needed, 0.3));
        base.Update();
        // Changes one variable at a time, from 0.3 to 0.45. A variable missing from the hash would
        // give equal keys, and a table could then be kept although its contents ought to change.
        for (u32 n = 0; n < k.needed; ++n) {
            SLookupRig changed(k.kind, std::vector<f64>(k.needed, 0.3));
            changed.SetComponent(n, 0, 0.45);
            changed.Update();
            EXPECT_NE(changed.Key(), base.Key()) << "kind " << k.kind << " variable " << n;
        }
        // Too few variables: nothing is built and nothing hashed.
        SLookupRig few(k.kind, std::vector<f64>(k.needed == 3 ? 1 : k.needed - 1, 0.3));
        // One variable short of the full count is too few, except for the soft knee: it needs 3
        // for the Hermite form but also runs with 2, so it is given 1.
        few.Update();
        CVxShaderLookupTable empty(0);
        // An update with nothing to build gives the reference key that the failed build has to
        // match.
        empty.Update(nullptr, nullptr, "t", nullptr);
        EXPECT_EQ(few.Key(), empty.GetContentKey()) << "kind " << k.kind;
        for (u32 i = 0; i < 1024; i += 97) EXPECT_EQ(few.Entry(0, i), 0.0f) << "kind " << k.kind;
    }
}

TEST(LookupFunctions, DegenerateParametersStayFinite) {
    struct SCase {
        u32 kind;
        std::vector<f64> values;
    };
    // The values are chosen to make divisors vanish: a knee or a fade amount of 1, gains and
    // ranges of 0. The last rows keep the divisor tiny but not zero, which must be divided by as
    // it is without overflowing an entry.
    const SCase cases[] = {
        {T::kSoftKnee, {0, 0.5}},     // zero gain
        {T::kSoftKnee, {2, 1}},       // knee of 1
        {T::kSoftKnee, {2, 1, 0.5}},  // Hermite with a knee of 1
        {T::kFade, {1, 1, 0, 0}},     // amounts of 1
        {T::kFade, {1, 1, 1, 1}},
        {T::kContrast, {0, -40}},
        {T::kContrast, {1, 40}},
        {T::kLowMidHigh, {0, 1}},
        {T::kWheels, {0, 1, 1, -1, 1, 1, 1}},  // zero gains everywhere
        {T::kWheels, {1, 1, 1, -1, 0, 0, 0}},
        {T::kExposure, std::vector<f64>(17, 0.0)},
        {T::kExposure2, std::vector<f64>(12, 0.0)},
        {T::kExposure3, std::vector<f64>(8, 0.0)},
        {T::kSplitToning, {0, 0, 0, 1, 1, 1, 1}},
        {T::kHLSRange, {1, 0, 0, 0}},
        // Tiny but normal divisors.
        {T::kSoftKnee, {1e-300, 0.5}},
        {T::kSoftKnee, {1e-300, 0.5, 0.5}},
        {T::kFade, {1 - 0x1p-40, 1 - 0x1p-40, 0.5, 0.5}},
        {T::kExposure, {1, 1, 1, 1, -40, 1.6, 2.5, 0.7, 0.5, 0.5, 0.5, 1, 1, 1, 1, 1, 1}},
    };
    for (const SCase& t : cases) {
        SLookupRig rig(t.kind, t.values);
        rig.Update();
        const u32 channels = rig.table->GetFunction(0)->GetChannelCount();
        // Every entry of every channel is read, since a bad division may spoil a single entry,
        // typically the first or the last.
        for (u32 c = 0; c < channels; ++c)
            for (u32 i = 0; i < 1024; ++i) ASSERT_TRUE(std::isfinite(rig.Entry(c, i))) << "kind " << t.kind << " c " << c << " i " << i;
    }
    // Min = Max of a hue curve.
    SLookupRig curves(T::kColorCurves1, {});
    curves.layer.SetDouble("HueSatCurveMin", 1, "0");
    curves.layer.SetDouble("HueSatCurveMax", 1, "0");
    // With Min equal to Max the curve is scaled by a range of zero.
    curves.Update();
    for (u32 i = 0; i < 1024; ++i) ASSERT_TRUE(std::isfinite(curves.Entry(0, i))) << i;
    // A range of 1e-30: scaled as written, and still finite.
    SLookupRig narrow(T::kColorCurves1, {});
    narrow.layer.SetDouble("HueSatCurveMin", 1, "0");
    narrow.layer.SetDouble("HueSatCurveMax", 1 + 1e-15, "0");
    narrow.Update();
    for (u32 i = 0; i < 1024; ++i) ASSERT_TRUE(std::isfinite(narrow.Entry(0, i))) << i;
}

TEST(LookupShaping, SafeDivideMovesNoFiniteQuotient) {
    const f64 kMax = std::numeric_limits<f64>::max(), kInf = std::numeric_limits<f64>::infinity();
    struct SCase {
        f64 n, d, q;
    };
    // A zero divisor is replaced by +1e-9 whatever its sign, so -1 / -0.0 gives -1e9. 1e300 /
    // 1e-300 overflows, is retried with 1e-9, overflows again and ends at the largest f64. A NaN
    // numerator gives 0, a NaN divisor counts as 1e-9.
    const SCase cases[] = {
        {1.0, 1.2e-10, 1.0 / 1.2e-10},  // tiny but normal: as written
        {-3.0, -1e-300, 3e300},
        {2.0, 4.0, 0.5},
        {1.0, 0.0, 1.0 / 1e-9},  // zero: the 1e-9 divisor
        {-1.0, -0.0, -1.0 / 1e-9},
        {1e300, 1e-300, 1e300 / 1e-9 > kMax ? kMax : 1e300 / 1e-9},  // overflow
        {kInf, 2.0, kMax},
        {-kInf, 2.0, -kMax},
        {kNaN, 2.0, 0.0},
        {1.0, kNaN, 1.0 / 1e-9},
    };
    // Compared exactly: a finite quotient must come back bit for bit, not merely close.
    for (const SCase& t : cases) EXPECT_EQ(VxSafeDivide(t.n, t.d), t.q) << t.n << " / " << t.d;
    EXPECT_EQ(VxSafeDivide(1.0f, 1e-30f), 1.0f / 1e-30f);
    EXPECT_EQ(VxSafeDivide(1.0f, 0.0f), 1.0f / 1e-9f);
    // 1e-40f is below the smallest normal f32, and 1e40 is above the f32 maximum of about 3.4e38.
    EXPECT_EQ(VxSafeDivide(1.0f, 1e-40f), 1.0f / 1e-9f);  // the quotient would be inf
}

// Exposure by many stops leaves tiny linear values at the bottom entries;
// the stages' gains divide by them. With a retention of 1 no offset is kept,
// so gain times the linear grid value must give the chain's result, which
// the two-channel exposure computes as a value.
TEST(LookupFunctions, ExposureGainsDivideByTinyValuesAsWritten) {
    for (const f64 stops : {-2.0, 2.0, -8.0, -12.0, -20.0}) {
        for (const bool shoulder : {false, true}) {
            std::vector<f64> one(17, 1.0), two(12, 1.0);
            // The two kinds take the same settings at different places: after variable 0, each
            // index used here is one higher for kExposure than for kExposure2. Both vectors must
            // be changed together, or the comparison means nothing.
            one[0] = two[0] = 1.0;  // plain
            one[4] = two[3] = stops;
            if (shoulder)
                one[5] = two[4] = 1.6, one[7] = two[6] = 0.7;
            else
                one[6] = two[5] = 2.5, one[8] = two[7] = 0.5;
            SLookupRig rig(T::kExposure, one);
            rig.Update();
            SLookupRig chain(T::kExposure2, two);
            chain.Update();
            // Entry 0 is skipped because its linear value is 0, and no gain times 0 says anything
            // about the gain.
            for (u32 i = 1; i < 1024; ++i) {
                const f64 lin = GridGamma24ToLinear(i);
                const f64 want = chain.Entry(1, i);
                if (want >= 1.0) break;  // past white the chain's value is clamped
                ASSERT_TRUE(std::isfinite(rig.Entry(2, i)));
                ASSERT_EQ(rig.Entry(3, i), 0.0f);
                // The bound is relative because the values are tiny: entry 1 is about 6e-8 in
                // linear light and about 6e-14 after 20 stops down, where a fixed 1e-6 would
                // accept anything. The 1e-30 only covers a wanted value of 0.
                ASSERT_NEAR(rig.Entry(2, i) * lin, want, 1e-5 * want + 1e-30)
                    << stops << " " << shoulder << " entry " << i << " " << rig.Entry(2, i) * lin;
            }
        }
    }
}

TEST(LookupFunctions, RangeSplitKneeContrastFade) {
    {
        // With the flag in variable 0 off, the range selects everything, so all three channels are
        // 1.
        SLookupRig off(T::kHLSRange, {0, 0, 0, 0});
        off.Update();
        for (u32 c = 0; c < 3; ++c)
            for (u32 i : {0u, 511u, 1023u}) EXPECT_EQ(off.Entry(c, i), 1.0f);
        // Centre 350, range 20: cell 0 (h = 0.18) is 10.2 away through 360.
        SLookupRig wrap(T::kHLSRange, {1, 350, 20, 0});
        wrap.Update();
        // Hue distance is measured round the circle: 360 - 350 + 0.18 = 10.18, inside the range of
        // 20. Entry 512, near 180, is about 170 away.
        EXPECT_EQ(wrap.Entry(0, 0), 1.0f);
        EXPECT_EQ(wrap.Entry(0, 512), 0.0f);
        // Softness: linear fall from the range edge.
        SLookupRig soft(T::kHLSRange, {1, 180, 10, 20});
        soft.Update();
        const f64 h = (512 + 0.5) * 0.3515625;
        // Cell 512 has a hue of about 180.18, well within the range of 10, so the fall-off formula
        // exceeds 1 and is capped.
        EXPECT_FLOAT_EQ(soft.Entry(0, 512), float(std::fmin((30 - std::fabs(h - 180)) / 20, 1.0)));
        // Cell 592 has a hue of about 208.30, 28.30 from the centre: (10 + 20 - 28.30) / 20 is
        // about 0.085.
        EXPECT_FLOAT_EQ(soft.Entry(0, 512 + 80), float((30 - std::fabs((592.5) * 0.3515625 - 180)) / 20));
    }
    {
        SLookupRig lmh(T::kLowMidHigh, {0, 0.5});
        lmh.Update();
        EXPECT_EQ(lmh.Entry(0, 0), 1.0f);
        EXPECT_EQ(lmh.Entry(0, 1), 0.0f);  // gain 10000
        EXPECT_FLOAT_EQ(lmh.Entry(2, 1023), 1.0f);
        EXPECT_FLOAT_EQ(lmh.Entry(1, 300), 1.0f);
        // The high part rises from 0 at the split point of 0.5 to 1 at the end, a slope of 2:
        // entry 800 is at about 0.782 and gives about 0.564.
        EXPECT_FLOAT_EQ(lmh.Entry(2, 800), float((X(800) - 0.5) * 2));
    }
    {
        SLookupRig knee(T::kSoftKnee, {0.5, 0.4});
        knee.Update();
        EXPECT_EQ(knee.Entry(0, 0), 0.0f);
        EXPECT_NEAR(knee.Entry(0, 1023), 1.0f, 1e-6);  // forced: reaches 1 at 1
        // The row holds gains, not output values: entry 100 lies below the knee and reads 0.5, not
        // 0.5 times its signal.
        EXPECT_FLOAT_EQ(knee.Entry(0, 100), 0.5f);
    }
    {
        SLookupRig flat(T::kContrast, {0, 0});
        flat.Update();
        for (u32 i : {0u, 1u, 400u, 1023u}) EXPECT_NEAR(flat.Entry(0, i), 1.0f, 1e-5) << i;
        SLookupRig plain(T::kContrast, {1, 1});
        plain.Update();
        const f64 v = (X(800) - 0.5) * 2 + 0.5;
        // The contrast works on the signal round 0.5, but the row holds a gain for linear light.
        // With v about 1.064 over 0.782, the ratio to the power 2.4 is about 2.09.
        EXPECT_FLOAT_EQ(plain.Entry(0, 800), float(std::pow(v, 2.4) / std::pow(X(800), 2.4)));
        // The signal of entry 0 is 0 and a gain cannot be formed by dividing by it, so the entry
        // repeats its neighbour.
        EXPECT_EQ(plain.Entry(0, 0), plain.Entry(0, 1));
        char e[256];
        // The variable is declared first, so that the next Update can publish the two end gains in
        // it.
        ASSERT_TRUE(plain.script.SetVariable("contrastMinMax", e, CVxScriptParser::kDeclareOnly));
        plain.Update();
        EXPECT_EQ(plain.script.GetVariableValue("contrastMinMax.x", -1), plain.Entry(0, 0));
        EXPECT_EQ(plain.script.GetVariableValue("contrastMinMax.y", -1), plain.Entry(0, 1023));
    }
    {
        SLookupRig fade(T::kFade, {0, 0, 0.2, 0.2});
        fade.Update();
        for (u32 i : {0u, 1u, 500u, 1023u}) {
            EXPECT_NEAR(fade.Entry(0, i), 1.0f, 1e-6) << i;
            EXPECT_NEAR(fade.Entry(1, i), 0.0f, 1e-6) << i;
        }
    }
    {
        // Equal low and high colours: both gains the same, no toning.
        SLookupRig tone(T::kSplitToning, {1, 1, 1, 0, 0, 1, 1});
        // The remaining components of both colours are set to 1 as well, which makes them the same
        // white; any other value would tint the rows.
        for (u32 c = 1; c < 3; ++c) {
            tone.SetComponent(1, c, 1);
            tone.SetComponent(2, c, 1);
        }
        tone.Update();
        EXPECT_FLOAT_EQ(tone.Entry(1, 600), float(std::pow(X(600), 2.4)));
    }
}

TEST(LookupFunctions, Curves) {
    {
        SLookupRig rig(T::kColorCurves1, {});
        rig.Update();
        for (u32 c = 0; c < 4; ++c)
            for (u32 i : {0u, 512u, 1023u}) EXPECT_EQ(rig.Entry(c, i), 0.5f) << c;
        const moxcore::utility::Guid flat = rig.Key();
        // Two HueSat keys: still the flat default. One LumSat key: kept.
        rig.layer.SetString("HueSatCurve", "linear,value:1.5@0;1.5@1", "");
        rig.layer.SetString("LumSatCurve", "linear,value:1.5@0", "");
        rig.Update();
        // Default curves lie at 1 in a range of 0 to 2 and are stored as 0.5. The two HueSat keys
        // at 1.5 are dropped, or this entry would read 0.75 as LumSat does.
        EXPECT_EQ(rig.Entry(0, 300), 0.5f);
        EXPECT_EQ(rig.Entry(3, 300), 0.75f);
        EXPECT_NE(rig.Key(), flat);
        // The range is part of the key as it changes the rows.
        const moxcore::utility::Guid before = rig.Key();
        rig.layer.SetDouble("LumSatCurveMax", 4, "0");
        rig.Update();
        // Stored as value over range: 1.5 / 4 = 0.375, where the range of 2 gave 0.75.
        EXPECT_EQ(rig.Entry(3, 300), 0.375f);
        EXPECT_NE(rig.Key(), before);
    }
    {
        SLookupRig rig(T::kColorCurves2, {}, "0b");
        rig.layer.SetString("SatSatCurve", "linear,value:0.5@0;1@1", "");
        rig.Update();
        EXPECT_FLOAT_EQ(rig.Entry(0, 1023), 0.5f);
        EXPECT_FLOAT_EQ(rig.Entry(0, 0), 0.25f);
    }
    {
        SLookupRig rig(T::kPrimaryRGBCurves, {});
        rig.Update();
        for (u32 c = 0; c < 4; ++c)
            for (u32 i : {0u, 100u, 1023u}) EXPECT_NEAR(rig.Entry(c, i), X(i), 1e-6);
        const moxcore::utility::Guid identity = rig.Key();
        rig.layer.SetString("PrimaryRGBCurvesRed", "linear,value:0.2@0;0.2@1", "");
        rig.Update("PrimaryRGBCurves");
        // The curve value is stored as it is, without the 2.4 power that the tone curves below
        // apply. Only red was given a curve, so channel 3 must stay the identity.
        EXPECT_FLOAT_EQ(rig.Entry(0, 700), 0.2f);
        EXPECT_NEAR(rig.Entry(3, 700), X(700), 1e-6);
        EXPECT_NE(rig.Key(), identity);
    }
    {
        SLookupRig rig(T::kToneCurves, {});
        rig.Update("ToneCurves");
        for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(rig.Entry(c, 600), std::pow(X(600), 2.4), 1e-6);
        const char* const names[4] = {"ToneCurvesRed", "ToneCurvesGreen", "ToneCurvesBlue", "ToneCurvesLuma"};
        // Each curve starts at its own height, 0.1 to 0.4, so that two channels swapped in the
        // table would show.
        for (u32 c = 0; c < 4; ++c)
            rig.layer.SetString(names[c], ("linear,value:" + std::to_string(0.1 * (c + 1)) + "@0;0.5@1").c_str(), "");
        rig.Update("ToneCurves");
        for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(rig.Entry(c, 0), std::pow(0.1 * (c + 1), 2.4), 1e-6) << c;
        rig.params = std::make_shared<KG::ColorConvertParams>();
        rig.params->transferCode = 1000;
        rig.Update("ToneCurves");
        EXPECT_NEAR(rig.Entry(0, 0), 0.1, 1e-6);  // through the host's linear transfer
    }
}

TEST(LookupFunctions, WheelsAndExposure) {
    char e[256];
    {
        SLookupRig rig(T::kWheels, {1, 0, 0, 0, 0, 0, 0});
        for (u32 n = 1; n <= 3; ++n)
            for (u32 c = 1; c < 3; ++c) rig.SetComponent(n, c, 0);
        for (const char* v : {"WheelsMinGain", "WheelsMaxGain", "WheelsMinOffset", "WheelsMaxOffset"})
            ASSERT_TRUE(rig.script.SetVariable(v, e, CVxScriptParser::kDeclareOnly));
        rig.Update();
        for (u32 c = 0; c < 3; ++c)
            for (u32 i : {0u, 300u, 1023u}) EXPECT_NEAR(rig.Entry(c, i), std::pow(X(i), 2.4), 1e-6);
        // Linear steps between the first two and the last two entries, the second signal being
        // 1022 / 1023. The published end gains are slopes over these steps, about 6e-8 and 0.0023.
        const f64 d0 = std::pow(T::kGridStep, 2.4), d1 = 1 - std::pow(0.9990224828934506, 2.4);
        EXPECT_NEAR(rig.script.GetVariableValue("WheelsMinGain.y", -1), (rig.Entry(1, 1) - rig.Entry(1, 0)) / d0, 1e-6);
        const f64 gmax = f64(rig.Entry(2, 1023) - rig.Entry(2, 1022)) / d1;
        EXPECT_NEAR(rig.script.GetVariableValue("WheelsMaxGain.z", -1), gmax, 1e-9);
        // The line through the last entry with slope gmax: at an input of 1 its offset is the
        // entry minus the gain.
        EXPECT_NEAR(rig.script.GetVariableValue("WheelsMaxOffset.z", -1), rig.Entry(2, 1023) - gmax, 1e-9);
        EXPECT_EQ(rig.script.GetVariableValue("WheelsMinOffset.x", -1), 0.0);

        SLookupRig smooth(T::kWheels, {0, 0, 0, 0, 0, 0, 0});
        for (const char* v : {"WheelsMinGain", "WheelsMaxOffset", "oneInLinearSpace"})
            ASSERT_TRUE(smooth.script.SetVariable(v, e, CVxScriptParser::kDeclareOnly));
        smooth.script.SetVariableValue("oneInLinearSpace.x", 1);
        smooth.Update();
        // In this mode the gain is fixed at 1 instead of taken from the table's slope, and the
        // offset is then what is left of the last entry above 1.
        EXPECT_EQ(smooth.script.GetVariableValue("WheelsMinGain.x", -1), 1.0);
        EXPECT_NEAR(smooth.script.GetVariableValue("WheelsMaxOffset.y", -1), smooth.Entry(1, 1023) - 1.0, 1e-12);
    }
    {
        // Identity: no gain, no exposure, stage gains 1.
        std::vector<f64> v(12, 1.0);
        v[0] = 0;
        v[3] = 0;
        SLookupRig rig(T::kExposure2, v);
        ASSERT_TRUE(rig.script.SetVariable("ExposureMax", e, CVxScriptParser::kDeclareOnly));
        rig.Update();
        for (u32 i : {0u, 1u, 500u, 1023u}) {
            EXPECT_NEAR(rig.Entry(0, i), std::pow(X(i), 2.4), 1e-6) << i;
            EXPECT_NEAR(rig.Entry(1, i), std::pow(X(i), 2.4), 1e-6) << i;
        }
        EXPECT_EQ(rig.script.GetVariableValue("ExposureMax.x", -1), rig.Entry(0, 1023));
        // Plain mode, one stop up: 0.75 and above reach 1, no stage runs.
        rig.SetComponent(0, 0, 1);
        rig.SetComponent(3, 0, 1);
        rig.SetComponent(4, 0, 2);  // a shoulder that would bend values
        rig.Update();
        // Entry 768 is at about 0.751, or 0.503 in linear light; doubled by one stop it is just
        // over 1 and is clamped.
        for (u32 i : {768u, 900u, 1023u}) EXPECT_EQ(rig.Entry(1, i), 1.0f) << i;
        EXPECT_EQ(rig.script.GetVariableValue("ExposureMax.x", -1), 1.0);
    }
    {
        std::vector<f64> v(17, 1.0);
        v[0] = 1;
        v[4] = 0;
        v[2] = 2;  // a first gain so A and B are not the identity
        SLookupRig rig(T::kExposure, v);
        ASSERT_TRUE(rig.script.SetVariable("ExposureMin", e, CVxScriptParser::kDeclareOnly));
        ASSERT_TRUE(rig.script.SetVariable("ExposureMax", e, CVxScriptParser::kDeclareOnly));
        rig.Update();
        for (u32 i : {0u, 1u, 512u, 1023u}) {
            // No exposure means the last stage must be neutral, a gain of 1 and an offset of 0,
            // even though the first stage has been moved.
            EXPECT_EQ(rig.Entry(2, i), 1.0f) << i;
            EXPECT_EQ(rig.Entry(3, i), 0.0f) << i;
        }
        // The first gain of 2 acts as a power on the linear value, and the row holds the result
        // over its input: at entry 600 that is x^4.8 / x^2.4, about 0.278.
        EXPECT_FLOAT_EQ(rig.Entry(0, 600), float(std::pow(X(600), 2.4 * 2) / std::pow(X(600), 2.4)));
        EXPECT_EQ(rig.Entry(1, 600), 0.0f);  // var3 = 1: all gain, no offset
        EXPECT_EQ(rig.Entry(0, 0), rig.Entry(0, 1));
        EXPECT_EQ(rig.script.GetVariableValue("ExposureMin.z", -1), 1.0);
        EXPECT_EQ(rig.script.GetVariableValue("ExposureMax.w", -1), 0.0);
    }
    {
        // Key word 0: the plain shoulder stage S instead of the limit form.
        std::vector<f64> v = {0, 1, 0, 0, 2, 1, 0.5, 1};
        SLookupRig rig(T::kExposure3, v);
        rig.params = std::make_shared<KG::ColorConvertParams>();
        // A linear host transfer keeps the signal unchanged, so the formula below can use x
        // directly.
        rig.params->transferCode = 1000;
        rig.params->keyWord = 0;
        rig.Update();
        const f64 x = X(400);
        const f64 w = 1 - x;
        // The shoulder is worked out on the inverted signal w = 1 - x and turned back at the end;
        // the forced curve's difference from w is weighted by w and by a second gain of 1 - w.
        const f64 s = 1 - (w + (SoftShoulderGain(w, 2, 0, true) - w) * w * SoftShoulderGain(1 - w, 0.5, 0, false));
        EXPECT_FLOAT_EQ(rig.Entry(1, 400), float(f64(float(s))));
        EXPECT_FLOAT_EQ(rig.Entry(0, 400), float(SoftShoulderGain(std::pow(x, 2.4), 1, 0, false)));
        rig.params->keyWord = 7;
        rig.Update();
        // The rig reads its shared parameters again at each Update, and a key word other than 0
        // has to select the limit form, which gives another value.
        EXPECT_NE(rig.Entry(1, 400), float(s));
    }
}

TEST(LookupFunctions, DebugNumbersFollowTheDatabase) {
    auto& db = moxcore::debug::DebugDatabase::Instance();
    // The database is one instance for the whole process, so an entry left from elsewhere is
    // removed before the default is checked.
    db.RemoveEntry("TintoraHighlightsLowerLimit");
    EXPECT_EQ(VxHighlightsLowerLimit().Get(), 0.5f);
    db.SetEntry("TintoraHighlightsLowerLimit", "0.25");
    EXPECT_EQ(VxHighlightsLowerLimit().Get(), 0.25f);
    db.SetEntry("TintoraHighlightsLowerLimit", "lots");
    // Text that is not a number reads as 0, not as the default of 0.5, which applies only when the
    // entry is absent.
    EXPECT_EQ(VxHighlightsLowerLimit().Get(), 0.0f);
    // Removing the entry also keeps the altered limit from reaching tables built by later tests.
    db.RemoveEntry("TintoraHighlightsLowerLimit");
    EXPECT_EQ(VxHighlightsLowerLimit().Get(), 0.5f);
}

}  // namespace
