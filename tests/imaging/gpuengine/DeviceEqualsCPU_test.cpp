// Every device render equals the CPU engine's render of the same grading:
// a table of gradings rendered with both engines' bRender on the CPU
// device, on a 67 x 35 float frame with values in [-0.5, 2] and on a
// half-float one. A difference prints the row, the pass list, the first
// differing pixel and both values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "EngineTestSupport.h"
#include "ShadingMaskDeviceTestSupport.h"
#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/gpuengine/cpudevice/detail/VxDevicePassRows.h"
#include "imaging/gpuengine/detail/VxDevicePassTable.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/masks/VxShadingMask.h"
#include "platform/moxcore/MoxDebugDatabase.h"
#include "platform/strandbase/SbColorSpaceUtils.h"

using namespace vxtest;

namespace {

// Both sizes are odd, so an even vector width or an even number of bands never divides the frame
// exactly. DrawnMask centres its blob on 33, 17, the middle pixel of this size, so the mask has to
// move if the size changes.
constexpr u32 kW = 67, kH = 35;

// Depends on nothing but its arguments, so the CPU frame and the device frame can be filled
// separately and still hold equal values. The products wrap in 32 bits, which is harmless for a
// hash.
f32 InputValue(u32 x, u32 y, u32 c) {
    // A spread over [-0.5, 2] that differs per channel and pixel.
    const u32 h = (x * 73856093u) ^ (y * 19349663u) ^ (c * 83492791u);
    // The remainder runs from 0 to 999, so dividing by 999 reaches both ends of the range. Pixel
    // (0, 0) channel 0 hashes to 0 and gives -0.5; channel 1 leaves 791 and gives about 1.48.
    return -0.5f + 2.5f * f32(h % 1000u) / 999.0f;
}

// A float value passes when it meets either limit. The absolute one covers results near zero,
// where ulps are tiny; the ulp one takes over for larger values, as four ulps at 4.0 are already
// about 1.9e-6.
struct STolerance {
    f32 absolute = 1e-6f;
    u32 ulps = 4;
};

// Distance in units in the last place (sign-magnitude order).
u32 UlpDistance(f32 a, f32 b) {
    i32 ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // Maps negative floats to minus their magnitude, so the integers run in the same order as the
    // floats. Both zeros become 0, and the smallest denormals on either side of zero become -1 and
    // 1, a distance of 2.
    if (ia < 0) ia = i32(0x80000000u) - ia;
    if (ib < 0) ib = i32(0x80000000u) - ib;
    // Widened first, because a large positive and a large negative value can lie further apart
    // than an i32 holds. The result still fits in a u32.
    const i64 d = i64(ia) - i64(ib);
    return u32(d < 0 ? -d : d);
}

// The library's template of an effect with every slider and wheel moved
// off its default.
std::vector<std::pair<std::string, std::string>> OffDefaults(const std::string& effect) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* folder : {"Base", "Korvane Color", "Effects"}) {
        std::ifstream f(std::string(VX_TEST_SOURCE_DIR) + "/templates/" + folder + "/" + effect + ".vxtp");
        // The first folder that has the template wins, and the break below ends the search there.
        // An effect found in none of the folders gives an empty list, so its layer keeps the
        // defaults.
        if (!f) continue;
        std::stringstream text;
        text << f.rdbuf();
        const std::string t = text.str();
        // Compiled once, as the function runs for each moved layer. A tag matches only if its
        // default directly follows its name.
        static const std::regex tag(
            R"re(<(SLIDER|slider|COLORWHEEL|colorwheel)\s+name="?([A-Za-z_][A-Za-z0-9_.]*)"?\s+default="?([-0-9., ]+)"?)re");
        for (auto it = std::sregex_iterator(t.begin(), t.end(), tag); it != std::sregex_iterator(); ++it) {
            std::stringstream values((*it)[3].str());
            std::string part, moved;
            while (std::getline(values, part, ',')) {
                const f64 d = std::atof(part.c_str());
                // Values beyond 10 in magnitude move by a fifth of themselves, smaller ones by
                // 0.15, so wide and narrow slider ranges both shift noticeably. The default
                // "1,0,50" becomes "1.150000,0.150000,60.000000", with the commas between wheel
                // components kept.
                moved += (moved.empty() ? "" : ",") + std::to_string(d + (std::fabs(d) > 10 ? 0.2 * d : 0.15));
            }
            out.emplace_back((*it)[2].str(), moved);
        }
        break;
    }
    return out;
}

// Returns a new layer that the callers hand straight to AddLayer and do not release themselves. A
// neutral layer carries nothing but its effect name, so its values come from the template's
// defaults.
CVxShaderParamStorage* Layer(const std::string& effect, bool neutral) {
    auto* l = new CVxShaderParamStorage;
    l->SetEffectName(effect.c_str());
    if (!neutral)
        for (const auto& [name, value] : OffDefaults(effect)) l->SetString(name.c_str(), value.c_str(), "");
    return l;
}

