// The library's own effect templates: found under their groups, parsed
// without error, their scripts giving the pass inputs the kernels treat as
// neutral at defaults, and the switch inputs the effect mapping reads.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "LibraryTemplateRig.h"
#include "imaging/foundation/files/VxPath.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/storage/VxGlobalSettings.h"

using librarytemplates::Registry;
using librarytemplates::SCompiledLayer;

namespace {

// One expected effect: name is what Load is given, group must equal the folder the template was
// found in, and passes must equal the compiled pass names in list order, so swapping two passes
// fails the row.
struct SEffect {
    const char* name;
    const char* group;
    const char* passes;  // at defaults, joined by "|"
};

// A layer name and the pass it runs need not match: Vignette runs Gain, HighlightRecovery runs
// Linearize and LUT runs QUORAN.LUT.Adaptive. Renaming a pass therefore means changing every row
// that ends up in it, not just the row of the same name.
const SEffect kEffects[] = {
    {"QUORAN.Primary", "Base", "QUORAN.Primary"},
    {"QUORAN.SimplePrimary", "Base", "QUORAN.SimplePrimary"},
    {"QUORAN.AutoColorMatch", "Base", "QUORAN.AutoColorMatch"},
    {"QUORAN.LUT.Adaptive", "Base", "QUORAN.LUT.Adaptive"},
    {"ColorCurves", "Base", "ColorCurves"},
    {"PrimaryRGBCurves", "Base", "PrimaryRGBCurves"},
    {"ASC-Combined", "Base", "ASC-Combined"},
    {"Gain", "Base", "Gain"},
    {"Linearize", "Base", "Linearize"},
    {"KvColor.BasicCorrection", "Korvane Color", "KvColor.BasicCorrection"},
    {"KvColor.BasicCorrection2", "Korvane Color", "KvColor.BasicCorrection2"},
    {"KvColor.BasicCorrection3", "Korvane Color", "KvColor.BasicCorrection3"},
    {"KvColor.LookAdjustments", "Korvane Color", "KvColor.LookAdjustments"},
    {"KvColor.ToneCurves", "Korvane Color", "KvColor.ToneCurves"},
    {"KvColor.Wheels", "Korvane Color", "KvColor.Wheels"},
    {"KvColor.SecondaryLayer", "Korvane Color", "KvColor.SecondaryLayer|ConvolveH|ConvolveV"},
    // The layers of the colour panel's template grading.
    {"BasicCorrection", "Korvane Color", "KvColor.BasicCorrection"},
    {"BasicCorrection2", "Korvane Color", "KvColor.BasicCorrection2"},
    {"BasicCorrection3", "Korvane Color", "KvColor.BasicCorrection3"},
    {"LookAdjustments", "Korvane Color", "KvColor.LookAdjustments"},
    {"ToneCurves", "Korvane Color", "KvColor.ToneCurves"},
    {"Wheels", "Korvane Color", "KvColor.Wheels"},
    {"SecondaryLayer", "Korvane Color", "KvColor.SecondaryLayer|ConvolveH|ConvolveV"},
    {"LUT", "Korvane Color", "QUORAN.LUT.Adaptive"},
    {"HighlightRecovery", "Korvane Color", "Linearize"},
    {"Sharpness", "Korvane Color", "ConvolveH|ConvolveV"},
    {"Vignette", "Korvane Color", "Gain"},
    {"fxTechnicolor(3strip)", "Effects", "fxTechnicolor(3strip)"},
    {"fxBloom", "Effects", "fxBloomH|fxBloomV"},
};

// The separator is written only once out holds text, so {"ConvolveH", "ConvolveV"} gives
// "ConvolveH|ConvolveV" and an empty list gives "". An empty first name leaves no separator
// behind.
std::string Joined(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : "|") + s;
    return out;
}

// The bound is strict and absolute: 1.0000000005 still counts as 1. A NaN on either side makes the
// comparison false, so it counts as no difference.
bool Differs(f64 a, f64 b) { return std::fabs(a - b) > 1e-9; }

// True as soon as one of x, y and z is off the neutral value d, which is 1 for factors and 0 for
// offsets. The w component is not looked at.
bool DiffersXYZ(const SCompiledLayer& l, const std::string& n, f64 d) {
    return Differs(l.Var((n + ".x").c_str(), d), d) || Differs(l.Var((n + ".y").c_str(), d), d) || Differs(l.Var((n + ".z").c_str(), d), d);
}

// Compares the components with each other, not with a neutral value: (1.2, 1.2, 1.2) gives false
// and (1, 1, 1.2) gives true. Checking x-y and y-z is enough to catch a differing z as well.
bool ComponentsDiffer(const SCompiledLayer& l, const std::string& n) {
    const f64 x = l.Var((n + ".x").c_str(), 0), y = l.Var((n + ".y").c_str(), 0), z = l.Var((n + ".z").c_str(), 0);
    return Differs(x, y) || Differs(y, z);
}

