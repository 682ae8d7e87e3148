/*
 * Holds a time-sorted list of grading keyframes in a CData block that undo snapshots share.
 * GetUndoData just adds a share, and editing methods call MakeUnique first, so a snapshot keeps
 * its state while the animation moves on to a copy. CData caches the current keyframe, the next
 * one and the blend between them for one time. A change to the list or its times makes that cache
 * stale, so it must be followed by Reevaluate or NotifyKeysChanged. Outside of reading, the list
 * holds at least one keyframe.
 */
#include "imaging/grading/model/VxGradingAnimation.h"

#include <cfloat>
#include <cmath>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/objects/detail/VxTypedNotify.h"
#include "imaging/foundation/strings/detail/VxXMLValueLine.h"
#include "imaging/grading/model/VxGradingParamStorage.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

constexpr f64 kTolerance = 1e-9;

bool Near(f64 a, f64 b) { return std::fabs(a - b) <= kTolerance; }

}  // namespace

// ---- CData ----

CVxGradingAnimation::CData::CData() { AppendClassId(GetClassTypeId()); }

// Keyframes are copied one by one, so the two blocks share none of them. The current pointers are
// not copied, since they would point into the other list.
CVxGradingAnimation::CData::CData(const CData& other) : CVxUndoData(), m_Name(other.m_Name), m_pEditorLink(other.m_pEditorLink) {
    AppendClassId(GetClassTypeId());
    for (u32 i = 0; i < other.GetCount(); ++i) {
        auto* copy = new CVxGradingParamStorage(*other.GetKeyframe(i));
        if (m_Keyframes.Add(copy) < 0) copy->Release();
    }
    EnsureKeyframe();
    // SetTime returns early for an unchanged time, so the stored time is first set one off to
    // force the evaluation.
    m_dCurrentTime = other.m_dCurrentTime - 1.0;
    SetTime(other.m_dCurrentTime);
}

CVxGradingAnimation::CData::~CData() {
    for (u32 i = GetCount(); i-- > 0;) GetKeyframe(i)->Release();
}

u64 CVxGradingAnimation::CData::GetMemorySize() const {
    u64 bytes = sizeof(CData) + u64(sizeof(void*)) * m_Keyframes.GetCapacity();
    for (u32 i = 0; i < GetCount(); ++i) bytes += GetKeyframe(i)->GetMemorySize();
    const u32 shares = GetShareCount();
    // Splits the size among the holders, so that adding up several snapshots does not count the
    // block more than once: 3000 bytes with 3 shares report 1000 each.
    return shares ? bytes / shares : bytes;
}

void CVxGradingAnimation::CData::EnsureKeyframe() {
    if (GetCount() == 0) m_Keyframes.Add(new CVxGradingParamStorage);
}