// One row: its gradings ("*A", "*B"), LUTs and script after the input.
struct SRow {
    std::string name;
    // A function instead of ready-made gradings, because Render builds a fresh set on each call
    // and releases it before returning. The first grading pushed is named "*A" in the script, the
    // second "*B".
    std::function<void(std::vector<CVxGradingParamStorage*>&)> gradings;
    // Appended to "frame", so the default program is "frame|*A". A row that makes no grading has
    // to replace it.
    std::string script = "|*A";
    STolerance tolerance;
    bool colourSpaceAware = false;
    bool intelOpenCL = false;
    // Device colour-management flags; a row whose device render differs by
    // design asserts that it differs.
    u32 deviceFlags = 0;
    bool differs = false;
    // A drawn mask: compared within the tolerance only this far (pixels)
    // from the mask's edges.
    f64 edgeMargin = 0;
    // When given, the device's pass list must be this one.
    std::string passes;
};

// Tables shared by all the rows: a one-dimensional curve, a 9 x 9 x 9 cube, and the same cube with
// a one-dimensional sub-table attached.
struct SLUTs {
    CVx3DLUT curve, cube, combined;
    SLUTs() {
        curve.Allocate(16, false);
        for (u32 i = 0; i < 16; ++i)
            for (u32 c = 0; c < 4; ++c) curve.GetEntry(i)[c] = std::pow(i / 15.0f, 0.8f);
        cube.Allocate(9, true);
        combined.Allocate(9, true);
        for (u32 b = 0; b < 9; ++b)
            for (u32 g = 0; g < 9; ++g)
                for (u32 r = 0; r < 9; ++r) {
                    // Each output channel has its own slope, and blue also takes a little red, so
                    // swapping two axes changes the result. The last entry (8, 8, 8) holds 0.95,
                    // 1.1, 0.9, which puts green above 1.
                    const f32 v[4] = {r / 8.0f * 0.9f + 0.05f, g / 8.0f * 1.1f, b / 8.0f * 0.8f + 0.1f * (r / 8.0f), 1.0f};
                    std::memcpy(cube.GetEntry(r, g, b), v, 16);
                    std::memcpy(combined.GetEntry(r, g, b), v, 16);
                }
        auto sub = std::make_shared<CVx3DLUT>();
        sub->Allocate(16, false);
        for (u32 i = 0; i < 16; ++i)
            for (u32 c = 0; c < 4; ++c) sub->GetEntry(i)[c] = std::sqrt(i / 15.0f);
        combined.SetSubTable(sub);
    }
};

// Holds both engines' pixels as floats, four to a pixel, row by row without padding, whatever the
// frame's precision was. The pass list comes from the device engine, with a semicolon after each
// name.
struct SResult {
    bool cpuOK = false, deviceOK = false;
    std::vector<f32> cpu, device;
    std::string passes;
};

// True only if each listed pass has its module in the kernel table and none of that module's rows
// is marked inexact. An unknown module counts as inexact, while an empty list counts as exact.
bool AllExact(const std::string& passes) {
    u32 count = 0;
    const SVxDeviceKernelRow* rows = VxDevicePassRows(&count);
    std::stringstream s(passes);
    std::string pass;
    while (std::getline(s, pass, ';')) {
        if (pass.empty()) continue;
        const std::string module = PassModuleName(pass);
        bool found = false;
        // Runs on after a match, since a later row with the same module can still be inexact.
        for (u32 i = 0; i < count; ++i)
            if (module == rows[i].module) {
                found = true;
                if (!rows[i].exact) return false;
            }
        if (!found) return false;
    }
    return true;
}

