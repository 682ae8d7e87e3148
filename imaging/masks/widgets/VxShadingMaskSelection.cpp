// Point selection, hit tests and point insertion on a contour's edit set.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/detail/VxMaskInternal.h"

// Edits a contour's point list: it selects and moves points, changes falloff, inserts points and
// finds the nearest place on the outline. Selection lives in separate inner and outer flags on
// each point, and changing them is followed by a widget update and a link notification. Moves and
// insertions invalidate the outline, and outline searches call BuildOutline before reading
// m_VertexPairs. AddPoint ties these together: it looks for the nearest segment and has
// SplitSegment insert a point there across the key times, or else appends one. For edge arguments,
// 0 means inner, 1 outer and 2 both.
VX_NAMESPACE_BEGIN

namespace Tintora {

using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;
using SVertexPair = CContour::SVertexPair;
using PointNode = CContour::PointNode;
using VertexPairNode = CContour::VertexPairNode;

namespace {

f64 Distance(const CVx2Vector& a, const CVx2Vector& b) { return (a - b).Length(); }

f64 SquaredDistance(const CVx2Vector& a, const CVx2Vector& b) {
    const CVx2Vector d = a - b;
    return d.x * d.x + d.y * d.y;
}

// Mode 3 toggles, 2 clears, and anything else sets. Mode 0 differs from 1 only in the callers,
// which also clear flags that were not hit.
bool ApplyMode(bool flag, i32 mode) {
    if (mode == 3) return !flag;
    if (mode == 2) return false;
    return true;
}

f64 ClampFalloff(f64 v) {
    if (v >= 1.0) return 1.0;
    if (v > 0.0) return v;
    return 0.0;  // also NaN
}

CVx2Vector Lerp(const CVx2Vector& a, const CVx2Vector& b, f64 t) { return a + (b - a) * t; }

// de Casteljau at t of P0..P3; the halves' tangents are half the control
// offsets, as the points store them.
void SplitCubic(const CVx2Vector& p0, CVx2Vector& p0Next, const CVx2Vector& p3, CVx2Vector& p3Prev, f64 t, CVx2Vector& m, CVx2Vector& mPrev,
                CVx2Vector& mNext) {
    // On one axis, p0 = 0 with tangent 1.5 and p3 = 9 with tangent -1.5 give p1 = 3 and p2 = 6. At
    // t = 0.5, a, b and c are 1.5, 4.5 and 7.5, d and e are 3 and 6, and m is 4.5 with tangents
    // -0.75 and 0.75.
    const CVx2Vector p1 = p0 + p0Next * 2.0;
    const CVx2Vector p2 = p3 + p3Prev * 2.0;
    const CVx2Vector a = Lerp(p0, p1, t), b = Lerp(p1, p2, t), c = Lerp(p2, p3, t);
    const CVx2Vector d = Lerp(a, b, t), e = Lerp(b, c, t);
    m = Lerp(d, e, t);
    // The end tangents are rewritten in place, so a caller that may need the old ones must save
    // them first.
    p0Next = (a - p0) * 0.5;
    p3Prev = (c - p3) * 0.5;
    mPrev = (d - m) * 0.5;
    mNext = (e - m) * 0.5;
}

bool AllFinite(const CPointPair& p) {
    for (const CVx2Vector* v :
         {&p.m_vInner, &p.m_vOuter, &p.m_vInnerPrevTangent, &p.m_vInnerNextTangent, &p.m_vOuterPrevTangent, &p.m_vOuterNextTangent})
        if (!std::isfinite(v->x) || !std::isfinite(v->y)) return false;
    return true;
}

// DBL_MAX stands for no key, so that std::fmin over two curves picks the one that has keys.
f64 FirstKeyTime(const CVxAnimation& curve) {
    if (curve.GetKeyCount() == 0) return DBL_MAX;
    f64 value = 0.0, time = DBL_MAX;
    curve.GetKey(0, &value, &time);
    return time;
}

// The first key at or after t + 1e-9, or DBL_MAX.
f64 NextKeyTime(const CVxAnimation& curve, f64 t) {
    // The tolerance steps past the key at t itself, which would otherwise be found again.
    const u32 k = curve.FindKey(t + kMaskKeyTolerance, 1);
    if (k == CVxAnimation::kNone) return DBL_MAX;
    f64 value = 0.0, time = DBL_MAX;
    curve.GetKey(k, &value, &time);
    return time;
}

}  // namespace

void CContour::SelectAll(bool select) {
    if (!m_pEditSet) return;
    for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) n->pData->m_bInnerSelected = n->pData->m_bOuterSelected = select;
    UpdateWidgetPlacement(false);
    NotifyLink();
}

