/*
 * Turns the secondary curves of one layer into two lookup tables and applies them to a frame on
 * the CPU or on a device. The constructor sets up the layer, the script parser and the tables;
 * Update then carries layer values through the script into the tables, and the renders hand all of
 * these to the render services. Update must therefore run after a curve change and before a
 * render. Both renders write to a separate result first and give it to the caller only after the
 * pass has succeeded.
 */
#include "imaging/markup/VxHSL.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/document/VxRenderServices.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/markup/detail/VxEffectColorSpace.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/moxcore/MoxMemoryRecycler.h"
#include "platform/moxcore/MoxTrace.h"
#include "platform/picton/PnGPUVideoFrame.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

const char* const kTraceCategory = "Tintora::CVxHSL";

// Asked of the host once, and again only when its trace settings changed.
bool Tracing() {
    static std::atomic<std::int32_t> seen{-1};
    static std::atomic<bool> on{false};
    const std::int32_t now = moxcore::debug::TraceChangeCount();
    if (seen.load() != now) {
        on = moxcore::debug::TraceEnabled(kTraceCategory, 5, true);
        // The count is stored after the answer, so a thread that finds the count current also
        // finds the answer that belongs to it.
        seen = now;
    }
    return on;
}

bool EndsWith(const CVxString& text, const char* suffix) {
    const u32 n = static_cast<u32>(std::strlen(suffix));
    // The length test comes first because a shorter text would put the pointer before its
    // beginning.
    return text.GetLength() >= n && std::strcmp(text.GetText() + text.GetLength() - n, suffix) == 0;
}

}  // namespace