// Renders one set of gradings first on the CPU engine, then on the device engine, from equal
// input. Each block has its own engine and data provider, and the pixels are copied out before
// these go away. The names array allows a row two gradings at most.
SResult Render(const SRow& row, bool half, SLUTs& luts, u32 W = kW, u32 H = kH) {
    SResult out;
    std::vector<CVxGradingParamStorage*> gradings;
    row.gradings(gradings);
    const char* names[] = {"*A", "*B"};

    // CPU.
    SVxFrameBufferFormat format(SVxFrameBufferFormat::kTypeRGBA,
                                half ? SVxFrameBufferFormat::kPrecision16Float : SVxFrameBufferFormat::kPrecision32Float,
                                SVxFrameBufferFormat::kOrderRGB, 0, 0, 0, 0);
    format.SetAlignedLineStride(W);
    std::unique_ptr<CVxComplexFrameBuffer> in(CVxComplexFrameBuffer::Create(W, H, format)),
        result(CVxComplexFrameBuffer::Create(W, H, format));
    for (u32 y = 0; y < H; ++y)
        for (u32 x = 0; x < W; ++x) {
            f32 p[4];
            // The trip through half precision gives the CPU engine the very value that the device
            // frame stores below. Without it the two inputs could already differ by a rounding
            // before either engine ran.
            for (u32 c = 0; c < 4; ++c) p[c] = half ? HalfToFloat(FloatToHalf(InputValue(x, y, c))) : InputValue(x, y, c);
            in->SetPixel(x, y, p);
        }
    {
        CVxCPUCompositingEngine cpu;
        cpu.SetColorSpaceAware(row.colourSpaceAware);
        CVxSimpleCompDataProvider p;
        p.SetFrameBuffer("frame", in.get(), nullptr);
        for (size_t i = 0; i < gradings.size(); ++i) p.SetGrading(names[i], gradings[i]);
        p.SetLUT("curve", &luts.curve);
        p.SetLUT("cube", &luts.cube);
        p.SetLUT("combined", &luts.combined);
        CVxString program(("frame" + row.script).c_str());
        const u32 size[2] = {W, H};
        out.cpuOK = cpu.bRender(program, &p, size, size, nullptr, result.get(), nullptr, nullptr, false, 0, false, 1.0, 2);
        // Takes the gradings out of this provider while they are still alive. The device block
        // registers the same objects again, and they are released once, at the end of the
        // function.
        for (size_t i = 0; i < gradings.size(); ++i) p.SetGrading(names[i], nullptr);
        out.cpu.resize(W * H * 4);
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) result->GetPixel(x, y, &out.cpu[(y * W + x) * 4]);
    }

    // Device.
    {
        auto device = std::make_shared<KG::Device>();
        if (row.intelOpenCL) {
            device->SetAPI(1);
            device->SetVendor(2);
        }
        SVxColorManagementSettings settings;
        settings.flags = row.deviceFlags;
        CVxKGCompositingEngine engine(settings);
        engine.SetColorSpaceAware(row.colourSpaceAware);
        CVxSimpleCompDataProvider p;
        SB::VideoFrameRef frame;
        PN::CreateGPUVideoFrame(device, W, H, half ? moxmediatypes::kPixelFormat_DeviceHalfA : moxmediatypes::kPixelFormat_DeviceFloatA,
                                frame);
        auto* pix = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(frame);
        auto* mem = SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(frame);
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) {
                // The device memory is written directly from here, which works because the device
                // is the CPU one. Rows are stepped by GetRowBytes, which need not equal the width
                // times the pixel size.
                u8* at = reinterpret_cast<u8*>(mem->GetDeviceAddress()) + u64(y) * pix->GetRowBytes();
                for (u32 c = 0; c < 4; ++c) {
                    if (half) {
                        const u16 h = FloatToHalf(InputValue(x, y, c));
                        // Offsets count channels, then bytes: pixel 2, channel 1 is the tenth
                        // value, at byte 18 in a half row and at byte 36 in a float row.
                        std::memcpy(at + (x * 4 + c) * 2, &h, 2);
                    } else {
                        const f32 v = InputValue(x, y, c);
                        std::memcpy(at + (x * 4 + c) * 4, &v, 4);
                    }
                }
            }
        // Starts as a second reference to the input frame and goes to bRender by address. The
        // pixels are read back from whichever frame it refers to afterwards.
        SB::VideoFrameRef output = frame;
        p.SetVideoFrame("frame", &frame);
        for (size_t i = 0; i < gradings.size(); ++i) p.SetGrading(names[i], gradings[i]);
        p.SetLUT("curve", &luts.curve);
        p.SetLUT("cube", &luts.cube);
        p.SetLUT("combined", &luts.combined);
        out.deviceOK = engine.bRender(CVxString(("frame" + row.script).c_str()), &p, &output, 0x7FFFFFFF, 1.0, 2);
        // The pass names live in the engine's layers, so they must be gathered before the engine
        // goes out of scope. With several operators they follow the order of the engine's
        // container, which need not be the script's order.
        for (const auto& [key, op] : engine.m_Operators)
            for (const auto& l : op->m_Layers)
                for (u32 i = 0; i < l->m_uPassCount; ++i) out.passes += std::string(l->m_PassNames[i].GetText()) + ";";
        for (size_t i = 0; i < gradings.size(); ++i) p.SetGrading(names[i], nullptr);
        out.device.resize(W * H * 4);
        auto* opix = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(output);
        auto* omem = SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(output);
        // An output without device memory access skips the loop and leaves the device values at
        // zero.
        for (u32 y = 0; y < H && omem; ++y)
            for (u32 x = 0; x < W; ++x) {
                const u8* at = reinterpret_cast<const u8*>(omem->GetDeviceAddress()) + u64(y) * opix->GetRowBytes();
                for (u32 c = 0; c < 4; ++c) {
                    if (half) {
                        u16 h;
                        std::memcpy(&h, at + (x * 4 + c) * 2, 2);
                        out.device[(y * W + x) * 4 + c] = HalfToFloat(h);
                    } else {
                        std::memcpy(&out.device[(y * W + x) * 4 + c], at + (x * 4 + c) * 4, 4);
                    }
                }
            }
    }
    // Drops the creator's share of each grading, now that both providers have let go of them.
    for (auto* g : gradings) g->Release();
    return out;
}

