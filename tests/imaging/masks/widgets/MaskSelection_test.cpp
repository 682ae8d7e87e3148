/*
 * Checks how a mask contour picks, moves, adds and splits its points. A test builds a contour with
 * Fixture, sets selection flags or tangents straight on the point pairs, calls the method and
 * reads the pairs back. Where a call takes an edge, 0 means the inner edge, 1 the outer and 2
 * both. The contour also announces changes through a link, whose counter tells one notice from
 * none, and it holds a cached outline and a widget position that some tests compare before and
 * after the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "MaskTestSupport.h"
#include "imaging/masks/VxShadingMask.h"

using namespace Tintora;
using namespace Tintora::masktest;

namespace {

// Only counts the notices, so a test can require exactly one of them, or none.
struct CountingLink : CVxKeyframeEditorInterface::ILink {
    void KeysChanged() override { ++calls; }
    u32 calls = 0;
};

// A contour with its widget, the square (0,0)-(100,100) by default.
struct Fixture {
    CContour c;
    CountingLink link;
    SPointSet& set() { return *c.m_pEditSet; }
    CPointPair* P(u32 i) { return PointAt(set(), i); }
    explicit Fixture(bool square = true) {
        c.m_pEditorLink = &link;
        if (square) {
            AddPoint(set(), 0, 0);
            AddPoint(set(), 100, 0);
            AddPoint(set(), 100, 100);
            AddPoint(set(), 0, 100);
        }
        // Runs once the points are in, so the widget is placed for them. A test that changes flags
        // by hand and then relies on the widget has to call it again. It must not raise the link
        // counter, because the tests count from zero.
        c.UpdateWidgetPlacement(false);
    }
};

// Bernstein form, written out here so that a split curve is compared with a result that does not
// come from the contour. The four weights add up to 1; at t = 0.3 they are 0.343, 0.441, 0.189 and
// 0.027.
CVx2Vector Bezier(const CVx2Vector& p0, const CVx2Vector& p1, const CVx2Vector& p2, const CVx2Vector& p3, f64 t) {
    const f64 s = 1.0 - t;
    return p0 * (s * s * s) + p1 * (3 * s * s * t) + p2 * (3 * s * t * t) + p3 * (t * t * t);
}

}  // namespace

// Covers the mode argument: 0 replaces the selection, 1 adds, 2 removes and 3 toggles. Both query
// points are used with a radius of 5, so (1,1) reaches point 0 and (500,500) reaches nothing.
TEST(MaskSelection, SelectNearestModes) {
    const f64 near0[2] = {1, 1}, far[2] = {500, 500};
    {
        Fixture f;
        f.P(1)->m_bInnerSelected = true;
        f.c.SelectNearest(far, 5, 0, 2);
        EXPECT_FALSE(f.P(1)->m_bInnerSelected) << "a miss in mode 0 clears";
        EXPECT_EQ(f.link.calls, 1u);
    }
    {
        Fixture f;
        f.P(1)->m_bInnerSelected = true;
        f.c.SelectNearest(far, 5, 1, 2);
        EXPECT_TRUE(f.P(1)->m_bInnerSelected);
        EXPECT_EQ(f.link.calls, 0u) << "a miss in mode 1 is silent";
    }
    // Flag of point 0 before and after a hit. Mode 3 appears twice to show both directions of the
    // toggle, and the unknown mode 9 selects as mode 0 does.
    struct SCase {
        i32 mode;
        bool before, after;
    } cases[] = {{0, false, true}, {1, false, true}, {2, true, false}, {3, true, false}, {3, false, true}, {9, false, true}};
    for (const SCase& k : cases) {
        Fixture f;
        f.P(0)->m_bInnerSelected = k.before;
        f.c.SelectNearest(near0, 5, k.mode, 2);
        EXPECT_EQ(f.P(0)->m_bInnerSelected, k.after) << "mode " << k.mode;
        EXPECT_FALSE(f.P(0)->m_bOuterSelected) << "attached: the inner edge wins";
        EXPECT_EQ(f.link.calls, 1u);
    }
    Fixture f;
    // The two edges of an attached point coincide, so the outer flag can only be reached here by
    // asking for edge 1; with edge 2 the inner one is taken.
    f.c.SelectNearest(near0, 5, 0, 1);
    EXPECT_TRUE(f.P(0)->m_bOuterSelected);
    EXPECT_TRUE(f.c.m_pCurrentSet->m_bHasSelection);
}

TEST(MaskSelection, SelectInRectAndHitTests) {
    Fixture f;
    f.P(0)->m_bOuterSelected = true;
    f.P(2)->m_bInnerSelected = true;
    // The corners are given in mixed order: x runs from 100 down to -5 and y from 0 up to 100. The
    // method has to sort each axis itself, or the rectangle would be empty.
    const f64 a[2] = {100, 0}, b[2] = {-5, 100};  // border through points 1 to 3
    f.c.SelectInRect(a, b, 0, 0);
    EXPECT_TRUE(f.P(0)->m_bOuterSelected) << "edge 0 leaves outer flags";
    for (u32 i = 0; i < 4; ++i) EXPECT_TRUE(f.P(i)->m_bInnerSelected) << "the border is inside, point " << i;
    EXPECT_EQ(f.link.calls, 1u);

    const f64 a2[2] = {-1, -1}, b2[2] = {1, 1};
    // Only point 0 lies in this small rectangle. Mode 0 replaces the selection, so point 2,
    // selected by the previous call, has to lose its flag.
    f.c.SelectInRect(a2, b2, 0, 2);
    EXPECT_TRUE(f.P(0)->m_bInnerSelected);
    EXPECT_FALSE(f.P(2)->m_bInnerSelected);

    const f64 onP2[2] = {100, 100};
    EXPECT_TRUE(f.c.IsOverPoint(onP2, 1, 2, false));
    // With the last argument true only selected points count, and point 2 was just deselected. The
    // same position is a hit when the argument is false.
    EXPECT_FALSE(f.c.IsOverPoint(onP2, 1, 2, true));
    f.c.SelectAll(false);
    const f64 onP0[2] = {0, 0};
    EXPECT_FALSE(f.c.IsOverPoint(onP0, 1, 2, true)) << "nothing selected";

    EXPECT_TRUE(f.c.HasSelection()) << "no selection: every keyed point counts";
    // With no point selected the answer rests on the keyed flags alone, so clearing all four turns
    // it to false. A contour without points gives false as well.
    for (u32 i = 0; i < 4; ++i) f.P(i)->m_bKeyedAtTime = false;
    EXPECT_FALSE(f.c.HasSelection());
    CContour empty;
    EXPECT_FALSE(empty.HasSelection());
}

// A handle sits at its point plus the tangent, so the outer handle of point 1 is at (100,0) +
// (0,10) = (100,10). It can be picked only if the point is a spline point and, for an outer
// handle, only if the point is detached.
TEST(MaskSelection, PickTangent) {
    Fixture f;
    CPointPair& plain = *f.P(0);
    plain.m_vInnerNextTangent = CVx2Vector(10, 0);
    CPointPair& attached = *f.P(1);
    attached.m_bSpline = true;
    attached.m_vOuterNextTangent = CVx2Vector(0, 10);  // outer handle of an attached point
    const f64 plainHandle[2] = {10, 0}, outerHandle[2] = {100, 10};
    // Point 0 has a tangent but is no spline point, so its handle is ignored even under an exact
    // hit. Point 1 is a spline point but still attached, so its outer handle is ignored too.
    EXPECT_FALSE(f.c.PickTangent(plainHandle, 2, 2));
    EXPECT_FALSE(f.c.PickTangent(outerHandle, 2, 2));
    // A miss leaves no active point and both flags at true, so nothing from an earlier pick can
    // remain.
    EXPECT_EQ(f.c.m_pActivePoint, nullptr);
    EXPECT_TRUE(f.c.m_bActiveTangentInner);
    EXPECT_TRUE(f.c.m_bActiveTangentNext);

    attached.m_bDetached = true;
    EXPECT_TRUE(f.c.PickTangent(outerHandle, 2, 2));
    EXPECT_EQ(f.c.m_pActivePoint, &attached);
    EXPECT_FALSE(f.c.m_bActiveTangentInner);
    EXPECT_TRUE(f.c.m_bActiveTangentNext);
    attached.m_vInnerPrevTangent = CVx2Vector(-10, 0);
    // The handle is at (90,0), so this query is 0.5 away and inside the radius of 2.
    const f64 prevHandle[2] = {90.5, 0};
    EXPECT_TRUE(f.c.PickTangent(prevHandle, 2, 0));
    EXPECT_TRUE(f.c.m_bActiveTangentInner);
    EXPECT_FALSE(f.c.m_bActiveTangentNext);
    EXPECT_FALSE(f.c.PickTangent(prevHandle, 2, 1)) << "edge 1 skips inner handles";
}

// Falloff is read as a mean over the selected points and written as a shift of that mean, which
// keeps the differences between points until a value reaches its limit.
TEST(MaskSelection, FalloffMeansAndRefresh) {
    Fixture f;
    f.P(0)->m_dFalloffExponent = 0.5;
    f.P(1)->m_dFalloffExponent = 0.7;
    f.P(0)->m_bInnerSelected = f.P(1)->m_bOuterSelected = true;
    // The tangent bends the edge that leaves point 1, so the later comparison of outline vertices
    // covers a curved segment and not just straight ones.
    f.P(1)->m_bSpline = true;
    f.P(1)->m_vInnerNextTangent = f.P(1)->m_vOuterNextTangent = CVx2Vector(0, 20);
    f.c.BuildOutline();
    f64 e = -1, w = -1;
    bool mixed = false;
    f.c.GetFalloff(&e, &w, &mixed, 1);
    // Point 0 is selected by its inner flag and point 1 by its outer flag, and both enter the
    // mean: (0.5 + 0.7) / 2 = 0.6.
    EXPECT_NEAR(e, 0.6, 1e-12);
    EXPECT_TRUE(mixed);

    // The mean goes from 0.6 to 1.0, so each selected point is raised by 0.4: 0.5 becomes 0.9, and
    // 0.7 would become 1.1.
    f.c.SetFalloff(1.0, 0.5, 1, false);
    EXPECT_NEAR(f.P(0)->m_dFalloffExponent, 0.9, 1e-12);
    EXPECT_EQ(f.P(1)->m_dFalloffExponent, 1.0) << "clamped from 1.1";
    // The outline stays valid because its vertices are updated in place. The values are saved here
    // and compared, vertex by vertex, with those of a full rebuild, so both ways must give the
    // same falloff.
    EXPECT_TRUE(f.c.m_bOutlineValid);
    std::vector<std::pair<f64, f64>> refreshed;
    for (auto* n = f.c.m_VertexPairs.GetHead(); n; n = n->pNext)
        refreshed.push_back({n->pData->m_dFalloffExponent, n->pData->m_dFalloffWeight});
    f.c.InvalidateOutline();
    f.c.BuildOutline();
    u32 i = 0;
    ASSERT_EQ(refreshed.size(), f.c.m_VertexPairs.GetCount());
    for (auto* n = f.c.m_VertexPairs.GetHead(); n; n = n->pNext, ++i) {
        EXPECT_NEAR(refreshed[i].first, n->pData->m_dFalloffExponent, 1e-12) << i;
        EXPECT_NEAR(refreshed[i].second, n->pData->m_dFalloffWeight, 1e-12) << i;
    }

    f.P(0)->m_dFalloffExponent = 0.5 + 1e-10;
    f.P(1)->m_dFalloffExponent = 0.5;
    f.c.GetFalloff(&e, &w, &mixed, 1);
    EXPECT_FALSE(mixed) << "1e-9 or less is not mixed";
    f.c.SelectAll(false);
    f.c.GetFalloff(&e, &w, &mixed, 1);
    EXPECT_EQ(e, 0.0);
    EXPECT_EQ(w, 0.0);
    // Nothing is selected, yet the call still reaches points 0 and 1, which held about 0.5 before.
    f.c.SetFalloff(std::nan(""), 0.5, 0, false);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(f.P(k)->m_dFalloffExponent, 0.0) << "NaN clamps to 0";
}

// Moving only the outer edge of an attached point has to detach it, while moving the inner edge of
// an attached point takes the outer along.
TEST(MaskSelection, MoveSelected) {
    Fixture f;
    f.P(1)->m_bOuterSelected = true;
    f.P(2)->m_bInnerSelected = true;
    f.c.UpdateWidgetPlacement(false);
    const CVx2Vector widgetBefore = f.c.m_pWidget->m_ptPosition;
    const f64 d[2] = {5, -5};
    f.c.MoveSelected(d, false);
    EXPECT_TRUE(f.P(1)->m_bDetached);
    EXPECT_EQ(f.P(1)->m_vInner, CVx2Vector(100, 0));
    EXPECT_EQ(f.P(1)->m_vOuter, CVx2Vector(105, -5));
    EXPECT_EQ(f.P(2)->m_vInner, CVx2Vector(105, 95));
    EXPECT_EQ(f.P(2)->m_vOuter, CVx2Vector(105, 95)) << "attached: the outer follows";
    EXPECT_EQ(f.c.m_pWidget->m_ptPosition, widgetBefore + CVx2Vector(5, -5));
    EXPECT_FALSE(f.c.m_bOutlineValid);
    EXPECT_EQ(f.link.calls, 0u);

    const f64 inf = std::numeric_limits<f64>::infinity();
    // A delta with one component that is not finite is refused as a whole; otherwise the position
    // could never be brought back by a later move.
    const f64 bad[][2] = {{std::nan(""), 0}, {inf, 0}, {0, -inf}};
    for (const auto& b : bad) {
        f.c.MoveSelected(b, true);
        EXPECT_EQ(f.P(2)->m_vInner, CVx2Vector(105, 95));
    }
}

// A click near the outline splits the segment it hits, and a click elsewhere appends. The bare
// AddPoint calls are the helper that fills the set; f.c.AddPoint is the method being tested.
TEST(MaskSelection, AddPointAppendsOrSplits) {
    {
        Fixture f(false);
        AddPoint(f.set(), 0, 0);
        AddPoint(f.set(), 100, 0);
        // Only 1 away from the line between the two points, well within the radius of 10, yet
        // there is no split with fewer than three pairs.
        const f64 pos[2] = {50, 1};
        f.c.AddPoint(pos, 10, 2);
        ASSERT_EQ(f.set().m_Points.GetCount(), 3u);
        EXPECT_EQ(f.P(2)->m_vInner, CVx2Vector(50, 1)) << "two pairs: appended";
        EXPECT_TRUE(f.P(2)->m_bInnerSelected);
    }
    {
        Fixture f;
        f.P(0)->m_bInnerSelected = true;
        f.c.UpdateWidgetPlacement(false);
        const f64 far[2] = {50, 300};
        f.c.AddPoint(far, 10, 2);
        ASSERT_EQ(f.set().m_Points.GetCount(), 5u);
        EXPECT_EQ(f.P(4)->m_vInner, CVx2Vector(50, 300));
        EXPECT_FALSE(f.P(0)->m_bInnerSelected);
    }
    Fixture f;
    // Half a unit right of the edge from point 1 to point 2. The new point is put on the edge at
    // (100,30), not at the click, and takes index 2, which moves the old point 2 to index 3.
    const f64 pos[2] = {100.5, 30};
    f.c.AddPoint(pos, 10, 0);
    ASSERT_EQ(f.set().m_Points.GetCount(), 5u);
    EXPECT_NEAR(f.P(2)->m_vInner.x, 100, 1e-12);
    EXPECT_NEAR(f.P(2)->m_vInner.y, 30, 1e-9) << "inserted on the right edge";
    EXPECT_TRUE(f.P(2)->m_bInnerSelected);
    EXPECT_GE(f.link.calls, 1u);
}

TEST(MaskSelection, SplitSegment) {
    {
        Fixture f;
        // Halving a straight segment must leave it straight, so the new point gets no tangents and
        // no spline flag.
        auto* node = f.c.SplitSegment(f.set().m_Points.GetHead(), 0.5);
        EXPECT_EQ(node->pData->m_vInner, CVx2Vector(50, 0));
        EXPECT_EQ(node->pData->m_vInnerNextTangent, CVx2Vector());
        EXPECT_FALSE(node->pData->m_bSpline);
        EXPECT_EQ(f.set().m_Points.GetCount(), 5u);
    }
    // An animated spline segment: at every key time the new point is on
    // the old curve and the halves reproduce it.
    Fixture f;
    CPointPair& p = *f.P(0);
    CPointPair& q = *f.P(1);
    struct SKeyShape {
        f64 time;
        CVx2Vector pNext, qPrev, qPos;
    } shapes[] = {{0.0, {20, 30}, {-10, 25}, {100, 0}}, {10.0, {5, -40}, {-30, -5}, {120, 40}}};
    // Each pass sets the live values first and then stores them as keys, so the two times hold
    // different curves.
    for (const SKeyShape& k : shapes) {
        p.m_bSpline = q.m_bSpline = true;
        p.m_vInnerNextTangent = p.m_vOuterNextTangent = k.pNext;
        q.m_vInnerPrevTangent = q.m_vOuterPrevTangent = k.qPrev;
        q.m_vInner = q.m_vOuter = k.qPos;
        p.StoreKeys(k.time);
        q.StoreKeys(k.time);
    }
    const f64 t = 0.3;
    auto* node = f.c.SplitSegment(f.set().m_Points.GetHead(), t);
    CPointPair& m = *node->pData;
    // The split must rewrite the keys at both times, not only the live values, so everything is
    // read back through EvaluateAt.
    for (const SKeyShape& k : shapes) {
        p.EvaluateAt(k.time);
        q.EvaluateAt(k.time);
        m.EvaluateAt(k.time);
        // The old curve is built from the table, because the split shortens the handles of p and
        // q. A control point is the point plus twice its tangent: at time 0 that gives (40,60) and
        // (80,50), and the curve at t = 0.3 passes through (35.46, 35.91).
        const CVx2Vector P0 = p.m_vInner, P3 = k.qPos;
        const CVx2Vector P1 = P0 + k.pNext * 2.0, P2 = P3 + k.qPrev * 2.0;
        const CVx2Vector on = Bezier(P0, P1, P2, P3, t);
        EXPECT_NEAR(m.m_vInner.x, on.x, 1e-9) << k.time;
        EXPECT_NEAR(m.m_vInner.y, on.y, 1e-9) << k.time;
        for (u32 i = 0; i <= 64; ++i) {
            const f64 s = i / 64.0;
            const CVx2Vector whole = Bezier(P0, P1, P2, P3, s);
            // Maps s on the old curve to a parameter on the half that contains it. With t = 0.3, s
            // = 0.15 is 0.5 on the first half, and s = 0.65 is 0.5 on the second.
            const CVx2Vector half =
                s <= t ? Bezier(P0, P0 + p.m_vInnerNextTangent * 2.0, m.m_vInner + m.m_vInnerPrevTangent * 2.0, m.m_vInner, s / t)
                       : Bezier(m.m_vInner, m.m_vInner + m.m_vInnerNextTangent * 2.0, q.m_vInner + q.m_vInnerPrevTangent * 2.0, q.m_vInner,
                                (s - t) / (1 - t));
            EXPECT_NEAR(whole.x, half.x, 1e-9) << k.time << " " << s;
            EXPECT_NEAR(whole.y, half.y, 1e-9) << k.time << " " << s;
        }
        EXPECT_NE(m.FindKeyAt(k.time, false), CVxAnimation::kNone);
    }
}

TEST(MaskSelection, FindNearestOutlinePoint) {
    Fixture f;
    // 3 below the top edge, so the result is dropped onto (50,0), halfway along the segment that
    // starts at the head node.
    const f64 q[2] = {50, 3};
    f64 out[2];
    CContour::PointNode* seg = nullptr;
    f64 t = -1;
    f.c.FindNearestOutlinePoint(out, q, 10, true, &seg, &t);
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(seg, f.set().m_Points.GetHead());
    EXPECT_NEAR(t, 0.5, 1e-12);

    // The nearest edge is 40 away and the radius is 10. The query comes back unchanged, the
    // segment is null and t is 0.
    const f64 far[2] = {50, 40};
    f.c.FindNearestOutlinePoint(out, far, 10, true, &seg, &t);
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(out[1], 40);
    EXPECT_EQ(seg, nullptr);
    EXPECT_EQ(t, 0.0);
    const f64 nan[2] = {std::nan(""), 0};
    f.c.FindNearestOutlinePoint(out, nan, 10, true, &seg, &t);
    EXPECT_EQ(seg, nullptr);

    Fixture two(false);
    AddPoint(two.set(), 0, 0);
    AddPoint(two.set(), 10, 0);
    seg = reinterpret_cast<CContour::PointNode*>(&two);
    t = 7;
    two.c.FindNearestOutlinePoint(out, q, 100, true, &seg, &t);
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(t, 7) << "fewer than 3 pairs leave t untouched";

    CVxShadingMask mask(0);
    // No contour has this index, so the mask is left without an active one.
    mask.SetActiveContour(99);
    EXPECT_EQ(mask.GetActiveContour(), nullptr);
    mask.FindNearestOutlinePoint(out, q, 10, 2);
    EXPECT_EQ(out[1], 3) << "no active contour: the query";
}

TEST(MaskSelection, RandomInteriorPointOfATriangle) {
    Fixture f(false);
    AddPoint(f.set(), 0, 0);
    AddPoint(f.set(), 100, 0);  // a horizontal edge
    AddPoint(f.set(), 50, 80);
    // A fixed seed makes values drawn from std::rand the same on each run with the same library.
    std::srand(7);
    for (u32 i = 0; i < 10000; ++i) {
        f64 out[2];
        ASSERT_TRUE(f.c.GetRandomInteriorPoint(out));
        const f64 x = out[0], y = out[1];
        // The sides lean in by 50/80 per unit of y, so at y = 40 the allowed range of x is 25 to
        // 75.
        const bool inside = y >= 0 && y <= 80 && x >= y * 50.0 / 80.0 - 1e-9 && x <= 100 - y * 50.0 / 80.0 + 1e-9;
        ASSERT_TRUE(inside) << x << "," << y;
    }
    Fixture two(false);
    // A single point encloses no area, so the call fails and must leave the output as it was.
    AddPoint(two.set(), 0, 0);
    f64 out[2] = {7, 7};
    EXPECT_FALSE(two.c.GetRandomInteriorPoint(out));
    EXPECT_EQ(out[0], 7);
}
