// Preset and parametric shapes, and the point sets that let a contour take
// a new shape at one time without losing its animation around it.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/detail/VxMaskInternal.h"

// Builds mask outlines as lists of point pairs and puts a new outline into an animated contour at
// one moment. Shapes are computed as SShapePoint rows, and AppendPoints turns them into points in
// m_pEditSet, which must exist by then. The Replace calls do this between OpenPointSet, which
// splits the timeline around m_dTime and leaves an empty set there, and ClosePointSet, which joins
// neighbouring sets whose point counts match. PrepareGeometry takes another path: it builds the
// mask's pending shape straight into the first contour without opening a set.
VX_NAMESPACE_BEGIN

namespace Tintora {

using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;
using SPointSet = CContour::SPointSet;

namespace {

// Half the usual four-segment circle constant: a stored tangent is half
// the offset to its Bezier control point.
f64 TangentFactor() {
    // About 0.2761, so a radius of 100 stores a tangent of 27.6 and puts the control point 55.2
    // away.
    static const f64 k = (std::sqrt(0.5) - 0.5) * 4.0 / 3.0;
    return k;
}

struct SShapePoint {
    CVx2Vector inner, outer, innerPrev, innerNext, outerPrev, outerNext;
};

using V = CVx2Vector;

void AppendPoints(CContour& c, u32 type, const std::vector<SShapePoint>& points) {
    for (const SShapePoint& s : points) {
        auto* p = new CPointPair(s.inner, c.m_dTime);
        if (type >= 2) {
            p->m_vOuter = s.outer;
            p->m_vInnerPrevTangent = s.innerPrev;
            p->m_vInnerNextTangent = s.innerNext;
            p->m_vOuterPrevTangent = s.outerPrev;
            p->m_vOuterNextTangent = s.outerNext;
            p->m_bSpline = p->m_bSmooth = true;
            p->m_bDetached = type >= 3;
            // The constructor saw just the inner position, so keys are stored once the outer edge,
            // tangents and flags are set.
            p->StoreKeys(c.m_dTime);
        }
        c.m_pEditSet->m_Points.AddTail(p);
    }
}

// Four points on the axes of an ellipse: inner half-axes (ai, bi), outer
// (ao, bo), from the side of largest x towards smaller y.
std::vector<SShapePoint> Ellipse(f64 cx, f64 cy, f64 ai, f64 bi, f64 ao, f64 bo) {
    const f64 k = TangentFactor();
    return {{V(cx + ai, cy), V(cx + ao, cy), V(0, k * bi), V(0, -k * bi), V(0, k * bo), V(0, -k * bo)},
            {V(cx, cy - bi), V(cx, cy - bo), V(k * ai, 0), V(-k * ai, 0), V(k * ao, 0), V(-k * ao, 0)},
            {V(cx - ai, cy), V(cx - ao, cy), V(0, -k * bi), V(0, k * bi), V(0, -k * bo), V(0, k * bo)},
            {V(cx, cy + bi), V(cx, cy + bo), V(-k * ai, 0), V(k * ai, 0), V(-k * ao, 0), V(k * ao, 0)}};
}

std::vector<SShapePoint> Parametric(f64 w, f64 h, f64 midpoint, f64 roundness, f64 feather) {
    const f64 k = TangentFactor();
    const f64 cx = w * 0.5, cy = h * 0.5;
    // Midpoint 50 gives m = 0 and 100 gives 0.375; feather 0, 50 and 100 give f = 0.01, 0.455 and
    // 0.9. Within that range f stays below 1, so the inner edge does not shrink through the
    // centre.
    const f64 r = 0.01 * roundness, m = (midpoint - 50.0) * 0.0075, f = 0.01 * feather * 0.89 + 0.01;
    if (r >= 0.0) {
        // Roundness 0 keeps the frame's half-axes and 100 pulls both to their mean g, a circle. A
        // 200 by 100 frame at 0, midpoint 50 and feather 50 has d = 0.455 * 50 = 22.75, so the
        // half-axes are 77.25 by 27.25 inside and 122.75 by 72.75 outside.
        const f64 g = (cy + cx) * 0.5;
        const f64 a = ((g - cx) * r + cx) * (1.0 + m), b = ((g - cy) * r + cy) * (1.0 + m);
        const f64 d = f * std::min(a, b);
        return Ellipse(cx, cy, a - d, b - d, a + d, b + d);
    }
    const f64 M = std::max(w, h);
    // The corner size c falls from nearly half the longer side to 5 percent of it at roundness
    // -100. For 200 by 100, -100 gives c = 10, which fits the half-height and takes eight points;
    // -50 gives c = 55, which does not, so each short side shrinks to one point and six remain.
    const f64 c = (M - M * 0.9 * (-r)) * 0.5;
    const V z(0, 0);
    if (std::min(cx, cy) > c) {
        // The arc centres stay c inside the frame while midpoint shifts the outline by e, hence
        // the radius c + e. Zero tangents keep the sides between the arcs straight.
        const f64 e = m * c, R = c + e, d = f * R, ri = R - d, ro = R + d;
        return {{V(w + e - d, h - c), V(w + e + d, h - c), V(0, k * ri), z, V(0, k * ro), z},
                {V(w + e - d, c), V(w + e + d, c), z, V(0, -k * ri), z, V(0, -k * ro)},
                {V(w - c, d - e), V(w - c, -e - d), V(k * ri, 0), z, V(k * ro, 0), z},
                {V(c, d - e), V(c, -e - d), z, V(-k * ri, 0), z, V(-k * ro, 0)},
                {V(d - e, c), V(-e - d, c), V(0, -k * ri), z, V(0, -k * ro), z},
                {V(d - e, h - c), V(-e - d, h - c), z, V(0, k * ri), z, V(0, k * ro)},
                {V(c, h + e - d), V(c, h + e + d), V(-k * ri, 0), z, V(-k * ro, 0), z},
                {V(w - c, h + e - d), V(w - c, h + e + d), z, V(k * ri, 0), z, V(k * ro, 0)}};
    }
    if (w > h) {
        // The corners are quarter ellipses here: the vertical half-axis is held to cy + e, the
        // horizontal one stays c + e. The tall case below exchanges the axes.
        const f64 e = m * cy, R = cy + e, d = f * R, ri = R - d, ro = R + d, qi = c + e - d, qo = c + e + d;
        return {{V(w - c, h + e - d), V(w - c, h + e + d), z, V(k * qi, 0), z, V(k * qo, 0)},
                {V(w + e - d, cy), V(w + e + d, cy), V(0, k * ri), V(0, -k * ri), V(0, k * ro), V(0, -k * ro)},
                {V(w - c, d - e), V(w - c, -e - d), V(k * qi, 0), z, V(k * qo, 0), z},
                {V(c, d - e), V(c, -e - d), z, V(-k * qi, 0), z, V(-k * qo, 0)},
                {V(d - e, cy), V(-e - d, cy), V(0, -k * ri), V(0, k * ri), V(0, -k * ro), V(0, k * ro)},
                {V(c, h + e - d), V(c, h + e + d), V(-k * qi, 0), z, V(-k * qo, 0), z}};
    }
    const f64 e = m * cx, R = cx + e, d = f * R, ri = R - d, ro = R + d, qi = c + e - d, qo = c + e + d;
    return {{V(w + e - d, c), V(w + e + d, c), z, V(0, -k * qi), z, V(0, -k * qo)},
            {V(cx, d - e), V(cx, -e - d), V(k * ri, 0), V(-k * ri, 0), V(k * ro, 0), V(-k * ro, 0)},
            {V(d - e, c), V(-e - d, c), V(0, -k * qi), z, V(0, -k * qo), z},
            {V(d - e, h - c), V(-e - d, h - c), z, V(0, k * qi), z, V(0, k * qo)},
            {V(cx, h + e - d), V(cx, h + e + d), V(-k * ri, 0), V(k * ri, 0), V(-k * ro, 0), V(k * ro, 0)},
            {V(w + e - d, h - c), V(w + e + d, h - c), V(0, k * qi), z, V(0, k * qo), z}};
}

CVxList<SPointSet>::SNode* NodeOf(CVxList<SPointSet>& sets, SPointSet* set) { return sets.Find(set, nullptr); }

SPointSet* Neighbour(CVxList<SPointSet>& sets, SPointSet* set, bool after) {
    auto* n = NodeOf(sets, set);
    if (!n) return nullptr;
    auto* m = after ? n->pNext : n->pPrev;
    return m ? m->pData : nullptr;
}

}  // namespace

// Types 1 to 3 append to whatever the edit set holds; type 4 empties it first and so can be
// rebuilt in place. Type 0 adds no point but still invalidates and notifies, which
// KeyAtCurrentTime relies on.
void CContour::CreateShape(u32 type, const f64* size, f64 midpoint, f64 roundness, f64 feather) {
    const f64 w = size[0], h = size[1], cx = w * 0.5, cy = h * 0.5;
    if (type == 4) {
        CVxList<CPointPair>& points = m_pEditSet->m_Points;
        while (!points.IsEmpty()) {
            CPointPair* p = points.RemoveHead();
            // A later tangent drag must not reach a destroyed point.
            if (p == m_pActivePoint) m_pActivePoint = nullptr;
            delete p;
        }
        AppendPoints(*this, 4, Parametric(w, h, midpoint, roundness, feather));
    } else if (type == 1) {
        const f64 d = std::min(w, h) * 0.25;
        const V z(0, 0);
        AppendPoints(*this, 1,
                     {{V(cx - d, cy + d), z, z, z, z, z},
                      {V(cx + d, cy + d), z, z, z, z, z},
                      {V(cx + d, cy - d), z, z, z, z, z},
                      {V(cx - d, cy - d), z, z, z, z, z}});
    } else if (type == 2) {
        const f64 r = std::min(w, h) * 0.25;
        AppendPoints(*this, 2, Ellipse(cx, cy, r, r, r, r));
    } else if (type == 3) {
        // The shorter side cancels out, leaving outer half-axes of about 0.316 times width and
        // height: 607 by 342 for 1920 by 1080, with the inner edge at 80 percent.
        const f64 s = std::min(w, h), rho = std::sqrt(s * s * 0.1);
        const f64 a = rho * (w / s), b = rho * (h / s);
        AppendPoints(*this, 3, Ellipse(cx, cy, 0.8 * a, 0.8 * b, a, b));
    }
    InvalidateOutline();
    UpdateWidgetPlacement(true);
    NotifyLink();
}

// Splits the set in force into up to three: the old one ending at T - 1, an empty one at T for the
// caller to fill, and the rest from T + 1. With a set starting at 0, keys at 0 and 10 and T = 5,
// the old set keeps the key at 0 and the rest starts at 6 with the key at 10. The flags of keys at
// T are gathered in keyFlag, to be handed to ClosePointSet.
void CContour::OpenPointSet(u8& keyFlag) {
    const f64 T = m_dTime;
    if (!m_pCurrentSet) m_pCurrentSet = m_pEditSet = SetInForce(T);
    keyFlag = 0;
    bool later = false;
    for (auto* n = m_pCurrentSet->m_Points.GetHead(); n; n = n->pNext) {
        const CVxAnimation& x = n->pData->Curve(CPointPair::kInnerX);
        const u32 count = x.GetKeyCount();
        if (count == 0) continue;
        if (x.GetKeyRecord(count - 1).time > T + kMaskKeyTolerance) later = true;
        const u32 nearest = x.FindKey(T, 0);
        if (nearest != CVxAnimation::kNone && std::fabs(x.GetKeyRecord(nearest).time - T) <= kMaskKeyTolerance)
            keyFlag |= x.GetKeyRecord(nearest).continuous;
    }
    auto* node = NodeOf(m_PointSets, m_pCurrentSet);
    if (later) {
        auto* rest = new SPointSet;
        rest->m_dStartTime = T + 1.0;
        for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
            auto* copy = new CPointPair(*n->pData);
            const CVxAnimation& x = copy->Curve(CPointPair::kInnerX);
            // A copy whose last key lies before T + 1 would lose all its keys in the cut, so it
            // gets one there first.
            if (x.GetKeyCount() == 0 || x.GetKeyRecord(x.GetKeyCount() - 1).time < T + 1.0 - kMaskKeyTolerance) copy->StoreKeys(T + 1.0);
            copy->DeleteKeysBefore(T + 1.0);
            rest->m_Points.AddTail(copy);
        }
        m_PointSets.InsertAfter(node, rest);
    }
    auto* fresh = new SPointSet;
    fresh->m_dStartTime = T;
    // Inserted after the same node as rest, but later, so the list reads old, fresh, rest and
    // stays in time order.
    m_PointSets.InsertAfter(node, fresh);
    if (T - kMaskKeyTolerance > m_pCurrentSet->m_dStartTime) {
        for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
            CPointPair& p = *n->pData;
            const CVxAnimation& x = p.Curve(CPointPair::kInnerX);
            if (x.GetKeyCount() == 0 || x.GetKeyRecord(0).time > T - 1.0 + kMaskKeyTolerance) p.StoreKeys(T - 1.0);
            p.DeleteKeysAfter(T - 1.0);
        }
    } else {
        // A set that starts at T has no earlier part to keep. It goes only now, after its points
        // were copied and its node served as the insertion place.
        DestroySet(m_pCurrentSet);
    }
    m_pCurrentSet = m_pEditSet = fresh;
}

