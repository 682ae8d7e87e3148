/*
 * Exercises a shading mask through its public interface: ids and names, data shared with undo
 * snapshots, animation keys, copying, the factory with its XML form, and the change count. Most
 * tests create a mask, take its active contour, add points to that contour's edit set and read
 * fields back directly. Share counts are compared exactly, so a test that takes a snapshot also
 * has to release it. Tests that create masks through IVxShadingMask call VxInitializeMasks first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../grading/model/TestShadingMask.h"
#include "MaskTestSupport.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/masks/VxMasks.h"
#include "imaging/storage/VxXMLFile.h"

using namespace Tintora;
using namespace Tintora::masktest;

namespace {

// Counts the notifications, so a test can tell exactly one from none or several.
class CCountingLink final : public CVxKeyframeEditorInterface::ILink {
public:
    void KeysChanged() override { ++m_uCalls; }
    u32 m_uCalls = 0;
};

// Uses the id the mask has at the time of the call: id 7 gives "*mask7". It therefore stops
// matching once RenewUniqueId has run, because the mask keeps the name made from its earlier id.
CVxString ExpectedName(const CVxShadingMask& m) {
    CVxString s;
    s.Format("*mask%u", m.GetUniqueId());
    return s;
}

}  // namespace

TEST(ShadingMaskObject, IdsAndNamesDifferPerMaskAndCopy) {
    MaskPtr a(new CVxShadingMask(0)), b(new CVxShadingMask(0));
    MaskPtr c(static_cast<CVxShadingMask*>(a->poCopy()));
    MaskPtr d(static_cast<CVxShadingMask*>(a->Clone()));
    EXPECT_NE(a->GetUniqueId(), b->GetUniqueId());
    EXPECT_NE(a->GetUniqueId(), c->GetUniqueId());
    EXPECT_NE(c->GetUniqueId(), d->GetUniqueId());
    for (CVxShadingMask* m : {a.get(), b.get(), c.get(), d.get()}) EXPECT_STREQ(m->GetName().GetText(), ExpectedName(*m).GetText());
    // The name is saved before the id is renewed, since the new id must not show up in it.
    const CVxString before = a->GetName();
    const u32 old = a->GetUniqueId();
    EXPECT_NE(a->RenewUniqueId(), old);
    EXPECT_STREQ(a->GetName().GetText(), before.GetText());
}

// Of these cases only type 0 with no points and a single set is empty; the other types have
// content without a point being added.
TEST(ShadingMaskObject, IsEmptyByType) {
    struct SCase {
        u32 type;
        u32 points;
        u32 sets;
        bool empty;
    } cases[] = {
        {0, 0, 1, true},
        {0, 1, 1, false},
        {1, 0, 1, false},
        {2, 0, 1, false},
        {3, 0, 1, false},
        {4, 0, 1, false},
        // Two empty sets: the time line itself is content.
        {0, 0, 2, false},
    };
    for (const SCase& c : cases) {
        CVxShadingMask m(c.type);
        CContour& contour = *m.GetActiveContour();
        for (u32 i = 0; i < c.points; ++i) AddPoint(*contour.m_pEditSet, i, i);
        // Starts at 1 because a new contour already has one set: sets = 2 adds a single one, at
        // time 10.
        for (u32 s = 1; s < c.sets; ++s) AddSet(contour, 10.0 * s);
        EXPECT_EQ(m.IsEmpty(), c.empty) << "type " << c.type << " points " << c.points << " sets " << c.sets;
    }
}

TEST(ShadingMaskObject, CopyOnWriteKeepsTheSnapshot) {
    MaskPtr m(new CVxShadingMask(0));
    CCountingLink link;
    m->SetEditorLink(&link);
    AddPoint(*m->GetActiveContour()->m_pEditSet, 10, 20);
    // The snapshot shares the mask's data instead of copying it, which makes two holders: the mask
    // and the snapshot.
    CVxUndoData* snapshot = m->GetUndoData();
    auto* old = m->GetData();
    EXPECT_EQ(old->GetShareCount(), 2u);
    // With two holders the mask has to move to a copy of its own, and giving up its share leaves
    // the old data with the snapshot alone.
    m->MakeDataUnique();
    ASSERT_NE(m->GetData(), old);
    EXPECT_EQ(m->GetData()->GetShareCount(), 1u);
    EXPECT_EQ(old->GetShareCount(), 1u);
    // New contours carry the link; the edit does not reach the snapshot.
    EXPECT_EQ(m->GetActiveContour()->m_pEditorLink, &link);
    // The point is looked up again because the one added above belongs to the old data, which must
    // stay at 10, 20.
    CPointPair* p = PointAt(*m->GetActiveContour()->m_pEditSet, 0);
    MovePoint(*m->GetActiveContour(), *p, 50, 60);
    const CPointPair* kept = PointAt(*old->GetAt(0)->m_pEditSet, 0);
    // Both the stored key and the point's current value are checked, as an edit could leak into
    // either.
    EXPECT_EQ(kept->Curve(CPointPair::kInnerX).GetKeyRecord(0).value, 10.0);
    EXPECT_EQ(kept->m_vInner.x, 10.0);
    // Restoring the snapshot brings the old content back.
    m->RestoreUndoData(snapshot);
    EXPECT_EQ(m->GetData(), old);
    EXPECT_EQ(old->GetShareCount(), 2u);
    EXPECT_EQ(m->GetActiveContour()->m_pEditorLink, &link);
    snapshot->Release();
    // Only the mask's own reference is left, so the restored data outlives the snapshot.
    EXPECT_EQ(old->GetShareCount(), 1u);
}

TEST(ShadingMaskObject, RestoreIgnoresForeignAndCurrentData) {
    MaskPtr m(new CVxShadingMask(0));
    auto* data = m->GetData();
    struct SForeign final : CVxUndoData {
        u64 GetMemorySize() const override { return 0; }
    };
    auto* foreign = new SForeign;
    m->RestoreUndoData(foreign);
    foreign->Release();
    EXPECT_EQ(m->GetData(), data);
    // The mask holds the only reference here. A restore that released it before taking the new one
    // would delete the data it is about to use.
    m->RestoreUndoData(m->GetData());
    EXPECT_EQ(m->GetData(), data);
    EXPECT_EQ(data->GetShareCount(), 1u);
}

TEST(ShadingMaskObject, ReleasingTheLastSnapshotDeletesOldData) {
    // The data's destructor deletes the contours; the mask still works.
    MaskPtr m(new CVxShadingMask(0));
    CVxUndoData* snapshot = m->GetUndoData();
    m->MakeDataUnique();
    // After MakeDataUnique the snapshot is the last holder, so a returned count of 0 means the old
    // data is gone.
    EXPECT_EQ(snapshot->Release(), 0u);
    EXPECT_EQ(m->GetData()->GetShareCount(), 1u);
}

TEST(ShadingMaskObject, ClearKeepsTypeAndNameAndNotifiesTheLink) {
    MaskPtr m(new CVxShadingMask(3));
    CCountingLink link;
    m->SetEditorLink(&link);
    m->m_dWidth = 100;
    AddPoint(*m->GetActiveContour()->m_pEditSet, 1, 1);
    const CVxString name = m->GetName();
    m->Clear();
    EXPECT_EQ(m->m_nType, 3u);
    EXPECT_STREQ(m->GetName().GetText(), name.GetText());
    EXPECT_EQ(m->m_dWidth, 0.0);
    // Clearing leaves one fresh contour, not zero, so the mask still has an active contour to
    // edit.
    ASSERT_EQ(m->GetData()->GetCount(), 1u);
    EXPECT_EQ(m->GetActiveContour()->m_pEditorLink, &link);
    EXPECT_TRUE(m->GetActiveContour()->m_pEditSet->m_Points.IsEmpty());
    // The count covers the whole test, so adding the point must not notify and Clear must do so
    // once.
    EXPECT_EQ(link.m_uCalls, 1u);
}

TEST(ShadingMaskObject, RemoveAnimationLeavesOneSetWithOneKeyPerCurve) {
    CVxShadingMask m(0);
    CContour& c = *m.GetActiveContour();
    CCountingLink link;
    c.m_pEditorLink = &link;
    for (f64 start : {0.0, 10.0, 20.0}) {
        // The set starting at 0 is the one the contour was created with; the other two are added.
        SPointSet* s = start == 0.0 ? c.m_pEditSet : AddSet(c, start);
        CPointPair* p = AddPoint(*s, start, start, start);
        p->m_vInner = CVx2Vector(start + 1, 0);
        // Gives each point keys at a second time, so there is real animation to remove.
        p->StoreKeys(start + 5);
    }
    // Time 25 lies past the third set's start at 20, so that set becomes the edit set and the
    // removal does not begin from the first one.
    c.EvaluateAt(25.0);
    ASSERT_EQ(c.m_pEditSet, SetAt(c, 2));
    c.RemoveAnimation(false);
    ASSERT_EQ(c.m_PointSets.GetCount(), 1u);
    EXPECT_EQ(c.m_pEditSet->m_dStartTime, 0.0);
    EXPECT_EQ(c.m_pCurrentSet, c.m_pEditSet);
    const CPointPair& p = *PointAt(*c.m_pEditSet, 0);
    for (u32 i = 0; i < CPointPair::kCurveCount; ++i) {
        ASSERT_EQ(p.Curve(i).GetKeyCount(), 1u) << i;
        EXPECT_EQ(p.Curve(i).GetKeyRecord(0).time, 0.0);
    }
    // The remaining key must hold the point's current value, or the next evaluation would move the
    // point.
    EXPECT_EQ(p.Curve(CPointPair::kInnerX).GetKeyRecord(0).value, p.m_vInner.x);
    EXPECT_EQ(link.m_uCalls, 1u);
}

TEST(ShadingMaskObject, PointConstructorValuesKeysAndModes) {
    const CPointPair p(CVx2Vector(3, 4), 7.0);
    EXPECT_EQ(p.m_vInner.x, 3.0);
    EXPECT_EQ(p.m_vOuter.y, 4.0);
    EXPECT_EQ(p.m_vInnerNextTangent.x, 0.0);
    EXPECT_EQ(p.m_dFalloffWeight, 0.5);
    EXPECT_EQ(p.m_dFalloffExponent, 1.0);
    EXPECT_FALSE(p.m_bDetached || p.m_bSpline || p.m_bSmooth || p.m_bInnerSelected || p.m_bOuterSelected);
    EXPECT_TRUE(p.m_bKeyedAtTime);
    EXPECT_EQ(p.m_pVertexPairLink, nullptr);
    // Expected values in curve order. The constructor's one vector gives both the inner and the
    // outer position, hence 3, 4 twice; 1.0 and 0.5 are the falloff exponent and weight.
    const f64 values[CPointPair::kCurveCount] = {3, 4, 0, 0, 0, 0, 3, 4, 0, 0, 0, 0, 1.0, 0.5, 0, 0, 0};
    for (u32 i = 0; i < CPointPair::kCurveCount; ++i) {
        const CVxAnimation& c = p.Curve(i);
        ASSERT_EQ(c.GetKeyCount(), 1u);
        EXPECT_EQ(c.GetKeyRecord(0).time, 7.0);
        EXPECT_EQ(c.GetKeyRecord(0).value, values[i]) << i;
        // Curves from kValueCurveCount on hold flags and are set up differently: linear with
        // continuous keys, where the value curves keep their value constant.
        const bool flagCurve = i >= CPointPair::kValueCurveCount;
        EXPECT_EQ(c.GetKeyRecord(0).continuous, flagCurve ? 1 : 0) << i;
        EXPECT_EQ(c.GetInterpolation(), flagCurve ? CVxAnimation::kLinear : CVxAnimation::kKeepConst) << i;
        EXPECT_EQ(c.GetExtrapolation(), CVxAnimation::kValue);
    }
    // 1520 bytes and 64 per allocated key slot of the seventeen curves.
    u64 slots = 0;
    // Capacity is summed, not key count, since a curve may allocate more slots than it uses. With
    // one slot each the total would be 1520 + 64 * 17 = 2608.
    for (u32 i = 0; i < CPointPair::kCurveCount; ++i) slots += p.Curve(i).GetCapacity();
    EXPECT_EQ(p.GetMemorySize(), 1520 + 64 * slots);
}

TEST(ShadingMaskObject, CopyKeepsTheActiveContourAndPointButNoCaches) {
    CVxShadingMask m(0);
    CVxShadingMask::CData& data = *m.GetData();
    data.Add(new CContour);
    data.Add(new CContour);
    // The last contour and, below, its second point are made active, so a copy that fell back to
    // the first of either would fail.
    data.m_pActiveContour = data.GetAt(2);
    CContour& third = *data.GetAt(2);
    AddPoint(*third.m_pEditSet, 0, 0);
    CPointPair* active = AddPoint(*third.m_pEditSet, 10, 0);
    third.m_pActivePoint = active;
    // Fills the caches and links the point to its vertex pair; without this the empty caches in
    // the copy would prove nothing.
    third.BuildOutline();
    ASSERT_NE(active->m_pVertexPairLink, nullptr);
    CVxShadingMask copy(m);
    ASSERT_EQ(copy.GetData()->GetCount(), 3u);
    EXPECT_EQ(copy.GetActiveContour(), copy.GetData()->GetAt(2));
    CContour& c = *copy.GetActiveContour();
    // The active point has to be found again by its position in the copied set; the source's
    // pointer would refer to the other mask.
    EXPECT_EQ(c.m_pActivePoint, PointAt(*c.m_pEditSet, 1));
    EXPECT_NE(c.m_pActivePoint, active);
    EXPECT_FALSE(c.m_bOutlineValid);
    EXPECT_TRUE(c.m_VertexPairs.IsEmpty());
    EXPECT_EQ(c.m_pActivePoint->m_pVertexPairLink, nullptr);
    EXPECT_EQ(c.m_pWidget->m_pContour, &c);
    EXPECT_EQ(copy.GetData()->GetShareCount(), 1u);
    // No active contour copies as none.
    data.m_pActiveContour = nullptr;
    CVxShadingMask none(m);
    EXPECT_EQ(none.GetActiveContour(), nullptr);
}

TEST(ShadingMaskObject, FactoryMakesTheGradingsMasks) {
    VxInitializeMasks();
    IVxShadingMask* made = IVxShadingMask::poCreate(4);
    ASSERT_NE(made, nullptr);
    CVxShadingMask* mask = CVxShadingMask::poFromInterface(made);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetKind(), 4u);
    made->Release();

    CVxXMLFile r;
    // The element after the mask is there to show where the reader stops.
    ASSERT_TRUE(r.Open("<shadermask>\n  <name>\"A\"</name>\n  <feather>\"20\"</feather>\n</shadermask>\n<next>\"1\"</next>\n", false));
    bool end = false;
    // Moves the reader onto the mask's opening tag, where poReadXML expects it.
    r.NextTag(end);
    CVxString error;
    IVxShadingMask* read = IVxShadingMask::poReadXML(r, error);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(error.IsEmpty());
    EXPECT_EQ(read->GetFeather(), 20.0);
    // The reader stands on the mask's end tag.
    r.NextTag(end);
    EXPECT_STREQ(r.GetTagName().GetText(), "next");
    read->Release();

    // Another implementation of the same interface must give null, not a wrongly cast pointer.
    testmask::CTestShadingMask other(0);
    EXPECT_EQ(CVxShadingMask::poFromInterface(&other), nullptr);
    EXPECT_EQ(CVxShadingMask::poFromInterface(static_cast<IVxShadingMask*>(nullptr)), nullptr);
}

TEST(ShadingMaskObject, ChangeCountFollowsEditsNotUnchangedTimes) {
    CVxShadingMask m(0);
    CContour& c = *m.GetActiveContour();
    CPointPair* p = AddPoint(*c.m_pEditSet, 0, 0);
    AddPoint(*c.m_pEditSet, 100, 0);
    // Puts a key at 10 for DeleteKeyAt to remove later.
    p->StoreKeys(10);
    m.EvaluateAt(5);
    u64 last = m.GetChangeCount();
    // Each call also moves the baseline, so a check judges only the step since the previous one.
    // Call it exactly once per step.
    auto changed = [&] {
        const u64 now = m.GetChangeCount();
        const bool differs = now != last;
        last = now;
        return differs;
    };
    m.EvaluateAt(5);
    EXPECT_FALSE(changed()) << "unchanged time";
    m.DeleteKeyAt(10);
    EXPECT_TRUE(changed()) << "key edit";
    MovePoint(c, *p, 3, 3);
    EXPECT_TRUE(changed()) << "point move";
    m.SetFeather(10);
    EXPECT_TRUE(changed()) << "feather";
    m.EvaluateAt(6);
    EXPECT_TRUE(changed()) << "new time";
    // The outline is derived from the points, so building it is no change of content.
    m.GetActiveContour()->BuildOutline();
    EXPECT_FALSE(changed()) << "building the outline";
}

TEST(ShadingMaskObject, GradingLayersWriteAndReadTheirMasks) {
    VxInitializeMasks();
    CVxGradingParamStorage grading;
    auto* layer = new CVxShaderParamStorage;
    layer->SetEffectName("Exposure");
    IVxShadingMask* made = IVxShadingMask::poCreate(0);
    CContour& c = *CVxShadingMask::poFromInterface(made)->GetActiveContour();
    AddPoint(*c.m_pEditSet, 10, 20);
    AddPoint(*c.m_pEditSet, 30, 40);
    layer->SetShadingMask(made);
    // The layer keeps its own reference, so the creator's can go.
    made->Release();
    ASSERT_GE(grading.AddLayer(layer), 0);
    CVxString text;
    grading.WriteXML(text, 0);
    ASSERT_NE(std::string(text.GetText()).find("<shadermask>"), std::string::npos);
    CVxXMLFile r;
    ASSERT_TRUE(r.Open(text, false));
    bool end = false;
    r.NextTag(end);
    CVxGradingParamStorage* back = CVxGradingParamStorage::poReadXML(r);
    ASSERT_NE(back, nullptr);
    const CVxShadingMask* mask = CVxShadingMask::poFromInterface(back->GetLayer(0)->GetOwnShadingMask());
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetActiveContour()->m_pEditSet->m_Points.GetCount(), 2u);
    // The mask belongs to this grading, so it is examined before the release.
    back->Release();
}