// The pass remembers the closest flag rather than the closest point, so inner and outer can be
// picked apart. The test is strict: a point exactly at maxDistance is missed, and on a tie the
// earlier point wins and inner beats outer, as when both positions of a pair coincide.
void CContour::SelectNearest(const f64 pos[2], f64 maxDistance, i32 mode, i32 edge) {
    if (!m_pEditSet) return;
    const CVx2Vector at(pos[0], pos[1]);
    f64 best = maxDistance;
    bool* winner = nullptr;
    for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
        CPointPair& p = *n->pData;
        if (mode == 0) p.m_bInnerSelected = p.m_bOuterSelected = false;
        if (edge != 1) {
            const f64 d = Distance(at, p.m_vInner);
            if (d < best) {
                best = d;
                winner = &p.m_bInnerSelected;
            }
        }
        if (edge != 0) {
            const f64 d = Distance(at, p.m_vOuter);
            if (d < best) {
                best = d;
                winner = &p.m_bOuterSelected;
            }
        }
    }
    if (winner) *winner = ApplyMode(*winner, mode);
    // In mode 0 a miss still changes the selection, by clearing it.
    if (winner || mode == 0) {
        UpdateWidgetPlacement(false);
        NotifyLink();
    }
}

void CContour::SelectInRect(const f64 cornerA[2], const f64 cornerB[2], i32 mode, i32 edge) {
    if (!m_pEditSet) return;
    // The corners may come in any order, and points on the border count as inside.
    const f64 x0 = std::fmin(cornerA[0], cornerB[0]), x1 = std::fmax(cornerA[0], cornerB[0]);
    const f64 y0 = std::fmin(cornerA[1], cornerB[1]), y1 = std::fmax(cornerA[1], cornerB[1]);
    auto inside = [&](const CVx2Vector& v) { return v.x >= x0 && v.x <= x1 && v.y >= y0 && v.y <= y1; };
    auto apply = [&](bool& flag, const CVx2Vector& v) {
        if (inside(v))
            flag = ApplyMode(flag, mode);
        else if (mode == 0)
            flag = false;
    };
    for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
        CPointPair& p = *n->pData;
        // An edge that was not asked for keeps its flags, even in mode 0.
        if (edge != 1) apply(p.m_bInnerSelected, p.m_vInner);
        if (edge != 0) apply(p.m_bOuterSelected, p.m_vOuter);
    }
    UpdateWidgetPlacement(false);
    NotifyLink();
}

bool CContour::HasSelection() const {
    if (!m_pEditSet) return false;
    // Without a marked selection the whole contour counts as selected, but only a point keyed at
    // the current time can make the result true.
    const bool marked = m_pCurrentSet && m_pCurrentSet->m_bHasSelection;
    for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
        const CPointPair& p = *n->pData;
        if (p.m_bKeyedAtTime && (p.m_bInnerSelected || p.m_bOuterSelected || !marked)) return true;
    }
    return false;
}

bool CContour::IsOverPoint(const f64 pos[2], f64 maxDistance, i32 edge, bool selectedOnly) const {
    if (!m_pEditSet) return false;
    if (selectedOnly && !(m_pCurrentSet && m_pCurrentSet->m_bHasSelection)) return false;
    const CVx2Vector at(pos[0], pos[1]);
    for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
        const CPointPair& p = *n->pData;
        if (edge != 1 && (p.m_bInnerSelected || !selectedOnly) && Distance(at, p.m_vInner) < maxDistance) return true;
        if (edge != 0 && (p.m_bOuterSelected || !selectedOnly) && Distance(at, p.m_vOuter) < maxDistance) return true;
    }
    return false;
}

