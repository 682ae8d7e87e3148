/*
 * Keeps an animated mask contour as a time-ordered list of point sets, each in force from its
 * start time until the next one starts, with keyed curves inside the points. Evaluation picks the
 * set for a time, evaluates its points and marks the outline stale; the outline is rebuilt later,
 * on demand. Key edits that cover all points treat a set's start as a key of its own, so deleting
 * or moving it can remove or retime the set. The current set and the edit set are assigned as a
 * pair, and deleting or moving a set's start ends with a forced evaluation that chooses them
 * afresh.
 */
#include <GL/glu.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/maths/detail/VxHugeInteger.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/detail/VxMaskInternal.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;
using SPointSet = CContour::SPointSet;

namespace {

bool HasEdgeSelected(const CPointPair& p) { return p.m_bInnerSelected || p.m_bOuterSelected; }

// The link is read after f returns, so f must not remove the node it is given. Loops that remove
// points or sets fetch pNext beforehand instead.
template <class F>
void ForEachPoint(const SPointSet& set, F f) {
    for (auto* n = set.m_Points.GetHead(); n; n = n->pNext) f(*n->pData);
}

}  // namespace

// ---- records ----

CContour::SWidgetPosition::SWidgetPosition() : m_pSelection(new CVxHugeInteger) {}

// The copy gets its own big integer because the destructor deletes m_pSelection; a shared pointer
// would be deleted twice.
CContour::SWidgetPosition::SWidgetPosition(const SWidgetPosition& other)
    : m_pSelection(new CVxHugeInteger(*other.m_pSelection)), m_dX(other.m_dX), m_dY(other.m_dY), m_dAngle(other.m_dAngle) {}

CContour::SWidgetPosition::~SWidgetPosition() { delete m_pSelection; }

SPointSet::~SPointSet() {
    while (!m_Points.IsEmpty()) delete m_Points.RemoveHead();
    while (!m_WidgetPositions.IsEmpty()) delete m_WidgetPositions.RemoveHead();
}

// ---- the contour ----

CContour::CContour() : m_uChangeStamp(VxNextMaskChangeStamp()) {
    // There has to be at least one set from the start: SetInForce and the key queries read the
    // list head without a null test.
    auto* set = new SPointSet;
    m_PointSets.AddTail(set);
    m_pCurrentSet = m_pEditSet = set;
    m_pWidget = new CWidget(this);
}

// Sets, points and widget positions are copied deeply. The active point and the current set are
// found by comparing each source object with the source's pointers while its copy is made. The
// stamp is drawn anew, not copied.
CContour::CContour(const CContour& other)
    : m_dTime(other.m_dTime),
      m_bPositive(other.m_bPositive),
      m_bActiveTangentInner(other.m_bActiveTangentInner),
      m_bActiveTangentNext(other.m_bActiveTangentNext),
      m_uChangeStamp(VxNextMaskChangeStamp()) {
    for (auto* s = other.m_PointSets.GetHead(); s; s = s->pNext) {
        const SPointSet& from = *s->pData;
        auto* set = new SPointSet;
        m_PointSets.AddTail(set);
        set->m_dStartTime = from.m_dStartTime;
        set->m_bHasSelection = from.m_bHasSelection;
        for (auto* p = from.m_Points.GetHead(); p; p = p->pNext) {
            auto* copy = new CPointPair(*p->pData);
            set->m_Points.AddTail(copy);
            if (p->pData == other.m_pActivePoint) m_pActivePoint = copy;
        }
        for (auto* w = from.m_WidgetPositions.GetHead(); w; w = w->pNext) set->m_WidgetPositions.AddTail(new SWidgetPosition(*w->pData));
        if (s->pData == other.m_pCurrentSet) m_pCurrentSet = m_pEditSet = set;
    }
    // Takes the first set when the source has no current one, a state DestroySet can leave until
    // the next evaluation.
    if (!m_pCurrentSet) m_pCurrentSet = m_pEditSet = m_PointSets.GetHead()->pData;
    // The widget must exist before the placement update, which reads its position and angle and
    // then sets its transform.
    m_pWidget = new CWidget(*other.m_pWidget, this);
    UpdateWidgetPlacement(false);
}

