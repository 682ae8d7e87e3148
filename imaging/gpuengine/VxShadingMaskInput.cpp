/*
 * Produces the device memory plane that holds a layer's shading mask at the frame's size.
 * PrepareShadingMask walks from the operator to its grading layer for the mask, copies the
 * engine's device and sequence geometry into a target, and hands both to PrepareShadingMaskOn.
 * That function allocates the plane under a content key and rasterizes only when the memory does
 * not already hold that content. The result is the plane's address or 0, and used tells a layer
 * without a mask from one whose mask could not be made.
 */
#include "imaging/gpuengine/detail/VxShadingMaskInput.h"

#include <cmath>

#include "imaging/foundation/VxExport.h"
#include "imaging/gpuengine/detail/VxLookupTextures.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/device/GPUVideoFrameDeviceMemory.h"
#include "platform/strandbase/SbGPUAcceleration.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// Hashes the midpoint, roundness, feather and plane size, so a change in one of them gives another
// key. A null mask or one of another kind than 4 keeps the default Guid, since these fields alone
// do not describe its content.
moxcore::utility::Guid& MakeShadingMaskKey(moxcore::utility::Guid& out, const CVxShadingMask* mask, i32 width, i32 height) {
    out = moxcore::utility::Guid{};
    if (!mask || mask->GetKind() != 4) return out;
    moxcore::utility::HashValueMixerState state;
    moxcore::utility::UpdateHashState(state, "TintoraShadingMask", 18);
    moxcore::utility::UpdateHashState(state, &mask->m_dMidpoint, 8);
    moxcore::utility::UpdateHashState(state, &mask->m_dRoundness, 8);
    moxcore::utility::UpdateHashState(state, &mask->m_dFeather, 8);
    moxcore::utility::UpdateHashState(state, &width, 4);
    moxcore::utility::UpdateHashState(state, &height, 4);
    out = moxcore::utility::GetHashResult(state);
    return out;
}

u64 PrepareShadingMaskOn(const SShadingMaskTarget& target, IVxShadingMask* layerMask, std::shared_ptr<PN::CachedDeviceMemory> scratch,
                         const SB::VideoFrameRef& frame, bool& used) {
    // This exit leaves used as the caller set it.
    if (!SB::IsGPUAccelerationAvailable()) return 0;
    CVxShadingMask* mask = CVxShadingMask::poFromInterface(layerMask);
    if (!mask || mask->IsEmpty()) {
        used = false;
        return 0;
    }
    // Set before the checks below, so a 0 they return reads as a mask that is wanted but not
    // available.
    used = true;
    if (!frame || !scratch) return 0;
    const SB::FrameRect bounds = frame->GetBounds();
    if (bounds.width <= 0 || bounds.height <= 0) return 0;
    const i32 w = bounds.width, h = bounds.height;
    moxcore::utility::Guid key;
    MakeShadingMaskKey(key, mask, w, h);
    // The pixel count is rounded up to a multiple of 256, then taken as four bytes each: 100 x 100
    // is 10000 pixels, rounded to 10240, so 40960 bytes. Widening to u64 first keeps the product
    // from overflowing 32 bits.
    const u64 bytes = ((u64(w) * u64(h) + 255) & ~u64(255)) * 4;
    const bool held = scratch->Allocate(target.device, key, bytes, kLookupTextureFormat);
    const u64 address = GetGPUVideoFrameDeviceMemory(scratch.get());
    if (!address) return 0;
    if (held) return address;

    const bool parametric = mask->GetKind() == 4;
    f64 scale[2] = {1.0, 1.0}, offset[2] = {0.0, 0.0};
    // Only a non-parametric mask is fitted to the sequence; one with a near-zero side keeps the
    // identity and avoids the division. With a sequence 1920 wide, a mask 960 wide and offsetX 10,
    // the scale is 2 and the offset -20.
    if (!parametric && std::fabs(mask->m_dWidth) >= 1e-9 && std::fabs(mask->m_dHeight) >= 1e-9) {
        scale[0] = target.sequenceWidth / mask->m_dWidth;
        scale[1] = target.sequenceHeight / mask->m_dHeight;
        offset[0] = -scale[0] * target.offsetX;
        offset[1] = -scale[1] * target.offsetY;
    }
    if (mask->RasterizeOnDevice(target.device, scratch, u32(w), u32(h), scale, offset, parametric) < 0) {
        // The memory must not pass for the key's content at the next call.
        scratch->Allocate(target.device, moxcore::utility::Guid{}, bytes, kLookupTextureFormat);
        return 0;
    }
    return address;
}

u64 PrepareShadingMask(CVxKGCompositingEngine::COperator* op, CVxKGCompositingEngine::COperator::CLayer* layer,
                       std::shared_ptr<PN::CachedDeviceMemory> scratch, const SB::VideoFrameRef& frame, bool& used) {
    if (!SB::IsGPUAccelerationAvailable()) return 0;
    // A missing link gives a null mask instead of an early return, so PrepareShadingMaskOn still
    // decides used.
    CVxShaderParamStorage* gradingLayer = op && op->m_pGrading && layer ? op->m_pGrading->GetLayer(layer->m_uLayerIndex) : nullptr;
    IVxShadingMask* mask = gradingLayer ? gradingLayer->GetShadingMask() : nullptr;
    SShadingMaskTarget target;
    if (const CVxKGCompositingEngine* engine = op ? op->m_pEngine : nullptr) {
        target.device = engine->m_pDevice;
        target.sequenceWidth = engine->m_dSequenceWidth;
        target.sequenceHeight = engine->m_dSequenceHeight;
        target.offsetX = engine->m_dOffsetX;
        target.offsetY = engine->m_dOffsetY;
    }
    return PrepareShadingMaskOn(target, mask, std::move(scratch), frame, used);
}

}  // namespace Tintora

VX_NAMESPACE_END
