#pragma once
// Settings operator application reads.
#include <memory>

#include "imaging/foundation/VxTypes.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// The LUT interpolation the engine reads from the colour-management
// settings: bit 0 of their flags asks for tetrahedral interpolation.
inline constexpr u32 kTetrahedralLUTFlag = 1;

}  // namespace Tintora

VX_NAMESPACE_END