// Compares the same component across the Low, Mid and High vectors. A gain of (1, 2, 3) in all
// three gives false, because the ranges agree even though the components do not.
bool LowMidHighDiffer(const SCompiledLayer& l, const std::string& n) {
    for (const char* c : {".x", ".y", ".z"}) {
        const f64 lo = l.Var((n + "Low" + c).c_str(), 0), mid = l.Var((n + "Mid" + c).c_str(), 0), hi = l.Var((n + "High" + c).c_str(), 0);
        if (Differs(lo, mid) || Differs(mid, hi)) return true;
    }
    return false;
}

// The switch bytes the effect mapping derives from the primary's variables.
std::array<u8, 10> PrimarySwitches(const SCompiledLayer& l) {
    // Zero-filled, so the entries of the branch not taken stay 0: 1 to 3 and 7 to 9 can only be
    // set with s[0], and 4 to 6 only without it.
    std::array<u8, 10> s{};
    // The LMH variables keep the three ranges in x, y and z of one vector, so comparing their
    // components asks the same question as comparing the Low, Mid and High vectors of gain, offset
    // and gamma.
    const bool range = ComponentsDiffer(l, "saturationLMH") || LowMidHighDiffer(l, "gain") || LowMidHighDiffer(l, "offset") ||
                       LowMidHighDiffer(l, "gamma") || ComponentsDiffer(l, "postSaturationLMH");
    s[0] = range;
    // With differing ranges each one gets its own gamma and post-saturation switch. A gainLow of
    // 1.2 against 1 elsewhere sets s[0] alone, since gain and offset have no switch of their own
    // here.
    if (range) {
        s[1] = DiffersXYZ(l, "gammaLow", 1);
        s[2] = DiffersXYZ(l, "gammaMid", 1);
        s[3] = DiffersXYZ(l, "gammaHigh", 1);
        s[7] = Differs(l.Var("postSaturationLMH.x"), 1);
        s[8] = Differs(l.Var("postSaturationLMH.y"), 1);
        s[9] = Differs(l.Var("postSaturationLMH.z"), 1);
    } else {
        // All ranges are equal in this branch, so reading Low, or the x component, stands for the
        // three of them.
        s[5] = DiffersXYZ(l, "gammaLow", 1);
        s[6] = Differs(l.Var("postSaturationLMH.x"), 1);
        // Must follow s[5] and s[6], which it includes: it is on when anything in the uniform
        // correction is off neutral. The offset is compared with 0, the factors with 1.
        s[4] = s[5] || s[6] || DiffersXYZ(l, "saturationLMH", 1) || DiffersXYZ(l, "gainLow", 1) || DiffersXYZ(l, "offsetLow", 0);
    }
    return s;
}

// Reads the variables left by the script and the first pass's name, so the layer has to be
// compiled before the call. Entry 7 is worked out ahead of entry 3, which depends on it.
std::array<u8, 8> BasicCorrectionSwitches(const SCompiledLayer& l) {
    std::array<u8, 8> s{};
    // at() throws when the layer compiled to no pass, rather than reading past the end.
    const std::string& pass = l.passes.at(0);
    const bool hdr = std::fabs(l.Var("HDR", 0)) > 1e-9;
    s[0] = hdr;
    s[1] = DiffersXYZ(l, "tempTint", 1);
    s[2] = Differs(l.Var("Slope", 1), 1) || Differs(l.Var("Power", 1), 1);
    s[7] = std::fabs(l.Var("Blacks", 0)) > 1e-9 || std::fabs(l.Var("Whites", 0)) > 1e-9;
    // Blacks or Whites also switch on the contrast entry unless the pass name ends in a digit from
    // 3 to 9. Blacks at 0.1 gives s[3] = 1 for KvColor.BasicCorrection, ending in n, and for
    // KvColor.BasicCorrection2, but 0 for KvColor.BasicCorrection3.
    s[3] = std::fabs(l.Var("Contrast", 0)) > 1e-9 || std::fabs(l.Var("Highlights", 0)) > 1e-9 || std::fabs(l.Var("Shadows", 0)) > 1e-9 ||
           (s[7] && !(pass.back() >= '3' && pass.back() <= '9'));
    // Boost and cut are separate switches with a gap of 1e-9 on both sides of 1, so at most one is
    // on and a factor of exactly 1 sets neither.
    s[4] = l.Var("Saturation", 1) > 1.000000001;
    s[5] = l.Var("Saturation", 1) < 0.999999999;
    // A specular factor counts only together with HDR; on its own it leaves the switch off.
    s[6] = hdr && Differs(l.Var("Specular", 1), 1);
    return s;
}

// Loads and compiles in place and hands the same layer back, so the call can stand inside an
// expression. It uses EXPECT because the fatal ASSERT macros need a function returning void; after
// a failed load it therefore still goes on to Compile.
SCompiledLayer& Compiled(SCompiledLayer& l, const char* effect) {
    EXPECT_TRUE(l.Load(effect)) << effect;
    EXPECT_TRUE(l.Compile()) << effect << ": " << l.runError;
    return l;
}

}  // namespace

