#pragma once
// What the grading document needs of the compositing engines, the
// composition data provider and the shader-template registry. Those live
// above the grading library, so the grading declares the interface and the
// engine library implements and registers it. Without a registered
// implementation no engine can be made: renders fail, bakes give no table.
#include <memory>
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"

#include "platform/kestrel/KgColorConvertParams.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/mediatypes/MoxColor.h"
#include "platform/moxcore/MoxUtility.h"
#include "platform/strandbase/SbVideoFrame.h"

VX_NAMESPACE_BEGIN

class CVxFrameBuffer;
class CVxPropertyList;
class CVxScriptParser;
class CVxShaderLookupTable;

namespace Tintora {

class CVx3DLUT;
class CVxComplexFrameBuffer;
class CVxCPUCompositingEngine;
class CVxShaderParamStorage;
class CVxGradingParamStorage;
class CVxKGCompositingEngine;

using SVxColorManagementSettings = moxmediatypes::color::ColorManagementSettings;

// The device engine's HSL-curves launch, as VxInstallDeviceEngine installs it.
using FnVxDeviceHSLCurves = bool (*)(SB::VideoFrameRef& outputFrame, SB::VideoFrameRef& inputFrame, const CVxShaderLookupTable* tableA,
                                     const CVxShaderLookupTable* tableB, const CVxShaderParamStorage* layer, CVxScriptParser* variables,
                                     std::shared_ptr<KG::Device> device, bool hardwareResident,
                                     std::shared_ptr<KG::ColorConvertParams> colorParams, const moxcore::utility::Guid* colorParamsId,
                                     bool colorSpaceAware);

/// Names what a composition program refers to (gradings, LUTs, frames).
/// Implemented by the render services; owned by whoever created it.
class VX_API IVxRenderProvider {
public:
    // Releases everything registered.
    virtual ~IVxRenderProvider();
    // Each answers whether the registration changed as asked.
    virtual bool SetFrameBuffer(const CVxString& name, CVxFrameBuffer* frame, CVxPropertyList* properties) = 0;
    // Takes a reference of its own; null unregisters.
    virtual bool SetGrading(const CVxString& name, CVxGradingParamStorage* grading) = 0;
    // Null unregisters.
    virtual bool SetLUT(const CVxString& name, CVx3DLUT* lut) = 0;
    virtual bool SetVideoFrame(const CVxString& name, void* hostFrame) = 0;
};

/// What the documents need from the compositing engines (made by the engine
/// library, which lies above this one): engines, providers and the CPU bake.
/// Everything it returns is released through it.
class VX_API IVxRenderServices {
public:
    virtual ~IVxRenderServices();

    // The caller owns the engine (DeleteEngine).
    virtual CVxCPUCompositingEngine* CreateCPUEngine(const SVxColorManagementSettings& settings) = 0;
    virtual CVxKGCompositingEngine* CreateDeviceEngine(const SVxColorManagementSettings& settings) = 0;
    virtual void DeleteEngine(CVxCPUCompositingEngine* engine) = 0;
    virtual void DeleteEngine(CVxKGCompositingEngine* engine) = 0;
    virtual void GetColorManagementSettings(CVxCPUCompositingEngine* engine, SVxColorManagementSettings& out) = 0;

    // An empty provider; the caller deletes it.
    virtual IVxRenderProvider* CreateProvider() = 0;

    // Renders the program into output. renderSize and frameSize are
    // (width, height), rect (left, top, right, bottom).
    virtual bool bRender(CVxCPUCompositingEngine* engine, CVxString& program, IVxRenderProvider* provider, const u32* renderSize,
                         const u32* frameSize, const i32* rect, CVxFrameBuffer* output, void* reserved1, void* reserved2,
                         bool floatingWindowEye, u8 eye, bool readout, f64 pixelSize, u32 version) = 0;
    virtual bool bRender(CVxKGCompositingEngine* engine, CVxString& program, IVxRenderProvider* provider, void* hostFrame, u32 flags,
                         f64 time, u32 version) = 0;

    // The grading's layers over an identity lattice of N entries per axis
    // (red fastest), three f32 per entry. A null buffer makes the call
    // allocate one, which the caller gives back with FreeTable. Null on
    // failure.
    virtual f32* RenderGradingOnCPU(CVxCPUCompositingEngine* engine, CVxGradingParamStorage* grading, bool is3D, u32 size, f32* buffer,
                                    u32 orderMode, const CVxString& extraSteps, void* extra) = 0;
    virtual void FreeTable(f32* table) = 0;

    // The shader-template folder (used when the registry is first made).
    virtual void SetTemplateFolder(const CVxString& folder) = 0;

    // The "ColorCurves" pass of an HSL layer from source into destination
    // (float RGBA of the source's size) with its two lookup tables and
    // interpreter. The default has no engine behind it and fails.
    virtual bool RunColorCurvesPass(CVxComplexFrameBuffer* destination, CVxFrameBuffer* source, const CVxShaderLookupTable* table0,
                                    const CVxShaderLookupTable* table1, const CVxShaderParamStorage* layer, CVxScriptParser* interpreter);

    // The HSL curves of a layer on the device, from inputFrame into
    // outputFrame (a new frame, rebound, when both name one frame) with the
    // layer's two tables (units 2 and 3). The default runs the device
    // engine's launch when one is installed and fails otherwise.
    virtual bool InvokeHSLCurvesKernel(SB::VideoFrameRef& outputFrame, SB::VideoFrameRef& inputFrame, const CVxShaderLookupTable* tableA,
                                       const CVxShaderLookupTable* tableB, const CVxShaderParamStorage* layer, CVxScriptParser* variables,
                                       std::shared_ptr<KG::Device> device, bool hardwareResident,
                                       std::shared_ptr<KG::ColorConvertParams> colorParams, const moxcore::utility::Guid* colorParamsId,
                                       bool colorSpaceAware);
};

/// Installs the device engine's HSL-curves launch behind the services'
/// default InvokeHSLCurvesKernel; null removes it. Any thread.
VX_API void SetDeviceHSLCurvesKernel(FnVxDeviceHSLCurves launch);

/// Not owned; null removes it. Set at start-up, before documents render. Any thread.
VX_API void SetRenderServices(IVxRenderServices* services);
/// The services set last, or null when none is set (looks are then written
/// without a LUT and nothing renders). Any thread.
VX_API IVxRenderServices* GetRenderServices();

}  // namespace Tintora

VX_NAMESPACE_END
