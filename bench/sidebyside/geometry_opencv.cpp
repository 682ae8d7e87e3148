// The CPU warp and the recursive Gaussian blur beside OpenCV, 4096 x 2160,
// on one thread and on all cores (our bands against OpenCV's default thread
// count; the copy limit is then a banded copy):
// - translation by (0.5, 0.25) of a float RGBA frame (our separable
//   four-tap path) against cv::warpAffine bilinear on CV_32FC4;
// - the general path (7 degrees, scale 1.1, cubic convolution) against
//   cv::warpAffine bicubic on the same frame;
// - the blur of one float plane, rows and columns, at sigma 2, 8 and 20,
//   against cv::GaussianBlur (kernel size from sigma, zero border).
// The filters differ (bilinear or a = -0.75 beside our a = -1 from a table
// of 1024 weights, an exact Gaussian beside the recursive one), so the
// outputs are compared on a smooth frame away from the borders, within the
// stated tolerance.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "SideBySide.h"
#include "SideBySideBands.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/geometry/VxImageTransform.h"
#include "imaging/framebuffer/geometry/VxRecursiveBlur.h"
#include "imaging/framebuffer/geometry/VxWarpResample.h"

namespace {

using namespace vxside;
using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

constexpr int kW = 4096, kH = 2160;
constexpr int kMargin = 64;

std::unique_ptr<CVxComplexFrameBuffer> FloatFrame() {
    return std::unique_ptr<CVxComplexFrameBuffer>(
        CVxComplexFrameBuffer::Create(kW, kH, F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0)));
}

cv::Mat View(CVxComplexFrameBuffer& f) { return cv::Mat(kH, kW, CV_32FC4, f.GetWritableData(), f.GetLineStride()); }

// Smooth in both axes, so different interpolators agree closely.
void FillSmooth(CVxComplexFrameBuffer& f) {
    for (int y = 0; y < kH; ++y) {
        f32* row = reinterpret_cast<f32*>(f.GetWritableData() + u64(y) * f.GetLineStride());
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c) row[4 * x + c] = 0.5f + 0.4f * std::sin(0.013f * f32(x) * f32(c + 1) + 0.021f * f32(y));
    }
}

// The interior of two frames of floats (n per pixel), row by row, margin
// pixels from the borders; inside(x, y) may leave out more.
SAgreement CompareInterior(const u8* a, const u8* b, size_t stride, int channels, double tolerance, int margin = kMargin,
                           const std::function<bool(int, int)>& inside = {}) {
    SAgreement all;
    for (int y = margin; y < kH - margin; ++y)
        for (int x = margin; x < kW - margin; ++x) {
            if (inside && !inside(x, y)) continue;
            const f32* ra = reinterpret_cast<const f32*>(a + size_t(y) * stride) + x * channels;
            const f32* rb = reinterpret_cast<const f32*>(b + size_t(y) * stride) + x * channels;
            const SAgreement g = Compare(ra, rb, size_t(channels), tolerance);
            all.uCompared += g.uCompared;
            if (g.dMaxDiff > all.dMaxDiff) {
                all.dMaxDiff = g.dMaxDiff;
                all.uWorstIndex = size_t(y) * kW + size_t(x);
            }
        }
    all.bAgree = all.dMaxDiff <= tolerance;
    return all;
}

// Our mapping from destination to source, for OpenCV's inverse map.
cv::Mat InverseMap(const SVxImageTransform& t) {
    CVxMatrix3x3 pre, post, m;
    pre.SetTranslation(-kW / 2.0, -kH / 2.0);
    post.SetTranslation(kW / 2.0, kH / 2.0);
    CVxMatrix3x3::Multiply(pre, m, t.inverse);
    m *= post;
    cv::Mat map(2, 3, CV_64F);
    map.at<double>(0, 0) = m.m[0][0];
    map.at<double>(0, 1) = m.m[1][0];
    map.at<double>(0, 2) = m.m[2][0];
    map.at<double>(1, 0) = m.m[0][1];
    map.at<double>(1, 1) = m.m[1][1];
    map.at<double>(1, 2) = m.m[2][1];
    return map;
}

void SetOpenCVThreads(int n) { cv::setNumThreads(n); }

