/*
 * Checks how a contour's edit set becomes an outline, an area and a widget placement. Points are
 * put into m_pEditSet by hand; BuildOutline turns them into the m_VertexPairs records, where a
 * segment ends with a record whose m_dT is 1.0 and any samples come before it. GetArea builds the
 * outline if needed and leaves the tessellated shapes in m_Primitives. The tests write point
 * fields directly, so they call InvalidateOutline themselves before they ask for a second result.
 * The placement test uses the same points through their selection flags and then reads the widget.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "MaskTestSupport.h"
#include "imaging/foundation/maths/detail/VxHugeInteger.h"
#include "imaging/masks/detail/VxMaskInternal.h"
#include "imaging/masks/detail/VxOutline.h"

using namespace Tintora;
using namespace Tintora::masktest;

namespace {

using Poly = std::vector<CVx2Vector>;

void Fill(CContour& c, const Poly& poly, bool spline = false) {
    for (const CVx2Vector& v : poly) AddPoint(*c.m_pEditSet, v.x, v.y)->m_bSpline = spline;
}

// Copies only the pointers; the records still belong to the contour's list, so the tests collect
// them again after each build.
std::vector<const CContour::SVertexPair*> Records(const CContour& c) {
    std::vector<const CContour::SVertexPair*> r;
    for (auto* n = c.m_VertexPairs.GetHead(); n; n = n->pNext) r.push_back(n->pData);
    return r;
}

// The modulo closes the polygon from the last point to the first, and the absolute value makes the
// winding direction irrelevant. It suits only polygons that don't cross themselves: for the
// figure-eight used below the signed terms are -10000 and 10000, which cancel to 0.
f64 Shoelace(const Poly& p) {
    f64 s = 0.0;
    for (size_t i = 0; i < p.size(); ++i) {
        const CVx2Vector& a = p[i];
        const CVx2Vector& b = p[(i + 1) % p.size()];
        s += a.x * b.y - b.x * a.y;
    }
    return std::fabs(s) * 0.5;
}

// Exact comparison on purpose: segment ends must be copied from the points, not recomputed. A NaN
// coordinate equals nothing, not even itself.
bool Same(const CVx2Vector& a, const CVx2Vector& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

TEST(MaskOutline, FewPointsAndPlainPolygons) {
    for (u32 n : {0u, 1u}) {
        CContour c;
        for (u32 i = 0; i < n; ++i) AddPoint(*c.m_pEditSet, 5, 5);
        // Asking for the area comes first because it also triggers the build whose empty lists are
        // checked next.
        EXPECT_EQ(c.GetArea(), 0.0);
        EXPECT_TRUE(c.m_VertexPairs.IsEmpty());
        EXPECT_TRUE(c.m_Primitives.IsEmpty());
    }
    CContour two;
    Fill(two, {{0, 0}, {10, 0}});
    EXPECT_EQ(two.GetArea(), 0.0);
    auto r = Records(two);
    // Two points already form a closed outline: one segment there and one back. A record stands
    // for the end of its segment, so the first holds (10, 0) and the last returns to the start.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(Same(r[0]->m_vInner, {10, 0}));
    EXPECT_TRUE(Same(r[1]->m_vInner, {0, 0}));
    EXPECT_EQ(r[0]->m_dT, 1.0);
    EXPECT_EQ(r[1]->m_dT, 1.0);

    CContour square;
    // Tangents are ignored without the spline flag.
    Fill(square, {{0, 0}, {100, 0}, {100, 50}, {0, 50}});
    // If this tangent were used, the first side would gain samples and bulge, so the count of 4
    // records and the bounds of 100 by 50 would both fail.
    PointAt(*square.m_pEditSet, 0)->m_vInnerNextTangent = CVx2Vector(500, 500);
    square.BuildOutline();
    r = Records(square);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_TRUE(Same(r[0]->m_vInner, {100, 0}));
    EXPECT_TRUE(Same(r[1]->m_vInner, {100, 50}));
    EXPECT_TRUE(Same(r[2]->m_vInner, {0, 50}));
    EXPECT_TRUE(Same(r[3]->m_vInner, {0, 0}));
    EXPECT_EQ(square.m_dMinX, 0.0);
    EXPECT_EQ(square.m_dMinY, 0.0);
    EXPECT_EQ(square.m_dMaxX, 100.0);
    EXPECT_EQ(square.m_dMaxY, 50.0);
    EXPECT_NEAR(square.GetArea(), 5000.0, 1e-9);
}

TEST(MaskOutline, SamplingRules) {
    {  // Ends within one unit: no samples, however far the tangents reach.
        CContour c;
        // The first two points are about 0.71 apart (the root of 0.25 + 0.25), which is under the
        // limit of one unit.
        Fill(c, {{0, 0}, {0.5, 0.5}, {100, 0}}, true);
        PointAt(*c.m_pEditSet, 0)->m_vInnerNextTangent = CVx2Vector(0, 800);
        PointAt(*c.m_pEditSet, 0)->m_vOuterNextTangent = CVx2Vector(0, 800);
        PointAt(*c.m_pEditSet, 1)->m_vInnerPrevTangent = CVx2Vector(800, 0);
        PointAt(*c.m_pEditSet, 1)->m_vOuterPrevTangent = CVx2Vector(800, 0);
        c.BuildOutline();
        EXPECT_EQ(Records(c).front()->m_dT, 1.0);  // P1's record first: no sample before it
    }
    // One detached end: samples carry the flag and the outer curve; falloff
    // is interpolated along the segment.
    CContour c;
    Fill(c, {{0, 0}, {200, 0}, {100, 150}}, false);
    CPointPair* p0 = PointAt(*c.m_pEditSet, 0);
    CPointPair* p1 = PointAt(*c.m_pEditSet, 1);
    // One smooth end is enough to curve a segment; P1 keeps the flag cleared.
    p0->m_bSpline = true;
    p0->m_vInnerNextTangent = CVx2Vector(30, 60);
    p0->m_vOuterNextTangent = CVx2Vector(30, 60);
    p0->m_dFalloffExponent = 0.2;
    p1->m_dFalloffExponent = 0.6;
    p0->m_dFalloffWeight = 1.0;
    p1->m_dFalloffWeight = 0.0;
    c.BuildOutline();
    bool sawHalf = false;
    u32 samples = 0;
    for (auto* r : Records(c)) {
        // Segment ends repeat the points themselves; only samples carry interpolated values.
        if (r->m_dT == 1.0) continue;
        ++samples;
        EXPECT_TRUE(Same(r->m_vOuter, r->m_vInner)) << "attached segment";
        EXPECT_FALSE(r->m_bDetached);
        // Halfway along, the exponent is 0.2 + 0.5 * (0.6 - 0.2) = 0.4 and the weight falls from 1
        // to 0.5.
        if (r->m_dT == 0.5) {
            sawHalf = true;
            EXPECT_DOUBLE_EQ(r->m_dFalloffExponent, 0.4);
            EXPECT_DOUBLE_EQ(r->m_dFalloffWeight, 0.5);
        }
    }
    EXPECT_GT(samples, 0u);
    EXPECT_TRUE(sawHalf);
    // Only P1 is detached, yet the samples between P0 and P1 must all report it, since one
    // detached end gives the whole segment a separate outer curve.
    p1->m_bDetached = true;
    p1->m_vOuter = CVx2Vector(220, -20);
    c.InvalidateOutline();
    c.BuildOutline();
    for (auto* r : Records(c))
        if (r->m_dT < 1.0) EXPECT_TRUE(r->m_bDetached);
}

// A point's m_pVertexPairLink leads to the first record of the segment that starts at that point.
// The segment runs up to, but not including, the record the next point links to.
TEST(MaskOutline, VertexPairLinksWalkEachSegmentOnce) {
    CContour c;
    Fill(c, {{0, 0}, {300, 0}, {300, 200}, {0, 200}}, true);
    for (auto* n = c.m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
        n->pData->m_vInnerNextTangent = CVx2Vector(40, 40);
        n->pData->m_vInnerPrevTangent = CVx2Vector(-40, 40);
    }
    c.BuildOutline();
    EXPECT_EQ(PointAt(*c.m_pEditSet, 0)->m_pVertexPairLink, c.m_VertexPairs.GetHead());
    u32 visited = 0;
    for (auto* n = c.m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
        // The last point's segment ends at the first point, so the successor wraps to the head.
        const CPointPair* q = (n->pNext ? n->pNext : c.m_pEditSet->m_Points.GetHead())->pData;
        const CContour::SVertexPair* last = nullptr;
        // The wrap from tail to head matters for the last segment: its stop mark is the first
        // point's link, which is the list head and can be reached only by going round.
        for (auto* v = n->pData->m_pVertexPairLink; v != q->m_pVertexPairLink; v = v->pNext ? v->pNext : c.m_VertexPairs.GetHead()) {
            last = v->pData;
            ++visited;
            // The walk is circular, so a wrong link would loop forever; this stops it once more
            // records are visited than exist.
            ASSERT_LE(visited, c.m_VertexPairs.GetCount());
        }
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->m_dT, 1.0);
        EXPECT_TRUE(Same(last->m_vInner, q->m_vInner));
    }
    // With the per-segment checks above, an equal total means that no record is skipped and none
    // is shared by two segments.
    EXPECT_EQ(visited, c.m_VertexPairs.GetCount());
}

TEST(MaskOutline, AreasOfCirclesPolygonsAndCrossings) {
    // For r = 1000, k is about 276.14, half of the 552.28 commonly used as handle length for a
    // circle made of four cubic arcs. The circle's area comes out only if a control point lies two
    // stored tangents away from its point.
    const f64 r = 1000.0, k = 0.2761423749153968 * r;
    CContour circle;
    struct SP {
        CVx2Vector at, prev, next;
    } pts[] = {{{r, 0}, {0, -k}, {0, k}}, {{0, r}, {k, 0}, {-k, 0}}, {{-r, 0}, {0, k}, {0, -k}}, {{0, -r}, {-k, 0}, {k, 0}}};
    for (const SP& p : pts) {
        CPointPair* q = AddPoint(*circle.m_pEditSet, p.at.x, p.at.y);
        q->m_bSpline = true;
        q->m_vInnerPrevTangent = q->m_vOuterPrevTangent = p.prev;
        q->m_vInnerNextTangent = q->m_vOuterNextTangent = p.next;
    }
    const f64 pi = 3.14159265358979323846;
    // The tolerance of 0.05 percent leaves room for the flattened curve, whose chords cut slightly
    // inside the circle.
    EXPECT_NEAR(circle.GetArea(), pi * r * r, 0.0005 * pi * r * r);

    const Poly polygons[] = {
        {{0, 0}, {10, 0}, {0, 10}},
        {{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 30}, {0, 30}},  // an L
        {{0, 0}, {50, 20}, {100, 0}, {80, 50}, {100, 100}, {50, 80}, {0, 100}, {20, 50}},
        {{0.5, 0.25}, {1000.75, 3.5}, {900.125, 700.5}, {-30.25, 650.75}},
    };
    for (const Poly& poly : polygons) {
        CContour c;
        Fill(c, poly);
        // The tolerance scales with the area. The triangle has area 50 and may be off by 5e-8; the
        // L has area 40 * 10 + 10 * 20 = 600 and may be off by 6e-7.
        EXPECT_NEAR(c.GetArea(), Shoelace(poly), 1e-9 * Shoelace(poly));
    }
    // A figure-eight: the loops run in opposite directions and both count.
    CContour eight;
    // The diagonals cross at (50, 50) and leave two triangles of 100 * 50 / 2 = 2500 each. The
    // crossing is not an input point, so the tessellator has to create that vertex, which is why
    // m_CombinedVertices can't be empty.
    Fill(eight, {{0, 0}, {100, 100}, {100, 0}, {0, 100}});
    EXPECT_NEAR(eight.GetArea(), 5000.0, 1e-9);
    EXPECT_FALSE(eight.m_CombinedVertices.IsEmpty());
}

TEST(MaskOutline, SquaredDistanceToTheLine) {
    struct SCase {
        CVx2Vector pt, a, b;
        f64 d2;
    } cases[] = {
        {{0, 3}, {-5, 0}, {5, 0}, 9.0},   // above the segment
        {{20, 3}, {-5, 0}, {5, 0}, 9.0},  // beyond its end: the line, not the segment
        {{3, 4}, {0, 0}, {0, 0}, 25.0},   // coincident ends: to a
        {{1, 1}, {0, 0}, {2, 2}, 0.0},
    };
    // The second case tells line from segment: the distance to the line is 3, squared 9, while the
    // segment's end at (5, 0) would give 15 * 15 + 9 = 234. In the third the line has no
    // direction, so the result is the distance to a, 9 + 16 = 25.
    for (const SCase& c : cases) EXPECT_NEAR(SquaredDistanceToLine(c.pt, c.a, c.b), c.d2, 1e-12);
}

TEST(MaskOutline, HeronSliversGiveZeroNotNaN) {
    // A nearly flat triangle whose product rounds below zero.
    const CVx2Vector p(0, 0), q(0.1 * 198, 0.3 * 198), s(0.1 * 198 + 0.7 * 45 * 0.1, 0.3 * 198 + 2.1 * 45 * 0.1);
    const f64 a = std::sqrt((q - p).Dot(q - p)), b = std::sqrt((s - q).Dot(s - q)), c = std::sqrt((p - s).Dot(p - s));
    const f64 half = (a + b + c) * 0.5;
    // Guards the input: if the product were not negative here, the check below would prove
    // nothing. The root of a negative number is NaN, which never equals 0.
    ASSERT_LT(half * (half - a) * (half - b) * (half - c), 0.0);
    EXPECT_EQ(VxHeronArea(p, q, s), 0.0);
}

TEST(MaskOutline, HostilePointsCostBoundedWork) {
    {  // A control point that is not finite: no subdivision.
        CContour c;
        Fill(c, {{0, 0}, {500, 0}, {500, 500}}, true);
        PointAt(*c.m_pEditSet, 0)->m_vInnerNextTangent = CVx2Vector(std::numeric_limits<f64>::infinity(), 0);
        // Gives the second segment a finite curve, so that it has samples while the first has
        // none.
        PointAt(*c.m_pEditSet, 1)->m_vInnerNextTangent = CVx2Vector(100, 100);
        c.BuildOutline();
        u32 firstSegment = 0;
        // Counts the records before the first segment end, which are the samples of segment 0
        // alone.
        for (auto* r : Records(c)) {
            if (r->m_dT == 1.0) break;
            ++firstSegment;
        }
        EXPECT_EQ(firstSegment, 0u);
        EXPECT_GT(c.m_VertexPairs.GetCount(), 3u) << "the finite segments are still sampled";
    }
    {  // Wild loops on every point: the build stops splitting at the cap.
        CContour c;
        for (u32 i = 0; i < 64; ++i) {
            CPointPair* p = AddPoint(*c.m_pEditSet, 10.0 * i, (i & 1) ? 5.0 : 0.0);
            p->m_bSpline = true;
            p->m_vInnerNextTangent = CVx2Vector((i & 2) ? 1e7 : -1e7, (i & 4) ? 1e7 : -1e7);
            // The incoming tangent is the outgoing one turned by 90 degrees, so for i = 0 (-1e7,
            // -1e7) pairs with (1e7, -1e7) and the curves swing far out between neighbours only
            // about 11 units apart.
            p->m_vInnerPrevTangent = CVx2Vector(-p->m_vInnerNextTangent.y, p->m_vInnerNextTangent.x);
        }
        c.BuildOutline();
        // The 64 points always add their own end records, so the cap applies to the samples of the
        // whole contour, not to one segment. The lower bound shows that the input really drives
        // the build near the cap.
        EXPECT_LE(c.m_VertexPairs.GetCount(), 64 + kMaxOutlineSamples);
        EXPECT_GT(c.m_VertexPairs.GetCount(), 64 + kMaxOutlineSamples / 2);
    }
    {  // No vertex that is not finite reaches the tessellator.
        CContour c;
        Fill(c, {{0, 0}, {100, 0}, {100, 100}, {50, 150}, {0, 100}});
        PointAt(*c.m_pEditSet, 3)->m_vInner = CVx2Vector(std::nan(""), 150);
        const f64 area = c.GetArea();
        // Without the NaN point the 100 by 100 square is left. The point at (50, 150) would have
        // added a triangle of 2500.
        EXPECT_NEAR(area, 10000.0, 1e-6);
        for (auto* n = c.m_Primitives.GetHead(); n; n = n->pNext)
            for (auto* v = n->pData->m_Vertices.GetHead(); v; v = v->pNext) EXPECT_TRUE(std::isfinite(v->pData->x));
    }
}

TEST(MaskOutline, TessellatorFaultLeavesNoPrimitivesUntilNextTime) {
    CContour c;
    Fill(c, {{0, 0}, {10, 0}, {10, 10}});
    // The fault is used up by the first GetArea, so after the invalidation the same triangle gives
    // 10 * 10 / 2 = 50.
    VxFailNextTessellators(1);
    EXPECT_EQ(c.GetArea(), 0.0);
    EXPECT_EQ(c.m_pTessellator, nullptr);
    c.InvalidateOutline();
    EXPECT_NEAR(c.GetArea(), 50.0, 1e-9);
}

TEST(MaskWidgetPlacement, CentroidsSelectionsAndRememberedPlacements) {
    CContour c;
    Fill(c, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    CPointPair* p0 = PointAt(*c.m_pEditSet, 0);
    CPointPair* p1 = PointAt(*c.m_pEditSet, 1);
    CPointPair* p2 = PointAt(*c.m_pEditSet, 2);
    p2->m_bDetached = true;
    p2->m_vOuter = CVx2Vector(150, 150);
    auto at = [&](f64 x, f64 y) { return c.m_pWidget->m_ptPosition.x == x && c.m_pWidget->m_ptPosition.y == y; };
    c.UpdateWidgetPlacement(true);
    // Five positions count: four inner ones and the detached outer one. Both coordinates sum to
    // 350, and 350 / 5 = 70.
    EXPECT_TRUE(at(70, 70)) << "none selected: the mean of all, with the detached outer";
    EXPECT_FALSE(c.m_pCurrentSet->m_bHasSelection);
    p1->m_bInnerSelected = true;
    c.UpdateWidgetPlacement(true);
    EXPECT_TRUE(at(70, 70)) << "one selected: still the overall mean";
    EXPECT_TRUE(c.m_pCurrentSet->m_bHasSelection);
    p2->m_bOuterSelected = true;
    c.UpdateWidgetPlacement(true);
    // The mean of P1's inner (100, 0) and P2's outer (150, 150).
    EXPECT_TRUE(at(125, 75)) << "two selected: their mean";
    const CVxHugeInteger& bits = *c.m_pCurrentSet->m_WidgetPositions.GetHead()->pData->m_pSelection;
    // Point i owns bit 2i for its inner edge and bit 2i + 1 for its outer one: P1 inner is bit 2,
    // P2 outer bit 5. Bit 8 lies just past the four points' bits 0 to 7. Bit 4, P2's inner edge,
    // stays clear.
    EXPECT_TRUE(bits.GetBit(2) && bits.GetBit(5) && bits.GetBit(8));
    EXPECT_FALSE(bits.GetBit(4));

    // A, then B, then A again restores where A was left.
    p1->m_bInnerSelected = p2->m_bOuterSelected = false;
    p0->m_bInnerSelected = true;  // A
    c.UpdateWidgetPlacement(false);
    const f64 left[2] = {7, 8};
    c.m_pWidget->SetTransform(left, 0.25);
    // The old flag is cleared before the update, because both flags together would be a third
    // selection with its own placement.
    p0->m_bInnerSelected = false;
    p1->m_bInnerSelected = true;  // B
    c.UpdateWidgetPlacement(false);
    const f64 other[2] = {70, 80};
    c.m_pWidget->SetTransform(other, 1.0);
    p1->m_bInnerSelected = false;
    p0->m_bInnerSelected = true;  // A again
    c.UpdateWidgetPlacement(false);
    EXPECT_TRUE(at(7, 8));
    EXPECT_EQ(c.m_pWidget->m_dAngle, 0.25);

    // An outer edge of an attached point: a selection, but no bit.
    p0->m_bInnerSelected = false;
    p0->m_bOuterSelected = true;
    c.UpdateWidgetPlacement(false);
    EXPECT_TRUE(c.m_pCurrentSet->m_bHasSelection);
    // Bit 1 would be P0's outer edge. The head of the list is the placement in use now.
    EXPECT_FALSE(c.m_pCurrentSet->m_WidgetPositions.GetHead()->pData->m_pSelection->GetBit(1));
    p0->m_bOuterSelected = false;

    // Never more than five: the one used least recently goes. Six single
    // selections, each left at its own place; the first no longer comes back.
    CContour lru;
    Fill(lru, {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {50, 150}, {-50, 50}});
    std::vector<CPointPair*> pts;
    for (auto* n = lru.m_pEditSet->m_Points.GetHead(); n; n = n->pNext) pts.push_back(n->pData);
    for (u32 i = 0; i < pts.size(); ++i) {
        // Clearing all flags first makes each round a selection of exactly one point, so six
        // different placements compete for five entries.
        for (CPointPair* p : pts) p->m_bInnerSelected = false;
        pts[i]->m_bInnerSelected = true;
        lru.UpdateWidgetPlacement(false);
        // These places lie far from every point of the contour, so a restored placement can't be
        // mistaken for a computed mean.
        const f64 place[2] = {1000.0 + i, 0.0};
        lru.m_pWidget->SetTransform(place, 0.0);
        EXPECT_LE(lru.m_pCurrentSet->m_WidgetPositions.GetCount(), 5u);
    }
    for (CPointPair* p : pts) p->m_bInnerSelected = false;
    pts[1]->m_bInnerSelected = true;
    lru.UpdateWidgetPlacement(false);
    EXPECT_EQ(lru.m_pWidget->m_ptPosition.x, 1001.0) << "the second is still remembered";
    pts[1]->m_bInnerSelected = false;
    // A remembered first placement would move the widget to 1000. It was pushed out when the sixth
    // selection came, so the 1001 just restored for the second point stays.
    pts[0]->m_bInnerSelected = true;
    lru.UpdateWidgetPlacement(false);
    EXPECT_EQ(lru.m_pWidget->m_ptPosition.x, 1001.0) << "the first was dropped: the widget stays where it is";
}