// Joins sets with equal point counts, pairing points by list position. Replacing four points by
// four folds the split back into one set; three points between sets of four stay separate.
void CContour::ClosePointSet(u8 keyFlag) {
    SPointSet* edit = m_pEditSet;
    if (edit && !edit->m_Points.IsEmpty()) {
        const u32 count = edit->m_Points.GetCount();
        if (SPointSet* next = Neighbour(m_PointSets, edit, true); next && next->m_Points.GetCount() == count) {
            for (auto *a = edit->m_Points.GetHead(), *b = next->m_Points.GetHead(); a && b; a = a->pNext, b = b->pNext)
                a->pData->MergeKeys(*b->pData);
            DestroySet(next);
        }
        // The following set is folded in first, so its keys travel along when the edit set is
        // merged into the previous one.
        if (SPointSet* prev = Neighbour(m_PointSets, edit, false); prev && prev->m_Points.GetCount() == count) {
            for (auto *a = prev->m_Points.GetHead(), *b = edit->m_Points.GetHead(); a && b; a = a->pNext, b = b->pNext)
                a->pData->MergeKeys(*b->pData);
            DestroySet(edit);
        }
    }
    ForcedReevaluation();
    // The merge may have destroyed the edit set, so m_pCurrentSet is read only after
    // ForcedReevaluation.
    for (auto* n = m_pCurrentSet->m_Points.GetHead(); n; n = n->pNext) n->pData->SetKeyFlagAt(m_dTime, keyFlag);
    UpdateWidgetPlacement(false);
    NotifyLink();
}

