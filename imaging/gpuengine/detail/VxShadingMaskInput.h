#pragma once
// A masked layer's shading mask rasterised on the device into the
// application's scratch memory: one f32 of coverage a pixel, w x h rows of
// w, the pixel count rounded up to 256. A parametric mask is keyed by its
// parameters and the frame size, so an unchanged one is found again in the
// scratch memory instead of being rasterised again.
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/moxcore/MoxUtility.h"
#include "platform/picton/PnGPUVideoFrame.h"
#include "platform/strandbase/SbVideoFrame.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

class CVxShadingMask;
class IVxShadingMask;

// The hash of "TintoraShadingMask", midpoint, roundness, feather, width
// and height for a parametric mask (kind 4); the null identifier, which
// no stored content matches, for any other mask or none. Returns out.
moxcore::utility::Guid& MakeShadingMaskKey(moxcore::utility::Guid& out, const CVxShadingMask* mask, i32 width, i32 height);

// What the mask input reads of the engine.
struct SShadingMaskTarget {
    KG::DeviceRef device;
    f64 sequenceWidth = 0.0;
    f64 sequenceHeight = 0.0;
    f64 offsetX = 0.0;
    f64 offsetY = 0.0;
};

// The device address of the layer mask's coverage in scratch, or 0. used
// is left alone when GPU acceleration is unavailable, cleared (with 0)
// for no mask or an empty one, and set otherwise: then 0 means the mask
// could not be rasterised and the application fails.
u64 PrepareShadingMaskOn(const SShadingMaskTarget& target, IVxShadingMask* layerMask, std::shared_ptr<PN::CachedDeviceMemory> scratch,
                         const SB::VideoFrameRef& frame, bool& used);

// The same for the mask of the operator's grading layer that layer
// renders, on the engine's render device and frame geometry.
u64 PrepareShadingMask(CVxKGCompositingEngine::COperator* op, CVxKGCompositingEngine::COperator::CLayer* layer,
                       std::shared_ptr<PN::CachedDeviceMemory> scratch, const SB::VideoFrameRef& frame, bool& used);

}  // namespace Tintora

VX_NAMESPACE_END
