/*
 * Lets tests add points and sets straight to a contour's lists, fetch them by position and read
 * back an editor's keys.
 */
#pragma once
// Small builders shared by the mask tests.
#include <cfloat>
#include <memory>
#include <utility>
#include <vector>

#include "imaging/masks/VxShadingMask.h"

namespace Tintora::masktest {

// A mask released, not deleted: masks are reference counted.
struct SRelease {
    void operator()(CVxShadingMask* m) const { m->Release(); }
};
using MaskPtr = std::unique_ptr<CVxShadingMask, SRelease>;

using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;
using SPointSet = CContour::SPointSet;
using KeyList = std::vector<std::pair<f64, u32>>;

inline CPointPair* AddPoint(SPointSet& set, f64 x, f64 y, f64 t = 0.0) {
    auto* p = new CPointPair(CVx2Vector(x, y), t);
    set.m_Points.AddTail(p);
    return p;
}

inline SPointSet* AddSet(CContour& c, f64 start) {
    auto* s = new SPointSet;
    s->m_dStartTime = start;
    c.m_PointSets.AddTail(s);
    return s;
}

// Counts down from the head, so index 0 is the first point and an index past the end gives null.
inline CPointPair* PointAt(const SPointSet& set, u32 index) {
    auto* n = set.m_Points.GetHead();
    while (n && index--) n = n->pNext;
    return n ? n->pData : nullptr;
}

inline SPointSet* SetAt(const CContour& c, u32 index) {
    auto* n = c.m_PointSets.GetHead();
    while (n && index--) n = n->pNext;
    return n ? n->pData : nullptr;
}

// Moves a point and keys it at the contour's time, as an editor does.
inline void MovePoint(CContour& c, CPointPair& p, f64 x, f64 y) {
    p.m_vInner = CVx2Vector(x, y);
    // An attached outer edge moves along before the keys are stored; a detached one keeps its
    // place.
    if (!p.m_bDetached) p.m_vOuter = p.m_vInner;
    p.StoreKeys(c.m_dTime);
    c.InvalidateOutline();
}

template <class Editor>
KeyList ListKeys(Editor& e) {
    KeyList keys;
    u32 kind = 99;
    f64 t = e.GetFirstKeyTime(&kind);
    if (t == DBL_MAX) return keys;
    keys.push_back({t, kind});
    for (;;) {
        // Set again before each call, so that a kind the editor leaves unwritten shows up as 99,
        // not as the previous key's kind.
        kind = 99;
        const f64 next = e.GetNextKeyTime(t, &kind);
        // Only a strictly later time continues the walk; a repeated time, an earlier one or NaN
        // ends it.
        if (!(next > t)) break;
        keys.push_back({next, kind});
        t = next;
    }
    return keys;
}

}  // namespace Tintora::masktest
