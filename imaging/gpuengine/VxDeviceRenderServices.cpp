// The device side of the render services: the grading document's device
// engines are made, rendered and deleted here.
#include "imaging/gpuengine/detail/VxDeviceRenderServices.h"
#include "imaging/cpuengine/detail/VxDeviceEngineHooks.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/markup/VxCompDataProvider.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

CVxKGCompositingEngine* CreateEngine(const SVxColorManagementSettings& settings) { return new CVxKGCompositingEngine(settings); }

void DestroyEngine(CVxKGCompositingEngine* engine) { delete engine; }

bool RenderEngine(CVxKGCompositingEngine* engine, CVxString& program, IVxRenderProvider* provider, void* hostFrame, u32 flags, f64 time,
                  u32 version) {
    if (!engine || !hostFrame) return false;
    // The document's provider is the stock one; another kind has nothing
    // the engine can read.
    auto* data = dynamic_cast<IVxCompDataProvider*>(provider);
    if (provider && !data) return false;
    return engine->bRender(program, data, static_cast<SB::VideoFrameRef*>(hostFrame), i32(flags), time, version);
}

const SVxDeviceEngineHooks g_Hooks{&CreateEngine, &DestroyEngine, &RenderEngine};

}  // namespace

void VxInstallDeviceRenderServices() { VxSetDeviceEngineHooks(&g_Hooks); }

}  // namespace Tintora

VX_NAMESPACE_END
