// The CPU device's kernels beside the CPU engine's passes they run. Goals:
// "KvColor.BasicCorrection3" (every stage on, 1920x1080 RGBA f32, one
// worker) at most 1.10x RunPasses of the same pass on one thread; "Gain"
// at most 1.3x RunPasses and at least 0.5x a hand-written c x gain loop;
// five "Gain" passes through bInvokeKernels on 64x64 at most the twin's
// own time plus 4 us a pass; BasicCorrection3 at 3840x2160 at least 6x its
// one-worker speed on 8 workers; the tetrahedral 33^3 kernel at 4096x2160
// on one thread (ffmpeg's lut3d beside it in sidebyside/devlut_ffmpeg.cpp).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "BenchSupport.h"
#include "DeviceColorGain.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/gpuengine/cpudevice/detail/VxTetrahedral.h"
#include "imaging/gpuengine/detail/VxDevicePassTable.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgTexture.h"
#include "platform/picton/PnGPUVideoFrame.h"
#include "platform/picton/PnVideoFrame.h"

namespace {

using namespace Tintora;
using FBF = SVxFrameBufferFormat;

// Puts the same picture and uniforms before the CPU device's kernels and the CPU engine, and times
// one side per benchmark. SPassRig holds the source twice, as device memory and as a CPU frame
// buffer; BC3Rig or GainRig must load the uniforms before a launch or a Cpu call. The
// BasicCorrection3 and Gain device benchmarks first run both sides once and skip with an error
// unless the outputs agree bit for bit. SBands changes a band count that outlives single calls, so
// it sits in a scope and puts the old one back.
const moxmediatypes::PixelFormat kFloat = moxmediatypes::kPixelFormat_DeviceFloatA;

// The band count for the run's length, restored after.
struct SBands {
    // Initialised before the constructor body runs, so it holds the count from before
    // SetBandCount(n).
    u32 saved = CVxRowBands::GetBandCount();
    explicit SBands(u32 n) { CVxRowBands::SetBandCount(n); }
    ~SBands() { CVxRowBands::SetBandCount(saved); }
};

// The interpreter gets a vector as four scalar variables: "gain" with (1.1, 0.9, 1.2, 1) becomes
// gain.x = 1.1 up to gain.w = 1.
void SetVec(CVxScriptParser& p, const char* name, f32 x, f32 y, f32 z, f32 w) {
    const f32 v[4] = {x, y, z, w};
    const char* c[4] = {".x", ".y", ".z", ".w"};
    for (u32 k = 0; k < 4; ++k) p.SetVariable((std::string(name) + c[k]).c_str(), nullptr, v[k]);
}

// BasicCorrection3 with every stage on: the values of its uniforms in block order.
const f32 kBC3Values[12][4] = {{1.1f, 1.0f, 0.9f, 1.0f},
                               {1.3f, 1.3f, 1.3f, 1.3f},
                               {0.2126f, 0.7152f, 0.0722f, 0},
                               {1.5f, 1.5f, 1.5f, 1},
                               {1, 1, 1, 1},
                               {0.8f, 0.8f, 0.8f, 0.8f},
                               {1.2f, 1.2f, 1.2f, 1.2f},
                               {1.1f, 1.1f, 1.1f, 1},
                               {1.05f, 1, 1, 1},
                               {0.95f, 1, 1, 1},
                               {0, 0, 0, 0},
                               {0, 0, 0, 0}};
// Every stage but the gamma layers (bits 0-7).
constexpr u32 kBC3Flags = 0xFF;

// The rig owns four raw device blocks and frees them itself; texture and lookup are bound over src
// and lookupMemory. Pixels are four packed floats, 16 bytes.
struct SPassRig {
    u32 w, h;
    std::shared_ptr<KG::Device> device = std::make_shared<KG::Device>();
    void* src = nullptr;
    void* dst = nullptr;
    void* params = nullptr;
    void* lookupMemory = nullptr;
    KG::TextureRef texture, lookup;
    std::vector<f32> lookupTexels = std::vector<f32>(1024 * 4 * 4);
    std::unique_ptr<CVxComplexFrameBuffer> cpuSrc, cpuDst;
    CVxScriptParser interp;
    std::unique_ptr<CVxCPUShaderContext> ctx = std::make_unique<CVxCPUShaderContext>();

