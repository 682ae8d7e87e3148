// Mask edits from hostile bytes: random sequences of selection, widget drags
// and numeric steps, insertion, splitting, deletion, point types, tangent
// drags and falloff on a small mask. After every step each point stays
// finite and the outline holds: one record per point, finite samples, and
// every point linked into it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "fuzz/FuzzSupport.h"
#include "fuzz/MaskHolder.h"
#include "imaging/masks/VxShadingMask.h"

using namespace Tintora;

namespace {

using vxfuzz::Check;
using vxfuzz::SMaskHolder;
using vxfuzz::SReader;
using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;

// Mostly moderate values; now and then NaN, an infinity or a huge one.
f64 Value(SReader& in) {
    // The low four bits of the first byte choose the class, so 4 of 16 kinds are extreme. A kind
    // of 0x13 gives 3 and returns 1e308 with no further byte read; a kind of 0x14 gives 4 and
    // reads two more, so raw 96 becomes 1.5. The moderate range is -512 to just under 512.
    const u8 kind = in.Take<u8>();
    switch (kind % 16) {
        case 0:
            return std::numeric_limits<f64>::quiet_NaN();
        case 1:
            return std::numeric_limits<f64>::infinity();
        case 2:
            return -1e308;
        case 3:
            return 1e308;
        default:
            return f64(in.Take<i16>()) / 64.0;
    }
}

bool FiniteVector(const CVx2Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Walks the edit set first, then rebuilds the outline and walks its records. The points are tested
// before BuildOutline so that a bad coordinate is caught at the point that holds it, not in the
// samples derived from it.
void CheckContour(CContour& c) {
    const auto& points = c.m_pEditSet->m_Points;
    for (auto* n = points.GetHead(); n; n = n->pNext) {
        const CPointPair& p = *n->pData;
        Check(FiniteVector(p.m_vInner) && FiniteVector(p.m_vOuter));
        Check(FiniteVector(p.m_vInnerPrevTangent) && FiniteVector(p.m_vInnerNextTangent));
        Check(FiniteVector(p.m_vOuterPrevTangent) && FiniteVector(p.m_vOuterNextTangent));
        // A point that is not detached keeps its outer position exactly equal to the inner one;
        // the comparison has no tolerance, so an edit must write the same value to both.
        Check(p.m_bDetached || p.m_vOuter == p.m_vInner);
    }
    // The links and vertex pairs read below belong to the outline, so it has to be brought up to
    // date with the edit first.
    c.BuildOutline();
    // An empty set or a lone point is held only to the finite checks above.
    if (points.GetCount() < 2) return;
    Check(c.m_VertexPairs.GetCount() >= points.GetCount());
    for (auto* n = points.GetHead(); n; n = n->pNext) Check(n->pData->m_pVertexPairLink != nullptr);
    for (auto* v = c.m_VertexPairs.GetHead(); v; v = v->pNext) {
        Check(FiniteVector(v->pData->m_vInner) && FiniteVector(v->pData->m_vOuter));
        // A NaN parameter fails too, because both comparisons are false for it.
        Check(v->pData->m_dT >= 0.0 && v->pData->m_dT <= 1.0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SReader in{data, size};
    SMaskHolder mask{new CVxShadingMask(0)};
    mask.p->m_dWidth = mask.p->m_dHeight = 1000;
    // The new contour must be in the list before index 0 is made active, and active before the
    // reference below is taken. That reference serves the whole run.
    mask.p->GetData()->Add(new CContour);
    mask.p->SetActiveContour(0);
    CContour& c = *mask.p->GetActiveContour();
    // One to six starting points: a byte of 13 gives 1 + 1 = 2.
    const u32 count = 1 + in.Take<u8>() % 6;
    for (u32 i = 0; i < count; ++i) {
        const f64 x = f64(in.Take<i16>()) / 32.0, y = f64(in.Take<i16>()) / 32.0;
        c.m_pEditSet->m_Points.AddTail(new CPointPair(CVx2Vector(x, y), 0.0));
    }
    // Places the widget around the starting points before the first step; the reference taken next
    // is used by all the drag steps.
    c.UpdateWidgetPlacement(true);
    CVxTransformationWidget& w = *c.m_pWidget;
    // The remaining input is tested only here, so a step once begun runs through to its checks.
    for (u32 step = 0; step < 64 && in.n; ++step) {
        const u8 op = in.Take<u8>();
        const u8 edgeMode = in.Take<u8>() & 1;
        const bool createKeys = in.Take<u8>() & 1;
        // Braced lists evaluate left to right, which fixes the byte order as a[0], a[1], b[0],
        // b[1]. Both pairs are read for every operation, used or not, and the operation's own
        // bytes follow them.
        const f64 a[2] = {Value(in), Value(in)}, b[2] = {Value(in), Value(in)};
        switch (op % 14) {
            case 0:
                // The absolute value rules out a negative distance, but NaN and infinity still get
                // through.
                c.SelectNearest(a, std::fabs(b[0]), in.Take<u8>() % 5, in.Take<u8>() % 3);
                break;
            case 1:
                c.SelectInRect(a, b, in.Take<u8>() % 5, in.Take<u8>() % 3);
                break;
            case 2:
                c.SelectAll(in.Take<u8>() & 1);
                break;
            case 3: {
                const f64 ps[2] = {1.0, 1.0};
                w.BeginDrag(a, ps);
                w.Drag(b, false, edgeMode, createKeys);
                break;
            }
            case 4:
                // The handle, 0 to 8, is set directly and BeginDrag is not called, so the drag
                // starts from whatever state earlier steps left in the widget.
                w.m_nDragHandle = in.Take<u8>() % 9;
                w.Drag(a, in.Take<u8>() & 1, edgeMode, createKeys);
                break;
            case 5:
                w.ApplyOperation(i32(in.Take<u8>() % 11), a, in.Take<u8>() & 1, edgeMode, createKeys);
                break;
            case 6:
                c.AddPoint(a, std::fabs(b[0]), in.Take<u8>() % 3);
                break;
            case 7:
                // A split needs a segment, hence at least two points. The fraction drops the whole
                // part: -2.75 becomes 0.75. An infinite or NaN value gives NaN, so the call also
                // sees a parameter outside [0, 1).
                if (c.m_pEditSet->m_Points.GetCount() > 1)
                    c.SplitSegment(c.m_pEditSet->m_Points.GetHead(), std::fmod(std::fabs(b[1]), 1.0));
                break;
            case 8:
                c.DeleteSelectedPoints(in.Take<u8>() & 1);
                break;
            case 9:
                c.SetSelectionPointType(in.Take<u8>() & 1, in.Take<u8>() & 1, createKeys);
                break;
            case 10:
                c.SetAllPointsType(in.Take<u8>() & 1, in.Take<u8>() & 1, createKeys);
                break;
            case 11:
                c.PickTangent(a, std::fabs(b[0]), in.Take<u8>() % 3);
                // Runs whatever the pick found, so it also covers a move with no new tangent
                // picked.
                c.MoveActiveTangent(CVx2Vector(b[0], b[1]), createKeys);
                break;
            case 12:
                c.SetFalloff(a[0], a[1], edgeMode, createKeys);
                break;
            case 13:
                c.MoveSelected(a, createKeys);
                break;
        }
        // Checking inside the loop ties a failure to the step that caused it.
        CheckContour(c);
        f64 out[2];
        // The query runs on the outline just built; its result is not examined.
        mask.p->FindNearestOutlinePoint(out, a, std::fabs(b[0]), 2);
    }
    return 0;
}
