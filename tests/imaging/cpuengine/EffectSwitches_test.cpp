// Effect parameters to passes: the stage switches each effect derives, the
// tables and textures it binds, the extra passes some effects run and the
// pass counter.
#include <cmath>
#include <string>

#include "EffectTestSupport.h"
#include "imaging/foundation/crypto/VxGuid.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/textures/VxCPUTexture.h"
#include "platform/strandbase/SbColorSpaceCatalogue.h"
#include "platform/strandbase/SbColorSpaceUtils.h"

using namespace fxtest;

namespace {

// Turns the first n switch bytes into digits so that a mismatch prints readably: bytes 1, 0, 1
// with n = 3 give "101". The array must hold at least n bytes, and only values 0 to 9 come out as
// digits.
std::string Bytes(const u8* s, u32 n) {
    std::string out;
    for (u32 i = 0; i < n; ++i) out += char('0' + s[i]);
    return out;
}

}  // namespace

TEST(EffectSwitches, EachEffectGivesItsGoldenSwitchBytes) {
    // The initializer_list does not own its pairs. They live as long as the table because each
    // Case is initialised in place, so a Case copied to somewhere that outlives the table would be
    // left with dangling values.
    struct Case {
        const char* effect;
        std::initializer_list<std::pair<const char*, const char*>> values;
        u32 count;
        const char* bytes;
        u32 value;
    } cases[] = {
        // The library's templates.
        {"QUORAN.Primary", {{"rangeLowMid", "0.4"}}, 10, "0000000000", 0},
        {"QUORAN.Primary",
         {{"gainLow.X", "1.2"},
          {"gainLow.Y", "1.2"},
          {"gainLow.Z", "1.2"},
          {"gainMid.X", "1.2"},
          {"gainMid.Y", "1.2"},
          {"gainMid.Z", "1.2"},
          {"gainHigh.X", "1.2"},
          {"gainHigh.Y", "1.2"},
          {"gainHigh.Z", "1.2"}},
         10,
         "0000100000",
         0},
        {"QUORAN.Primary", {{"gainLow.X", "1.2"}}, 10, "1000000000", 0},
        {"QUORAN.Primary", {{"gammaMid.Y", "0.8"}}, 10, "1010000000", 0},
        {"BasicCorrection3", {{"Blacks", "0.1"}}, 8, "00000001", 0},
        {"BasicCorrection", {{"Blacks", "0.1"}}, 8, "00010001", 0},
        {"QUORAN.ColorSpace", {{"InputCurve", "20"}}, 8, "00000000", 8},
        {"QUORAN.ColorSpace", {{"InputCurve", "2.4"}, {"matrixR.g", "0.1"}}, 8, "01000000", 2},
        // Fixtures naming the first pass.
        {"FxBasic3", {{"Blacks", "0.1"}}, 8, "00000001", 0},
        {"FxBasic", {{"Blacks", "0.1"}}, 8, "00010001", 0},
        {"FxBasic3", {{"Saturation", "0.5"}, {"HDR", "1"}, {"Specular", "2"}}, 8, "10000110", 0},
        {"FxToneCurves", {{"ToneCurvesLuma", "0:0@0;1@1"}, {"HDR", "0.5"}}, 3, "100", 0},
        {"FxToneCurves", {{"ToneCurvesLuma", "0:0@0;0.5@0.7;1@1"}}, 3, "010", 0},
        {"FxToneCurves", {{"ToneCurvesBlue", "0:0@0;0.5@0.7;1@1"}}, 3, "001", 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        // One new Rig per row keeps the switches of one effect from mixing with those of another.
        rig.Add(MakeLayer(c.effect, c.values));
        ASSERT_TRUE(rig.Render()) << c.effect << " " << c.bytes;
        Layer* l = rig.CompiledLayer(0);
        ASSERT_NE(l, nullptr) << c.effect;
        EXPECT_EQ(Bytes(l->GetLastRun().switches, c.count), c.bytes) << c.effect;
        // Only ColorSpace gives a nonzero value in this table: InputCurve 20 selects 8 and 2.4
        // selects 2. The added matrixR.g shows up separately, in byte 1.
        EXPECT_EQ(l->GetLastRun().switchValue, c.value) << c.effect;
        // The standard runs of these effects do not count passes.
        EXPECT_EQ(rig.engine.GetPassCounter(), 0u) << c.effect;
    }
}

TEST(EffectSwitches, TheAdaptiveLUTCopiesWithoutTextureAndBindsATableAsWhatItHolds) {
    {
        // Strength is at 1 here too, so it is the absent LUT and not a zero strength that makes
        // the output an exact copy.
        Rig rig;
        rig.Add(MakeLayer("FxAdaptive", {{"Strength", "1"}}));
        ASSERT_TRUE(rig.Render());
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 16; ++x) ASSERT_EQ(Px(*rig.output, x, y), Px(*rig.input, x, y));
    }
    // A 1D table runs the 1D pass, a cube the 3D one (red halved).
    const std::string curve = WriteLutFile("adaptive1d.cube", false);
    const std::string cube = WriteLutFile("adaptive3d.cube", true, 0.5);
    for (const std::string* file : {&curve, &cube}) {
        Rig rig;
        rig.Add(MakeLayer("FxAdaptive", {{"Strength", "1"}, {"LUT", file->c_str()}}));
        ASSERT_TRUE(rig.Render()) << *file;
        // Compares addresses, not paths: the loop variable points at one of the two strings above.
        const bool is3D = file == &cube;
        EXPECT_EQ(rig.CompiledLayer(0)->GetLastRun().firstPass.Compare(is3D ? "QUORAN.LUT.3D" : "QUORAN.LUT.1D"), 0);
        const auto in = Px(*rig.input, 7, 3), out = Px(*rig.output, 7, 3);
        // The cube was written with a red scale of 0.5 and the curve without one, so green must
        // come through unchanged in both cases. The tolerance is wider than for plain gains
        // because the values pass through a sampled table.
        EXPECT_NEAR(out[0], is3D ? in[0] * 0.5f : in[0], 2e-3f);
        EXPECT_NEAR(out[1], in[1], 2e-3f);
    }
}