void CContour::ReplaceWithPreset(u32 type, const f64* size) {
    u8 keyFlag = 0;
    OpenPointSet(keyFlag);
    CreateShape(type, size, 50.0, 0.0, 50.0);
    ClosePointSet(keyFlag);
}

void CContour::ReplaceWithShapeOf(const CContour& source) {
    // Taken first: opening the set cuts the keys of this contour's points.
    std::vector<CPointPair*> copies;
    for (auto* n = source.m_pEditSet->m_Points.GetHead(); n; n = n->pNext) copies.push_back(new CPointPair(*n->pData));
    u8 keyFlag = 0;
    OpenPointSet(keyFlag);
    for (CPointPair* p : copies) {
        // Evaluation needs the source's keys, so it comes before they are cleared.
        p->EvaluateAt(m_dTime);
        p->ClearKeys();
        p->StoreKeys(m_dTime);
        m_pEditSet->m_Points.AddTail(p);
    }
    ClosePointSet(keyFlag);
}

void CContour::KeyAtCurrentTime(bool selectedOnly) {
    const f64 T = m_dTime;
    if (!m_pCurrentSet) m_pCurrentSet = m_pEditSet = SetInForce(T);
    if (std::fabs(T - m_pCurrentSet->m_dStartTime) <= kMaskKeyTolerance) return;
    // With no points to key, the empty state itself is recorded as a set starting at T.
    if (m_pEditSet->m_Points.IsEmpty()) {
        u8 keyFlag = 0;
        OpenPointSet(keyFlag);
        const f64 none[2] = {0.0, 0.0};
        CreateShape(0, none, 50.0, 0.0, 50.0);
        ClosePointSet(keyFlag);
        return;
    }
    auto takesPart = [&](const CPointPair& p) { return !selectedOnly || p.m_bInnerSelected || p.m_bOuterSelected; };
    // A key at T on any point taking part turns the call into a switch of flags: if one is flagged
    // all go to 0, otherwise all to 1.
    bool keyed = false, flagged = false;
    for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
        u8 flag = 0;
        if (takesPart(*n->pData) && n->pData->HasKeyAt(T, &flag)) {
            keyed = true;
            flagged |= flag != 0;
        }
    }
    for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
        if (!takesPart(*n->pData)) continue;
        if (keyed)
            n->pData->SetKeyFlagAt(T, flagged ? 0 : 1);
        else
            n->pData->StoreKeys(T);
    }
    // A key before the set's start would lie outside it, so the start moves back to T.
    m_pCurrentSet->m_dStartTime = std::min(m_pCurrentSet->m_dStartTime, T);
    NotifyLink();
}