// Ownership differs by member: most objects are deleted, outline records go back to the pool, the
// tessellator has its own GLU call, and the raw blocks are released with std::free, so they must
// come from the malloc family.
CContour::~CContour() {
    while (!m_PointSets.IsEmpty()) delete m_PointSets.RemoveHead();
    ClearPrimitives();
    ClearOutline();
    if (m_pTessellator) gluDeleteTess(static_cast<GLUtesselator*>(m_pTessellator));
    delete m_pWidget;
    std::free(m_pDeviceRecords);
    std::free(m_pCellGrid);
    std::free(m_pSpans);
}

// Primitives can hold pointers into these records, so after this call they must not be read until
// Tessellate has rebuilt them.
void CContour::ClearOutline() {
    for (auto* n = m_VertexPairs.GetHead(); n; n = n->pNext) m_RecordPool.Give(n->pData);
    m_VertexPairs.RemoveAll();
}

// Constructed in place in storage from the pool, which is why a record is returned with Give and
// not deleted.
CContour::SVertexPair* CContour::NewRecord() { return new (m_RecordPool.Take()) SVertexPair; }

// Primitives point at the combined vertices, so the two lists have to be emptied together.
void CContour::ClearPrimitives() {
    m_pOpenPrimitive = nullptr;
    while (!m_Primitives.IsEmpty()) delete m_Primitives.RemoveHead();
    while (!m_CombinedVertices.IsEmpty()) delete m_CombinedVertices.RemoveHead();
}

// Built from counts and fixed per-item sizes that do not follow sizeof, so they need adjusting by
// hand when a counted type changes.
u64 CContour::GetMemorySize() const {
    const u64 V = m_VertexPairs.GetCount(), C = m_CombinedVertices.GetCount(), P = m_Primitives.GetCount();
    const u64 S = m_PointSets.GetCount(), R = m_nSpanCapacity;
    u64 size = 16 * (C + 4 * V) + 24 * (S + V + P + C + 6) + 40 * (R + P);
    for (auto* s = m_PointSets.GetHead(); s; s = s->pNext) {
        size += 80 + 64 * u64(s->pData->m_WidgetPositions.GetCount());
        ForEachPoint(*s->pData, [&](const CPointPair& p) { size += p.GetMemorySize(); });
    }
    return size;
}

// Drops the first flag alone; BuildOutline clears those for tessellation, device geometry and
// raster index when it next runs. The stamp is renewed on each call, even if the outline was
// already stale.
void CContour::InvalidateOutline() {
    m_bOutlineValid = false;
    m_uChangeStamp = VxNextMaskChangeStamp();
}

void CContour::NotifyLink() {
    if (m_pEditorLink) m_pEditorLink->KeysChanged();
}

// Clears the pointers into the set before freeing it. If the current set goes, the caller must see
// that both set pointers are assigned again before use, as RemoveAnimation does directly and
// DeleteKeyAt does through ForcedReevaluation.
void CContour::DestroySet(SPointSet* set) {
    if (m_pActivePoint)
        for (auto* n = set->m_Points.GetHead(); n; n = n->pNext)
            if (n->pData == m_pActivePoint) m_pActivePoint = nullptr;
    // A removed current set must count as changed at the next evaluation,
    // even if a new set comes to lie at its address.
    if (set == m_pCurrentSet || set == m_pEditSet) m_pCurrentSet = m_pEditSet = nullptr;
    m_PointSets.RemoveAt(m_PointSets.Find(set));
    delete set;
}

// Without selectedOnly the edit set alone survives and is moved to start at 0. With it, all sets
// stay and the selected points of the edit set lose their keys, except for those stored again at
// the set's start.
void CContour::RemoveAnimation(bool selectedOnly) {
    if (!selectedOnly) {
        SPointSet* keep = m_pEditSet;
        for (auto* n = m_PointSets.GetHead(); n;) {
            auto* next = n->pNext;
            if (n->pData != keep) DestroySet(n->pData);
            n = next;
        }
        keep->m_dStartTime = 0.0;
        m_pCurrentSet = m_pEditSet = keep;
    }
    const f64 start = m_pCurrentSet->m_dStartTime;
    ForEachPoint(*m_pEditSet, [&](CPointPair& p) {
        if (selectedOnly && !HasEdgeSelected(p)) return;
        // Clearing comes first; in the other order the newly stored keys would be wiped as well.
        p.ClearKeys();
        p.StoreKeys(start);
    });
    InvalidateOutline();
    NotifyLink();
}

