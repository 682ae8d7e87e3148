/*
 * Keeps an ordered list of effect layers and edits it without disturbing undo snapshots that hold
 * the same data. Edits such as insertion, removal, selection and visibility first call MakeUnique,
 * which replaces shared data with a deep copy, so a layer pointer fetched earlier may afterwards
 * belong to the old data. Layers carry two back links, to their list (set by InsertRun) and to
 * their grading (set by SetOwner or ClaimLayers). Bulk edits finish with NormaliseGroups, which
 * restores the rules the mask loops rely on: balanced group markers, an unlinked first layer and
 * one mask per linked run.
 */
#include "imaging/grading/model/VxGradingParamStorage.h"

#include <algorithm>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/objects/detail/VxTypedNotify.h"
#include "imaging/grading/model/VxShadingMaskInterface.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// ---- CLayerArray ----

bool CVxLayerArray::Reserve(u32 count) {
    // Only the pointer slots move when the array grows; the layers keep their addresses. With a
    // grow step of 128, a request for 129 slots rounds up to 256.
    if (count <= m_uCapacity) return true;
    if (count > kMaxCount) return false;
    // Whole grow steps, as the array itself grows.
    const u64 rounded = (u64(count) + m_uGrowth - 1) / m_uGrowth * m_uGrowth;
    // Rounding is done in 64 bits and then capped, so a count close to kMaxCount neither wraps nor
    // goes past the limit.
    const u32 next = u32(std::min<u64>(rounded, kMaxCount));
    // The non-throwing form lets a failed allocation return false with the old slots still in
    // place, which InsertRun needs to leave the list unchanged on failure.
    auto** slots = new (std::nothrow) CVxShaderParamStorage*[next];
    if (!slots) return false;
    if (m_uCount) std::memcpy(slots, m_ppSlots, sizeof(CVxShaderParamStorage*) * m_uCount);
    delete[] m_ppSlots;
    m_ppSlots = slots;
    m_uCapacity = next;
    return true;
}

// The layers argument must not point into this array, because Reserve may free the old slots
// before they are read. An index equal to the count appends. Only the list link is set here;
// naming the owning grading is left to the caller.
bool CVxLayerArray::InsertRun(u32 index, CVxShaderParamStorage* const* layers, u32 n) {
    if (index > m_uCount || u64(m_uCount) + n > kMaxCount) return false;
    if (!Reserve(m_uCount + n)) return false;
    // The ranges may overlap, hence memmove. With 4 layers, index 1 and n 2, slots 1 to 3 move to
    // 3 to 5 and the new layers fill 1 and 2.
    std::memmove(m_ppSlots + index + n, m_ppSlots + index, sizeof(CVxShaderParamStorage*) * (m_uCount - index));
    std::memcpy(m_ppSlots + index, layers, sizeof(CVxShaderParamStorage*) * n);
    for (u32 i = 0; i < n; ++i) layers[i]->m_pList = this;
    m_uCount += n;
    return true;
}

// ---- CData ----

CVxGradingParamStorage::CData::CData() { AppendClassId(GetClassTypeId()); }

CVxGradingParamStorage::CData::CData(const CData& other) : CVxUndoData(), m_uSelected(other.m_uSelected) {
    AppendClassId(GetClassTypeId());
    // Growing once here spares the loop repeated reallocations. The result can be ignored because
    // AddLayer asks for room itself.
    m_Layers.Reserve(other.m_Layers.GetCount());
    for (u32 i = 0; i < other.m_Layers.GetCount(); ++i) {
        auto* copy = new CVxShaderParamStorage(*other.m_Layers.GetAt(i));
        // On -1 the array has not taken the layer, so the copy still belongs to this constructor.
        if (m_Layers.AddLayer(copy) < 0) delete copy;
    }
}

CVxGradingParamStorage::CData::~CData() = default;

u64 CVxGradingParamStorage::CData::GetMemorySize() const {
    u64 bytes = sizeof(CData) + u64(sizeof(void*)) * m_Layers.GetCapacity();
    for (u32 i = 0; i < m_Layers.GetCount(); ++i) bytes += sizeof(CVxShaderParamStorage) + 2 * m_Layers.GetAt(i)->GetData().GetMemorySize();
    // The size is divided among the holders, so that adding up what they each report counts shared
    // data about once.
    const u32 shares = GetShareCount();
    return shares ? bytes / shares : bytes;
}

