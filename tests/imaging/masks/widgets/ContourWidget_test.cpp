/*
 * Checks how contour edits move points, tangents and outer edges, against coordinates worked out
 * by hand. The tests build small contours, set selection and key flags straight on the points, run
 * an edit and read the same point objects back. An edit that takes effect leaves a key at the
 * contour's m_dTime, so FindKeyAt serves as a second witness beside the coordinates. The last test
 * reaches the same kind of edit through the contour's transformation widget instead of a direct
 * call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

#include "MaskTestSupport.h"
#include "imaging/masks/VxShadingMask.h"

using namespace Tintora;
using namespace Tintora::masktest;

namespace {

// Hung on a contour's m_pEditorLink, it counts the notifications, so a test can tell an edit that
// reported new keys from one that stayed silent.
struct CountingLink : CVxKeyframeEditorInterface::ILink {
    void KeysChanged() override { ++calls; }
    u32 calls = 0;
};

void ExpectNear(const CVx2Vector& a, const CVx2Vector& b, const char* what, f64 tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
}

// Takes its argument by value because Normalize works in place; the caller's vector keeps its
// length.
CVx2Vector Unit2(CVx2Vector v) {
    v.Normalize();
    return v;
}

// The caller owns the returned contour; the tests hold it in a unique_ptr. The ring closes by
// itself, so the last corner's next neighbour is the first. Widget placement runs last, once the
// points it depends on exist.
CContour* Polygon(std::initializer_list<CVx2Vector> corners) {
    auto* c = new CContour;
    for (const CVx2Vector& v : corners) AddPoint(*c->m_pEditSet, v.x, v.y);
    c->UpdateWidgetPlacement(false);
    return c;
}

}  // namespace

// One point per row shows how edge mode, selection, attachment and key state combine. In mode 1 a
// selected inner edge carries an attached outer edge along, while moving an attached outer edge
// detaches it. In mode 0 both edges move, even with nothing selected. A point with no key at the
// current time stays put unless createKeys is set, and then the link is told once.
TEST(ContourWidget, TranslateRows) {
    enum ESel { kNone, kInner, kOuter };
    struct SRow {
        u8 edgeMode;
        ESel sel;
        bool attached, keyed, createKeys;
        CVx2Vector inner, outer;  // after the move by (10, 0)
        bool detachedAfter;
        u32 notified;
    } rows[] = {
        {1, kInner, true, true, false, {10, 0}, {10, 0}, false, 0}, {1, kOuter, true, true, false, {0, 0}, {10, 0}, true, 0},
        {1, kInner, false, true, false, {10, 0}, {5, 5}, true, 0},  {0, kNone, false, true, false, {10, 0}, {15, 5}, true, 0},
        {0, kOuter, true, true, false, {10, 0}, {10, 0}, false, 0}, {1, kInner, false, false, false, {0, 0}, {5, 5}, true, 0},
        {1, kInner, false, false, true, {10, 0}, {5, 5}, true, 1},
    };
    for (const SRow& r : rows) {
        // Contour and link are new for each row, so keys and counts cannot carry over from the row
        // before.
        CContour c;
        CountingLink link;
        c.m_pEditorLink = &link;
        c.m_dTime = 4.0;
        CPointPair& p = *AddPoint(*c.m_pEditSet, 0, 0);
        if (!r.attached) {
            p.m_bDetached = true;
            p.m_vOuter = CVx2Vector(5, 5);
        }
        p.m_bInnerSelected = r.sel == kInner;
        p.m_bOuterSelected = r.sel == kOuter;
        p.m_bKeyedAtTime = r.keyed;
        c.TranslateSelection(CVx2Vector(10, 0), r.edgeMode, r.createKeys);
        const int row = int(&r - rows);
        ExpectNear(p.m_vInner, r.inner, "inner");
        ExpectNear(p.m_vOuter, r.outer, "outer");
        EXPECT_EQ(p.m_bDetached, r.detachedAfter) << row;
        EXPECT_EQ(link.calls, r.notified) << row;
        // The starting outer edge decides what counts as movement. The sixth row expects (0, 0)
        // and (5, 5), exactly where its point began, so moved is false and no key may exist at
        // 4.0.
        const CVx2Vector outerBefore = r.attached ? CVx2Vector(0, 0) : CVx2Vector(5, 5);
        const bool moved = !(r.inner == CVx2Vector(0, 0)) || !(r.outer == outerBefore);
        EXPECT_EQ(p.FindKeyAt(4.0, false) != CVxAnimation::kNone, moved) << row;
    }
}

TEST(ContourWidget, RotateScaleShearKeepTheirTangentRules) {
    std::unique_ptr<CContour> c(Polygon({{10, 0}, {0, 10}}));
    CPointPair& corner = *PointAt(*c->m_pEditSet, 0);
    CPointPair& spline = *PointAt(*c->m_pEditSet, 1);
    corner.m_vInnerNextTangent = corner.m_vOuterNextTangent = CVx2Vector(1, 0);
    spline.m_bSpline = true;
    spline.m_vInnerNextTangent = spline.m_vOuterNextTangent = CVx2Vector(1, 0);
    // Nothing is selected and the mode is 0, so both points turn. A positive quarter turn takes +x
    // to -y: (10, 0) goes to (0, -10), and the spline tangent (1, 0) to (0, -1).
    c->RotateSelection(M_PI / 2, CVx2Vector(0, 0), 0, false);
    ExpectNear(corner.m_vInner, CVx2Vector(0, -10), "rotated corner");
    ExpectNear(corner.m_vInnerNextTangent, CVx2Vector(1, 0), "a corner point keeps its tangents");
    ExpectNear(spline.m_vInnerNextTangent, CVx2Vector(0, -1), "a spline point's tangents turn");
    ExpectNear(spline.m_vOuter, spline.m_vInner, "attached outer copied");

    // A new time separates the keys of the next two edits from those the rotation left behind.
    c->m_dTime = 9.0;
    // 0.6 and 0.8 are the cosine and sine of a slanted axis (0.36 + 0.64 = 1). Factors of 1, and a
    // shear of 0 below, must give the points back whatever the axis, yet still key them.
    c->ScaleSelection(CVx2Vector(1, 1), CVx2Vector(3, 3), 0.6, 0.8, 0, false);
    c->ShearSelection(CVx2Vector(0, 0), CVx2Vector(3, 3), 0.6, 0.8, 0, false);
    ExpectNear(corner.m_vInner, CVx2Vector(0, -10), "identity scale and shear", 1e-12);
    EXPECT_NE(corner.FindKeyAt(9.0, false), CVxAnimation::kNone);
    EXPECT_NE(spline.FindKeyAt(9.0, false), CVxAnimation::kNone);

    // Scale (2, 1) at angle 0 stretches x; a shear (0.5, 0) at angle 0
    // moves x by 0.5 v with v = dy.
    c->ScaleSelection(CVx2Vector(2, 1), CVx2Vector(0, 0), 1, 0, 0, false);
    ExpectNear(corner.m_vInnerNextTangent, CVx2Vector(2, 0), "scaled tangent");
    c->ShearSelection(CVx2Vector(0.5, 0), CVx2Vector(0, 0), 1, 0, 0, false);
    // The scale left x at 0, since twice 0 is 0, and y at -10. The shear then adds 0.5 * -10 = -5
    // to x.
    ExpectNear(corner.m_vInner, CVx2Vector(-5, -10), "sheared");
}

TEST(ContourWidget, FeatherMovesCornersAlongMiters) {
    for (f64 f : {3.0, -3.0}) {
        for (const auto& [w, h] : {std::pair<f64, f64>{20, 10}, {10, 10}}) {
            std::unique_ptr<CContour> c(Polygon({{0, 0}, {w, 0}, {w, h}, {0, h}}));
            c->FeatherSelection(f, 0, false);
            const CVx2Vector centre(w / 2, h / 2);
            for (u32 i = 0; i < 4; ++i) {
                const CPointPair& p = *PointAt(*c->m_pEditSet, i);
                const CVx2Vector d = p.m_vOuter - p.m_vInner;
                // Moving both sides of a right angle out by f moves the corner along the diagonal
                // by f * sqrt(2), about 4.243 for f = 3. The oblong and the square must agree, so
                // side lengths have no influence.
                EXPECT_NEAR(d.Length(), std::fabs(f) * std::sqrt(2.0), 1e-9) << w << " " << i;
                // The dot product with the ray from the centre to the corner is positive for an
                // offset pointing outwards, so its sign must follow the sign of f.
                const f64 away = d.Dot(p.m_vInner - centre);
                EXPECT_EQ(away > 0, f > 0) << w << "x" << h << " corner " << i << " f " << f;
                EXPECT_TRUE(p.m_bDetached);
            }
        }
    }
    CContour one;
    CountingLink link;
    one.m_pEditorLink = &link;
    AddPoint(*one.m_pEditSet, 1, 1);
    one.FeatherSelection(5, 0, true);
    // A lone point has no neighbours to take a direction from: it stays attached and, although
    // createKeys is set, nothing is reported.
    EXPECT_EQ(link.calls, 0u);
    EXPECT_FALSE(PointAt(*one.m_pEditSet, 0)->m_bDetached);

    // Legs in one direction give a unit miter; a leg doubling back, none.
    std::unique_ptr<CContour> r(Polygon({{0, 0}, {10, 0}, {20, 0}, {20, 10}, {0, 10}}));
    r->FeatherSelection(2, 0, false);
    ExpectNear(PointAt(*r->m_pEditSet, 1)->m_vOuter, CVx2Vector(10, -2), "straight: length 1 times f");
    std::unique_ptr<CContour> spike(Polygon({{0, 0}, {20, 0}, {10, 0}}));
    spike->FeatherSelection(2, 0, false);
    ExpectNear(PointAt(*spike->m_pEditSet, 1)->m_vOuter, CVx2Vector(20, 0), "u = -v: no offset");

    // Side tests of a convex polygon from the middle of a side.
    std::unique_ptr<CContour> sq(Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    // The first argument lies on the side y = 0 and the second is the place tested. The interior
    // has y above 0, so (5, -1) is outside and (5, 1) inside.
    EXPECT_TRUE(sq->PointsOutward(CVx2Vector(5, 0), CVx2Vector(5, -1)));
    EXPECT_FALSE(sq->PointsOutward(CVx2Vector(5, 0), CVx2Vector(5, 1)));

    // A smooth spline point with both tangents zero gets a finite offset.
    std::unique_ptr<CContour> z(Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    CPointPair& s = *PointAt(*z->m_pEditSet, 0);
    s.m_bSpline = s.m_bSmooth = true;
    z->FeatherSelection(2, 0, false);
    EXPECT_TRUE(std::isfinite(s.m_vOuter.x) && std::isfinite(s.m_vOuter.y));
    EXPECT_GT((s.m_vOuter - s.m_vInner).Length(), 0.0);
}

TEST(ContourWidget, PointTypesAndTangentDrags) {
    {
        CContour c;
        CPointPair& p = *AddPoint(*c.m_pEditSet, 5, 5);
        p.m_bInnerSelected = true;
        c.SetSelectionPointType(true, false, false);
        // With no neighbour to measure, the tangents get a fixed length of 10 along x, on both
        // edges because the point is attached.
        EXPECT_EQ(p.m_vInnerPrevTangent, CVx2Vector(-10, 0));
        EXPECT_EQ(p.m_vOuterNextTangent, CVx2Vector(10, 0));
    }
    std::unique_ptr<CContour> c(Polygon({{0, 0}, {100, 0}, {0, 30}}));
    CPointPair& p = *PointAt(*c->m_pEditSet, 0);
    p.m_bInnerSelected = true;
    c->SetSelectionPointType(true, false, false);
    // The length does not grow in proportion to the distance: half of 30 gives the 15 below, but
    // half of 100 would be 50, not 20. The previous neighbour of point 0 is the last corner, (0,
    // 30).
    EXPECT_NEAR(p.m_vInnerNextTangent.Length(), 20, 1e-12) << "neighbour 100 away";
    EXPECT_NEAR(p.m_vInnerPrevTangent.Length(), 15, 1e-12) << "neighbour 30 away";

    c->SetSelectionPointType(true, true, false);
    EXPECT_TRUE(p.m_bSmooth);
    EXPECT_TRUE(p.m_vInnerPrevTangent.IsParallel(p.m_vInnerNextTangent));
    EXPECT_NEAR(p.m_vInnerNextTangent.Length(), 20, 1e-12);

    // MoveActiveTangent takes its target from these three members; here they pick the next tangent
    // of the inner edge.
    c->m_pActivePoint = &p;
    c->m_bActiveTangentInner = c->m_bActiveTangentNext = true;
    c->MoveActiveTangent(CVx2Vector(0, 40), false);
    EXPECT_NEAR(p.m_vInnerPrevTangent.Length(), 15, 1e-12) << "the opposite keeps its length";
    // A dot product of -1 between unit vectors means exactly opposite directions, which is what a
    // smooth point must keep.
    EXPECT_NEAR(Unit2(p.m_vInnerPrevTangent).Dot(Unit2(p.m_vInnerNextTangent)), -1, 1e-12);
    EXPECT_EQ(p.m_vOuterNextTangent, p.m_vInnerNextTangent) << "attached: copied";

    c->SetSelectionPointType(false, false, false);
    EXPECT_EQ(p.m_vInnerNextTangent, CVx2Vector());
    EXPECT_FALSE(p.m_bSmooth);
}

TEST(ContourWidget, ScaleThroughTheWidgetIsKeyed) {
    std::unique_ptr<CContour> c(Polygon({{0, 0}, {40, 0}, {40, 40}, {0, 40}}));
    c->m_dTime = 2.0;
    for (u32 i : {0u, 1u}) PointAt(*c->m_pEditSet, i)->m_bInnerSelected = true;
    // The selection flags were set by hand, so the widget has to be placed again before its
    // position means anything.
    c->UpdateWidgetPlacement(true);
    const CVx2Vector centre = c->m_pWidget->m_ptPosition;
    ExpectNear(centre, CVx2Vector(20, 0), "the widget sits on the selection");
    // The lever is the drag length that adds 1 to the factor, so lever + 1 with the offset of 1
    // passed below doubles distances from (20, 0): x = 0 goes to 20 - 40 = -20 and x = 40 to 20 +
    // 40 = 60.
    const f64 v[2] = {CVxTransformationWidget::GetLever() + 1, CVxTransformationWidget::GetLever() + 1};
    c->m_pWidget->ApplyOperation(i32(CVxTransformationWidget::EOperation::Scale), v, false, 1, false);
    ExpectNear(PointAt(*c->m_pEditSet, 0)->m_vInner, CVx2Vector(-20, 0), "doubled offset");
    ExpectNear(PointAt(*c->m_pEditSet, 1)->m_vInner, CVx2Vector(60, 0), "doubled offset");
    ExpectNear(PointAt(*c->m_pEditSet, 2)->m_vInner, CVx2Vector(40, 40), "unselected stays");
    EXPECT_NE(PointAt(*c->m_pEditSet, 0)->FindKeyAt(2.0, false), CVxAnimation::kNone);
    EXPECT_EQ(PointAt(*c->m_pEditSet, 2)->FindKeyAt(2.0, false), CVxAnimation::kNone);
}
