// The library's effect templates at their defaults through the CPU shader
// machine: the layer's passes with its interpreter and lookup tables bound
// as the effect mapping binds them, and no switch on (the defaults turn
// none on). Effects that are neutral at defaults leave the image as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RunnerTestSupport.h"
#include "imaging/markup/LibraryTemplateRig.h"

using librarytemplates::SCompiledLayer;
using runnertest::GuardedFrame;

namespace {

constexpr u32 kWidth = 16, kHeight = 8;

// Colours over the range the passes meet, negatives and values above 1
// included unless the effect clamps by design; alpha varies too.
std::vector<f32> TestImage(bool unitRange) {
    std::vector<f32> v(kWidth * kHeight * 4);
    for (u32 i = 0; i < kWidth * kHeight; ++i) {
        const f32 t = f32(i) / f32(kWidth * kHeight - 1);
        const f32 lo = unitRange ? 0.0f : -0.25f, span = unitRange ? 1.0f : 1.6f;
        v[4 * i + 0] = lo + span * t;
        v[4 * i + 1] = lo + span * std::fmod(t * 3.7f, 1.0f);
        v[4 * i + 2] = lo + span * std::fmod(t * 7.3f + 0.2f, 1.0f);
        v[4 * i + 3] = 0.25f + 0.5f * std::fmod(t * 5.1f, 1.0f);
    }
    return v;
}

// Renders the first count passes of the compiled layer (all of them for 0).
bool Render(SCompiledLayer& l, GuardedFrame& out, GuardedFrame& in, u32 count = 0) {
    CVxCPUShaderContext ctx;
    for (u32 i = 0; i < l.tables.GetCount(); ++i) {
        const CVxShaderLookupTable* t = l.tables.GetValue(i);
        if (!ctx.BindTexture(t->GetUnit(), 1024, t->GetRowCapacity(), 1, kVxTexture2D, 4, t->GetRows(), 0)) return false;
    }
    std::vector<CVxString> names;
    for (const std::string& p : l.passes) names.emplace_back(p.c_str());
    const u8 switches[16] = {};
    return ctx.RunPasses(out.fb(), in.fb(), names.data(), count ? count : u32(names.size()), l.interpreter.get(), 1, 1.0f, nullptr, 0, 0,
                         switches, 0);
}

f32 WorstDifference(const std::vector<f32>& a, const std::vector<f32>& b) {
    f32 worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

struct SCase {
    const char* effect;
    u32 passes;      // 0: all
    bool unitRange;  // the effect clamps to [0, 1] by design
    f32 tolerance;
    const char* param;  // a neutral setting beyond the defaults, or null
    f64 value;
};

}  // namespace

TEST(LibraryTemplatesRender, NeutralEffectsLeaveTheImageAtDefaults) {
    const SCase kCases[] = {
        {"Gain", 0, false, 1e-6f, nullptr, 0},
        {"Linearize", 0, false, 1e-6f, nullptr, 0},
        {"HighlightRecovery", 0, false, 1e-6f, nullptr, 0},
        {"ASC-Combined", 0, false, 1e-6f, nullptr, 0},
        {"QUORAN.Primary", 0, false, 1e-6f, nullptr, 0},
        {"QUORAN.SimplePrimary", 0, false, 1e-6f, nullptr, 0},
        {"ColorCurves", 0, false, 1e-6f, nullptr, 0},
        {"KvColor.BasicCorrection", 0, false, 1e-6f, nullptr, 0},
        {"KvColor.BasicCorrection2", 0, false, 1e-6f, nullptr, 0},
        {"KvColor.BasicCorrection3", 0, false, 1e-6f, nullptr, 0},
        {"KvColor.LookAdjustments", 0, false, 1e-6f, nullptr, 0},
        {"KvColor.ToneCurves", 0, false, 1e-6f, nullptr, 0},
        // The colour pass with its stages off, then the sharpening passes.
        {"KvColor.SecondaryLayer", 0, false, 1e-6f, nullptr, 0},
        {"Sharpness", 0, false, 1e-6f, nullptr, 0},
        {"Vignette", 0, false, 1e-6f, nullptr, 0},
        {"fxBloom", 0, false, 1e-6f, "Intensity", 0},
    };
    const std::vector<f32> image = TestImage(false);
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.effect);
        SCompiledLayer l;
        ASSERT_TRUE(l.Load(c.effect));
        if (c.param) l.Set(c.param, c.value);
        ASSERT_TRUE(l.Compile()) << l.runError;
        GuardedFrame in(kWidth, kHeight, 4), out(kWidth, kHeight, 4);
        in.Fill(image);
        ASSERT_TRUE(Render(l, out, in, c.passes));
        EXPECT_LE(WorstDifference(out.Pixels(), image), c.tolerance);
    }
}

