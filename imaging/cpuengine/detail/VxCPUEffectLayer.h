#pragma once
// One compiled effect layer of a grading: the shader context it runs on,
// its own interpreter and lookup tables copied from the cached template,
// its pass names and the textures bound to its units.
#include <memory>

#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

class CVxCPUTexture;

class CVxCPUCompositingEngine::COperator::CLayer {
public:
    static constexpr u32 kMaxPasses = 5;
    static constexpr u32 kTextureSlots = 15;
    static constexpr u32 kSwitchBytes = 16;

    // What the last shader run of RenderLayer was given (for tests and traces).
    struct SRunRecord {
        CVxString firstPass;
        u32 passCount = 0;
        u8 switches[kSwitchBytes] = {};
        u32 switchValue = 0;
        u32 maskMode = 0;
    };

    // Compiles layer index of grading; throws ERenderError 13 when the
    // effect has no template. Out-of-range, null and "__" layers stay empty.
    CLayer(CVxCPUCompositingEngine* engine, CVxGradingParamStorage* grading, u32 index, f64 pixelSize);
    ~CLayer();
    CLayer(const CLayer&) = delete;
    CLayer& operator=(const CLayer&) = delete;

    // A file texture into the slot of unit (1 to 15); false keeps the slot.
    bool LoadTexture(u32 unit, u32 target, const CVxString& path);
    // Runs the layer's passes from current into target (they may be the
    // same buffer) with the mask raster (one float per pixel, or null).
    bool RenderLayer(CVxComplexFrameBuffer* target, CVxComplexFrameBuffer* current, const f32* mask);

    const CVxString& GetEffectName() const { return m_Effect; }
    u32 GetLayerIndex() const { return m_uIndex; }
    u32 GetPassCount() const { return m_uPassCount; }
    const CVxString& GetPassName(u32 i) const { return m_Passes[i < kMaxPasses ? i : 0]; }
    CVxScriptParser* GetInterpreter() const { return m_pInterpreter.get(); }
    u32 GetMaskMode() const { return m_uMaskMode; }
    u32 GetVectorMaskMode() const { return m_uVectorMaskMode; }
    f32 GetOpacity() const { return m_fOpacity; }
    f64 GetMinPixelSize() const { return m_dMinPixelSize; }
    // The texture of unit (1 to 15), or null.
    CVxCPUTexture* GetTexture(u32 unit) const { return unit >= 1 && unit <= kTextureSlots ? m_Textures[unit - 1] : nullptr; }
    const CVxIndex<CVxShaderLookupTable>& GetLookupTables() const { return m_Tables; }
    // The first table (index order) of the unit, or null.
    const CVxShaderLookupTable* FindTableOfUnit(u32 unit) const;
    const SRunRecord& GetLastRun() const { return m_LastRun; }
    // A texture failed to load when the layer compiled; every render of it
    // reports the warning again.
    bool HasBadTexture() const { return m_bBadTexture; }
    CVxShaderParamStorage* GetLayerParams() const;

private:
    void ReleaseSlot(u32 slot);
    bool BindTable(u32 unit);
    bool BindLUT(u32 unit, const CVx3DLUT& table);
    bool Run(CVxComplexFrameBuffer* target, CVxComplexFrameBuffer* current, const CVxString* names, u32 count, const f32* mask,
             u32 maskMode, const u8* switches, u32 switchValue);
    bool RenderSecondary(CVxComplexFrameBuffer* target, CVxComplexFrameBuffer* current, const f32* mask);
    bool RenderAdaptiveLUT(CVxComplexFrameBuffer* target, CVxComplexFrameBuffer* current, const f32* mask);
    bool RenderColorSpace(CVxComplexFrameBuffer* target, CVxComplexFrameBuffer* current, const f32* mask);

    CVxCPUShaderContext m_Context;
    CVxCPUCompositingEngine* m_pEngine;
    CVxGradingParamStorage* m_pGrading;
    u32 m_uIndex;
    u32 m_uPassCount = 0;
    CVxString m_Effect;
    CVxString m_Passes[kMaxPasses];
    std::unique_ptr<CVxScriptParser> m_pInterpreter;
    u32 m_uMaskMode = 0;
    u32 m_uVectorMaskMode = 0;
    f32 m_fOpacity = 1.0f;
    f64 m_dMinPixelSize = 0.0;
    CVxCPUTexture* m_Textures[kTextureSlots] = {};
    CVxDeletingIndex<CVxShaderLookupTable> m_Tables{128};
    SRunRecord m_LastRun;
    bool m_bBadTexture = false;
};

}  // namespace Tintora

VX_NAMESPACE_END
