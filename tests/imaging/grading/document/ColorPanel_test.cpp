/*
 * Pins the 75 colour panel parameters of a CGrading, ids 0 to 74, against a fixed table, then
 * drives them through the typed getters and setters. A parameter id is resolved to a layer index
 * inside a 27-layer group that stands at the front of a keyframe, so most tests write by id and
 * then look at the layer itself. Ids 14 and 15 give the begin and end markers of the look, and the
 * tests on intensity measure what lies between them. Tests that edit a keyframe's layers directly
 * announce it with InvalidateParameterLayout or refresh with UpdateParameterLayout before they ask
 * for indices again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "imaging/grading/curves/VxAnimation.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/storage/VxPropertyList.h"

using namespace Tintora;
using namespace Tintora::doctest;

namespace {

// One row per parameter id, and the row's position is the id, so inserting or reordering rows
// shifts the expectations of all later ids. The numbers run min, softMin, softMax, max, def, which
// is not the order GetParameterRange hands them out in. For example id 55, Blur, has a soft range
// of 0 to 30 inside a hard range of 0 to 1000, with default 0.
struct SRow {
    const char* name;
    u32 kind;
    f64 min, softMin, softMax, max, def;
    // The layer that holds the value on a fresh group: its effect name, or
    // the custom name of the group end marker.
    const char* layer;
};

// The colour panel's table as hosts know it.
const SRow kGolden[CGrading::kParameterCount] = {
    {"__Visible", 0, 0, 0, 0, 0, 0, "BasicCorrection3"},
    {"LUT", 12, 0, 0, 0, 0, 0, "LUT"},
    {"Temp", 1, -300, -100, 100, 300, 0, "BasicCorrection3"},
    {"Tint", 1, -300, -100, 100, 300, 0, "BasicCorrection3"},
    {"Exposure", 1, -7, -5, 5, 7, 0, "BasicCorrection3"},
    {"DiffWhite", 1, 100, 100, 1000, 1000, 100, "BasicCorrection3"},
    {"Contrast", 1, -150, -100, 100, 150, 0, "BasicCorrection3"},
    {"Highlights", 1, -150, -100, 100, 150, 0, "BasicCorrection3"},
    {"Shadows", 1, -150, -100, 100, 150, 0, "BasicCorrection3"},
    {"Whites", 1, -150, -100, 100, 150, 0, "BasicCorrection3"},
    {"Blacks", 1, -150, -100, 100, 150, 0, "BasicCorrection3"},
    {"Specular", 1, -150, -100, 100, 150, 0, "BasicCorrection3"},
    {"Saturation", 1, 0, 0, 200, 300, 100, "BasicCorrection3"},
    {"__Visible", 0, 0, 0, 0, 0, 0, "end Look"},
    {"__Preset", 12, 0, 0, 0, 0, 0, "__GroupBegin"},
    {"__Intensity", 1, 0, 0, 200, 200, 100, "end Preset"},
    {"Fade", 1, 0, 0, 100, 150, 0, "LookAdjustments"},
    {"Vibrance", 1, -100, -100, 100, 100, 0, "LookAdjustments"},
    {"Saturation", 1, 0, 0, 200, 300, 100, "LookAdjustments"},
    {"HighlightTint", 4, 0, 0, 0, 0, 0, "LookAdjustments"},
    {"ShadowTint", 4, 0, 0, 0, 0, 0, "LookAdjustments"},
    {"LoHiSplit", 1, -150, -100, 100, 150, 0, "LookAdjustments"},
    {"Sharpness", 1, -100, -100, 100, 100, 0, "Sharpness"},
    {"__Visible", 0, 0, 0, 0, 0, 0, "end Curves"},
    {"__Visible", 0, 0, 0, 0, 0, 0, "ToneCurves"},
    {"Range", 1, 100, 100, 10000, 10000, 100, "ToneCurves"},
    {"ToneCurvesLuma", 6, 0, 0, 0, 0, 0, "ToneCurves"},
    {"ToneCurvesRed", 6, 0, 0, 0, 0, 0, "ToneCurves"},
    {"ToneCurvesGreen", 6, 0, 0, 0, 0, 0, "ToneCurves"},
    {"ToneCurvesBlue", 6, 0, 0, 0, 0, 0, "ToneCurves"},
    {"HueSatEnabled", 0, 0, 0, 0, 0, 0, "ColorCurves"},
    {"HueSatCurve", 7, 0, 0, 0, 0, 0, "ColorCurves"},
    {"HueHueEnabled", 0, 0, 0, 0, 0, 0, "ColorCurves"},
    {"HueHueCurve", 8, 0, 0, 0, 0, 0, "ColorCurves"},
    {"HueLumEnabled", 0, 0, 0, 0, 0, 0, "ColorCurves"},
    {"HueLumCurve", 9, 0, 0, 0, 0, 0, "ColorCurves"},
    {"LumSatEnabled", 0, 0, 0, 0, 0, 0, "ColorCurves"},
    {"LumSatCurve", 10, 0, 0, 0, 0, 0, "ColorCurves"},
    {"SatSatEnabled", 0, 0, 0, 0, 0, 0, "ColorCurves"},
    {"SatSatCurve", 11, 0, 0, 0, 0, 0, "ColorCurves"},
    {"__Visible", 0, 0, 0, 0, 0, 0, "end Wheels"},
    {"DiffWhite", 1, 100, 100, 1000, 1000, 100, "Wheels"},
    {"Shadows", 3, 0, 0, 0, 0, 0, "Wheels"},
    {"Midtones", 3, 0, 0, 0, 0, 0, "Wheels"},
    {"Highlights", 3, 0, 0, 0, 0, 0, "Wheels"},
    {"Specular", 3, 0, 0, 0, 0, 0, "Wheels"},
    {"__Visible", 0, 0, 0, 0, 0, 0, "end Secondaries"},
    {"enableHLS.x", 0, 0, 0, 0, 0, 0, "SecondaryLayer"},
    {"enableHLS.y", 0, 0, 0, 0, 0, 0, "SecondaryLayer"},
    {"enableHLS.z", 0, 0, 0, 0, 0, 0, "SecondaryLayer"},
    {"invert.x", 0, 0, 0, 0, 0, 0, "SecondaryLayer"},
    {"middleHLS", 5, 0, 0, 0, 0, 0, "SecondaryLayer"},
    {"rangeHLS", 5, 0, 0, 0, 0, 0, "SecondaryLayer"},
    {"toleranceHLS", 5, 0, 0, 0, 0, 0, "SecondaryLayer"},
    {"Denoise", 1, 0, 0, 100, 100, 0, "SecondaryLayer"},
    {"Blur", 1, 0, 0, 30, 1000, 0, "SecondaryLayer"},
    {"ShowKey", 1, 0, 0, 3, 3, 0, "SecondaryLayer"},
    // Neutral 0, outside its own range: as hosts have always read it.
    {"DiffWhite", 1, 100, 100, 1000, 1000, 0, "SecondaryLayer"},
    {"Shadows", 3, 0, 0, 0, 0, 0, "SecondaryLayer"},
    {"Midtones", 3, 0, 0, 0, 0, 0, "SecondaryLayer"},
    {"Highlights", 3, 0, 0, 0, 0, 0, "SecondaryLayer"},
    {"Specular", 3, 0, 0, 0, 0, 0, "SecondaryLayer"},
    {"Temp", 1, -300, -100, 100, 300, 0, "SecondaryLayer"},
    {"Tint", 1, -300, -100, 100, 300, 0, "SecondaryLayer"},
    {"Contrast", 1, -150, -100, 100, 150, 0, "SecondaryLayer"},
    {"Sharpness", 1, -100, -100, 100, 100, 0, "SecondaryLayer"},
    {"Saturation", 1, 0, 0, 200, 300, 100, "SecondaryLayer"},
    {"__Visible", 0, 0, 0, 0, 0, 0, "Vignette"},
    {"Vignette", 1, -5, -3, 3, 5, 0, "Vignette"},
    {"__Midpoint", 1, 0, 0, 100, 100, 50, "Vignette"},
    {"__Roundness", 1, -100, -100, 100, 100, 0, "Vignette"},
    {"__Feather", 1, 0, 0, 100, 100, 50, "Vignette"},
    {"Desaturation", 0, 0, 0, 0, 0, 0, "HighlightRecovery"},
    {"__CustomOn", 0, 0, 0, 0, 0, 0, "__GroupBegin"},
    {"", 0, 0, 0, 0, 0, 0, "after"},
};

// Turns a layer index into the text used in the table's last column. The bound is tested first
// because GetLayer is dereferenced right after; with the 27 layers of a fresh group, index 27
// gives "after". End markers are told apart by their custom name, so the one that closes Curves
// reads "end Curves".
std::string LayerLabel(const CVxGradingParamStorage& k, u32 index) {
    if (index >= k.GetLayerCount()) return "after";
    const CVxShaderParamStorage& l = *k.GetLayer(index);
    if (CVxGradingParamStorage::IsGroupEnd(l)) return std::string("end ") + l.GetCustomName().GetText();
    return l.GetEffectName().GetText();
}

// A document whose first keyframe holds the fresh group.
DocPtr Fresh() {
    // EnsureColorGroup is what puts the group in; without it the parameter ids have no layer to
    // resolve to and GetParameterLayer answers kNoLayer.
    DocPtr g(CGrading::Create(3));
    g->EnsureColorGroup();
    return g;
}

// Hands out the live keyframe and not a copy, so a write through the reference changes the
// document, and the document must outlive the reference.
CVxGradingParamStorage& First(CGrading& g) { return *g.GetAnimation()->GetKeyframe(0); }

TEST(ColorPanel, TheParameterTableIsGolden) {
    DocPtr g = Fresh();
    // The loop index serves as both parameter id and row number, and it is streamed into each
    // expectation so that a failure names the id.
    for (u32 id = 0; id < CGrading::kParameterCount; ++id) {
        const SRow& row = kGolden[id];
        EXPECT_STREQ(CGrading::GetParameterName(id).GetText(), row.name) << id;
        EXPECT_EQ(CGrading::GetParameterKind(id), row.kind) << id;
        f64 r[5];
        // The outs come as min, soft min, default, soft max, max. The default sits in the middle,
        // which is why r[2] is held against def and r[3] against softMax.
        CGrading::GetParameterRange(id, &r[0], &r[1], &r[2], &r[3], &r[4]);
        EXPECT_EQ(r[0], row.min) << id;
        EXPECT_EQ(r[1], row.softMin) << id;
        EXPECT_EQ(r[2], row.def) << id;
        EXPECT_EQ(r[3], row.softMax) << id;
        EXPECT_EQ(r[4], row.max) << id;
        EXPECT_EQ(LayerLabel(First(*g), g->GetParameterLayer(id)), row.layer) << id;
    }
    // Past the table: the empty name, kind 1, id 1's (empty) range.
    EXPECT_TRUE(CGrading::GetParameterName(75).IsEmpty());
    // Kind 1 is the kind of the rows that carry a numeric range, so an id past the table looks
    // like a number with nothing in its range.
    EXPECT_EQ(CGrading::GetParameterKind(75), 1u);
    // Starts at -1 so that the 0.0 below can come only from the call. The four null arguments show
    // that a caller may ask for the default alone.
    f64 def = -1;
    CGrading::GetParameterRange(75, nullptr, nullptr, &def, nullptr, nullptr);
    EXPECT_EQ(def, 0.0);
    // The same text object on every call.
    EXPECT_EQ(&CGrading::GetParameterName(4), &CGrading::GetParameterName(4));
}

TEST(ColorPanel, TheFirstSetterInsertsTheGroupIntoEveryKeyframe) {
    DocPtr g(CGrading::Create(3));
    CVxGradingAnimation& a = *g->GetAnimation();
    // The gain goes in before the second keyframe is made, so that keyframe starts as a copy that
    // holds the gain too, and both have a layer of their own to be pushed back by the group.
    AddGain(*a.GetKeyframe(0), 2.0);
    AddKeyframe(a, 10.0);
    // Without a group a read is harmless: the id resolves to kNoLayer and the value comes back as
    // 0.0, and reading does not insert the group.
    EXPECT_EQ(g->GetParameterLayer(4), CGrading::kNoLayer);
    EXPECT_EQ(g->GetDoubleParameter(4), 0.0);

    g->SetDoubleParameter(4, 1.5);
    for (u32 k = 0; k < 2; ++k) {
        const CVxGradingParamStorage& key = *a.GetKeyframe(k);
        ASSERT_TRUE(key.HasKvColorGroup()) << k;
        // The group end is one past the group's last layer: the group fills 0 to 26, and the gain
        // that was layer 0 becomes layer 27 in each keyframe.
        EXPECT_EQ(key.GetKvColorGroupEnd(), 27u) << k;
        EXPECT_EQ(key.GetLayer(4)->FindValue("Exposure")->GetDouble(0), 1.5) << k;
        // The user's own layer follows the group.
        EXPECT_STREQ(key.GetLayer(27)->GetEffectName().GetText(), "Gain") << k;
    }
    EXPECT_EQ(g->GetDoubleParameter(4), 1.5);
    // Id 74 has no value of its own to read; it reports whether a layer follows the group.
    EXPECT_TRUE(g->GetBoolParameter(74));  // the gain layer after the group
    // The copies are copies, not the first keyframe's layers.
    EXPECT_NE(a.GetKeyframe(0)->GetLayer(4), a.GetKeyframe(1)->GetLayer(4));
}

TEST(ColorPanel, AGroupMissingAMarkerIsRemovedAndRebuilt) {
    DocPtr g = Fresh();
    CVxGradingAnimation& a = *g->GetAnimation();
    AddKeyframe(a, 5.0);
    // Moves Temp away from its default of 0, so that the end of the test can tell a rebuilt group
    // from one that was patched up with its old values.
    g->SetDoubleParameter(2, 40.0);
    ASSERT_TRUE(a.GetKeyframe(1)->HasKvColorGroup());
    // Layer 15 is the end marker of Curves, recognised by its "__Curves" value. Taking that one
    // value out of both keyframes leaves the layer count as it was but makes the group incomplete.
    for (u32 k = 0; k < 2; ++k) a.GetKeyframe(k)->GetLayerForWrite(15)->RemoveValue("__Curves");
    // The edit above went straight to the layers, so the known layout has to be declared stale
    // before the update looks at the markers again.
    g->InvalidateParameterLayout();
    g->UpdateParameterLayout();
    // One lost marker costs the whole table its layers, not just the ids of the Curves part, and
    // the remains of the group are taken out of both keyframes.
    for (u32 id = 0; id < CGrading::kParameterCount; ++id) EXPECT_EQ(g->GetParameterLayer(id), CGrading::kNoLayer) << id;
    EXPECT_FALSE(a.GetKeyframe(0)->HasKvColorGroup());
    EXPECT_FALSE(a.GetKeyframe(1)->HasKvColorGroup());

    g->EnsureColorGroup();
    for (u32 k = 0; k < 2; ++k) {
        ASSERT_TRUE(a.GetKeyframe(k)->HasKvColorGroup()) << k;
        // Exactly 27 layers means that nothing of the broken group stayed behind beside the new
        // one.
        EXPECT_EQ(a.GetKeyframe(k)->GetLayerCount(), 27u) << k;
    }
    EXPECT_EQ(g->GetParameterLayer(23), 15u);
    // The 40 set earlier is gone: rebuilding starts from the defaults and does not carry values
    // over.
    EXPECT_EQ(g->GetDoubleParameter(2), 0.0);
}

TEST(ColorPanel, VectorsAndCurvesHaveTheirNeutralForms) {
    DocPtr g = Fresh();
    // The neutral value depends on the kind: the tints 19 and 20 (kind 4) rest at 1 on each
    // component, while 42 (kind 3) and 51 (kind 5) rest at 0. The -9 the outs start with cannot be
    // mistaken for either.
    struct SVector {
        u32 id;
        f64 expected;
    } vectors[] = {{19, 1.0}, {20, 1.0}, {42, 0.0}, {51, 0.0}};
    for (const SVector& v : vectors) {
        f64 x = -9, y = -9, z = -9;
        g->GetVectorParameter(v.id, &x, &y, &z);
        EXPECT_EQ(x, v.expected) << v.id;
        EXPECT_EQ(y, v.expected) << v.id;
        EXPECT_EQ(z, v.expected) << v.id;
    }
    g->SetVectorParameter(42, 0.1, 0.2, 0.3);
    f64 x, y = -9, z;
    g->GetVectorParameter(42, &x, nullptr, &z);
    EXPECT_EQ(x, 0.1);
    EXPECT_EQ(z, 0.3);
    EXPECT_EQ(y, -9);  // an out left null is not written
    // A vector is kept as one value per component, named with a suffix, so the y that was skipped
    // in the read above is found as "Shadows.y" in layer 17.
    EXPECT_EQ(First(*g).GetLayer(17)->FindValue("Shadows.y")->GetDouble(0), 0.2);

    // Id 26 rests on the diagonal from (0, 0) to (1, 1), which maps a level to itself. Id 31 rests
    // on a flat 1 whose keys lie at -2, -1, 2 and 3, outside the span from 0 to 1.
    struct SCurve {
        u32 id;
        std::vector<std::pair<f64, f64>> keys;  // (time, value)
        CVxAnimation::EInterpolation mode;
    } curves[] = {
        {26, {{0.0, 0.0}, {1.0, 1.0}}, CVxAnimation::kCubic},
        {31, {{-2.0, 1.0}, {-1.0, 1.0}, {2.0, 1.0}, {3.0, 1.0}}, CVxAnimation::kNonOvershoot},
    };
    for (const SCurve& c : curves) {
        CVxAnimation curve;
        // The key put in beforehand shows that the getter replaces the curve and does not add to
        // it; otherwise id 26 would come back with three keys instead of two.
        curve.SetKey(0.5, 0.5, true);
        g->GetCurveParameter(c.id, curve);
        ASSERT_EQ(curve.GetKeyCount(), c.keys.size()) << c.id;
        EXPECT_EQ(curve.GetInterpolation(), c.mode) << c.id;
        EXPECT_EQ(curve.GetExtrapolation(), CVxAnimation::kValue) << c.id;
        for (u32 i = 0; i < curve.GetKeyCount(); ++i) {
            f64 value, time;
            // GetKey gives the value before the time, while the pairs above hold the time first;
            // swapping them would go unnoticed on the diagonal but not on the flat curve.
            curve.GetKey(i, &value, &time);
            EXPECT_EQ(time, c.keys[i].first) << c.id << " key " << i;
            EXPECT_EQ(value, c.keys[i].second) << c.id << " key " << i;
        }
    }
    // A curve set is the curve read back.
    CVxAnimation s;
    // SetKey also takes the value first: the middle key is 0.7 at time 0.5, so that it lies off
    // the diagonal and differs from the neutral curve.
    s.SetKey(0.0, 0.0, true);
    s.SetKey(0.7, 0.5, true);
    s.SetKey(1.0, 1.0, true);
    g->SetCurveParameter(27, s);
    CVxAnimation back;
    g->GetCurveParameter(27, back);
    ASSERT_EQ(back.GetKeyCount(), 3u);
    f64 value;
    back.GetKey(1, &value);
    EXPECT_EQ(value, 0.7);
    // Not a curve id: the curve comes back empty.
    g->GetCurveParameter(4, back);
    // The curve still held the three keys read a moment ago, so zero keys shows that the getter
    // empties it even for an id that has no curve.
    EXPECT_EQ(back.GetKeyCount(), 0u);
}

// Opacities of the layers between the Preset group's markers.
std::vector<f32> PresetOpacities(CGrading& g, std::vector<std::string>* effects = nullptr) {
    // Adding or removing look layers moves the end marker, so the layout is brought up to date
    // before the two indices are read.
    g.UpdateParameterLayout();
    const CVxGradingParamStorage& k = First(g);
    std::vector<f32> out;
    // Both markers are left out. When the end follows the begin directly, the loop does not run
    // and the result is empty.
    for (u32 i = g.GetParameterLayer(14) + 1; i < g.GetParameterLayer(15); ++i) {
        out.push_back(k.GetLayer(i)->GetOpacity());
        // Names are appended and the vector is not cleared, so a caller who passes the same vector
        // twice gets both lists in a row.
        if (effects) effects->push_back(k.GetLayer(i)->GetEffectName().GetText());
    }
    return out;
}

TEST(ColorPanel, IntensityAboveOneHundredDoublesTheLook) {
    struct SCase {
        const char* what;
        bool grading;
    } cases[] = {{"single-layer look", false}, {"grading look", true}};
    // Both forms of a look must behave alike: one layer's undo data, or a whole grading passed as
    // undo data itself.
    for (const SCase& c : cases) {
        DocPtr g = Fresh();
        CVxShaderParamStorage layer;
        layer.SetEffectName("Gain");
        layer.SetDouble("Gain", 1.2, "1");
        GradingPtrForTest look(new CVxGradingParamStorage);
        look->AddLayer(new CVxShaderParamStorage(layer));
        CVxUndoData* data = c.grading ? static_cast<CVxUndoData*>(look.get()) : layer.GetUndoData();
        g->ApplyLook(data, c.grading ? CVxString("Warm") : CVxString());
        // GetUndoData gives a reference that the caller must release. In the grading case data is
        // the look itself, which its smart pointer releases, so releasing it here would drop that
        // reference twice.
        if (!c.grading) data->Release();

        std::vector<std::string> effects;
        std::vector<f32> ops = PresetOpacities(*g, &effects);
        ASSERT_GE(effects.size(), 3u) << c.what;
        EXPECT_EQ(effects.front(), "Linearize") << c.what;
        EXPECT_EQ(effects.back(), "Linearize") << c.what;
        // The two Linearize layers enclose the look and are not part of it, so they are taken off
        // the count and are not doubled later.
        const size_t lookLayers = effects.size() - 2;

        // Above 100 the look is laid down twice and the second copy gets the excess as its
        // opacity: (150 - 100) / 100 = 0.5. With one look layer the list becomes Linearize, 1.0,
        // 0.5, Linearize, so index 1 is the full copy and index 2 the fading one.
        g->SetDoubleParameter(15, 150.0);
        ops = PresetOpacities(*g);
        ASSERT_EQ(ops.size(), 2 + 2 * lookLayers) << c.what;
        // The copy nearer the group end fades in; the other is whole.
        EXPECT_FLOAT_EQ(ops[ops.size() - 2], 0.5f) << c.what;
        EXPECT_FLOAT_EQ(ops[lookLayers], 1.0f) << c.what;
        EXPECT_EQ(g->GetDoubleParameter(15), 150.0) << c.what;
        // A second value above 100 keeps the two copies.
        g->SetDoubleParameter(15, 180.0);
        // From 150 to 180 just the opacity of the second copy moves, to 0.8; a third copy would
        // show up in the size checked next.
        ops = PresetOpacities(*g);
        ASSERT_EQ(ops.size(), 2 + 2 * lookLayers) << c.what;
        EXPECT_FLOAT_EQ(ops[ops.size() - 2], 0.8f) << c.what;

        g->SetDoubleParameter(15, 80.0);
        // At 80 the second copy is gone and the one left takes 80 / 100 = 0.8. That equals the
        // figure for 180, so the layer count is what tells the two states apart.
        ops = PresetOpacities(*g);
        ASSERT_EQ(ops.size(), 2 + lookLayers) << c.what;
        EXPECT_FLOAT_EQ(ops[ops.size() - 2], 0.8f) << c.what;

        // A null look empties the slot, the Linearize pair included, which leaves the end marker
        // directly behind the begin marker.
        g->ApplyLook(nullptr, CVxString());
        g->UpdateParameterLayout();
        EXPECT_EQ(g->GetParameterLayer(15), g->GetParameterLayer(14) + 1) << c.what;
        // Intensity on an empty look changes no layer.
        const u32 count = First(*g).GetLayerCount();
        g->SetDoubleParameter(15, 150.0);
        EXPECT_EQ(First(*g).GetLayerCount(), count) << c.what;
    }
}

TEST(ColorPanel, ALookAppliedAboveOneHundredStartsDoubled) {
    DocPtr g = Fresh();
    // The intensity is set while the slot is still empty, so there is nothing to double yet.
    // ApplyLook has to pick the stored 150 up and lay down both copies itself.
    g->SetDoubleParameter(15, 150.0);
    CVxShaderParamStorage layer;
    layer.SetEffectName("Gain");
    CVxUndoData* data = layer.GetUndoData();
    g->ApplyLook(data, CVxString());
    data->Release();
    std::vector<std::string> effects;
    const std::vector<f32> ops = PresetOpacities(*g, &effects);
    // Four layers are the Linearize pair with two copies of the gain between them. Counted from
    // the begin marker, the first gain is therefore at offset 2, which is the layer inspected at
    // the end.
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(effects[1], "Gain");
    EXPECT_EQ(effects[2], "Gain");
    EXPECT_FLOAT_EQ(ops[1], 1.0f);
    EXPECT_FLOAT_EQ(ops[2], 0.5f);
    // A look always carries a colour-space slot.
    EXPECT_NE(First(*g).GetLayer(g->GetParameterLayer(14) + 2)->FindValue("LookColorSpace"), nullptr);
}

TEST(ColorPanel, BooleansHDRAndTheCustomSwitch) {
    DocPtr g = Fresh();
    CVxGradingParamStorage& k = First(*g);
    AddGain(k, 2.0);
    // AddGain put a layer into the keyframe without going through the document, so the layout is
    // marked stale to make ids 73 and 74 notice layer 27.
    g->InvalidateParameterLayout();

    g->SetBoolParameter(0, false);
    EXPECT_FALSE(k.GetLayer(4)->IsVisible());
    EXPECT_FALSE(k.GetLayer(2)->IsVisible());  // the input LUT goes with it
    EXPECT_FALSE(g->GetBoolParameter(0));
    g->SetBoolParameter(47, true);
    EXPECT_TRUE(g->GetBoolParameter(47));
    EXPECT_STREQ(k.GetLayer(20)->FindValue("enableHLS.x")->GetDefaultText().GetText(), "N1");

    EXPECT_TRUE(g->GetBoolParameter(74));
    // The custom switch acts on the enabled state of the layers behind the group, not on their
    // visibility as id 0 does, and stops at the boundary: layer 26, the last of the group, stays
    // enabled.
    g->SetBoolParameter(73, false);
    EXPECT_FALSE(k.GetLayer(27)->IsEnabled());
    EXPECT_TRUE(k.GetLayer(26)->IsEnabled());
    g->SetBoolParameter(74, false);  // read only
    // Id 74 follows from the gain layer being there, so the attempt to clear it has no effect.
    EXPECT_TRUE(g->GetBoolParameter(74));

    g->SetHDR(true);
    // The switch is written into the layers that take an "HDR" value, here 4 and 24, and the
    // others do not gain one.
    EXPECT_EQ(k.GetLayer(4)->FindValue("HDR")->GetDouble(0), 1.0);
    EXPECT_EQ(k.GetLayer(24)->FindValue("HDR")->GetDouble(0), 1.0);
    EXPECT_EQ(k.GetLayer(9)->FindValue("HDR"), nullptr);   // LookAdjustments
    EXPECT_EQ(k.GetLayer(27)->FindValue("HDR"), nullptr);  // after the group
    // The same value again writes nothing.
    k.GetLayerForWrite(4)->SetDouble("HDR", 0.5, "1");
    // The 0.5 just planted is neither of the two numbers SetHDR writes, so finding it afterwards
    // shows that an unchanged switch leaves the layers alone. The change to false below does write
    // again.
    g->SetHDR(true);
    EXPECT_EQ(k.GetLayer(4)->FindValue("HDR")->GetDouble(0), 0.5);
    g->SetHDR(false);
    EXPECT_EQ(k.GetLayer(4)->FindValue("HDR")->GetDouble(0), 0.0);
}

// A look loaded as a plain grading becomes the template's look, named by
// its file; the property that marked it goes.
TEST(ColorPanel, ALoadedLookIsConvertedOnce) {
    DocPtr g(CGrading::Create(3));
    AddGain(First(*g), 1.5);
    // The recorded path is what marks a grading as a loaded look. Without it the call refuses, and
    // the gain stays a plain layer.
    EXPECT_FALSE(g->ConvertLoadedLook());  // no path recorded
    g->GetProperties()->SetValue(new CVxValue("LoadedFromPath", "/looks/Blue Hour.look"));
    ASSERT_TRUE(g->ConvertLoadedLook());
    EXPECT_TRUE(First(*g).HasKvColorGroup());
    EXPECT_TRUE(g->GetProperties()->GetString("LoadedFromPath").IsEmpty());
    CVxString preset;
    g->GetFileParameter(preset, 14);
    // The full path is kept as the preset, while the layers inside the look carry just the file
    // name.
    EXPECT_STREQ(preset.GetText(), "/looks/Blue Hour.look");
    g->UpdateParameterLayout();
    // The two findings are gathered separately because the layer that holds the gain need not be
    // the one that bears the name.
    bool gain = false, named = false;
    for (u32 i = g->GetParameterLayer(14) + 1; i < g->GetParameterLayer(15); ++i) {
        gain = gain || First(*g).GetLayer(i)->GetEffectName() == "Gain";
        named = named || First(*g).GetLayer(i)->GetCustomName() == "Blue Hour.look";
    }
    EXPECT_TRUE(gain);
    EXPECT_TRUE(named);
    // Already a template: nothing more to convert.
    g->GetProperties()->SetValue(new CVxValue("LoadedFromPath", "/looks/Other.look"));
    // A path has been recorded again, so the refusal comes from the group that is already in
    // place.
    EXPECT_FALSE(g->ConvertLoadedLook());
}

}  // namespace