// The first pixel past the tolerance, as text; empty when all agree.
std::string FirstDifference(const SResult& r, const STolerance& t, bool exact, bool half) {
    // The bounds are the default frame size, so this suits only results rendered without an
    // explicit width and height.
    for (u32 i = 0; i < kW * kH * 4; ++i) {
        const f32 a = r.cpu[i], b = r.device[i];
        // Two NaNs agree whatever their bits. This comes before the exact comparison, which would
        // otherwise tell their payloads apart.
        if (std::isnan(a) && std::isnan(b)) continue;
        bool same;
        // Both values are rounded to half and may differ by one step, measured from the CPU value
        // to the next half above it in magnitude. At 1.0 that step is 1/1024, so a device value of
        // 1.0009766 passes and 1.0019531 does not. The tolerance argument plays no part here.
        if (half)
            same = FloatToHalf(a) == FloatToHalf(b) || std::fabs(HalfToFloat(FloatToHalf(a)) - HalfToFloat(FloatToHalf(b))) <=
                                                           std::fabs(HalfToFloat(u16(FloatToHalf(a) + 1)) - HalfToFloat(FloatToHalf(a)));
        else if (exact)
            same = std::memcmp(&a, &b, 4) == 0;
        else
            same = std::fabs(a - b) <= t.absolute || UlpDistance(a, b) <= t.ulps;
        if (!same) {
            std::ostringstream s;
            s << "pixel (" << (i / 4) % kW << ", " << (i / 4) / kW << ") channel " << i % 4 << ": cpu " << a << " device " << b;
            return s.str();
        }
    }
    return {};
}

// Sets two parameters and leaves the others at their defaults, whereas the table's "moved" row for
// this effect shifts whatever sliders its template lists.
SRow PartialBasicCorrection3() {
    SRow r;
    r.name = "BasicCorrection3 exposure and contrast only";
    r.gradings = [](std::vector<CVxGradingParamStorage*>& g) {
        g.push_back(new CVxGradingParamStorage());
        auto* l = new CVxShaderParamStorage;
        l->SetEffectName("BasicCorrection3");
        l->SetString("Exposure", "0.3", "");
        l->SetString("Contrast", "15", "");
        g.back()->AddLayer(l);
    };
    return r;
}

// A lone gamma layer: a standalone "Linearize" pass on the device.
SRow GammaLayer(const char* effect, const char* gamma, bool colourSpaceAware = false) {
    SRow r;
    r.name = std::string(effect) + " alone" + (colourSpaceAware ? ", colour-space-aware" : "");
    r.colourSpaceAware = colourSpaceAware;
    // Captures the two pointers, not the text behind them, so the strings must outlive the row.
    // The literals passed in Rows do.
    r.gradings = [effect, gamma](std::vector<CVxGradingParamStorage*>& g) {
        g.push_back(new CVxGradingParamStorage());
        auto* l = new CVxShaderParamStorage;
        l->SetEffectName(effect);
        l->SetString("Gamma", gamma, "");
        g.back()->AddLayer(l);
    };
    return r;
}

// The passes no library template row runs, each in a fixture template of
// its own. A pass that reads the layer's input beside the frame before it
// runs after its partner. Left out: the LUT, secondary-key, wheel,
// Technicolor 3-strip and bad-texture passes, which need lookup textures or
// the key's scratch memory, and Convolve and GaussianBlur(Range), whose
// engines disagree.
const char* const kFixturePasses[] = {"QUORAN.StereoColorMatch",
                                      "QUORAN.AutoColorMatch",
                                      "QUORAN.GainOffset",
                                      "SecondaryPass3",
                                      "BleachBypass",
                                      "ColorMatch",
                                      "ColorMatch2",
                                      "ColorSpace",
                                      "fxDithering",
                                      "fxPaletteCut",
                                      "fxInversion",
                                      "fxKuwaharaFilter(5x5)",
                                      "fxKuwaharaFilter(7x7)",
                                      "fxLegalizeNTSC",
                                      "fxLegalizePAL",
                                      "fxNight",
                                      "fxDay2NiteH",
                                      "fxDay2NiteH;fxDay2NiteV",
                                      "fxSepiaTone",
                                      "fxSobelOperator",
                                      "fxCrayonDrawing",
                                      "fxOutline",
                                      "fxEmboss",
                                      "fxCopperplate",
                                      "fxTechnicolor(2strip)",
                                      "fxTinting",
                                      "fxDegrainPass1",
                                      "fxDegrainPass1;fxDegrainPass2",
                                      "fxAntiAliasH",
                                      "fxAntiAliasH;fxAntiAliasComposerH",
                                      "fxAntiAliasV",
                                      "fxAntiAliasV;fxAntiAliasComposerV",
                                      "fxMedianFilter(3x3)H",
                                      "fxMedianFilter(3x3)V",
                                      "fxMedianFilter(5x5)H",
                                      "fxMedianFilter(5x5)V",
                                      "fxMedianFilter(7x7)H",
                                      "fxMedianFilter(7x7)V",
                                      "fxKeyer",
                                      "HDRLayer",
                                      "Rec709toPQ",
                                      "SolidFill"};

