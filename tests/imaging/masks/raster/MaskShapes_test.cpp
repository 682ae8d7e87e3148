// Preset and parametric shapes: what each type builds, when the parametric
// shape is rebuilt, the orientation, shape replacement over the point-set
// time line, keying at the current time and the active point.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RasterTestSupport.h"

namespace Tintora {
namespace {

using namespace rastertest;

// Returns twice the signed area of the polygon through the inner points, ignoring tangents. The
// points (0,0), (0,1), (1,1), (1,0) give -2. An empty set gives 0, since the loop with its modulo
// never runs.
f64 Shoelace(const CContour& c) {
    std::vector<CVx2Vector> v;
    for (auto* n = c.m_pEditSet->m_Points.GetHead(); n; n = n->pNext) v.push_back(n->pData->m_vInner);
    f64 s = 0;
    for (size_t i = 0; i < v.size(); ++i) s += v[i].x * v[(i + 1) % v.size()].y - v[(i + 1) % v.size()].x * v[i].y;
    return s;
}

// The same size goes into the mask's own fields and into PrepareGeometry, because presets take
// their size from the fields while the parametric shape follows the frame.
MaskPtr Prepared(u32 type, i32 w, i32 h, f64 midpoint = 50, f64 roundness = 0, f64 feather = 50) {
    MaskPtr m = NewMask(type);
    m->m_dWidth = w;
    m->m_dHeight = h;
    m->m_dMidpoint = midpoint;
    m->m_dRoundness = roundness;
    m->m_dFeather = feather;
    const i32 size[2] = {w, h};
    m->PrepareGeometry(size);
    return m;
}

// The reference is good only until the points are rebuilt or replaced; fetch it again after such a
// call. The index must be within the edit set.
CPointPair& P(CVxShadingMask& m, u32 i) { return *PointAt(*First(m).m_pEditSet, i); }

TEST(MaskShapes, CirclePresetBuiltOnceAtTheContoursTime) {
    MaskPtr m = NewMask(2);
    m->m_dWidth = 100;
    m->m_dHeight = 50;
    // A time other than 0 shows that the keys land at the contour's time and not at a fixed start.
    First(*m).m_dTime = 3.0;
    const i32 size[2] = {640, 480};  // the frame size is not used
    m->PrepareGeometry(size);
    EXPECT_EQ(m->m_nType, 0u);
    CContour& c = First(*m);
    ASSERT_EQ(c.m_pEditSet->m_Points.GetCount(), 4u);
    const f64 k = 0.2761423749153968;
    // The centre is (50, 25) and the radius 12.5, a quarter of the height. The points run right,
    // top, left, bottom: x = 50 + 12.5, y = 25 - 12.5, x = 50 - 12.5, y = 25 + 12.5.
    EXPECT_DOUBLE_EQ(P(*m, 0).m_vInner.x, 62.5);
    EXPECT_DOUBLE_EQ(P(*m, 1).m_vInner.y, 12.5);
    EXPECT_DOUBLE_EQ(P(*m, 2).m_vInner.x, 37.5);
    EXPECT_DOUBLE_EQ(P(*m, 3).m_vInner.y, 37.5);
    EXPECT_DOUBLE_EQ(P(*m, 0).m_vInnerNextTangent.y, -k * 12.5);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_TRUE(P(*m, i).m_bSpline && P(*m, i).m_bSmooth && !P(*m, i).m_bDetached);
        EXPECT_TRUE(P(*m, i).HasKeyAt(3.0, nullptr));
        EXPECT_EQ(P(*m, i).Curve(CPointPair::kInnerX).GetKeyCount(), 1u);
    }
    // The first call reset the type to 0, so this one has nothing to build. Without that reset the
    // preset would be appended again and the count would be 8.
    m->PrepareGeometry(size);
    EXPECT_EQ(c.m_pEditSet->m_Points.GetCount(), 4u);
}

TEST(MaskShapes, PresetsAppendParametricReplaces) {
    MaskPtr square = NewMask(1);
    square->m_dWidth = 100;
    square->m_dHeight = 100;
    AddPoint(*First(*square).m_pEditSet, 1, 1);
    AddPoint(*First(*square).m_pEditSet, 2, 2);
    const i32 size[2] = {100, 100};
    square->PrepareGeometry(size);
    ASSERT_EQ(First(*square).m_pEditSet->m_Points.GetCount(), 6u);
    // The two hand-made points keep indices 0 and 1, so index 2 is the preset's first corner:
    // centre 50 and d = 25 give (25, 75).
    EXPECT_DOUBLE_EQ(P(*square, 2).m_vInner.x, 25.0);  // (cx - d, cy + d)
    EXPECT_DOUBLE_EQ(P(*square, 2).m_vInner.y, 75.0);
    EXPECT_FALSE(P(*square, 2).m_bSpline);

    MaskPtr param = NewMask(4);
    for (u32 i = 0; i < 5; ++i) AddPoint(*First(*param).m_pEditSet, i, i);
    First(*param).m_pActivePoint = &P(*param, 2);
    const i32 frame[2] = {200, 100};
    param->PrepareGeometry(frame);
    EXPECT_EQ(First(*param).m_pEditSet->m_Points.GetCount(), 4u);
    EXPECT_EQ(First(*param).m_pActivePoint, nullptr);  // destroyed with its point
    // Unlike a preset, the parametric type survives the build, so that later changes to its
    // settings or the frame can rebuild it.
    EXPECT_EQ(param->m_nType, 4u);
}

// One table of the parametric families on a 200 x 100 frame (and 100 x 200).
TEST(MaskShapes, ParametricFamilies) {
    {
        MaskPtr m = Prepared(4, 200, 100, 50, 0, 0);
        // Even with feather 0 the band is one pixel wide and centred on the frame edge: 199.5 to
        // 200.5 on the right, -0.5 to 0.5 on the left.
        EXPECT_DOUBLE_EQ(P(*m, 0).m_vInner.x, 199.5);
        EXPECT_DOUBLE_EQ(P(*m, 2).m_vInner.x, 0.5);
        EXPECT_DOUBLE_EQ(P(*m, 0).m_vOuter.x, 200.5);
        EXPECT_DOUBLE_EQ(P(*m, 2).m_vOuter.x, -0.5);
        EXPECT_DOUBLE_EQ(P(*m, 1).m_vInner.y, 0.5);
        EXPECT_TRUE(P(*m, 0).m_bDetached);
    }
    {
        MaskPtr m = Prepared(4, 200, 100, 50, 100, 50);
        for (u32 i = 0; i < 4; ++i) {
            const CVx2Vector mid = (P(*m, i).m_vInner + P(*m, i).m_vOuter) * 0.5;
            // All four midpoints between inner and outer lie 75 from the centre, so full roundness
            // gives a circle even on a 2:1 frame.
            EXPECT_NEAR(std::hypot(mid.x - 100, mid.y - 50), 75.0, 1e-9) << i;
        }
    }
    {
        MaskPtr m = Prepared(4, 200, 100, 50, -100, 50);
        // Each rounded corner contributes two points here, with c = 10: 200 - 10 = 190 and 100 -
        // 10 = 90.
        ASSERT_EQ(First(*m).m_pEditSet->m_Points.GetCount(), 8u);
        EXPECT_DOUBLE_EQ(P(*m, 2).m_vInner.x, 190.0);  // w - c
        EXPECT_DOUBLE_EQ(P(*m, 3).m_vInner.x, 10.0);   // c
        EXPECT_DOUBLE_EQ(P(*m, 0).m_vInner.y, 90.0);   // h - c
    }
    {
        MaskPtr m = Prepared(4, 200, 100, 50, -10, 50);
        // With c = 91, more than half the height of 100, the corners of each short end no longer
        // fit side by side. Each end shrinks to a single point at y = 50, which leaves six points.
        ASSERT_EQ(First(*m).m_pEditSet->m_Points.GetCount(), 6u);
        EXPECT_DOUBLE_EQ(P(*m, 0).m_vInner.x, 109.0);  // w - c, c = 91
        EXPECT_DOUBLE_EQ(P(*m, 1).m_vInner.y, 50.0);   // the right end, horizontal
    }
    {
        MaskPtr m = Prepared(4, 100, 200, 50, -10, 50);
        ASSERT_EQ(First(*m).m_pEditSet->m_Points.GetCount(), 6u);
        EXPECT_DOUBLE_EQ(P(*m, 0).m_vInner.y, 91.0);  // (w + e - d, c): vertical
        EXPECT_DOUBLE_EQ(P(*m, 1).m_vInner.x, 50.0);  // the top end
    }
}

TEST(MaskShapes, ParametricRebuiltOnlyForRealChanges) {
    MaskPtr m = Prepared(4, 200, 100);
    // The point's address stands for the shape's identity: if it is unchanged, the points were not
    // rebuilt.
    const CPointPair* first = &P(*m, 0);
    const i32 size[2] = {200, 100};
    // The threshold lies between the two steps: a difference of 1e-10 counts as noise, one of 1e-6
    // as an edit.
    m->m_dFeather += 1e-10;
    m->PrepareGeometry(size);
    EXPECT_EQ(&P(*m, 0), first);
    m->m_dFeather += 1e-6;
    m->PrepareGeometry(size);
    EXPECT_NE(&P(*m, 0), first);
    const CPointPair* second = &P(*m, 0);
    const i32 other[2] = {201, 100};
    m->PrepareGeometry(other);
    EXPECT_NE(&P(*m, 0), second);
    // The rebuild also copies the frame's width into the mask.
    EXPECT_EQ(m->m_dWidth, 201.0);
}

TEST(MaskShapes, EveryShapeRunsNegative) {
    for (u32 type : {1u, 2u, 3u}) {
        MaskPtr m = Prepared(type, 160, 90);
        EXPECT_LT(Shoelace(First(*m)), 0.0) << type;
    }
    // The roundness values cover both signs and zero, and the frames are wide, tall and square,
    // since the parametric layout changes with each of these.
    for (f64 r : {-100.0, -60.0, -10.0, 0.0, 40.0, 100.0})
        for (auto [w, h] : {std::pair{200, 100}, std::pair{100, 200}, std::pair{100, 100}}) {
            MaskPtr m = Prepared(4, w, h, 30, r, 80);
            EXPECT_LT(Shoelace(First(*m)), 0.0) << r << " " << w << "x" << h;
            // The outline too, as the rasteriser reads it.
            const std::vector<CVx2Vector> v = InnerOutline(First(*m));
            f64 s = 0;
            for (size_t i = 0; i < v.size(); ++i) s += v[i].x * v[(i + 1) % v.size()].y - v[(i + 1) % v.size()].x * v[i].y;
            EXPECT_LT(s, 0.0);
        }
}

// ---- replacement ----

// A square keyed at 0 and, moved, at 20; evaluated at 10.
MaskPtr AnimatedSquare() {
    MaskPtr m = NewMask();
    CContour& c = First(*m);
    Rectangle(c, 10, 10, 30, 30, 0);
    // The time must be set before the points move, so that the moved positions become keys at 20
    // and leave those at 0 alone. Point 0 then goes from x = 30 to x = 70.
    c.m_dTime = 20;
    for (u32 i = 0; i < 4; ++i)
        MovePoint(c, *PointAt(*c.m_pEditSet, i), PointAt(*c.m_pEditSet, i)->m_vInner.x + 40, PointAt(*c.m_pEditSet, i)->m_vInner.y);
    // Leaves the contour at a time that has no key, between the two that do, so a replacement has
    // animation on both sides to preserve.
    c.EvaluateAt(10);
    return m;
}

// Reads the inner x curve alone and lets it stand for the whole point.
std::vector<f64> KeyTimes(const CPointPair& p) {
    std::vector<f64> t;
    const CVxAnimation& x = p.Curve(CPointPair::kInnerX);
    for (u32 i = 0; i < x.GetKeyCount(); ++i) t.push_back(x.GetKeyRecord(i).time);
    return t;
}

TEST(MaskShapes, ReplacingWithSameCountFusesIntoOneSet) {
    MaskPtr m = AnimatedSquare();
    CContour& c = First(*m);
    const f64 size[2] = {100, 100};
    c.ReplaceWithPreset(2, size);
    ASSERT_EQ(c.m_PointSets.GetCount(), 1u);
    CPointPair& p = *PointAt(*c.m_pEditSet, 0);
    // Circle and square both have four points, so the new shape becomes one more key on the
    // existing points, and the square's keys at 0 and 20 keep their values.
    EXPECT_EQ(KeyTimes(p), (std::vector<f64>{0, 10, 20}));
    EXPECT_DOUBLE_EQ(p.Curve(CPointPair::kInnerX).Evaluate(10), 75.0);  // the circle's first point
    EXPECT_DOUBLE_EQ(p.Curve(CPointPair::kInnerX).Evaluate(0), 30.0);
    EXPECT_DOUBLE_EQ(p.Curve(CPointPair::kInnerX).Evaluate(20), 70.0);
}

TEST(MaskShapes, ReplacingWithOtherCountMakesThreeSets) {
    MaskPtr m = AnimatedSquare();
    CContour& c = First(*m);
    c.m_pActivePoint = PointAt(*c.m_pEditSet, 1);
    MaskPtr eight = Prepared(4, 200, 100, 50, -100, 50);
    c.ReplaceWithShapeOf(First(*eight));
    // Eight points cannot be matched to four, so the time line is cut: the square up to 10, the
    // new shape from 10, and the square again from 11 with its key at 20.
    ASSERT_EQ(c.m_PointSets.GetCount(), 3u);
    EXPECT_EQ(SetAt(c, 0)->m_dStartTime, 0.0);
    EXPECT_EQ(SetAt(c, 1)->m_dStartTime, 10.0);
    EXPECT_EQ(SetAt(c, 2)->m_dStartTime, 11.0);
    EXPECT_EQ(SetAt(c, 1)->m_Points.GetCount(), 8u);
    EXPECT_EQ(KeyTimes(*PointAt(*SetAt(c, 0), 0)), (std::vector<f64>{0}));  // keys up to 9
    EXPECT_EQ(KeyTimes(*PointAt(*SetAt(c, 1), 0)), (std::vector<f64>{10}));
    EXPECT_EQ(KeyTimes(*PointAt(*SetAt(c, 2), 0)), (std::vector<f64>{20}));
    EXPECT_EQ(c.m_pEditSet, SetAt(c, 1));
    // The active point's set was cut, not destroyed: it stays.
    EXPECT_EQ(c.m_pActivePoint, PointAt(*SetAt(c, 0), 1));
}

TEST(MaskShapes, ReplacingAtTheSetsStartDropsItsPoints) {
    MaskPtr m = AnimatedSquare();
    CContour& c = First(*m);
    // At the set's own start there is no earlier stretch to keep, so the old points are destroyed
    // rather than cut, and a pointer to one of them must be cleared.
    c.EvaluateAt(0);
    c.m_pActivePoint = PointAt(*c.m_pEditSet, 0);
    const f64 size[2] = {100, 100};
    c.ReplaceWithPreset(2, size);
    EXPECT_EQ(c.m_pActivePoint, nullptr);
    ASSERT_EQ(c.m_PointSets.GetCount(), 1u);
    CPointPair& p = *PointAt(*c.m_pEditSet, 0);
    // The circle takes over the key at 0, now 75 instead of 30, while the square's key at 20
    // remains.
    EXPECT_EQ(KeyTimes(p), (std::vector<f64>{0, 20}));
    EXPECT_DOUBLE_EQ(p.Curve(CPointPair::kInnerX).Evaluate(0), 75.0);
}

TEST(MaskShapes, OpenAndCloseResetTheActivePointTheyDestroy) {
    MaskPtr m = AnimatedSquare();
    CContour& c = First(*m);
    c.EvaluateAt(0);
    c.m_pActivePoint = PointAt(*c.m_pEditSet, 3);
    u8 flag = 0;
    c.OpenPointSet(flag);  // the set at its own start goes
    EXPECT_EQ(c.m_pActivePoint, nullptr);
    // Four points match the count of the continuation, which is what lets ClosePointSet fuse the
    // two sets into one.
    for (u32 i = 0; i < 4; ++i) AddPoint(*c.m_pEditSet, i, 2 * i);
    c.m_pActivePoint = PointAt(*c.m_pEditSet, 2);
    c.ClosePointSet(flag);  // fused into the continuation: the new set goes
    EXPECT_EQ(c.m_PointSets.GetCount(), 1u);
    // Either outcome is accepted: a null pointer, or one that belongs to the surviving set. The
    // search compares addresses only, so a stale pointer would fail the test without being
    // dereferenced.
    if (c.m_pActivePoint) {
        bool alive = false;
        for (auto* n = c.m_pEditSet->m_Points.GetHead(); n; n = n->pNext) alive |= n->pData == c.m_pActivePoint;
        EXPECT_TRUE(alive);
    }
}

// ---- keying ----

TEST(MaskShapes, KeyAtCurrentTimeStoresThenFlipsTheFlag) {
    MaskPtr m = NewMask();
    CContour& c = First(*m);
    Rectangle(c, 10, 10, 30, 30, 0);
    c.EvaluateAt(5);
    // The first call stores the key with flag 1; the second and third find it there and only flip
    // the flag, to 0 and back to 1.
    const u8 expected[3] = {1, 0, 1};
    for (u8 want : expected) {
        c.KeyAtCurrentTime(false);
        for (u32 i = 0; i < 4; ++i) {
            // The 9 is neither expected value, so a match proves that HasKeyAt wrote the flag.
            u8 flag = 9;
            ASSERT_TRUE(PointAt(*c.m_pEditSet, i)->HasKeyAt(5, &flag));
            EXPECT_EQ(flag, want) << i;
        }
    }
    c.EvaluateAt(0);  // the set's start: nothing
    const std::vector<f64> before = KeyTimes(*PointAt(*c.m_pEditSet, 0));
    u8 flag = 9;
    PointAt(*c.m_pEditSet, 0)->HasKeyAt(0, &flag);
    c.KeyAtCurrentTime(false);
    EXPECT_EQ(KeyTimes(*PointAt(*c.m_pEditSet, 0)), before);
    u8 after = 9;
    PointAt(*c.m_pEditSet, 0)->HasKeyAt(0, &after);
    // Comparing the flag as well as the key times shows that at the set's start the key is not
    // even flipped.
    EXPECT_EQ(after, flag);
}

TEST(MaskShapes, KeyAtCurrentTimeSelectedOnlyAndOnAnEmptySet) {
    MaskPtr m = NewMask();
    CContour& c = First(*m);
    Rectangle(c, 10, 10, 30, 30, 0);
    // Selecting the inner point alone is enough to count as selected; point 0 serves as the
    // unselected control.
    PointAt(*c.m_pEditSet, 1)->m_bInnerSelected = true;
    c.EvaluateAt(5);
    c.KeyAtCurrentTime(true);
    EXPECT_TRUE(PointAt(*c.m_pEditSet, 1)->HasKeyAt(5, nullptr));
    EXPECT_FALSE(PointAt(*c.m_pEditSet, 0)->HasKeyAt(5, nullptr));

    MaskPtr empty = NewMask();
    CContour& e = First(*empty);
    e.EvaluateAt(7);
    e.KeyAtCurrentTime(false);
    // With no points to carry a key, the time is recorded as a second set starting at 7, next to
    // the original one.
    EXPECT_EQ(e.m_PointSets.GetCount(), 2u);  // an empty set from 7
    EXPECT_EQ(SetAt(e, 1)->m_dStartTime, 7.0);
}

}  // namespace
}  // namespace Tintora
