#include "imaging/grading/document/VxRenderServices.h"

#include <atomic>
#include <utility>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {
std::atomic<IVxRenderServices*> g_pServices{nullptr};
std::atomic<FnVxDeviceHSLCurves> g_pDeviceHSLCurves{nullptr};
}  // namespace

IVxRenderProvider::~IVxRenderProvider() = default;
IVxRenderServices::~IVxRenderServices() = default;

bool IVxRenderServices::RunColorCurvesPass(CVxComplexFrameBuffer*, CVxFrameBuffer*, const CVxShaderLookupTable*,
                                           const CVxShaderLookupTable*, const CVxShaderParamStorage*, CVxScriptParser*) {
    return false;
}

bool IVxRenderServices::InvokeHSLCurvesKernel(SB::VideoFrameRef& outputFrame, SB::VideoFrameRef& inputFrame,
                                              const CVxShaderLookupTable* tableA, const CVxShaderLookupTable* tableB,
                                              const CVxShaderParamStorage* layer, CVxScriptParser* variables,
                                              std::shared_ptr<KG::Device> device, bool hardwareResident,
                                              std::shared_ptr<KG::ColorConvertParams> colorParams,
                                              const moxcore::utility::Guid* colorParamsId, bool colorSpaceAware) {
    const FnVxDeviceHSLCurves launch = g_pDeviceHSLCurves.load(std::memory_order_acquire);
    return launch && launch(outputFrame, inputFrame, tableA, tableB, layer, variables, std::move(device), hardwareResident,
                            std::move(colorParams), colorParamsId, colorSpaceAware);
}

void SetDeviceHSLCurvesKernel(FnVxDeviceHSLCurves launch) { g_pDeviceHSLCurves.store(launch, std::memory_order_release); }

void SetRenderServices(IVxRenderServices* services) { g_pServices.store(services, std::memory_order_release); }
IVxRenderServices* GetRenderServices() { return g_pServices.load(std::memory_order_acquire); }

}  // namespace Tintora

VX_NAMESPACE_END
