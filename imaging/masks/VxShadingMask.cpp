/*
 * Holds a mask's content by share count, swaps it for undo and passes time and key operations on
 * to the contours. Clear, MakeDataUnique and RestoreUndoData all go through AdoptData, which drops
 * the old share, links the new contours to the editor and takes a fresh stamp. Deleting or moving
 * a key works on the active contour in a fixed order: split off shared content, edit, notify
 * listeners. Evaluating, shifting and mapping times run over every contour instead. Stamps come
 * from one atomic counter, from which GetChangeCount reports the newest.
 */
#include "imaging/masks/VxShadingMask.h"

#include <atomic>
#include <cfloat>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/objects/detail/VxTypedNotify.h"
#include "imaging/masks/detail/VxMaskInternal.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

using CContour = CVxShadingMask::CContour;
using CData = CVxShadingMask::CData;

namespace {
constinit std::atomic<u64> g_uNextStamp{1};
constinit std::atomic<u32> g_uTessFaults{0};
constinit std::atomic<u32> g_uAddFaults{0};

// Takes one pending fault if there is one. A failed exchange reloads n, so the loop tests for zero
// again and the counter cannot wrap below it. After a store of 2, three calls give true, true,
// false.
bool TakeFault(std::atomic<u32>& counter) {
    u32 n = counter.load(std::memory_order_relaxed);
    while (n > 0)
        if (counter.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return true;
    return false;
}
}  // namespace

u64 VxNextMaskChangeStamp() { return g_uNextStamp.fetch_add(1, std::memory_order_relaxed); }
void VxFailNextTessellators(u32 count) { g_uTessFaults.store(count, std::memory_order_relaxed); }
bool VxTakeTessellatorFault() { return TakeFault(g_uTessFaults); }
void VxFailNextContourAdds(u32 count) { g_uAddFaults.store(count, std::memory_order_relaxed); }
bool VxTakeContourAddFault() { return TakeFault(g_uAddFaults); }

// ---- the content ----

CData::CData() : CVxCompactArray<CContour>(128, 128) {
    AppendClassId(GetClassTypeId());
    m_sName.Reserve(32);
}

CData::CData(const CData& other) : CVxCompactArray<CContour>(128, 128), CVxUndoData(other), m_sName(other.m_sName) {
    AppendClassId(GetClassTypeId());
    for (u32 i = 0; i < other.GetCount(); ++i) {
        CContour* source = other.GetAt(i);
        auto* copy = new CContour(*source);
        // A negative result means the array did not take the contour, so it is still owned here
        // and must be deleted before the throw.
        if (Add(copy) < 0) {
            delete copy;
            throw std::bad_alloc();
        }
        // The active contour is matched by identity, so the copy points at its own contour; it
        // stays null when the source has none.
        if (source == other.m_pActiveContour) m_pActiveContour = copy;
    }
}

CData::~CData() { DeleteAllContours(); }

// Deletes from the last slot down, then resets every field, so a second call finds nothing to
// delete.
void CData::DeleteAllContours() {
    while (m_uCount) delete m_ppSlots[--m_uCount];
    delete[] m_ppSlots;
    m_ppSlots = nullptr;
    m_uCapacity = 0;
    m_pActiveContour = nullptr;
}

u64 CData::GetMemorySize() const { return 8 * u64(m_uCapacity); }

// ---- the mask ----

namespace {
CData* NewDataWithOneContour() {
    auto* data = new CData;
    auto* contour = new CContour;
    data->Add(contour);
    data->m_pActiveContour = contour;
    return data;
}
}  // namespace

// The built parameters start at DBL_MAX, which differs from defaults such as 50.0, so a parametric
// shape counts as changed and is built on first use.
CVxShadingMask::CVxShadingMask(u32 type)
    : m_nType(type),
      m_dBuiltMidpoint(DBL_MAX),
      m_dBuiltRoundness(DBL_MAX),
      m_dBuiltFeather(DBL_MAX),
      m_pData(NewDataWithOneContour()),
      m_uChangeStamp(VxNextMaskChangeStamp()) {
    AppendClassId(GetClassTypeId());
    m_sObjectName.Format("*mask%u", GetUniqueId());
}

// The span recording is not copied: both its pointers start null, because each mask frees its own.
CVxShadingMask::CVxShadingMask(const CVxShadingMask& other)
    : CVxUniqueObject(other),
      CVxRunTimeTypeInfo(other),
      m_dWidth(other.m_dWidth),
      m_dHeight(other.m_dHeight),
      m_nType(other.m_nType),
      m_dMidpoint(other.m_dMidpoint),
      m_dRoundness(other.m_dRoundness),
      m_dFeather(other.m_dFeather),
      m_dBuiltMidpoint(DBL_MAX),
      m_dBuiltRoundness(DBL_MAX),
      m_dBuiltFeather(DBL_MAX),
      m_pData(new CData(*other.m_pData)),
      m_uChangeStamp(VxNextMaskChangeStamp()) {
    AppendClassId(GetClassTypeId());
    m_sObjectName.Format("*mask%u", GetUniqueId());
}

CVxShadingMask::~CVxShadingMask() {
    m_pData->Release();
    std::free(m_pRowSpanEnd);
    std::free(m_pSpanCache);
}

// The interface and the type info are sibling bases, hence the dynamic_cast across; a null mask
// comes out null. The class id appended by the constructors then justifies the static_cast down.
CVxShadingMask* CVxShadingMask::poFromInterface(IVxShadingMask* mask) {
    auto* info = dynamic_cast<CVxRunTimeTypeInfo*>(mask);
    if (!info || !info->IsKindOf(GetClassTypeId())) return nullptr;
    return static_cast<CVxShadingMask*>(info);
}

const CVxShadingMask* CVxShadingMask::poFromInterface(const IVxShadingMask* mask) {
    return poFromInterface(const_cast<IVxShadingMask*>(mask));
}

IVxXMLObject* CVxShadingMask::Clone() { return new CVxShadingMask(*this); }

IVxShadingMask* CVxShadingMask::poCopy() const { return new CVxShadingMask(*this); }

// Takes over a share the caller already holds: a new CData brings its own, while RestoreUndoData
// adds one first.
void CVxShadingMask::AdoptData(CData* data) {
    m_pData->Release();
    m_pData = data;
    for (u32 i = 0; i < m_pData->GetCount(); ++i) m_pData->GetAt(i)->m_pEditorLink = m_pEditorLink;
    // Adopted contours may carry old stamps. If the count was 9 and a snapshot's newest stamp is
    // 5, a new stamp keeps the count from falling back to a value already reported for other
    // geometry.
    Touch();
}

void CVxShadingMask::Clear() {
    m_dWidth = m_dHeight = 0.0;
    AdoptData(NewDataWithOneContour());
    if (m_pEditorLink) m_pEditorLink->KeysChanged();
}

// A nonzero type is never empty, since its shape may still have to be built. A contour with a
// second point set counts as content even if both sets lack points; a mask without contours is
// empty.
bool CVxShadingMask::IsEmpty() const {
    if (m_nType != 0) return false;
    for (u32 i = 0; i < m_pData->GetCount(); ++i) {
        const CContour* c = m_pData->GetAt(i);
        if (c->m_PointSets.GetCount() != 1 || !c->m_PointSets.GetHead()->pData->m_Points.IsEmpty()) return false;
    }
    return true;
}

void CVxShadingMask::MakeDataUnique() {
    if (m_pData->GetShareCount() <= 1) return;
    AdoptData(new CData(*m_pData));
}

// Copies nothing; the caller gets a share it must release. The raised count makes the next
// MakeDataUnique copy the content.
CVxUndoData* CVxShadingMask::GetUndoData() {
    m_pData->AddShare();
    return m_pData;
}

void CVxShadingMask::RestoreUndoData(CVxUndoData* data) {
    if (!data || !data->IsKindOf(CData::GetClassTypeId())) return;
    auto* adopted = static_cast<CData*>(data);
    // Restoring the content already in place changes neither the shares nor the stamp.
    if (adopted == m_pData) return;
    adopted->AddShare();
    AdoptData(adopted);
}

u64 CVxShadingMask::GetMemorySize() const { return sizeof(CVxShadingMask) + m_sObjectName.GetCapacity() + m_pData->GetMemorySize(); }

// With a mask stamp of 7 and contour stamps of 9 and 4 the result is 9. Contours renew their own
// stamp in InvalidateOutline, so such an edit shows without Touch.
u64 CVxShadingMask::GetChangeCount() const {
    u64 stamp = m_uChangeStamp;
    for (u32 i = 0; i < m_pData->GetCount(); ++i) stamp = std::max(stamp, m_pData->GetAt(i)->GetChangeStamp());
    return stamp;
}

void CVxShadingMask::Touch() { m_uChangeStamp = VxNextMaskChangeStamp(); }

void CVxShadingMask::SetMidpoint(f64 value) {
    m_dMidpoint = value;
    Touch();
}

void CVxShadingMask::SetRoundness(f64 value) {
    m_dRoundness = value;
    Touch();
}

void CVxShadingMask::SetFeather(f64 value) {
    m_dFeather = value;
    Touch();
}

// ---- time ----

void CVxShadingMask::EvaluateAt(f64 t) {
    for (u32 i = 0; i < m_pData->GetCount(); ++i) m_pData->GetAt(i)->EvaluateAt(t);
}

void CVxShadingMask::ShiftKeyTimes(f64 offset, bool animatedOnly) {
    for (u32 i = 0; i < m_pData->GetCount(); ++i) m_pData->GetAt(i)->ShiftKeyTimes(offset, animatedOnly);
}

void CVxShadingMask::MapKeyTimes(CVxAnimation::IMapper& mapper, bool forward, bool animatedOnly) {
    for (u32 i = 0; i < m_pData->GetCount(); ++i) m_pData->GetAt(i)->MapKeyTimes(mapper, forward, animatedOnly);
}

// ---- the keyframe editor's slots ----

namespace {
// Without a contour, a current set or a selection this is false, and the key operations cover the
// whole contour.
bool SelectionMode(const CContour* c) { return c && c->m_pCurrentSet && c->m_pCurrentSet->m_bHasSelection; }
}  // namespace

bool CVxShadingMask::IsAnimated() {
    for (u32 i = 0; i < m_pData->GetCount(); ++i)
        if (m_pData->GetAt(i)->IsAnimated()) return true;
    return false;
}

f64 CVxShadingMask::GetFirstKeyTime(u32* kind) {
    const CContour* c = m_pData->m_pActiveContour;
    return c ? c->GetFirstKeyTime(SelectionMode(c), kind) : DBL_MAX;
}

f64 CVxShadingMask::GetNextKeyTime(f64 t, u32* kind) {
    const CContour* c = m_pData->m_pActiveContour;
    // Without an active contour the result lies before t, so it cannot pass for a later key: 5
    // gives 4.
    return c ? c->GetNextKeyTime(t, SelectionMode(c), kind) : t - 1.0;
}

void CVxShadingMask::DeleteKeyAt(f64 t) {
    if (!m_pData->m_pActiveContour) return;
    MakeDataUnique();
    // Fetched again because MakeDataUnique may have replaced the content; the earlier pointer
    // would then belong to the snapshot.
    CContour* c = m_pData->m_pActiveContour;
    c->DeleteKeyAt(t, SelectionMode(c));
    NotifyChanged(this);
}

void CVxShadingMask::MoveKeyAt(f64 from, f64 to) {
    if (!m_pData->m_pActiveContour) return;
    MakeDataUnique();
    CContour* c = m_pData->m_pActiveContour;
    c->MoveKeyAt(from, to, SelectionMode(c));
    NotifyChanged(this);
}

void CVxShadingMask::SetEditorLink(ILink* link) {
    // The mask keeps the link as well, so that AdoptData can hand it to contours that arrive
    // later.
    m_pEditorLink = link;
    for (u32 i = 0; i < m_pData->GetCount(); ++i) m_pData->GetAt(i)->m_pEditorLink = link;
}

CVxKeyframeEditorInterface::ILink* CVxShadingMask::GetEditorLink() {
    const CContour* c = m_pData->m_pActiveContour;
    return c ? c->m_pEditorLink : m_pEditorLink;
}

void CVxShadingMask::NotifyChanged(CVxShadingMask* mask) {
    // The distributor takes its companion mutex (g_ShadingMaskNotifyMutex)
    // and then its read lock, and releases both when a listener throws.
    g_ShadingMaskNotifier.ObjectChanged(mask ? static_cast<CVxRunTimeTypeInfo*>(mask) : nullptr);
}

}  // namespace Tintora

VX_NAMESPACE_END