// ---- construction ----

CVxGradingParamStorage::CVxGradingParamStorage() : m_pData(new CData) {
    AppendClassId(GetClassTypeId());
    m_Name.Format("*grading%u", GetUniqueId());
}

CVxGradingParamStorage::CVxGradingParamStorage(const CVxGradingParamStorage& other)
    : CVxUniqueObject(other),
      CVxUndoableObject(other),
      CVxUndoData(other),
      IVxXMLObject(other),
      IVxXMLObjectFactory(other),
      m_pData(new CData(*other.m_pData)),
      m_dTime(other.m_dTime),
      m_bTween(other.m_bTween),
      m_dEaseIn(other.m_dEaseIn),
      m_dEaseOut(other.m_dEaseOut) {
    AppendClassId(GetClassTypeId());
    m_Name.Format("*grading%u", GetUniqueId());
    // The copied layers need to name this grading, not the source, as their owner.
    ClaimLayers();
}

CVxGradingParamStorage::~CVxGradingParamStorage() {
    // Listeners are told while the layers can still be read. The release after it gives up only
    // this grading's share, so data held by an undo snapshot lives on.
    Notify(true);
    m_pData->Release();
}

void CVxGradingParamStorage::Notify(bool deleted) {
    // Both notifications reach the base class by the same route through CVxUndoData, so a listener
    // that compares addresses sees one identity for the grading.
    CVxRunTimeTypeInfo* self = static_cast<CVxUndoData*>(this);
    if (deleted)
        g_GradingNotifier.ObjectDeleted(self);
    else
        g_GradingNotifier.ObjectChanged(self);
}

// The name follows the id, so a name given with SetName is lost here, and therefore in Assign too.
u32 CVxGradingParamStorage::RenewUniqueId() {
    const u32 id = CVxUniqueObject::RenewUniqueId();
    m_Name.Format("*grading%u", id);
    return id;
}

// Only for data this grading alone holds: shared layers are never written.
void CVxGradingParamStorage::ClaimLayers(u32 from) const {
    auto* self = const_cast<CVxGradingParamStorage*>(this);
    for (u32 i = from; i < GetLayerCount(); ++i) m_pData->m_Layers.GetAt(i)->SetOwner(self);
}

// Takes over the caller's reference to the new data. The callers build the copy before calling, so
// CopyFrom and Assign also work when the source is this grading or shares its data.
void CVxGradingParamStorage::ReplaceData(CData* data) {
    m_pData->Release();
    m_pData = data;
    ClaimLayers();
}

void CVxGradingParamStorage::MakeUnique() {
    // A sole holder writes in place. The extra share taken by GetUndoData is what makes the next
    // edit copy the data and leaves the snapshot as it was.
    if (m_pData->GetShareCount() <= 1) return;
    ReplaceData(new CData(*m_pData));
}

void CVxGradingParamStorage::CopyFrom(const CVxGradingParamStorage& source) {
    m_dTime = source.m_dTime;
    m_bTween = source.m_bTween;
    m_dEaseIn = source.m_dEaseIn;
    m_dEaseOut = source.m_dEaseOut;
    ReplaceData(new CData(*source.m_pData));
}

void CVxGradingParamStorage::Assign(const CVxGradingParamStorage& source, bool layersOnly) {
    RenewUniqueId();
    // With layersOnly the grading takes the other's layers and selection but keeps its own place
    // and easing as a keyframe.
    if (!layersOnly) {
        m_dTime = source.m_dTime;
        m_bTween = source.m_bTween;
        m_dEaseIn = source.m_dEaseIn;
        m_dEaseOut = source.m_dEaseOut;
    }
    ReplaceData(new CData(*source.m_pData));
}

IVxXMLObject* CVxGradingParamStorage::Clone() { return new CVxGradingParamStorage(*this); }

// This counts references to the grading object itself, which are separate from the shares of its
// data.
void CVxGradingParamStorage::Release() { CVxSharedObject::Release(); }

IVxXMLObject* CVxGradingParamStorage::CreateFromXML(CVxXMLFile& reader) { return poReadXML(reader); }

// ---- undo ----

CVxUndoData* CVxGradingParamStorage::GetUndoData() {
    // The caller receives a share of its own and must release it.
    m_pData->AddShare();
    return m_pData;
}

