#pragma once
// The composition data provider: the interface through which an engine
// fetches its inputs by name, the stock provider that callers fill, the
// frame cache it can hand frames to, and the free function that renders a
// provider's program at the right size.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/foundation/containers/VxList.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/grading/document/VxRenderServices.h"

VX_NAMESPACE_BEGIN

class CVxFrameBuffer;
class CVxFraming;
class CVxFloatingWindow;
class CVxPropertyList;
class IVxCompositingEngine;
struct SVxResampleDefinition;

namespace Tintora {
class CVx3DLUT;
class CVxGradingParamStorage;
class IVxShadingMask;
}  // namespace Tintora

/// What an engine asks of its inputs. The engines neither own nor release
/// what the getters return.
class VX_API IVxCompDataProvider {
public:
    virtual ~IVxCompDataProvider() = default;
    virtual bool Slot1() { return true; }
    /// The held framing object, or null.
    virtual CVxFraming* GetFraming() = 0;
    virtual void* GetOpaque() = 0;
    /// Program index (1 or 2 when set, else 0), with the suffix appended.
    virtual void GetProgram(CVxString& out, bool withSuffix, u8 index) = 0;
    virtual bool Slot5() { return false; }
    virtual bool HasFlaggedFrameBuffer() = 0;
    virtual CVxFrameBuffer* GetFrameBuffer(const CVxString& name) = 0;
    virtual Tintora::CVx3DLUT* GetLUT(const CVxString&) { return nullptr; }
    virtual Tintora::CVxGradingParamStorage* GetGrading(const CVxString& name) = 0;
    virtual Tintora::IVxShadingMask* GetShadingMask(const CVxString& name) = 0;
    virtual CVxFloatingWindow* GetFloatingWindow(const CVxString& name) = 0;
    virtual void* GetTransformation(const CVxString& name) = 0;
    virtual bool ContainsGrading(const CVxString& name) = 0;
    virtual void* GetVideoFrame(const CVxString& name) = 0;
    /// Blocks until the frame cache delivered (or gave up) every pending frame.
    virtual void WaitForPendingFrames() = 0;
    virtual void Slot16() {}
};

/// One frame a frame cache delivers.
struct VX_API CVxFrameCacheEntry {
    CVxFrameBuffer* frame = nullptr;
};

/// A cache that takes frames and delivers them, maybe later. The provider
/// keeps what it is given until it releases it.
class VX_API CVxFrameCache {
public:
    virtual ~CVxFrameCache() = default;
    /// The entry of the name, or null while it is not ready; setting
    /// *abort makes the provider give the name up.
    virtual CVxFrameCacheEntry* Request(const CVxString& name, u32 priority, bool* abort, CVxString* message, u32 reserved) = 0;
    /// Takes the frame now (entry) or delivers it later (null).
    virtual CVxFrameCacheEntry* Offer(const CVxString& name, CVxFrameBuffer* frame, CVxPropertyList* properties) = 0;
    virtual void ReleaseEntry(CVxFrameCacheEntry* entry) = 0;
};

/// The stock provider. Filled by one thread, then read by the engine that
/// renders with it; it has no lock. It holds a reference on every grading,
/// mask and floating window registered and on the framing object, none on
/// LUTs, transformations, video frames and directly registered frames.
class VX_API CVxSimpleCompDataProvider : public IVxCompDataProvider, public Tintora::IVxRenderProvider {
public:
    /// cache may be null (frames are then held directly); not owned.
    explicit CVxSimpleCompDataProvider(CVxFrameCache* cache = nullptr);
    ~CVxSimpleCompDataProvider() override;
    CVxSimpleCompDataProvider(const CVxSimpleCompDataProvider&) = delete;
    CVxSimpleCompDataProvider& operator=(const CVxSimpleCompDataProvider&) = delete;

