#pragma once
// What a layer decides before its passes run: the preparation chosen by its
// first pass name, the lookup table it binds and in which geometry, the
// feature-flags word that lets kernels skip their neutral stages, and the
// sequences that are more than one hand-over (secondary layer, HSL curves,
// adaptive LUT). The dispatcher is reached through a hand-over callback, so
// the sequences do not depend on how the passes are launched.
#include <functional>
#include <memory>
#include <mutex>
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

namespace Tintora {

class CVxKGTexture;
class CVxShaderParamStorage;

// ---- parameter tests: |a - b| > 1e-9 in double precision ----
inline constexpr f64 kParamEpsilon = 1e-9;

// name (default neutral) differs from neutral.
bool bValueDiffers(const CVxScriptParser& v, const char* name, f64 neutral);
// Any of name.x/.y/.z (each read with default d) differs from d.
bool bVectorDiffers(const CVxScriptParser& v, const char* name, f64 d);
bool bVectorDiffersPerComponent(const CVxScriptParser& v, const char* name, f64 dx, f64 dy, f64 dz);
// name.x against .y, .y against .z (defaults 0).
bool bComponentsDiffer(const CVxScriptParser& v, const char* name);
// nameLow against nameMid, nameMid against nameHigh, per component.
bool bLowMidHighDiffer(const CVxScriptParser& v, const char* name);
// "Saturation" (default 1) above 1.000000001 / below 0.999999999.
bool SaturationAboveOne(const CVxScriptParser& v);
bool SaturationBelowOne(const CVxScriptParser& v);
// The show-key mode: floor(value + 0.5), NaN as 0, clamped to the i32
// range before the conversion.
i32 ShowKeyMode(f64 value);

// ---- preparations ----
enum class ELayerPreparation : u8 {
    Default,
    BindOnly,  // bind the unit-2 table, hand over, flags 0
    Primary,
    SimplePrimary,
    ColorSpace,  // fails: the device has no such pass
    ColorMatch,
    BasicCorrection,
    BasicCorrection2,
    BasicCorrection3,
    LookAdjustments,
    Convolve,
    ToneCurves,
    KvWheels,
    SecondaryLayer,
    AdaptiveLUT,
    Technicolor,
    ColorCurves,
    Linearize,
};

struct SLayerPreparation {
    const char* firstPass;
    ELayerPreparation kind;
    // Device module of the unit-2 table binding: null binds none, "" takes
    // the first pass name.
    const char* tableModule;
    bool transposeOnIntel;
    bool firstOnly;
};

// The row chosen by the first pass name (ASCII case folded); "Linearize"
// is a preparation of its own only for a colour-space-aware engine.
const SLayerPreparation& FindLayerPreparation(const CVxString& firstPass, bool colourSpaceAware);

// The feature-flags word of a flag preparation (0 for the others), and its
// traces where the preparation writes them.
u32 LayerFeatureFlags(ELayerPreparation kind, const CVxScriptParser& v, const CVxShaderParamStorage* stored, bool colourSpaceAware);
void TraceLayerFeatureFlags(ELayerPreparation kind, u32 flags);

u32 PrimaryFlags(const CVxScriptParser& v);
u32 SimplePrimaryFlags(const CVxScriptParser& v);
u32 ColorMatchFlags(const CVxScriptParser& v);
u32 BasicCorrectionFlags(const CVxScriptParser& v);
u32 BasicCorrection3Flags(const CVxScriptParser& v, bool colourSpaceAware);
u32 LookAdjustmentsFlags(const CVxScriptParser& v);
u32 ConvolveFlags(const CVxScriptParser& v);
u32 ToneCurvesFlags(const CVxScriptParser& v, const CVxShaderParamStorage* stored);
u32 KvWheelsFlags(const CVxScriptParser& v);
u32 LinearizeFlags(const CVxScriptParser& v);

// ---- lookup-table binding ----
// A table of R rows bound 1024 x R (pitch 16384), or transposed R x 1024
// (pitch 16 R) with a transposed device copy, so copy and declaration
// always agree.
struct SBoundTable {
    std::shared_ptr<void> memory;
    KG::TextureRef texture, array;
    u32 width = 0, height = 0, rowBytes = 0;
};
bool BindLayerLookupTable(const KG::DeviceRef& device, const KG::DeviceRef& companion, const CVxShaderLookupTable* table,
                          const char* textureName, const char* module, bool transposed, SBoundTable& out);

// ---- the layer and its hand-over ----
// What a layer render reads of its layer and engine.
struct SLayerInputs {
    KG::DeviceRef device, companion;
    bool colourSpaceAware = false;
    bool hardwareResident = false;
    SVxColorManagementSettings settings;
    std::shared_ptr<KG::ColorConvertParams> colorParams;
    moxcore::utility::Guid colorParamsId;
    // The colour space of the frames the engine renders.
    moxmediatypes::color::ColorSpace frameColorSpace;
    CVxScriptParser* variables = nullptr;
    // Null when the layer index is past the grading's layers.
    const CVxShaderParamStorage* stored = nullptr;
    std::vector<const CVxShaderLookupTable*> tables;
    // Units 1..15.
    CVxKGTexture* const* textures = nullptr;
    const CVxString* passNames = nullptr;
    u32 passCount = 0;
    f32 opacity = 1.0f;
    u32 alphaMode = 0, maskMode = 0;
};

// One call of the dispatcher, as bInvokeKernels takes it.
struct SHandOver {
    SB::VideoFrameRef* output = nullptr;
    SB::VideoFrameRef* input = nullptr;
    const CVxString* passNames = nullptr;
    u32 passCount = 0;
    CVxScriptParser* variables = nullptr;
    f32 opacity = 1.0f;
    std::shared_ptr<PN::CachedDeviceMemory> scratch;
    u32 alphaMode = 0, maskMode = 0, featureFlags = 0;
    const KG::TextureRef* extraTexture1 = nullptr;
    const KG::TextureRef* extraTexture2 = nullptr;
};
using FnHandOver = std::function<bool(SHandOver&)>;

bool RenderLayer(const SLayerInputs& layer, SB::VideoFrameRef& outputFrame, SB::VideoFrameRef& inputFrame,
                 const std::shared_ptr<PN::CachedDeviceMemory>& scratch, const FnHandOver& handOver);
// The "KvColor.SecondaryLayer" sequence: key kernel into the scratch
// memory, blur, correction and sharpening through the key, show-key
// fills. Every step reads the running image and writes a frame that is
// neither its source nor the caller's input; the result ends in
// outputFrame.
bool RenderSecondaryLayer(const SLayerInputs& layer, SB::VideoFrameRef& outputFrame, SB::VideoFrameRef& inputFrame,
                          const std::shared_ptr<PN::CachedDeviceMemory>& scratch, const FnHandOver& handOver);

// The device of a frame that offers the completion interface, or null.
KG::DeviceRef FrameResidentDevice(const SB::VideoFrameRef& frame);
// Whether two references name one frame object.
inline bool SameFrame(const SB::VideoFrameRef& a, const SB::VideoFrameRef& b) { return a.get() == b.get(); }

// ---- HSL curves ----
// One launch of the "ColorCurves" kernel from inputFrame into outputFrame
// (a new frame, rebound, when both name one frame).
bool InvokeHSLCurvesKernel(SB::VideoFrameRef& outputFrame, SB::VideoFrameRef& inputFrame, const CVxShaderLookupTable* curveTableA,
                           const CVxShaderLookupTable* curveTableB, const CVxShaderParamStorage* storedParams, CVxScriptParser* variables,
                           KG::DeviceRef device, bool hardwareResident, std::shared_ptr<KG::ColorConvertParams> colourConvertParams,
                           const moxcore::utility::Guid* colourConvertParamsId, bool colourSpaceAware);

// A kernel per device slot, reloaded when the device's context changes;
// a failed load is remembered until then. Guarded: engines on several
// threads share it.
class CVxLayerKernelCache {
public:
    CVxLayerKernelCache(const char* module, const char* entry) : m_pModule(module), m_pEntry(entry) {}
    KG::KernelHandle Get(const KG::DeviceRef& device);

private:
    struct SEntry {
        bool loaded = false;
        u64 context = 0;
        KG::KernelHandle kernel = nullptr;
    };
    const char* m_pModule;
    const char* m_pEntry;
    std::mutex m_Mutex;
    SEntry m_Entries[20];
};

}  // namespace Tintora

VX_NAMESPACE_END