TEST(LibraryTemplates, EachEffectIsFoundInItsGroupParsesAndRunsItsScript) {
    // Checked first so that a wrong template root is reported once, with its path, instead of as a
    // load failure for the first effect.
    ASSERT_NE(Registry().GetTemplateCount(), 0u) << "no templates under " << CVxShaderManager::GetDefaultRoot().GetText();
    for (const SEffect& e : kEffects) {
        SCOPED_TRACE(e.name);
        SCompiledLayer l;
        // A fatal failure leaves the whole test, so the rows after a template that cannot be
        // loaded are not tried. The checks below are non-fatal and let the loop go on.
        ASSERT_TRUE(l.Load(e.name));
        EXPECT_EQ(l.folder, e.group);
        EXPECT_EQ(l.parseError, "");
        EXPECT_TRUE(l.Compile()) << l.runError;
        EXPECT_EQ(Joined(l.passes), e.passes);
    }
}

// The grading's layer names run the same effect as the pass names.
TEST(LibraryTemplates, TemplateGradingNamesCarryTheirEffectsText) {
    // Only layers whose pass name is "KvColor." plus the layer name belong here. LUT,
    // HighlightRecovery, Sharpness and Vignette run passes with unrelated names.
    for (const char* n :
         {"BasicCorrection", "BasicCorrection2", "BasicCorrection3", "LookAdjustments", "ToneCurves", "Wheels", "SecondaryLayer"}) {
        SCOPED_TRACE(n);
        CVxShaderTemplate* layerName = Registry().FindTemplate(n);
        CVxShaderTemplate* passName = Registry().FindTemplate(CVxString("KvColor.") + n);
        ASSERT_TRUE(layerName && passName);
        EXPECT_EQ(std::string(layerName->GetText().GetText()), std::string(passName->GetText().GetText()));
    }
}

// At defaults the uniforms each kernel multiplies by are 1 and the ones it
// adds are 0, in every component the kernel reads.
TEST(LibraryTemplates, DefaultsGiveNeutralPassInputs) {
    struct SCase {
        const char* effect;
        const char* variable;
        f64 value;
    };
    // The ColorCurves scale is the one value here that is neither 0 nor 1: flat curve rows hold
    // 0.5, as the curve tests in LookupFunctions_test.cpp show, and 0.5 x 2 + 0 gives 1.
    const SCase kCases[] = {
        {"Gain", "gain.x", 1},
        {"Gain", "gain.w", 1},
        {"Linearize", "Gamma.x", 1},
        {"HighlightRecovery", "Gamma.x", 1},
        {"ASC-Combined", "slope.z", 1},
        {"ASC-Combined", "offset.y", 0},
        {"ASC-Combined", "power.x", 1},
        {"ASC-Combined", "saturation.z", 1},
        {"ASC-Combined", "saturation.w", 1},
        {"QUORAN.SimplePrimary", "presaturation.y", 1},
        {"QUORAN.SimplePrimary", "postsaturation.z", 1},
        {"QUORAN.SimplePrimary", "pregain.w", 1},
        {"QUORAN.SimplePrimary", "postgain.w", 1},
        {"QUORAN.SimplePrimary", "preoffset.x", 0},
        {"QUORAN.SimplePrimary", "gamma.y", 1},
        {"QUORAN.AutoColorMatch", "gainLow.y", 1},
        {"QUORAN.AutoColorMatch", "offsetHigh.z", 0},
        {"KvColor.BasicCorrection3", "Saturation", 1},
        {"KvColor.BasicCorrection3", "Slope", 1},
        {"KvColor.BasicCorrection3", "Specular", 1},
        {"KvColor.BasicCorrection3", "HDRExp.x", 1},
        {"KvColor.BasicCorrection3", "prePostScale.x", 1},
        {"KvColor.BasicCorrection3", "prePostScale.y", 1},
        {"KvColor.BasicCorrection3", "tempTint.y", 1},
        {"KvColor.BasicCorrection3", "tempTint.w", 1},
        {"KvColor.BasicCorrection3", "Blacks", 0},
        {"KvColor.BasicCorrection3", "Whites", 0},
        {"KvColor.BasicCorrection3", "ExposureMax.x", 1},
        {"KvColor.BasicCorrection", "ExposureMin.x", 1},
        {"KvColor.BasicCorrection", "ExposureMin.y", 0},
        {"KvColor.BasicCorrection", "ExposureMax.z", 1},
        {"KvColor.BasicCorrection", "ExposureMax.w", 0},
        {"KvColor.LookAdjustments", "Saturation", 1},
        {"KvColor.LookAdjustments", "Vibrance", 0},
        {"KvColor.LookAdjustments", "Fade", 0},
        {"KvColor.ToneCurves", "prePostScale.x", 1},
        {"KvColor.Wheels", "WheelsMinGain.x", 1},
        {"KvColor.Wheels", "WheelsMaxGain.z", 1},
        {"KvColor.Wheels", "WheelsMinOffset.y", 0},
        {"KvColor.Wheels", "WheelsMaxOffset.x", 0},
        {"KvColor.Wheels", "Specular.z", 1},
        {"KvColor.Wheels", "specOffset.x", 1},
        {"KvColor.SecondaryLayer", "Saturation", 1},
        {"KvColor.SecondaryLayer", "tempTint.z", 1},
        {"KvColor.SecondaryLayer", "contrastMinMax.x", 1},
        {"KvColor.SecondaryLayer", "contrastMinMax.y", 1},
        {"KvColor.SecondaryLayer", "strength.w", 0},
        {"KvColor.SecondaryLayer", "invert.z", 0},
        {"KvColor.SecondaryLayer", "w1.x", 0},
        {"KvColor.SecondaryLayer", "invSum.w", 1},
        {"KvColor.SecondaryLayer", "prePostScale.y", 1},
        {"Sharpness", "w1.z", 0},
        {"Sharpness", "invSum.x", 1},
        {"Vignette", "gain.y", 1},
        {"Vignette", "gain.w", 1},
        {"ColorCurves", "rangeScaleOffset.x", 2},
        {"ColorCurves", "rangeScaleOffset.y", 0},
        {"fxBloom", "intensity.w", 0},
        {"fxBloom", "threshold.w", 0},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(std::string(c.effect) + " " + c.variable);
        // A fresh layer for each row, though many rows share an effect, keeps the rows independent
        // of each other and of their order.
        SCompiledLayer l;
        Compiled(l, c.effect);
        // The tolerance is wider than the 1e-9 of the switches because values such as ExposureMax
        // and WheelsMaxGain are taken from table rows of f32 entries and are 1 only to float
        // rounding.
        EXPECT_NEAR(l.Var(c.variable), c.value, 1e-6);
    }
}