TEST(EffectSwitches, ColorCurvesRunsTheCurvesPassWithBothTablesOrFails) {
    Rig rig;
    rig.Add(MakeLayer("FxCurves", {{"k", "1"}}));
    ASSERT_TRUE(rig.Render());
    EXPECT_EQ(rig.engine.GetPassCounter(), 1u);
    Layer* l = rig.CompiledLayer(0);
    const CVxShaderLookupTable* a = l->FindTableOfUnit(2);
    const CVxShaderLookupTable* b = l->FindTableOfUnit(3);
    ASSERT_TRUE(a && b);
    // The target starts at zero, so any pixel the pass fails to write shows up in the comparison.
    auto direct = Frame(16, 8, 0.0f);
    auto input = Frame(16, 8);
    // The direct call gets a copy of the interpreter, so the layer's own values stay as the render
    // left them.
    CVxScriptParser interp(*l->GetInterpreter());
    // Running the pass by hand with the layer's tables and parameters gives the reference picture.
    // The comparison below is exact, so the input frame must hold the same pixels as the rig's.
    ASSERT_TRUE(Engine::RunColorCurvesPass(direct.get(), input.get(), a, b, l->GetLayerParams(), &interp));
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 16; ++x) ASSERT_EQ(Px(*rig.output, x, y), Px(*direct, x, y)) << x << "," << y;

    Rig half;
    half.Add(MakeLayer("FxCurvesHalf", {{"k", "1"}}));
    // The pass does not fall back to whatever table it has: the whole render fails.
    EXPECT_FALSE(half.Render());
}

TEST(EffectSwitches, ThreeStripTechnicolorNeedsACubeAtUnitTwo) {
    const std::string curve = WriteLutFile("strip1d.cube", false);
    const std::string cube = WriteLutFile("strip3d.cube", true, 0.5);
    Rig good;
    good.Add(MakeLayer("FxTechnicolor", {{"k", "1"}, {"Film", cube.c_str()}}));
    EXPECT_TRUE(good.Render());
    EXPECT_EQ(good.engine.GetPassCounter(), 1u);
    Rig bad;
    // Only the kind of table differs from the good case, so the failure comes from a 1D table
    // being bound where a cube is needed and not from a file that cannot be read.
    bad.Add(MakeLayer("FxTechnicolor", {{"k", "1"}, {"Film", curve.c_str()}}));
    EXPECT_FALSE(bad.Render());
}

TEST(EffectSwitches, PassCounterCountsDefaultRunsAndTheSecondaryPasses) {
    Rig two;
    two.Add(MakeLayer("FxTwoGain", {{"gain.r", "2"}}));
    ASSERT_TRUE(two.Render());
    EXPECT_EQ(two.engine.GetPassCounter(), 2u);

    Rig sec;
    sec.Add(MakeLayer("FxSecondary", {{"Blur", "0.5"}, {"Saturation", "1.5"}, {"Sharpness", "1"}}));
    ASSERT_TRUE(sec.Render());
    EXPECT_EQ(sec.engine.GetPassCounter(), 3u);                                  // blur, colour pass, the one sharpening pass
    // GetLastRun describes the latest run only. Saturation 1.5 sets byte 4 during the colour pass,
    // but the sharpening pass runs after it and replaces that record.
    EXPECT_EQ(Bytes(sec.CompiledLayer(0)->GetLastRun().switches, 6), "000000");  // the sharpening run has none
}