// A trailing semicolon adds no empty entry: "A;B" and "A;B;" both give two names.
std::vector<std::string> SplitPasses(const std::string& passes) {
    std::vector<std::string> out;
    std::stringstream s(passes);
    for (std::string p; std::getline(s, p, ';');) out.push_back(p);
    return out;
}

// The template's file name, its SHADER name and the effect name set on the layer must all agree,
// so each of them is built here.
std::string FixtureEffect(const std::string& passes) {
    std::string name = "CheckPass";
    for (const std::string& p : SplitPasses(passes)) name += "_" + PassModuleName(p);
    return name;
}

// Small values off every neutral one; counts and line widths where
// the kernels expect them.
std::string FixtureValue(const std::string& uniform) {
    // The next two entries are reciprocals, 6 and 0.1666667, and have to be changed together.
    if (uniform == "numOfColors") return "6,6,6,6";
    if (uniform == "invNumOfColors") return "0.1666667,0.1666667,0.1666667,0.1666667";
    if (uniform == "lineWidth") return "1,1,1,1";
    if (uniform == "inverse") return "1,1,1,0";
    // By name, so a uniform two passes share has one value.
    const u32 index = NameKey(uniform) % 5;
    std::string out;
    // The values step through 0.2, 0.35, 0.5, 0.65 and 0.8 and wrap round. An index of 3 gives
    // 0.65, 0.8, 0.2, 0.35, so the four channels always differ from one another.
    for (u32 c = 0; c < 4; ++c) out += (c ? "," : "") + std::to_string(0.2 + 0.15 * ((index + c) % 5));
    return out;
}

// Writes the fixture templates into their own folder of the registry's
// root and rescans it, once.
void WriteFixturePasses() {
    // The static initialiser runs the lambda on the first call only; later calls find the
    // templates in place and scan nothing.
    static const bool written = [] {
        namespace fs = std::filesystem;
        const fs::path folder = fs::path(EngineTemplateRoot()) / "01_PassFixtures";
        std::error_code ec;
        fs::create_directories(folder, ec);
        for (const char* passes : kFixturePasses) {
            std::ofstream f(folder / (FixtureEffect(passes) + ".vxtp"));
            f << "<SHADER name=\"" << FixtureEffect(passes) << "\" passes=\"" << passes << "\">\n";
            std::vector<std::string> declared;
            for (const std::string& pass : SplitPasses(passes)) {
                const SDevicePass* p = FindDevicePass(pass);
                EXPECT_NE(p, nullptr) << pass;
                // A pass missing from the device table has already failed the expectation above.
                // The null check lets the loop go on, so the other fixtures are still written.
                for (u32 i = 0; p && i < p->uniforms.Count(); ++i) {
                    const std::string& u = p->uniforms.names[i];
                    // Two passes of one fixture can share a uniform, which must be declared once.
                    // FixtureValue goes by name, so both passes would get the same value anyway.
                    if (std::find(declared.begin(), declared.end(), u) != declared.end()) continue;
                    declared.push_back(u);
                    f << "<EXTERN name=\"" << u << "\" default=\"" << FixtureValue(u) << "\">\n";
                }
            }
        }
        // Scans after the loop, when each stream has closed and written its file. Until this scan
        // the registry does not know the new effects.
        CVxShaderManager::GetInstance(CVxString()).ScanFolders();
        return true;
    }();
    (void)written;
}

// A wobbly feathered spline over the middle of the frame.
CVxShadingMask* DrawnMask() {
    // Returns a mask whose one share belongs to the caller. It takes no arguments on purpose of
    // agreement: the mask a row renders with and the one the comparison measures edges from must
    // be identical.
    auto* m = new CVxShadingMask(0);
    m->m_dWidth = kW;
    m->m_dHeight = kH;
    SplineBlob(*m->GetData()->GetAt(0), 33, 17, 12, 11, 0.2, 4);
    return m;
}

