/*
 * Builds small grading documents, asks BuildRenderScript for the render program at a given time
 * and compares the resulting text with expected text. The program is a chain of steps joined by
 * '|', in which gradings appear by name. A CRecordingProvider collects the gradings and LUTs
 * registered during the call, so the tests look up a name from the text there and inspect the
 * grading behind it. Several tests then return to the stored keyframes to show that building left
 * them unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "DocumentTestSupport.h"
#include "RecordingRenderServices.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxKvColorTemplate.h"

using namespace Tintora;
using namespace Tintora::doctest;
using Tintora::testrender::CRecordingProvider;

namespace {

std::string Name(const CVxGradingParamStorage* g) { return g->GetName().GetText(); }

// Keyframes at 0 and 10 (the later one tweened), each with one gain layer.
DocPtr TwoKeyframes(bool colorGroup) {
    DocPtr g(CGrading::Create(3));
    CVxGradingAnimation& a = *g->GetAnimation();
    AddGain(*a.GetKeyframe(0), 2.0);
    if (colorGroup) {
        // The group has to go in before the second keyframe is added, since the colour group test
        // expects both keyframes to hold it.
        g->SetDoubleParameter(4, 1.0);  // inserts the group
    }
    CVxGradingParamStorage* later = AddKeyframe(a, 10.0);
    // The gain layer is taken as the last one, which holds with and without the group because the
    // group sits in front of it.
    later->GetLayerForWrite(later->GetLayerCount() - 1)->SetDouble("Gain", 3.0, "1");
    return g;
}

// The 7 and 30.0 are fixed grey-out values that have an effect only when grayOut and grayOutLayer
// are given; SoloAndGreyOut finds them again in the layer.
std::string Build(CGrading& g, CRecordingProvider& provider, f64 t, u32 solo = CGrading::kNoLayer, bool cumulative = false,
                  CVxGradingParamStorage* grayOut = nullptr, u32 grayOutLayer = CGrading::kNoLayer) {
    CVxString program("frame");
    CVxGradingParamStorage* selected = nullptr;
    g.BuildRenderScript(program, provider, t, nullptr, nullptr, grayOut, grayOutLayer, 7, 30.0, solo, cumulative, &selected);
    return program.GetText();
}

TEST(GradingProgram, TheBlendDecidesBetweenOneGradingAndACrossFade) {
    DocPtr g = TwoKeyframes(false);
    CVxGradingAnimation& a = *g->GetAnimation();
    const std::string A = Name(a.GetKeyframe(0)), B = Name(a.GetKeyframe(1));
    // Keyframes stand at 0 and 10, so 2.5 gives the fade 2.5 / 10 = 0.25. Times before the first
    // keyframe hold it, and times only 5e-9 away from a keyframe must name that keyframe alone,
    // without push, pop or fade.
    struct SCase {
        f64 t;
        std::string expected;
    } cases[] = {
        {-5.0, "frame|" + A},        {0.0, "frame|" + A},  {5e-9, "frame|" + A}, {2.5, "frame|*push|" + A + "|*pop|" + B + "|*fade 0.25"},
        {9.999999995, "frame|" + B}, {10.0, "frame|" + B},
    };
    for (const SCase& c : cases) {
        CRecordingProvider provider;
        EXPECT_EQ(Build(*g, provider, c.t), c.expected) << c.t;
        // Every grading the program names is registered.
        EXPECT_EQ(provider.gradings.count(Name(a.GetCurrentKeyframe())), 1u) << c.t;
    }
}

TEST(GradingProgram, TheColourGroupIsAppliedOnceBeforeTheFade) {
    DocPtr g = TwoKeyframes(true);
    CVxGradingAnimation& a = *g->GetAnimation();
    ASSERT_TRUE(a.GetKeyframe(1)->HasKvColorGroup());
    const u32 storedLayers = a.GetKeyframe(0)->GetLayerCount();
    CRecordingProvider provider;
    const std::string program = Build(*g, provider, 2.5);
    // frame|<group>|*push|<A without group>|*pop|<B without group>|*fade 0.25
    ASSERT_EQ(program.rfind("frame|*grading", 0), 0u) << program;
    const size_t push = program.find("|*push|*grading");
    ASSERT_NE(push, std::string::npos) << program;
    EXPECT_NE(program.find("|*pop|*grading"), std::string::npos);
    // The length of "|*fade 0.25" is 11, so this compares the very end of the program.
    EXPECT_EQ(program.substr(program.size() - 11), "|*fade 0.25");
    // "frame|" takes 6 characters, so the name of the group grading runs from index 6 up to the
    // push.
    const std::string group = program.substr(6, push - 6);
    ASSERT_EQ(provider.gradings.count(group), 1u);
    EXPECT_EQ(provider.gradings.at(group)->GetLayerCount(), 27u);
    u32 withoutGroup = 0;
    // The two sides of the fade are registered as gradings that lack the 27 group layers. Were the
    // group left in them, it would be applied a second time.
    for (auto& [name, grading] : provider.gradings)
        if (name != group && grading->GetLayerCount() == storedLayers - 27) ++withoutGroup;
    EXPECT_EQ(withoutGroup, 2u);
    // The stored keyframes keep their group.
    EXPECT_EQ(a.GetKeyframe(0)->GetLayerCount(), storedLayers);
    EXPECT_TRUE(a.GetKeyframe(0)->HasKvColorGroup());
}

TEST(GradingProgram, SoloAndGreyOutChangeOnlyAPrivateCopy) {
    DocPtr g(CGrading::Create(3));
    CVxGradingParamStorage& k = *g->GetAnimation()->GetKeyframe(0);
    // Inserting the group first puts its layers at 0 to 26 and the two gains at 27 and 28.
    g->SetDoubleParameter(4, 1.0);
    AddGain(k, 2.0);
    AddGain(k, 3.0);
    ASSERT_EQ(k.GetKvColorGroupEnd(), 27u);
    struct SCase {
        bool cumulative;
        u32 enabledUpTo;  // indexes below it enabled (cumulative) or only index 27
    } cases[] = {{false, 0}, {true, 28}};
    for (const SCase& c : cases) {
        CRecordingProvider provider;
        // Solo number 1 lands on layer 27, the first one after the group, so it is not a plain
        // layer index. Cumulative solo also keeps layers 0 to 26 enabled; layer 28 is off in both
        // cases.
        const std::string program = Build(*g, provider, 0.0, 1, c.cumulative);
        ASSERT_EQ(provider.gradings.size(), 1u);
        CVxGradingParamStorage* copy = provider.gradings.begin()->second;
        EXPECT_NE(copy, &k);
        EXPECT_EQ(program, "frame|" + Name(copy));
        for (u32 i = 0; i < copy->GetLayerCount(); ++i) {
            const bool expected = i == 27 || (c.cumulative && i < c.enabledUpTo);
            EXPECT_EQ(copy->GetLayer(i)->IsEnabled(), expected) << i;
        }
    }
    for (u32 i = 0; i < k.GetLayerCount(); ++i) EXPECT_TRUE(k.GetLayer(i)->IsEnabled());

    CRecordingProvider provider;
    // Grey-out numbers count in the same way: 2 reaches layer 28, the second gain.
    Build(*g, provider, 0.0, CGrading::kNoLayer, false, &k, 2);
    ASSERT_EQ(provider.gradings.size(), 1u);
    CVxGradingParamStorage* copy = provider.gradings.begin()->second;
    ASSERT_NE(copy, &k);
    EXPECT_EQ(copy->GetLayer(28)->FindValue("GrayOut")->GetDouble(0), 7.0);
    EXPECT_EQ(copy->GetLayer(28)->FindValue("NeutralGray")->GetDouble(0), 30.0);
    EXPECT_EQ(k.GetLayer(28)->FindValue("GrayOut"), nullptr);
}

TEST(GradingProgram, EveryLUTIsRegisteredAndTheCallersTextStaysInFront) {
    DocPtr g(CGrading::Create(3));
    std::vector<u8> image = CubeImage(2, 1.0f);
    for (const char* name : {"one.vtx", "two.vtx"}) {
        auto* lut = new CVx3DLUT;
        ASSERT_TRUE(lut->LoadFromMemory(image.data(), image.size(), false, 0, false));
        lut->SetFilename(name);
        // GetLUTs hands out a const list, so the cast is needed to plant LUTs directly. No layer
        // is added that uses them, yet both must be registered.
        const_cast<CVxDeletingList<CVx3DLUT>&>(g->GetLUTs()).AddTail(lut);
    }
    CRecordingProvider provider;
    CVxString program("input|*opxform 1");
    // The pointer goes in naming the stored keyframe and is rewritten by the call, because solo
    // makes it work on a copy.
    CVxGradingParamStorage* selected = g->GetAnimation()->GetKeyframe(0);
    g->BuildRenderScript(program, provider, 0.0, nullptr, nullptr, nullptr, CGrading::kNoLayer, 0, 30.0, 1, false, &selected);
    EXPECT_EQ(std::string(program.GetText()).rfind("input|*opxform 1|*grading", 0), 0u);
    EXPECT_EQ(provider.luts.size(), 2u);
    EXPECT_EQ(provider.luts.count("one.vtx"), 1u);
    // The selected grading now names the private solo copy.
    EXPECT_NE(selected, g->GetAnimation()->GetKeyframe(0));
    EXPECT_EQ(provider.gradings.count(Name(selected)), 1u);
}

}  // namespace
