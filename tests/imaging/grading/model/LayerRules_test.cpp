/*
 * Checks the rules that decide whether a layer or a whole grading changes the picture, whether it
 * can be baked to a LUT, which Primary ranges it touches, and how gray-out and HLS defaults are
 * put right. The tests build layers from an effect name and values that carry their own default
 * text, then ask the free rule functions. IsAtDefaults judges the values of a single layer, IsNoOp
 * also weighs its visibility and its neighbours in the grading, and IsGradingNoOp judges the whole
 * stack.
 */
#include <gtest/gtest.h>

#include <memory>

#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxLayerRules.h"

using namespace Tintora;

namespace {

// Returns a heap layer with just its effect name set. The callers hand it to AddLayer or
// InsertLayer and do not free it, so a layer made here must end up in a grading.
CVxShaderParamStorage* NewLayer(const char* effect) {
    auto* l = new CVxShaderParamStorage;
    l->SetEffectName(effect);
    return l;
}

TEST(LayerRules, StandardKinds) {
    // Case does not matter: asc-combined and wheels match as well.
    for (const char* e : {"ASC-Combined", "asc-combined", "BasicCorrection", "basiccorrection3", "GaussianBlur(Range)", "Linearize",
                          "SecondaryLayer", "wheels"})
        EXPECT_TRUE(IsStandardKind(e)) << e;
    // A match must cover the whole name. Basic is the start of BasicCorrection and still does not
    // count.
    for (const char* e : {"LUT", "ColorCurves", "HighlightRecovery", "Basic", "", "PrimaryX"}) EXPECT_FALSE(IsStandardKind(e)) << e;
}

TEST(LayerRules, AtDefaultsPerEffectKind) {
    // One value to store: as a string when text is set, otherwise as number. The default text in
    // def decides whether the value counts as changed.
    struct SValue {
        const char* name;
        const char* text;  // null: the number
        double number;
        const char* def;
    };
    // Numbers are compared with a tolerance, so Gain 1 + 1e-10 still equals its default 1. A
    // default text with a leading N makes the value neutral: Hue 180 against N0 is no change.
    // Curves are judged by their shape, written as value@position: PrimaryRGBCurvesRed from 0@0 to
    // 1@1 is the unchanged line, while ending at 0.9@1 is a change. The neutral shape depends on
    // the curve: flat at 1 is a default for HueHueCurve but not for LumSatCurve.
    struct SCase {
        const char* effect;
        std::vector<SValue> values;
        bool ignoreGrayOut;
        bool atDefaults;
    } cases[] = {
        {"Primary", {{"Gain", nullptr, 1.0, "1"}, {"GrayOut", nullptr, 1.0, "0"}}, true, true},
        {"Primary", {{"Gain", nullptr, 1.0, "1"}, {"GrayOut", nullptr, 1.0, "0"}}, false, false},
        {"Primary", {{"Gain", nullptr, 1.0 + 1e-10, "1"}, {"TabIndex", "3", 0, ""}}, false, true},
        {"Primary", {{"Hue", nullptr, 180.0, "N0"}}, false, true},
        {"Secondary", {{"NeutralGray", "1", 0, ""}}, true, true},
        {"Secondary", {{"NeutralGray", "1", 0, ""}}, false, false},
        {"Primary", {{"Mode", "Soft", 0, "soft"}}, false, true},
        {"Wheels", {{"Lift", nullptr, 0.0, ""}}, false, false},  // no default text: always a change
        {"Wheels", {{"_internal", "x", 0, ""}, {"Lift", nullptr, 0.0, "0"}}, false, true},
        {"Wheels", {{"Lift", nullptr, 0.5, "0"}}, false, false},
        {"fxBloom", {}, false, false},  // no rule of its own
        {"LUT", {}, false, true},
        {"LUT", {{"LUT", "", 0, ""}}, false, true},
        {"LUT", {{"LUT", "film.cube", 0, ""}}, false, false},
        {"QUORAN.ColorSpace", {{"LUT", "*", 0, ""}, {"Exposure", nullptr, 0.0, "0"}}, false, true},
        {"QUORAN.ColorSpace", {{"InputLUT", "a.cube", 0, ""}}, false, false},
        {"ColorCurves", {{"HueHueCurve", "2:1@0;1@1", 0, ""}}, false, true},
        {"ColorCurves", {{"LumSatCurve", "2:1@0;1@1", 0, ""}}, false, false},
        {"ColorCurves", {{"SatSatCurve", "2:0@0;0@1", 0, ""}, {"HueSatCurve", "", 0, ""}}, false, true},
        {"RGBCurves", {{"PrimaryRGBCurvesRed", "2:0@0;1@1", 0, ""}}, false, true},
        {"RGBCurves", {{"PrimaryRGBCurvesRed", "2:0@0;0.9@1", 0, ""}}, false, false},
        {"ToneCurves", {{"ToneCurvesLuma", "2:0@0;1@1", 0, ""}}, false, true},
        {"ToneCurves", {{"ToneCurvesBlue", "2:0@0;1@0.5", 0, ""}}, false, false},
    };
    for (const SCase& c : cases) {
        // A fresh layer outside any grading, so the answer rests on the effect name and the values
        // of this row alone.
        CVxShaderParamStorage l;
        l.SetEffectName(c.effect);
        for (const SValue& v : c.values) {
            if (v.text)
                l.SetString(v.name, v.text, v.def);
            else
                l.SetDouble(v.name, v.number, v.def);
        }
        EXPECT_EQ(IsAtDefaults(l, c.ignoreGrayOut), c.atDefaults)
            << c.effect << " " << (c.values.empty() ? "" : c.values[0].name) << " ignore " << c.ignoreGrayOut;
    }
}

// Linearize and HighlightRecovery with nothing effective between them undo
// each other; a visible, changed layer between them makes both count.
TEST(LayerRules, LinearisingPairIsANoOpOnlyWithNothingBetween) {
    // Puts Linearize, Wheels and HighlightRecovery at indexes 0, 1 and 2. The outer two have Gamma
    // 2.4 against default 1.0 and Wheels has Lift 0.2 against 0, so none is at its defaults, and
    // the flag alone decides whether something effective lies between the pair.
    auto build = [](bool wheelsVisible) {
        auto* g = new CVxGradingParamStorage;
        CVxShaderParamStorage* lin = NewLayer("Linearize");
        lin->SetDouble("Gamma", 2.4, "1.0");
        g->AddLayer(lin);
        CVxShaderParamStorage* wheels = NewLayer("Wheels");
        wheels->SetDouble("Lift", 0.2, "0");
        wheels->SetVisible(wheelsVisible);
        g->AddLayer(wheels);
        CVxShaderParamStorage* rec = NewLayer("HighlightRecovery");
        rec->SetDouble("Gamma", 2.4, "1.0");
        g->AddLayer(rec);
        return std::unique_ptr<CVxGradingParamStorage>(g);
    };
    auto hidden = build(false);
    EXPECT_TRUE(IsNoOp(*hidden->GetLayer(0), false));
    EXPECT_TRUE(IsNoOp(*hidden->GetLayer(2), false));
    EXPECT_TRUE(IsGradingNoOp(*hidden, false));
    auto shown = build(true);
    EXPECT_FALSE(IsNoOp(*shown->GetLayer(0), false));
    EXPECT_FALSE(IsNoOp(*shown->GetLayer(2), false));
    EXPECT_FALSE(IsGradingNoOp(*shown, false));

    // Alone, a linearising layer changes the picture; a free one cannot look.
    auto alone = build(false);
    // Takes away HighlightRecovery. Linearize then has no partner, and the hidden Wheels that
    // remains cannot cancel it.
    alone->RemoveLayer(2);
    EXPECT_FALSE(IsNoOp(*alone->GetLayer(0), false));
    CVxShaderParamStorage free;
    free.SetEffectName("Linearize");
    free.SetDouble("Gamma", 2.4, "1.0");
    EXPECT_FALSE(IsNoOp(free, false));

    // A partner inside a hidden group does not count.
    auto grouped = build(false);
    // HighlightRecovery moves from index 2 to 3, and the __GroupEnd added below closes the group
    // behind it. The hidden flag sits on that end layer and covers the whole group, so Linearize
    // loses its partner.
    grouped->InsertLayer(2, NewLayer("__GroupBegin"));
    CVxShaderParamStorage* end = NewLayer("__GroupEnd");
    end->SetVisible(false);
    grouped->AddLayer(end);
    EXPECT_FALSE(IsNoOp(*grouped->GetLayer(0), false));
}

TEST(LayerRules, SkippedLayers) {
    CVxShaderParamStorage l;
    EXPECT_TRUE(IsNoOp(l, false));  // no effect
    l.SetEffectName("Wheels");
    l.SetDouble("Lift", 0.5, "0");
    EXPECT_FALSE(IsNoOp(l, false));
    // Each switch is turned back on before the next one is tried, so every no-op answer from here
    // has a single cause.
    l.SetVisible(false);
    EXPECT_TRUE(IsNoOp(l, false));
    l.SetVisible(true);
    l.SetEnabled(false);
    EXPECT_TRUE(IsNoOp(l, false));
    l.SetEnabled(true);
    // Lift 0.5 is still stored, so the effect name alone makes this layer a no-op.
    l.SetEffectName("NoOp");
    EXPECT_TRUE(IsNoOp(l, false));
}

TEST(LayerRules, LayersInAHiddenGroupMakeANoOpGrading) {
    CVxGradingParamStorage g;
    // A grading without layers counts as a no-op.
    EXPECT_TRUE(IsGradingNoOp(g, false));
    g.AddLayer(NewLayer("__GroupBegin"));
    CVxShaderParamStorage* w = NewLayer("Wheels");
    w->SetDouble("Lift", 0.5, "0");
    g.AddLayer(w);
    g.AddLayer(NewLayer("fxBloom"));
    CVxShaderParamStorage* end = NewLayer("__GroupEnd");
    g.AddLayer(end);
    EXPECT_FALSE(IsGradingNoOp(g, false));
    // Index 3 is the __GroupEnd. Wheels and fxBloom keep their own visible flags, yet hiding the
    // end layer takes both out of the result.
    g.SetLayerVisible(3, false);
    EXPECT_TRUE(IsGradingNoOp(g, false));
    g.AddLayer(NewLayer("fxBloom"));  // outside the group
    EXPECT_FALSE(IsGradingNoOp(g, false));
}

TEST(LayerRules, BakingToALUT) {
    u32 count = 0;
    // The count comes back through the argument, and the array stays with the function: nothing
    // here frees it.
    const u32* keys = GetUnbakeableEffectKeys(count);
    ASSERT_EQ(count, 20u);
    const char* named[] = {"Secondary",     "GaussianBlur",    "GaussianBlur(Range)", "Sharpen",  "Soften",    "fxDegrain",      "fxBloom",
                           "fxCopperplate", "fxCrayonDrawing", "fxDay2Nite",          "fxEmboss", "fxOutline", "fxSobelOperator"};
    // Order matters for these first 13 keys: entry i must be the hash of named[i]. The other seven
    // are covered just by the count of 20.
    for (u32 i = 0; i < 13; ++i) EXPECT_EQ(keys[i], CVxString(named[i]).GetCRC32(true)) << named[i];

    CVxGradingParamStorage g;
    EXPECT_TRUE(CanBakeToLUT(g));
    g.AddLayer(NewLayer("Primary"));
    g.AddLayer(NewLayer("LUT"));
    EXPECT_TRUE(CanBakeToLUT(g));
    // The lower-case spelling must still hit the key of GaussianBlur(Range).
    g.AddLayer(NewLayer("gaussianblur(range)"));
    EXPECT_FALSE(CanBakeToLUT(g));
    EXPECT_FALSE(HasToAlphaLayer(g));
    g.AddLayer(NewLayer("LumaToAlpha"));
    EXPECT_TRUE(HasToAlphaLayer(g));
}

TEST(LayerRules, GrayOut) {
    CVxGradingParamStorage g;
    CVxShaderParamStorage* l = NewLayer("Primary");
    l->SetDouble("GrayOut", 1.0, "0");
    g.AddLayer(l);
    // Taken before the change so that the grayed-out layer can still be inspected afterwards.
    CVxUndoData* snap = g.GetUndoData();
    EXPECT_TRUE(HasGrayOutLayer(g));
    ClearGrayOut(g);
    EXPECT_FALSE(HasGrayOutLayer(g));
    // Clearing writes the value back to 0 and keeps the entry instead of removing it.
    EXPECT_STREQ(g.GetLayer(0)->FindValue("GrayOut")->GetStoredText().GetText(), "0");
    // The layer in the snapshot still has GrayOut 1. ClearGrayOut therefore has to give the
    // grading its own copy of the layer before writing, or undo would lose the old state.
    EXPECT_TRUE(IsGrayOut(*static_cast<CVxGradingParamStorage::CData*>(snap)->m_Layers.GetAt(0)));
    snap->Release();
}

TEST(LayerRules, PrimaryRanges) {
    // The range comes from the name: gammaLow is low, gainHigh.x is high despite its component
    // suffix, and for an LMH name the component decides, y for mid and z for high. Contrast has no
    // range part and counts as global. GrayOutLow ends in Low but is no correction, so it sets no
    // flag.
    struct SCase {
        const char* name;
        bool global, low, mid, high;
    } cases[] = {
        {"gammaLow", false, true, false, false},
        {"postSaturationLMH.y", false, false, true, false},
        {"postSaturationLMH.z", false, false, false, true},
        {"Contrast", true, false, false, false},
        {"gainHigh.x", false, false, false, true},
        {"GrayOutLow", false, false, false, false},
        {"Unknown", false, false, false, false},
    };
    for (const SCase& c : cases) {
        CVxShaderParamStorage l;
        l.SetEffectName("Primary");
        l.SetDouble("Gain", 1, "1");   // unchanged: ignored
        l.SetDouble("Hue", 20, "N0");  // neutral: ignored
        // The one real change in the layer, 2 against default 1, so any flag that comes on is due
        // to this name.
        l.SetDouble(c.name, 2.0, "1");
        const SVxPrimaryRanges r = GetPrimaryRanges(l);
        EXPECT_EQ(r.bGlobal, c.global) << c.name;
        EXPECT_EQ(r.bLow, c.low) << c.name;
        EXPECT_EQ(r.bMid, c.mid) << c.name;
        EXPECT_EQ(r.bHigh, c.high) << c.name;
    }
    // The same Contrast change sets bGlobal on a Primary layer; another effect reports no range.
    CVxShaderParamStorage wheels;
    wheels.SetEffectName("Wheels");
    wheels.SetDouble("Contrast", 2.0, "1");
    EXPECT_FALSE(GetPrimaryRanges(wheels).bGlobal);
}

TEST(LayerRules, RepairHLSDefaults) {
    CVxShaderParamStorage l;
    // A single RangeHLS2 component marks range 2 as used, which is enough to create all three
    // MiddleHLS2 values. Tolerances go by component: only X has a range, so only X gets one.
    l.SetDouble("RangeHLS2.X", 0.3, "");
    l.SetDouble("ToleranceHLS3.Y", 0.7, "0.5");  // range 3 unused: left alone
    RepairHLSDefaults(l);
    const char* middles[3][2] = {{"MiddleHLS2.X", "N180.0"}, {"MiddleHLS2.Y", "N0.5"}, {"MiddleHLS2.Z", "N0.5"}};
    for (auto& m : middles) {
        const CVxValue* v = l.FindValue(m[0]);
        ASSERT_NE(v, nullptr) << m[0];
        // The fallback of -1 differs from the expected 0, so a value that cannot be read would not
        // pass.
        EXPECT_EQ(v->GetDouble(-1), 0.0);
        EXPECT_STREQ(v->GetDefaultText().GetText(), m[1]);
    }
    ASSERT_NE(l.FindValue("ToleranceHLS2.X"), nullptr);
    EXPECT_EQ(l.FindValue("ToleranceHLS2.X")->GetDouble(0), 15.0);
    EXPECT_STREQ(l.FindValue("ToleranceHLS2.X")->GetDefaultText().GetText(), "N0.0");
    EXPECT_EQ(l.FindValue("ToleranceHLS2.Y"), nullptr);
    EXPECT_EQ(l.FindValue("ToleranceHLS2.Z"), nullptr);
    EXPECT_STREQ(l.FindValue("ToleranceHLS3.Y")->GetDefaultText().GetText(), "0.5");

    // An existing tolerance of an unused component is zeroed and neutral.
    l.SetDouble("ToleranceHLS2.Y", 0.4, "1");
    // RangeHLS2.Y does not exist, so the repair overwrites the 0.4 with 0 and the default text 1
    // with N0.0.
    RepairHLSDefaults(l);
    EXPECT_EQ(l.FindValue("ToleranceHLS2.Y")->GetDouble(-1), 0.0);
    EXPECT_STREQ(l.FindValue("ToleranceHLS2.Y")->GetDefaultText().GetText(), "N0.0");
    // N0.0 does not read as a number, so the value has no default number.
    EXPECT_FALSE(l.FindValue("ToleranceHLS2.Y")->IsDefaultDouble());
}

}  // namespace