// Identity curves in the rows the kernels read at defaults: entry i of a
// curve row holds the linear value of the signal i / 1023.
TEST(LibraryTemplates, DefaultTablesHoldIdentityCurves) {
    struct SCase {
        const char* effect;
        u32 unit;
        u32 row;
        u32 channel;
        f64 power;  // entry i = (i / 1023)^power
    };
    // A power of 2.4 means the row turns the gamma signal into linear light. The PrimaryRGBCurves
    // rows keep the signal as it is, hence 1.0.
    const SCase kCases[] = {
        {"KvColor.BasicCorrection3", 2, 0, 0, 2.4},                                        // exposure
        {"KvColor.BasicCorrection3", 2, 0, 1, 2.4},                                        // contrast
        {"KvColor.BasicCorrection2", 2, 0, 1, 2.4}, {"KvColor.ToneCurves", 2, 0, 3, 2.4},  // luma
        {"KvColor.ToneCurves", 2, 0, 0, 2.4},                                              // red
        {"KvColor.Wheels", 2, 0, 2, 2.4},           {"KvColor.SecondaryLayer", 3, 0, 1, 2.4},
        {"PrimaryRGBCurves", 2, 0, 3, 1.0},         {"PrimaryRGBCurves", 2, 0, 1, 1.0},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(std::string(c.effect) + " channel " + std::to_string(c.channel));
        SCompiledLayer l;
        Compiled(l, c.effect);
        const CVxShaderLookupTable* t = l.TableOfUnit(c.unit);
        // Both the table and its storage are checked, since the loop below indexes the rows
        // directly.
        ASSERT_TRUE(t && t->GetRows());
        ASSERT_GT(t->GetRowCapacity(), c.row);
        // 1023 is 33 x 31, so this step samples both ends of the row as well as the points
        // between.
        for (u32 i = 0; i < 1024; i += 31) {
            const f64 x = f64(i) * CVxShaderLookupTable::kGridStep;
            // A row is 4096 floats, 1024 entries of 4 channels: row 0, entry 31, channel 1 is
            // float 125. Its expected value for a power of 2.4 is (31 / 1023)^2.4, about 0.00023.
            EXPECT_NEAR(t->GetRows()[c.row * 4096 + i * 4 + c.channel], std::pow(x, c.power), 2e-6) << i;
        }
    }
    // Gains of 1: the saturation boosts and the secondary's contrast.
    for (const auto& [effect, unit, row, channel] :
         {std::tuple{"KvColor.BasicCorrection3", 2u, 0u, 2u}, std::tuple{"KvColor.SecondaryLayer", 3u, 0u, 3u}}) {
        SCompiledLayer l;
        Compiled(l, effect);
        const CVxShaderLookupTable* t = l.TableOfUnit(unit);
        ASSERT_TRUE(t && t->GetRows());
        // Starts at 1, so the samples are 1, 32 and so on up to 993; entry 0, where the signal is
        // zero, is left out.
        for (u32 i = 1; i < 1024; i += 31) EXPECT_NEAR(t->GetRows()[row * 4096 + i * 4 + channel], 1.0, 1e-6) << effect << " " << i;
    }
}