void CVxGradingParamStorage::RestoreUndoData(CVxUndoData* data) {
    // Null or data of another class is ignored without a notification. Otherwise listeners are
    // told even when the data is already the current one. Only layers and selection come back;
    // time, tween and eases are fields of the grading and stay as they are.
    if (!data || !data->IsKindOf(CData::GetClassTypeId())) return;
    auto* adopted = static_cast<CData*>(data);
    if (adopted != m_pData) {
        // The caller keeps its own share, so the same snapshot can be restored again.
        adopted->AddShare();
        m_pData->Release();
        m_pData = adopted;
    }
    Notify(false);
}

u64 CVxGradingParamStorage::GetMemorySize() const {
    const u64 bytes = sizeof(*this) + m_Name.GetCapacity() + m_pData->GetMemorySize();
    const u32 refs = CVxSharedObject::GetShareCount();
    return refs ? bytes / refs : bytes;
}

// ---- layer list ----

CVxShaderParamStorage* CVxGradingParamStorage::GetLayer(u32 index) const { return m_pData->m_Layers.GetAt(index); }

CVxShaderParamStorage* CVxGradingParamStorage::GetLayerForWrite(u32 index) {
    if (index >= GetLayerCount()) return nullptr;
    // The layer is fetched after MakeUnique, because a copy puts new layer objects in place of the
    // old ones.
    MakeUnique();
    return GetLayer(index);
}

i32 CVxGradingParamStorage::FindLayer(const CVxShaderParamStorage* layer) const { return m_pData->m_Layers.Find(layer); }

i32 CVxGradingParamStorage::AddLayer(CVxShaderParamStorage* layer) {
    if (!layer) return -1;
    MakeUnique();
    layer->SetOwner(this);
    return m_pData->m_Layers.AddLayer(layer);
}

bool CVxGradingParamStorage::InsertLayer(u32 index, CVxShaderParamStorage* layer) {
    if (!layer) return false;
    MakeUnique();
    const u32 before = GetLayerCount();
    // On failure the caller still owns the layer, and neither its owner nor the selection has been
    // touched.
    if (!m_pData->m_Layers.InsertLayer(index, layer)) return false;
    layer->SetOwner(this);
    // Only a successful insertion moves the selection; in an empty grading
    // selection 0 is already the new layer.
    if (before > 0 && m_pData->m_uSelected >= index) ++m_pData->m_uSelected;
    return true;
}

void CVxGradingParamStorage::RemoveLayer(u32 index) {
    if (index >= GetLayerCount()) return;
    MakeUnique();
    delete m_pData->m_Layers.RemoveAt(index);
    u32& sel = m_pData->m_uSelected;
    // One step back at most. With 4 layers and selection 3, removing layer 1 gives 2 so that the
    // same layer stays selected, and removing layer 3 gives 2 because the list got shorter.
    // Removing a selected layer in the middle selects the one that moves into its place.
    if (index < sel || (sel >= GetLayerCount() && sel != 0)) --sel;
}

void CVxGradingParamStorage::SetSelectedLayer(u32 index) {
    MakeUnique();
    const u32 n = GetLayerCount();
    // The selection is part of the shared data, so it is restored by undo. An index past the end
    // selects the last layer, and an empty grading keeps 0.
    m_pData->m_uSelected = n ? std::min(index, n - 1) : 0;
}

void CVxGradingParamStorage::SetLayerVisible(u32 index, bool visible) {
    CVxShaderParamStorage* layer = GetLayer(index);
    // Besides sparing a needless copy, this early return protects the saved state: hiding a hidden
    // run again would overwrite each member's remembered visibility with false.
    if (!layer || layer->IsVisible() == visible) return;
    MakeUnique();
    layer = GetLayer(index);
    layer->SetVisible(visible);
    // A linked layer changes alone; only the head of a run carries its members along.
    if (layer->IsLinked()) return;
    for (u32 i = index + 1; i < GetLayerCount() && GetLayer(i)->IsLinked(); ++i) {
        CVxShaderParamStorage* member = GetLayer(i);
        // The locked flag remembers a member's own visibility while the run is hidden. If A is
        // visible and B hidden, hiding the head stores true for A and false for B, and showing it
        // brings back A only.
        if (visible) {
            member->SetVisible(member->IsLockedVisible());
            member->SetLockedVisible(false);
        } else {
            member->SetLockedVisible(member->IsVisible());
            member->SetVisible(false);
        }
    }
}

