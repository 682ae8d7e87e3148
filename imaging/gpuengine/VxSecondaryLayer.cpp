/*
 * Applies a colour correction limited by a key. A device kernel first turns the input frame into a
 * one-channel key in the scratch buffer, optionally blurred, and the caller's hand-over function
 * then runs the colour, sharpening and key-display steps with that buffer. The key must come first
 * because each later step is handed the same scratch memory. Those steps are chained through a
 * running image, which finally replaces the caller's output reference.
 */
#include <cmath>
#include <memory>
#include <string>

#include "imaging/foundation/VxExport.h"
#include "imaging/gpuengine/detail/VxDeviceParams.h"
#include "imaging/gpuengine/detail/VxDeviceUpload.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "imaging/gpuengine/detail/VxLayerRender.h"
#include "imaging/gpuengine/detail/VxTraceSite.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/masks/device/GPUVideoFrameDeviceMemory.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgGlobals.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/picton/PnGPUVideoFrame.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

// Both caches name the same kernel but different entry points. They are not interchangeable: the
// second takes a fourth uniform vector and the colour converter parameters.
CVxLayerKernelCache g_key("KvColorSecondaryKey", "ShaderKernel_KvColorSecondaryKey");
CVxLayerKernelCache g_keyAware("KvColorSecondaryKey", "ShaderKernel_KvColorSecondaryKey_CSAware");

const char* Bit(u32 flags, u32 bit) { return (flags >> bit) & 1 ? "1" : "0"; }

// Packs the four components of each named vector into consecutive floats, with 0.0 for a variable
// that is not set. With "strength" as the third name, its ".y" lands in block[2 * 4 + 1] =
// block[9]. The order of the names is therefore the layout the kernel receives.
template <u32 N>
void ReadBlock(const CVxScriptParser& v, const char* const (&names)[N], f32 (&block)[N * 4]) {
    static const char* const kSuffix[4] = {".x", ".y", ".z", ".w"};
    for (u32 u = 0; u < N; ++u)
        for (u32 c = 0; c < 4; ++c) block[u * 4 + c] = f32(v.GetVariableValue((std::string(names[u]) + kSuffix[c]).c_str(), 0.0));
}

// Builds the feature bits of the colour pass by comparing each control with its neutral value,
// which is 1.0 for tempTint and 0.0 for the wheels and contrast. Contrast 0.2 with HDR on and the
// rest neutral gives 8 + 2 = 10. Specular counts only while HDR is on.
u32 SecondaryColorFlags(const CVxScriptParser& v) {
    const bool hdr = bValueDiffers(v, "HDR", 0.0);
    u32 f = bVectorDiffers(v, "Shadows", 0.0) || bVectorDiffers(v, "Midtones", 0.0) || bVectorDiffers(v, "Highlights", 0.0) ||
                    (hdr && bVectorDiffers(v, "Specular", 0.0))
                ? 1u
                : 0;
    f |= hdr ? 1u << 1 : 0;
    f |= bVectorDiffers(v, "tempTint", 1.0) ? 1u << 2 : 0;
    f |= bValueDiffers(v, "Contrast", 0.0) ? 1u << 3 : 0;
    f |= SaturationAboveOne(v) ? 1u << 4 : 0;
    f |= SaturationBelowOne(v) ? 1u << 5 : 0;
    return f;
}

