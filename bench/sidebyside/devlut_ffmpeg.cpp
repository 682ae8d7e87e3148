// The CPU device's tetrahedral 33^3 LUT kernel beside ffmpeg's lut3d
// filter with its SIMD tetrahedral path (planar float GBRA), on the same
// 4096x2160 frame and thread count: 1 and 8. Both interpolate
// tetrahedrally on the same cube, so they agree within 1e-5.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "BenchSupport.h"
#include "FFmpegLut3d.h"
#include "SideBySide.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "platform/kestrel/KgTexture.h"

namespace {

using namespace vxside;
using namespace Tintora;

// Both frame sides must stay multiples of 16: the launch below counts its 16x16 groups as kWidth /
// 16 by kHeight / 16, here 256 by 135, and a remainder would get no group.
constexpr u32 kWidth = 4096, kHeight = 2160, kSize = 33;

// Fills the device buffer and ffmpeg's input frame alike, so both sides start from the same
// samples.
f32 Source(u32 x, u32 y, int c) { return vxbench::LutSourceSample(x, y, c, kWidth, kHeight); }

// The cube of the text as packed RGBA texels, red fastest.
std::vector<f32> CubeTexels(const std::string& text) {
    std::vector<f32> t;
    t.reserve(size_t(kSize) * kSize * kSize * 4);
    // Skips one header line, so the text must hold exactly one line before the numbers. From there
    // strtof passes over spaces and line ends itself, and each call resumes where the last one
    // stopped.
    const char* p = std::strchr(text.c_str(), '\n') + 1;
    for (u32 i = 0; i < kSize * kSize * kSize; ++i) {
        char* end = nullptr;
        for (int k = 0; k < 3; ++k) {
            t.push_back(std::strtof(p, &end));
            p = end;
        }
        // The text has three numbers per entry; the fourth pads the texel to the four-float format
        // the texture is bound with.
        t.push_back(1.0f);
    }
    return t;
}

void BM_TetrahedralDeviceFFmpeg(benchmark::State& state) {
    const u32 threads = u32(state.range(0));
    const std::string text = vxbench::CubeText(kSize);
    const SCubeFile cubeFile(text);
    // Tested before any device memory is taken, so this return has nothing to free.
    if (!cubeFile.bWritten) {
        state.SkipWithError("cannot write the cube file");
        return;
    }

    VxInstallDeviceEngine();
    auto device = std::make_shared<KG::Device>();
    device->SetAPI(3);
    const moxmediatypes::PixelFormat fmt = moxmediatypes::kPixelFormat_DeviceFloatA;
    // Four f32 make 16 bytes a pixel, 135 MiB for each of the two frames.
    const u64 bytes = u64(kWidth) * kHeight * 16;
    auto* src = static_cast<f32*>(device->GetDeviceMemoryAllocator()->Allocate(bytes, 0, 0));
    auto* dst = static_cast<f32*>(device->GetDeviceMemoryAllocator()->Allocate(bytes, 0, 0));
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) src[(size_t(y) * kWidth + x) * 4 + c] = Source(x, y, c);
    const std::vector<f32> cube = CubeTexels(text);
    void* cubeMemory = device->GetDeviceMemoryAllocator()->Allocate(cube.size() * 4, 0, 0);
    std::memcpy(cubeMemory, cube.data(), cube.size() * 4);
    KG::TextureRef cubeTexture, in;
    KG::Bind3DTexture(device, KG::DeviceAddress(cubeMemory), kSize, kSize, kSize, fmt, cubeTexture);
    KG::BindTexture(device, KG::DeviceAddress(src), 0, kWidth, kHeight, fmt, in);
    // Maps 0..1 onto texel centres: 0 gives 0.5/33, the centre of the first texel, and 1 gives
    // 32/33 + 0.5/33 = 32.5/33, the centre of the last. Without this the ends of the range would
    // fall on the texture's edges.
    const f32 s = f32(kSize - 1) / kSize, o = 0.5f / kSize;
    const f32 block[12] = {s, s, s, 1, o, o, o, 0, f32(kSize), f32(kSize), f32(kSize), 0};
    void* params = device->GetDeviceMemoryAllocator()->Allocate(sizeof block, 0, 0);
    std::memcpy(params, block, sizeof block);
    // The record carries the output and the parameter block as addresses, which is why block was
    // copied into device memory first.
    const KernelArgs<ExtraTextureArgs> rec(cubeTexture, reinterpret_cast<u64>(dst), reinterpret_cast<u64>(params), in, kWidth, fmt, kWidth,
                                           kHeight);
    const KG::KernelHandle kernel =
        KG::LoadKernel(device, "COMPOP_LUT3D_TetrahedralInterpolation", "ShaderKernel_COMPOP_LUT3D_TetrahedralInterpolation");

    AVFrame* input = NewGbraFrame(kWidth, kHeight, Source);
    SLut3dGraph graph;
    // The graph gets the same thread count as the row bands below, which keeps the two timings
    // comparable.
    if (!graph.Open(cubeFile.path, kWidth, kHeight, int(threads))) {
        state.SkipWithError("lut3d graph refused");
        av_frame_free(&input);
        return;
    }
    // The band count is static state shared by the whole process, so it is saved here and put back
    // after the job.
    const u32 savedBands = CVxRowBands::GetBandCount();
    CVxRowBands::SetBandCount(threads);
    auto applyOurs = [&] {
        if (LaunchKernel(device, kernel, ExtraTextureArgs{}, {kWidth / 16, kHeight / 16, 1}, {16, 16, 1}, rec) != KG::kSuccess)
            std::abort();
    };
    auto applyTheirs = [&] {
        // The clone is a new reference to the same pixels, not a copy of them. Run leaves its
        // result in f, so input stays available for the next pass and f is freed each time.
        AVFrame* f = av_frame_clone(input);
        if (!graph.Run(f)) std::abort();
        av_frame_free(&f);
    };
    std::vector<f32> copyTarget(size_t(kWidth) * kHeight * 4);
    SRow row{"33^3 cube, tetrahedral", "4096x2160 RGBA f32 (theirs planar GBRA f32)", threads,
             std::string("ffmpeg ") + av_version_info() + " lut3d tetrahedral", "RGB f32 within 1e-5"};
    RunJob(
        state, row,
        [&] {
            applyOurs();
            AVFrame* f = av_frame_clone(input);
            if (!graph.Run(f)) return false;
            const std::vector<f32> theirs = PackedFromGbra(f, kWidth, kHeight);
            av_frame_free(&f);
            return Agreed(state, Compare(dst, theirs.data(), theirs.size(), 1e-5), 1e-5, "RGBA f32");
        },
        applyOurs, applyTheirs,
        [&] {
            // The plain copy is split over the same number of threads. Offsets count floats, 4 a
            // pixel, while the length counts bytes, 16 a pixel.
            vxbench::InBands(threads, kHeight, [&](u32 b, u32 e) {
                std::memcpy(&copyTarget[size_t(b) * kWidth * 4], &src[size_t(b) * kWidth * 4], size_t(e - b) * kWidth * 16);
            });
        });
    CVxRowBands::SetBandCount(savedBands);
    av_frame_free(&input);
    // Freed after RunJob has returned, because its lambdas work on these blocks.
    for (void* p : {static_cast<void*>(src), static_cast<void*>(dst), cubeMemory, params})
        device->GetDeviceMemoryAllocator()->Free(p, nullptr);
}
BENCHMARK(BM_TetrahedralDeviceFFmpeg)->ArgNames({"threads"})->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