bool CContour::PickTangent(const f64 pos[2], f64 maxDistance, i32 edge) {
    const CVx2Vector at(pos[0], pos[1]);
    f64 best = maxDistance;
    CPointPair* winner = nullptr;
    bool onInner = true, isNext = true;
    // Handles sit at the anchor plus the stored tangent, where DrawOverlay draws them. The strict
    // test gives ties to the handle considered first: inner before outer, previous before next.
    auto consider = [&](CPointPair& p, const CVx2Vector& handle, bool inner, bool next) {
        const f64 d = Distance(at, handle);
        if (d < best) {
            best = d;
            winner = &p;
            onInner = inner;
            isNext = next;
        }
    };
    if (m_pEditSet)
        for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
            CPointPair& p = *n->pData;
            if (!p.m_bSpline) continue;
            if (edge != 1) {
                consider(p, p.m_vInner + p.m_vInnerPrevTangent, true, false);
                consider(p, p.m_vInner + p.m_vInnerNextTangent, true, true);
            }
            if (edge != 0 && p.m_bDetached) {
                consider(p, p.m_vOuter + p.m_vOuterPrevTangent, false, false);
                consider(p, p.m_vOuter + p.m_vOuterNextTangent, false, true);
            }
        }
    // A miss also overwrites the three fields, so no tangent from an earlier pick stays active.
    m_pActivePoint = winner;
    m_bActiveTangentInner = winner ? onInner : true;
    m_bActiveTangentNext = winner ? isNext : true;
    return winner != nullptr;
}

// Averages all points, or only the selected ones when edgeMode is 1. Each output pointer may be
// null. With nothing to average the results are 0, 0 and false.
void CContour::GetFalloff(f64* exponent, f64* weight, bool* mixed, u8 edgeMode) const {
    f64 e = 0.0, w = 0.0;
    bool m = false;
    u32 count = 0;
    const CPointPair* ref = nullptr;
    if (m_pEditSet)
        for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
            const CPointPair& p = *n->pData;
            if (edgeMode == 1 && !p.m_bInnerSelected && !p.m_bOuterSelected) continue;
            if (!ref)
                ref = &p;
            else if (!m)
                m = std::fabs(p.m_dFalloffExponent - ref->m_dFalloffExponent) > 1e-9 ||
                    std::fabs(p.m_dFalloffWeight - ref->m_dFalloffWeight) > 1e-9;
            e += p.m_dFalloffExponent;
            w += p.m_dFalloffWeight;
            ++count;
        }
    if (count) {
        e /= count;
        w /= count;
    }
    if (exponent) *exponent = e;
    if (weight) *weight = w;
    if (mixed) *mixed = m;
}

void CContour::SetFalloff(f64 exponent, f64 weight, u8 edgeMode, bool createKeys) {
    if (!m_pEditSet) return;
    f64 meanE = 0.0, meanW = 0.0;
    GetFalloff(&meanE, &meanW, nullptr, edgeMode);
    // The shift is relative, so differences between points survive: exponents 0.2 and 0.6 have
    // mean 0.4, and a request for 0.7 adds 0.3 to give 0.5 and 0.9. Clamping can narrow the
    // spread, as a request for 0.9 gives 0.7 and 1.
    const f64 dE = exponent - meanE, dW = weight - meanW;
    bool changed = false;
    for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
        CPointPair& p = *n->pData;
        if (edgeMode == 1 && !p.m_bInnerSelected && !p.m_bOuterSelected) continue;
        if (!p.m_bKeyedAtTime && !createKeys) continue;
        p.m_dFalloffExponent = ClampFalloff(p.m_dFalloffExponent + dE);
        p.m_dFalloffWeight = ClampFalloff(p.m_dFalloffWeight + dW);
        p.StoreKeys(m_dTime);
        changed = true;
    }
    if (!changed || !m_bOutlineValid || m_VertexPairs.IsEmpty()) return;
    // A falloff drag refreshes the pairs in place rather than subdividing
    // the outline again.
    const CVxList<CPointPair>& points = m_pEditSet->m_Points;
    for (auto* n = points.GetHead(); n; n = n->pNext) {
        const CPointPair& p = *n->pData;
        const CPointPair& q = *(n->pNext ? n->pNext : points.GetHead())->pData;
        VertexPairNode* v = p.m_pVertexPairLink;
        if (!v || !q.m_pVertexPairLink) continue;
        // The walk starts at p's linked pair and stops before q's, wrapping at the tail. The test
        // comes last because in a contour with one point p and q are the same, and a leading test
        // would skip the whole ring.
        do {
            SVertexPair& r = *v->pData;
            r.m_dFalloffExponent = p.m_dFalloffExponent + (q.m_dFalloffExponent - p.m_dFalloffExponent) * r.m_dT;
            r.m_dFalloffWeight = p.m_dFalloffWeight + (q.m_dFalloffWeight - p.m_dFalloffWeight) * r.m_dT;
            v = v->pNext ? v->pNext : m_VertexPairs.GetHead();
        } while (v != q.m_pVertexPairLink);
    }
}

