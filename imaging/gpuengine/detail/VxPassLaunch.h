#pragma once
// One pass of the dispatcher: its uniform block, upload, cached kernel,
// record and launch; and the final blend or fade of a layer.
#include <memory>
#include <string>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/gpuengine/detail/VxDeviceParams.h"
#include "imaging/gpuengine/detail/VxDevicePassTable.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgTexture.h"
#include "platform/mediatypes/MoxMediaTypes.h"
#include "platform/strandbase/SbVideoFrame.h"

VX_NAMESPACE_BEGIN

class CVxScriptParser;

namespace Tintora {

// What the dispatcher reads of a device frame.
struct SFrameView {
    u64 pointer = 0;
    u32 rowBytes = 0;
    i32 width = 0, height = 0;
    moxmediatypes::PixelFormat format{};
    u32 bytesPerPixel = 0;
    // Row pitch in pixels (0 without a byte size).
    u32 PitchPixels() const { return bytesPerPixel ? rowBytes / bytesPerPixel : 0; }
};
// False when the frame is empty or offers no device pointer or pitch.
bool ViewFrame(const SB::VideoFrameRef& frame, SFrameView& view);

// Binds a frame as a named texture of a module (clamp, point).
bool BindFrameTexture(const KG::DeviceRef& device, const char* module, const char* textureName, const SFrameView& frame,
                      KG::TextureRef& texture);

// The state of one dispatcher call that its passes read.
struct SPassContext {
    CVxKGCompositingEngine* engine = nullptr;
    KG::DeviceRef device;
    CVxScriptParser* variables = nullptr;
    bool colorSpaceAware = false;
    KernelDims grid, block;
    u32 featureFlags = 0;
    const KG::TextureRef* extraTexture1 = nullptr;
    const KG::TextureRef* extraTexture2 = nullptr;
    SFrameView input;   // the layer's input frame
    SFrameView source;  // what this pass reads
    SFrameView target;  // what this pass writes
    // "texture0_RECT" of this pass (empty for the image passes).
    KG::TextureRef sourceTexture;
};

// Runs one pass whose source texture (if any) is bound; false on any
// failure, with nothing of the pass left held.
bool RunDevicePass(const SDevicePass& pass, SPassContext& context);

// The final pass into context.target of the layer result context.source:
// a blend when (mask and maskMode) or alphaMode, else the fade.
bool RunFinalPass(SPassContext& context, f32 opacity, u64 maskMemory, u32 alphaMode, u32 maskMode);

// The final-pass kernel the modes choose: an index of FinalPassKernels().
u32 FinalKernelIndex(bool mask, u32 alphaMode, u32 maskMode);

}  // namespace Tintora

VX_NAMESPACE_END
