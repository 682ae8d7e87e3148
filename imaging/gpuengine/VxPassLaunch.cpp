/*
 * Turns one pass of a grading layer into a kernel launch on the device. ViewFrame and
 * BindFrameTexture prepare frames, RunDevicePass picks a runner by the family of the pass, and
 * RunFinalPass merges the result with the layer's input. The runners share one SPassContext, whose
 * source, target and, for texture passes, source texture must be set before the call. A runner
 * typically gathers script variables into a uniform block, uploads it, fetches the kernel from its
 * cache and launches it with an argument record. Colour-space-aware variants also need usable
 * colour-convert parameters copied to the device first. Failures come back as false, so the caller
 * can stop the chain.
 */
#include "imaging/gpuengine/detail/VxPassLaunch.h"

#include <chrono>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/gpuengine/detail/VxDeviceUpload.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "imaging/gpuengine/detail/VxTraceSite.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/moxcore/MoxLogging.h"
#include "platform/moxcore/MoxThreads.h"
#include "platform/picton/PnVideoFrame.h"

VX_NAMESPACE_BEGIN

namespace Tintora {
namespace {

// The largest uniform list of the table has 13 entries.
constexpr u32 kMaxUniforms = 16;

// Like the two sites below, this one is built on the first call and then shared; C++ makes that
// first construction of a local static thread-safe.
CVxTraceSite& InvokedTrace() {
    static CVxTraceSite site("QUORAN", 8);
    return site;
}
CVxTraceSite& FailureTrace() {
    static CVxTraceSite site("QUORAN", 7);
    return site;
}
CVxTraceSite& StructuredTrace() {
    static CVxTraceSite site("moxcore.StructuredLogging", 3);
    return site;
}

void TraceInvoked(const std::string& text) {
    if (InvokedTrace().Enabled()) InvokedTrace().Trace(text + "\r\n");
}

// A uniform block on the caller's stack.
struct SBlock {
    // Four floats per uniform: component w of uniform 2 sits at 2 * 4 + 3 = 11. Entries past count
    // stay uninitialised, so readers must go by count.
    f32 values[kMaxUniforms * 4];
    u32 count = 0;
};

// Each uniform U is U.x, U.y, U.z, U.w of the script, 0 when missing. The
// table's names are plain identifiers, so one look-up of the variable
// gives what the four component reads would.
void Gather(const SPassUniforms& uniforms, const CVxScriptParser* variables, SBlock& block) {
    // Names beyond kMaxUniforms are cut off rather than written past the array, so a longer
    // uniform list needs a larger constant.
    block.count = uniforms.Count() < kMaxUniforms ? uniforms.Count() : kMaxUniforms;
    for (u32 u = 0; u < block.count; ++u) {
        const CVxScriptParser::CVariable* v = variables ? variables->FindVariable(uniforms.names[u].c_str()) : nullptr;
        for (u32 c = 0; c < 4; ++c) block.values[u * 4 + c] = v ? f32(v->m_Current[c]) : 0.0f;
    }
}

// The block's device buffer; true with an empty buffer for no uniforms.
bool Upload(const SPassContext& c, const SBlock& block, std::shared_ptr<void>& buffer) {
    // The size passed on is the number of four-float vectors, not of floats. Resetting first means
    // a failed upload does not leave an earlier buffer in place.
    buffer.reset();
    if (block.count == 0) return true;
    buffer = UploadShaderParameters(c.device, block.values, block.count);
    return buffer != nullptr;
}

// The number carries no ownership. Callers keep the shared_ptr in a local that outlives the
// launch; letting it go earlier could free the buffer the kernel reads. An empty buffer gives 0.
u64 Address(const std::shared_ptr<void>& buffer) { return reinterpret_cast<u64>(buffer.get()); }

// The validity test of the colour-convert parameters: status 2 (or none
// at all) marks them unusable.
bool ColorParamsUsable(const SPassContext& c) {
    // Needs a non-null c.engine. The runners test this before CopyColorParams, so unusable
    // parameters are not uploaded.
    const KG::ColorConvertParams* params = c.engine->m_pColorParams.get();
    if (params && params->status != KG::ColorConvertParams::kStatusInvalid) return true;
    if (FailureTrace().Enabled()) FailureTrace().Trace("Invalid color converter parameters\r\n");
    return false;
}

// The module global and the copy; a failed copy is reported by the upload.
bool CopyColorParams(const SPassContext& c, const char* module, std::shared_ptr<void>& buffer) {
    const i32 result = UploadColorParams(module, c.device, c.engine->m_ColorParamsId, c.engine->m_pColorParams, buffer);
    return !Failed(result);
}

// Reports one failed launch to the log and up to two trace sites, each behind its own enabled
// test. The JSON strings are made up front because both the log fields and the structured trace
// use them. quoranTrace adds the third report, which only the colour-space-aware path asks for.
void ReportLinearizeFailure(const SPassContext& c, i32 result, bool quoranTrace) {
    const char* text = "Error: known gpu memory leaking, Tintora Color HASH_LINEARIZE launch kernel failed";
    const std::string vendor = GPUVendorName(c.device->GetVendor());
    const std::string resultJSON = moxcore::serialization::GetJSONUTF8String(i64(result));
    const std::string vendorJSON = moxcore::serialization::GetJSONUTF8String(vendor);
    if (moxcore::logging::LoggingIsEnabled()) {
        moxcore::logging::LogMessage m;
        m.level = 3;
        m.category = "moxcore.StructuredLogging";
        m.message = text;
        m.fields = {{"result", resultJSON}, {"vendor", vendorJSON}};
        m.file = "VxKGCompositingEngine";
        m.line = __LINE__;
        m.function = "Tintora::CVxKGCompositingEngine::bInvokeKernels";
        m.stack = moxcore::debug::GenerateStackTrace(10);
        m.timeMicroseconds =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        m.threadID = moxcore::threads::GetCurrentThreadID();
        moxcore::logging::Log(m);
    }
    if (StructuredTrace().Enabled())
        StructuredTrace().Trace(std::string(text) + ", result: " + resultJSON + ", vendor: " + vendorJSON + "\r\n");
    if (quoranTrace && FailureTrace().Enabled())
        FailureTrace().Trace("GPU memory leaking, Tintora Color HASH_LINEARIZE launch kernel failed with result " + std::to_string(result) +
                             " for vendor " + vendor + "\r\n");
}

// Tag selects the argument record, and the values must come in the order its constructor takes
// them. Many share a type, so swapping width and height, for example, would still compile. A null
// kernel returns kNotLaunched before a record is built.
template <class Tag, class... V>
i32 Launch(const SPassContext& c, KG::KernelHandle kernel, const V&... values) {
    // The cache look-ups hand their result straight in, so this is the one place where a null
    // kernel handle is caught.
    if (!kernel) return kNotLaunched;
    const KernelArgs<Tag> record(values...);
    return LaunchKernel(c.device, kernel, Tag{}, c.grid, c.block, record);
}

// An extra texture a row names; false when the caller handed none.
bool ExtraTexture(const SPassContext& c, PassTexture source, const KG::TextureRef& inputTexture, KG::TextureRef& texture) {
    switch (source) {
        case PassTexture::None:
            texture.reset();
            return true;
        case PassTexture::InputFrame:
            texture = inputTexture;
            return true;
        case PassTexture::Extra1:
            texture = c.extraTexture1 ? *c.extraTexture1 : nullptr;
            return texture != nullptr;
        case PassTexture::Extra2:
            texture = c.extraTexture2 ? *c.extraTexture2 : nullptr;
            return texture != nullptr;
    }
    return false;
}

// Texture passes: the input bound as "texture0_RECT", the record of the
// row's kind (the colour-space-aware convolutions: ColorTextureFlagsArgs).
bool RunTexturePass(const SDevicePass& pass, SPassContext& c) {
    const SDevicePassRow& row = *pass.row;
    // This flag decides the uniform list, the kernel and the record together. Changing one choice
    // without the others would give the kernel arguments it does not expect.
    const bool aware = row.family == PassFamily::Convolution && c.colorSpaceAware;
    // A row that reads a caller's texture fails without one, before
    // anything is bound or read.
    KG::TextureRef extra, second;
    // The null passed as input texture is harmless, as the condition lets only the two
    // caller-supplied sources through; InputFrame is handled separately below.
    if ((row.extra == PassTexture::Extra1 || row.extra == PassTexture::Extra2) && !ExtraTexture(c, row.extra, nullptr, extra)) return false;
    if ((row.second == PassTexture::Extra1 || row.second == PassTexture::Extra2) && !ExtraTexture(c, row.second, nullptr, second))
        return false;
    KG::TextureRef layerInput;
    if (row.extra == PassTexture::InputFrame || row.second == PassTexture::InputFrame) {
        // Binds c.input, the frame the layer started from, not c.source, which from the second
        // pass on is the previous pass's result. It is bound once even when both texture slots of
        // the row ask for it.
        if (!BindFrameTexture(c.device, row.module, "texture1_RECT", c.input, layerInput)) return false;
        if (row.extra == PassTexture::InputFrame) extra = layerInput;
        if (row.second == PassTexture::InputFrame) second = layerInput;
    }

    SBlock block;
    Gather(aware ? pass.csUniforms : pass.uniforms, c.variables, block);
    std::shared_ptr<void> colour;
    if (aware) {
        TraceInvoked(row.trace);
        // The parameters go to the same module whose kernel is fetched below, since the upload
        // targets a module by name.
        if (!ColorParamsUsable(c) || !CopyColorParams(c, row.module, colour)) return false;
    }
    std::shared_ptr<void> params;
    if (!Upload(c, block, params)) return false;
    const KG::KernelHandle kernel =
        aware ? pass.csCache->Get(c.device, row.module, pass.csEntry.c_str()) : pass.cache->Get(c.device, row.module, pass.entry.c_str());

    const SFrameView& t = c.target;
    // For a pass without uniforms p is 0, because Upload then succeeds with an empty buffer.
    const u64 out = t.pointer, p = Address(params);
    const u32 pitch = t.PitchPixels(), w = u32(t.width), h = u32(t.height), flags = c.featureFlags;
    const KG::TextureRef& in = c.sourceTexture;
    i32 result = kNotLaunched;
    if (aware) {
        result = Launch<ColorTextureFlagsArgs>(c, kernel, Address(colour), out, p, in, pitch, t.format, w, h, flags);
    } else {
        // The record kind says which extras the kernel takes: the Flags kinds add the feature
        // flags at the end, the texture kinds put their extra handles first. A kind not listed
        // launches nothing and leaves kNotLaunched.
        switch (row.kind) {
            case PassRecordKind::TextureArgs:
                result = Launch<TextureArgs>(c, kernel, out, p, in, pitch, t.format, w, h);
                break;
            case PassRecordKind::TextureFlagsArgs:
                result = Launch<TextureFlagsArgs>(c, kernel, out, p, in, pitch, t.format, w, h, flags);
                break;
            case PassRecordKind::ExtraTextureArgs:
                result = Launch<ExtraTextureArgs>(c, kernel, extra, out, p, in, pitch, t.format, w, h);
                break;
            case PassRecordKind::ExtraTextureFlagsArgs:
                result = Launch<ExtraTextureFlagsArgs>(c, kernel, extra, out, p, in, pitch, t.format, w, h, flags);
                break;
            case PassRecordKind::TwoTextureArgs:
                result = Launch<TwoTextureArgs>(c, kernel, extra, second, out, p, in, pitch, t.format, w, h);
                break;
            default:
                break;
        }
    }
    return !Failed(result);
}

// Device images of the pass's source (read) and target (written); false
// for a source without a byte size.
bool Images(const SPassContext& c, DeviceImageArg& src, DeviceImageArg& dst) {
    // Tested here because bInvokeKernels checks the byte size of the target and of the layer's
    // input, but not of a later pass's source.
    if (!c.source.bytesPerPixel || !c.target.bytesPerPixel) return false;
    src = DeviceImageArg(c.source.pointer, u32(c.source.width), u32(c.source.height), c.source.PitchPixels(), c.source.format, 1);
    dst = DeviceImageArg(c.target.pointer, u32(c.target.width), u32(c.target.height), c.target.PitchPixels(), c.target.format, 2);
    return true;
}

// Unlike ExtraTexture, a missing texture is no failure here: the kernel receives a null handle.
KG::TextureRef Handle(const KG::TextureRef* texture) { return texture ? *texture : nullptr; }

// The six colour-correction passes and the tone curves.
bool RunColorImagePass(const SDevicePass& pass, SPassContext& c) {
    const SDevicePassRow& row = *pass.row;
    const SFrameView& t = c.target;
    const u32 pitch = t.PitchPixels(), w = u32(t.width), h = u32(t.height), flags = c.featureFlags;
    const KG::TextureRef extra = Handle(c.extraTexture1);
    DeviceImageArg src, dst;
    SBlock block;
    std::shared_ptr<void> params;
    i32 result = kNotLaunched;
    // This branch comes before the family test, so in colour-space-aware mode tone curves also
    // take the uniform block and ColorImageArgs instead of the scale record.
    if (c.colorSpaceAware) {
        Gather(pass.csUniforms, c.variables, block);
        std::shared_ptr<void> colour;
        if (!ColorParamsUsable(c) || !CopyColorParams(c, row.module, colour)) return false;
        TraceInvoked(row.trace);
        if (!Images(c, src, dst) || !Upload(c, block, params)) return false;
        const KG::KernelHandle kernel = pass.csCache->Get(c.device, row.module, pass.csEntry.c_str());
        result = Launch<ColorImageArgs>(c, kernel, dst, src, extra, Address(colour), Address(params), pitch, t.format, w, h, flags);
        return !Failed(result);
    }
    if (row.family == PassFamily::ToneCurves) {
        // Tone curves take their scale by value inside the record, so nothing is uploaded on this
        // path. A missing component, or a missing script, reads as 0.
        Vec4Arg scale;
        for (u32 i = 0; i < 4; ++i) {
            static const char* const names[4] = {"prePostScale.x", "prePostScale.y", "prePostScale.z", "prePostScale.w"};
            scale.v[i] = c.variables ? f32(c.variables->GetVariableValue(names[i], 0.0)) : 0.0f;
        }
        if (!Images(c, src, dst)) return false;
        const KG::KernelHandle kernel = pass.cache->Get(c.device, row.module, pass.entry.c_str());
        result = Launch<ToneCurvesArgs>(c, kernel, dst, src, extra, pitch, t.format, w, h, scale, flags);
        return !Failed(result);
    }
    Gather(pass.uniforms, c.variables, block);
    // The secondary layer traces its plain kernel too.
    if (row.key == NameKey("KvColor.SecondaryLayer")) TraceInvoked(row.trace);
    if (!Images(c, src, dst) || !Upload(c, block, params)) return false;
    const KG::KernelHandle kernel = pass.cache->Get(c.device, row.module, pass.entry.c_str());
    result = Launch<ImageArgs>(c, kernel, dst, src, extra, Address(params), pitch, t.format, w, h, flags);
    return !Failed(result);
}

// Works like the colour image passes but with two optional textures. The images are checked first,
// so a frame without a byte size fails before anything is traced or uploaded.
bool RunColorCurvesPass(const SDevicePass& pass, SPassContext& c) {
    const SDevicePassRow& row = *pass.row;
    DeviceImageArg src, dst;
    if (!Images(c, src, dst)) return false;
    const SFrameView& t = c.target;
    const u32 pitch = t.PitchPixels(), w = u32(t.width), h = u32(t.height), flags = c.featureFlags;
    const KG::TextureRef extra = Handle(c.extraTexture1), second = Handle(c.extraTexture2);
    SBlock block;
    std::shared_ptr<void> params;
    // The two modes differ in uniform list, kernel cache and record; only ColorCurvesArgs carries
    // the address of the colour parameters, placed ahead of the uniforms.
    if (c.colorSpaceAware) {
        TraceInvoked(row.trace);
        Gather(pass.csUniforms, c.variables, block);
        std::shared_ptr<void> colour;
        if (!ColorParamsUsable(c) || !CopyColorParams(c, row.module, colour) || !Upload(c, block, params)) return false;
        const KG::KernelHandle kernel = pass.csCache->Get(c.device, row.module, pass.csEntry.c_str());
        return !Failed(
            Launch<ColorCurvesArgs>(c, kernel, dst, src, extra, second, Address(colour), Address(params), pitch, t.format, w, h, flags));
    }
    Gather(pass.uniforms, c.variables, block);
    if (!Upload(c, block, params)) return false;
    const KG::KernelHandle kernel = pass.cache->Get(c.device, row.module, pass.entry.c_str());
    return !Failed(Launch<CurvesArgs>(c, kernel, dst, src, extra, second, Address(params), pitch, t.format, w, h, flags));
}

// Converts with the colour parameters when the engine is colour-space-aware, otherwise with a
// single gamma value. Only a failed launch is reported in detail; failed checks or uploads before
// it just return false.
bool RunLinearizePass(const SDevicePass& pass, SPassContext& c) {
    const SDevicePassRow& row = *pass.row;
    DeviceImageArg src, dst;
    if (!Images(c, src, dst)) return false;
    const SFrameView& t = c.target;
    const u32 pitch = t.PitchPixels(), w = u32(t.width), h = u32(t.height);
    i32 result = kNotLaunched;
    if (c.colorSpaceAware) {
        if (!ColorParamsUsable(c)) return false;
        // Flags pick the direction: set linearises, clear goes back.
        const bool forward = c.featureFlags != 0;
        const SFinalKernel& back = DelinearizeKernel();
        // Module, cache and entry point must come from the same direction, because the parameters
        // are uploaded into the module that the kernel is then loaded from. Flags of 1 use the
        // row's own kernel, flags of 0 the one from DelinearizeKernel.
        const char* module = forward ? row.module : back.module;
        TraceInvoked(std::string(forward ? "Linearize" : "Delinearize") + row.trace);
        std::shared_ptr<void> colour;
        if (!CopyColorParams(c, module, colour)) return false;
        const KG::KernelHandle kernel =
            forward ? pass.csCache->Get(c.device, module, pass.csEntry.c_str()) : back.cache->Get(c.device, module, back.entry);
        result = Launch<ColorConvertImageArgs>(c, kernel, dst, src, Address(colour), pitch, t.format, w, h);
        if (Failed(result)) ReportLinearizeFailure(c, result, true);
        return !Failed(result);
    }
    // Without a script, or without the variable, gamma is 0.
    const f32 gamma = c.variables ? f32(c.variables->GetVariableValue("Gamma.x", 0.0)) : 0.0f;
    const KG::KernelHandle kernel = pass.cache->Get(c.device, row.module, pass.entry.c_str());
    result = Launch<GammaImageArgs>(c, kernel, src, dst, u64(0), pitch, t.format, w, h, gamma);
    if (Failed(result)) ReportLinearizeFailure(c, result, false);
    return !Failed(result);
}

}  // namespace

// The view is cleared first, so a null frame or one lacking either memory interface leaves it
// empty. True promises a positive width and height but not a known byte size: bytesPerPixel may be
// 0, and callers that need a pitch check it. The view holds a plain device address, so the frame
// must outlive it.
bool ViewFrame(const SB::VideoFrameRef& frame, SFrameView& view) {
    view = {};
    if (!frame) return false;
    auto* memory = SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(frame);
    auto* pixels = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(frame);
    if (!memory || !pixels) return false;
    const SB::FrameRect bounds = frame->GetBounds();
    view.pointer = memory->GetDeviceAddress();
    view.rowBytes = pixels->GetRowBytes();
    view.width = RectWidth(bounds);
    view.height = RectHeight(bounds);
    view.format = frame->GetPixelFormat();
    view.bytesPerPixel = PixelFormatBytesPerPixel(view.format);
    return view.width > 0 && view.height > 0;
}

// The pitch is given in bytes. Clamping makes reads beyond the border return the edge pixel, and
// point filtering returns stored pixels without blending neighbours.
bool BindFrameTexture(const KG::DeviceRef& device, const char* module, const char* textureName, const SFrameView& frame,
                      KG::TextureRef& texture) {
    return bVxLoadAndBindKGTexture(texture, device, module, textureName, reinterpret_cast<const void*>(frame.pointer), frame.rowBytes,
                                   u32(frame.width), u32(frame.height), 0, cuda::CU_TR_ADDRESS_MODE_CLAMP, cuda::CU_TR_FILTER_MODE_POINT,
                                   frame.format, false);
}

// Expects c.source and c.target to be viewed already, and c.sourceTexture bound for the texture
// and convolution families. The image families read the source through its device address instead.
bool RunDevicePass(const SDevicePass& pass, SPassContext& context) {
    switch (pass.row->family) {
        case PassFamily::Texture:
        case PassFamily::Convolution:
            return RunTexturePass(pass, context);
        case PassFamily::ColorImage:
        case PassFamily::ToneCurves:
            return RunColorImagePass(pass, context);
        case PassFamily::ColorCurves:
            return RunColorCurvesPass(pass, context);
        case PassFamily::Linearize:
            return RunLinearizePass(pass, context);
    }
    return false;
}

// Maps the modes to a row of FinalPassKernels: 0 to 5 blend through a mask, 6 and 7 by alpha mode
// alone, 8 by opacity alone. With a mask, mask mode 2 and alpha mode 2 give 3 + 1 = 4; without the
// mask the same modes give 7. The table's order must match this numbering.
u32 FinalKernelIndex(bool mask, u32 alphaMode, u32 maskMode) {
    if (mask && maskMode != 0) {
        const u32 base = maskMode == 1 ? 0 : 3;
        return base + (alphaMode == 1 ? 0 : alphaMode == 2 ? 1 : 2);
    }
    if (alphaMode != 0) return alphaMode == 1 ? 6 : 7;
    return 8;
}

// Mixes the result of the last pass, c.source, with the layer's original input, c.input, into
// c.target. A mask address of 0 means no mask and moves the choice to the unmasked kernels even
// when maskMode is set.
bool RunFinalPass(SPassContext& c, f32 opacity, u64 maskMemory, u32 alphaMode, u32 maskMode) {
    const u32 index = FinalKernelIndex(maskMemory != 0, alphaMode, maskMode);
    const SFinalKernel& k = FinalPassKernels()[index];
    const SFrameView& t = c.target;
    const u32 pitch = t.PitchPixels(), w = u32(t.width), h = u32(t.height);
    if (index < 8) {
        DeviceImageArg src, dst;
        if (!Images(c, src, dst)) return false;
        const KG::KernelHandle kernel = k.cache->Get(c.device, k.module, k.entry);
        // Only the first six kernels take the mask address; BlendArgs has no place for it.
        const i32 result = index < 6
                               ? Launch<MaskBlendArgs>(c, kernel, dst, src, c.input.pointer, maskMemory, pitch, t.format, w, h, opacity)
                               : Launch<BlendArgs>(c, kernel, dst, src, c.input.pointer, pitch, t.format, w, h, opacity);
        return !Failed(result);
    }
    KG::TextureRef input, result;
    // Here texture0 is the layer's input and texture1 the graded result. In the launch below the
    // result therefore goes in the extra-texture position and the input in the ordinary one.
    if (!BindFrameTexture(c.device, k.module, "texture0_RECT", c.input, input) ||
        !BindFrameTexture(c.device, k.module, "texture1_RECT", c.source, result))
        return false;
    SBlock block;
    // One uniform holds the mix weights. An opacity of 0.25 uploads (0.25, 0.25, 0.25, 1), so the
    // fourth component does not follow the opacity.
    block.count = 1;
    block.values[0] = block.values[1] = block.values[2] = opacity;
    block.values[3] = 1.0f;
    std::shared_ptr<void> params;
    if (!Upload(c, block, params)) return false;
    const KG::KernelHandle kernel = k.cache->Get(c.device, k.module, k.entry);
    return !Failed(Launch<ExtraTextureArgs>(c, kernel, result, t.pointer, Address(params), input, pitch, t.format, w, h));
}

}  // namespace Tintora

VX_NAMESPACE_END