// The first pixel and channel more than tolerance apart at least margin
// pixels from the mask's edges; empty when all agree.
std::string FirstDifferenceAwayFromEdges(const SResult& r, f64 tolerance, f64 margin) {
    // Rebuilds the mask instead of fetching it from the row, so this check fits only rows whose
    // layer uses DrawnMask.
    CVxShadingMask* mask = DrawnMask();
    std::string out;
    for (u32 c = 0; c < 4 && out.empty(); ++c) {
        // The helper compares single-channel planes, so each channel is pulled out of the
        // interleaved pixels first.
        std::vector<f32> a(kW * kH), b(kW * kH);
        for (u32 i = 0; i < kW * kH; ++i) {
            a[i] = r.cpu[i * 4 + c];
            b[i] = r.device[i * 4 + c];
        }
        u32 x = 0, y = 0;
        const f64 worst = MaxDifferenceAwayFromEdges(*mask, a, b, kW, kH, margin, &x, &y);
        // Written as a negated "within", so that a NaN difference is reported; a plain "greater
        // than" would let it pass.
        if (!(worst <= tolerance)) {
            std::ostringstream s;
            s << "pixel (" << x << ", " << y << ") channel " << c << ": cpu " << a[y * kW + x] << " device " << b[y * kW + x];
            out = s.str();
        }
    }
    mask->Release();
    return out;
}

