#pragma once
// The final-mix and LUT kernels of the CPU device, and their row steps.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// row = in + (row - in) x p per component (alpha kept when p.w is 1),
// the colour through the row-mix kernels when p.x, p.y and p.z agree.
void VxFadeRow(f32* row, const f32* in, u32 count, const f32 p[4]);

// "ShadingMask"'s eight blends and "COMPOP_FADE".
void VxRegisterFinalKernels();
// The tetrahedral forms of "COMPOP_LUT3D" and "COMPOP_LUT1D3D".
void VxRegisterTetrahedralKernels();
// The device blur of one channel.
void VxInstallDeviceBlur();

}  // namespace Tintora

VX_NAMESPACE_END
