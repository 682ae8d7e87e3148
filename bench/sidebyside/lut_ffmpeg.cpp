// A 33^3 cube over a 4096x2160 float frame beside ffmpeg's lut3d filter
// (its SIMD tetrahedral path on planar float GBRA), one thread and 8 slice
// threads. Ours runs trilinear on packed RGBA through
// CVxColorTransformation::Apply. The two interpolations differ slightly on
// a curved cube, so the outputs are compared within 2e-3.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "BenchSupport.h"
#include "FFmpegLut3d.h"
#include "SideBySide.h"
#include "imaging/grading/luts/VxColorTransformation.h"

namespace {

using namespace vxside;

constexpr u32 kWidth = 4096, kHeight = 2160;

f32 Source(u32 x, u32 y, int c) { return vxbench::LutSourceSample(x, y, c, kWidth, kHeight); }

void BM_CubeApplyFFmpeg(benchmark::State& state) {
    const u32 threads = u32(state.range(0));
    const std::string text = vxbench::CubeText(33);
    const SCubeFile cubeFile(text);
    if (!cubeFile.bWritten) {
        state.SkipWithError("cannot write the cube file");
        return;
    }
    CVxColorTransformation* ours = new CVxColorTransformation;
    if (!ours->Load(CVxString(text.c_str()), nullptr, true, true)) std::abort();

    std::vector<f32> packed(size_t(kWidth) * kHeight * 4);
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) packed[(size_t(y) * kWidth + x) * 4 + c] = Source(x, y, c);
    std::vector<f32> mine = packed, copyTarget(packed.size());

    AVFrame* input = NewGbraFrame(kWidth, kHeight, Source);

    SLut3dGraph graph;
    if (!graph.Open(cubeFile.path, kWidth, kHeight, int(threads))) {
        state.SkipWithError("lut3d graph refused");
        av_frame_free(&input);
        ours->Release();
        return;
    }
    // Ours splits the frame itself, in as many row bands as they have threads.
    const u32 savedBands = CVxRowBands::GetBandCount();
    CVxRowBands::SetBandCount(threads);
    auto applyOurs = [&] { ours->Apply(mine.data(), u64(kWidth) * kHeight); };
    auto applyTheirs = [&] {
        AVFrame* f = av_frame_clone(input);
        if (!graph.Run(f)) std::abort();
        av_frame_free(&f);
    };
    SRow row{"33^3 cube", "4096x2160 RGBA f32 (theirs planar GBRA f32)", threads,
             std::string("ffmpeg ") + av_version_info() + " lut3d tetrahedral", "RGB f32 within 2e-3 (trilinear vs tetrahedral)"};
    RunJob(
        state, row,
        [&] {
            mine = packed;
            applyOurs();
            AVFrame* f = av_frame_clone(input);
            if (!graph.Run(f)) return false;
            const std::vector<f32> theirs = PackedFromGbra(f, kWidth, kHeight);
            av_frame_free(&f);
            return Agreed(state, Compare(mine.data(), theirs.data(), mine.size(), 2e-3), 2e-3, "RGBA f32");
        },
        applyOurs, applyTheirs,
        [&] {
            vxbench::InBands(threads, kHeight, [&](u32 b, u32 e) {
                std::memcpy(&copyTarget[size_t(b) * kWidth * 4], &packed[size_t(b) * kWidth * 4], size_t(e - b) * kWidth * 16);
            });
        });
    CVxRowBands::SetBandCount(savedBands);
    av_frame_free(&input);
    ours->Release();
}
BENCHMARK(BM_CubeApplyFFmpeg)->ArgNames({"threads"})->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
