// Fast frame buffer resizing beside cv::resize, on one thread on both sides
// and, for the 8-bit rows, on all cores (our bands, OpenCV's default
// threads, a banded copy as the limit):
// 4096x2160 -> 1920x1080 8-bit RGBA with filters (4,4) against
// INTER_LINEAR, float RGBA (4,4) against INTER_LINEAR on CV_32FC4, 8-bit
// (2,4) (mip chain, then resample) against INTER_AREA, and one exact
// halving 3840x2160 -> 1920x1080 (2,2) against INTER_AREA, with a plain
// copy of the source bytes as the copy limit. Goals: (4,4) not slower than
// INTER_LINEAR, (2,4) at most a quarter of INTER_AREA, the halving at most
// twice the copy. The frame is a smooth pattern, where every filter agrees
// closely; each pair is compared before it is timed. Ours resizes into the
// same destination every call, which keeps its planes between calls.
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

namespace {

using namespace vxside;
using FFB = CVxFastFrameBuffer;

constexpr u32 kOutW = 1920, kOutH = 1080;

f32 Pattern(u32 x, u32 y, u32 c) { return 0.5f + 0.45f * std::sin(f32(x) * 0.013f + f32(c)) * std::cos(f32(y) * 0.017f + 0.5f * f32(c)); }

struct SFrame {
    SFrame(u32 w, u32 h, u32 type) : b(w, h, false, type, 1, 1, false, false) {
        b.AllocatePlanes();
        for (u32 y = 0; y < h; ++y) {
            u8* row = b.PlaneData(0) + u64(y) * b.m_uStride;
            for (u32 x = 0; x < w; ++x)
                for (u32 c = 0; c < 4; ++c) {
                    const f32 v = Pattern(x, y, c);
                    if (type == kVxSampleF32)
                        std::memcpy(row + 16 * x + 4 * c, &v, 4);
                    else
                        row[4 * x + c] = u8(v * 255.0f + 0.5f);
                }
        }
        mat = cv::Mat(int(h), int(w), type == kVxSampleF32 ? CV_32FC4 : CV_8UC4, b.PlaneData(0), b.m_uStride);
        copy.resize(b.m_uPlaneBytes);
    }
    FFB b;
    cv::Mat mat;
    std::vector<u8> copy;
};

SFrame& Frame(u32 w, u32 /*h*/, u32 type) {
    static SFrame f8(4096, 2160, kVxSampleU8), f32frame(4096, 2160, kVxSampleF32), half8(3840, 2160, kVxSampleU8);
    if (type == kVxSampleF32) return f32frame;
    return w == 4096 ? f8 : half8;
}

template <class T>
SAgreement Against(const FFB& ours, const cv::Mat& theirs, double tolerance) {
    std::vector<T> a, b;
    for (u32 y = 0; y < ours.m_uHeight; ++y) {
        const T* r = reinterpret_cast<const T*>(ours.PlaneData(0) + u64(y) * ours.m_uStride);
        a.insert(a.end(), r, r + 4 * ours.m_uWidth);
        const T* t = theirs.ptr<T>(int(y));
        b.insert(b.end(), t, t + 4 * ours.m_uWidth);
    }
    return Compare(a.data(), b.data(), a.size(), tolerance);
}

// args: source width, sample type, reduction filter, enlargement filter,
// OpenCV interpolation
void SetOpenCVThreads(int n) { cv::setNumThreads(n); }

void BM_ResizeOpenCV(benchmark::State& state) {
    const u32 w = u32(state.range(0)), type = u32(state.range(1)), rf = u32(state.range(2)), ef = u32(state.range(3));
    const int inter = int(state.range(4));
    const unsigned threads = UseThreads(unsigned(state.range(5)), SetOpenCVThreads);
    SFrame& f = Frame(w, 2160, type);
    // The same destination every call, as a player resizing each frame
    // keeps it: its planes and the mip levels are reused.
    std::unique_ptr<FFB> out(new FFB(kOutW, kOutH, false, type, 1, 1, false, false));
    bool resized = false;
    cv::Mat theirs;
    const auto ours = [&] { resized = f.b.ResizeInto(rf, ef, out.get(), false, true); };
    const auto other = [&] { cv::resize(f.mat, theirs, cv::Size(int(kOutW), int(kOutH)), 0, 0, inter); };
    const auto copy = [&] { BandedCopy(f.copy.data(), f.b.PlaneData(0), f.b.m_uStride, f.b.m_uHeight); };
    const bool isFloat = type == kVxSampleF32;
    const double tolerance = isFloat ? 0.01 : 3.0;
    const std::string tol = isFloat ? "0.01" : "3 codes";
    const std::string filters = "(" + std::to_string(rf) + "," + std::to_string(ef) + ")";
    SRow row{"resize " + filters, std::to_string(w) + "x2160 -> 1920x1080 RGBA " + (isFloat ? "float" : "u8"), threads,
             std::string("OpenCV ") + CV_VERSION + " cv::resize " + (inter == cv::INTER_LINEAR ? "INTER_LINEAR" : "INTER_AREA"),
             "RGBA within " + tol + " on a smooth frame"};
    RunJob(
        state, row,
        [&] {
            ours();
            other();
            if (!resized) {
                state.SkipWithError("resize refused");
                return false;
            }
            return isFloat ? Agreed(state, Against<f32>(*out, theirs, tolerance), tolerance, "RGBA float")
                           : Agreed(state, Against<u8>(*out, theirs, tolerance), tolerance, "RGBA u8");
        },
        ours, other, copy);
}
BENCHMARK(BM_ResizeOpenCV)
    ->ArgNames({"width", "type", "rf", "ef", "cv", "threads"})
    ->Args({4096, kVxSampleU8, 4, 4, cv::INTER_LINEAR, 1})
    ->Args({4096, kVxSampleU8, 4, 4, cv::INTER_LINEAR, 0})
    ->Args({4096, kVxSampleF32, 4, 4, cv::INTER_LINEAR, 1})
    ->Args({4096, kVxSampleU8, 2, 4, cv::INTER_AREA, 1})
    ->Args({4096, kVxSampleU8, 2, 4, cv::INTER_AREA, 0})
    ->Args({3840, kVxSampleU8, 2, 2, cv::INTER_AREA, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
