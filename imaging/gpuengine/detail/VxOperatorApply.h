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

// A frame of the render device shaped like source from the engine's frame
// pool: one that only the pool holds, else a new one the pool keeps. Its
// pixels are whatever the last user left; made tells whether it is new.
// Null on failure.
SB::VideoFrameRef PooledFrameLike(CVxKGCompositingEngine& engine, const SB::VideoFrameRef& source, bool* made = nullptr);

}  // namespace Tintora

VX_NAMESPACE_END
