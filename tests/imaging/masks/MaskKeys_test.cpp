/*
 * Exercises the animation keys of masks on three levels: a single point with its curves, a contour
 * with its sets of points, and the mask that passes calls on to its active contour. Most checks
 * store keys, act on them and compare the key times that remain, often across all curves of a
 * point, since these must keep the same times. The last tests cover undo snapshots, which share
 * data with the mask, and change notification under a lock.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <thread>

#include "MaskTestSupport.h"
#include "imaging/foundation/objects/detail/VxTypedNotify.h"

using namespace Tintora;
using namespace Tintora::masktest;

namespace {

class CCountingLink final : public CVxKeyframeEditorInterface::ILink {
public:
    void KeysChanged() override { ++m_uCalls; }
    u32 m_uCalls = 0;
};

// Lists the key times of one curve, inner x unless told otherwise. The tests use it to show that a
// point's curves share their times.
std::vector<f64> KeyTimes(const CPointPair& p, u32 curve = CPointPair::kInnerX) {
    std::vector<f64> t;
    for (u32 i = 0; i < p.Curve(curve).GetKeyCount(); ++i) t.push_back(p.Curve(curve).GetKeyRecord(i).time);
    return t;
}

// A point made at t0 and keyed again at every further time with x = time.
CPointPair* KeyedPoint(SPointSet& set, f64 t0, std::initializer_list<f64> more) {
    // Value and time are the same number here, so a key's value shows which time it was stored at.
    // Inner and outer get the same position at each further key.
    CPointPair* p = AddPoint(set, t0, t0, t0);
    for (f64 t : more) {
        p->m_vInner = p->m_vOuter = CVx2Vector(t, t);
        p->StoreKeys(t);
    }
    return p;
}

}  // namespace

TEST(MaskPointKeys, StoreAndEvaluateCases) {
    // Each case changes a fresh point that has one key at 0, evaluates it at 0 and looks at the
    // result. Times 5e-10 apart count as the same key, while 2e-9 makes a second one. The smooth
    // flag needs a value next to 1, so 0.9999999995 passes and 0.9999999 does not, whereas
    // detached is already true at 0.5.
    struct SCase {
        const char* what;
        std::function<void(CPointPair&)> act;
        std::function<bool(const CPointPair&)> holds;
    } cases[] = {
        {"5e-10 away replaces and keeps the flag", [](CPointPair& p) { p.StoreKeys(5e-10); },
         [](const CPointPair& p) { return p.Curve(0).GetKeyCount() == 1 && p.Curve(0).GetKeyRecord(0).continuous == 0; }},
        {"2e-9 away adds with flag 1", [](CPointPair& p) { p.StoreKeys(2e-9); },
         [](const CPointPair& p) { return p.Curve(0).GetKeyCount() == 2 && p.Curve(0).GetKeyRecord(1).continuous == 1; }},
        {"flag curves always get flag 1", [](CPointPair& p) { p.StoreKeys(0.0); },
         [](const CPointPair& p) { return p.Curve(CPointPair::kSmooth).GetKeyRecord(0).continuous == 1; }},
        {"exponent 1.7 gives 1", [](CPointPair& p) { p.Curve(CPointPair::kFalloffExponent).SetKeyValue(0, 1.7); },
         [](const CPointPair& p) { return p.m_dFalloffExponent == 1.0; }},
        {"weight -0.2 gives 0", [](CPointPair& p) { p.Curve(CPointPair::kFalloffWeight).SetKeyValue(0, -0.2); },
         [](const CPointPair& p) { return p.m_dFalloffWeight == 0.0; }},
        {"weight NaN gives 0", [](CPointPair& p) { p.Curve(CPointPair::kFalloffWeight).SetKeyValue(0, std::nan("")); },
         [](const CPointPair& p) { return p.m_dFalloffWeight == 0.0; }},
        {"smooth 0.9999999995 is true", [](CPointPair& p) { p.Curve(CPointPair::kSmooth).SetKeyValue(0, 0.9999999995); },
         [](const CPointPair& p) { return p.m_bSmooth; }},
        {"smooth 0.9999999 is false", [](CPointPair& p) { p.Curve(CPointPair::kSmooth).SetKeyValue(0, 0.9999999); },
         [](const CPointPair& p) { return !p.m_bSmooth; }},
        {"detached 0.5 is true, outer from its curves",
         [](CPointPair& p) {
             // Once detached, the outer position comes from its own curves, so the 9 must show up
             // after evaluation.
             p.Curve(CPointPair::kDetached).SetKeyValue(0, 0.5);
             p.Curve(CPointPair::kOuterX).SetKeyValue(0, 9.0);
         },
         [](const CPointPair& p) { return p.m_bDetached && p.m_vOuter.x == 9.0; }},
        {"attached: outer equals inner whatever its curves hold",
         [](CPointPair& p) {
             // These values stay in the curves but are not used while the point is attached;
             // evaluation copies the inner position and tangent.
             p.Curve(CPointPair::kOuterX).SetKeyValue(0, 9.0);
             p.Curve(CPointPair::kOuterNextX).SetKeyValue(0, 4.0);
         },
         [](const CPointPair& p) { return p.m_vOuter.x == p.m_vInner.x && p.m_vOuterNextTangent.x == p.m_vInnerNextTangent.x; }},
    };
    for (const SCase& c : cases) {
        CPointPair p(CVx2Vector(1, 2), 0.0);
        c.act(p);
        // The curves were changed directly, so the point's members are only brought up to date by
        // this call.
        p.EvaluateAt(0.0);
        EXPECT_TRUE(c.holds(p)) << c.what;
    }
}

TEST(MaskPointKeys, NavigationAndDeletionOfOnePoint) {
    CPointPair p(CVx2Vector(0, 0), 0.0);
    p.StoreKeys(10);
    u32 kind = 99;
    EXPECT_EQ(p.GetFirstKeyTime(&kind), 0.0);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(p.GetNextKeyTime(0, &kind), 10.0);
    EXPECT_EQ(kind, 0u);
    kind = 99;
    // When no later key exists the result is the given time minus 1, here 10 - 1 = 9, and kind is
    // left alone. A result below the time passed in therefore means that there is none.
    EXPECT_EQ(p.GetNextKeyTime(10, &kind), 9.0);
    EXPECT_EQ(kind, 99u);
    p.DeleteKeyAt(10);
    p.DeleteKeyAt(0);  // the last key stays
    EXPECT_EQ(KeyTimes(p), std::vector<f64>{0.0});
}

namespace {

// Sets at 0 and 20. A: keys 0, 5, 10; B (inner selected): 0, 5; C: 20, 30.
struct STwoSets {
    // Members are initialised in the order declared, and each one here uses those above it, so the
    // order must stay.
    CVxShadingMask mask{0};
    CContour& c = *mask.GetActiveContour();
    CPointPair* a = KeyedPoint(*c.m_pEditSet, 0, {5, 10});
    CPointPair* b = KeyedPoint(*c.m_pEditSet, 0, {5});
    SPointSet* second = AddSet(c, 20);
    CPointPair* cp = KeyedPoint(*second, 20, {30});
};

}  // namespace

TEST(MaskContourKeys, ListingWithAndWithoutSelection) {
    STwoSets f;
    // Without a selection the set starts at 0 and 20 report kind 2 and the other keys 0. Times
    // that several points share are listed once.
    EXPECT_EQ(ListKeys(f.mask), (KeyList{{0, 2}, {5, 0}, {10, 0}, {20, 2}, {30, 0}}));
    f.b->m_bInnerSelected = true;
    // The selection flag was set directly on the point; this call comes before the set's
    // m_bHasSelection is checked and the keys are listed again.
    f.c.UpdateWidgetPlacement(false);
    ASSERT_TRUE(f.c.m_pCurrentSet->m_bHasSelection);
    // B's construction key has flag 0; at 5 the selected point's kind wins.
    EXPECT_EQ(ListKeys(f.mask), (KeyList{{0, 1}, {5, 0}, {10, 3}, {20, 4}, {30, 3}}));
    // With B selected, times where it has no key change kind: plain keys at 10 and 30 report 3,
    // and the set start at 20 reports 4.
    u32 kind = 99;
    EXPECT_EQ(f.mask.GetNextKeyTime(30, &kind), 29.0);
    EXPECT_EQ(kind, 99u);
    // A key less than 1e-9 after t is skipped.
    EXPECT_EQ(f.c.GetNextKeyTime(5 - 5e-10, false, &kind), 10.0);
}

TEST(MaskContourKeys, DeletingSetStarts) {
    {  // The start moves to the next key, which takes the last evaluated values.
        CVxShadingMask m(0);
        CContour& c = *m.GetActiveContour();
        AddPoint(*c.m_pEditSet, 0, 0);
        CPointPair* p = KeyedPoint(*AddSet(c, 20), 20, {30});
        // Time 25 lies between the keys at 20 and 30, so the values now in the point differ from
        // those stored at 30. The value is kept before the deletion for comparison.
        c.EvaluateAt(25);
        const f64 evaluated = p->m_vInner.x;
        c.DeleteKeyAt(20, false);
        EXPECT_EQ(SetAt(c, 1)->m_dStartTime, 30.0);
        EXPECT_EQ(KeyTimes(*p), std::vector<f64>{30.0});
        EXPECT_EQ(p->Curve(CPointPair::kInnerX).GetKeyRecord(0).value, evaluated);
        // The start has moved to 30, past the evaluated time 25, so the first set is the one to
        // edit again.
        EXPECT_EQ(c.m_pEditSet, SetAt(c, 0));
    }
    {  // A last set without later keys goes; nothing is merged.
        CVxShadingMask m(0);
        CContour& c = *m.GetActiveContour();
        CPointPair* q = AddPoint(*c.m_pEditSet, 0, 0);
        // This set has only its start key at 20, and no set follows it.
        AddPoint(*AddSet(c, 20), 1, 1, 20);
        c.DeleteKeyAt(20, false);
        EXPECT_EQ(c.m_PointSets.GetCount(), 1u);
        EXPECT_EQ(KeyTimes(*q), std::vector<f64>{0.0});
    }
    {  // A middle set is merged into an equal-sized predecessor.
        CVxShadingMask m(0);
        CContour& c = *m.GetActiveContour();
        CPointPair* q = AddPoint(*c.m_pEditSet, 0, 0);
        AddPoint(*AddSet(c, 20), 1, 1, 20);
        CPointPair* r = AddPoint(*AddSet(c, 40), 2, 2, 40);
        // Both sets have one point, so the points can be paired: the earlier one gains a key at
        // 20, and the set at 40 stays as it was.
        c.DeleteKeyAt(20, false);
        ASSERT_EQ(c.m_PointSets.GetCount(), 2u);
        EXPECT_EQ(KeyTimes(*q), (std::vector<f64>{0.0, 20.0}));
        EXPECT_EQ(SetAt(c, 1)->m_dStartTime, 40.0);
        EXPECT_EQ(KeyTimes(*r), std::vector<f64>{40.0});
    }
    {  // The only set is emptied and starts again at 0.
        CVxShadingMask m(0);
        CContour& c = *m.GetActiveContour();
        AddPoint(*c.m_pEditSet, 0, 0);
        // A contour keeps at least one set, so here the points go but the set stays, and both the
        // current and the edit pointer refer to it.
        c.DeleteKeyAt(0, false);
        ASSERT_EQ(c.m_PointSets.GetCount(), 1u);
        EXPECT_TRUE(c.m_pEditSet->m_Points.IsEmpty());
        EXPECT_EQ(c.m_pEditSet->m_dStartTime, 0.0);
        EXPECT_EQ(c.m_pCurrentSet, c.m_pEditSet);
    }
}

TEST(MaskContourKeys, MovesKeepOneUnitFromSetStarts) {
    {
        CVxShadingMask m(0);
        CContour& c = *m.GetActiveContour();
        KeyedPoint(*c.m_pEditSet, 0, {12});
        CPointPair* p = KeyedPoint(*AddSet(c, 20), 20, {25});
        // The start may not reach the previous set's last key at 12, so a move to 5 stops at 12 +
        // 1 = 13. The set's other key stays at 25.
        c.MoveKeyAt(20, 5, false);
        EXPECT_EQ(SetAt(c, 1)->m_dStartTime, 13.0);
        EXPECT_EQ(KeyTimes(*p), (std::vector<f64>{13.0, 25.0}));
    }
    {
        CVxShadingMask m(0);
        CContour& c = *m.GetActiveContour();
        AddPoint(*c.m_pEditSet, 0, 0);
        CPointPair* p = KeyedPoint(*AddSet(c, 20), 20, {25});
        AddPoint(*AddSet(c, 32), 0, 0, 32);
        // The next set starts at 32, so the key stops at 31. Moved back towards 20.5, it stops one
        // after its own set's start, at 21.
        c.MoveKeyAt(25, 35, false);
        EXPECT_EQ(KeyTimes(*p), (std::vector<f64>{20.0, 31.0}));
        c.MoveKeyAt(31, 20.5, false);
        EXPECT_EQ(KeyTimes(*p), (std::vector<f64>{20.0, 21.0}));
        // A move must carry the key in all curves of the point, not just in the one compared
        // above.
        for (u32 i = 0; i < CPointPair::kCurveCount; ++i) EXPECT_EQ(KeyTimes(*p, i), KeyTimes(*p)) << i;
    }
}

TEST(MaskContourKeys, CopyKeysAcrossSizesDoesNothing) {
    CVxShadingMask m(0);
    CContour& c = *m.GetActiveContour();
    KeyedPoint(*c.m_pEditSet, 0, {5});
    AddPoint(*c.m_pEditSet, 1, 1);
    CPointPair* p = AddPoint(*AddSet(c, 20), 0, 0, 20);
    // The source set has two points and the target one, so they cannot be paired and the target
    // keeps its single key.
    c.CopyKeys(5, 25, 1);
    EXPECT_EQ(KeyTimes(*p), std::vector<f64>{20.0});
    // Equal sizes copy, with the given flag ORed in.
    CVxShadingMask m2(0);
    CContour& c2 = *m2.GetActiveContour();
    KeyedPoint(*c2.m_pEditSet, 0, {5});
    CPointPair* q = AddPoint(*AddSet(c2, 20), 0, 0, 20);
    c2.CopyKeys(0, 25, 1);
    EXPECT_EQ(KeyTimes(*q), (std::vector<f64>{20.0, 25.0}));
    // The key at 0 was made with the point and has flag 0; ORing in 1 gives 1 on the copy at 25.
    EXPECT_EQ(q->Curve(CPointPair::kInnerX).GetKeyRecord(1).continuous, 1);
}

TEST(MaskContourKeys, ReductionKeepsOneSetOfKeyTimesPerPoint) {
    CVxShadingMask m(0);
    CContour& c = *m.GetActiveContour();
    CCountingLink link;
    c.m_pEditorLink = &link;
    // A straight path: the inner keys between the ends can go, while the
    // falloff wiggles so its curve alone would keep every key.
    for (u32 k = 0; k < 2; ++k) {
        CPointPair* p = AddPoint(*c.m_pEditSet, 0, 100.0 * k);
        for (u32 t = 1; t <= 10; ++t) {
            // x grows by 10 for each unit of time from 0 at time 0, so the ends alone describe the
            // path.
            p->m_vInner = p->m_vOuter = CVx2Vector(10.0 * t, 100.0 * k);
            p->m_dFalloffWeight = (t & 1) ? 0.9 : 0.1;
            p->StoreKeys(t);
        }
    }
    c.ReduceKeys(0, 0, 0.01);
    // Two points were reduced, but the link is told once for the whole call.
    EXPECT_EQ(link.m_uCalls, 1u);
    for (u32 k = 0; k < 2; ++k) {
        const CPointPair& p = *PointAt(*c.m_pEditSet, k);
        // Each point began with 11 keys, the first at 0 and ten more. Some must go although the
        // weight swings between 0.9 and 0.1, and what is left must be the same times in all
        // curves.
        EXPECT_LT(p.Curve(CPointPair::kInnerX).GetKeyCount(), 11u);
        for (u32 i = 0; i < CPointPair::kCurveCount; ++i) EXPECT_EQ(KeyTimes(p, i), KeyTimes(p)) << "point " << k << " curve " << i;
    }
    // A set without a keyed point: nothing, nobody told.
    CVxShadingMask empty(0);
    CContour& e = *empty.GetActiveContour();
    e.m_pEditorLink = &link;
    e.ReduceKeys(0, 0, 1.0);
    EXPECT_EQ(link.m_uCalls, 1u);
}

TEST(MaskContourKeys, ShiftLeavesUnanimatedPointsAndSetStarts) {
    CVxShadingMask m(0);
    CContour& c = *m.GetActiveContour();
    CPointPair* still = AddPoint(*c.m_pEditSet, 0, 0);
    CPointPair* moving = KeyedPoint(*c.m_pEditSet, 0, {10});
    SPointSet* s = AddSet(c, 20);
    // A point with a single key is not animated and stays at 0. The other point moves from 0 and
    // 10 to 5 and 15, while the later set still starts at 20.
    c.ShiftKeyTimes(5, true);
    EXPECT_EQ(KeyTimes(*still), std::vector<f64>{0.0});
    EXPECT_EQ(KeyTimes(*moving), (std::vector<f64>{5.0, 15.0}));
    EXPECT_EQ(s->m_dStartTime, 20.0);
}

TEST(MaskContourKeys, MaskSlotsWithoutActiveContourAreNoOps) {
    CVxShadingMask m(0);
    CCountingLink link;
    m.SetEditorLink(&link);
    KeyedPoint(*m.GetActiveContour()->m_pEditSet, 0, {10});
    // The contour itself stays in the data and is reached by index below; only the pointer to the
    // active one is cleared.
    m.GetData()->m_pActiveContour = nullptr;
    u32 kind = 99;
    // Without an active contour there is no first key, shown by DBL_MAX, and the next key after 5
    // is reported as 5 - 1 = 4. In both cases kind keeps its 99.
    EXPECT_EQ(m.GetFirstKeyTime(&kind), DBL_MAX);
    EXPECT_EQ(m.GetNextKeyTime(5, &kind), 4.0);
    EXPECT_EQ(kind, 99u);
    m.DeleteKeyAt(10);
    m.MoveKeyAt(10, 12);
    EXPECT_EQ(KeyTimes(*PointAt(*m.GetData()->GetAt(0)->m_pEditSet, 0)), (std::vector<f64>{0.0, 10.0}));
    EXPECT_EQ(m.GetEditorLink(), &link);
}

TEST(MaskContourKeys, DeleteOnSharedDataLeavesTheSnapshot) {
    CVxShadingMask m(0);
    KeyedPoint(*m.GetActiveContour()->m_pEditSet, 0, {10});
    CVxUndoData* snapshot = m.GetUndoData();
    // The snapshot shares the mask's data, so the deletion must work on a copy. Pointers into the
    // mask taken before this call would still lead to the snapshot's points, which is why the
    // contour is fetched again below.
    m.DeleteKeyAt(10);
    auto* old = static_cast<CVxShadingMask::CData*>(snapshot);
    EXPECT_EQ(KeyTimes(*PointAt(*old->GetAt(0)->m_pEditSet, 0)), (std::vector<f64>{0.0, 10.0}));
    EXPECT_EQ(KeyTimes(*PointAt(*m.GetActiveContour()->m_pEditSet, 0)), std::vector<f64>{0.0});
    // GetUndoData handed out a reference that the caller has to give back.
    snapshot->Release();
}

namespace {

class CListener final : public CVxTypedNotify {
public:
    void ObjectChanged(CVxRunTimeTypeInfo* object) override {
        // The object is recorded before the throw, so a call that ends in an exception still
        // leaves its entry.
        m_Seen.push_back(object);
        if (m_bThrow) throw std::runtime_error("listener");
    }
    std::vector<CVxRunTimeTypeInfo*> m_Seen;
    bool m_bThrow = false;
};

}  // namespace

TEST(MaskNotificationThreaded, ListenersGetTheMaskAndLocksSurviveAThrow) {
    CListener listener;
    ASSERT_TRUE(g_ShadingMaskNotifier.AddListener(&listener));
    CVxShadingMask m(0);
    KeyedPoint(*m.GetActiveContour()->m_pEditSet, 0, {10});
    m.DeleteKeyAt(10);
    CVxShadingMask::NotifyChanged(nullptr);
    // One entry comes from the deletion and one from the static call with null; setting up the
    // keys notified nobody.
    ASSERT_EQ(listener.m_Seen.size(), 2u);
    EXPECT_EQ(listener.m_Seen[0], static_cast<CVxRunTimeTypeInfo*>(&m));
    EXPECT_EQ(listener.m_Seen[1], nullptr);
    listener.m_bThrow = true;
    EXPECT_THROW(m.NotifyChanged(), std::runtime_error);
    bool locked = false;
    // The lock is tried from a second thread, because the thread that holds a recursive mutex
    // could take it again and hide a lock left behind by the throw. The result is read only after
    // join.
    std::thread other([&] {
        locked = g_ShadingMaskNotifyMutex.Lock(0);
        if (locked) g_ShadingMaskNotifyMutex.Unlock();
    });
    other.join();
    EXPECT_TRUE(locked);
    // The notifier is global and the listener is a local object, so it has to be removed before
    // the test returns.
    EXPECT_TRUE(g_ShadingMaskNotifier.RemoveListener(&listener));
}
