#pragma once
// The device compositing engine: runs a render script over the provider's
// frames and LUTs on the device of the output frame, compiles gradings into
// layers of device passes and hands the result frame back by reference.
// One engine per grading document, one render at a time.
#include <atomic>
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
#include "imaging/markup/VxEngineRecords.h"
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
    // Colour probes and calibration LUTs are kept as on the CPU engine.
    static constexpr u32 kMaxCalibrationLUTs = kVxMaxCalibrationLUTs;
    using SVecColorID = SVxVecColorID;
    using SCalibrationLUT = SVxCalibrationLUT;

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
    // (VxRenderScript.cpp, VxOperands.cpp, VxOperatorApply.cpp)

    // A device frame or a device LUT texture, shared by the instances of
    // the operand stack (count starts at 1).
    class COperand {
    public:
        // frame is heap-held and freed with the operand unless borrowed;
        // one reference of texture is taken over.
        COperand(CVxKGCompositingEngine* engine, SB::VideoFrameRef* frame, CVxKGTexture* texture, bool borrowed);
        // A device texture copied from the LUT.
        COperand(CVxKGCompositingEngine* engine, const CVx3DLUT& lut);
        ~COperand();
        COperand(const COperand&) = delete;
        COperand& operator=(const COperand&) = delete;

        void AddRef() { m_uRefs.fetch_add(1, std::memory_order_relaxed); }
        void Release() {
            if (m_uRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
        }
        u32 GetRefCount() const { return m_uRefs.load(std::memory_order_acquire); }
        bool HasFrame() const { return m_pFrame && *m_pFrame; }

        CVxKGCompositingEngine* m_pEngine = nullptr;
        SB::VideoFrameRef* m_pFrame = nullptr;
        CVxKGTexture* m_pTexture = nullptr;
        bool m_bBorrowed = false;

    private:
        std::atomic<u32> m_uRefs{1};
    };

    // One entry of the operand stack: an operand (none for "?") and the
    // one-input operators queued on it.
    class COperandInstance {
    public:
        struct CDeferredOperator {
            COperator* op = nullptr;
            f64 argument = 0.0;
            // Same operator, arguments within 1e-9.
            bool Matches(const CDeferredOperator& other) const;
        };

        COperandInstance() = default;
        // Takes over one reference.
        explicit COperandInstance(COperand* operand) : m_pOperand(operand) {}
        // One more reference on the operand and a copy of the queue; an
        // allocation failure raises rather than dropping queued work.
        COperandInstance(const COperandInstance& other);
        COperandInstance& operator=(const COperandInstance&) = delete;
        ~COperandInstance();

        COperand* m_pOperand = nullptr;
        std::list<CDeferredOperator> m_Deferred;
    };

    // The top is the last element.
    using COperandList = std::list<std::unique_ptr<COperandInstance>>;

    // Renders script into frame (a SB::VideoFrameRef, also the output
    // device); on success frame refers to the result. sequenceID
    // 0x7FFFFFFF for none; scale divides the sequence size and is every
    // operator's pixel size; renderFlags are kept for the layers.
    bool bRender(const CVxString& script, IVxCompDataProvider* provider, SB::VideoFrameRef* frame, i32 sequenceID, f64 scale,
                 u32 renderFlags);
    // Runs the instance's queue; instance then holds the result. Raises
    // false on failure.
    void EvaluateDeferred(std::unique_ptr<COperandInstance>& instance, IVxCompDataProvider* provider, f64 scale);
    // True for a non-empty queue of "*noop" only.
    static bool IsAllNoop(const COperandInstance& instance);
    // Applies op to the top of operands (consuming its inputs, pushing the
    // result); false leaves the stack as it was.
    bool bApplyOperator(COperator* op, IVxCompDataProvider* provider, f64 argument, f64 pixelSize, COperandList& operands);
    // Builds the operator's layers from its grading (groups resolved,
    // linearize layers folded); raises false for a missing template.
    void CompileOperator(COperator* op, IVxCompDataProvider* provider, f64 pixelSize);
    // Folds "Linearize" and "HighlightRecovery" layers into the grading
    // layers beside them (only when every layer is of a foldable kind).
    void FoldLinearizeLayers(COperator* op);
    bool ApplyLayers(COperator* op, f64 pixelSize, COperandList& operands, const SB::VideoFrameRef& source);
    bool ApplyLUT(COperandList& operands);
    // The first answered probe (colour, id), removed; false when none.
    bool TakeVecColorID(f32 color[4], CVxString& id);
    // Reads the pending probes from frame into the answered list (those
    // outside the unit square go). The pixel is read back through host
    // staging memory.
    void AnswerVecColorIDs(const SB::VideoFrameRef& frame);

    // Frame geometry of a render: sequence bounds (left, top, right,
    // bottom), scale, the sequence's pixel ratio (numerator, denominator),
    // the frame's pixel ratio and position. False for a scale <= 0 or not
    // finite and for unusable pixel ratios (nothing is divided then).
    struct SGeometry {
        f64 width = 0.0, height = 0.0, offsetX = 0.0, offsetY = 0.0;
    };
    static bool ComputeGeometry(const i32 bounds[4], f64 scale, i32 ratioNum, i32 ratioDen, f64 frameRatio, i32 x, i32 y, SGeometry& out);

    // The LUT file of a script step, loaded once (the least recently used
    // of more than kMaxCalibrationLUTs goes). Raises false when the name
    // resolves outside the LUT folders or does not load.
    CVx3DLUT* FindCalibrationLUT(const CVxString& name);
    u32 m_uCalibrationLoads = 0;

    // Drops a texture reference; the last one also leaves the texture
    // cache.
    void ReleaseTexture(CVxKGTexture* texture);

    // Device textures of the provider's LUTs, kept while their content
    // stays the same, so a warm frame neither copies nor hashes them. Each
    // entry holds one share; the least recently made go first.
    struct SLUTTexture {
        const CVx3DLUT* source = nullptr;
        KG::Device* device = nullptr;
        CVxKGTexture* texture = nullptr;
        SLUTTexture() = default;
        SLUTTexture(const SLUTTexture&) = delete;
        SLUTTexture& operator=(const SLUTTexture&) = delete;
        ~SLUTTexture();
    };
    static constexpr u32 kLUTTextures = 16;
    std::list<SLUTTexture> m_LUTTextures;
    // A share of the texture of lut on the render device.
    CVxKGTexture* TextureOfLUT(const CVx3DLUT& lut);

    // Frames made by renders, taken again once only this list holds them
    // (a warm frame then makes none), oldest first.
    static constexpr u32 kFramePoolSize = 8;
    std::vector<SB::VideoFrameRef> m_FramePool;

    // Counters a test reads: operators compiled and frames created.
    u32 m_uCompilations = 0;
    u32 m_uFramesCreated = 0;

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
