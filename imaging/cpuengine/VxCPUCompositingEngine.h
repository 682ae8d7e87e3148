#pragma once
// The CPU compositing engine: runs composition programs over a provider's
// inputs into an output frame, keeps compiled operators, calibration LUTs,
// mask rasters, readout buffers and colour samples between renders.
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/foundation/objects/detail/VxTypedNotify.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/geometry/VxImageTransform.h"
#include "imaging/grading/document/VxRenderServices.h"
#include "imaging/markup/VxCompositingEngine.h"
#include "imaging/markup/VxEngineRecords.h"
#include "platform/kestrel/KgColorConvertParams.h"
#include "platform/mediatypes/MoxColor.h"

VX_NAMESPACE_BEGIN

class CVxFrameBuffer;
class CVxScriptParser;
class CVxShaderLookupTable;
class CVxThread;
class IVxCompDataProvider;

namespace Tintora {

class CVx3DLUT;
class CVxComplexFrameBuffer;
class CVxCPUTexture;
class CVxGradingParamStorage;
class CVxShaderParamStorage;
class CVxShadingMask;
class IVxShadingMask;

class CVxCPUCompositingEngine : public IVxCompositingEngine, public CVxTypedNotify {
public:
    // The "ColorCurves" pass of an HSL layer from source into destination
    // (float RGBA of the source's size): table0 on unit 2, table1 on unit 3,
    // switches 0 to 4 from the layer's active curves, uniforms from
    // interpreter. False, destination untouched, when a table is empty or
    // the sizes differ. Any thread; the objects are only read.
    // A grading layer passes its opacity and its mask settings, and mixes.
    static bool RunColorCurvesPass(CVxComplexFrameBuffer* destination, CVxFrameBuffer* source, const CVxShaderLookupTable* table0,
                                   const CVxShaderLookupTable* table1, const CVxShaderParamStorage* layer, CVxScriptParser* interpreter,
                                   bool mix = false, f32 opacity = 1.0f, u32 alphaMode = 0, u32 maskMode = 0);

    static constexpr u32 kReadoutUnits = 5;
    // Calibration LUTs kept at most (least recently used go first).
    static constexpr u32 kMaxCalibrationLUTs = kVxMaxCalibrationLUTs;
    using SVecColorID = SVxVecColorID;
    using SCalibrationLUT = SVxCalibrationLUT;

    struct CMaskBuffer {
        u8 keep = 0;
        u32 width = 0;
        u32 height = 0;
        u64 changeCount = 0;
        std::vector<f32> raster;
    };

    class COperator;

    class COperand {
    public:
        COperand(CVxCPUCompositingEngine* engine, const f32 rgba[4], i32 x0, i32 y0, i32 x1, i32 y1);
        COperand(CVxCPUCompositingEngine* engine, CVx3DLUT* lut);
        COperand(CVxCPUCompositingEngine* engine, CVxFrameBuffer* buffer, bool borrowed);
        virtual ~COperand();
        COperand(const COperand&) = delete;
        COperand& operator=(const COperand&) = delete;

        void AddRef() { m_uRefs.fetch_add(1, std::memory_order_relaxed); }
        void Release() {
            if (m_uRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
        }
        u32 GetRefCount() const { return m_uRefs.load(std::memory_order_acquire); }

        // Renders the pending transform into an owned render-size float
        // buffer; the operand stays as it was when that cannot be done.
        bool ApplyTransform();
        // Replaces a borrowed buffer by an owned float copy.
        bool MakeOwned();
        void MirrorHorizontal();
        void FlipVertical();

        CVxFrameBuffer* GetFrameBuffer() const { return m_pFrame; }
        CVx3DLUT* GetLUT() const { return m_pLUT; }
        bool IsBorrowed() const { return m_bBorrowed != 0; }
        SVxImageTransform& GetTransform() { return m_Transform; }
        // Gives up the buffer (the operand then has none).
        void ReplaceFrame(CVxFrameBuffer* buffer, bool borrowed);

    private:
        std::atomic<u32> m_uRefs{1};
        CVxCPUCompositingEngine* m_pEngine;
        CVxFrameBuffer* m_pFrame = nullptr;
        CVx3DLUT* m_pLUT = nullptr;
        SVxImageTransform m_Transform;
        u8 m_bBorrowed = 0;
    };