// Writes the key of inputFrame into the key buffer and blurs it.
bool RenderKey(const SLayerInputs& layer, const SB::VideoFrameRef& outputFrame, const SB::VideoFrameRef& inputFrame, u64 keyBuffer) {
    const KG::DeviceRef& device = layer.device;
    const CVxScriptParser& v = *layer.variables;
    const SB::FrameRect r = inputFrame->GetBounds();
    const KernelDims block = KernelBlockSize(*device);
    const KernelDims grid = KernelGridSize(block, r.width, r.height);
    // Bit 0 asks for denoising and bit 1 for HDR, so both together give 3. These bits are separate
    // from the flags of the colour pass.
    const u32 keyFlags = (v.GetVariableValue("Denoise", 0.0) > kParamEpsilon ? 1u : 0) | (bValueDiffers(v, "HDR", 0.0) ? 2u : 0);

    auto* memory = SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(inputFrame);
    auto* pixels = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(inputFrame);
    if (!memory || !pixels) return false;
    KG::TextureRef input;
    // Point filtering hands the kernel unblended pixels, and clamping repeats the edge pixel for
    // reads outside the frame.
    if (!bVxLoadAndBindKGTexture(input, device, "KvColorSecondaryKey", "texture0_RECT",
                                 reinterpret_cast<const void*>(memory->GetDeviceAddress()), pixels->GetRowBytes(), u32(r.width),
                                 u32(r.height), 0, cuda::CU_TR_ADDRESS_MODE_CLAMP, cuda::CU_TR_FILTER_MODE_POINT,
                                 inputFrame->GetPixelFormat(), false))
        return false;
    SBoundTable table;
    try {
        if (!BindLayerLookupTable(device, layer.companion, FindLayerLookupTable(layer.tables.data(), u32(layer.tables.size()), 2),
                                  "texture2_2D", "KvColorSecondaryKey", false, table))
            return false;
    } catch (...) {
        return false;
    }
    // The size and format passed to the kernel come from the output when there is one, while the
    // launch grid and the blur use the input's size.
    const SB::VideoFrameRef& sized = outputFrame ? outputFrame : inputFrame;
    const moxmediatypes::PixelFormat format = sized->GetPixelFormat();
    const SB::FrameRect o = sized->GetBounds();

    i32 result = kNotLaunched;
    if (layer.colourSpaceAware) {
        static const char* const kNames[4] = {"invert", "maxDiff5", "strength", "oneInLinearSpace"};
        f32 uniforms[16];
        ReadBlock(v, kNames, uniforms);
        static CVxTraceSite invalid("QUORAN", 7), invoked("QUORAN", 8);
        // Checked before any upload, since this kernel variant cannot run without valid converter
        // parameters.
        if (!layer.colorParams || layer.colorParams->status == KG::ColorConvertParams::kStatusInvalid) {
            if (invalid.Enabled()) invalid.Trace("Invalid color converter parameters\r\n");
            return false;
        }
        if (invoked.Enabled()) invoked.Trace("KvColorSecondaryKey kernel invoked\r\n");
        // The argument record stores plain addresses, so the owners of both uploads have to stay
        // in scope at least until LaunchKernel returns.
        std::shared_ptr<void> colour;
        if (UploadColorParams("KvColorSecondaryKey", device, layer.colorParamsId, layer.colorParams, colour) < 0) return false;
        // The count is in vectors of four floats and has to match the name list: 4 here for 16
        // floats, 3 in the other branch for 12.
        std::shared_ptr<void> buffer = UploadShaderParameters(device, uniforms, 4);
        if (!buffer) return false;
        KG::KernelHandle kernel = g_keyAware.Get(device);
        if (!kernel) return false;
        const KernelArgs<ColorSecondaryKeyArgs> record(table.texture, keyBuffer, reinterpret_cast<u64>(buffer.get()),
                                                       reinterpret_cast<u64>(colour.get()), input, format, u32(o.width), u32(o.height),
                                                       keyFlags);
        result = LaunchKernel(device, kernel, ColorSecondaryKeyArgs{}, grid, block, record);
    } else {
        static const char* const kNames[3] = {"invert", "maxDiff5", "strength"};
        f32 uniforms[12];
        ReadBlock(v, kNames, uniforms);
        std::shared_ptr<void> buffer = UploadShaderParameters(device, uniforms, 3);
        if (!buffer) return false;
        KG::KernelHandle kernel = g_key.Get(device);
        if (!kernel) return false;
        const KernelArgs<SecondaryKeyArgs> record(table.texture, keyBuffer, reinterpret_cast<u64>(buffer.get()), input, format,
                                                  u32(o.width), u32(o.height), keyFlags);
        result = LaunchKernel(device, kernel, SecondaryKeyArgs{}, grid, block, record);
    }
    if (Failed(result)) return false;

    const f32 blur = f32(v.GetVariableValue("Blur", 0.0));
    // A blur of 0.01 or less, or one that is not finite, leaves the key as the kernel wrote it and
    // is no error.
    if (std::isfinite(blur) && blur > 0.01f) {
        f32 pixel = f32(v.GetVariableValue("__PixelSize", 1.0));
        // A pixel size that cannot divide counts as one pixel.
        if (!std::isfinite(pixel) || !(pixel > 0.0f)) pixel = 1.0f;
        // The radius is scaled to the current pixel size: Blur 4 with a pixel size of 2 gives 2. A
        // very small pixel size can push the quotient to infinity, hence the check that follows.
        const f32 amount = blur / pixel;
        if (!std::isfinite(amount)) return false;
        // Source and destination are the same buffer. Its rows are tightly packed floats, so a
        // width of 1920 gives a pitch of 7680 bytes.
        if (KG::SingleChannelBlur(device, keyBuffer, keyBuffer, u32(r.width), u32(r.height), 4 * u32(r.width), amount) < 0) return false;
    }
    return true;
}

}  // namespace

