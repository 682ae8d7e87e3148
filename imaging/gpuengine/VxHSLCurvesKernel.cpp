/*
 * Runs the colour curves kernel on a GPU frame and reports success as a bool.
 * InvokeHSLCurvesKernel binds two curve tables, picks a target frame, describes both frames as
 * kernel images, uploads two uniform vectors read from the script variables and launches one of
 * two kernels, chosen by colourSpaceAware. The aware path also uploads colour conversion
 * parameters. Kernel handles come from two static caches that keep one handle per device slot and
 * reload it when the context changes.
 */
#include <exception>
#include <memory>
#include <string>

#include "imaging/foundation/VxExport.h"
#include "imaging/gpuengine/detail/VxDeviceParams.h"
#include "imaging/gpuengine/detail/VxDeviceUpload.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "imaging/gpuengine/detail/VxLayerRender.h"
#include "imaging/gpuengine/detail/VxTraceSite.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/markup/VxHSL.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/moxcore/MoxLogging.h"
#include "platform/picton/PnGPUVideoFrame.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

KG::KernelHandle CVxLayerKernelCache::Get(const KG::DeviceRef& device) {
    if (!device) return nullptr;
    const u32 slot = DeviceSlot(*device);
    if (slot >= kDeviceSlots) return nullptr;
    std::lock_guard<std::mutex> lk(m_Mutex);
    SEntry& e = m_Entries[slot];
    const u64 context = device->GetContextID();
    // The loaded flag, not the handle, marks a filled entry, so a null result from LoadKernel is
    // kept too and is not retried until the context changes.
    if (!e.loaded || e.context != context) {
        e.kernel = KG::LoadKernel(device, m_pModule, m_pEntry);
        e.context = context;
        e.loaded = true;
    }
    return e.kernel;
}

namespace {

CVxLayerKernelCache g_curves("ColorCurves", "ShaderKernel_ColorCurves");
CVxLayerKernelCache g_curvesAware("ColorCurves", "ShaderKernel_ColorCurves_CSAware");

// The frame's device pointer, row bytes and pixel format as a kernel image.
bool ImageOf(const SB::VideoFrameRef& frame, u32 access, DeviceImageArg& image) {
    auto* memory = SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(frame);
    auto* pixels = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(frame);
    if (!memory || !pixels) return false;
    const moxmediatypes::PixelFormat format = frame->GetPixelFormat();
    const u32 bpp = PixelFormatBytesPerPixel(format);
    // Zero has to stop here because bpp is the divisor of the pitch below.
    if (!bpp) return false;
    const SB::FrameRect b = frame->GetBounds();
    if (b.width <= 0 || b.height <= 0) return false;
    // The pitch is in pixels, not bytes: 7680 row bytes at 16 bytes per pixel give 480. Both
    // operands are cast to i32 to keep the division signed; with an unsigned divisor, negative row
    // bytes would turn into a huge quotient.
    image =
        DeviceImageArg(memory->GetDeviceAddress(), u32(b.width), u32(b.height), u32(i32(pixels->GetRowBytes()) / i32(bpp)), format, access);
    return true;
}

// Fills two four-component vectors in order: names[1] with .z lands in block[1 * 4 + 2], element
// 6. The array references fix the sizes, so a shorter block does not compile.
void ReadBlock(const CVxScriptParser& v, const char* const (&names)[2], f32 (&block)[8]) {
    static const char* const kSuffix[4] = {".x", ".y", ".z", ".w"};
    for (u32 u = 0; u < 2; ++u)
        for (u32 c = 0; c < 4; ++c) block[u * 4 + c] = f32(v.GetVariableValue((std::string(names[u]) + kSuffix[c]).c_str(), 0.0));
}

}  // namespace