    class COperandInstance {
    public:
        struct CDeferredOperator {
            COperator* op = nullptr;
            f64 argument = 0.0;
        };

        COperandInstance() = default;
        // Takes over one reference.
        explicit COperandInstance(COperand* operand) : m_pOperand(operand) {}
        COperandInstance(const COperandInstance& other);
        COperandInstance(COperandInstance&& other) noexcept;
        COperandInstance& operator=(COperandInstance&& other) noexcept;
        COperandInstance& operator=(const COperandInstance&) = delete;
        ~COperandInstance();

        COperand* GetOperand() const { return m_pOperand; }
        bool IsPlaceholder() const { return m_pOperand == nullptr; }

        COperand* m_pOperand = nullptr;
        std::vector<CDeferredOperator> m_Deferred;
    };

    using COperandList = std::vector<COperandInstance>;

    class COperator {
    public:
        class CLayer;

        COperator(CVxCPUCompositingEngine* engine, CVxGradingParamStorage* grading, u32 inputs, const CVxString& name);
        ~COperator();
        COperator(const COperator&) = delete;
        COperator& operator=(const COperator&) = delete;

        // Runs on the top of the list, replacing the inputs by the result.
        bool bApply(f64 argument, f64 pixelSize, COperandList& operands);

        u32 GetInputCount() const { return m_uInputs; }
        const CVxString& GetName() const { return m_Name; }
        CVxGradingParamStorage* GetGrading() const { return m_pGrading; }
        // Effect names of the compiled layers (none until layers compile).
        std::vector<CVxString>& GetLayerEffects() { return m_LayerEffects; }
        // The compiled layers, group markers included.
        u32 GetLayerCount() const { return u32(m_Layers.size()); }
        CLayer* GetLayer(u32 i) const { return i < m_Layers.size() ? m_Layers[i].get() : nullptr; }
        // Builds the layers from the grading (group rules, no-op layers left
        // out); raises 13 for an effect without template.
        void CompileLayers(f64 pixelSize);

        // The raster of a layer's mask over the rectangle r (x0, y0, x1,
        // y1), placed at p in the render area; null without a raster.
        // Another implementation's mask gives none.
        static const f32* GetMaskBuffer(CVxCPUCompositingEngine& engine, IVxShadingMask* mask, const i32 r[4], const i32 p[4]);

    private:
        bool ApplyReadout(COperandList& operands);
        bool ApplyBlend(u32 kind, f64 argument, COperandList& operands);
        bool ApplyLUT(COperandList& operands);
        bool ApplyGrading(f64 pixelSize, COperandList& operands);
        void AnswerSamplesAfter(u32 layer, const CVxComplexFrameBuffer& image);

        CVxCPUCompositingEngine* m_pEngine;
        CVxGradingParamStorage* m_pGrading;
        u32 m_uInputs;
        CVxString m_Name;
        std::vector<CVxString> m_LayerEffects;
        std::vector<std::unique_ptr<CLayer>> m_Layers;
    };

    explicit CVxCPUCompositingEngine(const SVxColorManagementSettings& settings = {});
    ~CVxCPUCompositingEngine() override;
    CVxCPUCompositingEngine(const CVxCPUCompositingEngine&) = delete;
    CVxCPUCompositingEngine& operator=(const CVxCPUCompositingEngine&) = delete;

    // ---- IVxCompositingEngine ----
    bool IsAvailable() override { return true; }
    u32 GetEngineKind() override { return 3; }
    bool bRender(CVxString& program, IVxCompDataProvider* provider, const u32* renderSize, const u32* frameSize, const i32* rect,
                 CVxFrameBuffer* output, void* reserved1, void* reserved2, bool floatingWindowEye, u8 eye, bool readout, f64 pixelSize,
                 u32 version) override;
    u32 GetRenderError() override { return m_uRenderError; }
    u32 GetTextureWarning() override { return m_uTextureWarning; }
    CVxString* GetRenderErrorMessage() override { return &m_Message; }
    u32 GetPassCounter() override { return m_uPassCounter; }
    void InvalidateEffect(const CVxString& effect) override;
    void SetInputTexture(CVxThread* handle, u32 unit, bool eye) override;
    CVxComplexFrameBuffer* GetInputTextureBuffer(CVxThread* handle, u32 unit) override;