    SPassRig(u32 width, u32 height) : w(width), h(height) {
        VxInstallDeviceEngine();
        device->SetAPI(3);
        const u64 bytes = u64(w) * h * 16;
        src = device->GetDeviceMemoryAllocator()->Allocate(bytes, 0, 0);
        dst = device->GetDeviceMemoryAllocator()->Allocate(bytes, 0, 0);
        auto* s = static_cast<f32*>(src);
        // i counts floats, so i / 4 is the pixel and i % 4 the channel: at w = 64, i = 261 is
        // pixel 65, channel 1, at x = 1, y = 1.
        for (u64 i = 0; i < u64(w) * h * 4; ++i) s[i] = vxbench::LutSourceSample(u32((i / 4) % w), u32((i / 4) / w), int(i % 4), w, h);
        std::memset(dst, 0, bytes);
        KG::BindTexture(device, KG::DeviceAddress(src), 0, w, h, kFloat, texture);
        // The ramp runs over floats, not texels: it climbs from 0 to 1 in 1024 floats, which is
        // 256 texels, and starts again at i = 1024.
        for (size_t i = 0; i < lookupTexels.size(); ++i) lookupTexels[i] = f32(i % 1024) / 1023.0f;
        lookupMemory = device->GetDeviceMemoryAllocator()->Allocate(lookupTexels.size() * 4, 0, 0);
        std::memcpy(lookupMemory, lookupTexels.data(), lookupTexels.size() * 4);
        KG::BindTexture(device, KG::DeviceAddress(lookupMemory), 0, 1024, 4, kFloat, lookup);
        const FBF f(FBF::kTypeRGBA, FBF::kPrecision32Float, FBF::kOrderRGB, 0, 1, 0, 0);
        cpuSrc.reset(CVxComplexFrameBuffer::Create(w, h, f));
        cpuDst.reset(CVxComplexFrameBuffer::Create(w, h, f));
        // Filled from the device block rather than computed again, so both engines start from the
        // same samples.
        for (u32 y = 0; y < h; ++y) cpuSrc->WriteRowFloat4(y, 0, w, s + u64(y) * w * 4, false);
        ctx->BindTexture(2, 1024, 4, 1, kVxTexture2D, 4, lookupTexels.data(), 0);
    }
    // The body runs before the members are destroyed, so device is still there to take the blocks
    // back. params stays null in a rig that never calls Block, as in BM_GainHandLoop.
    ~SPassRig() {
        for (void* p : {src, dst, params, lookupMemory})
            if (p) device->GetDeviceMemoryAllocator()->Free(p, nullptr);
    }
    // Call it once per rig, before the first launch: the launches pass on the address in params,
    // and the destructor frees the one block it holds.
    void Block(const std::vector<f32>& v) {
        params = device->GetDeviceMemoryAllocator()->Allocate(v.size() * 4, 0, 0);
        std::memcpy(params, v.data(), v.size() * 4);
    }
    // Group counts round up so that a partial group at the edge is covered: 1080 rows give (1080 +
    // 15) / 16 = 68 groups, or 1088 rows, while the true w and h travel in the record. LoadKernel
    // is part of the call, so its cost counts in the timed loop.
    i32 LaunchBC3() {
        const KernelArgs<ImageArgs> rec(DeviceImageArg(reinterpret_cast<u64>(dst), w, h, w, kFloat, 2),
                                        DeviceImageArg(reinterpret_cast<u64>(src), w, h, w, kFloat, 1), lookup,
                                        reinterpret_cast<u64>(params), w, kFloat, w, h, kBC3Flags);
        return LaunchKernel(device, KG::LoadKernel(device, "KvColorBasicCorrection3", "ShaderKernel_KvColorBasicCorrection3"), ImageArgs{},
                            {(w + 15) / 16, (h + 15) / 16, 1}, {16, 16, 1}, rec);
    }
    i32 LaunchGain() {
        const KernelArgs<TextureArgs> rec(reinterpret_cast<u64>(dst), reinterpret_cast<u64>(params), texture, w, kFloat, w, h);
        return LaunchKernel(device, KG::LoadKernel(device, "Gain", "ShaderKernel_Gain"), TextureArgs{}, {(w + 15) / 16, (h + 15) / 16, 1},
                            {16, 16, 1}, rec);
    }
    bool Cpu(const char* pass, const u8* switches) {
        const CVxString name(pass);
        return ctx->RunPasses(cpuDst.get(), cpuSrc.get(), &name, 1, &interp, 1, 1.0f, nullptr, 0, 0, switches, 0);
    }
};

// Feeds one table to both engines: row i goes to the interpreter under the pass's i-th uniform
// name and to the same place in the block, 48 floats for 12 uniforms. The pass must be in the
// device pass table, since its names drive the loop.
void BC3Rig(SPassRig& rig, u8 switches[16]) {
    std::vector<f32> block;
    const SDevicePass* pass = FindDevicePass("KvColor.BasicCorrection3");
    for (u32 i = 0; i < 12 && i < pass->uniforms.Count(); ++i) {
        SetVec(rig.interp, pass->uniforms.names[i].c_str(), kBC3Values[i][0], kBC3Values[i][1], kBC3Values[i][2], kBC3Values[i][3]);
        block.insert(block.end(), kBC3Values[i], kBC3Values[i] + 4);
    }
    rig.Block(block);
    for (u32 k = 0; k < 8; ++k) switches[k] = 1;
}

// Needs a launch and a Cpu call first. It compares bits, not values: 0.0 against -0.0 counts as
// different, and equal NaN patterns count as the same.
bool SameAsCpu(SPassRig& rig) {
    std::vector<f32> row(size_t(rig.w) * 4);
    for (u32 y = 0; y < rig.h; ++y) {
        rig.cpuDst->ReadRowFloat4(y, 0, rig.w, row.data());
        if (std::memcmp(row.data(), static_cast<const f32*>(rig.dst) + u64(y) * rig.w * 4, row.size() * 4) != 0) return false;
    }
    return true;
}

void BM_BasicCorrection3Device(benchmark::State& state) {
    const u32 w = u32(state.range(0)), h = u32(state.range(1)), workers = u32(state.range(2));
    SPassRig rig(w, h);
    u8 sw[16] = {};
    BC3Rig(rig, sw);
    SBands bands(workers);
    // The order matters: || runs the launch, then the CPU pass, and compares once both have
    // written.
    if (rig.LaunchBC3() != KG::kSuccess || !rig.Cpu("KvColor.BasicCorrection3", sw) || !SameAsCpu(rig)) {
        state.SkipWithError("device and CPU differ");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(rig.LaunchBC3());
    state.SetItemsProcessed(state.iterations() * i64(w) * h);
}
// Wall-clock time, because the library's CPU time is by default the main thread's and would leave
// out other workers. The two 3840x2160 runs differ just in workers, which gives the speed-up.
BENCHMARK(BM_BasicCorrection3Device)
    ->ArgNames({"w", "h", "workers"})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 8})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_BasicCorrection3Cpu(benchmark::State& state) {
    SPassRig rig(1920, 1080);
    u8 sw[16] = {};
    BC3Rig(rig, sw);
    for (auto _ : state) benchmark::DoNotOptimize(rig.Cpu("KvColor.BasicCorrection3", sw));
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_BasicCorrection3Cpu)->UseRealTime()->Unit(benchmark::kMillisecond);