std::vector<SRow> Rows() {
    std::vector<SRow> rows;
    rows.push_back(PartialBasicCorrection3());
    rows.push_back(GammaLayer("Linearize", "2.2"));
    rows.push_back(GammaLayer("HighlightRecovery", "2.4"));
    rows.push_back(GammaLayer("Linearize", "2.2", true));
    rows.push_back(GammaLayer("HighlightRecovery", "2.4", true));
    // Turns a function that makes one layer into a row's gradings function, with that layer alone
    // in a new grading. The maker runs again for each render, so no layer is shared between
    // renders. It is captured by value because the returned lambda outlives this call.
    auto one = [](std::function<CVxShaderParamStorage*()> make) {
        return [make](std::vector<CVxGradingParamStorage*>& g) {
            g.push_back(new CVxGradingParamStorage());
            g.back()->AddLayer(make());
        };
    };
    for (const char* effect :
         {"Gain", "QUORAN.Primary", "QUORAN.SimplePrimary", "BasicCorrection", "BasicCorrection2", "BasicCorrection3", "LookAdjustments",
          "ToneCurves", "Wheels", "Vignette", "Sharpness", "SecondaryLayer", "ASC-Combined", "PrimaryRGBCurves", "fxBloom"})
        for (bool neutral : {true, false}) {
            SRow r;
            r.name = std::string(effect) + (neutral ? " neutral" : " moved");
            r.gradings = one([effect, neutral] { return Layer(effect, neutral); });
            rows.push_back(r);
        }
    for (u32 alpha : {0u, 1u, 2u}) {
        SRow r;
        r.name = "opacity 0.5, alpha mode " + std::to_string(alpha);
        r.gradings = one([alpha] {
            auto* l = Layer("Gain", false);
            l->SetOpacity(0.5f);
            l->SetMaskMode(alpha);
            return l;
        });
        rows.push_back(r);
    }
    for (u32 mode : {1u, 2u}) {
        SRow r;
        r.name = "parametric mask, mode " + std::to_string(mode);
        r.gradings = one([mode] {
            auto* l = Layer("Gain", false);
            auto* m = new CVxShadingMask(4);
            l->SetShadingMask(m);
            // Drops the creator's share once the layer has the mask, which leaves the layer to
            // keep it alive.
            m->Release();
            l->SetVectorMask(mode);
            return l;
        });
        r.tolerance.absolute = 2e-2f;
        rows.push_back(r);
    }
    for (u32 mode : {1u, 2u}) {
        SRow r;
        r.name = "drawn mask, mode " + std::to_string(mode);
        r.gradings = one([mode] {
            // Gain's template has no slider to move; Vignette's runs the same
            // pass with a gain off 1.
            auto* l = Layer("Vignette", false);
            auto* m = DrawnMask();
            l->SetShadingMask(m);
            m->Release();
            l->SetVectorMask(mode);
            return l;
        });
        r.tolerance.absolute = 1e-3f;
        r.edgeMargin = 2;
        rows.push_back(r);
    }
    for (const char* pass : kFixturePasses) {
        SRow r;
        r.name = std::string("fixture ") + pass;
        const std::string effect = FixtureEffect(pass);
        // Asks for the neutral layer because the fixture's own defaults already lie off neutral.
        // OffDefaults would find nothing to move, as it reads only the library folders and their
        // slider and wheel tags.
        r.gradings = one([effect] { return Layer(effect, true); });
        // Puts a semicolon after each name, as Render does, so "A;B" is expected back as "A;B;".
        // This proves that the device ran the fixture's passes and did not skip or replace one.
        for (const std::string& p : SplitPasses(pass)) r.passes += p + ";";
        rows.push_back(r);
    }
    for (f32 opacity : {0.5f, 0.9995f}) {
        SRow r;
        r.name = "group at " + std::to_string(opacity);
        r.gradings = [opacity](std::vector<CVxGradingParamStorage*>& g) {
            g.push_back(new CVxGradingParamStorage());
            auto* begin = new CVxShaderParamStorage;
            begin->SetEffectName("__GroupBegin");
            auto* end = new CVxShaderParamStorage;
            end->SetEffectName("__GroupEnd");
            // The group's opacity is set on its end layer; the begin layer carries nothing but its
            // name.
            end->SetOpacity(opacity);
            g.back()->AddLayer(begin);
            g.back()->AddLayer(Layer("Gain", false));
            g.back()->AddLayer(end);
        };
        rows.push_back(r);
    }
    for (const char* lut : {"curve", "cube", "combined"}) {
        SRow r;
        r.name = std::string("*lut ") + lut;
        // No grading is needed, as the script below takes only the frame and one of the three
        // tables that Render registers.
        r.gradings = [](std::vector<CVxGradingParamStorage*>&) {};
        r.script = std::string("|") + lut + "|*lut";
        rows.push_back(r);
    }
    {
        SRow r;
        r.name = "*fade 0.3 between two gradings";
        // The order matters: Gain is pushed first and becomes *A, QUORAN.Primary becomes *B.
        r.gradings = [](std::vector<CVxGradingParamStorage*>& g) {
            for (const char* e : {"Gain", "QUORAN.Primary"}) {
                g.push_back(new CVxGradingParamStorage());
                g.back()->AddLayer(Layer(e, false));
            }
        };
        r.script = "|*push|*A|*pop|*B|*fade 0.3";
        rows.push_back(r);
    }
    {
        SRow r;
        r.name = "ColorCurves on Intel OpenCL";
        r.gradings = one([] { return Layer("ColorCurves", false); });
        // Changes only the device that Render creates; the CPU engine renders this row like the
        // others.
        r.intelOpenCL = true;
        rows.push_back(r);
    }
    for (const char* effect : {"Gain", "BasicCorrection3", "Wheels"}) {
        SRow r;
        r.name = std::string(effect) + " colour-space aware";
        r.gradings = one([effect] { return Layer(effect, false); });
        r.colourSpaceAware = true;
        rows.push_back(r);
    }
    {
        // Tetrahedral interpolation on the device against the CPU's
        // trilinear one: a reference, not an equal.
        SRow r;
        r.name = "*lut cube, tetrahedral";
        r.gradings = [](std::vector<CVxGradingParamStorage*>&) {};
        r.script = "|cube|*lut";
        r.deviceFlags = 1;
        // Turns the check round: the row fails if the two engines agree within the tolerance,
        // which would mean that the flag had no effect on the device.
        r.differs = true;
        rows.push_back(r);
    }
    {
        SRow r;
        r.name = "LUT layer with an absolute path";
        r.gradings = one([] {
            const std::string path = std::string(::testing::TempDir()) + "vx_check_abs.cube";
            // The stream is a temporary, so the file is closed at the end of this statement,
            // before the layer names it. Three of the eight corners are moved off identity, to
            // 0.9, 0.1 and 0.8, so the table changes the picture.
            std::ofstream(path) << "LUT_3D_SIZE 2\n0 0 0\n0.9 0 0\n0 1 0\n1 1 0.1\n0 0 1\n1 0 1\n0 1 0.8\n1 1 1\n";
            auto* l = new CVxShaderParamStorage;
            l->SetEffectName("LUT");
            l->SetString("LUT", path.c_str(), "");
            return l;
        });
        rows.push_back(r);
    }
    for (u32 key = 0; key < 4; ++key) {
        SRow r;
        r.name = "ShowKey " + std::to_string(key);
        // The key display mixes through the blurred key: a few 1e-6 apart.
        r.tolerance.absolute = 1e-5f;
        r.gradings = one([key] {
            auto* l = Layer("SecondaryLayer", false);
            l->SetDouble("ShowKey", key, "0");
            return l;
        });
        rows.push_back(r);
    }
    return rows;
}

