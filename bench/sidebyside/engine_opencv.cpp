// The engine's "*fade 0.25" beside OpenCV's addWeighted on CV_32FC4:
// B x 0.75 + F x 0.25 over two 4096x2160 float RGBA frames, one thread.
// Agreement: within 1e-6 (the two sides round a x (1 - k) + b x k and
// a + (b - a) x k differently).
#include <opencv2/core.hpp>

#include "EngineFrames.h"
#include "SideBySide.h"

namespace {

using namespace vxside;

void BM_FadeOpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    CVxRowBands::SetBandCount(1);
    SEngineFrames e;
    const int w = int(SEngineFrames::kW), h = int(SEngineFrames::kH);
    cv::Mat b(h, w, CV_32FC4), f(h, w, CV_32FC4), dst(h, w, CV_32FC4), copy(h, w, CV_32FC4);
    for (int y = 0; y < h; ++y) {
        e.b->ReadRowFloat4(u32(y), 0, u32(w), b.ptr<f32>(y));
        e.f->ReadRowFloat4(u32(y), 0, u32(w), f.ptr<f32>(y));
    }
    const auto ours = [&] { e.Run("B|F|*fade 0.25"); };
    const auto theirs = [&] { cv::addWeighted(b, 0.75, f, 0.25, 0.0, dst); };
    const auto plain = [&] { b.copyTo(copy); };
    SRow row{"\"*fade 0.25\" (program B|F|*fade 0.25)", "4096x2160 RGBA f32", 1, "OpenCV " CV_VERSION " addWeighted CV_32FC4",
             "RGBA f32 within 1e-6"};
    RunJob(
        state, row,
        [&] {
            ours();
            theirs();
            const std::vector<f32> o = e.Pixels();
            return Agreed(state, Compare(o.data(), dst.ptr<f32>(0), o.size(), 1e-6), 1e-6, "RGBA f32");
        },
        ours, theirs, plain);
    CVxRowBands::SetBandCount(0);
}

BENCHMARK(BM_FadeOpenCV)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