bool InvokeHSLCurvesKernel(SB::VideoFrameRef& outputFrame, SB::VideoFrameRef& inputFrame, const CVxShaderLookupTable* curveTableA,
                           const CVxShaderLookupTable* curveTableB, const CVxShaderParamStorage* storedParams, CVxScriptParser* variables,
                           KG::DeviceRef device, bool, std::shared_ptr<KG::ColorConvertParams> colourConvertParams,
                           const moxcore::utility::Guid* colourConvertParamsId, bool colourSpaceAware) {
    if (!curveTableA || !curveTableB || !storedParams || !variables || !device || !inputFrame) return false;
    // Table A is laid out transposed on Intel OpenCL devices; its copy is
    // made transposed too, so the kernel reads what was declared.
    const bool intel = IsIntelOpenCLDevice(device);
    SBoundTable a, b;
    try {
        if (!BindLayerLookupTable(device, nullptr, curveTableA, "texture2_2D", "ColorCurves", intel, a) ||
            !BindLayerLookupTable(device, nullptr, curveTableB, "texture3_2D", "ColorCurves", false, b))
            return false;
    } catch (...) {
        moxcore::logging::LogException(std::current_exception(), "VxKGCompositingEngine", __LINE__, "Tintora::InvokeHSLCurvesKernel");
        return false;
    }

    SB::VideoFrameRef target;
    // The kernel is not run in place: when the output is empty or is the input itself, a new frame
    // of the input's size and format becomes the target.
    if (outputFrame && !SameFrame(outputFrame, inputFrame)) {
        target = outputFrame;
    } else {
        const SB::FrameRect r = inputFrame->GetBounds();
        if (PN::CreateGPUVideoFrame(device, r.width, r.height, inputFrame->GetPixelFormat(), target) < 0 || !target) return false;
    }
    const SB::FrameRect r = inputFrame->GetBounds();
    const KernelDims block = KernelBlockSize(*device);
    const KernelDims grid = KernelGridSize(block, r.width, r.height);
    DeviceImageArg source, destination;
    if (!ImageOf(inputFrame, 1, source) || !ImageOf(target, 2, destination)) return false;
    const u32 flags = u32(CVxHSL::GetActiveCurveMask(storedParams));
    const moxmediatypes::PixelFormat format = target->GetPixelFormat();

    // If the kernel handle is null nothing is launched, and the Failed check at the end sees this
    // starting value.
    i32 result = kNotLaunched;
    f32 uniforms[8];
    if (colourSpaceAware) {
        static CVxTraceSite invoked("QUORAN", 8), invalid("QUORAN", 7);
        if (invoked.Enabled()) invoked.Trace("ColorCurves kernel invoked\r\n");
        static const char* const kNames[2] = {"lumaCoeff", "rangeScaleOffset"};
        ReadBlock(*variables, kNames, uniforms);
        if (!colourConvertParams || colourConvertParams->status == KG::ColorConvertParams::kStatusInvalid) {
            if (invalid.Enabled()) invalid.Trace("InvokeHSLCurvesKernel:: Invalid color converter parameters\r\n");
            return false;
        }
        std::shared_ptr<void> colour;
        if (UploadColorParams("ColorCurves", device, colourConvertParamsId ? *colourConvertParamsId : moxcore::utility::Guid(),
                              colourConvertParams, colour) < 0)
            return false;
        // Count 2 means two four-float vectors, all 8 floats of uniforms, or 32 bytes.
        std::shared_ptr<void> buffer = UploadShaderParameters(device, uniforms, 2);
        if (!buffer) return false;
        if (KG::KernelHandle kernel = g_curvesAware.Get(device)) {
            // The record carries raw addresses that own nothing, so colour and buffer must stay
            // alive until LaunchKernel has returned.
            const KernelArgs<ColorCurvesArgs> record(destination, source, a.texture, b.texture, reinterpret_cast<u64>(colour.get()),
                                                     reinterpret_cast<u64>(buffer.get()), destination.pitch, format, destination.width,
                                                     destination.height, flags);
            result = LaunchKernel(device, kernel, ColorCurvesArgs{}, grid, block, record);
        }
    } else {
        // Same layout as the aware block, but the first vector comes from luminance instead of
        // lumaCoeff, and the record has no colour address.
        static const char* const kNames[2] = {"luminance", "rangeScaleOffset"};
        ReadBlock(*variables, kNames, uniforms);
        std::shared_ptr<void> buffer = UploadShaderParameters(device, uniforms, 2);
        if (!buffer) return false;
        if (KG::KernelHandle kernel = g_curves.Get(device)) {
            const KernelArgs<CurvesArgs> record(destination, source, a.texture, b.texture, reinterpret_cast<u64>(buffer.get()),
                                                destination.pitch, format, destination.width, destination.height, flags);
            result = LaunchKernel(device, kernel, CurvesArgs{}, grid, block, record);
        }
    }
    if (Failed(result)) return false;
    // A new target is handed over only now, so every failure return leaves the caller's handle as
    // it was. When the target is already outputFrame there is nothing to assign.
    if (!SameFrame(outputFrame, target)) outputFrame = target;
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END
