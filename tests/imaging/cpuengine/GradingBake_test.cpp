// Baking gradings into lattices: entry orders, identities, layers left
// out for their masks, size limits, texture failures, and the library's
// own templates from end to end.
#include <cmath>
#include <memory>
#include <vector>

#include "EffectTestSupport.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxKvColorTemplate.h"

using namespace fxtest;

namespace {

// Owns one reference to a named, empty grading and releases it at scope end. The template root is
// set up first, so the shader manager has its folder before a layer is compiled.
struct Grading {
    CVxGradingParamStorage* g = new CVxGradingParamStorage();
    Grading() {
        TemplateRoot();
        g->SetName("*gradingbake");
    }
    ~Grading() { g->Release(); }
};

CVxShaderParamStorage* Gain(f64 r, f64 g, f64 b) {
    auto* l = MakeLayer("Gain");
    l->SetDouble("gain.r", r, "1");
    l->SetDouble("gain.g", g, "1");
    l->SetDouble("gain.b", b, "1");
    return l;
}

// Frees a baked table through the render services at scope end, which also covers the early return
// of a failed ASSERT.
struct Table {
    f32* p = nullptr;
    ~Table() { VxGetCPURenderServices().FreeTable(p); }
};

}  // namespace

TEST(GradingBake, LatticeEntriesFollowTheOrder) {
    // Each group is the red, green and blue of one entry. Order 0 runs red fastest, then green;
    // order 1 runs blue fastest; order 2 runs red, then blue, then green. The unknown order 7
    // gives the same sequence as 0.
    struct Case {
        u32 order;
        const char* entries;
    } cases[] = {{0, "000 100 010 110 001 101 011 111"},
                 {1, "000 001 010 011 100 101 110 111"},
                 {2, "000 100 001 101 010 110 011 111"},
                 {7, "000 100 010 110 001 101 011 111"}};
    Engine engine;
    // Left without layers, so each entry is its own lattice position and the table shows the order
    // directly.
    Grading grading;
    for (const Case& c : cases) {
        Table t;
        t.p = VxGetCPURenderServices().RenderGradingOnCPU(&engine, grading.g, true, 2, nullptr, c.order, CVxString(), nullptr);
        ASSERT_NE(t.p, nullptr);
        std::string got;
        for (u32 i = 0; i < 8; ++i) {
            if (i) got += ' ';
            for (u32 k = 0; k < 3; ++k) got += char('0' + int(std::lround(t.p[i * 3 + k])));
        }
        EXPECT_EQ(got, c.entries) << c.order;
    }
}

TEST(GradingBake, IdentityMaskedOnlyAndGainGradings) {
    Engine engine;
    // Kind 0 has no layer, kind 1 only a masked one, kind 2 a plain gain. A lattice has no pixel
    // positions to look a mask up by, so the masked gain of 2 must be left out and kind 1 expects
    // the identity.
    for (int kind = 0; kind < 3; ++kind) {
        Grading grading;
        if (kind == 1) {
            CVxShaderParamStorage* masked = Gain(2, 2, 2);
            masked->SetMaskMode(1);
            grading.g->AddLayer(masked);
        } else if (kind == 2) {
            grading.g->AddLayer(Gain(0.5, 2, 0.25));
        }
        const f32 gain[3] = {kind == 2 ? 0.5f : 1.0f, kind == 2 ? 2.0f : 1.0f, kind == 2 ? 0.25f : 1.0f};
        Table t;
        t.p = VxRenderGradingOnCPU(&engine, grading.g, true, 9, nullptr, 0, CVxString(), nullptr);
        ASSERT_NE(t.p, nullptr) << kind;
        for (u32 b = 0; b < 9; ++b)
            for (u32 g = 0; g < 9; ++g)
                for (u32 r = 0; r < 9; ++r) {
                    // Three floats per entry, red fastest. For kind 2, (r, g, b) = (8, 4, 0) is
                    // entry 44 and holds (0.5, 1, 0). At g = 8 green reaches 2, so the bake must
                    // not clamp to 1.
                    const f32* e = t.p + 3 * (r + 9 * g + 81 * b);
                    ASSERT_NEAR(e[0], r / 8.0f * gain[0], 1e-6f) << kind;
                    ASSERT_NEAR(e[1], g / 8.0f * gain[1], 1e-6f) << kind;
                    ASSERT_NEAR(e[2], b / 8.0f * gain[2], 1e-6f) << kind;
                }
    }
}

