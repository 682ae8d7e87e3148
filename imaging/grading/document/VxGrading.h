#pragma once
// Tintora::CGrading: one grading document, the unit a host hands to the
// library. It owns the keyframed grading, the lookup tables its "LUT"
// layers name, a property list, an identity (GUID and version) and the map
// from the colour panel's parameter ids to the layers of the Korvane Color
// group. It writes the composition program the engines run, renders
// through the registered render services, and travels as a definition
// text (with embedded LUTs kept by the host in a separate blob).
//
// Editing and rendering one document are serialised by the caller; the
// document's own lock only guards evaluation of the animation.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxList.h"
#include "imaging/foundation/crypto/VxGuid.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/foundation/threads/VxMutex.h"
#include "imaging/grading/document/VxRenderServices.h"

VX_NAMESPACE_BEGIN

class CVxAnimation;
class CVxFastFrameBuffer;
class CVxFrameBuffer;
class CVxPropertyList;
class CVxUndoData;

namespace Tintora {

class CVx3DLUT;
class CVxGradingAnimation;
class CVxGradingParamStorage;
class CVxShaderParamStorage;

/// The host's store for embedded LUTs: the document asks it for the blob
/// that holds the tables a definition names and hands it back a new one.
/// Implemented by the host and kept alive for the call it is passed to.
class VX_API IVxEmbeddingCallback {
public:
    virtual ~IVxEmbeddingCallback();
    // The stored blob, when a definition that names embedded LUTs is read;
    // false (or a null blob) when there is none.
    virtual bool GetBlob(const void*& blob, u32& size) = 0;
    // A new blob to store, when the set of embedded LUTs changed; a null
    // blob of size 0 when the document holds no LUT.
    virtual void SetBlob(const void* blob, u32 size) = 0;
};

/// A grading document: its animation of gradings, its LUTs, properties and
/// the text forms (definition, looks, parameters). Created by Create or the
/// Create... readers (null when the text does not read); the caller deletes
/// it. One thread at a time
/// per document.
class VX_API CGrading {
public:
    static constexpr u32 kParameterCount = 75;
    static constexpr u32 kNoLayer = 0xFFFFFFFFu;
    // The binary camera-LUT record.
    static constexpr u32 kBinaryRecordSize = 4122;
    // A camera LUT region is never larger than the largest camera LUT.
    static constexpr u64 kMaxCameraLUTSize = 29 + u64(254) * 254 * 254 * 6;

    // ---- lifetime ----
    // One empty keyframe, an empty property list.
    static CGrading* Create(u32 version);
    // No animation and no properties: for the creators that fill them.
    CGrading();
    // Version, flags, a copy of the animation, LUTs and properties; a new
    // GUID and lock; texts, embedded ids and the layout are not copied.
    CGrading(const CGrading& other);
    CGrading& operator=(const CGrading&) = delete;
    virtual ~CGrading();

    // ---- engines ----
    static CVxCPUCompositingEngine* CreateCPUEngine(const SVxColorManagementSettings& settings);
    static CVxKGCompositingEngine* CreateDeviceEngine(const SVxColorManagementSettings& settings);
    static void GetEngineColorManagementSettings(CVxCPUCompositingEngine** engine, SVxColorManagementSettings& out);

    // ---- rendering ----
    bool RenderOnCPU(CVxCPUCompositingEngine** engine, CVxFrameBuffer* output, f64 time, u64 engineArgument);
    bool RenderOnDevice(CVxKGCompositingEngine** engine, void* hostFrame, f64 scriptTime, u32 engineFlags, f64 engineTime);
    // Appends the steps of the document at the time to program and
    // registers every grading and LUT they need. Layer numbers count from
    // 1 after the Korvane Color group; kNoLayer: none. The caller holds
    // the document lock.
    void BuildRenderScript(CVxString& program, IVxRenderProvider& provider, f64 time, CVxGradingParamStorage* replaceFrom,
                           CVxGradingParamStorage* replaceTo, CVxGradingParamStorage* grayOutTarget, u32 grayOutLayer, u32 grayOutValue,
                           f64 neutralGray, u32 soloLayer, bool soloCumulative, CVxGradingParamStorage** selected);