    // ---- setters: true when the registration changed as asked ----
    bool SetFrameBuffer(const CVxString& name, CVxFrameBuffer* frame, CVxPropertyList* properties) override;
    /// Always false (a free name registers, null removes).
    bool SetLUT(const CVxString& name, Tintora::CVx3DLUT* lut) override;
    bool SetGrading(const CVxString& name, Tintora::CVxGradingParamStorage* grading) override;
    bool SetShadingMask(const CVxString& name, Tintora::IVxShadingMask* mask);
    bool SetFloatingWindow(const CVxString& name, CVxFloatingWindow* window);
    bool SetVideoFrame(const CVxString& name, void* hostFrame) override;
    /// Program index (0 or 1) becomes a, the suffix b.
    void SetNames(const CVxString& a, const CVxString& b, u8 index);
    /// Holds the framing object (one reference), releasing the previous one.
    void SetHeldObject(CVxFraming* framing);
    /// Owned frames live as long as the provider.
    bool AddOwnedFrameBuffer(const CVxString& name, CVxFrameBuffer* frame);

    // ---- IVxCompDataProvider ----
    CVxFraming* GetFraming() override { return m_pFraming; }
    void* GetOpaque() override { return m_pOpaque; }
    void GetProgram(CVxString& out, bool withSuffix, u8 index) override;
    bool HasFlaggedFrameBuffer() override;
    CVxFrameBuffer* GetFrameBuffer(const CVxString& name) override;
    Tintora::CVx3DLUT* GetLUT(const CVxString& name) override { return m_LUTs.Find(name); }
    Tintora::CVxGradingParamStorage* GetGrading(const CVxString& name) override { return m_Gradings.Find(name); }
    Tintora::IVxShadingMask* GetShadingMask(const CVxString& name) override { return m_Masks.Find(name); }
    CVxFloatingWindow* GetFloatingWindow(const CVxString& name) override { return m_Windows.Find(name); }
    void* GetTransformation(const CVxString& name) override { return m_Transformations.Find(name); }
    bool ContainsGrading(const CVxString& name) override { return m_Gradings.Find(name) != nullptr; }
    void* GetVideoFrame(const CVxString& name) override { return m_VideoFrames.Find(name); }
    void WaitForPendingFrames() override;

    u32 GetPendingCount() const { return m_Pending.GetCount(); }
    u32 GetGradingCount() const { return m_Gradings.GetCount(); }

private:
    bool SetCacheEntry(const CVxString& name, CVxFrameCacheEntry* entry);

    CVxString m_Programs[2];
    CVxString m_Suffix;
    CVxIndex<CVxFrameBuffer> m_Frames;
    CVxIndex<CVxFrameCacheEntry> m_CacheEntries;
    CVxDeletingIndex<CVxFrameBuffer> m_Owned;
    CVxIndex<Tintora::CVx3DLUT> m_LUTs;
    CVxIndex<Tintora::CVxGradingParamStorage> m_Gradings;
    CVxIndex<Tintora::IVxShadingMask> m_Masks;
    CVxIndex<CVxFloatingWindow> m_Windows;
    CVxIndex<void> m_Transformations;
    CVxIndex<void> m_VideoFrames;
    CVxFrameCache* m_pCache;
    CVxDeletingList<CVxString> m_Pending;
    CVxIndex<CVxPropertyList> m_PendingProperties;
    CVxFraming* m_pFraming = nullptr;
    void* m_pOpaque = nullptr;
};

/// The name of the program's first input: the first step that is not
/// empty, "?" or a "*" step; else the first "*rgb" step; else empty.
VX_API CVxString FirstProgramInput(const CVxString& program);

/// Renders the provider's program (when program is empty, its own) with
/// the engine into a frame of the right size. The target, when given, is
/// consumed: returned filled, or destroyed. Null on failure.
VX_API CVxFrameBuffer* RenderCompositionToFrameBuffer(IVxCompositingEngine& engine, CVxString& program, IVxCompDataProvider& provider,
                                                      bool floatOutput, u8 eye, CVxFrameBuffer* target,
                                                      const SVxResampleDefinition* resample, bool filter, bool useInputTextures);

VX_NAMESPACE_END
