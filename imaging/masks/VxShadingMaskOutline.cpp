/*
 * Turns the edit set's points into a closed polyline, fills it with triangles and places the
 * contour's widget. BuildOutline lays down one record per point and has SubdivideSegment add
 * samples where a segment is curved; Tessellate passes the inner edge to GLU, whose callbacks
 * collect primitives on the contour, and GetArea sums their triangles. BuildOutline and Tessellate
 * return early while their valid flags stand, so rebuilding one stage must clear the flags of
 * those after it. Primitives point into the outline records and are usable only until the outline
 * is rebuilt. Widget placement runs apart from this and reads the points directly.
 */
#include <GL/glu.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/maths/detail/VxHugeInteger.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/detail/VxMaskInternal.h"
#include "imaging/masks/detail/VxOutline.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;
using SVertexPair = CContour::SVertexPair;
using SPrimitive = CContour::SPrimitive;
using SWidgetPosition = CContour::SWidgetPosition;

// Measures to the infinite line, not to the piece between a and b. For a = (0,0), b = (10,0) and
// pt = (3,4) the factor is 30 / 100, the projection (3,0) and the result 16.
f64 SquaredDistanceToLine(const CVx2Vector& pt, const CVx2Vector& a, const CVx2Vector& b) {
    const CVx2Vector v = b - a, w = pt - a;
    const f64 vv = v.x * v.x + v.y * v.y;
    CVx2Vector proj;
    if (vv > 0.0) proj = v * (w.Dot(v) / vv);
    const CVx2Vector d = w - proj;
    return d.x * d.x + d.y * d.y;
}