void CVxGradingParamStorage::SetLayerEnabled(u32 index, bool enabled) {
    CVxShaderParamStorage* layer = GetLayer(index);
    // Tested before MakeUnique, so a call that changes nothing does not split shared data.
    if (!layer || layer->IsEnabled() == enabled) return;
    MakeUnique();
    GetLayer(index)->SetEnabled(enabled);
}

u32 CVxGradingParamStorage::EnableAllLayers() {
    for (u32 i = 0; i < GetLayerCount(); ++i) SetLayerEnabled(i, true);
    // This is the number of layers in the grading, not the number that were switched on.
    return GetLayerCount();
}

// ---- marks ----

void CVxGradingParamStorage::ClearMarks() {
    for (u32 i = 0; i < GetLayerCount(); ++i) GetLayer(i)->SetMarked(false);
}

void CVxGradingParamStorage::MarkLinkedRuns() {
    const u32 n = GetLayerCount();
    const u32 sel = GetSelectedLayer();
    // Extends the selection to whole linked runs. If layer 1 is a head, 2 and 3 are linked to it
    // and 2 is selected, the walk back marks 1, the walk forward marks 3, and the scan goes on at
    // 4. Layer 2 gets no mark of its own here; CountSelectedLayers adds an unmarked selected
    // layer.
    for (u32 i = 1; i < n;) {
        CVxShaderParamStorage* layer = GetLayer(i);
        if (i != sel && !layer->IsMarked()) {
            ++i;
            continue;
        }
        if (layer->IsLinked())
            for (u32 j = i; j-- > 0;) {
                GetLayer(j)->SetMarked(true);
                if (!GetLayer(j)->IsLinked()) break;
            }
        u32 k = i + 1;
        for (; k < n && GetLayer(k)->IsLinked(); ++k) GetLayer(k)->SetMarked(true);
        i = k;
    }
}

u32 CVxGradingParamStorage::CountSelectedLayers() const {
    const u32 n = GetLayerCount();
    if (n == 0) return 0;
    u32 count = 0;
    for (u32 i = 0; i < n; ++i) count += GetLayer(i)->IsMarked() ? 1 : 0;
    const CVxShaderParamStorage* sel = GetLayer(GetSelectedLayer());
    if (sel && !sel->IsMarked()) ++count;
    return count;
}

// ---- groups ----

bool CVxGradingParamStorage::IsMarker(const CVxShaderParamStorage& layer) { return layer.GetEffectName().StartsWith("__", true); }

bool CVxGradingParamStorage::IsGroupBegin(const CVxShaderParamStorage& layer) {
    return IsMarker(layer) && layer.GetEffectName().Compare("__GroupBegin", 1) == 0;
}

bool CVxGradingParamStorage::IsGroupEnd(const CVxShaderParamStorage& layer) {
    return IsMarker(layer) && layer.GetEffectName().Compare("__GroupEnd", 1) == 0;
}

// The marker belongs to the caller until an insertion succeeds.
CVxShaderParamStorage* CVxGradingParamStorage::NewMarker(const char* effect, const char* customName) {
    auto* layer = new CVxShaderParamStorage;
    layer->SetEffectName(effect);
    if (customName) layer->SetCustomName(customName);
    return layer;
}

// Walks back from a linked layer to the head of its run. This can write a new mask into the
// current data without MakeUnique, which is why HasAnimatedMask does not use it.
IVxShadingMask* CVxGradingParamStorage::MaskOfRunAt(u32 index) {
    u32 h = index;
    while (h > 0 && GetLayer(h)->IsLinked()) --h;
    CVxShaderParamStorage* head = GetLayer(h);
    if (!head) return nullptr;
    if (!head->GetOwnShadingMask()) {
        IVxShadingMask* mask = IVxShadingMask::poCreate(0);
        if (!mask) return nullptr;
        head->SetShadingMask(mask);
        // The head keeps its own reference; this drops the one that came with creation.
        mask->Release();
    }
    return head->GetOwnShadingMask();
}

