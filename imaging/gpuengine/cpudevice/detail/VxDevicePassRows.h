#pragma once
// The kernel rows of the device pass table on the CPU device.
#include "imaging/foundation/VxExport.h"
#include "imaging/gpuengine/cpudevice/detail/VxDeviceKernels.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// The rows, one kernel each (plain and colour-space-aware forms apart).
const SVxDeviceKernelRow* VxDevicePassRows(u32* count);
void VxRegisterPassRows();

}  // namespace Tintora

VX_NAMESPACE_END
