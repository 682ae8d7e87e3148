#include <cmath>
#include <utility>

#include "imaging/foundation/VxExport.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/gpuengine/detail/VxDevicePassTable.h"
#include "imaging/gpuengine/detail/VxOperatorApply.h"
#include "imaging/gpuengine/detail/VxPassLaunch.h"
#include "imaging/masks/device/GPUVideoFrameDeviceMemory.h"
#include "platform/picton/PnGPUVideoFrame.h"

VX_NAMESPACE_BEGIN

namespace Tintora {
namespace {

bool SameShape(const SFrameView& a, const SFrameView& b) {
    return a.width == b.width && a.height == b.height && a.format.code == b.format.code && a.format.properties == b.format.properties;
}

// A temporary frame of the input's format and size from the engine's pool,
// so a warm frame neither allocates nor clears one. Every pass writes its
// whole target before a later pass or the caller reads it.
bool MakeFrame(CVxKGCompositingEngine& engine, const SB::VideoFrameRef& like, SB::VideoFrameRef& frame) {
    frame = PooledFrameLike(engine, like);
    return frame != nullptr;
}

u64 MaskMemory(const std::shared_ptr<PN::CachedDeviceMemory>& scratch) {
    if (!scratch) return 0;
    try {
        return GetGPUVideoFrameDeviceMemory(scratch.get());
    } catch (...) {
        // A holder that answers with a null interface holds no mask.
        return 0;
    }
}

}  // namespace

bool CVxKGCompositingEngine::bInvokeKernels(SB::VideoFrameRef& outputFrame, SB::VideoFrameRef& inputFrame, const CVxString* passNames,
                                            u32 passCount, CVxScriptParser* variables, f32 opacity,
                                            std::shared_ptr<PN::CachedDeviceMemory> scratchMemory, u32 alphaMode, u32 maskMode,
                                            u32 featureFlags, const KG::TextureRef* extraTexture1, const KG::TextureRef* extraTexture2) {
    const KG::DeviceRef device = m_pDevice;
    if (!device || (passCount && !passNames)) return false;
    SPassContext c;
    c.engine = this;
    c.device = device;
    c.variables = variables;
    c.featureFlags = featureFlags;
    c.extraTexture1 = extraTexture1;
    c.extraTexture2 = extraTexture2;
    // The grid comes from the input, so every frame written must match it,
    // and every image pitch needs a byte size.
    if (!ViewFrame(inputFrame, c.input) || !c.input.bytesPerPixel) return false;
    const bool distinct = outputFrame.get() != inputFrame.get();
    SFrameView output;
    if (distinct && (!ViewFrame(outputFrame, output) || !SameShape(output, c.input))) return false;

    if (passCount == 0) {
        // Nothing ran: a distinct output still gets the input's pixels.
        return !distinct || PN::GPUFrameManipulators::CopyFrame(inputFrame, m_FrameColorSpace, outputFrame, m_FrameColorSpace) >= 0;
    }

    SB::VideoFrameRef frames[2];
    if (distinct)
        frames[0] = outputFrame;
    else if (!MakeFrame(*this, inputFrame, frames[0]))
        return false;
    // Single precision, as the kernels see the opacity.
    const bool finalPass = std::fabs(opacity - 1.0f) > 0.001f || maskMode != 0 || alphaMode != 0;
    if (passCount + (finalPass ? 1u : 0u) > 1u && !MakeFrame(*this, inputFrame, frames[1])) return false;
    c.block = KernelBlockSize(*device);
    c.grid = KernelGridSize(c.block, c.input.width, c.input.height);
    c.colorSpaceAware = m_bColorSpaceAware;

    for (u32 i = 0; i < passCount; ++i) {
        if (i > 0) std::swap(frames[0], frames[1]);
        const CVxString& name = passNames[i];
        c.source = c.input;
        if (i > 0 && !ViewFrame(frames[1], c.source)) return false;
        c.sourceTexture.reset();
        const u32 key = NameKey(std::string_view(name.GetText(), name.GetLength()));
        if (!IsImageArgPass(key)) {
            // Bound under the name as the list spells it.
            const std::string module = PassModuleName(std::string_view(name.GetText(), name.GetLength()));
            if (!BindFrameTexture(device, module.c_str(), "texture0_RECT", c.source, c.sourceTexture)) return false;
        }
        if (!ViewFrame(frames[0], c.target) || !c.target.bytesPerPixel) return false;
        const SDevicePass* pass = FindDevicePass(key);
        if (!pass || !RunDevicePass(*pass, c)) return false;
        c.sourceTexture.reset();
    }

    if (finalPass) {
        std::swap(frames[0], frames[1]);
        if (!ViewFrame(frames[1], c.source) || !ViewFrame(frames[0], c.target) || !c.target.bytesPerPixel) return false;
        if (!RunFinalPass(c, opacity, MaskMemory(scratchMemory), alphaMode, maskMode)) return false;
    }
    if (outputFrame.get() != frames[0].get()) outputFrame = frames[0];
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END
