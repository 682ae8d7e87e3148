// The "ColorCurves" effect: which curves count as active, its start state,
// the switches its pass gets, and the CPU render through the installed
// engine (and without it).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/VxCPUShaderMachine.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/document/VxRenderServices.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxHSL.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"

using namespace Tintora;
using F = SVxFrameBufferFormat;

namespace {

// Stores the value as text, flags included; the case of a flag stored as a number uses SetDouble
// instead.
void Set(CVxShaderParamStorage& layer, const char* name, const char* text) { layer.SetString(name, text, ""); }

TEST(HSLEffect, ActiveCurveMask) {
    struct Row {
        const char *enabled, *curveName, *curve;
        i32 mask;
    };
    // A flat curve is inactive only at its own neutral value: 0 for HueSat and SatSat, 1 for
    // HueLum. A flat 1 on LumSat is therefore active and sets 8. One point off neutral is enough,
    // as with 0.2 on HueSat, which sets 1.
    const Row rows[] = {
        {"HueSatEnabled", "HueSatCurve", "cubic,value:0@0;0@1", 0},    {"HueSatEnabled", "HueSatCurve", "cubic,value:0.2@0;0@1", 1},
        {"LumSatEnabled", "LumSatCurve", "cubic,value:1@0;1@1", 8},    {"HueLumEnabled", "HueLumCurve", "cubic,value:1@0;1@1", 0},
        {"SatSatEnabled", "SatSatCurve", "cubic,value:0@0;0@1", 0},    {"HueHueEnabled", "HueHueCurve", "cubic,value:0.5@0.3;0@1", 2},
        {"SatSatEnabled", "SatSatCurve", "cubic,value:0.4@0;0@1", 16},
    };
    for (const Row& r : rows) {
        CVxShaderParamStorage layer;
        Set(layer, r.enabled, "1");
        Set(layer, r.curveName, r.curve);
        EXPECT_EQ(CVxHSL::GetActiveCurveMask(&layer), r.mask) << r.curveName << " " << r.curve;
    }
    // The curve is the active one from the table above, so only the flag can bring the mask to 0.
    // The text has to be exactly "1"; even "true" leaves the curve off.
    for (const char* flag : {"true", "0", ""}) {
        CVxShaderParamStorage layer;
        Set(layer, "HueSatEnabled", flag);
        Set(layer, "HueSatCurve", "cubic,value:0.2@0;0@1");
        EXPECT_EQ(CVxHSL::GetActiveCurveMask(&layer), 0) << '"' << flag << '"';
    }
    CVxShaderParamStorage numeric;
    numeric.SetDouble("HueSatEnabled", 1.0, "0");
    Set(numeric, "HueSatCurve", "cubic,value:0.2@0;0@1");
    EXPECT_EQ(CVxHSL::GetActiveCurveMask(&numeric), 1) << "a stored number 1";
    CVxShaderParamStorage empty;
    // A layer without parameters and a null layer both give an empty mask, so callers need no
    // check of their own.
    EXPECT_EQ(CVxHSL::GetActiveCurveMask(&empty), 0);
    EXPECT_EQ(CVxHSL::GetActiveCurveMask(nullptr), 0);
}

TEST(HSLEffect, StartState) {
    CVxHSL hsl;
    EXPECT_STREQ(hsl.GetLayer().GetEffectName().GetText(), "ColorCurves");
    EXPECT_STREQ(hsl.GetLayer().GetCustomName().GetText(), "Hue/Hue Hue/Lum Hue/Sat Lum/Sat Curves");
    CVxScriptParser* p = hsl.GetScriptParser();
    const struct {
        const char* name;
        double value;
    } vars[] = {{"HueHueCurveMin", 0},   {"LumSatCurveMin", 0},   {"HueLumCurveMin", 0},   {"HueSatCurveMin", 0},   {"SatSatCurveMin", 0},
                {"HueHueCurveMax", 2.0}, {"LumSatCurveMax", 2.0}, {"HueLumCurveMax", 2.0}, {"HueSatCurveMax", 2.0}, {"SatSatCurveMax", 2.0},
                {"luminance.X", 0.2126}, {"luminance.Y", 0.7152}, {"luminance.Z", 0.0722}};
    // The fallback of -1 equals none of the expected values, so a missing variable cannot pass as
    // a zero minimum. The luminance weights are those of Rec. 709 and add up to 1.
    for (const auto& v : vars) EXPECT_DOUBLE_EQ(p->GetVariableValue(v.name, -1), v.value) << v.name;
    EXPECT_TRUE(p->IsCompiled());
    // The range variables are read only after the script has run. With every minimum at 0 and
    // every maximum at 2, the expected scale is 2 and the offset 0.
    ASSERT_TRUE(p->Execute(nullptr));
    EXPECT_EQ(p->GetVariableValue("rangeScaleOffset.x", -1), 2.0);
    EXPECT_EQ(p->GetVariableValue("rangeScaleOffset.y", -1), 0.0);
    EXPECT_NE(MakeSharedShaderParamStorage(), nullptr);
}

// Builds a float test picture in which each channel varies differently: red by column through the
// seed, green by row, blue falling by column. With seed 0.37 the third column has red 0.2 + 0.6 *
// 0.11 = 0.266. Seed 0 makes red a flat 0.2, which is used for frames that are about to be
// written. Blue stays positive up to a width of 14.
std::unique_ptr<CVxComplexFrameBuffer> Frame(u32 w, u32 h, float seed) {
    std::unique_ptr<CVxComplexFrameBuffer> fb(
        CVxComplexFrameBuffer::Create(w, h, F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0)));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const f32 px[4] = {0.2f + 0.6f * std::fmod(seed * (x + 1), 1.0f), 0.3f + 0.01f * y, 0.7f - 0.05f * x, 1.0f};
            fb->SetPixel(x, y, px);
        }
    return fb;
}

