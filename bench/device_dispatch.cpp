// The dispatcher's host side, record mode, warm caches: a layer of five
// "Gain" passes on a 64x64 RGBA f32 frame (goal: at most 2 us a pass, that
// is 0.03 of one PoCL enqueue plus clFinish of the same kind of kernel,
// which bench_sbs_device_pocl times as BM_ColorGainPocl/64/64), and one
// colour-space-aware "KvColor.BasicCorrection3" pass with its 12 uniforms
// and the colour-parameter copy (goal: at most 4 us). "us_per_pass" is the
// time of one pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/gpuengine/detail/VxDevicePassTable.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgColorConvertParams.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/picton/PnGPUVideoFrame.h"

namespace {

using namespace Tintora;

struct SDispatchBench {
    KG::DeviceRef device = std::make_shared<KG::Device>();
    CVxKGCompositingEngine engine;
    CVxScriptParser script;
    SB::VideoFrameRef input, output;
    std::vector<CVxString> passes;

    explicit SDispatchBench(const std::vector<const char*>& names) {
        // Record mode never runs a kernel: any registered entry will do.
        for (const SPassKernelEntry& e : DevicePassKernelEntries())
            if (!KG::LoadKernel(device, e.module, e.entry)) KG::RegisterKernel(e.module, e.entry, PassKernelSignature(e.kind), nullptr);
        device->SetAPI(3);
        device->SetLaunchMode(KG::LaunchMode::Record);
        engine.m_pDevice = device;
        engine.m_pColorParams = std::make_shared<KG::ColorConvertParams>();
        PN::CreateGPUVideoFrame(device, 64, 64, moxmediatypes::kPixelFormat_DeviceFloatA, input);
        PN::CreateGPUVideoFrame(device, 64, 64, moxmediatypes::kPixelFormat_DeviceFloatA, output);
        char error[CVxScriptParser::kErrorSize];
        for (const char* u : {"gain", "tempTint", "Saturation", "lumaCoeff", "ExposureMax", "prePostScale", "HDRExp", "Specular", "Slope",
                              "Blacks", "Whites", "oneInLinearSpace", "zeroInLinearSpace"})
            for (const char* c : {".x", ".y", ".z", ".w"}) script.SetVariable((std::string(u) + c).c_str(), error, 1.25);
        for (const char* n : names) passes.emplace_back(n);
    }
    bool Run() {
        SB::VideoFrameRef out = output;
        return engine.bInvokeKernels(out, input, passes.data(), u32(passes.size()), &script, 1.0f, nullptr, 0, 0, 0, nullptr, nullptr);
    }
};

void Time(benchmark::State& state, SDispatchBench& bench) {
    if (!bench.Run()) {
        state.SkipWithError("the dispatcher refused the layer");
        return;
    }
    u64 n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.Run());
        // The record list is emptied now and then; its growth is amortised.
        if (++n % 1024 == 0) bench.device->ClearLaunchRecords();
    }
    state.counters["us_per_pass"] =
        benchmark::Counter(double(bench.passes.size()) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DispatchFiveGainPasses64(benchmark::State& state) {
    SDispatchBench bench({"Gain", "Gain", "Gain", "Gain", "Gain"});
    Time(state, bench);
}
BENCHMARK(BM_DispatchFiveGainPasses64);

void BM_DispatchBasicCorrection3Aware64(benchmark::State& state) {
    SDispatchBench bench({"KvColor.BasicCorrection3"});
    bench.engine.SetColorSpaceAware(true);
    Time(state, bench);
}
BENCHMARK(BM_DispatchBasicCorrection3Aware64);

}  // namespace

VX_BENCH_MAIN();
