/*
 * Feeds contour edits and the transformation widget with overflowing, infinite and NaN values,
 * empty and one-point contours, and settings that cannot be used. The edits mostly run in sequence
 * on one contour, so a bad value let in by an early step would show in the checks at the end. What
 * must hold is that stored coordinates stay finite and that an operation which cannot be carried
 * out changes nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "MaskTestSupport.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/detail/VxWidgetSettings.h"

using namespace Tintora;
using namespace Tintora::masktest;

namespace {

constexpr f64 kInf = std::numeric_limits<f64>::infinity();

// One non-finite component in either edge or in one of the four tangents is enough to fail the
// point.
bool Finite(const CPointPair& p) {
    for (const CVx2Vector* v :
         {&p.m_vInner, &p.m_vOuter, &p.m_vInnerPrevTangent, &p.m_vInnerNextTangent, &p.m_vOuterPrevTangent, &p.m_vOuterNextTangent})
        if (!std::isfinite(v->x) || !std::isfinite(v->y)) return false;
    return true;
}

// Kept at file scope because the reader is installed as a plain function pointer and can carry no
// state of its own.
f64 g_dScale = 0;
void ScaleReader(SVxWidgetSettingsRead& v) { v.scale = g_dScale; }

}  // namespace

TEST(MaskEditHostile, HugeStepsLeavePointsFinite) {
    CContour c;
    // 1e307 is still finite, but the steps below take it past the largest double, about 1.8e308:
    // scaling by 1e300 alone would give 1e607.
    for (const auto& v : {CVx2Vector(1e307, 0), CVx2Vector(-1e307, 0), CVx2Vector(0, 1e307)})
        AddPoint(*c.m_pEditSet, v.x, v.y)->m_bInnerSelected = true;
    c.UpdateWidgetPlacement(false);
    CVxTransformationWidget& w = *c.m_pWidget;
    const f64 huge[2] = {1e308, 1e308}, nan[2] = {std::nan(""), 0};
    c.MoveSelected(huge, true);
    c.TranslateSelection(CVx2Vector(1e308, 1e308), 0, true);
    c.ScaleSelection(CVx2Vector(1e300, 1e300), CVx2Vector(0, 0), 1, 0, 0, true);
    c.ShearSelection(CVx2Vector(1e300, 1e300), CVx2Vector(0, 0), 1, 0, 0, true);
    c.FeatherSelection(1e308, 0, true);
    c.FeatherSelection(std::nan(""), 0, true);
    w.ApplyOperation(i32(CVxTransformationWidget::EOperation::Move), huge, false, 0, true);
    w.ApplyOperation(i32(CVxTransformationWidget::EOperation::Scale), huge, false, 0, true);
    w.ApplyOperation(i32(CVxTransformationWidget::EOperation::Rotate), nan, false, 0, true);
    c.AddPoint(nan, 10, 2);
    const f64 infPos[2] = {kInf, 0};
    c.AddPoint(infPos, kInf, 2);
    c.m_pActivePoint = PointAt(*c.m_pEditSet, 0);
    c.MoveActiveTangent(CVx2Vector(kInf, 0), true);
    // Both AddPoint calls above passed a position with a NaN or infinite component, so the count
    // must still be the three starting points.
    EXPECT_EQ(c.m_pEditSet->m_Points.GetCount(), 3u) << "no point at a non-finite place";
    for (u32 i = 0; i < 3; ++i) EXPECT_TRUE(Finite(*PointAt(*c.m_pEditSet, i))) << i;
    // Finite points can still give infinite values when the outline is computed between them, so
    // the built vertices are checked too.
    c.BuildOutline();
    for (auto* n = c.m_VertexPairs.GetHead(); n; n = n->pNext) {
        EXPECT_TRUE(std::isfinite(n->pData->m_vInner.x));
        EXPECT_TRUE(std::isfinite(n->pData->m_vOuter.y));
    }
}

TEST(MaskEditHostile, EmptyAndSinglePointContours) {
    CContour empty;
    const f64 p[2] = {1, 1}, d[2] = {1, 1};
    empty.SelectNearest(p, 5, 0, 2);
    empty.SelectInRect(p, d, 0, 2);
    empty.MoveSelected(d, true);
    empty.SetFalloff(0.5, 0.5, 0, true);
    empty.FeatherSelection(3, 0, true);
    empty.SetSelectionPointType(true, true, true);
    EXPECT_FALSE(empty.PickTangent(p, 5, 2));
    f64 out[2];
    empty.FindNearestOutlinePoint(out, p, 5, true);
    // With no outline to find, the result falls back to the query point, whose x is 1.
    EXPECT_EQ(out[0], 1);
    EXPECT_FALSE(empty.GetRandomInteriorPoint(out));
    empty.AddPoint(p, 5, 2);
    EXPECT_EQ(empty.m_pEditSet->m_Points.GetCount(), 1u);
    // One point: zero tangents, a split of itself, a smooth feather.
    CContour& one = empty;
    PointAt(*one.m_pEditSet, 0)->m_bSpline = PointAt(*one.m_pEditSet, 0)->m_bSmooth = true;
    // The only point is its own neighbour, so the segment being split starts and ends at the same
    // place.
    one.SplitSegment(one.m_pEditSet->m_Points.GetHead(), 0.5);
    one.FeatherSelection(2, 0, true);
    for (u32 i = 0; i < one.m_pEditSet->m_Points.GetCount(); ++i) EXPECT_TRUE(Finite(*PointAt(*one.m_pEditSet, i)));
}

TEST(MaskEditHostile, UnusableScaleSettingHitsNothing) {
    for (f64 scale : {0.0, std::nan("")}) {
        g_dScale = scale;
        VxSetWidgetSettingsReader(&ScaleReader);
        // The settings are remembered after the first read, so the new scale is seen only once the
        // old one is forgotten.
        VxForgetWidgetSettings();
        CVxTransformationWidget w(true, true, true);
        const f64 ps[2] = {1, 1};
        for (const auto& pt : {CVx2Vector(0, 0), CVx2Vector(5, -5), CVx2Vector(0, -40), CVx2Vector(-1e308, 0)}) {
            const f64 q[2] = {pt.x, pt.y};
            w.BeginDrag(q, ps);
            EXPECT_EQ(w.m_nDragHandle, u32(CVxTransformationWidget::None)) << scale << " at " << pt.x << "," << pt.y;
            EXPECT_FALSE(w.IsOverHandle(q, ps));
        }
    }
    // Reader and remembered settings are shared by the whole process; both are put back for the
    // tests that follow.
    VxSetWidgetSettingsReader(nullptr);
    VxForgetWidgetSettings();
}

TEST(MaskEditHostile, SplitOutsideTheSegmentAddsNothing) {
    CContour c;
    AddPoint(*c.m_pEditSet, 0, 0);
    AddPoint(*c.m_pEditSet, 10, 0);
    AddPoint(*c.m_pEditSet, 0, 10);
    for (f64 t : {std::nan(""), kInf, -0.5, 1.5}) {
        // A split position must lie within 0 to 1. NaN fails every ordered comparison, so it needs
        // its own case beside -0.5, 1.5 and infinity.
        EXPECT_EQ(c.SplitSegment(c.m_pEditSet->m_Points.GetHead(), t), nullptr) << t;
        EXPECT_EQ(c.m_pEditSet->m_Points.GetCount(), 3u);
    }
}