void CVxGradingParamStorage::NormaliseGroups() {
    const u32 n = GetLayerCount();
    if (n == 0) return;
    i64 depth = 0;
    for (u32 i = 0; i < n; ++i) {
        const CVxShaderParamStorage& l = *GetLayer(i);
        if (IsGroupBegin(l))
            ++depth;
        else if (IsGroupEnd(l))
            --depth;
    }
    // Depth is begins minus ends over the whole list. Two begins and one end give 1, so one end is
    // appended; a depth of -2 puts two begins at the front, and selection 3 becomes 5.
    if (depth != 0) {
        MakeUnique();
        const u32 missing = u32(depth > 0 ? depth : -depth);
        std::vector<CVxShaderParamStorage*> markers;
        try {
            markers.reserve(missing);
            for (u32 i = 0; i < missing; ++i)
                markers.push_back(depth > 0 ? NewMarker("__GroupEnd", "Untitled") : NewMarker("__GroupBegin", nullptr));
        } catch (const std::bad_alloc&) {
            for (auto* m : markers) delete m;
            return;
        }
        const u32 at = depth > 0 ? n : 0;
        // InsertRun takes all the markers or none, so after a failure they are still owned here.
        // It bypasses InsertLayer, so the owner and the selection are put right below.
        if (!m_pData->m_Layers.InsertRun(at, markers.data(), missing)) {
            for (auto* m : markers) delete m;
            return;
        }
        ClaimLayers(at);
        if (at == 0 && n > 0) m_pData->m_uSelected += missing;  // the same layer stays selected
    }
    // The first layer has no earlier layer to share a mask with, so it has to be a head.
    // ShiftMaskKeyTimes and MapMaskKeyTimes skip linked layers and would otherwise miss its run.
    if (GetLayer(0)->IsLinked()) {
        MakeUnique();
        GetLayer(0)->SetLinked(false);
    }
    // Every linked run uses its head's mask: linked layers keep none of their own.
    u32 head = 0;
    for (u32 i = 1; i < GetLayerCount(); ++i) {
        CVxShaderParamStorage* layer = GetLayer(i);
        if (!layer->IsLinked()) {
            head = i;
            continue;
        }
        // The head's mask, made here on first request, is the run's; a
        // member's own (read from a file, where every member carries the
        // run's) is dropped without looking for the head again.
        MaskOfRunAt(head);
        if (layer->GetOwnShadingMask()) {
            // The layer is fetched again afterwards, since the earlier pointer may still lead into
            // the shared data.
            MakeUnique();
            GetLayer(i)->SetLinked(true);
        }
    }
}

bool CVxGradingParamStorage::InsertGrading(u32 index, const CVxGradingParamStorage& source, const CVxString& groupName,
                                           bool reuseSourceGroup, bool keepMarks) {
    if (!keepMarks) ClearMarks();
    const u32 m = source.GetLayerCount();
    // Only the outermost layers are tested: a source that starts with a begin and finishes with an
    // end counts as a ready-made group and gets no second pair of markers.
    const bool isGroup = reuseSourceGroup && m > 1 && IsGroupBegin(*source.GetLayer(0)) && IsGroupEnd(*source.GetLayer(m - 1));
    if (!groupName.IsEmpty() && !isGroup) {
        CVxShaderParamStorage* end = NewMarker("__GroupEnd", groupName.GetText());
        if (!InsertLayer(index, end)) {
            delete end;
            return false;
        }
    }
    // Every insertion goes to the same index, so the parts go in from last to first. For index 2,
    // layers A and B and a group name, the end marker, B, A and the begin marker are inserted in
    // turn, giving begin, A, B, end at 2 to 5.
    for (u32 s = m; s-- > 0;) {
        auto* copy = new CVxShaderParamStorage(*source.GetLayer(s));
        copy->SetMarked(true);
        if (!InsertLayer(index, copy)) {
            delete copy;
            return false;
        }
        // Selecting at once is enough, because each later insertion at this index makes
        // InsertLayer move the selection along with its layer.
        if (!keepMarks && s == source.GetSelectedLayer()) SetSelectedLayer(index);
    }
    if (!groupName.IsEmpty()) {
        if (isGroup) {
            // The end marker carries the group's name. With index 2 and three source layers it
            // sits at 4.
            GetLayer(index + m - 1)->SetCustomName(groupName);
        } else {
            CVxShaderParamStorage* begin = NewMarker("__GroupBegin", nullptr);
            if (!InsertLayer(index, begin)) {
                delete begin;
                return false;
            }
        }
    }
    NormaliseGroups();
    return true;
}