TEST(EffectSwitches, SecondaryBlurStartsAboveOneHundredthAndShowKeyFills) {
    // The limit is exclusive: at 0.01 only the colour pass runs, and at 0.02 a blur comes before
    // it, which makes two. The colour pass is last in both cases, so the switches read the same.
    for (const auto& [blur, passes] : {std::pair{"0.01", 1u}, std::pair{"0.02", 2u}}) {
        Rig rig;
        rig.Add(MakeLayer("FxSecondary", {{"Blur", blur}, {"Saturation", "1.5"}}));
        ASSERT_TRUE(rig.Render());
        EXPECT_EQ(rig.engine.GetPassCounter(), passes) << blur;
        EXPECT_EQ(Bytes(rig.CompiledLayer(0)->GetLastRun().switches, 6), "000010");
    }
    // ShowKey 3 paints the key white on black; 1 greys what is outside it.
    for (const char* show : {"0", "1", "3"}) {
        Rig rig;
        rig.Add(MakeLayer("FxSecondary", {{"ShowKey", show}, {"Saturation", "1.5"}}));
        ASSERT_TRUE(rig.Render()) << show;
        // The first flag starts true and one coloured pixel clears it; the second starts false and
        // one matching pixel sets it.
        bool grey = true, any456 = false;
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 16; ++x) {
                const auto p = Px(*rig.output, x, y);
                grey = grey && p[0] == p[1] && p[1] == p[2];
                // Testing red alone is enough, because the flag above already tells whether the
                // three channels are equal.
                any456 = any456 || std::fabs(p[0] - 0.456f) < 1e-4f;
            }
        // The fixture's key is empty, so ShowKey 1 greys every pixel.
        EXPECT_EQ(grey, show[0] != '0') << show;
        // This separates the two grey results: ShowKey 1 fills with 0.456, while 3 with an empty
        // key leaves no such pixel.
        EXPECT_EQ(any456, show[0] == '1') << show;
    }
}

TEST(EffectSwitches, TheAdaptiveLUTSeesTheImageInTheLooksColourSpace) {
    using moxmediatypes::color::ColorSpace;
    const auto rec709 = SB::ColorSpaceUtils::GetSDKColorSpaceID(ColorSpace::kRec709);
    const auto linear = SB::ColorSpaceUtils::GetSDKColorSpaceID(ColorSpace::kLinear709);
    u8 b[16];
    linear.ToBytes(b);
    CVxGuid look;
    // Packs the ID's bytes into the GUID fields with the high byte first, whatever the machine's
    // byte order: 12 34 56 78 becomes 0x12345678. The last eight bytes are copied in order. A
    // swapped field would name another colour space in the LookColorSpace text below.
    look.m_uData1 = u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3];
    look.m_uData2 = u16(b[4] << 8 | b[5]);
    look.m_uData3 = u16(b[6] << 8 | b[7]);
    for (int i = 0; i < 8; ++i) look.m_Data4[i] = b[8 + i];
    CVx3DLUT half;
    ASSERT_TRUE(half.Allocate(16, false));
    for (u32 i = 0; i < 16; ++i) {
        f32* e = half.GetEntry(i);
        // A straight ramp that halves its input: entry 0 holds 0 and entry 15 holds 0.5, the same
        // in all three colours.
        e[0] = e[1] = e[2] = 0.5f * i / 15.0f, e[3] = 1;
    }
    std::array<f32, 4> plain{}, converted{};
    for (bool managed : {false, true}) {
        // This switch is global and not part of the rig, so it is set explicitly in both rounds.
        // Everything else is the same, which leaves it as the only cause of a difference.
        SB::ColorSpaceUtils::SetNewColorManagementEnabled(managed);
        Rig rig;
        u8 options[16];
        rec709.ToBytes(options);
        // The frame is made again so that it carries the Rec. 709 ID, which gives the engine a
        // source space to convert from.
        rig.input.reset(CVxComplexFrameBuffer::Create(16, 8, Float4(16), options));
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 16; ++x) {
                const f32 p[4] = {x / 15.0f, y / 7.0f, 0.5f, 1.0f};
                rig.input->SetPixel(x, y, p);
            }
        // reset() above destroyed the rig's earlier frame, so the name has to be pointed at the
        // new one before rendering.
        rig.provider.SetFrameBuffer("in", rig.input.get(), nullptr);
        rig.provider.SetLUT("half", &half);
        rig.engine.SetColorSpaceAware(true);
        rig.Add(MakeLayer("FxAdaptive", {{"Strength", "1"}, {"LUT", "half"}, {"LookColorSpace", GuidToString(look).GetText()}}));
        ASSERT_TRUE(rig.Render());
        (managed ? converted : plain) = Px(*rig.output, 9, 3);
    }
    // Puts the global switch back, as tests that run later in the same process would otherwise
    // render with colour management on.
    SB::ColorSpaceUtils::SetNewColorManagementEnabled(false);
    // Pixel 9 has red 9 / 15 = 0.6. Without management the ramp is applied to that value directly
    // and gives 0.3.
    EXPECT_NEAR(plain[0], 0.5f * 9 / 15.0f, 1e-4f);
    // Halving in linear light and going back to Rec. 709 keeps more than half.
    EXPECT_GT(converted[0], plain[0] + 0.05f);
    // Alpha went in as 1 and must come out as 1: neither the halving nor the conversions may touch
    // it.
    EXPECT_NEAR(converted[3], 1.0f, 1e-6f);
}
