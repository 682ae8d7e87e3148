// Every kernel of the CPU device, registered by VxInstallDeviceEngine().
// Kernel families add their registration to the list below.
#include <mutex>

#include "imaging/foundation/VxExport.h"
#include "imaging/gpuengine/cpudevice/detail/VxDeviceKernels.h"
#include "imaging/gpuengine/cpudevice/detail/VxDevicePassRows.h"
#include "imaging/gpuengine/cpudevice/detail/VxFinalKernels.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

const char* const kKeyUniforms[] = {"invert", "maxDiff5", "strength", "oneInLinearSpace"};
// Key flags: bit 0 Denoise, bit 1 HDR, the key pass's first two switches.
const SVxSwitchBit kKeyBits[] = {{0, 0}, {1, 1}};

const SVxDeviceKernelRow kKeyRows[] = {
    {"KvColorSecondaryKey", "ShaderKernel_KvColorSecondaryKey", "KvColor.SecondaryKey", EVxDeviceRecord::SecondaryKey, kKeyUniforms, 3,
     kKeyBits, 2},
    {"KvColorSecondaryKey", "ShaderKernel_KvColorSecondaryKey_CSAware", "KvColor.SecondaryKey", EVxDeviceRecord::ColorSecondaryKey,
     kKeyUniforms, 4, kKeyBits, 2},
};

void RegisterKeyKernels() {
    for (const SVxDeviceKernelRow& r : kKeyRows) VxRegisterDeviceKernel(r);
}

// The list: one call per family.
void (*const kFamilies[])() = {
    &VxRegisterPassRows,
    &VxRegisterFinalKernels,
    &VxRegisterTetrahedralKernels,
    &RegisterKeyKernels,
    &VxInstallDeviceBlur,
};

}  // namespace

void VxInstallDeviceKernels() {
    static std::mutex m;
    std::lock_guard<std::mutex> lk(m);
    for (auto* f : kFamilies) f();
}

}  // namespace Tintora

VX_NAMESPACE_END