namespace {

bool FiniteVector(const CVx2Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

f64 SquaredDistance(const CVx2Vector& a, const CVx2Vector& b) {
    const CVx2Vector d = a - b;
    return d.x * d.x + d.y * d.y;
}

struct SBezier {
    CVx2Vector c[4];
    CVx2Vector At(f64 t) const {
        const f64 s = 1.0 - t;
        return c[0] * (s * s * s) + c[1] * (3.0 * t * s * s) + c[2] * (3.0 * t * t * s) + c[3] * (t * t * t);
    }
    bool IsFinite() const { return FiniteVector(c[0]) && FiniteVector(c[1]) && FiniteVector(c[2]) && FiniteVector(c[3]); }
};

// Tangents are relative to their point and half as long as the control arm: a point at (0,0) with
// next tangent (5,0) has its control point at (10,0).
SBezier InnerCurve(const CPointPair& p, const CPointPair& q) {
    return {{p.m_vInner, p.m_vInner + p.m_vInnerNextTangent * 2.0, q.m_vInner + q.m_vInnerPrevTangent * 2.0, q.m_vInner}};
}

// One detached end is enough to make the curve use the outer fields of both points.
SBezier OuterCurve(const CPointPair& p, const CPointPair& q) {
    if (!p.m_bDetached && !q.m_bDetached) return InnerCurve(p, q);
    return {{p.m_vOuter, p.m_vOuter + p.m_vOuterNextTangent * 2.0, q.m_vOuter + q.m_vOuterPrevTangent * 2.0, q.m_vOuter}};
}

// The outer position is copied even from a point that is not detached, so it may differ from the
// inner one. SubdivideSegment checks for that before one flatness test serves both edges.
void FillPointRecord(SVertexPair* r, const CPointPair& p, f64 t) {
    r->m_vInner = p.m_vInner;
    r->m_vOuter = p.m_vOuter;
    r->m_dT = t;
    r->m_dFalloffExponent = p.m_dFalloffExponent;
    r->m_dFalloffWeight = p.m_dFalloffWeight;
    r->m_bDetached = p.m_bDetached;
}

// Power-basis coefficients (t^3, t^2, t, 1) of one coordinate of a Bezier.
void Coefficients(f64 c0, f64 c1, f64 c2, f64 c3, f64* out) {
    // Control values 0, 1, 2, 3 give 0, 0, 3, 0, that is 3t, which runs evenly from 0 to 3.
    out[0] = c3 - c0 + 3.0 * (c1 - c2);
    out[1] = 3.0 * (c0 - 2.0 * c1 + c2);
    out[2] = 3.0 * (c1 - c0);
    out[3] = c0;
}

f64 Horner(const f64* k, f64 t) { return ((k[0] * t + k[1]) * t + k[2]) * t + k[3]; }

// Whether points lie within half a unit of the line through a and b: the
// squared distance cross^2 / |v|^2 compared without a division; coincident
// ends measure to a, as SquaredDistanceToLine does.
struct SLine {
    CVx2Vector a, v;
    f64 vv;
    SLine(const CVx2Vector& from, const CVx2Vector& to) : a(from), v(to - from), vv(v.x * v.x + v.y * v.y) {}
    bool Near(const CVx2Vector& pt) const {
        const CVx2Vector w = pt - a;
        if (!(vv > 0.0)) return w.x * w.x + w.y * w.y <= 0.25;
        // For a line from (0,0) to (10,0) vv is 100 and the limit 25: a point at height 0.4 gives
        // 16 and is near, one at 0.6 gives 36 and is not.
        const f64 cross = w.x * v.y - w.y * v.x;
        return cross * cross <= 0.25 * vv;
    }
};

}  // namespace

namespace {
CContour* Owner(void* polygonData) { return static_cast<CContour*>(polygonData); }
}  // namespace

// The GLU callbacks; the contour is the polygon data.
void TessBegin(GLenum mode, void* polygonData) {
    CContour* c = Owner(polygonData);
    // Discards a primitive whose end callback never came; overwriting the pointer would leak it.
    delete c->m_pOpenPrimitive;
    c->m_pOpenPrimitive = new SPrimitive;
    c->m_pOpenPrimitive->m_nMode = mode;
}

void TessVertex(void* vertexData, void* polygonData) {
    CContour* c = Owner(polygonData);
    // Stores the pointer, not a copy: it leads to m_vInner of an outline record or to a vertex
    // made by TessCombine.
    if (c->m_pOpenPrimitive) c->m_pOpenPrimitive->m_Vertices.AddTail(static_cast<CVx2Vector*>(vertexData));
}

void TessEnd(void* polygonData) {
    CContour* c = Owner(polygonData);
    if (!c->m_pOpenPrimitive) return;
    c->m_Primitives.AddTail(c->m_pOpenPrimitive);
    // The list owns the primitive now. Without this reset, the cleanup at the end of Tessellate
    // would delete it a second time.
    c->m_pOpenPrimitive = nullptr;
}

void TessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** outData, void* polygonData) {
    CContour* c = Owner(polygonData);
    // GLU asks for a new vertex where edges cross or vertices merge. The contour keeps it, because
    // primitives refer to it until ClearPrimitives runs.
    auto* v = new CVx2Vector(coords[0], coords[1]);
    c->m_CombinedVertices.AddTail(v);
    *outData = v;
}

