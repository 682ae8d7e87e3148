#include "imaging/grading/document/VxRenderServices.h"

#include <atomic>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {
std::atomic<IVxRenderServices*> g_pServices{nullptr};
}

IVxRenderProvider::~IVxRenderProvider() = default;
IVxRenderServices::~IVxRenderServices() = default;

bool IVxRenderServices::RunColorCurvesPass(CVxComplexFrameBuffer*, CVxFrameBuffer*, const CVxShaderLookupTable*,
                                           const CVxShaderLookupTable*, const CVxShaderParamStorage*, CVxScriptParser*) {
    return false;
}

void SetRenderServices(IVxRenderServices* services) { g_pServices.store(services, std::memory_order_release); }
IVxRenderServices* GetRenderServices() { return g_pServices.load(std::memory_order_acquire); }

}  // namespace Tintora

VX_NAMESPACE_END