// The rows each kernel names by coordinate (1/16, 1/4, 3/4) land on the
// rows the swizzles fill: row trunc(v x capacity).
TEST(LibraryTemplates, SwizzleRowsMatchTheRowsTheKernelsRead) {
    struct SCase {
        const char* effect;
        u32 unit;
        f64 coordinate;
        u32 row;
    };
    // These rows pin the capacities too. Coordinates 0.25 and 0.75 reach rows 0 and 1 only with a
    // capacity of 2, and 0.5 reaches row 0 only with a capacity of 1: growing such a table to two
    // rows would move the kernel to row 1.
    const SCase kCases[] = {
        {"QUORAN.Primary", 2, 0.0625, 0},        {"KvColor.BasicCorrection", 2, 0.25, 0}, {"KvColor.BasicCorrection", 2, 0.75, 1},
        {"KvColor.BasicCorrection3", 2, 0.5, 0}, {"KvColor.LookAdjustments", 2, 0.25, 0}, {"KvColor.LookAdjustments", 2, 0.75, 1},
        {"KvColor.SecondaryLayer", 2, 0.125, 0}, {"KvColor.SecondaryLayer", 3, 0.25, 0},  {"KvColor.SecondaryLayer", 3, 0.75, 1},
        {"KvColor.ToneCurves", 2, 0.5, 0},       {"KvColor.Wheels", 2, 0.5, 0},           {"PrimaryRGBCurves", 2, 0.0625, 0},
        {"ColorCurves", 2, 0.0625, 0},           {"ColorCurves", 3, 0.0625, 0},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(std::string(c.effect) + " unit " + std::to_string(c.unit) + " at " + std::to_string(c.coordinate));
        SCompiledLayer l;
        Compiled(l, c.effect);
        const CVxShaderLookupTable* t = l.TableOfUnit(c.unit);
        ASSERT_NE(t, nullptr);
        // The cast truncates: 0.75 x 2 = 1.5 gives row 1, and 0.0625 stays in row 0 up to a
        // capacity of 15.
        EXPECT_EQ(u32(c.coordinate * t->GetRowCapacity()), c.row);
        // The capacity scales the coordinate, while the count says how many rows are in use; the
        // row that is read has to lie below the count as well.
        EXPECT_GT(t->GetRowCount(), c.row);
    }
}