void CContour::BuildOutline() {
    if (m_bOutlineValid) return;
    m_bOutlineValid = true;
    ClearOutline();
    // The old records have just gone back to the pool, so everything derived from them becomes
    // stale together.
    m_bTessellationValid = false;
    m_bDeviceGeometryValid = false;
    m_bRasterIndexValid = false;
    m_uOutlineSamples = 0;
    const CVxList<CPointPair>& points = m_pEditSet->m_Points;
    if (points.GetCount() < 2) return;
    for (auto* n = points.GetHead(); n; n = n->pNext) {
        CPointPair& p = *n->pData;
        // The last point is followed by the first, which closes the outline.
        const CPointPair& q = *(n->pNext ? n->pNext : points.GetHead())->pData;
        VertexPairNode* a = m_VertexPairs.GetTail();
        // The first segment alone creates its start record; each later one starts at the record
        // that ended the one before.
        if (!a) {
            SVertexPair* r = NewRecord();
            FillPointRecord(r, p, 0.0);
            a = m_VertexPairs.AddTail(r);
        }
        p.m_pVertexPairLink = a;
        SVertexPair* rq = NewRecord();
        FillPointRecord(rq, q, 1.0);
        VertexPairNode* b = m_VertexPairs.AddTail(rq);
        // A segment with a control point that is not finite would split all
        // nine levels deep without ever becoming flat.
        if ((p.m_bSpline || q.m_bSpline) && InnerCurve(p, q).IsFinite() && OuterCurve(p, q).IsFinite()) {
            SubdivideSegment(p, q, a, b, 0.0, 1.0, 0);
        }
        // Links the point to the first record after its segment's start. For the first point this
        // matters, since its start record is removed below.
        p.m_pVertexPairLink = a->pNext;
    }
    // The last segment ends on the first point again, so the head is a duplicate. Three straight
    // segments through A, B and C give A, B, C, A, which becomes B, C, A.
    m_RecordPool.Give(m_VertexPairs.RemoveHead());
    m_dMinX = m_dMinY = DBL_MAX;
    m_dMaxX = m_dMaxY = -DBL_MAX;
    for (auto* n = m_VertexPairs.GetHead(); n; n = n->pNext) {
        // The bounds cover the inner edge alone. A NaN coordinate fails the comparisons and leaves
        // them as they were.
        const CVx2Vector& v = n->pData->m_vInner;
        m_dMinX = std::min(m_dMinX, v.x);
        m_dMinY = std::min(m_dMinY, v.y);
        m_dMaxX = std::max(m_dMaxX, v.x);
        m_dMaxY = std::max(m_dMaxY, v.y);
    }
}

