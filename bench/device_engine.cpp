// The device engine's whole render against the CPU engine's: a three-layer
// grading (QUORAN.Primary, KvColor.BasicCorrection3 and a 33-cube "*lut")
// on a 1920 x 1080 RGBA f32 frame, both on this machine's cores (goal: the
// device render on the CPU device at most 1.15 times the CPU engine's;
// "ratio" is CPU time / device time, so at least 0.87). Both renders are
// checked to agree before timing. Then the warm device render's host side
// in Record mode, where no kernel runs (goal: under 50 us a frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BenchSupport.h"
#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/VxCPUShaderMachine.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxCompDataProvider.h"
#include "platform/picton/PnGPUVideoFrame.h"

namespace {

using namespace Tintora;

// Renders one synthetic frame through a CPU engine and a device engine with the same grading and
// cube, and times them. SRig holds both sides: its constructor writes identical pixels to a frame
// buffer and a device frame, RunCPU leaves its picture in out, RunDevice leaves its own in result,
// and Difference reads the two, so it needs both renders first. Rig() shares one SRig between the
// benchmarks. The device's launch mode is therefore shared state, which a benchmark must set
// before it renders.
constexpr u32 kW = 1920, kH = 1080;

// Repeatable test pattern from -0.1 to 1.1, so values below 0 and above 1 go through the grading
// too. For x = 0, y = 0, c = 1 it gives 101 / 999 * 1.2 - 0.1, about 0.021.
f32 Value(u32 x, u32 y, u32 c) { return f32((x * 7 + y * 13 + c * 101) % 1000) / 999.0f * 1.2f - 0.1f; }

struct SRig {
    CVx3DLUT cube;
    // Held by reference count, not by a smart pointer: the destructor gives it up with Release.
    CVxGradingParamStorage* grading = new CVxGradingParamStorage();
    // CPU side.
    CVxCPUCompositingEngine cpu;
    CVxSimpleCompDataProvider cpuProvider;
    std::unique_ptr<CVxComplexFrameBuffer> in, out;
    // Device side.
    KG::DeviceRef device = std::make_shared<KG::Device>();
    CVxKGCompositingEngine engine;
    CVxSimpleCompDataProvider deviceProvider;
    SB::VideoFrameRef frame, result;