std::shared_ptr<CVxShaderParamStorage> MakeSharedShaderParamStorage() {
    try {
        return std::allocate_shared<CVxShaderParamStorage>(moxcore::memory::RecyclingAllocator<CVxShaderParamStorage>());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CVxHSL::CVxHSL() : m_pLayer(MakeSharedShaderParamStorage()) {
    // The factory reports lack of memory as null; here it becomes an exception again, so no object
    // exists without a layer.
    if (!m_pLayer) throw std::bad_alloc();
    m_pLayer->MakeUnique();
    m_pLayer->SetEffectName("ColorCurves");
    m_pLayer->SetCustomName("Hue/Hue Hue/Lum Hue/Sat Lum/Sat Curves");
    InitScriptParser();
    InitLookupTables();
}

CVxHSL::~CVxHSL() = default;

void CVxHSL::InitScriptParser() {
    m_pParser = std::make_unique<CVxScriptParser>();
    m_pParser->SetVariableValue("__PixelSize", 1.0);
    m_pParser->SetVariableValue("__AlgorithmVersion", 3.0);
    static const struct {
        const char* name;
        f64 value;
    } kDefaults[] = {{"HueHueCurveMin", 0},   {"LumSatCurveMin", 0},   {"HueLumCurveMin", 0},   {"HueSatCurveMin", 0},
                     {"SatSatCurveMin", 0},   {"HueHueCurveMax", 2.0}, {"LumSatCurveMax", 2.0}, {"HueLumCurveMax", 2.0},
                     {"HueSatCurveMax", 2.0}, {"SatSatCurveMax", 2.0}, {"luminance.X", 0.2126}, {"luminance.Y", 0.7152},
                     {"luminance.Z", 0.0722}};
    for (const auto& d : kDefaults) {
        // The value is set only once the name is declared. A refused name is traced and skipped,
        // and the remaining defaults are still set.
        if (m_pParser->SetVariable(d.name, nullptr, CVxScriptParser::kDeclareOnly)) {
            m_pParser->SetVariableValue(d.name, d.value);
        } else if (Tracing()) {
            const CVxString line = CVxString("Failed to set default values for ") + d.name + "\r\n";
            moxcore::debug::Trace(5, kTraceCategory, line.GetText());
        }
    }
    // Compiled once here and run by each Update. The constants 2 and 0 agree with the curve range
    // of 0 to 2 declared above.
    m_pParser->Compile("\n\trangeScaleOffset.x = 2.0;\n\trangeScaleOffset.y = 0;\n", nullptr, nullptr);
}

void CVxHSL::InitLookupTables() {
    m_pTables[0] = std::make_unique<CVxShaderLookupTable>(2);
    // The swizzle sends the function's four outputs to r, g, b and a of row 0, so one table row
    // serves four curves. The second table needs only r of its row 0.
    m_pTables[0]->AddFunction(CVxShaderLookupTable::kColorCurves1, "0r,0g,0b,0a", "HueSatCurve, HueHueCurve, HueLumCurve, LumSatcurve");
    m_pTables[1] = std::make_unique<CVxShaderLookupTable>(3);
    m_pTables[1]->AddFunction(CVxShaderLookupTable::kColorCurves2, "0r", "SatSatCurve");
}

i32 CVxHSL::GetActiveCurveMask(const CVxShaderParamStorage* layer) {
    if (!layer) return 0;
    static const struct {
        const char* enabled;
        const char* curve;
        bool hueIndexed;
    } kCurves[5] = {{"HueSatEnabled", "HueSatCurve", true},
                    {"HueHueEnabled", "HueHueCurve", true},
                    {"HueLumEnabled", "HueLumCurve", true},
                    {"LumSatEnabled", "LumSatCurve", false},
                    {"SatSatEnabled", "SatSatCurve", false}};
    i32 mask = 0;
    for (u32 i = 0; i < 5; ++i) {
        const CVxValue* flag = layer->FindValue(kCurves[i].enabled);
        if (!flag) continue;
        CVxString text;
        CVxMetaDataStorage::GetValueText(*flag, text);
        // A missing, empty or different flag means off; a curve with no value of its own is
        // skipped as well.
        if (text.IsEmpty() || text.Compare("1", 1) != 0) continue;
        const CVxValue* curve = layer->FindValue(kCurves[i].curve);
        if (!curve) continue;
        CVxString c;
        CVxMetaDataStorage::GetValueText(*curve, c);
        // The leading colon makes the suffix match a list of just these two points: a longer list
        // such as ":1@0;0@0;0@1" has a semicolon there and stays active.
        if (c.IsEmpty() || EndsWith(c, ":0@0;0@1")) continue;
        // For the curves indexed by hue a constant 1 is flat too. For LumSat and SatSat the same
        // text counts as an active curve.
        if (kCurves[i].hueIndexed && EndsWith(c, ":1@0;1@1")) continue;
        // The bit is the curve's place in the list above, so HueSat and LumSat together give 1 + 8
        // = 9. Reordering the list would change the meaning of the mask.
        mask |= 1 << i;
    }
    return mask;
}

void CVxHSL::Update() {
    std::lock_guard<std::mutex> guard(m_UpdateLock);
    const u32 n = m_pLayer->GetValueCount();
    for (u32 i = 0; i < n; ++i) {
        const CVxValue* v = m_pLayer->GetValueAt(i);
        // kDeclareOnly doubles as the "not found" answer: a layer value whose name the script does
        // not know is passed over instead of being added.
        if (v && m_pParser->GetVariableValue(v->GetName().GetText(), CVxScriptParser::kDeclareOnly) != CVxScriptParser::kDeclareOnly)
            m_pParser->SetVariableValue(v->GetName().GetText(), v->GetDouble(0.0));
    }
    // The script runs between the two steps because the tables read their variables from the
    // parser, including what the script computed.
    m_pParser->Execute(nullptr);
    m_pTables[0]->Update(m_pParser.get(), m_pLayer.get(), "ColorCurves1", nullptr);
    m_pTables[1]->Update(m_pParser.get(), m_pLayer.get(), "ColorCurves2", nullptr);
}

i32 CVxHSL::RenderOnCPU(CVxFrameBuffer& frame) {
    // The pass writes to this scratch buffer, and frame receives the pixels only after it has
    // succeeded.
    std::unique_ptr<CVxComplexFrameBuffer> result(new (std::nothrow) CVxComplexFrameBuffer());
    if (!result) return kNoMemory;
    SVxFrameBufferFormat format(SVxFrameBufferFormat::kTypeRGBA, SVxFrameBufferFormat::kPrecision32Float, CVxFrameBuffer::kOrderRGB, 0, 0,
                                0, 0);
    format.SetAlignedLineStride(frame.GetWidth());
    if (!result->Allocate(frame.GetWidth(), frame.GetHeight(), format, nullptr)) return kNoBuffer;
    IVxRenderServices* services = GetRenderServices();
    if (!services ||
        !services->RunColorCurvesPass(result.get(), &frame, m_pTables[0].get(), m_pTables[1].get(), m_pLayer.get(), m_pParser.get()))
        return kPassFailed;
    if (!result->CopyInto(frame)) return kPassFailed;
    return kOK;
}

i32 CVxHSL::RenderOnDevice(std::shared_ptr<SB::IVideoFrame>& frame, u8 colorSpaceAware, const SVxHSLDeviceContext* context) {
    // Only a frame that names the device it lives on can be rendered there.
    auto* gpu = SB::QueryInterface<PN::ICompletionEventVideoFrame>(frame) ? dynamic_cast<PN::GPUVideoFrame*>(frame.get()) : nullptr;
    // A frame of another kind gives a null gpu and so a null device; both cases end in the same
    // kPassFailed.
    KG::DeviceRef device = gpu ? gpu->GetSharedDevice() : nullptr;
    if (!device) return kPassFailed;
    const bool resident = SB::QueryInterface<PN::IHardwareResidentBufferAccessVideoFrame>(frame) != nullptr;
    const SVxHSLDeviceContext defaults{};
    const SVxHSLDeviceContext& ctx = context ? *context : defaults;
    SB::VideoFrameRef result;
    try {
        const SB::FrameRect b = frame->GetBounds();
        // A negative result and a missing frame both give kNoBuffer, while an allocation that
        // throws is reported as kNoMemory.
        if (PN::CreateGPUVideoFrame(device, b.width, b.height, frame->GetPixelFormat(), result) < 0 || !result) return kNoBuffer;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    std::shared_ptr<KG::ColorConvertParams> params;
    moxcore::utility::Guid key;
    // When colorSpaceAware is 0 this leaves params null and key at its initial value, and the
    // kernel receives them like that.
    GetEffectColorConverterParams(ctx.colorSpace, colorSpaceAware != 0, ctx.settings, params, key);
    IVxRenderServices* services = GetRenderServices();
    SB::VideoFrameRef input = frame;
    if (!services || !services->InvokeHSLCurvesKernel(result, input, m_pTables[0].get(), m_pTables[1].get(), m_pLayer.get(),
                                                      m_pParser.get(), device, resident, params, &key, colorSpaceAware != 0))
        return kNoBuffer;
    // Only the caller's pointer is exchanged, so other owners of the old frame keep the frame they
    // had.
    frame = result;
    return kOK;
}

}  // namespace Tintora

VX_NAMESPACE_END