// An inner point carries its outer partner along while the two are attached. Moving only the outer
// point detaches it. Without createKeys, only points already keyed at the current time take part.
void CContour::MoveSelected(const f64 delta[2], bool createKeys) {
    if (!m_pEditSet || !std::isfinite(delta[0]) || !std::isfinite(delta[1])) return;
    const CVx2Vector d(delta[0], delta[1]);
    bool moved = false;
    for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
        CPointPair& p = *n->pData;
        if (!p.m_bKeyedAtTime && !createKeys) continue;
        CVx2Vector inner = p.m_vInner, outer = p.m_vOuter;
        bool detach = p.m_bDetached;
        if (p.m_bInnerSelected) {
            inner += d;
            if (p.m_bOuterSelected || !p.m_bDetached) outer += d;
        } else if (p.m_bOuterSelected) {
            detach = true;
            outer += d;
        } else {
            continue;
        }
        // A move that would overflow leaves the point where it was.
        if (!std::isfinite(inner.x) || !std::isfinite(inner.y) || !std::isfinite(outer.x) || !std::isfinite(outer.y)) continue;
        p.m_vInner = inner;
        p.m_vOuter = outer;
        p.m_bDetached = detach;
        p.StoreKeys(m_dTime);
        moved = true;
    }
    if (moved) {
        InvalidateOutline();
        // The widget follows by one delta however many points moved, instead of being placed
        // afresh.
        if (m_pWidget) m_pWidget->m_ptPosition += d;
    }
    if (createKeys) NotifyLink();
}

// Splits the nearest segment within maxDistance. When none is near, the point goes to the end of
// the list, which puts it between the last and the first point of the closed outline. The old
// selection is cleared first so that the new point is the only one marked.
void CContour::AddPoint(const f64 pos[2], f64 maxDistance, i32 edge) {
    if (!m_pEditSet || !std::isfinite(pos[0]) || !std::isfinite(pos[1])) return;
    if (m_pCurrentSet && m_pCurrentSet->m_bHasSelection) {
        for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) n->pData->m_bInnerSelected = n->pData->m_bOuterSelected = false;
        UpdateWidgetPlacement(false);
        NotifyLink();
    }
    BuildOutline();
    PointNode* segment = nullptr;
    f64 t = 0.0;
    if (m_VertexPairs.GetCount() > 2) {
        if (edge == 2) {
            f64 innerOut[2], outerOut[2], innerT = 0.0, outerT = 0.0;
            PointNode *innerSeg = nullptr, *outerSeg = nullptr;
            FindNearestOutlinePoint(innerOut, pos, maxDistance, true, &innerSeg, &innerT);
            FindNearestOutlinePoint(outerOut, pos, maxDistance, false, &outerSeg, &outerT);
            const CVx2Vector at(pos[0], pos[1]);
            if (innerSeg && outerSeg) {
                // Squared distances suffice for the comparison, and an exact tie goes to the outer
                // edge.
                const bool takeInner =
                    SquaredDistance(CVx2Vector(outerOut[0], outerOut[1]), at) > SquaredDistance(CVx2Vector(innerOut[0], innerOut[1]), at);
                segment = takeInner ? innerSeg : outerSeg;
                t = takeInner ? innerT : outerT;
            } else if (innerSeg) {
                segment = innerSeg;
                t = innerT;
            } else if (outerSeg) {
                segment = outerSeg;
                t = outerT;
            }
        } else {
            f64 out[2];
            FindNearestOutlinePoint(out, pos, maxDistance, edge == 0, &segment, &t);
        }
    }
    if (segment) {
        if (PointNode* added = SplitSegment(segment, t)) added->pData->m_bInnerSelected = true;
    } else {
        auto* p = new CPointPair(CVx2Vector(pos[0], pos[1]), m_dTime);
        p->m_bInnerSelected = true;
        m_pEditSet->m_Points.AddTail(p);
    }
    InvalidateOutline();
    UpdateWidgetPlacement(true);
    NotifyLink();
}