    // ---- CVxTypedNotify ----
    void ObjectChanged(CVxRunTimeTypeInfo* object) override { ObjectDeleted(object); }
    void ObjectNotified(CVxRunTimeTypeInfo*) override {}
    void ObjectDeleted(CVxRunTimeTypeInfo* object) override;

    // ---- host settings ----
    void GetColorManagementSettings(SVxColorManagementSettings& out) const { out = m_Settings; }
    void SetColorSpaceAware(bool aware) { m_bColorSpaceAware = aware; }
    void SetAbort(bool abort) { m_bAbort.store(abort, std::memory_order_release); }
    bool IsAbortSet() const { return m_bAbort.load(std::memory_order_acquire); }
    void SetSampledGrading(CVxGradingParamStorage* grading, u32 layerIndex) {
        m_pSampledGrading = grading;
        m_uSampleLayerIndex = layerIndex;
    }
    void QueueColorSample(f64 x, f64 y, const CVxString& id);
    bool TakeColorSample(f32 color[4], CVxString& id);
    // Answers every pending sample from the image (those outside [0, 1] go).
    void AnswerColorSamples(const CVxComplexFrameBuffer& image);

    // ---- state read by operators and tests ----
    u32 GetRenderWidth() const { return m_uRenderW; }
    u32 GetRenderHeight() const { return m_uRenderH; }
    u32 GetFrameWidth() const { return m_uFrameW; }
    u32 GetFrameHeight() const { return m_uFrameH; }
    IVxCompDataProvider* GetProvider() const { return m_pProvider; }
    void CountPass(u32 n = 1) { m_uPassCounter += n; }
    // The algorithm version of the current (or last) render.
    u32 GetAlgorithmVersion() const { return m_uVersion; }
    void SetAlgorithmVersion(u32 version) { m_uVersion = version; }
    // File textures of the engine's layers, by path and target suffix.
    CVxIndex<CVxCPUTexture>& GetTextureCache() { return m_Textures; }
    void SetTextureWarning(u32 warning) { m_uTextureWarning = warning; }
    // Whether a layer's vector mask was rasterised (the raster reused by
    // the next layer of the same mask).
    u32 GetMaskFetches() const { return m_uMaskFetches; }
    bool HasOperator(const CVxString& name) const;
    COperator* FindOperator(const CVxString& name) const;
    u32 GetOperatorCount() const { return u32(m_Operators.size()); }
    u32 GetCalibrationLUTCount() const { return u32(m_CalibrationIndex.size()); }
    bool HasCalibrationLUT(const CVxString& path) const;
    u32 GetCalibrationLoads() const { return m_uCalibrationLoads; }
    u32 GetMaskRasterCount() const { return m_uMaskRasters; }
    bool HasMaskBuffer(const CVxString& name) const { return m_Masks.count(name.GetText()) != 0; }
    // Pixels copied by the final write (0 when storage was shared).
    u64 GetOutputCopies() const { return m_uOutputCopies; }

    // A working-format buffer of the size: the spare kept from the last
    // output write when it fits (no fresh pages per render), else a new one.
    CVxComplexFrameBuffer* TakeWorkingBuffer(u32 width, u32 height);

    static bool HasOnlyNoopDeferred(const COperandInstance& instance);
    // Applies the queue of the instance; raises 12 for a failed operator.
    void EvaluateDeferred(COperandInstance& instance, f64 pixelSize);

private:
    friend class COperator;
    friend class COperand;

    void RunProgram(const std::string& text, bool floatingWindowEye, f64 pixelSize, CVxFrameBuffer* output);
    void RunInputStep(const std::string& step, const std::string& rest, bool& injectOpXform, f64 pixelSize);
    void RunOperatorStep(const std::string& step, f64 pixelSize);
    void RunStretch(const std::string& step);
    void RunSolidColour(const std::string& step);
    void RunFloatingWindow(const std::string& step, bool eye, f64 pixelSize);
    void WriteOutput(CVxFrameBuffer* output, f64 pixelSize);
    CVx3DLUT* FindCalibrationLUT(const CVxString& name);
    void SweepMasks();
    void DropOperator(const std::string& key);
    void ReleaseStacks();

