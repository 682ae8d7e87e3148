// Colour-space constants written into a layer's interpreter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "imaging/markup/detail/VxEffectColorSpace.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/huemill/HmlColorConverter.h"
#include "platform/moxcore/MoxDebugDatabase.h"
#include "platform/moxcore/MoxTrace.h"
#include "platform/strandbase/SbColorSpaceUtils.h"

namespace {

using moxmediatypes::color::ColorSpace;

const ColorSpace kRec709{ColorSpace::kRec709};
const ColorSpace kACEScct{ColorSpace::kACEScct};

// The three weights add up to 1, so a grey tempTint of value t has luma t, which keeps the
// expected values below easy to work out. Each call builds a new object, so a test can change its
// copy without touching another's.
std::shared_ptr<KG::ColorConvertParams> Rec709Luma() {
    auto p = std::make_shared<KG::ColorConvertParams>();
    p->lumaRed = 0.2126f;
    p->lumaGreen = 0.7152f;
    p->lumaBlue = 0.0722f;
    p->transferCode = 0;
    return p;
}

// The three components are separate scalar variables. A failed ASSERT_TRUE leaves this helper but
// not the calling test, which carries on with the vector partly set.
void SetVector(CVxScriptParser& s, const char* name, f64 x, f64 y, f64 z) {
    char e[256];
    const std::string n(name);
    ASSERT_TRUE(s.SetVariable((n + ".x").c_str(), e, x));
    ASSERT_TRUE(s.SetVariable((n + ".y").c_str(), e, y));
    ASSERT_TRUE(s.SetVariable((n + ".z").c_str(), e, z));
}

// The default of -99 is no expected value in these tests, so a variable that was never set fails
// its comparison instead of passing as 0.
f64 Get(const CVxScriptParser& s, const char* name) { return s.GetVariableValue(name, -99); }

TEST(EffectColorSpace, LinearConstantsAndLuma) {
    {
        // With the first argument false, lumaCoeff must stay undefined even though luma parameters
        // are passed in.
        CVxScriptParser s;
        SetColorSpaceShaderConstants(false, "BasicCorrection3", &s, kRec709, Rec709Luma());
        EXPECT_EQ(Get(s, "oneInLinearSpace.x"), 1.0);
        EXPECT_EQ(Get(s, "zeroInLinearSpace.x"), 0.0);
        EXPECT_EQ(s.FindVariable("lumaCoeff"), nullptr);
    }
    struct SCase {
        const char* effect;
        f64 tint;      // tempTint components before
        f64 expected;  // and after
        // Whether lumaCoeff must exist after the call; this is independent of whether tempTint was
        // changed.
        bool luma;
    };
    // Where the effect qualifies, the tint is divided by its own luma: (2, 2, 2) has luma 2 *
    // (0.2126 + 0.7152 + 0.0722) = 2 and becomes (1, 1, 1). The name matches in any letter case
    // but not behind a prefix, and LookAdjustments gets lumaCoeff while its tint stays 2.
    const SCase cases[] = {
        {"BasicCorrection3", 1, 1, true}, {"BasicCorrection3", 2, 1, true}, {"basiccorrection3", 2, 1, true},
        {"SecondaryLayer", 4, 1, true},   {"LookAdjustments", 2, 2, true},  {"KvColor.BasicCorrection3", 2, 2, false},
        {"BasicCorrection3", 0, 0, true},  // no luma: left alone, not infinite
    };
    for (const SCase& t : cases) {
        CVxScriptParser s;
        SetVector(s, "tempTint", t.tint, t.tint, t.tint);
        SetColorSpaceShaderConstants(true, t.effect, &s, kRec709, Rec709Luma());
        EXPECT_NEAR(Get(s, "tempTint.x"), t.expected, 1e-6) << t.effect;
        EXPECT_NEAR(Get(s, "tempTint.z"), t.expected, 1e-6) << t.effect;
        EXPECT_EQ(s.FindVariable("lumaCoeff") != nullptr, t.luma) << t.effect;
        if (t.luma) {
            // The expected value is widened from float, as the parameter is; the double 0.7152
            // differs in its low bits and would fail the exact comparison.
            EXPECT_EQ(Get(s, "lumaCoeff.y"), f64(0.7152f)) << t.effect;
        }
        EXPECT_EQ(Get(s, "oneInLinearSpace.x"), 1.0);  // gamma 2.4 of 1
    }
    // A transfer whose 1.0 is not 1 in linear light (PQ peak is 1, HLG too):
    // use the host's linear, whose values pass.
    auto linear = Rec709Luma();
    linear->transferCode = 4;
    CVxScriptParser s;
    SetColorSpaceShaderConstants(true, "Wheels", &s, kRec709, linear);
    EXPECT_NEAR(Get(s, "oneInLinearSpace.x"), 1.0, 1e-6);
    EXPECT_EQ(Get(s, "zeroInLinearSpace.x"), 0.0);
}

TEST(EffectColorSpace, WheelsDividedByTheFactor) {
    // The database entry outlives a single test, so it is removed here before the first case and
    // again at the end.
    auto& db = moxcore::debug::DebugDatabase::Instance();
    db.RemoveEntry("WheelsFactor");
    struct SCase {
        bool newManagement;
        ColorSpace working;
        const char* factorEntry;  // null: no entry
        const char* effect;
        f64 expected;
    };
    // Division needs new management, an ACEScct working space and a Wheels or SecondaryLayer
    // effect, in any letter case. Without an entry the factor is 2.5, so 0.5 / 2.5 = 0.2; "5"
    // gives 0.5 / 5 = 0.1. "0" and unparsable text leave the values at 0.5.
    const SCase cases[] = {
        {true, kACEScct, nullptr, "Wheels", 0.2},    {true, kACEScct, nullptr, "secondarylayer", 0.2},
        {true, kRec709, nullptr, "Wheels", 0.5},     {false, kACEScct, nullptr, "Wheels", 0.5},
        {true, kACEScct, nullptr, "Exposure", 0.5},  {true, kACEScct, "1", "Wheels", 0.5},
        {true, kACEScct, "5", "Wheels", 0.1},        {true, kACEScct, "0", "Wheels", 0.5},
        {true, kACEScct, "nonsense", "Wheels", 0.5},
    };
    for (const SCase& t : cases) {
        SB::ColorSpaceUtils::SetNewColorManagementEnabled(t.newManagement);
        if (t.factorEntry)
            db.SetEntry("WheelsFactor", t.factorEntry);
        else
            db.RemoveEntry("WheelsFactor");
        // The call rewrites the vectors in place, so a reused interpreter would carry one case's
        // division into the next.
        CVxScriptParser s;
        SetVector(s, "Shadows", 0.5, 0.5, 0.5);
        SetVector(s, "Midtones", 0.5, 0.5, 0.5);
        SetVector(s, "Highlights", 0.5, 0.5, 0.5);
        SetColorSpaceShaderConstants(false, t.effect, &s, t.working, nullptr);
        // One component per vector, a different one each time, covers all three names and all
        // three suffixes with three checks.
        for (const char* n : {"Shadows.x", "Midtones.y", "Highlights.z"})
            EXPECT_NEAR(Get(s, n), t.expected, 1e-7) << t.effect << " " << (t.factorEntry ? t.factorEntry : "-") << " " << n;
    }
    SB::ColorSpaceUtils::SetNewColorManagementEnabled(false);
    db.RemoveEntry("WheelsFactor");
}

TEST(EffectColorSpace, ConverterParamsAndTraces) {
    // The capture has to exist before the first traced call, because the line count and indices at
    // the end cover everything from here on.
    moxcore::debug::TraceCapture capture;
    moxcore::debug::SetTraceLevel("QUORAN", 10);
    std::shared_ptr<KG::ColorConvertParams> params;
    moxcore::utility::Guid key;
    moxmediatypes::color::ColorManagementSettings settings;
    // The request count is a running total, so the test compares against this starting value. The
    // call with false must leave params null and request no converter.
    const int requests = HML::GetConverterRequestCount();
    GetEffectColorConverterParams(kACEScct, false, settings, params, key);
    EXPECT_EQ(params, nullptr);
    EXPECT_EQ(HML::GetConverterRequestCount(), requests);

    GetEffectColorConverterParams(kACEScct, true, settings, params, key);
    ASSERT_NE(params, nullptr);
    EXPECT_NE(params->keyWord, 0u);
    GetEffectColorConverterParams(kRec709, true, settings, params, key);
    EXPECT_EQ(params->keyWord, 0u);
    // The answer is cached until the trace levels change.
    const std::int32_t asked = moxcore::debug::TraceEnabledCallCount();
    // This repeat asks nothing about trace levels but still writes its line, which becomes
    // lines[2] below.
    GetEffectColorConverterParams(kRec709, true, settings, params, key);
    EXPECT_EQ(moxcore::debug::TraceEnabledCallCount(), asked);

    CVxScriptParser s;
    SetVector(s, "tempTint", 2, 2, 2);
    // This runs while level 10 is still enabled and yields lines[3] and lines[4]; the tint of 2 is
    // traced after division, as 1.
    SetColorSpaceShaderConstants(true, "BasicCorrection3", &s, kRec709, Rec709Luma());

    moxcore::debug::SetTraceLevel("QUORAN", 5);  // off, and a new change count
    GetEffectColorConverterParams(kRec709, true, settings, params, key);
    EXPECT_EQ(moxcore::debug::TraceEnabledCallCount(), asked + 1 + 2);  // this site, the two of the constants ran first
    moxcore::debug::ClearTraceLevel("QUORAN");

    const auto lines = capture.GetLines();
    // Three converter calls and two constants messages make five; the call with false and the one
    // at level 5 add none. The assertion is fatal because the indexing below depends on it.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].category, "QUORAN");
    EXPECT_EQ(lines[0].level, 10);
    EXPECT_EQ(lines[0].message, "Frame color space is ACEScct, Effect render color space is ACEScct, scene referred 1\r\n");
    EXPECT_EQ(lines[1].message, "Frame color space is Rec. 709, Effect render color space is Rec. 709, scene referred 0\r\n");
    EXPECT_EQ(lines[3].message, "Luma coefficients are 0.2126, 0.7152, 0.0722\r\n");
    EXPECT_EQ(lines[4].message, "TempTint values are 1, 1, 1\r\n");
}

}  // namespace
