#include "imaging/gpuengine/cpudevice/detail/VxDevicePassRows.h"

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

const char* const kGain[] = {"gain"};

const SVxDeviceKernelRow kRows[] = {
    {"Gain", "ShaderKernel_Gain", "Gain", EVxDeviceRecord::Texture, kGain, 1},
};

}  // namespace

const SVxDeviceKernelRow* VxDevicePassRows(u32* count) {
    if (count) *count = u32(sizeof kRows / sizeof kRows[0]);
    return kRows;
}

void VxRegisterPassRows() {
    u32 n = 0;
    const SVxDeviceKernelRow* rows = VxDevicePassRows(&n);
    for (u32 i = 0; i < n; ++i) VxRegisterDeviceKernel(rows[i]);
}

}  // namespace Tintora

VX_NAMESPACE_END
