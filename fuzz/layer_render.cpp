// Layers against the device engine: first pass names of every preparation
// in random letter case and junk, hostile values for the variables the
// preparations read (NaN, infinities, 1e20, zero and negative pixel sizes),
// lookup tables of 0 to 6 rows or none, LUT textures of random kind, garbage
// look colour spaces and curve texts, a key memory of random size or none.
// The render fails or succeeds; kernels that touch the ends of every
// argument touch nothing outside the device's allocations, and a
// write-protected input is never written.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/gpuengine/detail/VxDevicePassTable.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgGlobals.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/moxcore/MoxClassRef.h"
#include "platform/picton/PnGPUVideoFrame.h"

namespace {

using namespace Tintora;
using Layer = CVxKGCompositingEngine::COperator::CLayer;

// Volatile, so the compiler has to keep reads whose results go nowhere else.
volatile u8 g_sink;

// The ends are the same for every band of rows, so only the band starting at row 0 touches them.
// Empty arguments are skipped, since bytes - 1 would wrap around and index far outside.
void TouchEverything(const KG::LaunchContext& c, u32 rowBegin, u32) {
    if (rowBegin != 0) return;
    for (u32 i = 0; i < c.count; ++i) {
        const KG::LaunchArgument& a = c.args[i];
        if (a.kind == KG::ElementKind::Memory && a.memory.bytes) g_sink = a.memory.data[0] ^ a.memory.data[a.memory.bytes - 1];
        if (a.kind == KG::ElementKind::Texture && a.texture.bytes) g_sink = a.texture.data[0] ^ a.texture.data[a.texture.bytes - 1];
        if (a.kind == KG::ElementKind::Image && a.image.width && a.image.height) {
            // The pitch counts pixels, and the last row ends at its width, not at the pitch. With
            // pitch 32 and 24 by 16 pixels of 16 bytes, this is (32 * 15 + 24) * 16 - 1 = 8063.
            const u64 last = (u64(a.image.pitch) * (a.image.height - 1) + a.image.width) * a.image.BytesPerPixel() - 1;
            // This store is what makes a write to a protected frame show up in the device's
            // protection records, which are checked after the render.
            if (a.image.access == 2) a.image.data[last] = 1;
            g_sink = a.image.data[0] ^ a.image.data[last];
        }
    }
}

// Installed as the device's blur; it filters nothing and only checks what it is passed: a radius
// that is finite and above zero, and rows of at least 4 bytes per pixel that lie in full inside a
// device allocation.
KG::Status Blur(const KG::DeviceRef& device, KG::DeviceAddress source, KG::DeviceAddress, u32 width, u32 height, u32 rowBytes, f32 radius) {
    vxfuzz::Check(std::isfinite(radius) && radius > 0.0f);
    vxfuzz::Check(device->IsAllocated(source, u64(rowBytes) * height) && rowBytes >= 4 * width);
    return KG::kSuccess;
}

// Each pass kernel gets the signature of its kind but the same touching body, so arguments are
// exercised while no pixel work is done. The two secondary key kernels are registered by name,
// apart from the table.
struct SKernels {
    SKernels() {
        for (const SPassKernelEntry& e : DevicePassKernelEntries())
            KG::RegisterKernel(e.module, e.entry, PassKernelSignature(e.kind), &TouchEverything);
        KG::RegisterKernel("KvColorSecondaryKey", "ShaderKernel_KvColorSecondaryKey", KernelSignatureOf<SecondaryKeyArgs>(),
                           &TouchEverything);
        KG::RegisterKernel("KvColorSecondaryKey", "ShaderKernel_KvColorSecondaryKey_CSAware", KernelSignatureOf<ColorSecondaryKeyArgs>(),
                           &TouchEverything);
        VxInstallDeviceEngine();
        KG::SetSingleChannelBlur(&Blur);
    }
};

const char* const kFirstPasses[] = {"SecondaryPass1",
                                    "QUORAN.Primary",
                                    "QUORAN.SimplePrimary",
                                    "QUORAN.ColorSpace",
                                    "QUORAN.AutoColorMatch",
                                    "KvColor.BasicCorrection",
                                    "KvColor.BasicCorrection2",
                                    "KvColor.BasicCorrection3",
                                    "KvColor.LookAdjustments",
                                    "Convolve",
                                    "ConvolveH",
                                    "KvColor.ToneCurves",
                                    "KvColor.Wheels",
                                    "KvColor.SecondaryLayer",
                                    "QUORAN.LUT.Adaptive",
                                    "fxTechnicolor(3strip)",
                                    "PrimaryRGBCurves",
                                    "ColorCurves",
                                    "Wheels",
                                    "Linearize",
                                    "ConvolveV",
                                    "Gain",
                                    "SolidFill",
                                    ""};

// Flips the case of letters picked by mask bits: ASCII cases differ by 32, so mask 1 turns Gain
// into gain, while dots, digits and brackets stay as they are. One draw in 16 appends a byte,
// possibly NUL, which survives because the caller passes the length.
std::string FirstPass(vxfuzz::SReader& in) {
    std::string s = kFirstPasses[in.Take<u8>() % (sizeof kFirstPasses / sizeof *kFirstPasses)];
    const u32 mask = in.Take<u32>();
    for (std::size_t i = 0; i < s.size(); ++i)
        if (mask >> (i % 32) & 1) s[i] = char(s[i] ^ ((s[i] | 32) >= 'a' && (s[i] | 32) <= 'z' ? 32 : 0));
    if (in.Take<u8>() % 16 == 0) s.push_back(char(in.Take<u8>()));
    return s;
}

// Case 5 gives moderate values, from -16 to 15.875 in steps of 1/8, so ordinary settings turn up
// among the extremes. The default takes raw bytes as the number, which also reaches denormals and
// other NaN patterns.
f64 Hostile(vxfuzz::SReader& in) {
    switch (in.Take<u8>() % 8) {
        case 0:
            return std::numeric_limits<f64>::quiet_NaN();
        case 1:
            return std::numeric_limits<f64>::infinity();
        case 2:
            return -std::numeric_limits<f64>::infinity();
        case 3:
            return in.Take<u8>() & 1 ? 1e20 : -1e20;
        case 4:
            return 0.0;
        case 5:
            return f64(in.Take<i8>()) / 8.0;
        default:
            return in.Take<f64>();
    }
}

std::unique_ptr<CVxShaderLookupTable> Table(vxfuzz::SReader& in, u32 unit) {
    auto table = std::make_unique<CVxShaderLookupTable>(unit);
    const u32 rows = in.Take<u8>() % 7;
    for (u32 r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r);
        table->AddFunction(CVxShaderLookupTable::kHLSRange, (n + "r," + n + "g," + n + "b").c_str(), "v0,v1,v2,v3");
    }
    if (in.Take<u8>() & 1) {
        CVxScriptParser script;
        CVxMetaDataStorage meta;
        script.SetVariable("v0.x", nullptr, Hostile(in));
        table->Update(&script, &meta, "Table", nullptr);
    }
    return table;
}

