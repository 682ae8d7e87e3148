#pragma once
// CVxGradingParamStorage: one grading, an ordered list of layers applied in
// list order, a selected layer and the four fields that make it a keyframe
// of a grading animation. The list lives in a data object shared
// copy-on-write with undo snapshots; copies of a grading are deep.
//
// Layers whose effect begins with "__" are markers: "__GroupBegin" and
// "__GroupEnd" bracket a group (the end carries the group's name, and
// hiding it hides the group); a leading group whose begin holds the value
// "__KvColor" is the Korvane Color group.
//
// The grading is also an XML object (a <Grading> element) and the factory
// that reads one.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxCompactArray.h"
#include "imaging/foundation/objects/VxUndoableObject.h"
#include "imaging/foundation/objects/VxUniqueObject.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/grading/curves/VxAnimation.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/storage/VxStorage.h"

VX_NAMESPACE_BEGIN

class CVxError;

namespace Tintora {

class IVxShadingMask;

/// The owned layers of a grading's data. Layers enter only through these
/// operations, which tell each layer its list; bulk insertion places long
/// runs of markers in one move. Owned by the grading's data; never made or freed by users. One thread
/// at a time.
class CVxLayerArray : public CVxDeletingCompactArray<CVxShaderParamStorage> {
public:
    CVxLayerArray() : CVxDeletingCompactArray<CVxShaderParamStorage>(128, 128) {}
    // The new index, or -1 when the array cannot grow.
    i32 AddLayer(CVxShaderParamStorage* layer) { return InsertLayer(GetCount(), layer) ? i32(GetCount() - 1) : -1; }
    bool InsertLayer(u32 index, CVxShaderParamStorage* layer) { return InsertRun(index, &layer, 1); }
    // Room for count layers; false when it cannot grow.
    bool Reserve(u32 count);
    // Inserts n layers at index in their order; false (nothing changed)
    // when the array cannot grow.
    bool InsertRun(u32 index, CVxShaderParamStorage* const* layers, u32 n);
};

/// One grading: its layers, selected layer, keyframe timing and XML forms.
/// Reference counted: the creator holds one reference and releases it with
/// Release. Copies share their data until one is written (MakeUnique); one
/// thread at a time per object, copies may be used on different threads.
class VX_API CVxGradingParamStorage : public CVxUniqueObject,
                                      public CVxUndoableObject,
                                      public CVxUndoData,
                                      public IVxXMLObject,
                                      public IVxXMLObjectFactory {
    VX_DECLARE_CLASS_ID(CVxGradingParamStorage);

    /// A grading's shared data (layers, selection, timing), counted by the
    /// gradings and undo snapshots holding it (Release, never delete).
    class VX_API CData : public CVxUndoData {
        VX_DECLARE_CLASS_ID(CData);

        CData();
        // Deep: every layer gets its own data and mask copy.
        CData(const CData& other);
        CData& operator=(const CData&) = delete;
        ~CData() override;
        u64 GetMemorySize() const override;

        CVxLayerArray m_Layers;
        u32 m_uSelected = 0;
    };

    CVxGradingParamStorage();
    // Deep copy with its own id and name; the keyframe fields are copied.
    CVxGradingParamStorage(const CVxGradingParamStorage& other);
    CVxGradingParamStorage& operator=(const CVxGradingParamStorage&) = delete;
    // Tells the grading listeners first.
    ~CVxGradingParamStorage() override;

    // A new id, and the name "*grading" followed by it.
    u32 RenewUniqueId() override;
    virtual void MakeUnique();

    // The keyframe fields and a deep copy of the layers; id and name kept.
    void CopyFrom(const CVxGradingParamStorage& source);
    // A new id first; the keyframe fields unless layersOnly; then CopyFrom's layers.
    void Assign(const CVxGradingParamStorage& source, bool layersOnly);

    // ---- IVxXMLObject / IVxXMLObjectFactory ----
    // Nothing at all for a grading that changes nothing.
    void WriteXML(CVxString& out, u32 indent) override;
    IVxXMLObject* Clone() override;
    // Drops a reference of the grading itself; the last one deletes it.
    void Release() override;
    // The reader is on a <Grading> start tag; null for an empty or old element.
    IVxXMLObject* CreateFromXML(CVxXMLFile& reader) override;
    // The same, typed.
    static CVxGradingParamStorage* poReadXML(CVxXMLFile& reader);
    // A <keyframe> element's grading (time, tween, eases, layers, selection);
    // null, with the error reported (CVxError::Report), when it is empty or old.
    static CVxGradingParamStorage* poReadKeyframeXML(CVxXMLFile& reader, CVxError** ppError);
    // The keyframe element body after its "<keyframe>" line, at indent.
    void WriteKeyframeXML(CVxString& out, u32 indent);

    // ---- undo ----
    CVxUndoData* GetUndoData() override;
    // Tells the grading listeners that the grading changed.
    void RestoreUndoData(CVxUndoData* data) override;
    CVxUndoData* GetOwnUndoData() override { return this; }
    u64 GetMemorySize() const override;

    // ---- fields ----
    const CVxString& GetName() const { return m_Name; }
    void SetName(const CVxString& name) { m_Name = name; }
    f64 GetTime() const { return m_dTime; }
    void SetTime(f64 t) { m_dTime = t; }
    bool IsTween() const { return m_bTween != 0; }
    void SetTween(bool tween) { m_bTween = tween ? 1 : 0; }
    f64 GetEaseIn() const { return m_dEaseIn; }
    void SetEaseIn(f64 v) { m_dEaseIn = v; }
    f64 GetEaseOut() const { return m_dEaseOut; }
    void SetEaseOut(f64 v) { m_dEaseOut = v; }
    const CData& GetData() const { return *m_pData; }
    u32 GetShareCount() const { return m_pData->GetShareCount(); }

    // ---- layer list ----
    u32 GetLayerCount() const { return m_pData->m_Layers.GetCount(); }
    // Null out of range. Layers are written through the grading's data:
    // call MakeUnique before changing one that a snapshot may share.
    CVxShaderParamStorage* GetLayer(u32 index) const;
    // MakeUnique, then the layer: safe to change whatever shares the data.
    CVxShaderParamStorage* GetLayerForWrite(u32 index);
    i32 FindLayer(const CVxShaderParamStorage* layer) const;
    u32 GetSelectedLayer() const { return m_pData->m_uSelected; }
    // Takes ownership; the new index, or -1 when the list cannot grow.
    i32 AddLayer(CVxShaderParamStorage* layer);
    // Takes ownership on success only.
    bool InsertLayer(u32 index, CVxShaderParamStorage* layer);
    void RemoveLayer(u32 index);
    void SetSelectedLayer(u32 index);
    // Hiding the head of a linked run hides the run; showing it restores
    // each member's own visibility.
    void SetLayerVisible(u32 index, bool visible);
    // Through copy-on-write, as they change what renders.
    void SetLayerEnabled(u32 index, bool enabled);
    u32 EnableAllLayers();

    // ---- selection marks (transient, written into the current data) ----
    void ClearMarks();
    void MarkLinkedRuns();
    u32 CountSelectedLayers() const;

    // ---- groups ----
    // Balances the markers, unlinks the first layer and gives every linked
    // run its head's mask.
    void NormaliseGroups();
    bool InsertGrading(u32 index, const CVxGradingParamStorage& source, const CVxString& groupName, bool reuseSourceGroup, bool keepMarks);
    // Deletes the selected and marked layers; a group end takes its group
    // with it. keepValid, when given, is an index moved with the deletions.
    void DeleteSelectedLayers(u32* keepValid);
    // A new grading of the layers DeleteSelectedLayers would delete.
    CVxGradingParamStorage* CopySelectedLayers() const;

    // ---- Korvane Color group ----
    bool HasKvColorGroup() const;
    // The index after the group's end (the count without one); 0 without the group.
    u32 GetKvColorGroupEnd() const;
    void RemoveKvColorGroup();
    CVxGradingParamStorage* ExtractKvColorGroup() const;
    // Removes the "__*" values of every layer, with the group only.
    void StripInternalValues();

    // ---- masks ----
    bool UsesMask(const IVxShadingMask* mask);
    bool UsesVectorMask() const;
    // Makes no mask where there is none.
    bool HasAnimatedMask() const;
    void EvaluateMasksAt(f64 t);
    void ShiftMaskKeyTimes(f64 offset, bool makeUnique);
    void MapMaskKeyTimes(CVxAnimation::IMapper& mapper, bool forward, bool makeUnique);

    static bool IsGroupBegin(const CVxShaderParamStorage& layer);
    static bool IsGroupEnd(const CVxShaderParamStorage& layer);
    static bool IsMarker(const CVxShaderParamStorage& layer);

private:
    // Every layer of the data names this grading as its owner.
    void ClaimLayers(u32 from = 0) const;
    void ReplaceData(CData* data);
    void Notify(bool deleted);
    // The mask of the run that holds the layer at index (made on first request).
    IVxShadingMask* MaskOfRunAt(u32 index);
    // Every layer's element, each with the mask of its run.
    void WriteLayers(CVxString& out, u32 indent) const;
    static CVxShaderParamStorage* NewMarker(const char* effect, const char* customName);
    template <class F>
    void ForEachSelectedForDeletion(F f) const;

    CData* m_pData;
    CVxString m_Name;
    f64 m_dTime = 0.0;
    u8 m_bTween = 0;
    f64 m_dEaseIn = 1.0;
    f64 m_dEaseOut = 1.0;
};

}  // namespace Tintora

VX_NAMESPACE_END
