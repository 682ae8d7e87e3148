// The contour's widget and the transforms it forwards to: move, scale,
// shear, rotate and feather the selected edges, point types and tangent
// drags, each changed point keyed at the contour's time.
#include <cmath>

#include "imaging/masks/VxShadingMask.h"

// Edits the points of a contour's edit set, with the widget passing its own position and
// orientation as pivot and frame. Move, scale, shear and rotate all run through EditEdges, which
// applies one position map and one tangent map to the inner and outer edges; feathering, point
// types and tangent drags have their own loops. Without createKeys, edits reach just the points
// already keyed at the current time. A changed point gets its keys stored at m_dTime and the
// outline is invalidated, and the link is notified once at the end when createKeys is set.
VX_NAMESPACE_BEGIN

namespace Tintora {

using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;

namespace {

CVx2Vector Unit(CVx2Vector v) {
    v.Normalize();
    return v;
}

// The normal of the mean direction of the legs u (arriving) and v
// (leaving), lengthened by the miter factor.
CVx2Vector Miter(const CVx2Vector& u, const CVx2Vector& v) {
    // Both legs must be unit vectors. For u = (1, 0) and v = (0, 1), s is 0.707 and k 1.414, so
    // the result is (-1, 1): each leg shifts sideways by exactly 1. Legs that fold straight back
    // would need an endless miter, so the factor is capped at 1000.
    const f64 s = std::sin(std::acos(-u.Dot(v)) / 2.0);
    const f64 k = s > 0.001 ? 1.0 / s : 1000.0;
    const CVx2Vector m = Unit(u + v);
    return CVx2Vector(-m.y * k, m.x * k);
}

// A linear map of the plane, applied to offsets from a pivot and to tangents.
struct SLinearMap {
    f64 a, b, c, d;
    CVx2Vector operator()(const CVx2Vector& p) const { return CVx2Vector(a * p.x + b * p.y, c * p.x + d * p.y); }
};

bool Finite(const CVx2Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A point's geometry before an edit: an edit whose result is not finite
// (huge factors, overflowing sums) is taken back, so points stay finite.
struct SPointGeometry {
    CVx2Vector v[6];
    bool detached;
    // The order of v here has to match the order in KeepOrRestore. The detached flag is saved too,
    // because edits may set it before the result is checked.
    explicit SPointGeometry(const CPointPair& p)
        : v{p.m_vInner, p.m_vInnerPrevTangent, p.m_vInnerNextTangent, p.m_vOuter, p.m_vOuterPrevTangent, p.m_vOuterNextTangent},
          detached(p.m_bDetached) {}
    static bool IsFinite(const CPointPair& p) {
        return Finite(p.m_vInner) && Finite(p.m_vInnerPrevTangent) && Finite(p.m_vInnerNextTangent) && Finite(p.m_vOuter) &&
               Finite(p.m_vOuterPrevTangent) && Finite(p.m_vOuterNextTangent);
    }
    // True when the edit stands.
    bool KeepOrRestore(CPointPair& p) const {
        if (IsFinite(p)) return true;
        p.m_vInner = v[0], p.m_vInnerPrevTangent = v[1], p.m_vInnerNextTangent = v[2];
        p.m_vOuter = v[3], p.m_vOuterPrevTangent = v[4], p.m_vOuterNextTangent = v[5];
        p.m_bDetached = detached;
        return false;
    }
};

template <class F>
void ForEachRing(CVxList<CPointPair>& points, F f) {
    // The list is treated as closed: the head's previous point is the tail, and a lone point is
    // its own neighbour on both sides. Points are edited during the walk, so f may read from a
    // neighbour only what it does not itself write; the callers here keep to that.
    for (auto* n = points.GetHead(); n; n = n->pNext) {
        CPointPair& prev = *(n->pPrev ? n->pPrev : points.GetTail())->pData;
        CPointPair& next = *(n->pNext ? n->pNext : points.GetHead())->pData;
        f(prev, *n->pData, next);
    }
}

}  // namespace

bool CContour::CWidget::HasSelection() { return m_pContour->HasSelection(); }

void CContour::CWidget::Translate(const f64 delta[2], u8 edgeMode, bool createKeys) {
    m_pContour->TranslateSelection(CVx2Vector(delta[0], delta[1]), edgeMode, createKeys);
}

void CContour::CWidget::Scale(const f64 factors[2], u8 edgeMode, bool createKeys) {
    m_pContour->ScaleSelection(CVx2Vector(factors[0], factors[1]), m_ptPosition, m_dCos, m_dSin, edgeMode, createKeys);
}

void CContour::CWidget::Shear(const f64 amounts[2], u8 edgeMode, bool createKeys) {
    m_pContour->ShearSelection(CVx2Vector(amounts[0], amounts[1]), m_ptPosition, m_dCos, m_dSin, edgeMode, createKeys);
}

void CContour::CWidget::Rotate(const f64* angle, u8 edgeMode, bool createKeys) {
    m_pContour->RotateSelection(*angle, m_ptPosition, edgeMode, createKeys);
}

void CContour::CWidget::Feather(f64 amount, u8 edgeMode, bool createKeys) { m_pContour->FeatherSelection(amount, edgeMode, createKeys); }

namespace {

// The per-point rule of the four transforms: position maps take the point,
// tangent maps the tangent (null: tangents stay).
template <class Position, class Tangent>
void EditEdges(CContour& c, u8 edgeMode, bool createKeys, bool copyTangents, Position position, Tangent tangent) {
    if (c.m_pEditSet)
        for (auto* n = c.m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
            CPointPair& p = *n->pData;
            if (!createKeys && !p.m_bKeyedAtTime) continue;
            const SPointGeometry before(p);
            bool changed = false;
            // Mode 1 edits selected edges; any other mode edits every point, selected or not.
            if (edgeMode != 1 || p.m_bInnerSelected) {
                p.m_vInner = position(p.m_vInner);
                tangent(p, p.m_vInnerPrevTangent, p.m_vInnerNextTangent);
                // The outer edge of an attached point follows the inner one. Moves pass
                // copyTangents as false, since shifting a point leaves its tangents alone.
                if (!p.m_bDetached) {
                    p.m_vOuter = p.m_vInner;
                    if (copyTangents) {
                        p.m_vOuterPrevTangent = p.m_vInnerPrevTangent;
                        p.m_vOuterNextTangent = p.m_vInnerNextTangent;
                    }
                }
                changed = true;
            }
            // An attached point's outer edge alone moves only when selected
            // edges are edited; otherwise the copy above already moved it.
            const bool outer =
                p.m_bDetached ? (edgeMode != 1 || p.m_bOuterSelected) : (edgeMode == 1 && p.m_bOuterSelected && !p.m_bInnerSelected);
            if (outer) {
                // Moving the outer edge alone separates it from the inner one, so from here on the
                // point counts as detached.
                p.m_bDetached = true;
                p.m_vOuter = position(p.m_vOuter);
                tangent(p, p.m_vOuterPrevTangent, p.m_vOuterNextTangent);
                changed = true;
            }
            // A result that was taken back is neither keyed nor drawn anew.
            if (changed && before.KeepOrRestore(p)) {
                p.StoreKeys(c.m_dTime);
                c.InvalidateOutline();
            }
        }
    if (createKeys) c.NotifyLink();
}

}  // namespace

void CContour::TranslateSelection(const CVx2Vector& delta, u8 edgeMode, bool createKeys) {
    EditEdges(
        *this, edgeMode, createKeys, false, [&](const CVx2Vector& p) { return p + delta; }, [](CPointPair&, CVx2Vector&, CVx2Vector&) {});
}

namespace {

// Tangents are offsets, so they go through the map without the pivot. With splineTangentsOnly,
// which rotation uses, points that are not splines keep their tangents unmapped.
void EditLinear(CContour& c, const SLinearMap& m, const CVx2Vector& pivot, u8 edgeMode, bool createKeys, bool splineTangentsOnly) {
    EditEdges(
        c, edgeMode, createKeys, true, [&](const CVx2Vector& p) { return pivot + m(p - pivot); },
        [&](CPointPair& p, CVx2Vector& prev, CVx2Vector& next) {
            if (splineTangentsOnly && !p.m_bSpline) return;
            prev = m(prev);
            next = m(next);
        });
}

}  // namespace

// With c = 1 and s = 0 the map is simply (fx, fy) along x and y; at c = 0 and s = 1 the two
// factors change places. Equal factors cancel the mixed terms, so the angle then makes no
// difference.
void CContour::ScaleSelection(const CVx2Vector& f, const CVx2Vector& pivot, f64 c, f64 s, u8 edgeMode, bool createKeys) {
    // u = (c dx - s dy) fx, v = (s dx + c dy) fy, back by the transpose.
    const SLinearMap m{c * c * f.x + s * s * f.y, -c * s * f.x + s * c * f.y, -s * c * f.x + c * s * f.y, s * s * f.x + c * c * f.y};
    EditLinear(*this, m, pivot, edgeMode, createKeys, false);
}

void CContour::ShearSelection(const CVx2Vector& k, const CVx2Vector& pivot, f64 c, f64 s, u8 edgeMode, bool createKeys) {
    // Into the frame (u, v), u' = u + kx v, v' = v + ky u, and back.
    const SLinearMap toFrame{c, -s, s, c};
    // Both amounts act at once, not one after the other. In an unrotated frame, k = (0.5, 0) takes
    // the offset (10, 20) to (20, 20).
    const SLinearMap shear{1.0, k.x, k.y, 1.0};
    const SLinearMap back{c, s, -s, c};
    auto compose = [](const SLinearMap& l, const SLinearMap& r) {
        return SLinearMap{l.a * r.a + l.b * r.c, l.a * r.b + l.b * r.d, l.c * r.a + l.d * r.c, l.c * r.b + l.d * r.d};
    };
    // compose applies its right argument first, so this reads from the inside out: into the frame,
    // shear, back.
    EditLinear(*this, compose(back, compose(shear, toFrame)), pivot, edgeMode, createKeys, false);
}

void CContour::RotateSelection(f64 angle, const CVx2Vector& pivot, u8 edgeMode, bool createKeys) {
    const f64 c = std::cos(angle), s = std::sin(angle);
    // A quarter turn takes (1, 0) to (0, -1), so positive angles turn from larger x towards
    // smaller y. The widget's orientation plays no part, as a rotation looks the same in any
    // rotated frame.
    EditLinear(*this, SLinearMap{c, s, -s, c}, pivot, edgeMode, createKeys, true);
}

// Tells whether the direction from a to b leaves the inner contour, by counting the crossings
// ahead of a: an even count means outward. On a square from 0 to 10 with a = (10, 5), b = (11, 5)
// meets nothing ahead and gives true, while b = (9, 5) meets the side x = 0 and gives false.
bool CContour::PointsOutward(const CVx2Vector& a, const CVx2Vector& b) const {
    if (!m_pEditSet) return true;
    const CVx2Vector ray = b - a;
    // On the ray's line counts as the negative side, so a ray through a
    // vertex counts the two legs meeting there once between them.
    auto side = [&](const CVx2Vector& e) { return ray.x * (e.y - a.y) - ray.y * (e.x - a.x) > 0.0; };
    u32 crossings = 0;
    auto leg = [&](const CVx2Vector& e0, const CVx2Vector& e1) {
        const CVx2Vector e = e1 - e0;
        if (e.Dot(e) < 1e-9 || side(e0) == side(e1)) return;
        const f64 t = ((b.y - e0.y) * (a.x - b.x) - (b.x - e0.x) * (a.y - b.y)) / ((a.x - b.x) * e.y - (a.y - b.y) * e.x);
        // Written as a negated range so that a NaN from the division is dropped as well.
        if (!(t > -1e-5 && t < 1.00001)) return;
        // The hit must lie ahead of a, which also leaves out the leg a itself sits on.
        if ((e0 + e * t - a).Dot(ray) > 1e-5) ++crossings;
    };
    const CVxList<CPointPair>& points = m_pEditSet->m_Points;
    for (auto* n = points.GetHead(); n; n = n->pNext) {
        const CPointPair& p = *n->pData;
        const CPointPair& q = *(n->pNext ? n->pNext : points.GetHead())->pData;
        // Stored tangents are half the control offset, hence the factor 2. The test runs on the
        // control polygon, not the curve; legs without length, as at points with zero tangents,
        // are skipped in leg.
        const CVx2Vector c1 = p.m_vInner + p.m_vInnerNextTangent * 2.0;
        const CVx2Vector c2 = q.m_vInner + q.m_vInnerPrevTangent * 2.0;
        leg(p.m_vInner, c1);
        leg(c1, c2);
        leg(c2, q.m_vInner);
    }
    return (crossings & 1) == 0;
}

// Pushes the outer edge away from the inner one by f, working out the directions from inner
// geometry alone and adding to the outer values. Repeated calls therefore add up, and the order in
// which points are visited does not matter.
void CContour::FeatherSelection(f64 f, u8 edgeMode, bool createKeys) {
    if (!m_pEditSet || m_pEditSet->m_Points.GetCount() < 2) return;
    auto outward = [&](const CVx2Vector& from, CVx2Vector o) { return PointsOutward(from, from + o) ? o : o * -1.0; };
    ForEachRing(m_pEditSet->m_Points, [&](CPointPair& v, CPointPair& p, CPointPair& nx) {
        if (!createKeys && !p.m_bKeyedAtTime) return;
        if (edgeMode == 1 && !p.m_bInnerSelected && !p.m_bOuterSelected) return;
        const SPointGeometry before(p);
        if (p.m_bSpline) {
            const CVx2Vector q = p.m_vInner + p.m_vInnerPrevTangent * 2.0;
            const CVx2Vector r = v.m_vInner + v.m_vInnerNextTangent * 2.0;
            const CVx2Vector a = Unit(q - r), b = Unit(p.m_vInnerPrevTangent * -2.0);
            const CVx2Vector o1 = outward(q, Miter(a, b));
            // A control point lies at the outer point plus twice its tangent, so adding o1 * f / 2
            // shifts it by o1 * f. When the outer point then moves by w, taking w / 2 off the
            // tangent leaves the control point where it was put.
            p.m_vOuterPrevTangent += o1 * (f / 2.0);
            const CVx2Vector s = p.m_vInner + p.m_vInnerNextTangent * 2.0;
            const CVx2Vector t = nx.m_vInner + nx.m_vInnerPrevTangent * 2.0;
            const CVx2Vector o2 = outward(s, Miter(b, Unit(t - s)));
            p.m_vOuterNextTangent += o2 * (f / 2.0);
            if (p.m_bSmooth) {
                // The inner point lies between its two control points in the ratio l1 to l2, and
                // the same weights keep the outer point on the line between the shifted ones. With
                // l1 = 10 and l2 = 30, o1 counts for 0.75 and o2 for 0.25.
                const f64 l1 = p.m_vInnerPrevTangent.Length(), l2 = p.m_vInnerNextTangent.Length();
                // Both tangents zero: the mean of the two offsets.
                const CVx2Vector w = l1 + l2 > 0.0 ? (o1 * l2 + o2 * l1) * (f / (l1 + l2)) : (o1 + o2) * (f / 2.0);
                p.m_vOuter += w;
                p.m_vOuterPrevTangent -= w * 0.5;
                p.m_vOuterNextTangent -= w * 0.5;
            } else {
                CVx2Vector d1 = p.m_vInnerPrevTangent * -2.0, d2 = p.m_vInnerNextTangent * 2.0;
                // A tangent of almost no length gives no direction, so the line to the
                // neighbouring point stands in for it.
                if (d1.Dot(d1) < 1e-9) d1 = p.m_vInner - v.m_vInner;
                if (d2.Dot(d2) < 1e-9) d2 = nx.m_vInner - p.m_vInner;
                const CVx2Vector o = outward(p.m_vInner, Miter(Unit(d1), Unit(d2)));
                p.m_vOuter += o * f;
                p.m_vOuterPrevTangent -= o * (f / 2.0);
                p.m_vOuterNextTangent -= o * (f / 2.0);
            }
        } else {
            const CVx2Vector d1 = p.m_vInner - (v.m_vInner + v.m_vInnerNextTangent * 2.0);
            const CVx2Vector d2 = (nx.m_vInner + nx.m_vInnerPrevTangent * 2.0) - p.m_vInner;
            p.m_vOuter += outward(p.m_vInner, Miter(Unit(d1), Unit(d2))) * f;
        }
        p.m_bDetached = true;
        if (!before.KeepOrRestore(p)) return;
        p.StoreKeys(m_dTime);
        InvalidateOutline();
    });
    if (createKeys) NotifyLink();
}

void CContour::SetSelectionPointType(bool spline, bool smooth, bool createKeys) {
    if (m_pEditSet) {
        const bool single = m_pEditSet->m_Points.GetCount() == 1;
        // Neighbours beyond the double range give no direction: no tangent.
        auto h = [](const CVx2Vector& x) {
            // The tangent is half the way to the neighbour, limited to 20: a distance of 30 gives
            // 15, a distance of 100 gives 20. Both rules give 20 at a distance of 40, so there is
            // no jump.
            const CVx2Vector v = x.Length() <= 40.0 ? x * 0.5 : Unit(x) * 20.0;
            return Finite(v) ? v : CVx2Vector();
        };
        auto smoothPair = [](CVx2Vector& prev, CVx2Vector& next) {
            if (prev.IsParallel(next)) return;
            const CVx2Vector p0 = prev, n0 = next;
            // Turns the pair into opposite directions while each keeps its length: (-10, 0) and
            // (0, 10) become about (-7.07, -7.07) and (7.07, 7.07).
            const CVx2Vector p1 = Unit(p0 - n0) * p0.Length(), n1 = Unit(n0 - p0) * n0.Length();
            if (!Finite(p1) || !Finite(n1)) return;
            prev = p1;
            next = n1;
        };
        ForEachRing(m_pEditSet->m_Points, [&](CPointPair& v, CPointPair& p, CPointPair& nx) {
            if (!p.m_bInnerSelected && !p.m_bOuterSelected) return;
            if (!createKeys && !p.m_bKeyedAtTime) return;
            if (!spline) {
                if (!p.m_bSpline) return;
                p.m_vInnerPrevTangent = p.m_vInnerNextTangent = CVx2Vector();
                p.m_vOuterPrevTangent = p.m_vOuterNextTangent = CVx2Vector();
                p.m_bSpline = p.m_bSmooth = false;
                InvalidateOutline();
                p.StoreKeys(m_dTime);
                return;
            }
            if (!p.m_bSpline) {
                p.m_bSpline = true;
                // A lone point is its own neighbour and would get zero tangents, so it receives a
                // fixed horizontal pair.
                if (single) {
                    p.m_vInnerPrevTangent = p.m_vOuterPrevTangent = CVx2Vector(-10.0, 0.0);
                    p.m_vInnerNextTangent = p.m_vOuterNextTangent = CVx2Vector(10.0, 0.0);
                } else {
                    p.m_vInnerPrevTangent = h(v.m_vInner - p.m_vInner);
                    p.m_vInnerNextTangent = h(nx.m_vInner - p.m_vInner);
                    p.m_vOuterPrevTangent = h(v.m_vOuter - p.m_vOuter);
                    p.m_vOuterNextTangent = h(nx.m_vOuter - p.m_vOuter);
                }
                InvalidateOutline();
                p.StoreKeys(m_dTime);
            }
            // Runs after the conversion to a spline, so that new tangents exist to be lined up.
            // Turning smooth off clears the flag and leaves the tangents as they are.
            if (p.m_bSmooth == smooth) return;
            p.m_bSmooth = smooth;
            if (smooth && !single) {
                smoothPair(p.m_vInnerPrevTangent, p.m_vInnerNextTangent);
                smoothPair(p.m_vOuterPrevTangent, p.m_vOuterNextTangent);
            }
            InvalidateOutline();
            p.StoreKeys(m_dTime);
        });
    }
    if (createKeys) NotifyLink();
}

// Works by selecting both edges of every point, and that selection remains afterwards.
void CContour::SetAllPointsType(bool spline, bool smooth, bool createKeys) {
    if (m_pEditSet)
        for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) n->pData->m_bInnerSelected = n->pData->m_bOuterSelected = true;
    UpdateWidgetPlacement(false);
    NotifyLink();
    SetSelectionPointType(spline, smooth, createKeys);
}

void CContour::MoveActiveTangent(const CVx2Vector& delta, bool createKeys) {
    CPointPair* p = m_pActivePoint;
    if (!p || (!createKeys && !p->m_bKeyedAtTime)) return;
    const SPointGeometry before(*p);
    CVx2Vector& prev = m_bActiveTangentInner ? p->m_vInnerPrevTangent : p->m_vOuterPrevTangent;
    CVx2Vector& next = m_bActiveTangentInner ? p->m_vInnerNextTangent : p->m_vOuterNextTangent;
    CVx2Vector& moved = m_bActiveTangentNext ? next : prev;
    CVx2Vector& other = m_bActiveTangentNext ? prev : next;
    moved += delta;
    // The opposite tangent turns to stay in line but keeps its own length: with moved at (0, 10)
    // and a length of 5 it becomes (0, -5).
    if (p->m_bSmooth) other = Unit(moved) * -other.Length();
    // Without this copy an attached outer edge would keep the old curve.
    if (m_bActiveTangentInner && !p->m_bDetached) {
        p->m_vOuterPrevTangent = p->m_vInnerPrevTangent;
        p->m_vOuterNextTangent = p->m_vInnerNextTangent;
    }
    if (!before.KeepOrRestore(*p)) return;
    InvalidateOutline();
    p->StoreKeys(m_dTime);
    if (createKeys) NotifyLink();
}

}  // namespace Tintora

VX_NAMESPACE_END
