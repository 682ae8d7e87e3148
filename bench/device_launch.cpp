// The CPU device's launch path. Goals: begin, seven pushes, finish and
// launch of a TextureArgs record in record mode under 0.5 us; an upload hit
// of 12 vec4 under 0.15 us; the memory-bound c x g kernel at 3840x2160 on
// all workers at least 0.8 of a hand-written banded loop on the same
// executor ("ratio" = loop time / launch time), and at 64x64, one band
// inline, within 1 us of the plain loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchSupport.h"
#include "DeviceColorGain.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/detail/VxDeviceUpload.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "platform/kestrel/KgTexture.h"

namespace {

using namespace Tintora;

void BM_RecordTextureArgsLaunch(benchmark::State& state) {
    auto device = std::make_shared<KG::Device>();
    device->SetAPI(3);
    device->SetLaunchMode(KG::LaunchMode::Record);
    const auto kernel = KG::RegisterKernel("BenchRecord", "Texture", KernelSignatureOf<TextureArgs>(), nullptr);
    void* out = device->GetDeviceMemoryAllocator()->Allocate(1 << 16, 0, 0);
    KG::TextureRef texture;
    device->CreateTexture(64, 64, 0, 4, 4, texture);
    const KernelArgs<TextureArgs> record(reinterpret_cast<u64>(out), 0, texture, 64, moxmediatypes::kPixelFormat_DeviceFloatA, 64, 64);
    u64 n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LaunchKernel(device, kernel, TextureArgs{}, {4, 4, 1}, {16, 16, 1}, record));
        // The record list is emptied now and then; its growth is amortised.
        if (++n % 4096 == 0) device->ClearLaunchRecords();
    }
}
BENCHMARK(BM_RecordTextureArgsLaunch);

void BM_UploadHit12(benchmark::State& state) {
    auto device = std::make_shared<KG::Device>();
    std::vector<f32> block(48);
    for (u32 i = 0; i < 48; ++i) block[i] = f32(i) * 0.25f;
    auto first = UploadShaderParameters(device, block.data(), 12);
    for (auto _ : state) benchmark::DoNotOptimize(UploadShaderParameters(device, block.data(), 12));
    state.counters["hit"] = UploadShaderParameters(device, block.data(), 12) == first;
}
BENCHMARK(BM_UploadHit12);

// What a launch costs beyond its kernel: a 64x64 launch of a kernel that
// does nothing (run mode, one band inline).
void NoWork(const KG::LaunchContext&, u32, u32) {}
void BM_EmptyLaunch64(benchmark::State& state) {
    VxInstallDeviceEngine();
    vxbench::SColorGainRig rig(64, 64);
    rig.kernel = KG::RegisterKernel("BenchColorGain", "Nothing", vxbench::ColorGainSignature(), &NoWork);
    for (auto _ : state) benchmark::DoNotOptimize(rig.Launch());
}
BENCHMARK(BM_EmptyLaunch64);

// Launch against the banded loop on the same row-band runner; arg 1 is
// the band count (0 all, 1 one thread).
void BM_ColorGainLaunch(benchmark::State& state) {
    VxInstallDeviceEngine();
    const u32 w = u32(state.range(0)), h = u32(state.range(1));
    CVxRowBands::SetBandCount(u32(state.range(2)));
    vxbench::SColorGainRig rig(w, h);
    std::vector<f32> loopOut(u64(w) * h * 4);
    auto loop = [&] {
        // The bands the device would plan: at least 16,384 pixels each.
        const u32 minRows = u32(std::min<u64>(h, (16384 + w - 1) / w));
        CVxRowBands::RunBands(CVxRowBands::PlanFrame(h, 0, minRows),
                              [&](u32 b, u32 e, u32) { vxbench::ColorGainRows(rig.src, loopOut.data(), w, b, e, rig.gain); });
    };
    loop();
    rig.Launch();
    if (std::memcmp(loopOut.data(), rig.dst, loopOut.size() * 4) != 0) {
        state.SkipWithError("launch and loop disagree");
        return;
    }
    const u64 calls = u64(w) * h <= 4096 ? 2000 : 1;
    vxbench::TimeAlternately(
        state, loop, [&] { rig.Launch(); }, calls);
    CVxRowBands::SetBandCount(0);
}
BENCHMARK(BM_ColorGainLaunch)
    ->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b)->Unit(benchmark::kMicrosecond); })
    ->ArgNames({"w", "h", "bands"})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Args({64, 64, 0});

}  // namespace

VX_BENCH_MAIN();
