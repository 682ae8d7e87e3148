// The reduction step of the grading document's automatic tone correction
// beside cv::resize INTER_AREA to the same size: a 4096x2160 8-bit RGBA
// frame to its analysis size 512x272 with filters (5,4) (two mip levels
// blended), as AutoTone asks for it, on one thread and on all cores (our
// bands, OpenCV's default threads, a banded copy as the limit). Goal: at
// most 1.0x INTER_AREA. The frame is a smooth pattern, where both agree
// closely; sizes and pixels are compared before anything is timed. Ours
// resizes into the same destination every call (the reduction of
// AutoTone, which resizes its frame in place, runs the same steps).
#include <cmath>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "SideBySide.h"
#include "SideBySideBands.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/grading/document/VxAutoTone.h"

namespace {

using namespace vxside;
using FFB = CVxFastFrameBuffer;

constexpr u32 kW = 4096, kH = 2160;

f32 Pattern(u32 x, u32 y, u32 c) { return 0.5f + 0.45f * std::sin(f32(x) * 0.005f + f32(c)) * std::cos(f32(y) * 0.006f + 0.5f * f32(c)); }

struct SFrame {
    SFrame() : b(kW, kH, false, kVxSampleU8, 1, 1, false, false) {
        b.AllocatePlanes();
        for (u32 y = 0; y < kH; ++y) {
            u8* row = b.PlaneData(0) + u64(y) * b.m_uStride;
            for (u32 x = 0; x < kW; ++x)
                for (u32 c = 0; c < 4; ++c) row[4 * x + c] = u8(Pattern(x, y, c) * 255.0f + 0.5f);
        }
        mat = cv::Mat(int(kH), int(kW), CV_8UC4, b.PlaneData(0), b.m_uStride);
        copy.resize(b.m_uPlaneBytes);
    }
    FFB b;
    cv::Mat mat;
    std::vector<u8> copy;
};

SFrame& Frame() {
    static SFrame f;
    return f;
}

void SetOpenCVThreads(int n) { cv::setNumThreads(n); }

// args: threads (1, or 0 for every core on both sides)
void BM_AutoToneReductionOpenCV(benchmark::State& state) {
    const unsigned threads = UseThreads(unsigned(state.range(0)), SetOpenCVThreads);
    SFrame& f = Frame();
    u32 w = 0, h = 0;
    Tintora::AutoToneAnalysisSize(kW, kH, &w, &h);
    std::unique_ptr<FFB> out(new FFB(w, h, false, kVxSampleU8, 1, 1, false, false));
    bool resized = false;
    cv::Mat theirs;
    const auto ours = [&] { resized = f.b.ResizeInto(5, 4, out.get(), false, true); };
    const auto other = [&] { cv::resize(f.mat, theirs, cv::Size(int(w), int(h)), 0, 0, cv::INTER_AREA); };
    const auto copy = [&] { BandedCopy(f.copy.data(), f.b.PlaneData(0), f.b.m_uStride, f.b.m_uHeight); };
    const double tolerance = 3.0;
    SRow row{"AutoTone reduction (5,4)", "4096x2160 -> " + std::to_string(w) + "x" + std::to_string(h) + " RGBA u8", threads,
             std::string("OpenCV ") + CV_VERSION + " cv::resize INTER_AREA", "RGBA within 3 codes on a smooth frame"};
    RunJob(
        state, row,
        [&] {
            ours();
            other();
            if (!resized || out->m_uWidth != w || out->m_uHeight != h || theirs.cols != int(w) || theirs.rows != int(h)) {
                state.SkipWithError("the two sides did not make the same size");
                return false;
            }
            std::vector<u8> a, b;
            for (u32 y = 0; y < h; ++y) {
                const u8* r = out->PlaneData(0) + u64(y) * out->m_uStride;
                a.insert(a.end(), r, r + 4 * w);
                const u8* t = theirs.ptr<u8>(int(y));
                b.insert(b.end(), t, t + 4 * w);
            }
            return Agreed(state, Compare(a.data(), b.data(), a.size(), tolerance), tolerance, "RGBA u8");
        },
        ours, other, copy);
}
BENCHMARK(BM_AutoToneReductionOpenCV)->ArgNames({"threads"})->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