// Calls f(index) for each layer DeleteSelectedLayers would delete, from the
// last layer to the first.
template <class F>
void CVxGradingParamStorage::ForEachSelectedForDeletion(F f) const {
    // Going backwards meets a group's end before its content, so a positive depth means that the
    // layer lies inside a group being taken. With begin, A, end, B and the end selected, the calls
    // are for 2, 1 and 0. A begin reached at depth 0 is left out even when selected, as its end is
    // not being taken.
    const u32 sel = GetSelectedLayer();
    u64 depth = 0;
    for (u32 i = GetLayerCount(); i-- > 0;) {
        const CVxShaderParamStorage& l = *GetLayer(i);
        bool take = depth > 0 || i == sel || l.IsMarked();
        if (take && IsMarker(l)) {
            if (IsGroupEnd(l))
                ++depth;
            else if (IsGroupBegin(l)) {
                if (depth < 1)
                    take = false;
                else
                    --depth;
            }
        }
        if (take) f(i);
    }
}

void CVxGradingParamStorage::DeleteSelectedLayers(u32* keepValid) {
    const u32 n = GetLayerCount();
    if (n == 0) return;
    // The choice is recorded by index because MakeUnique may replace the layer objects but keeps
    // their order.
    std::vector<u8> drop(n, 0);
    u32 dropped = 0;
    ForEachSelectedForDeletion([&](u32 i) {
        drop[i] = 1;
        ++dropped;
    });
    if (dropped) {
        MakeUnique();
        u32 sel = GetSelectedLayer();
        u32 before = 0;
        for (u32 i = 0; i < n && i < sel; ++i) before += drop[i];
        u32 keepBefore = 0;
        if (keepValid)
            for (u32 i = 0; i < n && i < *keepValid; ++i) keepBefore += drop[i];
        // Compact in place: one pass, whatever the number deleted.
        CVxShaderParamStorage** slots = m_pData->m_Layers.GetData();
        u32 w = 0;
        for (u32 i = 0; i < n; ++i) {
            if (drop[i])
                delete slots[i];
            else
                slots[w++] = slots[i];
        }
        while (m_pData->m_Layers.GetCount() > w) m_pData->m_Layers.RemoveAt(m_pData->m_Layers.GetCount() - 1);
        // With 5 layers, 1 and 3 dropped and 4 selected, two deletions lie before the selection
        // and it becomes 2, still the same layer. If the selected layer goes, the next survivor
        // takes over, or the last one when none follows.
        sel -= before;
        if (sel >= w && sel != 0) sel = w ? w - 1 : 0;
        m_pData->m_uSelected = sel;
        if (keepValid) *keepValid -= keepBefore;
    }
    NormaliseGroups();
}

CVxGradingParamStorage* CVxGradingParamStorage::CopySelectedLayers() const {
    std::vector<u32> taken;
    ForEachSelectedForDeletion([&](u32 i) { taken.push_back(i); });
    auto* out = new CVxGradingParamStorage;
    // The indices were collected from last to first, so reading them backwards restores the layer
    // order.
    for (u32 k = u32(taken.size()); k-- > 0;) {
        const u32 i = taken[k];
        const i32 at = out->AddLayer(new CVxShaderParamStorage(*GetLayer(i)));
        if (at >= 0 && i == GetSelectedLayer()) out->SetSelectedLayer(u32(at));
    }
    // A linked layer may have been copied without its head; this unlinks it if it now comes first.
    out->NormaliseGroups();
    return out;
}

// ---- Korvane Color group ----

bool CVxGradingParamStorage::HasKvColorGroup() const {
    const CVxShaderParamStorage* first = GetLayer(0);
    return first && IsGroupBegin(*first) && first->FindValue("__KvColor") != nullptr;
}

u32 CVxGradingParamStorage::GetKvColorGroupEnd() const {
    if (!HasKvColorGroup()) return 0;
    u64 depth = 0;
    for (u32 i = 0; i < GetLayerCount(); ++i) {
        const CVxShaderParamStorage& l = *GetLayer(i);
        if (IsGroupBegin(l))
            ++depth;
        else if (IsGroupEnd(l) && --depth == 0)
            return i + 1;
    }
    return GetLayerCount();
}