    // ---- LUTs ----
    // Resolves the "LUT" values of every keyframe into the LUT list and,
    // with a callback, hands it a new blob when the embedded set changed.
    void SyncLUTs(IVxEmbeddingCallback* callback);
    // 2: some LUT exists only in memory; 1: LUTs or keyframes; 0: neither.
    u32 GetLUTDependency() const;

    // ---- text forms ----
    // Written anew on every call; the same text while nothing changed.
    u32 GetDefinition(const char** text, u32* length, IVxEmbeddingCallback* callback);
    const CVxString& GetLookXMLAt(f64 t);

    // ---- questions at a time (DBL_MAX: at any keyframe) ----
    bool UsesVectorMaskAt(f64 t);
    bool IsNoOpAt(f64 t);
    bool CanBakeToLUTAt(f64 t);

    // ---- library set-up ----
    // Once per process; later calls return at once.
    static void InitializeFolders(const CVxString& templateFolder, const CVxString& lutFolder, u64 sharedCacheLimit);

    // ---- definition file ----
    // existing: read into it (text only). Null for anything that does not
    // read as a complete definition.
    static CGrading* CreateFromDefinition(const void* bytes, u32 size, CGrading* existing, IVxEmbeddingCallback* callback);
    static bool IsBinaryRecord(const void* bytes, u32 size);
    static bool GetBinaryRecordPath(const void* bytes, u32 size, CVxString& out);
    static CVx3DLUT* LoadCameraLUT(const void* record);

    // ---- looks, LUT gradings and cubes ----
    i32 SetFileParameter(u32 id, const CVxString& path, bool compareFullPaths);
    void GetFileParameter(CVxString& out, u32 id);
    static CGrading* CreateFromLookXML(const CVxString& lookText, const CVxString& path, bool* isFullGrading);
    static CGrading* CreateFromCDLFile(const CVxString& path);
    static CGrading* CreateFromLUTData(const void* bytes, u32 size, const CVxString& name);
    static CGrading* CreateFromCameraLUTData(const void* bytes, u32 size);
    // The caller frees the image (delete[]).
    static bool CameraLUTToVTX3(const void* bytes, u32 size, u8** image, u32* imageSize);
    void ExportCube(CVxString& out, u32 size, f64 time);

    // ---- colour panel ----
    static const CVxString& GetParameterName(u32 id);
    static u32 GetParameterKind(u32 id);
    static void GetParameterRange(u32 id, f64* min, f64* softMin, f64* def, f64* softMax, f64* max);
    void UpdateParameterLayout();
    void InvalidateParameterLayout();
    void EnsureColorGroup();
    void SyncColorGroupToKeyframes();
    bool GetBoolParameter(u32 id);
    void SetBoolParameter(u32 id, bool value);
    f64 GetDoubleParameter(u32 id);
    void SetDoubleParameter(u32 id, f64 value);
    void GetVectorParameter(u32 id, f64* x, f64* y, f64* z);
    void SetVectorParameter(u32 id, f64 x, f64 y, f64 z);
    void GetCurveParameter(u32 id, CVxAnimation& curve);
    void SetCurveParameter(u32 id, const CVxAnimation& curve);
    bool GetLookColorSpace(CVxGuid& out);
    void SetLookColorSpace(const CVxGuid& id);
    void SetHDR(bool hdr);
    // look: the undo data of a grading or of one layer; null removes the
    // current look.
    void ApplyLook(CVxUndoData* look, const CVxString& groupName);
    bool ConvertLoadedLook();
    // Layer index of a parameter id in the first keyframe (kNoLayer: none).
    u32 GetParameterLayer(u32 id) const { return id < kParameterCount ? m_Layout[id] : kNoLayer; }