    u32 m_uVersion = 0;
    u32 m_uRenderW = 0, m_uRenderH = 0;
    u32 m_uFrameW = 0, m_uFrameH = 0;
    IVxCompDataProvider* m_pProvider = nullptr;
    u32 m_uRenderError = 0;
    u32 m_uTextureWarning = 0;
    CVxString m_Message;
    std::atomic<bool> m_bAbort{false};
    u32 m_uPassCounter = 0;
    CVxThread* m_Handles[kReadoutUnits][2] = {};
    CVxThread* m_CurrentHandles[kReadoutUnits] = {};
    CVxComplexFrameBuffer* m_ReadoutBuffers[kReadoutUnits][2] = {};
    CVxComplexFrameBuffer* m_CurrentBuffers[kReadoutUnits] = {};
    CVxGradingParamStorage* m_pSampledGrading = nullptr;
    u32 m_uSampleLayerIndex = 0;
    std::list<SVecColorID> m_PendingSamples;
    std::list<SVecColorID> m_FinishedSamples;
    // Most recently used at the back.
    std::list<SCalibrationLUT> m_CalibrationList;
    std::unordered_map<std::string, std::list<SCalibrationLUT>::iterator> m_CalibrationIndex;
    u32 m_uCalibrationLoads = 0;
    bool m_bColorSpaceAware = false;
    SVxColorManagementSettings m_Settings;
    std::shared_ptr<KG::ColorConvertParams> m_pConverterParams;
    moxmediatypes::color::ColorSpace m_ColorSpace;
    // Upper-cased step names.
    std::map<std::string, std::unique_ptr<COperator>> m_Operators;
    // Mask names as they stand.
    std::map<std::string, CMaskBuffer> m_Masks;
    u32 m_uMaskRasters = 0;
    u32 m_uMaskFetches = 0;
    // Not owned: textures leave it as their last layer releases them, and
    // the destructor drops the operators first.
    CVxIndex<CVxCPUTexture> m_Textures{128};
    u32 m_uInputW = 0, m_uInputH = 0;
    u64 m_uOutputCopies = 0;
    // The output's previous storage when nothing else held it.
    std::unique_ptr<CVxComplexFrameBuffer> m_pSpare;

    COperandList m_Stack;
    COperandList m_Side;
    SVxImageTransform m_Pending;
    // Held by renders and by notifications: a deletion waits for the render.
    std::recursive_mutex m_RenderMutex;
    // Set while a render runs; a drop from the rendering thread itself
    // (re-entering through the mutex) waits in the list until the end.
    bool m_bRendering = false;
    std::vector<std::string> m_PendingDrops;
};

// Largest bakes: a cube of the LUT model's size limit, a 1D table of 65,536.
inline constexpr u32 kVxMaxBakeCubeSize = 256;
inline constexpr u32 kVxMaxBake1DSize = 65536;

// The identity lattice of a bake, three floats per entry: order 1 blue
// fastest, order 2 red then blue, any other red, green, blue (cube files).
void VxFillBakeLattice(f32* lattice, bool is3D, u32 size, u32 order);
// The grading (masked layers left out) over that lattice, then the LUT of
// lutName when given (from luts, by title). Returns buffer, or a new[]
// array when buffer is null; null for sizes below 2 or above the limits,
// out of memory, a failed render or a texture that did not load (the
// caller's buffer is then not returned). Renders on the calling thread.
f32* VxRenderGradingOnCPU(CVxCPUCompositingEngine* engine, CVxGradingParamStorage* grading, bool is3D, u32 size, f32* buffer, u32 order,
                          const CVxString& lutName, const std::vector<CVx3DLUT*>* luts);

// The render services of the CPU engine; VxInstallCPUShaderMachine
// registers them.
IVxRenderServices& VxGetCPURenderServices();

}  // namespace Tintora

VX_NAMESPACE_END