void WarpJob(benchmark::State& state, const SVxImageTransform& t, int interpolation, const char* job, const char* other, double tolerance) {
    const unsigned threads = UseThreads(unsigned(state.range(0)), SetOpenCVThreads);
    auto src = FloatFrame(), ours = FloatFrame(), theirs = FloatFrame(), copy = FloatFrame();
    FillSmooth(*src);
    cv::Mat s = View(*src), d = View(*theirs);
    const cv::Mat map = InverseMap(t);
    auto runOurs = [&] { VxWarpFrameBuffer(t, *src, 0, 0, *ours); };
    auto runOther = [&] {
        cv::warpAffine(s, d, map, d.size(), interpolation | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    };
    auto runCopy = [&] { BandedCopy(copy->GetWritableData(), src->GetData(), src->GetLineStride(), kH); };
    char agreement[128];
    std::snprintf(agreement, sizeof agreement, "float RGBA within %g, %d pixels from the borders", tolerance, kMargin);
    const SRow row{job, "4096x2160 RGBA f32", threads, other, agreement};
    RunJob(
        state, row,
        [&] {
            if (!VxWarpFrameBuffer(t, *src, 0, 0, *ours)) return false;
            runOther();
            // Both sides treat the outside as transparent black, but their
            // kernels ring differently at that edge: compare where every tap
            // lies inside the source.
            auto inside = [&](int x, int y) {
                const double sx = map.at<double>(0, 0) * x + map.at<double>(0, 1) * y + map.at<double>(0, 2);
                const double sy = map.at<double>(1, 0) * x + map.at<double>(1, 1) * y + map.at<double>(1, 2);
                return sx >= 3 && sy >= 3 && sx < kW - 4 && sy < kH - 4;
            };
            return Agreed(state, CompareInterior(ours->GetData(), theirs->GetData(), src->GetLineStride(), 4, tolerance, kMargin, inside),
                          tolerance, job);
        },
        runOurs, runOther, runCopy);
}

void BM_WarpTranslationOpenCV(benchmark::State& state) {
    SVxImageTransform t;
    t.Translate(0.5, 0.25);
    WarpJob(state, t, cv::INTER_LINEAR, "warp, translation (0.5, 0.25)", "OpenCV " CV_VERSION " warpAffine bilinear", 2e-3);
}
BENCHMARK(BM_WarpTranslationOpenCV)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WarpGeneralOpenCV(benchmark::State& state) {
    SVxImageTransform t;
    t.Rotate(7.0 * 3.14159265358979323846 / 180.0);
    t.Scale(1.1, 1.1);
    WarpJob(state, t, cv::INTER_CUBIC, "warp, 7 degrees at scale 1.1", "OpenCV " CV_VERSION " warpAffine bicubic", 5e-3);
}
BENCHMARK(BM_WarpGeneralOpenCV)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BlurOpenCV(benchmark::State& state) {
    const unsigned threads = UseThreads(unsigned(state.range(1)), SetOpenCVThreads);
    const double sigma = double(state.range(0));
    std::vector<f32> source(size_t(kW) * kH), ours(source.size()), theirs(source.size()), copy(source.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) source[size_t(y) * kW + x] = 0.5f + 0.4f * std::sin(0.011f * f32(x)) * std::cos(0.017f * f32(y));
    const cv::Mat s(kH, kW, CV_32F, source.data());
    cv::Mat d(kH, kW, CV_32F, theirs.data());
    auto runOurs = [&] {
        VxRecursiveGaussianBlur(source.data(), kW * 4, ours.data(), kW * 4, kW, kH, sigma, kVxBlurRows | kVxBlurColumns);
    };
    auto runOther = [&] { cv::GaussianBlur(s, d, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT); };
    auto runCopy = [&] { BandedCopy(copy.data(), source.data(), size_t(kW) * 4, kH); };
    // The recursive filter approximates the Gaussian within about one part
    // in a hundred of the signal.
    const double tolerance = 1e-2;
    // Both treat the outside as 0, but approach it differently: compare six
    // sigmas from the borders.
    const int margin = std::max(kMargin, int(6 * sigma));
    const std::string job = "blur, one float plane, sigma " + std::to_string(int(sigma));
    const SRow row{job, "4096x2160 f32", threads, "OpenCV " CV_VERSION " GaussianBlur",
                   "within 1e-2, max(64, 6 sigma) pixels from the borders"};
    RunJob(
        state, row,
        [&] {
            runOurs();
            runOther();
            return Agreed(state,
                          CompareInterior(reinterpret_cast<const u8*>(ours.data()), reinterpret_cast<const u8*>(theirs.data()),
                                          size_t(kW) * 4, 1, tolerance, margin),
                          tolerance, job.c_str());
        },
        runOurs, runOther, runCopy);
}
BENCHMARK(BM_BlurOpenCV)
    ->ArgNames({"sigma", "threads"})
    ->ArgsProduct({{2, 8, 20}, {1, 0}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