void CContour::SubdivideSegment(const CPointPair& p, const CPointPair& q, VertexPairNode* a, VertexPairNode* b, f64 t0, f64 t1, i32 level) {
    // The segment as power-basis coefficients: inner x, y, outer x, y.
    f64 segment[16];
    const SBezier inner = InnerCurve(p, q), outer = OuterCurve(p, q);
    Coefficients(inner.c[0].x, inner.c[1].x, inner.c[2].x, inner.c[3].x, segment);
    Coefficients(inner.c[0].y, inner.c[1].y, inner.c[2].y, inner.c[3].y, segment + 4);
    Coefficients(outer.c[0].x, outer.c[1].x, outer.c[2].x, outer.c[3].x, segment + 8);
    Coefficients(outer.c[0].y, outer.c[1].y, outer.c[2].y, outer.c[3].y, segment + 12);
    // Depth first, the quarters in order, as the recursion the levels
    // describe; an explicit stack of at most 3 x 9 + 1 intervals.
    struct SInterval {
        VertexPairNode* a;
        VertexPairNode* b;
        f64 t0, t1;
        i32 level;
    };
    // A split pops one interval and pushes four, a gain of three, and nine levels can split, so at
    // most 28 of the 32 entries are used.
    SInterval stack[32];
    u32 top = 0;
    stack[top++] = {a, b, t0, t1, level};
    const bool detachedCurves = p.m_bDetached || q.m_bDetached;
    while (top) {
        const SInterval iv = stack[--top];
        if (iv.level > 8) continue;
        const SVertexPair& ra = *iv.a->pData;
        const SVertexPair& rb = *iv.b->pData;
        // Records at most one unit apart on both edges are not split further, whatever the curve
        // does between them.
        if (SquaredDistance(ra.m_vInner, rb.m_vInner) <= 1.0 && SquaredDistance(ra.m_vOuter, rb.m_vOuter) <= 1.0) continue;
        const f64 d = iv.t1 - iv.t0;
        // These are parameters of the whole segment, not of the interval: splitting 0 to 0.25
        // gives 0.0625, 0.125 and 0.1875.
        const f64 ts[3] = {d * 0.25 + iv.t0, d * 0.5 + iv.t0, d * 0.75 + iv.t0};
        // The three samples are independent: evaluated side by side, checked
        // once (finite control points can still overflow in the sum).
        CVx2Vector in[3], out[3];
        bool finite = true;
        for (u32 i = 0; i < 3; ++i) in[i] = CVx2Vector(Horner(segment, ts[i]), Horner(segment + 4, ts[i]));
        // Infinity and NaN both fail this comparison.
        for (u32 i = 0; i < 3; ++i) finite &= (std::fabs(in[i].x) <= DBL_MAX) & (std::fabs(in[i].y) <= DBL_MAX);
        if (detachedCurves) {
            for (u32 i = 0; i < 3; ++i) out[i] = CVx2Vector(Horner(segment + 8, ts[i]), Horner(segment + 12, ts[i]));
            for (u32 i = 0; i < 3; ++i) finite &= (std::fabs(out[i].x) <= DBL_MAX) & (std::fabs(out[i].y) <= DBL_MAX);
        } else {
            for (u32 i = 0; i < 3; ++i) out[i] = in[i];
        }
        if (!finite) continue;
        // Where the end records' outer samples are their inner ones and the
        // curves coincide, one test covers both edges.
        const bool sameEdges = !detachedCurves && ra.m_vOuter.x == ra.m_vInner.x && ra.m_vOuter.y == ra.m_vInner.y &&
                               rb.m_vOuter.x == rb.m_vInner.x && rb.m_vOuter.y == rb.m_vInner.y;
        const SLine innerLine(ra.m_vInner, rb.m_vInner);
        // A symmetric S-curve meets its chord halfway, so the middle sample alone would call it
        // flat; the quarter samples catch it.
        bool flat = innerLine.Near(in[0]) & innerLine.Near(in[1]) & innerLine.Near(in[2]);
        if (flat && !sameEdges) {
            const SLine outerLine(ra.m_vOuter, rb.m_vOuter);
            flat = outerLine.Near(out[0]) & outerLine.Near(out[1]) & outerLine.Near(out[2]);
        }
        if (flat) continue;
        // The count is reset in BuildOutline, so the limit holds for the whole outline. A split
        // adds all three samples or none, and once the budget is spent the remaining intervals
        // stay straight.
        if (m_uOutlineSamples + 3 > kMaxOutlineSamples) continue;
        m_uOutlineSamples += 3;
        VertexPairNode* nodes[5] = {iv.a, nullptr, nullptr, nullptr, iv.b};
        const bool detached = ra.m_bDetached || rb.m_bDetached;
        for (u32 i = 0; i < 3; ++i) {
            SVertexPair* r = NewRecord();
            r->m_vInner = in[i];
            r->m_vOuter = out[i];
            r->m_dT = ts[i];
            // Interpolates between the ends of the segment, not of the interval, because ts[i] is
            // a segment parameter: exponents 1 and 3 give 1.5 at 0.25.
            r->m_dFalloffExponent = p.m_dFalloffExponent + (q.m_dFalloffExponent - p.m_dFalloffExponent) * ts[i];
            r->m_dFalloffWeight = p.m_dFalloffWeight + (q.m_dFalloffWeight - p.m_dFalloffWeight) * ts[i];
            r->m_bDetached = detached;
            // Each sample goes in after the one before it, so the list runs from a through the
            // three samples to b.
            nodes[i + 1] = m_VertexPairs.InsertAfter(nodes[i], r);
        }
        const f64 params[5] = {iv.t0, ts[0], ts[1], ts[2], iv.t1};
        // Pushed last quarter first, so the first is split first.
        for (u32 i = 4; i-- > 0;) stack[top++] = {nodes[i], nodes[i + 1], params[i], params[i + 1], iv.level + 1};
    }
}

