#pragma once
// CVxGradingAnimation: a grading over time, a list of keyframes (each a
// whole grading) sorted by time. For a time it answers which keyframe
// applies and how far the blend into the next has gone; the blend is a
// cross-fade of two rendered gradings, not an interpolation of values.
// The contents are shared copy-on-write with undo snapshots.
//
// The list is never empty: what would empty it leaves a new empty keyframe.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxCompactArray.h"
#include "imaging/foundation/objects/VxUndoableObject.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/grading/curves/VxAnimation.h"
#include "imaging/grading/model/VxKeyframeEditorInterface.h"

VX_NAMESPACE_BEGIN

class CVxError;
class CVxXMLFile;

namespace Tintora {

class CVxGradingParamStorage;
class CVxShaderParamStorage;
class IVxShadingMask;

/// The keyframes of a grading document, each a grading, with the curve
/// between them. Owned by its document or by the caller who made it
/// (Release). One thread at a time per object; copies that share data may
/// be used on different threads.
class VX_API CVxGradingAnimation : public CVxKeyframeEditorInterface, public CVxUndoData {
    VX_DECLARE_CLASS_ID(CVxGradingAnimation);

    // FindKey modes.
    enum : u32 { kExact = 0, kFirstGreater = 1, kFirstNotLess = 2, kLastLess = 3, kLastNotGreater = 4 };
    static constexpr u32 kNone = 0xFFFFFFFFu;

    /// The keyframes' shared data, counted by the animations and undo snapshots
    /// holding it (Release, never delete).
    class VX_API CData : public CVxUndoData {
        VX_DECLARE_CLASS_ID(CData);

        CData();
        // Copies of every keyframe, evaluated at the source's time.
        CData(const CData& other);
        CData& operator=(const CData&) = delete;
        ~CData() override;
        u64 GetMemorySize() const override;

        // Evaluates at t unless t is within 1e-9 of the last evaluation.
        void SetTime(f64 t);
        // Evaluates again at the current time.
        void Reevaluate();
        u32 FindKey(f64 t, u32 mode) const;
        u32 FindNearestKey(f64 t) const;
        // After (or before) the keyframes of equal time; takes the reference.
        bool InsertSorted(CVxGradingParamStorage* keyframe, bool afterEqual);
        // Keeps the list non-empty.
        void EnsureKeyframe();

        u32 GetCount() const { return m_Keyframes.GetCount(); }
        CVxGradingParamStorage* GetKeyframe(u32 index) const { return m_Keyframes.GetAt(index); }

        CVxString m_Name;
        CVxCompactArray<CVxGradingParamStorage> m_Keyframes;  // one reference each
        ILink* m_pEditorLink = nullptr;
        f64 m_dCurrentTime = -1.0;
        u32 m_uCurrentIndex = 0;
        CVxGradingParamStorage* m_pCurrent = nullptr;
        CVxGradingParamStorage* m_pNext = nullptr;  // null: no blend
        f64 m_dBlend = 0.0;
    };

    // Takes the keyframe's reference; null starts with a new empty grading.
    explicit CVxGradingAnimation(CVxGradingParamStorage* keyframe = nullptr);
    // A copy of the contents (new keyframe gradings).
    CVxGradingAnimation(const CVxGradingAnimation& other);
    CVxGradingAnimation& operator=(const CVxGradingAnimation&) = delete;
    // Tells the animation listeners first.
    ~CVxGradingAnimation() override;

    void MakeUnique();
    const CData& GetData() const { return *m_pData; }
    u32 GetShareCount() const { return m_pData->GetShareCount(); }

    // ---- evaluation ----
    void SetTime(f64 t) { m_pData->SetTime(t); }
    f64 GetCurrentTime() const { return m_pData->m_dCurrentTime; }
    u32 GetCurrentIndex() const { return m_pData->m_uCurrentIndex; }
    CVxGradingParamStorage* GetCurrentKeyframe() const { return m_pData->m_pCurrent; }
    CVxGradingParamStorage* GetNextKeyframe() const { return m_pData->m_pNext; }
    f64 GetBlend() const { return m_pData->m_dBlend; }

    u32 GetKeyframeCount() const { return m_pData->GetCount(); }
    CVxGradingParamStorage* GetKeyframe(u32 index) const { return m_pData->GetKeyframe(index); }
    const CVxString& GetName() const { return m_pData->m_Name; }
    void SetName(const CVxString& name);

    // ---- editing ----
    void Reset();
    void DeleteCurrentKey();
    // On a keyframe: toggles its tween; else a tweened copy of the current
    // keyframe at the current time.
    void SetKeyAtCurrentTime();
    // Takes the grading's reference (null: a new empty one) and the time of
    // the keyframe it replaces.
    void ReplaceKey(u32 index, CVxGradingParamStorage* keyframe);
    bool IsAtKey() const;
    void ShiftTimes(f64 offset, bool onlyWhenAnimated, bool makeUnique);
    void MapTimes(CVxAnimation::IMapper& mapper, bool forward, bool onlyWhenAnimated, bool makeUnique);
    CVxGradingParamStorage* FindKeyOfLayer(const CVxShaderParamStorage* layer, u32* index) const;
    CVxGradingParamStorage* FindKeyOfMask(const IVxShadingMask* mask, u32* index) const;
    bool HasToAlphaLayer() const;

    // Not owned; used when keyframes are written.
    void SetTimeMapper(CVxAnimation::IMapper* mapper) { m_pMapper = mapper; }
    CVxAnimation::IMapper* GetTimeMapper() const { return m_pMapper; }

    // ---- XML ----
    // A "name" element, then one <keyframe> element per keyframe; times and
    // mask keys pass through the time mapper while they are written.
    void WriteKeyframesXML(CVxString& out, u32 indent);
    // The reader is on a <keyframe> start tag. A keyframe at the time of an
    // existing one replaces it. False, with the error reported, for an empty
    // or old element; XML errors pass through as CVxXMLParseError.
    bool ReadKeyframeXML(CVxXMLFile& reader, CVxError** ppError);
    // Empties the list for a reader that fills it with ReadKeyframeXML.
    void ClearForReading();

    // ---- undo ----
    CVxUndoData* GetUndoData() override;
    void RestoreUndoData(CVxUndoData* data) override;
    u64 GetMemorySize() const override;

    // ---- keyframe editor ----
    bool IsAnimated() override { return GetKeyframeCount() > 1; }
    f64 GetFirstKeyTime(u32* kind) override;
    f64 GetNextKeyTime(f64 t, u32* kind) override;
    void DeleteKeyAt(f64 t) override;
    void MoveKeyAt(f64 from, f64 to) override;
    void SetEditorLink(ILink* link) override;
    ILink* GetEditorLink() override { return m_pData->m_pEditorLink; }
    // Re-evaluates, calls the editor link and tells the listeners.
    void NotifyKeysChanged() override;

private:
    // Animated as the writer sees it: several keyframes, one away from 0,
    // or one with an animated mask.
    bool IsAnimatedForWriting() const;
    void Notify(bool deleted);

    CData* m_pData;
    CVxAnimation::IMapper* m_pMapper = nullptr;
};

}  // namespace Tintora

VX_NAMESPACE_END
