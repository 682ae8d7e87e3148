#pragma once
// The device compositing engine: runs a render script over the provider's
// frames and LUTs on the device of the output frame, compiles gradings into
// layers of device passes and hands the result frame back by reference.
// One engine per grading document, one render at a time.
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/grading/document/VxRenderServices.h"
#include "platform/kestrel/KgColorConvertParams.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgTexture.h"
#include "platform/mediatypes/MoxColor.h"
#include "platform/moxcore/MoxUtility.h"
#include "platform/picton/PnGPUVideoFrame.h"
#include "platform/strandbase/SbVideoFrame.h"

VX_NAMESPACE_BEGIN

class CVxScriptParser;
class CVxShaderLookupTable;
class IVxCompDataProvider;

namespace Tintora {

class CVx3DLUT;
class CVxGradingParamStorage;
class CVxKGTexture;

class CVxKGCompositingEngine {
public:
    static constexpr u32 kMaxPasses = 5;
    static constexpr u32 kTextureSlots = 15;
    // Calibration LUTs kept at most (least recently used go first), as on
    // the CPU engine.
    static constexpr u32 kMaxCalibrationLUTs = 128;

    struct SVecColorID {
        f64 x = 0.0;
        f64 y = 0.0;
        f32 color[4] = {};
        CVxString id;
    };

    struct SCalibrationLUT {
        std::unique_ptr<CVx3DLUT> lut;
        std::string key;
    };

    class COperator {
    public:
        class CLayer {
        public:
            // An empty layer (no effect, no passes, no script); tests and
            // the compiler fill its fields.
            explicit CLayer(CVxKGCompositingEngine* engine);
            // Compiles layer layerIndex of grading from its effect template
            // (VxOperatorCompile.cpp). Raises false for a missing template.
            CLayer(CVxKGCompositingEngine* engine, IVxCompDataProvider* provider, CVxGradingParamStorage* grading, u32 layerIndex,
                   f64 pixelSize);
            ~CLayer();
            CLayer(const CLayer&) = delete;
            CLayer& operator=(const CLayer&) = delete;

            // Renders the layer: picks its preparation by the first pass
            // name, binds its lookup textures, computes its feature flags
            // and hands its passes to bInvokeKernels (VxLayerRender.cpp).
            bool bRender(SB::VideoFrameRef& outputFrame, SB::VideoFrameRef& inputFrame,
                         std::shared_ptr<PN::CachedDeviceMemory> scratchMemory);
            // Loads a LUT file into texture unit (1..15) (VxOperatorCompile.cpp).
            bool LoadTexture(u32 unit, u32 target, const CVxString& path);
            // Whether the grading layer this renders names the effect
            // (compared as paths).
            bool IsEffect(const CVxString& name) const;

            CVxKGCompositingEngine* m_pEngine = nullptr;
            CVxGradingParamStorage* m_pGrading = nullptr;
            u32 m_uLayerIndex = 0;
            u32 m_uPassCount = 0;
            CVxString m_EffectName;
            CVxString m_PassNames[kMaxPasses];
            std::unique_ptr<CVxScriptParser> m_pVariables;
            u32 m_uAlphaMode = 0;
            u32 m_uMaskMode = 0;
            f32 m_fOpacity = 1.0f;
            f64 m_dMinPixelSize = 0.0;
            // Slot i holds the texture of unit i + 1 (one reference each).
            CVxKGTexture* m_Textures[kTextureSlots] = {};
            // The layer's own copies of the template's lookup tables, in
            // the template's order.
            std::vector<std::pair<CVxString, std::unique_ptr<CVxShaderLookupTable>>> m_LookupTables;
        };

        COperator(CVxKGCompositingEngine* engine, CVxGradingParamStorage* grading, u32 inputs, const CVxString& name);
        ~COperator();
        COperator(const COperator&) = delete;
        COperator& operator=(const COperator&) = delete;

        bool HasLayerEffect(const CVxString& name) const;

        CVxKGCompositingEngine* m_pEngine = nullptr;
        CVxGradingParamStorage* m_pGrading = nullptr;
        u32 m_uInputs = 1;
        CVxString m_Name;
        bool m_bUsed = false;
        std::list<std::unique_ptr<CLayer>> m_Layers;
    };

    explicit CVxKGCompositingEngine(const SVxColorManagementSettings& settings = {});
    virtual ~CVxKGCompositingEngine();
    CVxKGCompositingEngine(const CVxKGCompositingEngine&) = delete;
    CVxKGCompositingEngine& operator=(const CVxKGCompositingEngine&) = delete;

    void SetColorSpaceAware(bool aware);
    bool IsColorSpaceAware() const { return m_bColorSpaceAware; }
    void QueueVecColorID(f64 x, f64 y, const CVxString& id);

    // Runs the passes of one layer on ping-pong frames and the final blend
    // or fade (VxPassDispatch.cpp).
    bool bInvokeKernels(SB::VideoFrameRef& outputFrame, SB::VideoFrameRef& inputFrame, const CVxString* passNames, u32 passCount,
                        CVxScriptParser* variables, f32 opacity, std::shared_ptr<PN::CachedDeviceMemory> scratchMemory, u32 alphaMode,
                        u32 maskMode, u32 featureFlags, const KG::TextureRef* extraTexture1, const KG::TextureRef* extraTexture2);

    // ---- render script, operands and operator application ----
    // (declared with their implementation: VxRenderScript.cpp,
    // VxOperands.cpp, VxOperatorApply.cpp)

    // ---- state, read by layers, passes and tests ----
    COperator* FindOperator(const CVxString& name) const;
    u32 GetOperatorCount() const { return u32(m_Operators.size()); }

    u32 m_uRenderFlags = 0;
    KG::DeviceRef m_pDevice;
    std::shared_ptr<void> m_pDeviceCompanion;
    f64 m_dSequenceWidth = 0.0;
    f64 m_dSequenceHeight = 0.0;
    f64 m_dOffsetX = 0.0;
    f64 m_dOffsetY = 0.0;
    // Device LUT textures by name, guarded by m_TextureMutex.
    std::map<std::string, CVxKGTexture*> m_TextureCache;
    std::mutex m_TextureMutex;
    bool m_bHardwareResident = false;
    SVxColorManagementSettings m_Settings;
    std::shared_ptr<KG::ColorConvertParams> m_pColorParams;
    moxcore::utility::Guid m_ColorParamsId;
    bool m_bColorSpaceAware = false;
    moxmediatypes::color::ColorSpace m_FrameColorSpace;
    CVxGradingParamStorage* m_pProbeGrading = nullptr;
    u32 m_uProbeLayerIndex = 0;
    std::list<SVecColorID> m_PendingProbes;
    std::list<SVecColorID> m_AnsweredProbes;
    // Most recently used at the back.
    std::list<SCalibrationLUT> m_CalibrationList;
    // Upper-cased step names.
    std::map<std::string, std::unique_ptr<COperator>> m_Operators;
};

}  // namespace Tintora

VX_NAMESPACE_END