// Reads through GetPixel into four floats per pixel, top row index first, so frames of different
// storage formats can be compared. A 9 by 5 frame gives 180 values. Comparing two such vectors is
// exact, without a tolerance.
std::vector<f32> Pixels(const CVxComplexFrameBuffer& fb) {
    std::vector<f32> v;
    for (u32 y = 0; y < fb.GetHeight(); ++y)
        for (u32 x = 0; x < fb.GetWidth(); ++x) {
            f32 p[4];
            fb.GetPixel(x, y, p);
            v.insert(v.end(), p, p + 4);
        }
    return v;
}

// Every curve enabled with a bend, so each switch changes the picture.
void BendAll(CVxHSL& hsl) {
    static const char* const kNames[5][2] = {{"HueSatEnabled", "HueSatCurve"},
                                             {"HueHueEnabled", "HueHueCurve"},
                                             {"HueLumEnabled", "HueLumCurve"},
                                             {"LumSatEnabled", "LumSatCurve"},
                                             {"SatSatEnabled", "SatSatCurve"}};
    // The three points differ from each other, so no curve is flat and none can be taken for
    // neutral.
    for (const auto& n : kNames) {
        Set(hsl.GetLayer(), n[0], "1");
        Set(hsl.GetLayer(), n[1], "cubic,value:0.8@0;0.3@0.5;0.6@1");
    }
}

TEST(HSLEffect, MaskBitsBecomeTheFiveSwitches) {
    VxInstallCPUShaderMachine();
    CVxHSL hsl;
    BendAll(hsl);
    // The curve texts are set before this and stay as they are. The loop below changes only the
    // enabled flags and does not call Update again, so all six rounds share the same tables and
    // differ in their switches alone.
    hsl.Update();
    auto src = Frame(9, 5, 0.37f);
    // The order matters: entry k must be the curve that switch k turns on, because the loop uses
    // the same k for the flag and for the byte in sw.
    static const char* const kEnabled[5] = {"HueSatEnabled", "HueHueEnabled", "HueLumEnabled", "LumSatEnabled", "SatSatEnabled"};
    for (u32 bit = 0; bit <= 5; ++bit) {
        // One curve at a time, then all five.
        for (u32 k = 0; k < 5; ++k) Set(hsl.GetLayer(), kEnabled[k], bit == 5 || k == bit ? "1" : "0");
        // Both targets start with identical pixels, so any difference between them comes from the
        // two ways of running the pass.
        auto viaEngine = Frame(9, 5, 0.0f), viaPass = Frame(9, 5, 0.0f);
        ASSERT_TRUE(CVxCPUCompositingEngine::RunColorCurvesPass(viaEngine.get(), src.get(), hsl.GetLookupTable(0), hsl.GetLookupTable(1),
                                                                &hsl.GetLayer(), hsl.GetScriptParser()));
        CVxCPUShaderContext ctx;
        const CVxShaderLookupTable* t0 = hsl.GetLookupTable(0);
        const CVxShaderLookupTable* t1 = hsl.GetLookupTable(1);
        // The reference run binds by hand what the engine's entry point has to bind itself: table
        // 0 on unit 2 and table 1 on unit 3, with 1024 entries of four channels in each row.
        ASSERT_TRUE(ctx.BindTexture(2, 1024, t0->GetRowCount(), 1, kVxTexture2D, 4, t0->GetRows(), 0));
        ASSERT_TRUE(ctx.BindTexture(3, 1024, t1->GetRowCount(), 1, kVxTexture2D, 4, t1->GetRows(), 0));
        // Only the first five bytes are ever set. In round 2 they are 0, 0, 1, 0, 0, and in round
        // 5 all five are 1.
        u8 sw[16] = {};
        for (u32 k = 0; k < 5; ++k) sw[k] = bit == 5 || k == bit;
        const CVxString name("ColorCurves");
        ASSERT_TRUE(ctx.RunPasses(viaPass.get(), src.get(), &name, 1, hsl.GetScriptParser(), 1, 1.0f, nullptr, 0, 0, sw, 0));
        // Equality is exact because both sides should run the same pass on the same data; a wrong
        // switch or table shows up as different pixels.
        EXPECT_EQ(Pixels(*viaEngine), Pixels(*viaPass)) << "bit " << bit;
        // Without this check, two runs that both just copied the source would agree and pass.
        EXPECT_NE(Pixels(*viaEngine), Pixels(*src)) << "bit " << bit << " changes the picture";
    }
}