// ---- evaluation ----

CContour::SPointSet* CContour::SetInForce(f64 t) const {
    // The last set to start at or before t wins. With starts 0, 10 and 20, t = 10 and t = 15 both
    // give the second set; a time before 0 gives the first.
    auto* n = m_PointSets.GetHead();
    while (n->pNext && t >= n->pNext->pData->m_dStartTime) n = n->pNext;
    return n->pData;
}

void CContour::EvaluateAt(f64 t) {
    // A time within the tolerance of the last one returns at once, so an edit that changes keys
    // but not the time needs ForcedReevaluation or must evaluate the points itself.
    if (std::fabs(t - m_dTime) <= kMaskKeyTolerance) return;
    m_dTime = t;
    SPointSet* set = SetInForce(t);
    // Widget placements are stored per set, so a change of set calls for a new lookup.
    if (set != m_pCurrentSet) {
        m_pCurrentSet = m_pEditSet = set;
        UpdateWidgetPlacement(false);
    }
    ForEachPoint(*m_pEditSet, [&](CPointPair& p) { p.EvaluateAt(t); });
    InvalidateOutline();
}

void CContour::ForcedReevaluation() {
    const f64 t = m_dTime;
    // DBL_MAX is so far from any ordinary time that the tolerance test in EvaluateAt cannot pass,
    // and the old time is evaluated in full.
    m_dTime = DBL_MAX;
    EvaluateAt(t);
}

// ---- key navigation ----

f64 CContour::GetFirstKeyTime(bool selectionOnly, u32* kind) const {
    const SPointSet& first = *m_PointSets.GetHead()->pData;
    if (!selectionOnly) {
        if (kind) *kind = 2;
        return first.m_dStartTime;
    }
    f64 m = DBL_MAX;
    u32 mKind = 1;
    bool found = false;
    ForEachPoint(first, [&](const CPointPair& p) {
        if (!HasEdgeSelected(p) || p.Curve(CPointPair::kInnerX).GetKeyCount() == 0) return;
        u32 k = 1;
        const f64 t = p.GetFirstKeyTime(&k);
        // The earliest first key wins, and at equal times the lower kind does.
        if (!found || t < m) {
            m = t;
            mKind = k;
            found = true;
        } else if (t == m && k < mKind) {
            mKind = k;
        }
    });
    // A selected key counts only if it comes no later than the set's start, within the tolerance.
    // Otherwise the start itself is returned, with kind 4.
    if (found && m <= first.m_dStartTime + kMaskKeyTolerance) {
        if (kind) *kind = mKind;
        return m;
    }
    if (kind) *kind = 4;
    return first.m_dStartTime;
}

// The kind is 0 for a continuous key, 1 for one that is not, 3 for a key on an unselected point in
// selection mode, and 2 or 4 for the start of the next set. Points are judged by their kInnerX
// curve alone, which relies on a point's curves sharing their key times.
f64 CContour::GetNextKeyTime(f64 t, bool selectionOnly, u32* kind) const {
    auto* s = m_PointSets.GetHead();
    while (s->pNext && t >= s->pNext->pData->m_dStartTime) s = s->pNext;
    f64 best = DBL_MAX;
    u32 bestKind = 0;
    bool found = false;
    ForEachPoint(*s->pData, [&](const CPointPair& p) {
        const CVxAnimation& c = p.Curve(CPointPair::kInnerX);
        // The search begins a tolerance past t, so that a key at t is not found as its own
        // successor.
        const u32 i = c.FindKey(t + kMaskKeyTolerance, 1);
        if (i == CVxAnimation::kNone) return;
        const f64 time = c.GetKeyRecord(i).time;
        u32 k = c.GetKeyRecord(i).continuous ? 0 : 1;
        if (selectionOnly && !HasEdgeSelected(p)) k = 3;
        // If two points have their next key at 12, one continuous and one not, the result is 12
        // with kind 0. In selection mode, with the continuous one unselected and the other
        // selected, the kinds are 3 and 1, and 1 wins.
        if (!found || time < best) {
            best = time;
            bestKind = k;
            found = true;
        } else if (time == best && k < bestKind) {
            bestKind = k;
        }
    });
    if (found) {
        if (kind) *kind = bestKind;
        return best;
    }
    if (s->pNext) {
        if (kind) *kind = selectionOnly ? 4 : 2;
        return s->pNext->pData->m_dStartTime;
    }
    // Nothing follows t. A result before t tells the caller so, and kind is left unwritten.
    return t - 1.0;
}