// The low two bits decide whether there is a texture, bit 2 asks for a cube and bit 3 adds a
// shaper to it. So kind 13 gives a cube of size 2 to 8 with a shaper of 2 to 61, and kind 1 a
// plain table of 2 to 61. If the shaper cannot be allocated, the cube goes without one.
CVxKGTexture* Texture(vxfuzz::SReader& in, const KG::DeviceRef& device) {
    const u8 kind = in.Take<u8>();
    if (kind % 4 == 0) return nullptr;
    CVx3DLUT lut;
    const bool cube = kind & 4;
    if (!lut.Allocate(2 + in.Take<u8>() % (cube ? 7 : 60), cube)) return nullptr;
    if (cube && (kind & 8)) {
        auto shaper = std::make_shared<CVx3DLUT>();
        if (shaper->Allocate(2 + in.Take<u8>() % 60, false)) lut.SetSubTable(shaper);
    }
    return new CVxKGTexture(lut, device);
}

}  // namespace

// Bytes are drawn in sequence, so a draw added midway changes what saved inputs mean from there
// on. The render's result is ignored; the verdict comes from the kernels, the blur and the checks
// after the render.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SKernels kernels;
    vxfuzz::SReader in{data, size};
    auto device = std::make_shared<KG::Device>();
    device->SetAPI(i32(in.Take<u8>() % 5));
    device->SetVendor(in.Take<u8>() % 9);
    device->SetGuardPages(true);
    device->SetLaunchMode(KG::LaunchMode::RecordAndRun);
    CVxKGCompositingEngine engine;
    // The layer is rendered directly, not through the engine's bRender, so the engine's device and
    // settings are filled in by hand.
    engine.m_pDevice = device;
    engine.SetColorSpaceAware(in.Take<u8>() & 1);
    engine.m_FrameColorSpace.id = in.Take<u8>() % 8;
    engine.m_Settings.lutInterpolation = in.Take<u8>() % 3;
    auto params = std::make_shared<KG::ColorConvertParams>();
    params->status = in.Take<u8>() % 3;
    if (in.Take<u8>() & 1) engine.m_pColorParams = params;

    const i32 w = 1 + in.Take<u8>() % 24, h = 1 + in.Take<u8>() % 16;
    const auto format = in.Take<u8>() & 1 ? moxmediatypes::kPixelFormat_BGRA_4444_32f : moxmediatypes::kPixelFormat_DeviceFloatA;
    SB::VideoFrameRef input, output;
    if (PN::CreateGPUVideoFrame(device, w, h, format, input) < 0) return 0;
    // Half the draws render in place. If the frame is then also write-protected, the final check
    // still demands that no write reaches it, so the layer has to put its result elsewhere or
    // fail.
    if (in.Take<u8>() & 1)
        output = input;
    else if (PN::CreateGPUVideoFrame(device, w, h, format, output) < 0)
        return 0;
    auto* gpu = static_cast<PN::GPUVideoFrame*>(input.get());
    const bool protect = in.Take<u8>() & 1;
    if (protect) gpu->SetWriteProtected(true);
    std::shared_ptr<PN::CachedDeviceMemory> scratch;
    // The key memory's size is drawn apart from the frame's, so it can be smaller or larger; one
    // draw in four leaves it out.
    if (in.Take<u8>() % 4) {
        SB::VideoFrameRef key;
        if (PN::CreateGPUVideoFrame(device, 1 + in.Take<u8>() % 24, 1 + in.Take<u8>() % 16, moxmediatypes::kPixelFormat_DeviceFloatA,
                                    key) >= 0)
            scratch = std::make_shared<PN::CachedDeviceMemory>(moxcore::classref::InterfaceRef(key));
    }

    CVxGradingParamStorage grading;
    auto* stored = new CVxShaderParamStorage();
    const char* const kTexts[] = {"LookColorSpace", "ToneCurvesLuma", "ToneCurvesRed", "SatSatEnabled",
                                  "SatSatCurve",    "HueSatEnabled",  "HueSatCurve"};
    // Names and values are drawn independently, so a curve text can end up as the colour space.
    // The modulus 7 below has to match the length of this list.
    const char* const kValues[] = {
        "", "1", "not an id", "cubic,value:0@0;1@1", "cubic,value:0@0;0.5@1", "5c0e7a11-c53d-4b9a-8e02-6f7100000002", "\xff\xfe:1@0;1@1"};
    for (const char* name : kTexts)
        if (in.Take<u8>() & 1) stored->SetString(name, kValues[in.Take<u8>() % 7], CVxString());
    grading.AddLayer(stored);

    // Holds plain pointers to the engine and the grading, which are declared earlier and so are
    // destroyed after it.
    Layer layer(&engine);
    layer.m_pGrading = &grading;
    layer.m_uLayerIndex = in.Take<u8>() % 3;  // past the end: no stored parameters
    if (in.Take<u8>() % 8) layer.m_pVariables = std::make_unique<CVxScriptParser>();
    layer.m_uPassCount = in.Take<u8>() % 8;  // may pass the five names
    const std::string first = FirstPass(in);
    layer.m_PassNames[0] = CVxString(first.data(), u32(first.size()));
    for (u32 i = 1; i < CVxKGCompositingEngine::kMaxPasses; ++i) layer.m_PassNames[i] = in.Take<u8>() & 1 ? "Gain" : "SolidFill";
    if (layer.m_pVariables)
        for (const char* name : {"ShowKey", "Blur", "__PixelSize", "Sharpness", "HDR", "Shadows.x", "Saturation", "Gamma.x", "Contrast",
                                 "Vibrance", "Fade", "gainMid.y", "Denoise", "Specular.y"})
            if (in.Take<u8>() & 1) layer.m_pVariables->SetVariable(name, nullptr, Hostile(in));
    layer.m_fOpacity = f32(Hostile(in));
    layer.m_uAlphaMode = in.Take<u8>() % 3;
    layer.m_uMaskMode = in.Take<u8>() % 3;
    // Unit 2 comes twice, so a layer can hold two tables for the same unit.
    for (u32 unit : {1u, 2u, 3u, 2u})
        if (in.Take<u8>() & 1) layer.m_LookupTables.emplace_back(CVxString("t"), Table(in, unit));
    layer.m_Textures[0] = Texture(in, device);
    layer.m_Textures[1] = Texture(in, device);

    // A second reference keeps the original frame alive, so the comparison below still works if
    // the render puts another frame into input.
    SB::VideoFrameRef in0 = input;
    (void)layer.bRender(output, input, scratch);
    // The caller's input reference still names its frame, which nothing wrote.
    vxfuzz::Check(input == in0);
    if (protect) vxfuzz::Check(device->GetProtectionRecords().empty());
    return 0;
}