TEST(GradingBake, OneDimensionalBakeOf1024MatchesTheReference) {
    Engine engine;
    Grading grading;
    grading.g->AddLayer(Gain(0.5, 0.75, 1.5));
    Table t;
    t.p = VxRenderGradingOnCPU(&engine, grading.g, false, 1024, nullptr, 0, CVxString(), nullptr);
    ASSERT_NE(t.p, nullptr);
    for (u32 i = 0; i < 1024; ++i) {
        // The step is 1/1023, not 1/1024, so the last entry stands for exactly 1. There blue comes
        // to 1.5, beyond the input range.
        const f32 v = f32(i * (1.0 / 1023.0));
        ASSERT_NEAR(t.p[i * 3 + 0], v * 0.5f, 1e-6f) << i;
        ASSERT_NEAR(t.p[i * 3 + 1], v * 0.75f, 1e-6f) << i;
        ASSERT_NEAR(t.p[i * 3 + 2], v * 1.5f, 1e-6f) << i;
    }
}

TEST(GradingBake, SizesOutsideTheLimitsAreRefused) {
    Engine engine;
    Grading grading;
    // Sizes next to the limits and far beyond them. A size of 1 has no step, as size - 1 is 0.
    // With 1 << 20 the cube has 2^60 entries, a count that wraps to 0 in 32 bits, so the limit
    // must be checked before any size is multiplied.
    struct Case {
        bool is3D;
        u32 size;
    } cases[] = {{true, 0}, {true, 1}, {false, 1}, {true, 257}, {true, 1u << 20}, {false, 65537}, {false, 0xFFFFFFFFu}};
    for (const Case& c : cases)
        EXPECT_EQ(VxRenderGradingOnCPU(&engine, grading.g, c.is3D, c.size, nullptr, 0, CVxString(), nullptr), nullptr) << c.size;
}

TEST(GradingBake, AMissingTextureFailsTheBakeAndTheCallerKeepsItsBuffer) {
    Engine engine;
    Grading grading;
    grading.g->AddLayer(MakeLayer("FxTexture", {{"gain.r", "2"}, {"Tex", "/no/such/lut.cube"}}));
    // Room for 2^3 entries of three floats, owned by the vector. If a failed bake freed it, the
    // second call would write to freed memory and the vector would free it again.
    std::vector<f32> mine(8 * 3, -1.0f);
    EXPECT_EQ(VxRenderGradingOnCPU(&engine, grading.g, true, 2, mine.data(), 0, CVxString(), nullptr), nullptr);
    // The same engine bakes again: the warning comes back with the compiled layer.
    EXPECT_EQ(VxRenderGradingOnCPU(&engine, grading.g, true, 2, mine.data(), 0, CVxString(), nullptr), nullptr);
}

TEST(GradingBake, ALUTAfterTheGradingIsAppliedFromTheList) {
    Engine engine;
    Grading grading;
    grading.g->AddLayer(Gain(0.5, 0.5, 0.5));
    CVx3DLUT lut;
    ASSERT_TRUE(lut.Allocate(2, true));
    for (u32 b = 0; b < 2; ++b)
        for (u32 g = 0; g < 2; ++g)
            for (u32 r = 0; r < 2; ++r) {
                // The entry at (r, g, b) holds (g, b, r). The rotation is not symmetric, so a
                // swapped axis or a LUT left out changes the result.
                f32* e = lut.GetEntry(r, g, b);
                e[0] = f32(g), e[1] = f32(b), e[2] = f32(r), e[3] = 1;  // rotate the channels
            }
    // The bake below finds the LUT in the list by this title, so the two texts must match.
    lut.SetTitle("rotate");
    std::vector<CVx3DLUT*> luts{&lut};
    Table t;
    t.p = VxRenderGradingOnCPU(&engine, grading.g, true, 3, nullptr, 0, "rotate", &luts);
    ASSERT_NE(t.p, nullptr);
    const f32* e = t.p + 3 * (2 + 3 * 1 + 9 * 0);  // (1, 0.5, 0) -> (0.5, 0.25, 0) -> (0.25, 0, 0.5)
    EXPECT_NEAR(e[0], 0.25f, 1e-5f);
    EXPECT_NEAR(e[1], 0.0f, 1e-5f);
    EXPECT_NEAR(e[2], 0.5f, 1e-5f);
}