// ---- deleting and moving keys ----

void CContour::DeleteKeyAt(f64 t, bool selectionOnly) {
    // A set that starts at t is looked for first, because removing its start affects the whole
    // set. If there is none, t is treated as an ordinary key inside a set.
    if (!selectionOnly) {
        for (auto* n = m_PointSets.GetHead(); n; n = n->pNext) {
            SPointSet* set = n->pData;
            if (std::fabs(set->m_dStartTime - t) <= kMaskKeyTolerance) {
                const f64 start = set->m_dStartTime;
                f64 T = DBL_MAX;
                bool any = false;
                ForEachPoint(*set, [&](const CPointPair& p) {
                    const CVxAnimation& c = p.Curve(CPointPair::kInnerX);
                    const u32 i = c.FindKey(start + kMaskKeyTolerance, 1);
                    if (i == CVxAnimation::kNone) return;
                    T = std::min(T, c.GetKeyRecord(i).time);
                    any = true;
                });
                // Later keys let the set survive, starting at the earliest of them: with a start
                // of 0 and next keys at 8 and 5, T is 5.
                if (any) {
                    ForEachPoint(*set, [&](CPointPair& p) {
                        p.StoreKeys(T);
                        p.DeleteKeyAt(start);
                    });
                    set->m_dStartTime = T;
                } else {
                    // With no later key the set itself goes. If it lies between two others, its
                    // keys are first merged into the previous set; points are matched by position,
                    // hence the equal counts.
                    auto* prev = n->pPrev;
                    if (prev && n->pNext && prev->pData->m_Points.GetCount() == set->m_Points.GetCount()) {
                        auto* a = prev->pData->m_Points.GetHead();
                        for (auto* b = set->m_Points.GetHead(); a && b; a = a->pNext, b = b->pNext) a->pData->MergeKeys(*b->pData);
                    }
                    DestroySet(set);
                    // SetInForce, called next through ForcedReevaluation, needs a set to return.
                    if (m_PointSets.IsEmpty()) m_PointSets.AddTail(new SPointSet);
                }
                // The time has not changed, so a plain EvaluateAt would return early and could
                // leave the set pointers null.
                ForcedReevaluation();
                InvalidateOutline();
                return;
            }
            // Sets are ordered by start time, so no later one can match.
            if (set->m_dStartTime > t + kMaskKeyTolerance) break;
        }
    }
    if (m_PointSets.GetHead()->pData->m_dStartTime <= t + kMaskKeyTolerance) {
        auto* s = m_PointSets.GetHead();
        while (s->pNext && s->pNext->pData->m_dStartTime <= t + kMaskKeyTolerance) s = s->pNext;
        ForEachPoint(*s->pData, [&](CPointPair& p) {
            if (selectionOnly && !HasEdgeSelected(p)) return;
            p.DeleteKeyAt(t);
            p.EvaluateAt(m_dTime);
        });
    }
    InvalidateOutline();
}

// DeleteKeyAt does not notify the editor link itself, so this entry point does.
void CContour::DeleteKeyAtCurrentTime(bool selectionOnly) {
    DeleteKeyAt(m_dTime, selectionOnly);
    NotifyLink();
}