// Inserts a point at t for each key time of either neighbour. With keys at 0 and 10 on p and at 0
// and 20 on q, the walk visits 0, 10 and 20 and stores all three points at each, so p and q gain
// keys too. Returns null, with nothing inserted, when t is out of range or NaN.
PointNode* CContour::SplitSegment(PointNode* pNode, f64 t) {
    // No point at a parameter that names no place on the segment.
    if (!pNode || !m_pEditSet || !(t >= 0.0 && t <= 1.0)) return nullptr;
    CVxList<CPointPair>& points = m_pEditSet->m_Points;
    CPointPair& p = *pNode->pData;
    // q is looked up before the insertion, after which pNode->pNext would be the new point.
    CPointPair& q = *(pNode->pNext ? pNode->pNext : points.GetHead())->pData;
    // The inner x curves alone supply the key times for the walk.
    f64 tau = std::fmin(FirstKeyTime(p.Curve(CPointPair::kInnerX)), FirstKeyTime(q.Curve(CPointPair::kInnerX)));
    auto* m = new CPointPair(CVx2Vector(0.0, 0.0), tau);
    PointNode* mNode = points.InsertAfter(pNode, m);
    // Each pass moves tau to a strictly later key, so the walk ends.
    while (tau != DBL_MAX) {
        p.EvaluateAt(tau);
        q.EvaluateAt(tau);
        // SplitCubic overwrites these tangents, so copies are kept for the fallback to the chord.
        const CVx2Vector pNext[2] = {p.m_vInnerNextTangent, p.m_vOuterNextTangent};
        const CVx2Vector qPrev[2] = {q.m_vInnerPrevTangent, q.m_vOuterPrevTangent};
        bool straight = !(p.m_bSpline || q.m_bSpline);
        if (!straight) {
            SplitCubic(p.m_vInner, p.m_vInnerNextTangent, q.m_vInner, q.m_vInnerPrevTangent, t, m->m_vInner, m->m_vInnerPrevTangent,
                       m->m_vInnerNextTangent);
            SplitCubic(p.m_vOuter, p.m_vOuterNextTangent, q.m_vOuter, q.m_vOuterPrevTangent, t, m->m_vOuter, m->m_vOuterPrevTangent,
                       m->m_vOuterNextTangent);
            m->m_bSpline = m->m_bSmooth = true;
            // Control points past the double range: split the chord instead.
            if (!AllFinite(*m) || !AllFinite(p) || !AllFinite(q)) {
                p.m_vInnerNextTangent = pNext[0], p.m_vOuterNextTangent = pNext[1];
                q.m_vInnerPrevTangent = qPrev[0], q.m_vOuterPrevTangent = qPrev[1];
                straight = true;
            }
        }
        if (straight) {
            m->m_vInner = Lerp(p.m_vInner, q.m_vInner, t);
            m->m_vOuter = Lerp(p.m_vOuter, q.m_vOuter, t);
            if (!AllFinite(*m)) {
                // The weighted sum avoids the difference q - p, which overflows for ends such as
                // -1e308 and 1e308; at t = 0.5 the sum gives 0.
                m->m_vInner = p.m_vInner * (1.0 - t) + q.m_vInner * t;
                m->m_vOuter = p.m_vOuter * (1.0 - t) + q.m_vOuter * t;
            }
            m->m_vInnerPrevTangent = m->m_vInnerNextTangent = CVx2Vector();
            m->m_vOuterPrevTangent = m->m_vOuterNextTangent = CVx2Vector();
            m->m_bSpline = false;
        }
        m->m_dFalloffExponent = p.m_dFalloffExponent + (q.m_dFalloffExponent - p.m_dFalloffExponent) * t;
        m->m_dFalloffWeight = p.m_dFalloffWeight + (q.m_dFalloffWeight - p.m_dFalloffWeight) * t;
        m->m_bDetached = p.m_bDetached || q.m_bDetached;
        p.StoreKeys(tau);
        q.StoreKeys(tau);
        m->StoreKeys(tau);
        const f64 next = std::fmin(NextKeyTime(p.Curve(CPointPair::kInnerX), tau), NextKeyTime(q.Curve(CPointPair::kInnerX), tau));
        // Far from zero the tolerance is lost to rounding: at tau = 1e9 neighbouring doubles are
        // about 1.2e-7 apart, so tau + 1e-9 is tau again and the same key can come back. The break
        // then ends the walk.
        if (!(next > tau)) break;
        tau = next;
    }
    // The walk leaves the points at the last key visited, so they are set back to the current
    // time.
    p.EvaluateAt(m_dTime);
    q.EvaluateAt(m_dTime);
    m->EvaluateAt(m_dTime);
    InvalidateOutline();
    return mNode;
}