TEST(GradingBake, TheLatticeRenderedDirectlyEqualsItsBakeApplied) {
    Engine engine;
    Grading grading;
    auto* primary = MakeLayer("QUORAN.Primary");
    primary->SetDouble("gainMid.X", 1.3, "1");
    primary->SetDouble("gammaLow.Y", 0.8, "1");
    primary->SetDouble("offsetHigh.Z", 0.05, "0");
    grading.g->AddLayer(primary);
    grading.g->AddLayer(Gain(0.9, 1.1, 1.0));
    Table t;
    t.p = VxRenderGradingOnCPU(&engine, grading.g, true, 33, nullptr, 0, CVxString(), nullptr);
    ASSERT_NE(t.p, nullptr);
    CVx3DLUT lut;
    ASSERT_TRUE(lut.Allocate(33, true));
    for (u32 b = 0; b < 33; ++b)
        for (u32 g = 0; g < 33; ++g)
            for (u32 r = 0; r < 33; ++r) {
                // Red fastest, then green, then blue, with 1089 = 33 * 33 entries per blue step.
                // The bake has three floats per entry and the LUT four, hence the added 1.
                const f32* s = t.p + 3 * (r + 33 * g + 1089 * b);
                f32* e = lut.GetEntry(r, g, b);
                e[0] = s[0], e[1] = s[1], e[2] = s[2], e[3] = 1;
            }
    // The lattice colours as a frame, through the grading directly.
    Rig rig(33, 33 * 33);
    // The rig gets copies, so the two gradings do not share layer objects.
    rig.grading->AddLayer(new CVxShaderParamStorage(*grading.g->GetLayer(0)));
    rig.grading->AddLayer(new CVxShaderParamStorage(*grading.g->GetLayer(1)));
    std::vector<f32> colours;
    for (u32 y = 0; y < 33 * 33; ++y)
        for (u32 x = 0; x < 33; ++x) {
            // The row carries two channels, y = 33 * blue + green: row 70 is green 4, blue 2. All
            // colours are exact lattice points, so interpolating in the LUT adds no error of its
            // own and the tolerance can stay small.
            const f32 p[4] = {x / 32.0f, (y % 33) / 32.0f, (y / 33) / 32.0f, 1.0f};
            rig.input->SetPixel(x, y, p);
            colours.insert(colours.end(), p, p + 4);
        }
    ASSERT_TRUE(rig.Render());
    // Works in place: colours holds the inputs before this call and the results to compare after
    // it.
    lut.Apply(colours.data(), colours.size() / 4);
    for (u32 y = 0; y < 33 * 33; ++y)
        for (u32 x = 0; x < 33; ++x) {
            const auto d = Px(*rig.output, x, y);
            const f32* a = colours.data() + 4 * (size_t(y) * 33 + x);
            for (u32 c = 0; c < 3; ++c) ASSERT_NEAR(d[c], a[c], 1e-5f) << x << "," << y << " channel " << c;
        }
}

TEST(GradingBake, TheTemplateGradingRendersThroughTheLibraryTemplates) {
    CVxGradingParamStorage* grading = CreateKvColorGrading(3);
    ASSERT_NE(grading, nullptr);
    EXPECT_EQ(grading->GetLayerCount(), 27u);
    bool set = false;
    for (u32 i = 0; i < grading->GetLayerCount(); ++i) {
        CVxShaderParamStorage* l = grading->GetLayerForWrite(i);
        if (!l->GetEffectName().StartsWith("BasicCorrection")) continue;
        l->SetDouble("Exposure", 1.0, "0");
        // The library template takes saturation in percent.
        l->SetDouble("Saturation", 120.0, "100");
        // Without this flag a template with no layer of that name would leave the loop silently,
        // with neither correction set.
        set = true;
    }
    ASSERT_TRUE(set);
    Rig rig;
    // The rig already has its own "*gradingfx", so this one needs another name and a program that
    // uses it; Rig::Render would render the other grading.
    grading->SetName("*gradingkv");
    rig.provider.SetGrading("*gradingkv", grading);
    CVxString program("in|*gradingkv");
    ASSERT_TRUE(rig.engine.bRender(program, &rig.provider, rig.size, rig.size, nullptr, rig.output.get(), nullptr, nullptr, false, 0, false,
                                   1.0, 2))
        << rig.engine.GetRenderError();
    EXPECT_EQ(rig.engine.GetTextureWarning(), 0u);
    // One stop up: the grey channel brightens, the colours move apart.
    const auto in = Px(*rig.input, 8, 4), out = Px(*rig.output, 8, 4);
    // The input pixel is (9/32, 5/16, 0.5), so the third channel must exceed 0.65. Red and green
    // start 1/32 apart and must end further apart.
    EXPECT_GT(out[2], in[2] * 1.3f);
    EXPECT_GT(std::fabs(out[0] - out[1]), std::fabs(in[0] - in[1]));
    grading->Release();
}