// The gains are written out once for each side, so the two lists must stay equal or SameAsCpu
// fails.
void GainRig(SPassRig& rig) {
    SetVec(rig.interp, "gain", 1.1f, 0.9f, 1.2f, 1.0f);
    rig.Block({1.1f, 0.9f, 1.2f, 1.0f});
}

void BM_GainDevice(benchmark::State& state) {
    SPassRig rig(1920, 1080);
    GainRig(rig);
    SBands bands(1);
    if (rig.LaunchGain() != KG::kSuccess || !rig.Cpu("Gain", nullptr) || !SameAsCpu(rig)) {
        state.SkipWithError("device and CPU differ");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(rig.LaunchGain());
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_GainDevice)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GainCpu(benchmark::State& state) {
    SPassRig rig(1920, 1080);
    GainRig(rig);
    for (auto _ : state) benchmark::DoNotOptimize(rig.Cpu("Gain", nullptr));
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_GainCpu)->UseRealTime()->Unit(benchmark::kMillisecond);

// A direct loop over the rig's device memory, with no launch and no interpreter. It passes its own
// gains, so it needs no GainRig.
void BM_GainHandLoop(benchmark::State& state) {
    SPassRig rig(1920, 1080);
    const f32 gain[4] = {1.1f, 0.9f, 1.2f, 1.0f};
    for (auto _ : state) {
        vxbench::ColorGainRows(static_cast<const f32*>(rig.src), static_cast<f32*>(rig.dst), 1920, 0, 1080, gain);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_GainHandLoop)->UseRealTime()->Unit(benchmark::kMillisecond);

// Five "Gain" passes on 64x64: the dispatcher with running kernels, and
// the twin's five runs.
void BM_FiveGainsDispatcher(benchmark::State& state) {
    VxInstallDeviceEngine();
    auto device = std::make_shared<KG::Device>();
    device->SetAPI(3);
    CVxKGCompositingEngine engine;
    engine.m_pDevice = device;
    CVxScriptParser script;
    SetVec(script, "gain", 1.01f, 0.99f, 1.0f, 1.0f);
    SB::VideoFrameRef in, out;
    PN::CreateGPUVideoFrame(device, 64, 64, kFloat, in);
    PN::CreateGPUVideoFrame(device, 64, 64, kFloat, out);
    const CVxString names[5] = {CVxString("Gain"), CVxString("Gain"), CVxString("Gain"), CVxString("Gain"), CVxString("Gain")};
    for (auto _ : state) {
        // The call gets a reference of its own, so out still names the target frame in the next
        // iteration whatever happens to o.
        SB::VideoFrameRef o = out;
        benchmark::DoNotOptimize(engine.bInvokeKernels(o, in, names, 5, &script, 1.0f, nullptr, 0, 0, 0, nullptr, nullptr));
    }
}
BENCHMARK(BM_FiveGainsDispatcher)->Unit(benchmark::kMicrosecond);

// One iteration is five runs, to set against one dispatcher call with five names. The runs are not
// chained: they all start from cpuSrc, so no gain builds up.
void BM_FiveGainsCpu(benchmark::State& state) {
    SPassRig rig(64, 64);
    GainRig(rig);
    for (auto _ : state)
        for (int i = 0; i < 5; ++i) benchmark::DoNotOptimize(rig.Cpu("Gain", nullptr));
}
BENCHMARK(BM_FiveGainsCpu)->Unit(benchmark::kMicrosecond);

// The tetrahedral kernel at 4096x2160, 33^3, one worker (ffmpeg's frame).
void BM_Tetrahedral33Device(benchmark::State& state) {
    constexpr u32 w = 4096, h = 2160, n = 33;
    SPassRig rig(w, h);
    std::vector<f32> cube(size_t(n) * n * n * 4);
    for (u32 b = 0; b < n; ++b)
        for (u32 g = 0; g < n; ++g)
            for (u32 r = 0; r < n; ++r) {
                // Red varies fastest, then green, then blue: r = 1, g = 2, b = 0 is texel (0 * 33
                // + 2) * 33 + 1 = 67, at float 268.
                f32* t = &cube[4 * ((size_t(b) * n + g) * n + r)];
                t[0] = std::pow(f32(r) / (n - 1), 0.8f), t[1] = std::pow(f32(g) / (n - 1), 1.2f), t[2] = f32(b) / (n - 1), t[3] = 1;
            }
    void* cubeMemory = rig.device->GetDeviceMemoryAllocator()->Allocate(cube.size() * 4, 0, 0);
    std::memcpy(cubeMemory, cube.data(), cube.size() * 4);
    KG::TextureRef cubeTexture;
    KG::Bind3DTexture(rig.device, KG::DeviceAddress(cubeMemory), n, n, n, kFloat, cubeTexture);
    // Maps a colour in 0..1 onto texel centres: s = 32/33 and o = 0.5/33 send 0 to 0.5/33, the
    // middle of the first texel, and 1 to 32.5/33, the middle of the last.
    const f32 s = f32(n - 1) / n, o = 0.5f / n;
    rig.Block({s, s, s, 1, o, o, o, 0, f32(n), f32(n), f32(n), 0});
    const KernelArgs<ExtraTextureArgs> rec(cubeTexture, reinterpret_cast<u64>(rig.dst), reinterpret_cast<u64>(rig.params), rig.texture, w,
                                           kFloat, w, h);
    // Loaded once ahead of the loop, so unlike LaunchBC3 and LaunchGain the timing has no
    // LoadKernel in it.
    const KG::KernelHandle k =
        KG::LoadKernel(rig.device, "COMPOP_LUT3D_TetrahedralInterpolation", "ShaderKernel_COMPOP_LUT3D_TetrahedralInterpolation");
    SBands bands(u32(state.range(0)));
    // Plain division is enough here: 4096 / 16 = 256 and 2160 / 16 = 135 are exact.
    for (auto _ : state) benchmark::DoNotOptimize(LaunchKernel(rig.device, k, ExtraTextureArgs{}, {w / 16, h / 16, 1}, {16, 16, 1}, rec));
    state.SetItemsProcessed(state.iterations() * i64(w) * h);
    rig.device->GetDeviceMemoryAllocator()->Free(cubeMemory, nullptr);
}
BENCHMARK(BM_Tetrahedral33Device)->ArgNames({"workers"})->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