// Walks the closed outline once, testing each vertex and the foot of the perpendicular on each
// edge. A miss gives the query back with a null node. The early returns, for no edit set or fewer
// than three pairs, leave pointNode and t unwritten, so callers must initialise them.
void CContour::FindNearestOutlinePoint(f64 out[2], const f64 query[2], f64 maxDistance, bool inner, PointNode** pointNode, f64* t) {
    const CVx2Vector at(query[0], query[1]);
    out[0] = query[0];
    out[1] = query[1];
    if (!m_pEditSet) return;
    BuildOutline();
    if (m_VertexPairs.GetCount() < 3) return;
    const CVxList<CPointPair>& points = m_pEditSet->m_Points;
    auto edgeOf = [inner](const SVertexPair& r) -> const CVx2Vector& { return inner ? r.m_vInner : r.m_vOuter; };
    // The pairs run P0 to P1 up to P1's own record (t = 1), then P1 to P2,
    // ..., ending with P0's record, so one pass in list order visits every
    // segment; the winner's point is looked up once at the end.
    const SVertexPair* w = m_VertexPairs.GetTail()->pData;
    f64 best = SquaredDistance(edgeOf(*w), at);
    CVx2Vector bestPoint = edgeOf(*w);
    f64 bestT = w->m_dT;
    // The tail record closes the outline, so the search starts on the segment from the last point
    // back to the first.
    u32 bestSegment = points.GetCount() - 1, segment = 0;
    for (auto* n = m_VertexPairs.GetHead(); n; n = n->pNext) {
        const SVertexPair& r = *n->pData;
        const CVx2Vector& vp = edgeOf(r);
        const f64 dv = SquaredDistance(vp, at);
        if (dv < best) {
            best = dv;
            bestPoint = vp;
            bestT = r.m_dT;
            bestSegment = segment;
        }
        const CVx2Vector d = edgeOf(*w) - vp;
        const f64 len = d.Dot(d);
        const f64 s = (at - vp).Dot(d);
        // Two coinciding vertices give s = 0 and fail the first test, which keeps 0 / 0 out of the
        // division below.
        if (s > 0.0 && len + 1e-9 > s) {
            const f64 u = s / len;
            const CVx2Vector proj = vp + d * u;
            const f64 dp = SquaredDistance(proj, at);
            if (dp < best) {
                best = dp;
                bestPoint = proj;
                bestSegment = segment;
                // u runs from r back to the previous record w. If w ended the previous segment,
                // its t of 1 stands for 0 here: r at 0.25 and u = 0.4 give 0.6 * 0.25 = 0.15.
                // Within a segment, r at 0.5 and w at 0.25 give 0.5 - 0.4 * 0.25 = 0.4.
                bestT = w->m_dT >= r.m_dT - 1e-9 ? (1.0 - u) * r.m_dT : r.m_dT + u * (w->m_dT - r.m_dT);
            }
        }
        w = &r;
        // Counted after the tests, since a record with t = 1 still belongs to the segment it ends.
        if (r.m_dT >= 1.0) ++segment;
    }
    // A NaN distance fails this test too and gives the query back.
    if (!(std::sqrt(best) <= maxDistance)) {
        if (pointNode) *pointNode = nullptr;
        if (t) *t = 0.0;
        return;
    }
    out[0] = bestPoint.x;
    out[1] = bestPoint.y;
    if (pointNode) {
        PointNode* node = points.GetHead();
        for (u32 i = 0; i < bestSegment && node->pNext; ++i) node = node->pNext;
        *pointNode = node;
    }
    if (t) *t = bestT;
}

