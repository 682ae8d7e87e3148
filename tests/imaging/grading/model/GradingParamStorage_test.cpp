/*
 * Tests a grading as an ordered stack of layers with one selected index, transient marks, group
 * marker layers and runs of linked layers. A linked layer belongs to the run of the nearest
 * unlinked layer before it, the head, which holds the mask for the whole run. Edits that change
 * the rendering detach the grading from its snapshots, while marks are written into the shared
 * data. Most cases build a stack with Build(), change it, and compare the effect names that
 * Effects() lists or the selected index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestShadingMask.h"
#include "imaging/foundation/objects/detail/VxTypedNotify.h"
#include "imaging/grading/model/VxGradingParamStorage.h"

using namespace Tintora;
using Tintora::testmask::AsTest;
using Tintora::testmask::CTestMaskFactory;

namespace {

// The returned layer is meant to go straight into AddLayer or InsertLayer, which take it over;
// nothing here releases it afterwards.
CVxShaderParamStorage* NewLayer(const char* effect, const char* custom = nullptr) {
    auto* l = new CVxShaderParamStorage;
    l->SetEffectName(effect);
    if (custom) l->SetCustomName(custom);
    return l;
}

// "effect" per layer, a "custom name" after a colon where one is set.
std::vector<std::string> Effects(const CVxGradingParamStorage& g) {
    std::vector<std::string> out;
    for (u32 i = 0; i < g.GetLayerCount(); ++i) {
        std::string s = g.GetLayer(i)->GetEffectName().GetText();
        if (!g.GetLayer(i)->GetCustomName().IsEmpty()) s += std::string(":") + g.GetLayer(i)->GetCustomName().GetText();
        out.push_back(s);
    }
    return out;
}

// The grading belongs to the caller, and the tests put it into a unique_ptr at once.
CVxGradingParamStorage* Build(std::initializer_list<const char*> effects) {
    auto* g = new CVxGradingParamStorage;
    for (const char* e : effects) g->AddLayer(NewLayer(e));
    return g;
}

TEST(GradingParamStorage, NameFollowsTheUniqueId) {
    CVxGradingParamStorage g;
    EXPECT_EQ(std::string(g.GetName().GetText()), "*grading" + std::to_string(g.GetUniqueId()));
    const u32 old = g.GetUniqueId();
    // Renewing the id must rewrite the name too, since the name is built from it; otherwise two
    // gradings could carry the same name.
    const u32 id = g.RenewUniqueId();
    EXPECT_NE(id, old);
    EXPECT_EQ(std::string(g.GetName().GetText()), "*grading" + std::to_string(id));
    CVxGradingParamStorage copy(g);
    EXPECT_NE(copy.GetUniqueId(), g.GetUniqueId());
    EXPECT_FALSE(copy.GetName() == g.GetName());
}

TEST(GradingParamStorage, CopiesAreDeepAndSnapshotsShare) {
    std::unique_ptr<CVxGradingParamStorage> g(Build({"Primary", "Wheels"}));
    g->GetLayer(0)->SetDouble("Gain", 2, "1");
    CVxGradingParamStorage copy(*g);
    EXPECT_NE(copy.GetLayer(0), g->GetLayer(0));
    EXPECT_NE(&copy.GetLayer(0)->GetData(), &g->GetLayer(0)->GetData());
    // Each layer points back to its grading, so a copy has to set the owner of its new layers to
    // itself and not keep the source.
    EXPECT_EQ(copy.GetLayer(0)->GetOwner(), &copy);
    EXPECT_TRUE(copy.GetLayer(0)->IsSame(*g->GetLayer(0)));

    CVxUndoData* snap = g->GetUndoData();
    // The grading and the snapshot share one block of data, hence 2. Removing a layer gives the
    // grading its own copy, which leaves the snapshot as the sole holder, hence 1.
    EXPECT_EQ(g->GetShareCount(), 2u);
    g->RemoveLayer(0);
    EXPECT_EQ(g->GetLayerCount(), 1u);
    EXPECT_EQ(snap->GetShareCount(), 1u);
    g->RestoreUndoData(snap);
    EXPECT_EQ(g->GetLayerCount(), 2u);
    // The restored layers come from shared data, so the test checks that they still name this
    // grading as their owner.
    EXPECT_EQ(g->GetLayer(0)->GetOwner(), g.get());
    snap->Release();

    // A layer snapshot is not a grading's.
    CVxShaderParamStorage layer;
    CVxUndoData* layerSnap = layer.GetUndoData();
    // The snapshot type is checked before use; foreign data leaves the grading as it was, with two
    // layers.
    g->RestoreUndoData(layerSnap);
    EXPECT_EQ(g->GetLayerCount(), 2u);
    layerSnap->Release();
}

TEST(GradingParamStorage, CopyFromAndAssignCopyBothEases) {
    CVxGradingParamStorage src;
    src.SetTime(4);
    src.SetTween(true);
    src.SetEaseIn(0.25);
    src.SetEaseOut(2.5);
    src.AddLayer(NewLayer("Primary"));

    CVxGradingParamStorage a;
    const CVxString name = a.GetName();
    a.CopyFrom(src);
    EXPECT_EQ(a.GetEaseIn(), 0.25);
    EXPECT_EQ(a.GetEaseOut(), 2.5);
    EXPECT_EQ(a.GetTime(), 4.0);
    EXPECT_TRUE(a.IsTween());
    // The contents are replaced but the name is not, because it belongs to this object's own id.
    EXPECT_EQ(a.GetName(), name);
    EXPECT_EQ(a.GetLayer(0)->GetOwner(), &a);

    CVxGradingParamStorage b;
    b.Assign(src, false);
    EXPECT_EQ(b.GetEaseIn(), 0.25);
    EXPECT_EQ(b.GetEaseOut(), 2.5);
    EXPECT_FALSE(b.GetName() == name);
    CVxGradingParamStorage c;
    // With true as the second argument the layers are still copied, but the ease keeps its default
    // of 1 and does not take the 0.25 of the source.
    c.Assign(src, true);
    EXPECT_EQ(c.GetEaseIn(), 1.0);
    EXPECT_EQ(c.GetLayerCount(), 1u);
}

TEST(GradingParamStorage, RemoveLayerKeepsASensibleSelection) {
    // Removing layer 0 with layer 2 selected moves the index to 1, which is still the same layer.
    // When the only layer goes, the index falls to 0 although no layer is left for it to name.
    struct SCase {
        u32 count, selected, removed, expected;
    } cases[] = {
        {3, 2, 2, 1},  // the selected last layer: the new last
        {3, 2, 0, 1},  // before the selection: the same layer
        {3, 1, 2, 1},  // after it: unchanged
        {1, 0, 0, 0},  // the only layer
        {3, 1, 5, 1},  // out of range: nothing
    };
    for (const SCase& c : cases) {
        CVxGradingParamStorage g;
        for (u32 i = 0; i < c.count; ++i) g.AddLayer(NewLayer("Primary"));
        g.SetSelectedLayer(c.selected);
        g.RemoveLayer(c.removed);
        EXPECT_EQ(g.GetSelectedLayer(), c.expected) << c.count << " " << c.selected << " " << c.removed;
    }
    CVxGradingParamStorage g;
    // The index is clamped to what exists: 4 becomes 0 in an empty grading, and 9 becomes 1, the
    // last of two layers.
    g.SetSelectedLayer(4);
    EXPECT_EQ(g.GetSelectedLayer(), 0u);
    g.AddLayer(NewLayer("A"));
    g.AddLayer(NewLayer("B"));
    g.SetSelectedLayer(9);
    EXPECT_EQ(g.GetSelectedLayer(), 1u);
}

TEST(GradingParamStorage, InsertLayerMovesTheSelectionOnlyWhenItSucceeds) {
    CVxGradingParamStorage g;
    g.AddLayer(NewLayer("A"));
    g.AddLayer(NewLayer("B"));
    g.SetSelectedLayer(1);
    CVxShaderParamStorage* stray = NewLayer("C");
    // A refused insert does not take over the layer, which is why the same pointer can be used
    // again two lines further on.
    EXPECT_FALSE(g.InsertLayer(7, stray));  // past the end: refused
    EXPECT_EQ(g.GetSelectedLayer(), 1u);
    EXPECT_TRUE(g.InsertLayer(1, stray));
    // C went in at the selected position and pushed B from 1 to 2, so the index follows B.
    // Inserting D at 3, the position just past the last layer, is allowed and lies after the
    // selection, which stays.
    EXPECT_EQ(g.GetSelectedLayer(), 2u);
    EXPECT_STREQ(g.GetLayer(g.GetSelectedLayer())->GetEffectName().GetText(), "B");
    EXPECT_TRUE(g.InsertLayer(3, NewLayer("D")));
    EXPECT_EQ(g.GetSelectedLayer(), 2u);
}

TEST(GradingParamStorage, NormaliseGroupsBalancesMarkersAndUnlinksTheFirstLayer) {
    // Two begins against one end leave one group open, so one end is added at the bottom and gets
    // the name Untitled.
    std::unique_ptr<CVxGradingParamStorage> open(Build({"__GroupBegin", "__GroupBegin", "Primary", "__GroupEnd"}));
    open->NormaliseGroups();
    EXPECT_EQ(Effects(*open), (std::vector<std::string>{"__GroupBegin", "__GroupBegin", "Primary", "__GroupEnd", "__GroupEnd:Untitled"}));

    // Two ends have no begin, so two begins are put in front. Marker names match without regard to
    // case, and the lower-case spelling is kept as it was.
    std::unique_ptr<CVxGradingParamStorage> extra(Build({"Primary", "__GroupEnd", "__groupend"}));
    extra->GetLayer(0)->SetLinked(true);
    extra->SetSelectedLayer(0);
    extra->NormaliseGroups();
    EXPECT_EQ(Effects(*extra), (std::vector<std::string>{"__GroupBegin", "__GroupBegin", "Primary", "__GroupEnd", "__groupend"}));
    // The first layer has nothing before it to link to, so its link flag has to be off. The
    // selection moves from 0 to 2 with its layer, past the two added begins.
    EXPECT_FALSE(extra->GetLayer(0)->IsLinked());
    EXPECT_STREQ(extra->GetLayer(extra->GetSelectedLayer())->GetEffectName().GetText(), "Primary");

    // Only effects that begin with "__" exactly are markers.
    std::unique_ptr<CVxGradingParamStorage> lookalike(Build({"_GroupBegin", "x__GroupEnd"}));
    lookalike->GetLayer(0)->SetLinked(true);
    lookalike->NormaliseGroups();
    EXPECT_EQ(lookalike->GetLayerCount(), 2u);
    EXPECT_FALSE(lookalike->GetLayer(0)->IsLinked());
}

TEST(GradingParamStorage, LinkedRunsShareTheHeadsMask) {
    // The factory stands before the layers ask for masks, so the masks they hand out are test
    // masks that AsTest can look into.
    CTestMaskFactory factory;
    std::unique_ptr<CVxGradingParamStorage> g(Build({"Primary", "Wheels", "Secondary", "Sharpen"}));
    g->GetLayer(1)->SetLinked(true);
    g->GetLayer(2)->SetLinked(true);
    IVxShadingMask* mask = factory.poCreate(1);
    // The mask is set on the last layer of the run but stored on the head, and all three layers
    // then report it. The layer holds its own reference, so the one from poCreate is released.
    g->GetLayer(2)->SetShadingMask(mask);
    mask->Release();
    EXPECT_EQ(g->GetLayer(2)->GetOwnShadingMask(), nullptr);
    EXPECT_EQ(g->GetLayer(0)->GetOwnShadingMask(), mask);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(g->GetLayer(i)->GetShadingMask(), mask) << i;
    // Sharpen is not linked, so it is outside the run and has a mask of its own.
    EXPECT_NE(g->GetLayer(3)->GetShadingMask(), mask);
    EXPECT_TRUE(g->UsesMask(mask));
}

TEST(GradingParamStorage, HidingAHeadHidesItsRunAndShowingRestoresIt) {
    std::unique_ptr<CVxGradingParamStorage> g(Build({"Primary", "Wheels", "Secondary", "Sharpen"}));
    g->GetLayer(1)->SetLinked(true);
    g->GetLayer(2)->SetLinked(true);
    // Layer 2 is hidden by itself before the head is. Showing the head must bring back only what
    // hiding it took away: layer 1 returns and layer 2 stays hidden.
    g->SetLayerVisible(2, false);
    g->SetLayerVisible(0, false);
    for (u32 i = 0; i < 3; ++i) EXPECT_FALSE(g->GetLayer(i)->IsVisible()) << i;
    EXPECT_TRUE(g->GetLayer(3)->IsVisible());
    g->SetLayerVisible(0, true);
    EXPECT_TRUE(g->GetLayer(0)->IsVisible());
    EXPECT_TRUE(g->GetLayer(1)->IsVisible());
    EXPECT_FALSE(g->GetLayer(2)->IsVisible());
    EXPECT_FALSE(g->GetLayer(1)->IsLockedVisible());
}

// Disabling changes what renders: the grading and its snapshot part ways.
TEST(GradingParamStorage, EnabledGoesThroughCopyOnWrite) {
    std::unique_ptr<CVxGradingParamStorage> g(Build({"Primary", "Wheels"}));
    CVxUndoData* snap = g->GetUndoData();
    g->SetLayerEnabled(1, false);
    EXPECT_FALSE(g->GetLayer(1)->IsEnabled());
    // The snapshot's data is opened directly to see that its layer is still enabled after the
    // grading disabled its own.
    auto* old = static_cast<CVxGradingParamStorage::CData*>(snap);
    EXPECT_TRUE(old->m_Layers.GetAt(1)->IsEnabled());
    // The result is 2 although only one of the two layers had been disabled.
    EXPECT_EQ(g->EnableAllLayers(), 2u);
    EXPECT_TRUE(g->GetLayer(1)->IsEnabled());
    snap->Release();
}

// The selection marks are transient: they are written into the data in
// use, shared with snapshots, and never make it unique.
TEST(GradingParamStorage, MarksAreWrittenIntoSharedData) {
    std::unique_ptr<CVxGradingParamStorage> g(Build({"Primary", "Wheels", "Sharpen"}));
    g->GetLayer(1)->SetLinked(true);
    g->SetSelectedLayer(1);
    CVxUndoData* snap = g->GetUndoData();
    g->MarkLinkedRuns();
    EXPECT_EQ(g->GetShareCount(), 2u);
    auto* old = static_cast<CVxGradingParamStorage::CData*>(snap);
    // The snapshot sees the mark because both still use the same data. Layer 0 is marked as the
    // head of the run that the selected layer 1 is linked to.
    EXPECT_TRUE(old->m_Layers.GetAt(0)->IsMarked());
    g->ClearMarks();
    EXPECT_EQ(g->GetShareCount(), 2u);
    EXPECT_FALSE(old->m_Layers.GetAt(0)->IsMarked());
    snap->Release();
}

TEST(GradingParamStorage, LongLinkedRunsShareOneMask) {
    CTestMaskFactory factory;
    CVxGradingParamStorage g;
    // The run is long enough to expose a slow lookup: walking back from every layer to the head
    // would take about 100000² / 2 = 5,000,000,000 steps, and recursing layer by layer would go
    // 100000 calls deep.
    constexpr u32 kLayers = 100000;
    for (u32 i = 0; i < kLayers; ++i) {
        CVxShaderParamStorage* l = NewLayer("fxBloom");
        // Only the first layer is unlinked, so all the layers form one run with a single mask on
        // the head.
        l->SetLinked(i > 0);
        g.AddLayer(l);
    }
    g.NormaliseGroups();
    IVxShadingMask* head = g.GetLayer(0)->GetOwnShadingMask();
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(g.UsesMask(head));
    EXPECT_FALSE(g.HasAnimatedMask());
    g.EvaluateMasksAt(2.0);
    EXPECT_EQ(AsTest(head)->m_Evaluated.size(), kLayers);  // once for every layer of the run
    EXPECT_EQ(g.GetLayer(kLayers - 1)->GetShadingMask(), head);
}

TEST(GradingParamStorage, DeleteSelectedLayersFollowsGroups) {
    // The group end takes its members and begin with it.
    std::unique_ptr<CVxGradingParamStorage> g(Build({"Primary", "__GroupBegin", "Wheels", "Sharpen", "__GroupEnd", "LUT"}));
    g->SetSelectedLayer(4);
    // An index the caller wants kept up to date. LUT was at 5 and the four layers from begin to
    // end went from before it, so it is now at 5 - 4 = 1.
    u32 keep = 5;
    g->DeleteSelectedLayers(&keep);
    EXPECT_EQ(Effects(*g), (std::vector<std::string>{"Primary", "LUT"}));
    EXPECT_EQ(keep, 1u);

    // A begin alone deletes nothing of its group.
    g.reset(Build({"Primary", "__GroupBegin", "Wheels", "__GroupEnd"}));
    // Selecting a begin marker is not enough to delete the group; the whole stack, markers
    // included, stays. The group goes through its end marker, as above.
    g->SetSelectedLayer(1);
    g->DeleteSelectedLayers(nullptr);
    EXPECT_EQ(g->GetLayerCount(), 4u);

    // Marked layers go with the selected one.
    g.reset(Build({"A", "B", "C", "D"}));
    g->SetSelectedLayer(3);
    // The mark on B and the selection of D together form the set that copy and delete work on.
    g->GetLayer(1)->SetMarked(true);
    std::unique_ptr<CVxGradingParamStorage> copied(g->CopySelectedLayers());
    EXPECT_EQ(Effects(*copied), (std::vector<std::string>{"B", "D"}));
    // D is the second of the copied layers, so the selection carries over as index 1.
    EXPECT_EQ(copied->GetSelectedLayer(), 1u);
    g->DeleteSelectedLayers(nullptr);
    EXPECT_EQ(Effects(*g), (std::vector<std::string>{"A", "C"}));
    // The selected D is gone along with B, so the selection falls to C, the new last layer.
    EXPECT_EQ(g->GetSelectedLayer(), 1u);
}

TEST(GradingParamStorage, InsertGradingWrapsTheCopiesInANamedGroup) {
    std::unique_ptr<CVxGradingParamStorage> src(Build({"Primary", "Wheels", "Sharpen"}));
    src->SetSelectedLayer(1);
    CVxGradingParamStorage g;
    ASSERT_TRUE(g.InsertGrading(0, *src, "Look", false, false));
    EXPECT_EQ(Effects(g), (std::vector<std::string>{"__GroupBegin", "Primary", "Wheels", "Sharpen", "__GroupEnd:Look"}));
    // Only the three inserted layers are marked, not the group markers around them, so a following
    // delete or copy would act on the contents.
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(g.GetLayer(i)->IsMarked(), i >= 1 && i <= 3) << i;
    // Wheels was selected at 1 in the source; the begin marker in front shifts it to 2 here.
    EXPECT_STREQ(g.GetLayer(g.GetSelectedLayer())->GetEffectName().GetText(), "Wheels");
    EXPECT_EQ(g.CountSelectedLayers(), 3u);

    // A source that is a group already is reused and renamed.
    std::unique_ptr<CVxGradingParamStorage> group(Build({"__GroupBegin", "Primary", "__GroupEnd"}));
    CVxGradingParamStorage h;
    // The result has three layers and not five: no second pair of markers goes around the existing
    // group, and only the end marker takes the new name.
    ASSERT_TRUE(h.InsertGrading(0, *group, "Renamed", true, false));
    EXPECT_EQ(Effects(h), (std::vector<std::string>{"__GroupBegin", "Primary", "__GroupEnd:Renamed"}));
}

TEST(GradingParamStorage, MarkLinkedRunsMarksWholeRuns) {
    std::unique_ptr<CVxGradingParamStorage> g(Build({"A", "B", "C", "D", "E"}));
    g->GetLayer(2)->SetLinked(true);
    g->GetLayer(3)->SetLinked(true);
    // The run is B, C and D, since C and D are linked. The selected C gets no mark itself, but
    // CountSelectedLayers adds it to the two marked ones, giving 3.
    g->SetSelectedLayer(2);
    g->MarkLinkedRuns();
    std::vector<bool> marks;
    for (u32 i = 0; i < 5; ++i) marks.push_back(g->GetLayer(i)->IsMarked());
    EXPECT_EQ(marks, (std::vector<bool>{false, true, false, true, false}));
    EXPECT_EQ(g->CountSelectedLayers(), 3u);
}

TEST(GradingParamStorage, KvColorGroup) {
    std::unique_ptr<CVxGradingParamStorage> g(Build({"__GroupBegin", "__GroupBegin", "Primary", "__GroupEnd", "__GroupEnd", "LUT"}));
    EXPECT_FALSE(g->HasKvColorGroup());
    // The end is the position after the group's last layer, so 0 can stand for no such group.
    EXPECT_EQ(g->GetKvColorGroupEnd(), 0u);
    // The value on the outer begin marker is what makes this a KvColor group. Its end is found by
    // matching nested markers: the inner group closes at 3, the outer at 4, so the result is 5.
    g->GetLayer(0)->SetString("__KvColor", "1", "");
    g->GetLayer(2)->SetString("__Basic", "1", "");
    EXPECT_TRUE(g->HasKvColorGroup());
    EXPECT_EQ(g->GetKvColorGroupEnd(), 5u);
    std::unique_ptr<CVxGradingParamStorage> extracted(g->ExtractKvColorGroup());
    ASSERT_NE(extracted, nullptr);
    EXPECT_EQ(extracted->GetLayerCount(), 5u);
    // Stripping takes out both double-underscore values, so the grading no longer counts as having
    // the group. The extracted grading is separate and keeps its own.
    g->StripInternalValues();
    EXPECT_EQ(g->GetLayer(2)->FindValue("__Basic"), nullptr);
    EXPECT_FALSE(g->HasKvColorGroup());
    EXPECT_TRUE(extracted->HasKvColorGroup());
    // Every layer of the extracted grading lies inside the group, so removing it leaves none.
    extracted->RemoveKvColorGroup();
    EXPECT_EQ(extracted->GetLayerCount(), 0u);
}

TEST(GradingParamStorage, MaskKeyTimesShiftOncePerRun) {
    CTestMaskFactory factory;
    std::unique_ptr<CVxGradingParamStorage> g(Build({"Primary", "Wheels", "Vignette"}));
    g->GetLayer(1)->SetLinked(true);
    auto* mask = AsTest(g->GetLayer(0)->GetShadingMask());
    mask->m_Keys = {1.0, 2.0};
    // Two layers share this mask, so shifting per layer would give 21 and 22. The counters check
    // that it was made unique once and notified once, too.
    g->ShiftMaskKeyTimes(10.0, true);
    EXPECT_EQ(mask->m_Keys, (std::vector<f64>{11.0, 12.0}));
    EXPECT_EQ(mask->m_uUniqueCalls, 1u);
    EXPECT_EQ(mask->m_uNotifyCalls, 1u);
    EXPECT_TRUE(g->HasAnimatedMask());
    g->EvaluateMasksAt(5.0);
    // Two keys make the mask animated, so it is evaluated at the time asked for.
    EXPECT_EQ(mask->m_Evaluated.back(), 5.0);
    auto* still = AsTest(g->GetLayer(2)->GetShadingMask());
    still->m_Keys = {3.0};
    g->EvaluateMasksAt(5.0);
    EXPECT_EQ(still->m_Evaluated.back(), 3.0);  // not animated: at its key
}

// Counts what the grading distributor sends and ignores the type information that comes with it.
struct SGradingListener : CVxTypedNotify {
    u32 changed = 0, deleted = 0;
    void ObjectChanged(CVxRunTimeTypeInfo*) override { ++changed; }
    void ObjectDeleted(CVxRunTimeTypeInfo*) override { ++deleted; }
};

TEST(GradingParamStorage, RestoreAndReleaseNotifyTheGradingListeners) {
    SGradingListener listener;
    ASSERT_TRUE(g_GradingNotifier.AddListener(&listener));
    auto* g = new CVxGradingParamStorage;
    CVxUndoData* snap = g->GetUndoData();
    // Restoring notifies even though the snapshot equals the present state, so listeners cannot
    // take a notification as proof of a difference.
    g->RestoreUndoData(snap);
    snap->Release();
    EXPECT_EQ(listener.changed, 1u);
    IVxXMLObject* clone = g->Clone();
    g->Release();
    clone->Release();
    // The clone is an object of its own, so releasing it and the original gives two deletions.
    EXPECT_EQ(listener.deleted, 2u);
    // The listener lives on the stack, so it must be taken off the global distributor before the
    // test returns.
    EXPECT_TRUE(g_GradingNotifier.RemoveListener(&listener));
}

}  // namespace