void CContour::Tessellate() {
    // Must come before the flag test. It clears m_bTessellationValid when the outline was stale;
    // testing first could keep primitives that point into recycled records.
    BuildOutline();
    if (m_bTessellationValid) return;
    // Set before the work, so an early return below counts as a finished, empty result and is not
    // tried again until the outline is rebuilt.
    m_bTessellationValid = true;
    m_bDeviceGeometryValid = false;
    ClearPrimitives();
    if (m_VertexPairs.GetCount() < 2) return;
    if (!m_pTessellator) {
        GLUtesselator* tess = VxTakeTessellatorFault() ? nullptr : gluNewTess();
        if (!tess) return;
        m_pTessellator = tess;
        // Under the nonzero rule, a region that the outline winds around twice in the same
        // direction stays filled.
        gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
        using Callback = void (*)();
        // The _DATA callbacks receive the pointer given to gluTessBeginPolygon, here the contour.
        // With no edge flag callback set, GLU may emit strips and fans besides separate triangles,
        // and GetArea handles all three.
        gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(&TessBegin));
        gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(&TessVertex));
        gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(&TessEnd));
        gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&TessCombine));
    }
    auto* tess = static_cast<GLUtesselator*>(m_pTessellator);
    // The tessellator refuses coordinates beyond its limit and has no use
    // for ones that are not finite; such samples are left out.
    std::vector<GLdouble> coords;
    // All coordinates are stored before an address is taken, so the vector cannot grow and move
    // them while GLU is using them.
    coords.reserve(size_t(m_VertexPairs.GetCount()) * 3);
    for (auto* n = m_VertexPairs.GetHead(); n; n = n->pNext) {
        const CVx2Vector& v = n->pData->m_vInner;
        // Written as a negated comparison so that NaN is rejected too.
        if (!(std::fabs(v.x) <= GLU_TESS_MAX_COORD) || !(std::fabs(v.y) <= GLU_TESS_MAX_COORD)) continue;
        coords.push_back(v.x);
        coords.push_back(v.y);
        coords.push_back(0.0);
    }
    // Nine values make three vertices, the fewest that can enclose an area.
    if (coords.size() < 9) return;
    gluTessBeginPolygon(tess, this);
    gluTessBeginContour(tess);
    size_t i = 0;
    for (auto* n = m_VertexPairs.GetHead(); n; n = n->pNext) {
        const CVx2Vector& v = n->pData->m_vInner;
        // Has to match the test in the first pass exactly, or i would lead to the coordinates of
        // another record.
        if (!(std::fabs(v.x) <= GLU_TESS_MAX_COORD) || !(std::fabs(v.y) <= GLU_TESS_MAX_COORD)) continue;
        gluTessVertex(tess, &coords[i], &n->pData->m_vInner);
        i += 3;
    }
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    // A tessellator error can end the polygon between begin and end.
    delete m_pOpenPrimitive;
    m_pOpenPrimitive = nullptr;
}

// Sides 3, 4 and 5 give s = 6 and a product of 6 * 3 * 2 * 1 = 36, so the area is 6. It has no
// sign, so vertex order does not matter.
f64 VxHeronArea(const CVx2Vector& p, const CVx2Vector& q, const CVx2Vector& r) {
    const f64 a = std::sqrt(SquaredDistance(p, q)), b = std::sqrt(SquaredDistance(q, r)), c = std::sqrt(SquaredDistance(r, p));
    const f64 s = (a + b + c) * 0.5;
    const f64 product = s * (s - a) * (s - b) * (s - c);
    // Rounding can push a sliver's product below zero.
    return product > 0.0 ? std::sqrt(product) : 0.0;
}

f64 CContour::GetArea() {
    Tessellate();
    f64 area = 0.0;
    std::vector<const CVx2Vector*> v;
    for (auto* n = m_Primitives.GetHead(); n; n = n->pNext) {
        const SPrimitive& prim = *n->pData;
        v.clear();
        for (auto* m = prim.m_Vertices.GetHead(); m; m = m->pNext) v.push_back(m->pData);
        const size_t count = v.size();
        if (prim.m_nMode == GL_TRIANGLES) {
            for (size_t i = 0; i + 2 < count; i += 3) area += VxHeronArea(*v[i], *v[i + 1], *v[i + 2]);
        } else if (prim.m_nMode == GL_TRIANGLE_STRIP) {
            // Triangles in a strip alternate in direction, which the unsigned area ignores. Five
            // vertices give three triangles, here as in the fan below.
            for (size_t i = 0; i + 2 < count; ++i) area += VxHeronArea(*v[i], *v[i + 1], *v[i + 2]);
        } else {
            for (size_t i = 1; i + 1 < count; ++i) area += VxHeronArea(*v[0], *v[i], *v[i + 1]);
        }
    }
    return area;
}