TEST(DeviceEqualsCPU, EveryRowOnFloatAndHalfFrames) {
    // The engine support has to be installed before the fixtures, which are written under its
    // template root and picked up by a scan of its registry.
    InstallEngine();
    WriteFixturePasses();
    // The colour-space-aware rows run the CPU engine with the new colour
    // management and its ACES grading switch on, as the device runs.
    SB::ColorSpaceUtils::SetNewColorManagementEnabled(true);
    moxcore::debug::DebugDatabase::Instance().SetEntry("TintoraGradingInACESForCPU", "1");
    SLUTs luts;
    for (bool half : {false, true})
        for (const SRow& row : Rows()) {
            const SResult r = Render(row, half, luts);
            const std::string label = row.name + (half ? " (half)" : " (float)");
            // Refusing a row is compared too: if only one engine renders it, the test stops here,
            // as there are no two pictures to compare.
            ASSERT_EQ(r.cpuOK, r.deviceOK) << label << " passes " << r.passes;
            // Rows both engines refuse compare nothing; none is expected.
            EXPECT_TRUE(r.cpuOK) << label << " renders on neither engine";
            if (!r.cpuOK) continue;
            if (!row.passes.empty()) EXPECT_EQ(r.passes, row.passes) << label;
            // Bit equality is asked for only when the environment variable is set, to whatever
            // value, on float frames whose row keeps the default tolerance and whose kernels are
            // all marked exact. A row that widens its tolerance, such as ShowKey, thus never takes
            // this path.
            const bool exact = std::getenv("VX_DEVICE_CPU_EXACT") && !half && row.tolerance.absolute <= 1e-6f && AllExact(r.passes);
            // Passes after the first read the frame's own precision on the
            // device (its ping-pong frames are half floats) and float on the
            // CPU: multi-pass rows on half frames differ by that rounding.
            const bool multiPass = std::count(r.passes.begin(), r.passes.end(), ';') > 1;
            STolerance tolerance = row.tolerance;
            // Raises the limit but never lowers it: a row at 1e-6 goes to 5e-3, while the
            // parametric mask rows would keep their 2e-2.
            if (half && multiPass) tolerance.absolute = std::max(tolerance.absolute, 5e-3f);
            std::string d;
            if (row.edgeMargin > 0)
                // Half frames add one half ulp of the top of the range.
                d = FirstDifferenceAwayFromEdges(r, half ? 1e-3 + 1.0 / 512 : row.tolerance.absolute, row.edgeMargin);
            else
                d = FirstDifference(r, tolerance, exact, half && !multiPass);
            if (row.differs)
                EXPECT_FALSE(d.empty()) << label << " should differ by design";
            else
                EXPECT_TRUE(d.empty()) << label << " passes [" << r.passes << "]" << (exact ? " exact" : "") << ": " << d;
        }
    // Both switches are global to the process, so they are turned off again for the tests that
    // follow.
    SB::ColorSpaceUtils::SetNewColorManagementEnabled(false);
    moxcore::debug::DebugDatabase::Instance().SetEntry("TintoraGradingInACESForCPU", "");
}

TEST(DeviceEqualsCPU, ThreadedBasicCorrection3IsTheSameOnAnyBandCount) {
    // A full-size frame with every stage on splits into many bands: each
    // band must see only its own state.
    InstallEngine();
    SLUTs luts;
    SRow row;
    row.name = "BasicCorrection3 moved";
    row.gradings = [](std::vector<CVxGradingParamStorage*>& g) {
        g.push_back(new CVxGradingParamStorage());
        auto* primary = new CVxShaderParamStorage;
        primary->SetEffectName("QUORAN.Primary");
        primary->SetString("gainMid", "1.1,1.05,0.95", "");
        primary->SetString("offsetLow", "0.02,0,-0.01", "");
        g.back()->AddLayer(primary);
        auto* basic = new CVxShaderParamStorage;
        basic->SetEffectName("BasicCorrection3");
        for (const auto& [name, value] : {std::pair{"Temp", "5"},
                                          {"Tint", "3"},
                                          {"Exposure", "0.3"},
                                          {"Contrast", "15"},
                                          {"Highlights", "10"},
                                          {"Shadows", "10"},
                                          {"Whites", "5"},
                                          {"Blacks", "5"},
                                          {"Specular", "0.15"},
                                          {"Saturation", "110"}})
            basic->SetString(name, value, "");
        g.back()->AddLayer(basic);
    };
    // Adds a table lookup after the two graded layers, so the bands also cover the *lut operator.
    row.script = "|*A|cube|*lut";
    const u32 saved = CVxRowBands::GetBandCount();
    std::vector<f32> first;
    // The first run is the reference, the second repeats it with the same eight bands to catch
    // results that vary from run to run, and the third uses a single band.
    for (u32 bands : {8u, 8u, 1u}) {
        CVxRowBands::SetBandCount(bands);
        const SResult r = Render(row, false, luts, 1920, 1080);
        ASSERT_TRUE(r.cpuOK && r.deviceOK) << bands;
        // Only the device pixels are compared between runs; the CPU engine just has to succeed.
        if (first.empty()) first = r.device;
        size_t at = 0;
        while (at < first.size() && std::memcmp(&first[at], &r.device[at], 4) == 0) ++at;
        // The walk above stops at the first value whose bits differ, so reaching the end means the
        // frames are identical. The message is evaluated only on failure, when the index is still
        // inside both vectors.
        EXPECT_EQ(at, first.size()) << bands << " bands: value " << r.device[at] << " against " << first[at] << " at " << at;
    }
    // The band count is shared by everything that uses row bands, so the saved value goes back
    // before the test ends.
    CVxRowBands::SetBandCount(saved);
}

}  // namespace
