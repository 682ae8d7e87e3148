// Running a grading's layers: group rules and mixes, no-op and empty
// layers, minimum pixel sizes, mask reuse, in-place work, colour samples
// and dropping operators of an invalidated effect.
#include <cmath>

#include "../masks/raster/RasterTestSupport.h"
#include "EffectTestSupport.h"

using namespace fxtest;

namespace {

// All three channels get the same factor, so measuring red alone in RedFactor is enough for these
// layers.
CVxShaderParamStorage* Gain(const char* g) { return MakeLayer("Gain", {{"gain.r", g}, {"gain.g", g}, {"gain.b", g}}); }

CVxShaderParamStorage* GroupEnd(f32 opacity, bool visible) {
    CVxShaderParamStorage* end = MakeLayer("__GroupEnd");
    end->SetOpacity(opacity);
    end->SetVisible(visible);
    return end;
}

// Red of the output over red of the input, at every pixel (NaN when they
// disagree from pixel to pixel).
f32 RedFactor(const Rig& rig) {
    // NaN also marks that no quotient has been stored yet. The input's red has to be non-zero for
    // the quotient to mean anything.
    f32 factor = NAN;
    for (u32 y = 0; y < rig.size[1]; ++y)
        for (u32 x = 0; x < rig.size[0]; ++x) {
            const f32 k = Px(*rig.output, x, y)[0] / Px(*rig.input, x, y)[0];
            if (std::isnan(factor)) factor = k;
            // Each pixel is compared with the first one, not with its neighbour, so a slow drift
            // across the frame shows up too. The NaN returned fails the callers' comparisons,
            // since it is near no number.
            if (std::fabs(k - factor) > 1e-5f) return NAN;
        }
    return factor;
}

}  // namespace

TEST(GradingRun, NoOpLayersLeaveTheOperandUnchanged) {
    Rig rig;
    rig.Add(MakeLayer("noop", {{"k", "1"}}));
    CVxShaderParamStorage* disabled = Gain("2");
    disabled->SetEnabled(false);
    rig.Add(disabled);
    CVxShaderParamStorage* hidden = Gain("2");
    hidden->SetVisible(false);
    rig.Add(hidden);
    ASSERT_TRUE(rig.Render());
    // A count of zero shows the three layers were dropped before running, not run with a neutral
    // result; the pass counter below confirms it. The output must still carry the input, hence the
    // factor of 1.
    EXPECT_EQ(rig.Operator()->GetLayerCount(), 0u);
    EXPECT_FLOAT_EQ(RedFactor(rig), 1.0f);
    EXPECT_EQ(rig.engine.GetPassCounter(), 0u);
}

TEST(GradingRun, GroupEndsRunUnmixedSkipOrMixWithTheGroupsStart) {
    struct Case {
        f32 opacity;
        bool visible;
        f32 factor;
        u32 layers;
    } cases[] = {{1.0f, true, 2.0f, 1},  {0.9995f, true, 2.0f, 1}, {0.0f, true, 1.0f, 0},
                 {0.5f, false, 1.0f, 0}, {0.5f, true, 1.5f, 3},    {0.25f, true, 1.25f, 3}};
    // Full opacity leaves only the gain (1 layer), zero opacity or a hidden end leaves nothing,
    // and anything between keeps begin, gain and end (3 layers). The mix is 1 + opacity * (2 - 1),
    // so 0.25 gives 1.25. Mixing at 0.9995 would give 1.9995, outside the tolerance, so that row
    // proves it is treated as fully opaque.
    for (const Case& c : cases) {
        Rig rig;
        rig.Add(MakeLayer("__GroupBegin"));
        rig.Add(Gain("2"));
        rig.Add(GroupEnd(c.opacity, c.visible));
        ASSERT_TRUE(rig.Render()) << c.opacity;
        EXPECT_EQ(rig.Operator()->GetLayerCount(), c.layers) << c.opacity;
        EXPECT_NEAR(RedFactor(rig), c.factor, 1e-5f) << c.opacity << " " << c.visible;
    }
}