void CContour::MoveKeyAt(f64 from, f64 to, bool selectionOnly) {
    if (!selectionOnly) {
        for (auto* n = m_PointSets.GetHead(); n; n = n->pNext) {
            SPointSet* set = n->pData;
            if (std::fabs(set->m_dStartTime - from) <= kMaskKeyTolerance) {
                // U is what comes next after the start: the earliest later key or, if the points
                // have none, the start of the next set. DBL_MAX means there is no upper bound.
                f64 U = DBL_MAX;
                bool anyKey = false;
                ForEachPoint(*set, [&](const CPointPair& p) {
                    const CVxAnimation& c = p.Curve(CPointPair::kInnerX);
                    const u32 i = c.FindKey(set->m_dStartTime + kMaskKeyTolerance, 1);
                    if (i == CVxAnimation::kNone) return;
                    U = std::min(U, c.GetKeyRecord(i).time);
                    anyKey = true;
                });
                if (!anyKey && n->pNext) U = n->pNext->pData->m_dStartTime;
                f64 L = -DBL_MAX;
                if (n->pPrev) {
                    bool keyed = false;
                    f64 last = -DBL_MAX;
                    ForEachPoint(*n->pPrev->pData, [&](const CPointPair& p) {
                        if (p.Curve(CPointPair::kInnerX).GetKeyCount() == 0) return;
                        last = std::max(last, p.GetLastKeyTime());
                        keyed = true;
                    });
                    if (keyed) L = last + 1.0;
                }
                // With the previous set's last key at 10 and the next key at 30, L is 11 and the
                // upper limit 29: a target of 40 lands on 29, a target of 5 on 11.
                const f64 N = to > L ? std::min(U - 1.0, to) : L;
                if (std::fabs(N - from) >= kMaskKeyTolerance) {
                    ForEachPoint(*set, [&](CPointPair& p) {
                        p.MoveKeyAt(from, N);
                        p.EvaluateAt(m_dTime);
                    });
                    set->m_dStartTime = N;
                }
                ForcedReevaluation();
                return;
            }
            if (set->m_dStartTime > from) break;
        }
    }
    if (m_PointSets.GetHead()->pData->m_dStartTime > from) {
        InvalidateOutline();
        return;
    }
    auto* s = m_PointSets.GetHead();
    while (s->pNext && s->pNext->pData->m_dStartTime <= from) s = s->pNext;
    const f64 start = s->pData->m_dStartTime;
    const f64 E = s->pNext ? s->pNext->pData->m_dStartTime : DBL_MAX;
    // A key inside a set stays at least 1.0 clear of the set's start and of the next set: with
    // starts 0 and 50, a target of 60 becomes 49 and one of -5 becomes 1.
    const f64 D = to > start + 1.0 ? std::min(E - 1.0, to) : start + 1.0;
    if (std::fabs(from - D) <= kMaskKeyTolerance) return;
    ForEachPoint(*s->pData, [&](CPointPair& p) {
        if (selectionOnly && !HasEdgeSelected(p)) return;
        p.MoveKeyAt(from, D);
        p.EvaluateAt(m_dTime);
    });
    InvalidateOutline();
}

void CContour::CopyKeys(f64 from, f64 to, u8 flag) {
    auto lastAtOrBefore = [&](f64 t) -> SPointSet* {
        SPointSet* found = nullptr;
        for (auto* n = m_PointSets.GetHead(); n && n->pData->m_dStartTime <= t + kMaskKeyTolerance; n = n->pNext) found = n->pData;
        return found;
    };
    SPointSet* source = lastAtOrBefore(from);
    SPointSet* target = lastAtOrBefore(to);
    // Points are paired by position, so unequal counts end the call before anything is written.
    if (!source || !target || source->m_Points.GetCount() != target->m_Points.GetCount()) return;
    auto* a = target->m_Points.GetHead();
    for (auto* b = source->m_Points.GetHead(); a && b; a = a->pNext, b = b->pNext) a->pData->CopyKey(*b->pData, from, to, flag);
}