    SRig() {
        // Both installs run once, as Rig() builds a single SRig, and come before the first
        // bRender.
        VxInstallCPUShaderMachine();
        VxInstallDeviceEngine();
        auto* primary = new CVxShaderParamStorage;
        primary->SetEffectName("QUORAN.Primary");
        primary->SetString("gainMid", "1.1,1.05,0.95", "");
        primary->SetString("offsetLow", "0.02,0,-0.01", "");
        auto* basic = new CVxShaderParamStorage;
        basic->SetEffectName("BasicCorrection3");
        // Every stage moved, as in the DeviceEqualsCPU band-count test.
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
        // Layer order is part of the test: primary goes in ahead of basic, and both engines read
        // this one list.
        grading->AddLayer(primary);
        grading->AddLayer(basic);
        cube.Allocate(33, true);
        for (u32 b = 0; b < 33; ++b)
            for (u32 g = 0; g < 33; ++g)
                for (u32 r = 0; r < 33; ++r) {
                    f32* e = cube.GetEntry(r, g, b);
                    // Index / 32 maps the 33 lattice points onto 0 to 1. Each colour channel gets
                    // a different curve, so mixed-up axes would change the picture: entry (8, 16,
                    // 16) holds 0.5, 0.5, 0.25.
                    e[0] = std::sqrt(r / 32.0f);
                    e[1] = g / 32.0f;
                    e[2] = (b / 32.0f) * (b / 32.0f);
                    e[3] = 1.0f;
                }
        SVxFrameBufferFormat f(SVxFrameBufferFormat::kTypeRGBA, SVxFrameBufferFormat::kPrecision32Float, SVxFrameBufferFormat::kOrderRGB, 0,
                               0, 0, 0);
        // Set before the format is used, so in and out are created with the same row layout.
        f.SetAlignedLineStride(kW);
        in.reset(CVxComplexFrameBuffer::Create(kW, kH, f));
        out.reset(CVxComplexFrameBuffer::Create(kW, kH, f));
        PN::CreateGPUVideoFrame(device, kW, kH, moxmediatypes::kPixelFormat_DeviceFloatA, frame);
        auto* pix = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(frame);
        auto* mem = SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(frame);
        for (u32 y = 0; y < kH; ++y) {
            // The host writes straight through the device address, which works because this device
            // runs on the machine's own cores. Rows are stepped by GetRowBytes, not by width, as a
            // row may be wider than its pixels.
            auto* row = reinterpret_cast<f32*>(mem->GetDeviceAddress() + u64(y) * pix->GetRowBytes());
            for (u32 x = 0; x < kW; ++x) {
                f32 p[4];
                // One computed value goes to both the device row and p, so the engines start from
                // equal inputs and a later difference comes from the rendering.
                for (u32 c = 0; c < 4; ++c) row[4 * x + c] = p[c] = Value(x, y, c);
                in->SetPixel(x, y, p);
            }
        }
        // The names must match those in the program strings of RunCPU and RunDevice. Only "frame"
        // is bound separately, since the two sides take different frame types.
        for (CVxSimpleCompDataProvider* p : {&cpuProvider, &deviceProvider}) {
            p->SetGrading("*G", grading);
            p->SetLUT("cube", &cube);
        }
        cpuProvider.SetFrameBuffer("frame", in.get(), nullptr);
        deviceProvider.SetVideoFrame("frame", &frame);
    }
    // The providers are members and outlive this body, so the grading is taken out of both before
    // the rig's reference is released.
    ~SRig() {
        cpuProvider.SetGrading("*G", nullptr);
        deviceProvider.SetGrading("*G", nullptr);
        grading->Release();
    }
    bool RunCPU() {
        CVxString program("frame|*G|cube|*lut");
        const u32 size[2] = {kW, kH};
        return cpu.bRender(program, &cpuProvider, size, size, nullptr, out.get(), nullptr, nullptr, false, 0, false, 1.0, 2);
    }
    bool RunDevice() {
        // bRender takes the address of result, so it is reset to the input on each call; otherwise
        // a repeated run would be handed the previous render.
        result = frame;
        return engine.bRender(CVxString("frame|*G|cube|*lut"), &deviceProvider, &result, 0x7FFFFFFF, 1.0, 2);
    }
    // Largest difference of the two results.
    f32 Difference() const {
        auto* pix = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(result);
        auto* mem = SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(result);
        f32 worst = 0.0f;
        // Samples every 7th row and every 3rd column, 155 x 640 pixels with all four channels,
        // which keeps the check short while still spanning the frame.
        for (u32 y = 0; y < kH; y += 7) {
            const auto* row = reinterpret_cast<const f32*>(mem->GetDeviceAddress() + u64(y) * pix->GetRowBytes());
            for (u32 x = 0; x < kW; x += 3) {
                f32 p[4];
                out->GetPixel(x, y, p);
                for (u32 c = 0; c < 4; ++c) worst = std::max(worst, std::fabs(p[c] - row[4 * x + c]));
            }
        }
        return worst;
    }
};

// Built on the first call and kept until exit, so frames and cube are not set up again when the
// library re-enters a benchmark function.
SRig& Rig() {
    static SRig rig;
    return rig;
}

void BM_DeviceVsCPUThreeLayers(benchmark::State& state) {
    SRig& r = Rig();
    // Kernels must really execute here, both for the comparison and for the timing.
    r.device->SetLaunchMode(KG::LaunchMode::Run);
    // These untimed renders supply the two pictures for Difference and also warm both engines.
    if (!r.RunCPU() || !r.RunDevice()) {
        state.SkipWithError("a render failed");
        return;
    }
    const f32 d = r.Difference();
    // The engines must have computed the same frame before their times mean
    // anything.
    if (!(d <= 1e-5f)) {
        state.SkipWithError(("the renders differ by " + std::to_string(d)).c_str());
        return;
    }
    vxbench::TimeAlternately(
        state, [&] { r.RunCPU(); }, [&] { r.RunDevice(); });
}
BENCHMARK(BM_DeviceVsCPUThreeLayers)->Apply([](benchmark::internal::Benchmark* b) {
    vxbench::Alternated(b)->Unit(benchmark::kMillisecond);
});

void BM_DeviceHostSideRecord(benchmark::State& state) {
    SRig& r = Rig();
    r.device->SetLaunchMode(KG::LaunchMode::Record);
    // An untimed render first, so one-time setup stays out of the loop.
    r.RunDevice();
    for (auto _ : state) {
        r.RunDevice();
        // Empties the list inside the loop so that it holds one frame's records at most; the cost
        // of clearing is part of the measured time.
        r.device->ClearLaunchRecords();
    }
    // The rate is iterations * 1e-6 per second, and inverting it gives microseconds per frame: 100
    // frames in 4 ms give 0.025, inverted 40.
    state.counters["us_per_frame"] =
        benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Puts the shared device back to executing kernels for whoever uses the rig next.
    r.device->SetLaunchMode(KG::LaunchMode::Run);
}
BENCHMARK(BM_DeviceHostSideRecord)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace

VX_BENCH_MAIN();