// The mix goes back to the picture at the group's begin, here already tripled. Mixing with the
// untouched input would give 1 + (6 - 1) / 2 = 3.5 instead.
TEST(GradingRun, AGroupAfterALayerMixesWithThatLayersResult) {
    Rig rig;
    rig.Add(Gain("3"));
    rig.Add(MakeLayer("__GroupBegin"));
    rig.Add(Gain("2"));
    rig.Add(GroupEnd(0.5f, true));
    ASSERT_TRUE(rig.Render());
    EXPECT_NEAR(RedFactor(rig), 4.5f, 1e-5f);  // 3 + (6 - 3) / 2
}

TEST(GradingRun, EmptyGroupsVanishAndAnEndWithoutBeginFails) {
    Rig empty;
    empty.Add(MakeLayer("__GroupBegin"));
    // Half opacity would call for a mix if the group held a layer; with nothing inside, begin and
    // end both go and the render succeeds.
    empty.Add(GroupEnd(0.5f, true));
    ASSERT_TRUE(empty.Render());
    EXPECT_EQ(empty.Operator()->GetLayerCount(), 0u);

    Rig orphan;
    orphan.Add(Gain("2"));
    // At half opacity the end needs a group start to mix with. Without one the whole render fails,
    // rather than the end being ignored.
    orphan.Add(GroupEnd(0.5f, true));
    EXPECT_FALSE(orphan.Render());
    EXPECT_EQ(orphan.engine.GetRenderError(), IVxCompositingEngine::kQueuedOperatorFailed);

    // A group left open keeps its begin and runs its layers.
    Rig open;
    open.Add(MakeLayer("__GroupBegin"));
    open.Add(Gain("2"));
    ASSERT_TRUE(open.Render());
    EXPECT_NEAR(RedFactor(open), 2.0f, 1e-5f);
}

TEST(GradingRun, ALayerRunsOnlyFromItsMinimumPixelSize) {
    // The layer is skipped at pixel size 1 and runs from 2. A size a rounding error below 2 still
    // counts as 2, and NaN counts as too small. The f64 cast keeps the four pairs of one type,
    // which the braced list needs, because NAN itself is a float.
    for (const auto& [pixel, factor] :
         {std::pair{1.0, 1.0f}, std::pair{1.9999999999, 2.0f}, std::pair{2.0, 2.0f}, std::pair{f64(NAN), 1.0f}}) {
        Rig rig;
        rig.Add(MakeLayer("FxScript", {{"gain.r", "2"}}));
        ASSERT_TRUE(rig.Render(pixel)) << pixel;
        EXPECT_NEAR(RedFactor(rig), factor, 1e-5f) << pixel;
    }
}

TEST(GradingRun, TwoLayersOfOneMaskRasteriseItOnce) {
    Rig rig;
    rastertest::MaskPtr mask = rastertest::NewMask();
    rastertest::Rectangle(rastertest::AddContour(*mask), 2, 1, 10, 6, 0);
    mask->m_sObjectName = "*mask7";
    // Both layers point at the same mask object, which is what lets the second one reuse the first
    // one's raster.
    for (const char* g : {"2", "3"}) {
        CVxShaderParamStorage* l = Gain(g);
        l->SetShadingMask(mask.get());
        l->SetVectorMask(1);
        rig.Add(l);
    }
    ASSERT_TRUE(rig.Render());
    EXPECT_EQ(rig.engine.GetMaskFetches(), 1u);
    EXPECT_EQ(rig.engine.GetMaskRasterCount(), 1u);
    // Inside the rectangle both gains apply, outside neither.
    EXPECT_NEAR(Px(*rig.output, 5, 3)[0], Px(*rig.input, 5, 3)[0] * 6.0f, 1e-4f);
    EXPECT_NEAR(Px(*rig.output, 14, 7)[0], Px(*rig.input, 14, 7)[0], 1e-4f);
}