void CContour::ReduceKeys(f64 from, f64 to, f64 tolerance) {
    SPointSet* set = nullptr;
    for (auto* n = m_PointSets.GetHead(); n && n->pData->m_dStartTime <= to + kMaskKeyTolerance; n = n->pNext) set = n->pData;
    // The set is the last to start by to; it must have started by from as well, so that the whole
    // range lies in one set.
    if (!set || set->m_dStartTime > from + kMaskKeyTolerance) return;
    // The reference is the first keyed point; points whose key times differ
    // from its own cannot share its key indices and keep their keys.
    const CPointPair* reference = nullptr;
    ForEachPoint(*set, [&](const CPointPair& p) {
        if (!reference && p.Curve(CPointPair::kInnerX).GetKeyCount() > 0) reference = &p;
    });
    if (!reference) return;
    const CVxAnimation& ref = reference->Curve(CPointPair::kInnerX);
    const u32 n = ref.GetKeyCount();
    std::vector<CPointPair*> points;
    ForEachPoint(*set, [&](CPointPair& p) {
        const CVxAnimation& c = p.Curve(CPointPair::kInnerX);
        if (c.GetKeyCount() != n) return;
        for (u32 i = 0; i < n; ++i)
            if (std::fabs(c.GetKeyRecord(i).time - ref.GetKeyRecord(i).time) >= kMaskKeyTolerance) return;
        points.push_back(&p);
    });
    std::vector<const CVxAnimation*> curves;
    curves.reserve(points.size() * 6);
    for (CPointPair* p : points)
        for (u32 c = CPointPair::kInnerX; c <= CPointPair::kInnerNextY; ++c) curves.push_back(&p->Curve(c));
    // One entry per key index serves all matched points, so a key is dropped from all of them or
    // kept in all.
    std::vector<f64> errors(n, DBL_MAX);
    CVxAnimation::ReduceKeys(errors.data(), curves.data(), u32(curves.size()), tolerance, true);
    // Keys go from all seventeen curves, so a point keeps one set of key times.
    u32 position = 0;
    for (u32 i = 0; i < n; ++i) {
        // An entry still at DBL_MAX means keep. Position moves on for kept keys alone, since a
        // deletion pulls the later keys down: with four keys and entries 1 and 2 to go, both
        // deletions happen at position 1.
        if (errors[i] == DBL_MAX) {
            ++position;
            continue;
        }
        for (CPointPair* p : points)
            for (u32 c = 0; c < CPointPair::kCurveCount; ++c)
                if (position < p->Curve(c).GetKeyCount()) p->Curve(c).DeleteKey(position);
    }
    NotifyLink();
}

void CContour::ShiftKeyTimes(f64 offset, bool animatedOnly) {
    for (auto* s = m_PointSets.GetHead(); s; s = s->pNext)
        ForEachPoint(*s->pData, [&](CPointPair& p) { p.ShiftKeyTimes(offset, animatedOnly); });
    InvalidateOutline();
}

void CContour::MapKeyTimes(CVxAnimation::IMapper& mapper, bool forward, bool animatedOnly) {
    for (auto* s = m_PointSets.GetHead(); s; s = s->pNext)
        ForEachPoint(*s->pData, [&](CPointPair& p) { p.MapKeyTimes(mapper, forward, animatedOnly); });
    InvalidateOutline();
}

void CContour::DeleteSelectedPoints(bool force) {
    CVxList<CPointPair>& points = m_pEditSet->m_Points;
    for (auto* n = points.GetHead(); n;) {
        auto* next = n->pNext;
        CPointPair* p = n->pData;
        // A selected inner edge removes the whole point, whatever the outer selection says.
        if (p->m_bInnerSelected) {
            if (p == m_pActivePoint) m_pActivePoint = nullptr;
            points.RemoveAt(n);
            delete p;
            InvalidateOutline();
        } else if (p->m_bOuterSelected && (force || p->m_bKeyedAtTime)) {
            // Deleting an outer edge folds it back onto the inner one, and the result is stored as
            // keys at the current time. Without force this needs m_bKeyedAtTime.
            p->m_bDetached = false;
            p->m_bOuterSelected = false;
            p->m_vOuter = p->m_vInner;
            p->m_vOuterPrevTangent = p->m_vInnerPrevTangent;
            p->m_vOuterNextTangent = p->m_vInnerNextTangent;
            p->StoreKeys(m_dTime);
            InvalidateOutline();
        }
        n = next;
    }
    // Removing a point shifts the indices from which the widget's selection bits are built, so the
    // placement has to be looked up again.
    UpdateWidgetPlacement(false);
    NotifyLink();
}

bool CContour::IsAnimated() const {
    // A second set counts as animation even if no point is animated.
    if (m_PointSets.GetCount() > 1) return true;
    for (auto* n = m_pEditSet->m_Points.GetHead(); n; n = n->pNext)
        if (n->pData->IsAnimated()) return true;
    return false;
}

f64 CContour::GetNextSetStartTime() const {
    auto* n = m_PointSets.Find(m_pCurrentSet);
    // DBL_MAX for the last set lets a caller compare times without a special case.
    return (n && n->pNext) ? n->pNext->pData->m_dStartTime : DBL_MAX;
}

}  // namespace Tintora

VX_NAMESPACE_END