// Remembers up to five placements per set, keyed by selection and ordered by last use, so
// returning to an earlier selection brings back its position and angle. A reset moves the
// placement to the centroid instead.
void CContour::UpdateWidgetPlacement(bool reset) {
    SPointSet* set = m_pCurrentSet;
    if (!set) return;
    set->m_bHasSelection = false;
    const CVxList<CPointPair>& points = m_pEditSet->m_Points;
    if (points.IsEmpty()) return;
    CVxList<SWidgetPosition>& list = set->m_WidgetPositions;
    const bool wasEmpty = list.IsEmpty();
    if (!wasEmpty) {
        // The front entry is the one in use, so the live widget's values are saved there before
        // another entry can take its place.
        SWidgetPosition& front = *list.GetHead()->pData;
        front.m_dX = m_pWidget->m_ptPosition.x;
        front.m_dY = m_pWidget->m_ptPosition.y;
        front.m_dAngle = m_pWidget->m_dAngle;
    }
    CVxHugeInteger bits;
    CVx2Vector all, selected;
    u32 allCount = 0, selectedCount = 0, i = 0;
    for (auto* n = points.GetHead(); n; n = n->pNext, ++i) {
        const CPointPair& p = *n->pData;
        all += p.m_vInner;
        ++allCount;
        if (p.m_bDetached) {
            all += p.m_vOuter;
            ++allCount;
        }
        if (p.m_bInnerSelected) {
            selected += p.m_vInner;
            ++selectedCount;
            // Bit 2i stands for the inner edge of point i, bit 2i + 1 for its detached outer edge.
            bits.SetBit(2 * i, true);
            set->m_bHasSelection = true;
        }
        if (p.m_bOuterSelected) {
            // On a point that is not detached, a selected outer edge counts as a selection but
            // sets no bit and adds nothing to the centroid.
            set->m_bHasSelection = true;
            if (p.m_bDetached) {
                selected += p.m_vOuter;
                ++selectedCount;
                bits.SetBit(2 * i + 1, true);
            }
        }
    }
    // Marks the number of points, so that the same selection on another number of points does not
    // match: with nothing selected, three points give bit 6 alone and four give bit 8.
    bits.SetBit(2 * i, true);
    // A single selected position is not enough; as with none, the mean of all positions is used.
    // allCount is at least 1, since an empty list returned above.
    const CVx2Vector centroid = selectedCount > 1 ? selected * (1.0 / selectedCount) : all * (1.0 / allCount);
    CVxList<SWidgetPosition>::SNode* match = nullptr;
    for (auto* n = list.GetHead(); n && !match; n = n->pNext)
        if (n->pData->m_pSelection->Compare(bits) == 0) match = n;
    if (match) {
        SWidgetPosition* w = list.RemoveAt(match);
        list.AddHead(w);
        if (reset) {
            w->m_dAngle = 0.0;
            w->m_dX = centroid.x;
            w->m_dY = centroid.y;
        }
    } else {
        auto* w = new SWidgetPosition;
        *w->m_pSelection = bits;
        // A new selection normally inherits the widget's present placement, so the widget does not
        // jump. The centroid serves for a reset or for the set's first entry.
        if (reset || wasEmpty) {
            w->m_dX = centroid.x;
            w->m_dY = centroid.y;
        } else {
            w->m_dX = m_pWidget->m_ptPosition.x;
            w->m_dY = m_pWidget->m_ptPosition.y;
            w->m_dAngle = m_pWidget->m_dAngle;
        }
        list.AddHead(w);
        // The tail is the entry that has gone unused the longest.
        if (list.GetCount() > 5) delete list.RemoveTail();
    }
    const SWidgetPosition& front = *list.GetHead()->pData;
    const f64 position[2] = {front.m_dX, front.m_dY};
    m_pWidget->SetTransform(position, front.m_dAngle);
}

}  // namespace Tintora

VX_NAMESPACE_END