// Types other than 4 are built once from the stored width and height, then m_nType drops to 0 and
// later calls return at once. Type 4 stays set and is rebuilt, replacing its points, whenever the
// size or a parameter differs from the last build.
void CVxShadingMask::PrepareGeometry(const i32* size) {
    if (m_nType == 0 || m_pData->GetCount() == 0) return;
    CContour& first = *m_pData->GetAt(0);
    if (m_nType == 4) {
        if (size[0] == m_nBuiltWidth && size[1] == m_nBuiltHeight && std::fabs(m_dMidpoint - m_dBuiltMidpoint) <= 1e-9 &&
            std::fabs(m_dRoundness - m_dBuiltRoundness) <= 1e-9 && std::fabs(m_dFeather - m_dBuiltFeather) <= 1e-9)
            return;
        m_dWidth = size[0];
        m_dHeight = size[1];
        const f64 frame[2] = {m_dWidth, m_dHeight};
        first.CreateShape(4, frame, m_dMidpoint, m_dRoundness, m_dFeather);
        m_nBuiltWidth = size[0];
        m_nBuiltHeight = size[1];
        m_dBuiltMidpoint = m_dMidpoint;
        m_dBuiltRoundness = m_dRoundness;
        m_dBuiltFeather = m_dFeather;
        return;
    }
    const f64 reference[2] = {m_dWidth, m_dHeight};
    first.CreateShape(m_nType, reference, 50.0, 0.0, 50.0);
    m_nType = 0;
}

}  // namespace Tintora

VX_NAMESPACE_END