TEST(HSLEffect, RenderOnCPUIsThePassThenACopyInto) {
    VxInstallCPUShaderMachine();
    CVxHSL hsl;
    BendAll(hsl);
    hsl.Update();
    // An 8-bit frame: the result is converted back into its format.
    std::unique_ptr<CVxComplexFrameBuffer> frame(
        CVxComplexFrameBuffer::Create(7, 3, F(F::kTypeRGBA, F::kPrecision8, F::kOrderRGB, 0, 1, 0, 0)));
    auto src = Frame(7, 3, 0.61f);
    // The conversion to 8 bits rounds the pixels, so from here on the frame, not src, is the true
    // input of the render.
    ASSERT_TRUE(src->CopyInto(*frame));
    std::unique_ptr<CVxComplexFrameBuffer> expected(
        CVxComplexFrameBuffer::Create(7, 3, F(F::kTypeRGBA, F::kPrecision8, F::kOrderRGB, 0, 1, 0, 0)));
    auto floatResult = Frame(7, 3, 0.0f);
    // The expected picture has to be computed before RenderOnCPU, which overwrites the frame. It
    // reads the rounded frame and writes into a float frame; only the copy that follows goes back
    // to 8 bits.
    ASSERT_TRUE(CVxCPUCompositingEngine::RunColorCurvesPass(floatResult.get(), frame.get(), hsl.GetLookupTable(0), hsl.GetLookupTable(1),
                                                            &hsl.GetLayer(), hsl.GetScriptParser()));
    ASSERT_TRUE(floatResult->CopyInto(*expected));
    ASSERT_EQ(hsl.RenderOnCPU(*frame), CVxHSL::kOK);
    EXPECT_EQ(Pixels(*frame), Pixels(*expected));

    // Without the engine's services the pass fails and the frame stays.
    IVxRenderServices* services = GetRenderServices();
    // The services are global state shared with other tests, so the old pointer is put back at the
    // end. The checks in between are EXPECT, not ASSERT, because an early return would leave the
    // pointer null.
    SetRenderServices(nullptr);
    // Taken after the successful render above, so the failing call has to leave that finished
    // picture alone.
    const std::vector<f32> before = Pixels(*frame);
    // The code is above the largest i32, so it is cast to compare as the negative number the
    // method returns.
    EXPECT_EQ(hsl.RenderOnCPU(*frame), static_cast<i32>(0xa00f0001u));
    EXPECT_EQ(Pixels(*frame), before);
    SetRenderServices(services);
}

// Curve texts of every shape, hostile ones included, through the mask and
// Update: no crash, and tables of one row stay in their bounds.
TEST(HSLEffect, HostileCurveTexts) {
    // One effect object goes through all the texts, so each Update also has to cope with the
    // tables left by the text before it.
    CVxHSL hsl;
    // A run of 1048576 digits with no curve type and no points, to stretch the parser by length
    // alone.
    const std::string big(1 << 20, '7');
    for (const std::string& text : {std::string("cubic,value:nan@0;0@nan"), std::string("cubic,value:"), std::string(":0@0;0@1"),
                                    std::string("cubic,value:1e308@0;-1e308@1"), big, std::string("x:1@0;1@1")}) {
        // All five curves get the text and all five are switched on, so none is passed over for
        // being disabled.
        for (const char* c : {"HueSatCurve", "HueHueCurve", "HueLumCurve", "LumSatCurve", "SatSatCurve"})
            Set(hsl.GetLayer(), c, text.c_str());
        for (const char* e : {"HueSatEnabled", "HueHueEnabled", "HueLumEnabled", "LumSatEnabled", "SatSatEnabled"})
            Set(hsl.GetLayer(), e, "1");
        (void)CVxHSL::GetActiveCurveMask(&hsl.GetLayer());
        hsl.Update();
        // Whatever the text, the second table keeps its single row; a curve that cannot be read
        // must not make it grow or vanish.
        EXPECT_EQ(hsl.GetLookupTable(1)->GetRowCount(), 1u);
    }
}

}  // namespace