// Effects whose kernels always read a curve or convert: at defaults they
// stay near the image. The curve passes read entry 1023.75 s of a table
// whose entry i holds the curve at i / 1023 (u(s) against the table's
// grid), about 0.07 % off on the coordinate; the RGB curves read the master curve at u(L) but the channel
// curves at the scaled value itself, a step of up to a texel; the colour
// match goes through LMS matrices that are inverses to four places only.
TEST(LibraryTemplatesRender, CurveEffectsStayNearTheImageAtDefaults) {
    const SCase kCases[] = {
        {"KvColor.Wheels", 0, false, 2.5e-3f, nullptr, 0},
        {"PrimaryRGBCurves", 0, true, 1e-2f, nullptr, 0},
        {"QUORAN.AutoColorMatch", 0, true, 1e-2f, nullptr, 0},
    };
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.effect);
        const std::vector<f32> image = TestImage(c.unitRange);
        SCompiledLayer l;
        ASSERT_TRUE(l.Load(c.effect));
        ASSERT_TRUE(l.Compile()) << l.runError;
        GuardedFrame in(kWidth, kHeight, 4), out(kWidth, kHeight, 4);
        in.Fill(image);
        ASSERT_TRUE(Render(l, out, in, c.passes));
        EXPECT_LE(WorstDifference(out.Pixels(), image), c.tolerance);
    }
}

// A setting away from neutral does change the image, through the same
// binding: the tables and uniforms reach the kernels.
TEST(LibraryTemplatesRender, GainAndBloomActWhenSet) {
    const std::vector<f32> image = TestImage(true);
    {
        SCompiledLayer l;
        ASSERT_TRUE(l.Load("Gain"));
        l.Set("gain.r", 2.0);
        ASSERT_TRUE(l.Compile());
        GuardedFrame in(kWidth, kHeight, 4), out(kWidth, kHeight, 4);
        in.Fill(image);
        ASSERT_TRUE(Render(l, out, in));
        const std::vector<f32> px = out.Pixels();
        for (u32 i = 0; i < kWidth * kHeight; ++i) {
            EXPECT_FLOAT_EQ(px[4 * i], 2.0f * image[4 * i]);
            EXPECT_FLOAT_EQ(px[4 * i + 1], image[4 * i + 1]);
        }
    }
    {
        // A bloom never darkens and keeps the alpha.
        SCompiledLayer l;
        ASSERT_TRUE(l.Load("fxBloom"));
        l.Set("Threshold", 0.5);
        ASSERT_TRUE(l.Compile());
        GuardedFrame in(kWidth, kHeight, 4), out(kWidth, kHeight, 4);
        in.Fill(image);
        ASSERT_TRUE(Render(l, out, in));
        const std::vector<f32> px = out.Pixels();
        f32 gained = 0;
        for (size_t i = 0; i < px.size(); ++i) {
            if (i % 4 == 3) {
                EXPECT_FLOAT_EQ(px[i], image[i]);
            } else {
                EXPECT_GE(px[i], image[i] - 1e-6f);
                gained = std::max(gained, px[i] - image[i]);
            }
        }
        EXPECT_GT(gained, 1e-3f);
    }
}
