/*
 * Connects the host GPU library to this engine by installing the band runner, the device kernels,
 * the HSL curves kernel and the render services in one call, made once from a static initialiser.
 */
#include "imaging/gpuengine/VxDeviceEngine.h"

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/gpuengine/cpudevice/detail/VxDeviceKernels.h"
#include "imaging/gpuengine/detail/VxDeviceRenderServices.h"
#include "imaging/gpuengine/detail/VxLayerRender.h"
#include "imaging/grading/document/VxRenderServices.h"
#include "platform/kestrel/KgKernel.h"

VX_NAMESPACE_BEGIN

namespace {

constexpr u64 kMinBandItems = 16384;

bool RunDeviceBands(u32 rows, u64 pixelsPerRow, void* context, KG::BandFunction band) {
    const u64 perRow = pixelsPerRow ? pixelsPerRow : 1;
    // Rounds up so that a band reaches the minimum: rows of 1920 pixels need 9, or 17280 items.
    // The next line caps this at the row count.
    const u64 minRows = (kMinBandItems + perRow - 1) / perRow;
    const auto plan = CVxRowBands::PlanFrame(rows, 0, u32(minRows < rows ? minRows : (rows ? rows : 1)));
    return CVxRowBands::RunBands(plan, [&](u32 begin, u32 end, u32) { band(context, begin, end); });
}

// The shared library installs the hooks when it loads.
const bool g_bInstalled = (VxInstallDeviceEngine(), true);

}  // namespace

void VxInstallDeviceEngine() {
    KG::SetBandRunner(&RunDeviceBands);
    Tintora::VxInstallDeviceKernels();
    Tintora::SetDeviceHSLCurvesKernel(&Tintora::InvokeHSLCurvesKernel);
    Tintora::VxInstallDeviceRenderServices();
}

VX_NAMESPACE_END