TEST(GradingRun, AnOwnedUnsharedOperandIsGradedInPlace) {
    Rig rig;
    rig.Add(Gain("2"));
    // This render is only here to build the operator, which is then applied by hand to an operand
    // list.
    ASSERT_TRUE(rig.Render());
    Engine::COperator* op = rig.Operator();
    auto* frame = Frame(16, 8).release();
    Engine::COperandList list;
    list.emplace_back(new Engine::COperand(&rig.engine, frame, false));
    ASSERT_TRUE(op->bApply(0.0, 1.0, list));
    ASSERT_EQ(list.size(), 1u);
    // The same frame pointer after the call means the gain wrote over its own input. The expected
    // value relies on Frame giving the same pixels as the rig's input.
    EXPECT_EQ(list.back().GetOperand()->GetFrameBuffer(), frame);
    EXPECT_NEAR(Px(*frame, 3, 3)[0], Px(*rig.input, 3, 3)[0] * 2.0f, 1e-5f);

    // A shared operand gets a new one.
    Engine::COperandInstance second(list.back());
    // The second instance is still alive here, so writing in place would change pixels that it
    // also sees. The old frame must stay at twice the input; a second gain in place would have
    // made it four times.
    ASSERT_TRUE(op->bApply(0.0, 1.0, list));
    EXPECT_NE(list.back().GetOperand()->GetFrameBuffer(), frame);
    EXPECT_NEAR(Px(*frame, 3, 3)[0], Px(*rig.input, 3, 3)[0] * 2.0f, 1e-5f);
}

TEST(GradingRun, ColourSamplesAreTakenAfterTheSampleLayerIndex) {
    // The index acts as a number of layers: 1 samples after the first gain (2), 2 after both (2 *
    // 3 = 6). Index 0 behaves like 1, and one past the end, such as 9, gives the final result.
    for (const auto& [index, factor] : {std::pair{0u, 2.0f}, std::pair{1u, 2.0f}, std::pair{2u, 6.0f}, std::pair{9u, 6.0f}}) {
        Rig rig;
        rig.Add(Gain("2"));
        rig.Add(Gain("3"));
        rig.engine.SetSampledGrading(rig.grading, index);
        // The sample is queued before the render that fills it and taken afterwards. Position 0.5,
        // 0.5 falls on pixel (8, 4) of a 16 by 8 frame.
        rig.engine.QueueColorSample(0.5, 0.5, "s");
        ASSERT_TRUE(rig.Render());
        f32 c[4];
        CVxString id;
        ASSERT_TRUE(rig.engine.TakeColorSample(c, id)) << index;
        EXPECT_NEAR(c[0], Px(*rig.input, 8, 4)[0] * factor, 1e-5f) << index;
    }
}

TEST(GradingRun, InvalidatingAnEffectDropsItsOperatorsAndKeepsTheBuiltIns) {
    // An effect name matches in any of these cases and with a trailing slash or backslash.
    for (const char* name : {"gain", "GAIN/", "Gain\\"}) {
        Rig rig;
        rig.Add(Gain("2"));
        ASSERT_TRUE(rig.Render());
        ASSERT_TRUE(rig.engine.HasOperator("*gradingfx"));
        // A mere prefix of the name must not match, so the operator survives this call.
        rig.engine.InvalidateEffect("Gai");
        EXPECT_TRUE(rig.engine.HasOperator("*gradingfx"));
        rig.engine.InvalidateEffect(name);
        EXPECT_FALSE(rig.engine.HasOperator("*gradingfx")) << name;
        EXPECT_TRUE(rig.engine.HasOperator("*over"));
        // The next render compiles the grading again.
        ASSERT_TRUE(rig.Render());
        EXPECT_NEAR(RedFactor(rig), 2.0f, 1e-5f);
    }
}