// The golden switch cases, on the variables the effect mapping reads.
TEST(LibraryTemplates, SwitchInputsOfTheGoldenCases) {
    {
        SCompiledLayer l;
        EXPECT_EQ(PrimarySwitches(Compiled(l, "QUORAN.Primary")), (std::array<u8, 10>{}));
    }
    {
        SCompiledLayer l;
        ASSERT_TRUE(l.Load("QUORAN.Primary"));
        // Controls are set under upper-case component names, while the variables are read in lower
        // case. The values go in after Load and before Compile, which runs the script on them.
        for (const char* n : {"gainLow", "gainMid", "gainHigh"})
            for (const char* c : {".X", ".Y", ".Z"}) l.Set((std::string(n) + c).c_str(), 1.2);
        ASSERT_TRUE(l.Compile());
        // All nine gains are equal, so there is no range difference and s[0] stays 0; only the
        // summary entry 4 sees the gain of 1.2.
        EXPECT_EQ(PrimarySwitches(l), (std::array<u8, 10>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    }
    struct SCase {
        const char* effect;
        const char* name;
        f64 value;
        std::array<u8, 8> switches;
    };
    // Saturation is a percentage: 100 becomes a factor of 1 and sets nothing, 120 sets entry 4 and
    // 50 sets entry 5. HDR alone sets entry 0 but not entry 6, because Specular is still 1.
    const SCase kCases[] = {
        {"KvColor.BasicCorrection3", "Saturation", 100, {}},
        {"KvColor.BasicCorrection3", "Blacks", 0.1, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"KvColor.BasicCorrection", "Blacks", 0.1, {0, 0, 0, 1, 0, 0, 0, 1}},
        {"KvColor.BasicCorrection2", "Whites", -20, {0, 0, 0, 1, 0, 0, 0, 1}},
        {"KvColor.BasicCorrection3", "Exposure", 1, {0, 0, 1, 0, 0, 0, 0, 0}},
        {"KvColor.BasicCorrection3", "Saturation", 120, {0, 0, 0, 0, 1, 0, 0, 0}},
        {"KvColor.BasicCorrection3", "Saturation", 50, {0, 0, 0, 0, 0, 1, 0, 0}},
        {"KvColor.BasicCorrection3", "Temp", 30, {0, 1, 0, 0, 0, 0, 0, 0}},
        {"KvColor.BasicCorrection3", "HDR", 1, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"KvColor.BasicCorrection3", "Contrast", 10, {0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(std::string(c.effect) + " " + c.name + " " + std::to_string(c.value));
        SCompiledLayer l;
        ASSERT_TRUE(l.Load(c.effect));
        l.Set(c.name, c.value);
        ASSERT_TRUE(l.Compile()) << l.runError;
        EXPECT_EQ(BasicCorrectionSwitches(l), c.switches);
    }
}

// The other effects' switch inputs: off at defaults, on for the control.
TEST(LibraryTemplates, SwitchInputsFollowTheirControls) {
    using Predicate = bool (*)(const SCompiledLayer&);
    // The predicate is a plain function pointer, so the lambdas in the table must not capture.
    // expected is last and defaults to true, so only the row that must stay off spells it out.
    struct SCase {
        const char* effect;
        const char* name;
        f64 value;
        Predicate on;
        bool expected = true;
    };
    const auto hdr = [](const SCompiledLayer& l) { return std::fabs(l.Var("HDR", 0)) > 1e-9; };
    // Each predicate tests one direction or one group of variables. Vibrance appears with 30 and
    // -30 because its two signs are read by separate conditions.
    const SCase kCases[] = {
        {"QUORAN.SimplePrimary", "gamma.Y", 0.8, [](const SCompiledLayer& l) { return DiffersXYZ(l, "gamma", 1); }},
        {"QUORAN.SimplePrimary", "presaturation", 0.5, [](const SCompiledLayer& l) { return Differs(l.Var("presaturation.x"), 1); }},
        {"QUORAN.SimplePrimary", "postsaturation", 2, [](const SCompiledLayer& l) { return Differs(l.Var("postsaturation.x"), 1); }},
        {"QUORAN.AutoColorMatch", "offsetMid.Z", 0.1,
         [](const SCompiledLayer& l) { return LowMidHighDiffer(l, "gain") || LowMidHighDiffer(l, "offset"); }},
        {"KvColor.LookAdjustments", "HighlightTint.X", 1.1,
         [](const SCompiledLayer& l) { return DiffersXYZ(l, "ShadowTint", 1) || DiffersXYZ(l, "HighlightTint", 1); }},
        {"KvColor.LookAdjustments", "Fade", 10, [](const SCompiledLayer& l) { return l.Var("Fade", 0) > 1e-9; }},
        {"KvColor.LookAdjustments", "Vibrance", 30, [](const SCompiledLayer& l) { return l.Var("Vibrance", 0) > 1e-9; }},
        {"KvColor.LookAdjustments", "Vibrance", -30, [](const SCompiledLayer& l) { return l.Var("Vibrance", 0) < -1e-9; }},
        {"KvColor.LookAdjustments", "Saturation", 150, [](const SCompiledLayer& l) { return l.Var("Saturation", 1) > 1.000000001; }},
        {"KvColor.ToneCurves", "HDR", 1, hdr},
        {"KvColor.Wheels", "HDR", 1, hdr},
        // The secondary's colour stages: wheels, white balance, contrast.
        {"KvColor.SecondaryLayer", "Midtones.Y", 0.0,
         [](const SCompiledLayer& l) {
             return DiffersXYZ(l, "Shadows", 1) || DiffersXYZ(l, "Midtones", 1) || DiffersXYZ(l, "Highlights", 1);
         }},
        {"KvColor.SecondaryLayer", "Tint", 20, [](const SCompiledLayer& l) { return DiffersXYZ(l, "tempTint", 1); }},
        {"KvColor.SecondaryLayer", "Contrast", -20, [](const SCompiledLayer& l) { return std::fabs(l.Var("Contrast", 0)) > 1e-9; }},
        {"KvColor.SecondaryLayer", "Saturation", 80, [](const SCompiledLayer& l) { return l.Var("Saturation", 1) < 0.999999999; }},
        {"KvColor.SecondaryLayer", "Denoise", 5, [](const SCompiledLayer& l) { return l.Var("Denoise", 0) > 1e-9; }},
        // Its highlight roll-off stays neutral under HDR alone.
        {"KvColor.SecondaryLayer", "HDR", 1,
         [](const SCompiledLayer& l) { return std::fabs(l.Var("HDR", 0)) > 1e-9 && DiffersXYZ(l, "Specular", 1); }, false},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(std::string(c.effect) + " " + c.name);
        // Two layers per row: the predicate has to be false on the untouched one before its answer
        // on the changed one means anything.
        SCompiledLayer neutral, set;
        EXPECT_FALSE(c.on(Compiled(neutral, c.effect)));
        ASSERT_TRUE(set.Load(c.effect));
        set.Set(c.name, c.value);
        ASSERT_TRUE(set.Compile()) << set.runError;
        EXPECT_EQ(c.on(set), c.expected);
    }
}

// Controls far outside the panel's ranges, and not numbers at all, still
// run the whole script: no division by zero stops it half way.
TEST(LibraryTemplates, ScriptsRunToTheEndOnControlsOutOfRange) {
    struct SCase {
        const char* effect;
        const char* name;
        f64 value;
        const char* last;  // a variable the script's last statement writes
    };
    const f64 nan = std::nan("");
    // Zeros aim at divisions: Gamma.x is 1 / Gamma, so a Gamma of 0 would divide by zero. Large
    // Sharpness values drive the side weight w1 negative, and invSum is 1 / (1 + 2 w1), which has
    // a pole at w1 = -0.5.
    const SCase kCases[] = {
        {"Sharpness", "Sharpness", 1e6, "invSum.w"},
        {"Sharpness", "Sharpness", nan, "invSum.w"},
        {"KvColor.SecondaryLayer", "Sharpness", 200, "invSum.w"},
        {"KvColor.SecondaryLayer", "DiffWhite", 0, "invSum.w"},
        {"KvColor.BasicCorrection3", "Blacks", 500, "Whites"},
        {"KvColor.BasicCorrection3", "DiffWhite", 0, "Whites"},
        {"KvColor.BasicCorrection3", "DiffWhite", -100, "Whites"},
        {"KvColor.ToneCurves", "Range", 0, "prePostScale.y"},
        {"KvColor.Wheels", "DiffWhite", 0, "specOffset.w"},
        {"HighlightRecovery", "Gamma", 0, "Gamma.x"},
        {"fxBloom", "Radius", 0, "blend.w"},
        {"fxBloom", "Radius", -3, "blend.w"},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(std::string(c.effect) + " " + c.name + " " + std::to_string(c.value));
        SCompiledLayer l;
        ASSERT_TRUE(l.Load(c.effect));
        l.Set(c.name, c.value);
        EXPECT_TRUE(l.Compile()) << l.runError;
        // Running without an error is not enough: an infinity or NaN can pass through a script
        // quietly, and isfinite rejects both.
        EXPECT_TRUE(std::isfinite(l.Var(c.last))) << l.Var(c.last);
    }
}

// What the controls become: factors, normalised gains and published lines.
TEST(LibraryTemplates, ControlsBecomeThePassInputs) {
    {
        SCompiledLayer l;
        ASSERT_TRUE(l.Load("KvColor.BasicCorrection3"));
        l.Set("Temp", 60);
        l.Set("Tint", -25);
        ASSERT_TRUE(l.Compile());
        // The weights are the Rec. 709 luma coefficients, which add up to 1. A weighted sum of 1
        // means white balance tints a grey without changing its luma, here with both controls
        // moved at once.
        const f64 luma = 0.2126 * l.Var("tempTint.x") + 0.7152 * l.Var("tempTint.y") + 0.0722 * l.Var("tempTint.z");
        EXPECT_NEAR(luma, 1.0, 1e-12);
        // A positive Temp warms the picture, so red is raised against blue.
        EXPECT_GT(l.Var("tempTint.x"), l.Var("tempTint.z"));
    }
    {
        // Blacks and whites: black goes to the lift, white to the white point.
        SCompiledLayer l;
        ASSERT_TRUE(l.Load("KvColor.BasicCorrection3"));
        l.Set("Blacks", 50);
        l.Set("Whites", 100);
        ASSERT_TRUE(l.Compile());
        // After the run these names hold what the script published, not the 50 and 100 that were
        // set.
        const f64 b = l.Var("Blacks"), w = l.Var("Whites");
        // The expression is the lift applied to an input of 0, which leaves 1 - b, so b is 0.9.
        EXPECT_NEAR(b * (w * 0 - 1) + 1, 0.1, 1e-12);
        // The same expression at an input of 1: 0.9 (w - 1) + 1 = 2 gives w of about 2.111.
        EXPECT_NEAR(b * (w * 1 - 1) + 1, 2.0, 1e-12);
    }
    {
        // An exposure down by a stop halves the part above 1 too.
        SCompiledLayer l;
        ASSERT_TRUE(l.Load("KvColor.BasicCorrection3"));
        l.Set("Exposure", -1);
        ASSERT_TRUE(l.Compile());
        // One stop down is a factor of 2^-1 = 0.5. ExposureMax gets the looser bound because it
        // comes from the f32 table.
        EXPECT_NEAR(l.Var("Slope"), 0.5, 1e-12);
        EXPECT_NEAR(l.Var("ExposureMax.x"), 0.5, 1e-6);
    }
    {
        // A fade lifts black and lowers white, both in linear light.
        SCompiledLayer l;
        ASSERT_TRUE(l.Load("KvColor.LookAdjustments"));
        l.Set("Fade", 100);
        ASSERT_TRUE(l.Compile());
        // Points into the table owned by l, so it is valid only while l lives and is not compiled
        // again.
        const f32* fade = l.TableOfUnit(2)->GetRows() + 4096;  // row 1: gain .x, offset .y
        // Entry 0 has an input of 0, so only the offset is left: 0.25^2.4, about 0.036.
        EXPECT_NEAR(fade[1], std::pow(0.25, 2.4), 1e-6);
        // The last entry has an input of 1, so gain plus offset is the new white: 0.9^2.4, about
        // 0.777.
        EXPECT_NEAR(fade[1023 * 4] + fade[1023 * 4 + 1], std::pow(0.9, 2.4), 1e-6);
    }
    {
        SCompiledLayer l;
        ASSERT_TRUE(l.Load("HighlightRecovery"));
        l.Set("Gamma", 2.4);
        ASSERT_TRUE(l.Compile());
        EXPECT_NEAR(l.Var("Gamma.x"), 1 / 2.4, 1e-12);
    }
    {
        SCompiledLayer l;
        ASSERT_TRUE(l.Load("KvColor.SecondaryLayer"));
        l.Set("Denoise", 50);
        l.Set("invert.x", 1);
        l.Set("Sharpness", 40);
        ASSERT_TRUE(l.Compile());
        EXPECT_NEAR(l.Var("strength.z"), 0.5, 1e-12);
        EXPECT_NEAR(l.Var("invert.w"), 1.0, 1e-12);
        // Unit gain on a flat area: (1 + 2 w1) invSum, in every component.
        for (const char* c : {"x", "w"})
            EXPECT_NEAR((1 + 2 * l.Var((std::string("w1.") + c).c_str())) * l.Var((std::string("invSum.") + c).c_str()), 1.0, 1e-12);
        // Negative side taps subtract the neighbours from the centre, which sharpens; positive
        // ones would blur.
        EXPECT_LT(l.Var("w1.x"), 0.0);
    }
    {
        // The bloom's taps sum to one at every pixel size.
        for (f64 size : {1.0, 0.25}) {
            SCompiledLayer l;
            ASSERT_TRUE(l.Load("fxBloom"));
            ASSERT_TRUE(l.Compile(size));
            // The centre tap has weight 1 and each of the seven weights is used on both sides, 15
            // taps in all. invSum has to undo that sum, or the bloom would brighten or darken with
            // the pixel size.
            f64 sum = 1;
            for (const char* w : {"w1.y", "w2.y", "w3.y", "w4.y", "w5.y", "w6.y", "w7.y"}) sum += 2 * l.Var(w);
            EXPECT_NEAR(sum * l.Var("invSum.y"), 1.0, 1e-12) << size;
            // A tolerance of 0 asks for the exact negation, not one worked out separately.
            EXPECT_NEAR(l.Var("negThreshold.x"), -l.Var("threshold.x"), 0);
        }
    }
}

TEST(LibraryTemplates, AnEmptyRootStandsForTheLibrarysOwnFolder) {
    // Taken before anything is changed, so the end of the test can compare against it.
    const CVxString root = CVxShaderManager::GetDefaultRoot();
    CVxShaderManager own(root);
    EXPECT_NE(own.FindTemplate("QUORAN.Primary"), nullptr) << root.GetText();
    // A folder given by the host wins until it is cleared again.
    CVxShaderManager::SetDefaultRoot("/nonexistent/templates");
    EXPECT_EQ(std::string(CVxShaderManager::GetDefaultRoot().GetText()), "/nonexistent/templates");
    // A manager made with an empty root takes the default root, which now points nowhere, so
    // nothing is found.
    CVxShaderManager elsewhere(CVxString(""));
    EXPECT_EQ(elsewhere.FindTemplate("QUORAN.Primary"), nullptr);
    // The default root is shared by the whole process. Only non-fatal checks come before this
    // line, so a failed one cannot skip the reset and leave later tests with the wrong folder.
    CVxShaderManager::SetDefaultRoot("");
    EXPECT_EQ(std::string(CVxShaderManager::GetDefaultRoot().GetText()), root.GetText());
}

// The three-strip look ships its cube beside the template; the name
// resolves under the template's folder and loads as a cube, which the pass
// reads at unit 2.
TEST(LibraryTemplates, TheThreeStripCubeResolvesBesideItsTemplate) {
    SCompiledLayer l;
    ASSERT_TRUE(l.Load("fxTechnicolor(3strip)"));
    // The result points into the layer's record, so l has to outlive it.
    const CVxSimpleTemplateParser::STexture* t = l.record.textures.Find("StripLUT");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->unit, 2u);
    EXPECT_EQ(t->target, CVxSimpleTemplateParser::kTexture3D);
    CVxString file;
    // Fills file from the name written in the template and the template's own folder; an empty
    // result means that nothing was found.
    Tintora::CVxGlobalSettings::Instance().FindLUTFile(file, t->defaultFile, GetPathFolder(l.path));
    ASSERT_FALSE(file.IsEmpty());
    Tintora::CVx3DLUT cube;
    ASSERT_TRUE(cube.LoadFromFile(file, false, 0, false)) << file.GetText();
    EXPECT_TRUE(cube.Is3D());
    EXPECT_EQ(cube.GetSize(), 17u);
}
