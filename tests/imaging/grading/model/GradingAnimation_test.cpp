/*
 * Checks how an animation picks the keyframe in force, the one it blends towards and the blend
 * between them, and how edits keep the keyframes in time order. SetTime does the evaluation, and
 * the current keyframe, next keyframe and blend getters report its result. Keyframe times are
 * compared with a small tolerance, which decides when two keys count as one. The remaining cases
 * cover snapshots that share data until an edit, XML written through a time mapper, and listener
 * calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "TestShadingMask.h"
#include "imaging/foundation/VxError.h"
#include "imaging/foundation/objects/detail/VxTypedNotify.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/storage/VxXMLFile.h"

using namespace Tintora;
using Tintora::testmask::AsTest;
using Tintora::testmask::CTestMaskFactory;

namespace {

// Returns a new object whose reference the caller must hand on or release; Animation() below does
// one or the other for each key.
CVxGradingParamStorage* Keyframe(f64 time, bool tween, f64 easeIn = 1.0, f64 easeOut = 1.0) {
    auto* g = new CVxGradingParamStorage;
    g->SetTime(time);
    g->SetTween(tween);
    g->SetEaseIn(easeIn);
    g->SetEaseOut(easeOut);
    return g;
}

// An animation of the given keyframes; the first replaces the initial one.
std::unique_ptr<CVxGradingAnimation> Animation(std::vector<CVxGradingParamStorage*> keys) {
    auto a = std::make_unique<CVxGradingAnimation>(keys[0]);
    for (size_t i = 1; i < keys.size(); ++i) {
        // Later keyframes travel as XML, so they pass through the same ordering and replacing as
        // keyframes loaded from a document. Only their text is used and they are released here, so
        // a caller must not touch those pointers afterwards. The first was handed to the
        // constructor and is not released.
        CVxString xml;
        keys[i]->WriteKeyframeXML(xml, 0);
        keys[i]->Release();
        CVxXMLFile r;
        EXPECT_TRUE(r.Open(xml, false));
        bool end = false;
        r.NextTag(end);
        EXPECT_TRUE(a->ReadKeyframeXML(r, nullptr));
    }
    return a;
}

TEST(GradingAnimation, OneKeyframeAppliesEverywhere) {
    CVxGradingAnimation a;
    EXPECT_FALSE(a.IsAnimated());
    // Times before, at and far after the only key all give the same state: that key, no next one,
    // blend 0.
    for (f64 t : {-5.0, 0.0, 3.0, 1e9}) {
        a.SetTime(t);
        EXPECT_EQ(a.GetCurrentKeyframe(), a.GetKeyframe(0)) << t;
        EXPECT_EQ(a.GetNextKeyframe(), nullptr) << t;
        EXPECT_EQ(a.GetBlend(), 0.0) << t;
    }
}

TEST(GradingAnimation, BlendFollowsTweenAndEases) {
    // At 2.5 between keys at 0 and 10 the position is u = 0.25. Eases of 1 leave it linear, 0.25;
    // eases of 0 give 3u² - 2u³ = 0.1875 - 0.03125 = 0.15625.
    struct SCase {
        bool tween;
        f64 easeIn, easeOut, t, blend;
    } cases[] = {
        {true, 1.0, 1.0, 2.5, 0.25}, {true, 1.0, 1.0, 0.0, 0.0},  {true, 0.0, 0.0, 2.5, 3 * 0.0625 - 2 * 0.015625},  // smoothstep
        {false, 1.0, 1.0, 2.5, 0.0}, {true, 1.0, 1.0, 12.0, 0.0},                                                    // after the last
        {true, 1.0, 1.0, -1.0, 0.0},                                                                                 // before the first
    };
    for (const SCase& c : cases) {
        auto a = Animation({Keyframe(0, false), Keyframe(10, c.tween, c.easeIn, c.easeOut)});
        ASSERT_EQ(a->GetKeyframeCount(), 2u);
        a->SetTime(c.t);
        EXPECT_NEAR(a->GetBlend(), c.blend, 1e-15) << c.t << " tween " << c.tween;
        // The tween flag that counts is that of the later key, which is the one built with
        // c.tween. Exactly on a key, or outside the range, there is nothing to blend with and the
        // next keyframe is null.
        const bool blending = c.tween && c.t > 0 && c.t < 10;
        EXPECT_EQ(a->GetNextKeyframe(), blending ? a->GetKeyframe(1) : nullptr) << c.t;
        EXPECT_EQ(a->GetCurrentKeyframe(), a->GetKeyframe(c.t >= 10 ? 1 : 0)) << c.t;
    }
}

TEST(GradingAnimation, KeyframesAtOnePositionActAsTheLast) {
    CVxGradingParamStorage* later = Keyframe(1e-10, false);
    later->AddLayer(new CVxShaderParamStorage);
    later->GetLayer(0)->SetEffectName("fxBloom");
    auto read = Animation({Keyframe(0, false), later, Keyframe(10, true)});
    ASSERT_EQ(read->GetKeyframeCount(), 2u);  // read within 1e-9: the later replaced the first
    EXPECT_EQ(read->GetKeyframe(0)->GetTime(), 0.0);
    EXPECT_EQ(read->GetKeyframe(0)->GetLayerCount(), 1u);

    // Moving a key does not merge it, so two can sit 1e-10 apart.
    auto a = Animation({Keyframe(0, false), Keyframe(10, true), Keyframe(20, false)});
    // The keys are now at 0, 1e-10 and 10, the middle one being the former last. At time 5 it is
    // in force and blends towards the key at 10, and even at time 0 it wins over the first because
    // both are within tolerance.
    a->MoveKeyAt(20, 1e-10);
    ASSERT_EQ(a->GetKeyframeCount(), 3u);
    a->SetTime(5.0);
    EXPECT_EQ(a->GetCurrentIndex(), 1u);
    EXPECT_EQ(a->GetCurrentKeyframe(), a->GetKeyframe(1));
    EXPECT_EQ(a->GetNextKeyframe(), a->GetKeyframe(2));
    EXPECT_NEAR(a->GetBlend(), 0.5, 1e-9);
    a->SetTime(0.0);
    EXPECT_EQ(a->GetCurrentIndex(), 1u);
}

TEST(GradingAnimation, EvaluationWithinToleranceIsSkipped) {
    auto a = Animation({Keyframe(0, false), Keyframe(10, true)});
    a->SetTime(5.0);
    // The second time is too close to the evaluated one, so the call returns early and the stored
    // time stays exactly 5. A step of 1e-8 is large enough to count.
    a->SetTime(5.0 + 1e-10);
    EXPECT_EQ(a->GetCurrentTime(), 5.0);
    EXPECT_EQ(a->GetBlend(), 0.5);
    a->SetTime(5.0 + 1e-8);
    EXPECT_EQ(a->GetCurrentTime(), 5.0 + 1e-8);
}

TEST(GradingAnimation, DeletingTheOnlyKeyframeLeavesAnEmptyOne) {
    CVxGradingAnimation a(Keyframe(0, false));
    a.GetKeyframe(0)->AddLayer(new CVxShaderParamStorage);
    // An animation is never left without a keyframe: the deleted one is replaced by a fresh one
    // with no layers, and the current keyframe must point to the new one.
    a.DeleteKeyAt(0.0);
    ASSERT_EQ(a.GetKeyframeCount(), 1u);
    EXPECT_EQ(a.GetKeyframe(0)->GetLayerCount(), 0u);
    EXPECT_EQ(a.GetCurrentKeyframe(), a.GetKeyframe(0));
    u32 kind = 7;
    // Past the last key the answer is the time asked about minus 1, here 0 - 1, and the kind is
    // not written.
    EXPECT_EQ(a.GetNextKeyTime(0.0, &kind), -1.0);
    EXPECT_EQ(kind, 7u);
}

TEST(GradingAnimation, KeyframeEditing) {
    auto a = Animation({Keyframe(0, false), Keyframe(4, true), Keyframe(2, false)});
    ASSERT_EQ(a->GetKeyframeCount(), 3u);
    EXPECT_EQ(a->GetKeyframe(1)->GetTime(), 2.0);  // read in time order
    u32 kind = 9;
    EXPECT_EQ(a->GetFirstKeyTime(&kind), 0.0);
    EXPECT_EQ(a->GetNextKeyTime(0.0, &kind), 2.0);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(a->GetNextKeyTime(2.0, &kind), 4.0);
    EXPECT_EQ(kind, 0u);

    a->MoveKeyAt(2.0, 6.0);
    EXPECT_EQ(a->GetKeyframe(2)->GetTime(), 6.0);
    a->SetTime(3.0);
    EXPECT_FALSE(a->IsAtKey());
    // The new key at 3 falls between 0 and 4. The key at 4 is tweened and the new one is too, so
    // the stretch it splits still blends on both sides.
    a->SetKeyAtCurrentTime();
    ASSERT_EQ(a->GetKeyframeCount(), 4u);
    EXPECT_EQ(a->GetKeyframe(1)->GetTime(), 3.0);
    EXPECT_TRUE(a->GetKeyframe(1)->IsTween());
    EXPECT_TRUE(a->IsAtKey());
    a->DeleteCurrentKey();
    EXPECT_EQ(a->GetKeyframeCount(), 3u);
    a->Reset();
    EXPECT_EQ(a->GetKeyframeCount(), 1u);
}

TEST(GradingAnimation, SnapshotsShareUntilAnEdit) {
    auto a = Animation({Keyframe(0, false), Keyframe(10, true)});
    CVxUndoData* snap = a->GetUndoData();
    // The delete has to detach the animation from the shared data first, so the snapshot still
    // counts two keyframes.
    a->DeleteKeyAt(10.0);
    EXPECT_EQ(a->GetKeyframeCount(), 1u);
    EXPECT_EQ(static_cast<CVxGradingAnimation::CData*>(snap)->GetCount(), 2u);
    a->RestoreUndoData(snap);
    EXPECT_EQ(a->GetKeyframeCount(), 2u);
    snap->Release();
    CVxGradingParamStorage foreign;
    CVxUndoData* other = foreign.GetUndoData();
    // Undo data of another class is ignored, so the animation keeps both its keyframes.
    a->RestoreUndoData(other);
    EXPECT_EQ(a->GetKeyframeCount(), 2u);
    other->Release();
}

// The two functions are exact inverses, so mapping forward and back returns the same time: 4
// becomes 9, and (9 - 1) / 2 is 4 again.
struct SMapper : CVxAnimation::IMapper {
    f64 MapForward(f64 t) override { return t * 2 + 1; }
    f64 MapBackward(f64 t) override { return (t - 1) / 2; }
};

TEST(GradingAnimation, KeyframesAreWrittenThroughTheTimeMapper) {
    CTestMaskFactory factory;
    auto a = Animation({Keyframe(0, false), Keyframe(4, true)});
    a->SetName("shot <1>");
    auto* layer = new CVxShaderParamStorage;
    layer->SetEffectName("fxBloom");
    a->GetKeyframe(1)->AddLayer(layer);
    AsTest(layer->GetShadingMask())->m_Keys = {1.0};
    SMapper mapper;
    a->SetTimeMapper(&mapper);
    CVxString xml;
    a->WriteKeyframesXML(xml, 2);
    EXPECT_EQ(xml.Find("  <name>\"shot &lt;1&gt;\"</name>\n"), 0) << xml.GetText();
    EXPECT_GE(xml.Find("<time>\"9\"</time>"), 0) << xml.GetText();
    EXPECT_EQ(a->GetKeyframe(1)->GetTime(), 4.0);  // mapped back
    EXPECT_EQ(AsTest(layer->GetShadingMask())->m_Keys[0], 1.0);
    // Mask keys are mapped along with the keyframe times, once forward for writing and once back.
    // A missing way back would leave the live animation with shifted times.
    EXPECT_EQ(AsTest(layer->GetShadingMask())->m_uMaps, 2u);

    a->ShiftTimes(1.0, true, true);
    EXPECT_EQ(a->GetKeyframe(1)->GetTime(), 5.0);
    CVxGradingAnimation still;
    // A single keyframe is no animation, so shifting leaves it at time 0.
    still.ShiftTimes(1.0, true, true);
    EXPECT_EQ(still.GetKeyframe(0)->GetTime(), 0.0);
}

// One object serves as both listener and editor link, with separate counters to show which route a
// call took.
struct SCounting : CVxTypedNotify, CVxKeyframeEditorInterface::ILink {
    int changed = 0, deleted = 0, links = 0;
    void ObjectChanged(CVxRunTimeTypeInfo*) override { ++changed; }
    void ObjectDeleted(CVxRunTimeTypeInfo*) override { ++deleted; }
    void KeysChanged() override { ++links; }
};

TEST(GradingAnimation, NotificationsGoThroughTheAnimationDistributor) {
    SCounting l;
    ASSERT_TRUE(g_GradingAnimationNotifier.AddListener(&l));
    {
        CVxGradingAnimation a;
        a.SetEditorLink(&l);
        EXPECT_EQ(a.GetEditorLink(), &l);
        a.SetKeyAtCurrentTime();
        EXPECT_EQ(l.changed, 1);
        EXPECT_EQ(l.links, 1);
        CVxGradingAnimation copy(a);
        copy.MakeUnique();
    }
    // Both animations die at the end of the block, giving two deletions. The copy shared its data
    // until MakeUnique, and that split adds no deletion of its own.
    EXPECT_EQ(l.deleted, 2);
    EXPECT_TRUE(g_GradingAnimationNotifier.RemoveListener(&l));
}

TEST(GradingAnimation, NaNTimesNeverMatch) {
    auto a = Animation({Keyframe(0, false), Keyframe(10, true)});
    // Every ordered comparison with NaN is false, so no key is found to match and the first
    // keyframe applies without a blend.
    a->SetTime(std::nan(""));
    EXPECT_EQ(a->GetCurrentKeyframe(), a->GetKeyframe(0));
    EXPECT_EQ(a->GetBlend(), 0.0);
    CVxXMLFile r;
    // Numbers that read as NaN are replaced by defaults, 0 for the time and 1 for the ease, so no
    // NaN gets into the ordering of the keyframes.
    ASSERT_TRUE(r.Open("<keyframe><time>\"nan\"</time><easein>\"nan\"</easein></keyframe>", false));
    bool end = false;
    r.NextTag(end);
    ASSERT_TRUE(a->ReadKeyframeXML(r, nullptr));
    EXPECT_EQ(a->GetKeyframeCount(), 2u);  // read at time 0: replaced the first
    EXPECT_EQ(a->GetKeyframe(0)->GetEaseIn(), 1.0);
}

}  // namespace
