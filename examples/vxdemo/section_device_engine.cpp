// The device engine against the CPU engine: one grading (QUORAN.Primary,
// KvColor.BasicCorrection3 under a parametric mask, a 3-D LUT, a group at
// 0.5) rendered by both on a 160 x 90 frame, step by step; both results
// and their difference amplified 1000 times are written as BMP files, and
// the largest difference of each step is printed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Demo.h"
#include "DemoFixtures.h"
#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/VxCPUShaderMachine.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxCompDataProvider.h"
#include "imaging/masks/VxShadingMask.h"
#include "platform/picton/PnGPUVideoFrame.h"

namespace {

using namespace Tintora;

constexpr unsigned kW = 160, kH = 90;

// Dividing by kW - 1 and kH - 1 makes the ramps reach exactly 1 at the last pixel: x = 159 gives u
// = 1. Blue runs from 0.5 at the top left to 0.25 at the bottom right, and alpha is 1.
f32 Input(unsigned x, unsigned y, unsigned c) {
    const f32 u = f32(x) / (kW - 1), v = f32(y) / (kH - 1);
    return c == 0 ? u : c == 1 ? v : c == 2 ? 0.5f * (1 - u) + 0.25f * v : 1.0f;
}

CVxShaderParamStorage* NewLayer(const char* effect, std::initializer_list<std::pair<const char*, const char*>> values) {
    // The new layer is returned as a raw pointer. Grading passes it straight to AddLayer and does
    // not release it afterwards, so a caller that keeps the layer elsewhere has to settle its
    // ownership.
    auto* l = new CVxShaderParamStorage;
    l->SetEffectName(effect);
    for (const auto& [n, v] : values) l->SetString(n, v, "");
    return l;
}

// The grading of the first count steps.
CVxGradingParamStorage* Grading(unsigned count) {
    // The caller owns the result and must call Release on it. Counts 2 and 3 build the same
    // layers, because the LUT of step 3 comes from the render script and not from the grading.
    auto* g = new CVxGradingParamStorage();
    // The group markers enclose the layers between them, so this one goes in first and its partner
    // last, both under the same count test.
    if (count >= 4) g->AddLayer(NewLayer("__GroupBegin", {}));
    g->AddLayer(NewLayer("QUORAN.Primary", {{"gainMid", "1.1,1.0,0.9"}, {"offsetLow", "0.02,0,-0.02"}}));
    if (count >= 2) {
        auto* basic = NewLayer("BasicCorrection3", {{"Temp", "5"},
                                                    {"Tint", "3"},
                                                    {"Exposure", "0.4"},
                                                    {"Contrast", "20"},
                                                    {"Highlights", "10"},
                                                    {"Shadows", "10"},
                                                    {"Whites", "5"},
                                                    {"Blacks", "5"},
                                                    {"Specular", "0.15"},
                                                    {"Saturation", "120"}});
        auto* mask = new CVxShadingMask(4);
        basic->SetShadingMask(mask);
        // This drops the reference held here since new, leaving the mask to the layer. The mask
        // pointer must not be used after this line.
        mask->Release();
        basic->SetVectorMask(1);
        g->AddLayer(basic);
    }
    if (count >= 4) {
        auto* end = NewLayer("__GroupEnd", {});
        // The group's opacity is set on its closing layer, not on the opening one.
        end->SetOpacity(0.5f);
        g->AddLayer(end);
    }
    return g;
}

bool WriteFloat(const std::string& path, const std::vector<f32>& px, f32 gain) {
    // One row buffer serves every callback, so the returned pointer is good only until the next
    // row is requested.
    std::vector<unsigned char> row(kW * 4);
    return vxdemo::WriteBmp32(path.c_str(), kW, kH, [&](unsigned y) -> const void* {
        for (unsigned x = 0; x < kW; ++x) {
            const f32* p = &px[(y * kW + x) * 4];
            // The gain is applied before clamping. With a gain of 1000 a difference of 0.0004
            // becomes 0.4 and is stored as 102, while anything from 0.001 up is full white.
            for (unsigned c = 0; c < 3; ++c) row[x * 4 + 2 - c] = (unsigned char)(std::clamp(p[c] * gain, 0.0f, 1.0f) * 255.0f + 0.5f);
            row[x * 4 + 3] = 255;
        }
        return row.data();
    });
}

int DeviceEngineSection() {
    VxInstallCPUShaderMachine();
    VxInstallDeviceEngine();
    CVx3DLUT cube;
    // With 17 entries per axis the indices run from 0 to 16, so dividing by 16 covers 0 to 1. Red
    // index 4 gives 0.5, blue index 4 gives 0.125, and green is unchanged.
    vxdemo::FillCube(cube, 17, [](u32 r, u32 g, u32 b, f32* e) {
        e[0] = std::sqrt(r / 16.0f);
        e[1] = g / 16.0f;
        e[2] = std::pow(b / 16.0f, 1.5f);
    });
    SVxFrameBufferFormat format(SVxFrameBufferFormat::kTypeRGBA, SVxFrameBufferFormat::kPrecision32Float, SVxFrameBufferFormat::kOrderRGB,
                                0, 0, 0, 0);
    // The stride is part of the format, so it is set before the two buffers are created from it.
    format.SetAlignedLineStride(kW);
    std::unique_ptr<CVxComplexFrameBuffer> in(CVxComplexFrameBuffer::Create(kW, kH, format)),
        out(CVxComplexFrameBuffer::Create(kW, kH, format));
    KG::DeviceRef device = std::make_shared<KG::Device>();
    SB::VideoFrameRef frame;
    if (PN::CreateGPUVideoFrame(device, kW, kH, moxmediatypes::kPixelFormat_DeviceFloatA, frame) < 0) return 1;
    auto* pix = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(frame);
    auto* mem = SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(frame);
    for (unsigned y = 0; y < kH; ++y) {
        // Rows are stepped by the frame's own byte count, which may be larger than kW * 16. The
        // device address is used as an ordinary pointer, which works because this is the CPU
        // device.
        auto* row = reinterpret_cast<f32*>(mem->GetDeviceAddress() + u64(y) * pix->GetRowBytes());
        for (unsigned x = 0; x < kW; ++x) {
            f32 p[4];
            // One assignment feeds both engines the same float, so a difference in the results
            // cannot come from the input.
            for (unsigned c = 0; c < 4; ++c) row[4 * x + c] = p[c] = Input(x, y, c);
            in->SetPixel(x, y, p);
        }
    }
    static const char* const kSteps[] = {"QUORAN.Primary", "+ KvColor.BasicCorrection3 under a parametric mask", "+ a 17-cube LUT",
                                         "+ all in a group at 0.5"};
    // These are overwritten in every step, so the files written after the loop show step 4, the
    // complete grading.
    std::vector<f32> cpuPixels(kW * kH * 4), devicePixels(kW * kH * 4), difference(kW * kH * 4);
    std::printf("  device engine on the CPU device against the CPU engine, %ux%u float RGBA\n", kW, kH);
    for (unsigned step = 1; step <= 4; ++step) {
        CVxGradingParamStorage* grading = Grading(step);
        // From step 3 on the script also applies the cube. Both engines get the same text, and its
        // names must match those set on the providers below.
        const std::string script = step >= 3 ? "frame|*G|cube|*lut" : "frame|*G";
        CVxCPUCompositingEngine cpu;
        CVxSimpleCompDataProvider cp;
        cp.SetFrameBuffer("frame", in.get(), nullptr);
        cp.SetGrading("*G", grading);
        cp.SetLUT("cube", &cube);
        CVxString program(script.c_str());
        const u32 size[2] = {kW, kH};
        const bool cpuOK = cpu.bRender(program, &cp, size, size, nullptr, out.get(), nullptr, nullptr, false, 0, false, 1.0, 2);
        CVxKGCompositingEngine engine;
        CVxSimpleCompDataProvider dp;
        // The engine receives the address of this reference and may change what it refers to. The
        // pixels are therefore read back through result, not through frame.
        SB::VideoFrameRef result = frame;
        dp.SetVideoFrame("frame", &frame);
        dp.SetGrading("*G", grading);
        dp.SetLUT("cube", &cube);
        const bool deviceOK = engine.bRender(CVxString(script.c_str()), &dp, &result, 0x7FFFFFFF, 1.0, 2);
        // Both providers outlive the grading, since they are destroyed at the end of the
        // iteration. Their pointers are cleared first so that neither is left pointing at a
        // released object.
        cp.SetGrading("*G", nullptr);
        dp.SetGrading("*G", nullptr);
        grading->Release();
        if (!cpuOK || !deviceOK) {
            std::printf("    %-52s render failed (CPU %d, device %d)\n", kSteps[step - 1], cpuOK, deviceOK);
            return 1;
        }
        auto* rpix = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(result);
        auto* rmem = SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(result);
        f32 worst = 0.0f;
        for (unsigned y = 0; y < kH; ++y) {
            const auto* row = reinterpret_cast<const f32*>(rmem->GetDeviceAddress() + u64(y) * rpix->GetRowBytes());
            for (unsigned x = 0; x < kW; ++x) {
                f32* c = &cpuPixels[(y * kW + x) * 4];
                // GetPixel writes its four floats straight into cpuPixels, and c then serves as
                // the reference for the comparison.
                out->GetPixel(x, y, c);
                for (unsigned k = 0; k < 4; ++k) {
                    devicePixels[(y * kW + x) * 4 + k] = row[4 * x + k];
                    difference[(y * kW + x) * 4 + k] = std::fabs(row[4 * x + k] - c[k]);
                    worst = std::max(worst, difference[(y * kW + x) * 4 + k]);
                }
            }
        }
        // The difference is only reported. The section's return value depends on rendering and
        // writing, not on how large the difference is.
        std::printf("    %-52s largest difference %.3g\n", kSteps[step - 1], worst);
    }
    const std::string folder = vxdemo::OutputFolder();
    // The chain stops at the first file that fails, so the later ones are then not written.
    const bool written = WriteFloat(folder + "/device_engine_device.bmp", devicePixels, 1.0f) &&
                         WriteFloat(folder + "/device_engine_cpu.bmp", cpuPixels, 1.0f) &&
                         WriteFloat(folder + "/device_engine_difference_x1000.bmp", difference, 1000.0f);
    std::printf("  wrote device_engine_device.bmp, device_engine_cpu.bmp and device_engine_difference_x1000.bmp: %s\n",
                written ? "ok" : "failed");
    return written ? 0 : 1;
}

}  // namespace

VX_DEMO_SECTION("device engine", 83, DeviceEngineSection);