void CVxGradingParamStorage::RemoveKvColorGroup() {
    const u32 end = GetKvColorGroupEnd();
    if (end == 0) return;
    MakeUnique();
    // Removing from the back keeps the lower indices valid.
    for (u32 i = end; i-- > 0;) RemoveLayer(i);
}

CVxGradingParamStorage* CVxGradingParamStorage::ExtractKvColorGroup() const {
    const u32 end = GetKvColorGroupEnd();
    if (end == 0) return nullptr;
    auto* out = new CVxGradingParamStorage;
    for (u32 i = 0; i < end; ++i) out->AddLayer(new CVxShaderParamStorage(*GetLayer(i)));
    return out;
}

void CVxGradingParamStorage::StripInternalValues() {
    if (!HasKvColorGroup()) return;
    MakeUnique();
    for (u32 i = 0; i < GetLayerCount(); ++i) GetLayer(i)->RemoveValue("__*");
}

// ---- masks ----

// The mask loops follow the head of each linked run along instead of
// walking back to it from every member.
bool CVxGradingParamStorage::UsesMask(const IVxShadingMask* mask) {
    // Asking may create missing masks, as MaskOfRunAt does, so this method is not const.
    u32 head = 0;
    for (u32 i = 0; i < GetLayerCount(); ++i) {
        if (!GetLayer(i)->IsLinked()) head = i;
        if (MaskOfRunAt(head) == mask) return true;
    }
    return false;
}

bool CVxGradingParamStorage::UsesVectorMask() const {
    for (u32 i = 0; i < GetLayerCount(); ++i)
        if (GetLayer(i)->GetVectorMask() != 0) return true;
    return false;
}

bool CVxGradingParamStorage::HasAnimatedMask() const {
    // A missing mask would be made empty and so not animated: asking
    // writes nothing into data that snapshots may share.
    u32 head = 0;
    for (u32 i = 0; i < GetLayerCount(); ++i) {
        if (!GetLayer(i)->IsLinked()) head = i;
        IVxShadingMask* mask = GetLayer(head)->GetOwnShadingMask();
        if (mask && mask->IsAnimated()) return true;
    }
    return false;
}

void CVxGradingParamStorage::EvaluateMasksAt(f64 t) {
    u32 head = 0;
    for (u32 i = 0; i < GetLayerCount(); ++i) {
        if (!GetLayer(i)->IsLinked()) head = i;
        IVxShadingMask* mask = MaskOfRunAt(head);
        if (!mask) continue;
        u32 kind = 0;
        // A mask without animation is evaluated at its first key whatever t is.
        mask->EvaluateAt(mask->IsAnimated() ? t : mask->GetFirstKeyTime(&kind));
    }
}

void CVxGradingParamStorage::ShiftMaskKeyTimes(f64 offset, bool makeUnique) {
    for (u32 i = 0; i < GetLayerCount(); ++i) {
        // A run has one mask, so only its head may shift it. Without this test a run of three
        // layers would shift by 1.5 for an offset of 0.5.
        if (GetLayer(i)->IsLinked()) continue;
        IVxShadingMask* mask = MaskOfRunAt(i);
        if (!mask) continue;
        // The mask's data is separated before the keys change, and its listeners are told only
        // once the new times are in place. Without makeUnique neither happens here.
        if (makeUnique) mask->MakeDataUnique();
        mask->ShiftKeyTimes(offset, true);
        if (makeUnique) mask->NotifyChanged();
    }
}

void CVxGradingParamStorage::MapMaskKeyTimes(CVxAnimation::IMapper& mapper, bool forward, bool makeUnique) {
    for (u32 i = 0; i < GetLayerCount(); ++i) {
        // As with shifting, the mapper must be applied once per run; mapping again for each linked
        // member would map times already mapped.
        if (GetLayer(i)->IsLinked()) continue;
        IVxShadingMask* mask = MaskOfRunAt(i);
        if (!mask) continue;
        if (makeUnique) mask->MakeDataUnique();
        mask->MapKeyTimes(mapper, forward, true);
        if (makeUnique) mask->NotifyChanged();
    }
}

}  // namespace Tintora

VX_NAMESPACE_END