// Tries up to 1000 random places in the bounding box and returns the first one inside the inner
// edge. When all tries fail, out still holds the last of them, so it counts only on true. The
// sequence comes from std::rand and so depends on its shared state.
bool CContour::GetRandomInteriorPoint(f64 out[2]) {
    if (!m_pEditSet) return false;
    BuildOutline();
    if (m_VertexPairs.GetCount() < 3) return false;
    for (u32 i = 0; i < 1000; ++i) {
        const f64 f1 = f64(std::rand()) / RAND_MAX;
        const f64 f2 = f64(std::rand()) / RAND_MAX;
        const f64 y = m_dMinY + (m_dMaxY - m_dMinY) * f1;
        const f64 x = m_dMinX + (m_dMaxX - m_dMinX) * f2;
        out[0] = x;
        out[1] = y;
        u32 crossings = 0;
        const CVx2Vector* a = &m_VertexPairs.GetTail()->pData->m_vInner;
        // Counts the inner edges crossed by a ray towards larger x; an odd count means inside. For
        // a square from 0 to 10 and the place (5, 5), the left edge lies behind and is skipped and
        // the right one is crossed at 10, so the count is 1.
        for (auto* n = m_VertexPairs.GetHead(); n; n = n->pNext) {
            const CVx2Vector& b = n->pData->m_vInner;
            // A horizontal edge gives 0/0 here, NaN, and so never counts.
            if (!(x > a->x && x > b.x) && y >= std::fmin(a->y, b.y) && y <= std::fmax(a->y, b.y) &&
                a->x + (y - a->y) / (b.y - a->y) * (b.x - a->x) > x)
                ++crossings;
            a = &b;
        }
        if (crossings & 1) return true;
    }
    return false;
}

void CVxShadingMask::SetActiveContour(u32 index) {
    CContour* target = m_pData->GetAt(index);
    if (m_pData->m_pActiveContour == target) return;
    MakeDataUnique();
    if (CContour* old = m_pData->m_pActiveContour) {
        old->SelectAll(false);  // clears, places the widget, notifies
    }
    // Looked up again because target may belong to data that MakeDataUnique has replaced.
    m_pData->m_pActiveContour = m_pData->GetAt(index);
}

void CVxShadingMask::FindNearestOutlinePoint(f64 out[2], const f64 query[2], f64 maxDistance, i32 edge) {
    out[0] = query[0];
    out[1] = query[1];
    CContour* c = m_pData->m_pActiveContour;
    if (!c) return;
    if (edge == 0 || edge == 1) {
        c->FindNearestOutlinePoint(out, query, maxDistance, edge == 0);
        return;
    }
    f64 innerOut[2], outerOut[2];
    // The nodes serve only to tell a hit from a miss, since a miss also writes the query to its
    // out array. They start null because an early return leaves them unwritten.
    CContour::PointNode *innerSeg = nullptr, *outerSeg = nullptr;
    c->FindNearestOutlinePoint(innerOut, query, maxDistance, true, &innerSeg);
    c->FindNearestOutlinePoint(outerOut, query, maxDistance, false, &outerSeg);
    const CVx2Vector at(query[0], query[1]);
    const f64* pick = nullptr;
    if (innerSeg && outerSeg)
        pick = SquaredDistance(CVx2Vector(outerOut[0], outerOut[1]), at) > SquaredDistance(CVx2Vector(innerOut[0], innerOut[1]), at)
                   ? innerOut
                   : outerOut;
    else if (innerSeg)
        pick = innerOut;
    else if (outerSeg)
        pick = outerOut;
    if (pick) {
        out[0] = pick[0];
        out[1] = pick[1];
    }
}

}  // namespace Tintora

VX_NAMESPACE_END