    // ---- automatic tone correction ----
    // Sets exposure, highlights, shadows, whites and blacks (and contrast to
    // 0) so that the tone curve follows the frame's detail-weighted
    // brightness distribution after the input-LUT layer. The frame is
    // changed in place: reduced to AutoToneAnalysisSize, in 8 bits, through
    // the input layer. False, the document unchanged, when the frame is
    // empty or records, or cannot be reduced, converted or rendered
    // (an effective input layer needs the render services); true otherwise,
    // whether or not a parameter changed. rounds (optional): the search
    // rounds run, 0 when nothing was searched.
    bool AutoTone(CVxFastFrameBuffer& frame, u32* rounds = nullptr);

    // ---- fields ----
    u32 GetVersion() const { return m_uVersion; }
    void SetVersion(u32 version) { m_uVersion = version; }
    CVxGradingAnimation* GetAnimation() const { return m_pAnimation; }
    CVxPropertyList* GetProperties() const { return m_pProperties; }
    const CVxDeletingList<CVx3DLUT>& GetLUTs() const { return m_LUTs; }
    const CVxDeletingList<CVxString>& GetEmbeddedLUTIds() const { return m_EmbeddedIds; }
    bool HaveEmbeddedLUTsChanged() const { return m_bEmbeddedChanged != 0; }
    void SetEmbeddedLUTsChanged(bool changed) { m_bEmbeddedChanged = changed ? 1 : 0; }
    const CVxGuid& GetGuid() const { return m_Guid; }
    CVxMutex& GetLock() { return *m_pLock; }
    bool GetHDR() const { return m_bHDR != 0; }

    // ---- built-in looks ----
    // The table ships empty; a row names a look LUT file and its content hash.
    static bool IsBuiltInLookName(const CVxString& name);
    static bool FindBuiltInLookByHash(const u8* hash, CVxString* name);
    // Test hook: adds a row (the name is copied); Clear empties the table.
    static void AddBuiltInLook(const CVxString& name, const u8 (&hash)[16]);
    static void ClearBuiltInLooks();

private:
    class CDefinitionReader;

    // The definition of the animation given (the document's own, or a
    // copy with the not-embedded references removed).
    void WriteDefinition(CVxString& out, CVxGradingAnimation& animation, IVxEmbeddingCallback* callback);
    static CGrading* ReadBinaryRecord(const u8* record);
    static bool ReadCameraRegion(const u8* record, u8*& region, u64& size);
    CVxShaderParamStorage* GetParameterLayerOf(CVxGradingParamStorage& keyframe, u32 id) const;
    CVx3DLUT* FindLUT(const CVxString& filename) const;
    void AddLUT(CVx3DLUT* lut) { m_LUTs.AddTail(lut); }
    // "LUT" layer with "LUT" = name, applied as the look.
    void ApplyLUTLook(const CVxString& name);
    void SetIntensity(f64 value);
    // The input-LUT layer of the first keyframe rendered into the frame's
    // pixels (8-bit, interleaved); true without an effective layer.
    bool RenderInputLayer(CVxFastFrameBuffer& frame);
    template <class F>
    void ForEachKeyframe(F f);

    u32 m_uVersion = 3;
    CVxGradingAnimation* m_pAnimation = nullptr;
    CVxDeletingList<CVx3DLUT> m_LUTs;
    CVxDeletingList<CVxString> m_EmbeddedIds;
    u8 m_bEmbeddedChanged = 0;
    CVxPropertyList* m_pProperties = nullptr;
    u8 m_bHDR = 0;
    CVxMutex* m_pLock;
    CVxString m_Scratch;
    CVxString m_Definition;
    f64 m_dLookTextTime;
    CVxGuid m_Guid;
    u32 m_Layout[kParameterCount];
    u8 m_bHasCustomLayers = 0;
    u8 m_bColorGroupEnsured = 0;
    u8 m_bLayoutValid = 0;
};

}  // namespace Tintora

VX_NAMESPACE_END
