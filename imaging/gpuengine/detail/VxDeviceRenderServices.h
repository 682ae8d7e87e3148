#pragma once
// Hands the device engine to the render services (VxInstallDeviceEngine
// calls it).
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

void VxInstallDeviceRenderServices();

}  // namespace Tintora

VX_NAMESPACE_END