// Needs ascending times. For times 0, 10, 10, 20 and t = 10, lower is 1 and upper is 3, so kExact
// gives 1, kLastLess 0, kLastNotGreater 2 and kFirstGreater 3. Comparisons are exact; callers that
// want a tolerance add it themselves.
u32 CVxGradingAnimation::CData::FindKey(f64 t, u32 mode) const {
    const u32 n = GetCount();
    if (n == 0 || std::isnan(t)) return kNone;
    // lower: first time >= t; upper: first time > t.
    u32 lo = 0, hi = n;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (GetKeyframe(mid)->GetTime() < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    const u32 lower = lo;
    // lo still equals lower, so the second search covers just the rest of the list.
    hi = n;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (GetKeyframe(mid)->GetTime() <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    const u32 upper = lo;
    switch (mode) {
        case kExact:
            return lower < n && GetKeyframe(lower)->GetTime() == t ? lower : kNone;
        case kFirstGreater:
            return upper < n ? upper : kNone;
        case kFirstNotLess:
            return lower < n ? lower : kNone;
        case kLastLess:
            return lower > 0 ? lower - 1 : kNone;
        case kLastNotGreater:
            return upper > 0 ? upper - 1 : kNone;
        default:
            return kNone;
    }
}

// A tie goes to the earlier key: with keys at 0 and 10, t = 5 gives 0 and t = 6 gives 1. An empty
// list also gives 0, so callers must check the count before using the index.
u32 CVxGradingAnimation::CData::FindNearestKey(f64 t) const {
    u32 i = FindKey(t, kLastNotGreater);
    if (i == kNone) return 0;
    if (i + 1 < GetCount()) {
        const f64 here = std::fabs(t - GetKeyframe(i)->GetTime());
        const f64 there = std::fabs(GetKeyframe(i + 1)->GetTime() - t);
        if (there < here) ++i;
    }
    return i;
}

// On success the list takes over the caller's reference; on false the caller still owns the
// keyframe and must release it.
bool CVxGradingAnimation::CData::InsertSorted(CVxGradingParamStorage* keyframe, bool afterEqual) {
    const u32 at = FindKey(keyframe->GetTime(), afterEqual ? kFirstGreater : kFirstNotLess);
    return m_Keyframes.InsertAt(at == kNone ? GetCount() : at, keyframe) >= 0;
}

void CVxGradingAnimation::CData::Reevaluate() {
    const f64 t = m_dCurrentTime;
    m_dCurrentTime = t - 1.0;
    SetTime(t);
}

void CVxGradingAnimation::CData::SetTime(f64 t) {
    // Because of this shortcut, a changed list or key needs Reevaluate; calling SetTime again with
    // the same time would keep the old pointers.
    if (Near(m_dCurrentTime, t)) return;
    m_dCurrentTime = t;
    m_pNext = nullptr;
    m_dBlend = 0.0;
    const u32 n = GetCount();
    u32 i = FindKey(t, kLastNotGreater);
    // Before the first key the first one is held without a blend.
    if (i == kNone) {
        m_uCurrentIndex = 0;
        m_pCurrent = n ? GetKeyframe(0) : nullptr;
        return;
    }
    m_uCurrentIndex = i;
    m_pCurrent = GetKeyframe(i);
    if (i + 1 >= n) return;
    CVxGradingParamStorage* next = GetKeyframe(i + 1);
    // Keyframes at one position act as the last of them.
    while (Near(next->GetTime(), m_pCurrent->GetTime())) {
        m_pCurrent = next;
        m_uCurrentIndex = ++i;
        if (i + 1 >= n) return;
        next = GetKeyframe(i + 1);
    }
    // The loop above leaves the two times more than 1e-9 apart, so the divisor cannot be zero.
    const f64 u = (t - m_pCurrent->GetTime()) / (next->GetTime() - m_pCurrent->GetTime());
    // The arriving key's tween flag decides: without it the current key is held until the next
    // one. The negated test also covers a current key stepped slightly past t, where u is
    // negative.
    if (!(u >= 1e-9) || !next->IsTween()) return;
    const f64 u2 = u * u, u3 = u2 * u;
    m_pNext = next;
    // A cubic Hermite curve from 0 to 1 whose end slopes both come from the next key. At u = 0.25,
    // ease values of 0 give 0.15625, and ease values of 1 add 0.140625 and subtract 0.046875,
    // giving 0.25, a straight line.
    m_dBlend = (3 * u2 - 2 * u3) + (u3 - 2 * u2 + u) * next->GetEaseOut() + (u3 - u2) * next->GetEaseIn();
}

// ---- CVxGradingAnimation ----

CVxGradingAnimation::CVxGradingAnimation(CVxGradingParamStorage* keyframe) : m_pData(new CData) {
    AppendClassId(GetClassTypeId());
    if (!keyframe) keyframe = new CVxGradingParamStorage;
    if (m_pData->m_Keyframes.Add(keyframe) < 0) keyframe->Release();
    m_pData->EnsureKeyframe();
    m_pData->SetTime(0.0);
}

CVxGradingAnimation::CVxGradingAnimation(const CVxGradingAnimation& other)
    : CVxKeyframeEditorInterface(other), CVxUndoData(other), m_pData(new CData(*other.m_pData)), m_pMapper(other.m_pMapper) {
    AppendClassId(GetClassTypeId());
}

CVxGradingAnimation::~CVxGradingAnimation() {
    // Listeners are told while the data block is still held.
    Notify(true);
    m_pData->Release();
}

void CVxGradingAnimation::Notify(bool deleted) {
    // Going through one fixed base makes both notifications carry the same address for the same
    // object.
    CVxRunTimeTypeInfo* self = static_cast<CVxUndoData*>(this);
    if (deleted)
        g_GradingAnimationNotifier.ObjectDeleted(self);
    else
        g_GradingAnimationNotifier.ObjectChanged(self);
}

// Swaps m_pData when it is shared, so keyframe pointers and CData references taken earlier belong
// to the old block. Fetch them after this call.
void CVxGradingAnimation::MakeUnique() {
    if (m_pData->GetShareCount() < 2) return;
    ILink* link = m_pData->m_pEditorLink;
    CData* copy = new CData(*m_pData);
    m_pData->Release();
    m_pData = copy;
    m_pData->m_pEditorLink = link;
}

void CVxGradingAnimation::SetName(const CVxString& name) {
    MakeUnique();
    m_pData->m_Name = name;
}

void CVxGradingAnimation::Reset() {
    MakeUnique();
    for (u32 i = m_pData->GetCount(); i-- > 0;) m_pData->m_Keyframes.RemoveAt(i)->Release();
    // The released keyframes may still be cached here, so the pointers are cleared before anything
    // can use them.
    m_pData->m_pCurrent = m_pData->m_pNext = nullptr;
    m_pData->EnsureKeyframe();
    NotifyKeysChanged();
}

// Unlike Reset this leaves the list empty, so no default keyframe mixes with those that
// ReadKeyframeXML adds.
void CVxGradingAnimation::ClearForReading() {
    MakeUnique();
    for (u32 i = m_pData->GetCount(); i-- > 0;) m_pData->m_Keyframes.RemoveAt(i)->Release();
    m_pData->m_pCurrent = m_pData->m_pNext = nullptr;
    m_pData->m_uCurrentIndex = 0;
    m_pData->m_dBlend = 0.0;
}

bool CVxGradingAnimation::IsAtKey() const { return m_pData->m_pCurrent && Near(m_pData->m_pCurrent->GetTime(), m_pData->m_dCurrentTime); }

void CVxGradingAnimation::DeleteCurrentKey() {
    // Tested before MakeUnique, so a call away from a key does not copy the data.
    if (!IsAtKey()) return;
    MakeUnique();
    const u32 i = m_pData->m_uCurrentIndex;
    if (CVxGradingParamStorage* k = m_pData->m_Keyframes.RemoveAt(i)) k->Release();
    m_pData->m_pCurrent = m_pData->m_pNext = nullptr;
    m_pData->EnsureKeyframe();
    NotifyKeysChanged();
}

void CVxGradingAnimation::SetKeyAtCurrentTime() {
    MakeUnique();
    if (IsAtKey()) {
        m_pData->m_pCurrent->SetTween(!m_pData->m_pCurrent->IsTween());
    } else if (m_pData->m_pCurrent) {
        // The new key takes the settings of the current keyframe, not a blend with the next one.
        auto* copy = new CVxGradingParamStorage(*m_pData->m_pCurrent);
        copy->SetTime(m_pData->m_dCurrentTime);
        copy->SetTween(true);
        if (!m_pData->InsertSorted(copy, true)) copy->Release();
    }
    NotifyKeysChanged();
}

// Owns the passed keyframe in every case, even when the index is out of range and it is released
// at once. The new keyframe takes the old one's time, so the order of the list holds.
void CVxGradingAnimation::ReplaceKey(u32 index, CVxGradingParamStorage* keyframe) {
    if (!keyframe) keyframe = new CVxGradingParamStorage;
    if (index >= GetKeyframeCount()) {
        keyframe->Release();
        return;
    }
    MakeUnique();
    CVxGradingParamStorage* old = m_pData->GetKeyframe(index);
    keyframe->SetTime(old->GetTime());
    m_pData->m_Keyframes.SetAt(index, keyframe);
    // The cached pointers must leave the old keyframe before it is released.
    if (index == m_pData->m_uCurrentIndex) m_pData->m_pCurrent = keyframe;
    if (index == m_pData->m_uCurrentIndex + 1 && m_pData->m_pNext) m_pData->m_pNext = keyframe;
    old->Release();
}

void CVxGradingAnimation::ShiftTimes(f64 offset, bool onlyWhenAnimated, bool makeUnique) {
    // A single key at time 0 without an animated mask is a still grade, which has no timing to
    // move.
    if (onlyWhenAnimated && GetKeyframeCount() == 1 && Near(GetKeyframe(0)->GetTime(), 0.0) && !GetKeyframe(0)->HasAnimatedMask()) return;
    // Without makeUnique the shift happens in place and is seen by each holder of the shared
    // block.
    if (makeUnique) MakeUnique();
    for (u32 i = 0; i < GetKeyframeCount(); ++i) {
        CVxGradingParamStorage* k = GetKeyframe(i);
        k->SetTime(k->GetTime() + offset);
        k->ShiftMaskKeyTimes(offset, makeUnique);
    }
    m_pData->Reevaluate();
}

void CVxGradingAnimation::MapTimes(CVxAnimation::IMapper& mapper, bool forward, bool onlyWhenAnimated, bool makeUnique) {
    if (onlyWhenAnimated && GetKeyframeCount() == 1 && Near(GetKeyframe(0)->GetTime(), 0.0) && !GetKeyframe(0)->HasAnimatedMask()) return;
    if (makeUnique) MakeUnique();
    for (u32 i = 0; i < GetKeyframeCount(); ++i) {
        CVxGradingParamStorage* k = GetKeyframe(i);
        // The list is not sorted again, so the mapper must keep the order of the keys or the
        // binary search in FindKey fails.
        k->SetTime(forward ? mapper.MapForward(k->GetTime()) : mapper.MapBackward(k->GetTime()));
        k->MapMaskKeyTimes(mapper, forward, makeUnique);
    }
    if (makeUnique)
        NotifyKeysChanged();
    else
        m_pData->Reevaluate();
}

CVxGradingParamStorage* CVxGradingAnimation::FindKeyOfLayer(const CVxShaderParamStorage* layer, u32* index) const {
    for (u32 i = 0; i < GetKeyframeCount(); ++i)
        if (GetKeyframe(i)->FindLayer(layer) >= 0) {
            if (index) *index = i;
            return GetKeyframe(i);
        }
    return nullptr;
}

CVxGradingParamStorage* CVxGradingAnimation::FindKeyOfMask(const IVxShadingMask* mask, u32* index) const {
    for (u32 i = 0; i < GetKeyframeCount(); ++i)
        if (GetKeyframe(i)->UsesMask(mask)) {
            if (index) *index = i;
            return GetKeyframe(i);
        }
    return nullptr;
}

bool CVxGradingAnimation::HasToAlphaLayer() const {
    for (u32 i = 0; i < GetKeyframeCount(); ++i) {
        const CVxGradingParamStorage* k = GetKeyframe(i);
        for (u32 j = 0; j < k->GetLayerCount(); ++j)
            if (k->GetLayer(j)->GetEffectName().EndsWith("ToAlpha", false)) return true;
    }
    return false;
}

// ---- XML ----

bool CVxGradingAnimation::IsAnimatedForWriting() const {
    // An empty list counts as not animated, and more than one key as animated. A single key counts
    // when it lies away from time 0 or has an animated mask.
    if (GetKeyframeCount() != 1) return GetKeyframeCount() > 1;
    CVxGradingParamStorage* k = GetKeyframe(0);
    return !(std::fabs(k->GetTime()) < kTolerance) || k->HasAnimatedMask();
}

void CVxGradingAnimation::WriteKeyframesXML(CVxString& out, u32 indent) {
    out.Append(VxMakeXMLValueLine("name", indent, GetName().EscapeXML()));
    const bool mapped = m_pMapper && IsAnimatedForWriting();
    if (mapped)
        for (u32 i = 0; i < GetKeyframeCount(); ++i) {
            CVxGradingParamStorage* k = GetKeyframe(i);
            // The keys are mapped in place for writing and mapped back below, so MapBackward must
            // undo MapForward for the times to survive a save.
            k->SetTime(m_pMapper->MapForward(k->GetTime()));
            k->MapMaskKeyTimes(*m_pMapper, true, false);
        }
    for (u32 i = 0; i < GetKeyframeCount(); ++i) GetKeyframe(i)->WriteKeyframeXML(out, indent);
    if (mapped)
        for (u32 i = 0; i < GetKeyframeCount(); ++i) {
            CVxGradingParamStorage* k = GetKeyframe(i);
            k->SetTime(m_pMapper->MapBackward(k->GetTime()));
            k->MapMaskKeyTimes(*m_pMapper, false, false);
        }
}

bool CVxGradingAnimation::ReadKeyframeXML(CVxXMLFile& reader, CVxError** ppError) {
    CVxGradingParamStorage* k = CVxGradingParamStorage::poReadKeyframeXML(reader, ppError);
    // Nothing has been changed yet, so a failed read leaves the animation as it was.
    if (!k) return false;
    MakeUnique();
    CData& d = *m_pData;
    const u32 i = d.FindNearestKey(k->GetTime());
    // A key within 1e-9 of an existing one replaces it and takes its exact time: reading times 0,
    // 10 and 10 leaves two keys, the last one read winning.
    if (d.GetCount() && Near(d.GetKeyframe(i)->GetTime(), k->GetTime())) {
        CVxGradingParamStorage* old = d.GetKeyframe(i);
        k->SetTime(old->GetTime());
        d.m_Keyframes.SetAt(i, k);
        old->Release();
    } else if (!d.InsertSorted(k, true)) {
        k->Release();
        return false;
    }
    // Also after a replacement: the current keyframe may be the old one.
    d.m_pCurrent = d.m_pNext = nullptr;
    d.Reevaluate();
    return true;
}

// ---- undo ----

CVxUndoData* CVxGradingAnimation::GetUndoData() {
    m_pData->AddShare();
    return m_pData;
}

// The animation adds its own share and the caller keeps its share, so the snapshot can be restored
// again later. The next edit then copies the block through MakeUnique.
void CVxGradingAnimation::RestoreUndoData(CVxUndoData* data) {
    if (!data || !data->IsKindOf(CData::GetClassTypeId())) return;
    auto* adopted = static_cast<CData*>(data);
    if (adopted == m_pData) return;
    adopted->AddShare();
    m_pData->Release();
    m_pData = adopted;
}

u64 CVxGradingAnimation::GetMemorySize() const { return m_pData->GetMemorySize() + sizeof(*this); }

// ---- keyframe editor ----

f64 CVxGradingAnimation::GetFirstKeyTime(u32*) {
    // The list is only empty while a reader fills it.
    return GetKeyframeCount() ? GetKeyframe(0)->GetTime() : DBL_MAX;
}

f64 CVxGradingAnimation::GetNextKeyTime(f64 t, u32* kind) {
    // The tolerance skips a key at t itself; t - 1.0, a time before t, reports that none follows.
    const u32 i = m_pData->FindKey(t + kTolerance, kFirstNotLess);
    if (i == kNone) return t - 1.0;
    if (kind) *kind = GetKeyframe(i)->IsTween() ? 0 : 1;
    return GetKeyframe(i)->GetTime();
}

void CVxGradingAnimation::DeleteKeyAt(f64 t) {
    MakeUnique();
    CData& d = *m_pData;
    const u32 i = d.FindNearestKey(t);
    if (d.GetCount() && Near(d.GetKeyframe(i)->GetTime(), t)) {
        d.m_Keyframes.RemoveAt(i)->Release();
        d.m_pCurrent = d.m_pNext = nullptr;
        // Deleting the only key puts a default keyframe in its place.
        d.EnsureKeyframe();
    }
    d.Reevaluate();
}

void CVxGradingAnimation::MoveKeyAt(f64 from, f64 to) {
    MakeUnique();
    CData& d = *m_pData;
    const u32 i = d.FindNearestKey(from);
    if (d.GetCount() && Near(d.GetKeyframe(i)->GetTime(), from)) {
        // Taking the key out and inserting it again keeps the list sorted when it passes others.
        // It lands after keys of equal time, and SetTime lets the last of those act.
        CVxGradingParamStorage* k = d.m_Keyframes.RemoveAt(i);
        k->SetTime(to);
        if (!d.InsertSorted(k, true)) {
            k->Release();
            d.EnsureKeyframe();
        }
    }
    d.Reevaluate();
}

// The link is also stored in the data, because NotifyKeysChanged calls that one; MakeUnique
// carries it to the copy.
void CVxGradingAnimation::SetEditorLink(ILink* link) {
    m_pEditorLink = link;
    m_pData->m_pEditorLink = link;
}

void CVxGradingAnimation::NotifyKeysChanged() {
    // Evaluated first, so that listeners find a valid current keyframe when they ask for it.
    m_pData->Reevaluate();
    if (m_pData->m_pEditorLink) m_pData->m_pEditorLink->KeysChanged();
    Notify(false);
}

}  // namespace Tintora

VX_NAMESPACE_END
