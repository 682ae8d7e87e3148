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
bool Render(SCompiledLayer& l, GuardedFrame& out, GuardedFrame& in, u32 count = 0, const u8* on = nullptr) {
    CVxCPUShaderContext ctx;
    for (u32 i = 0; i < l.tables.GetCount(); ++i) {
        const CVxShaderLookupTable* t = l.tables.GetValue(i);
        if (!ctx.BindTexture(t->GetUnit(), 1024, t->GetRowCapacity(), 1, kVxTexture2D, 4, t->GetRows(), 0)) return false;
    }
    std::vector<CVxString> names;
    for (const std::string& p : l.passes) names.emplace_back(p.c_str());
    const u8 none[16] = {};
    return ctx.RunPasses(out.fb(), in.fb(), names.data(), count ? count : u32(names.size()), l.interpreter.get(), 1, 1.0f, nullptr, 0, 0,
                         on ? on : none, 0);
}

// The image through Render in guarded frames; false when the render fails.
bool RenderImage(SCompiledLayer& l, const std::vector<f32>& image, std::vector<f32>& px, u32 count = 0, const u8* on = nullptr) {
    GuardedFrame in(kWidth, kHeight, 4), out(kWidth, kHeight, 4);
    in.Fill(image);
    if (!Render(l, out, in, count, on)) return false;
    px = out.Pixels();
    return true;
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

void ExpectLeavesImage(const SCase& c, const std::vector<f32>& image) {
    SCOPED_TRACE(c.effect);
    SCompiledLayer l;
    ASSERT_TRUE(l.Load(c.effect));
    if (c.param) l.Set(c.param, c.value);
    ASSERT_TRUE(l.Compile()) << l.runError;
    std::vector<f32> px;
    ASSERT_TRUE(RenderImage(l, image, px, c.passes));
    EXPECT_LE(WorstDifference(px, image), c.tolerance);
}

}  // namespace

TEST(LibraryTemplatesRender, NeutralEffectsLeaveTheImageAtDefaults) {
    const SCase kCases[] = {
        {"Gain", 0, false, 1e-6f, nullptr, 0},
        {"ColorSpace", 0, false, 1e-6f, nullptr, 0},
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
    for (const SCase& c : kCases) ExpectLeavesImage(c, image);
}

// Effects whose kernels always read a curve or convert. The wheels and RGB
// curves read their rows where entry i holds the curve at i / 1023 (read
// through u(s) they drifted by up to 6e-3), and the colour match goes
// through exactly inverse LMS matrices (7e-3 with the four-place ones).
// What is left comes from the power and logarithm primitives, whose
// approximate reciprocal is good to about 1e-4: the wheels' 1/2.4 power and
// the match's log10 and 10^x round trip.
TEST(LibraryTemplatesRender, CurveEffectsLeaveTheImageAtDefaults) {
    const SCase kCases[] = {
        {"KvColor.Wheels", 0, false, 2e-4f, nullptr, 0},
        {"PrimaryRGBCurves", 0, true, 1e-6f, nullptr, 0},
        {"QUORAN.AutoColorMatch", 0, true, 2e-3f, nullptr, 0},
    };
    for (const SCase& c : kCases) ExpectLeavesImage(c, TestImage(c.unitRange));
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
        std::vector<f32> px;
        ASSERT_TRUE(RenderImage(l, image, px));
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
        std::vector<f32> px;
        ASSERT_TRUE(RenderImage(l, image, px));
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

// The basic correction's exposure and saturation through its table and
// switches: a stop up on grey follows the exposure curve's soft shoulder,
// 1 - (1 - c)^2 in linear light; half the saturation moves each channel
// halfway to the luma.
TEST(LibraryTemplatesRender, BasicCorrectionExposureAndSaturationReachThePixels) {
    std::vector<f32> image(kWidth * kHeight * 4);
    for (u32 i = 0; i < kWidth * kHeight; ++i) {
        const f32 g = 0.05f + 0.9f * f32(i) / f32(kWidth * kHeight - 1);
        image[4 * i] = i % 2 ? g : 0.6f * g;
        image[4 * i + 1] = g;
        image[4 * i + 2] = i % 2 ? g : 0.3f * g;
        image[4 * i + 3] = 1.0f;
    }
    {
        SCompiledLayer l;
        ASSERT_TRUE(l.Load("KvColor.BasicCorrection3"));
        l.Set("Exposure", 1);
        ASSERT_TRUE(l.Compile());
        const u8 on[8] = {0, 0, 1, 0, 0, 0, 0, 0};
        std::vector<f32> px;
        ASSERT_TRUE(RenderImage(l, image, px, 1, on));
        for (u32 i = 1; i < kWidth * kHeight; i += 2)
            for (u32 k = 0; k < 3; ++k) EXPECT_NEAR(px[4 * i + k], 1 - std::pow(1 - image[4 * i + k], 2.0f), 3e-3f) << i;
    }
    {
        SCompiledLayer l;
        ASSERT_TRUE(l.Load("KvColor.BasicCorrection3"));
        l.Set("Saturation", 50);
        ASSERT_TRUE(l.Compile());
        const u8 on[8] = {0, 0, 0, 0, 0, 1, 0, 0};
        std::vector<f32> px;
        ASSERT_TRUE(RenderImage(l, image, px, 1, on));
        for (u32 i = 0; i < kWidth * kHeight; ++i) {
            const f32* c = &image[4 * i];
            const f32 luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
            for (u32 k = 0; k < 3; ++k) EXPECT_NEAR(px[4 * i + k], luma + 0.5f * (c[k] - luma), 1e-6f) << i;
        }
    }
}

// The secondary's key pass reads the template's key table: everything at
// defaults, and with the hue qualifier on, the hues within the range only.
TEST(LibraryTemplatesRender, SecondaryKeySelectsTheQualifiedHues) {
    std::vector<f32> image(kWidth * kHeight * 4);
    for (u32 i = 0; i < kWidth * kHeight; ++i) {
        const bool red = i % 2 == 0;
        image[4 * i] = red ? 0.8f : 0.1f;
        image[4 * i + 1] = red ? 0.1f : 0.8f;
        image[4 * i + 2] = 0.1f;
        image[4 * i + 3] = 1.0f;
    }
    for (const bool qualified : {false, true}) {
        SCOPED_TRACE(qualified ? "hue of red" : "defaults");
        SCompiledLayer l;
        ASSERT_TRUE(l.Load("KvColor.SecondaryLayer"));
        if (qualified) {
            l.Set("enableHLS.x", 1);
            l.Set("middleHLS.x", 0);
            l.Set("rangeHLS.x", 30);
            l.Set("toleranceHLS.x", 10);
        }
        ASSERT_TRUE(l.Compile());
        l.passes = {"KvColor.SecondaryKey"};
        std::vector<f32> px;
        ASSERT_TRUE(RenderImage(l, image, px));
        for (u32 i = 0; i < kWidth * kHeight; ++i) EXPECT_NEAR(px[4 * i], qualified && i % 2 ? 0.0f : 1.0f, 1e-6f) << i;
    }
}