// Checks its inputs, renders the key and then chains the visible steps. A false result can come
// from one failed step while later steps still ran, so outputFrame may have been replaced even
// then.
bool RenderSecondaryLayer(const SLayerInputs& layer, SB::VideoFrameRef& outputFrame, SB::VideoFrameRef& inputFrame,
                          const std::shared_ptr<PN::CachedDeviceMemory>& scratch, const FnHandOver& handOver) {
    if (!layer.device || !layer.variables || !inputFrame || !layer.passNames || !layer.passCount) return false;
    const SB::FrameRect r = inputFrame->GetBounds();
    if (r.width <= 0 || r.height <= 0) return false;
    u64 keyBuffer = 0;
    try {
        keyBuffer = GetGPUVideoFrameDeviceMemory(scratch.get());
    } catch (...) {
        return false;
    }
    // The key kernel writes one value a pixel: a buffer that cannot hold
    // them is refused before anything runs.
    if (!keyBuffer || !layer.device->IsAllocated(KG::DeviceAddress(keyBuffer), 4ull * u64(r.width) * u64(r.height))) return false;
    if (!RenderKey(layer, outputFrame, inputFrame, keyBuffer)) return false;

    CVxScriptParser& v = *layer.variables;
    const u32 colour = SecondaryColorFlags(v);
    static CVxTraceSite trace("QUORAN", 10);
    if (trace.Enabled()) {
        trace.Trace(std::string("SecondaryLayer bWheels") + Bit(colour, 0) + ", bTempTint " + Bit(colour, 2) + ", bContrast " +
                    Bit(colour, 3) + "\r\n");
        trace.Trace(std::string("bSaturationPlus ") + Bit(colour, 4) + ", bSaturationMinus " + Bit(colour, 5) + "\r\n");
    }
    const f64 sharpness = v.GetVariableValue("Sharpness", 0.0);
    // The first pass name belongs to the colour step and the rest to sharpening, so one name alone
    // means no sharpening. Negative amounts count as well, judged by their size.
    const bool sharpen = std::fabs(sharpness) >= 0.01 && layer.passCount > 1;
    const i32 mode = ShowKeyMode(v.GetVariableValue("ShowKey", 0.0));
    // The image steps get mask mode 1 in a normal render and 0 when the key is shown, where the
    // fill at the end takes mask mode 2 instead.
    const u32 maskMode = mode == 0 ? 1 : 0;

    // The running image starts as the caller's input, which is never
    // written; each step writes the caller's output or, once that holds the
    // running image, a frame the dispatcher makes.
    SB::VideoFrameRef running = inputFrame;
    bool written = false;
    bool result = true;
    // Hands over local copies of the references, so the dispatcher can replace the target without
    // touching the caller's. Only a successful step moves the running image on; after a failure
    // the next step reads the last good image, and the overall result stays false.
    auto step = [&](SHandOver& h) {
        SB::VideoFrameRef target = written ? running : outputFrame;
        SB::VideoFrameRef source = running;
        h.output = &target;
        h.input = &source;
        h.scratch = scratch;
        const bool ok = handOver(h);
        if (ok) {
            running = target;
            written = true;
        }
        result = result && ok;
    };

    // Declared outside the branch because the hand-over keeps a pointer to its texture, which has
    // to be alive while the step runs.
    SBoundTable table;
    if (mode < 3) {
        // The mask covers bits 0, 2, 3, 4 and 5 and leaves out the HDR bit. HDR alone gives 2 &
        // 0x3D = 0 and runs no colour pass, while contrast with HDR gives 10 & 0x3D = 8 and does.
        if (colour & 0x3D) {
            try {
                if (!BindLayerLookupTable(layer.device, layer.companion,
                                          FindLayerLookupTable(layer.tables.data(), u32(layer.tables.size()), 3), "texture3_2D",
                                          "KvColorSecondaryLayer", false, table))
                    return false;
            } catch (...) {
                return false;
            }
            SHandOver h;
            h.passNames = layer.passNames;
            h.passCount = 1;
            h.variables = &v;
            h.opacity = layer.opacity;
            h.alphaMode = layer.alphaMode;
            h.maskMode = maskMode;
            h.featureFlags = colour;
            h.extraTexture1 = &table.texture;
            step(h);
        }
        if (sharpen) {
            SHandOver h;
            h.passNames = layer.passNames + 1;
            h.passCount = layer.passCount - 1;
            h.variables = &v;
            h.opacity = layer.opacity;
            h.alphaMode = layer.alphaMode;
            h.maskMode = maskMode;
            h.featureFlags = (bVectorDiffers(v, "GammaPre", 0.0) ? 1u : 0) | (bVectorDiffers(v, "GammaPost", 0.0) ? 2u : 0);
            step(h);
        }
    }
    if (mode != 0) {
        // The fills use their own variables, so the layer's set is not altered by the key display.
        CVxScriptParser fill;
        const CVxString solid("SolidFill");
        auto colourOf = [&fill](f64 value) {
            fill.SetVariable("FillColor.x", nullptr, value);
            fill.SetVariable("FillColor.y", nullptr, value);
            fill.SetVariable("FillColor.z", nullptr, value);
        };
        auto fillStep = [&](u32 fillMask) {
            SHandOver h;
            h.passNames = &solid;
            h.passCount = 1;
            h.variables = &fill;
            h.opacity = layer.opacity;
            h.alphaMode = layer.alphaMode;
            h.maskMode = fillMask;
            step(h);
        };
        fill.SetVariable("FillColor.w", nullptr, 1.0);
        // Mode 3 skipped the image steps above, so it lays down white first and then black with
        // mask mode 2. Modes 1 and 2 put a single fill over the processed image, 0.456 grey for
        // mode 1 and black for mode 2.
        if (mode == 3) {
            colourOf(1.0);
            fillStep(0);
        }
        colourOf(mode == 1 ? 0.456 : 0.0);
        fillStep(2);
    }

    if (written) {
        // The last step may have landed in a frame the dispatcher made, so the caller's reference
        // is pointed at whichever frame holds the result.
        outputFrame = running;
    } else if (outputFrame && !SameFrame(outputFrame, inputFrame)) {
        // Nothing ran: the caller reads its output, so it gets the image.
        if (PN::GPUFrameManipulators::CopyFrame(inputFrame, layer.frameColorSpace, outputFrame, layer.frameColorSpace) < 0) return false;
    }
    return result;
}

}  // namespace Tintora

VX_NAMESPACE_END
