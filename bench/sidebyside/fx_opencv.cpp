// The filter passes beside OpenCV on a 4096x2160 float RGBA frame
// (CV_32FC4, replicated borders), one thread (the shader machine runs a
// pass on one thread):
// - "fxBloomH" + "fxBloomV" (15 taps each, one two-pass run) beside
//   cv::sepFilter2D with the same 15-tap kernel on rows and columns. With
//   no threshold, intensity 1 and blend 1 the V pass gives source + blur, so
//   ours minus the source is compared with OpenCV's blur. Goal: at most 1.0x.
// - "fxSobelOperator" beside cv::Sobel dx, cv::Sobel dy and cv::magnitude
//   (the same work), colour channels compared. Goal: at most 1.0x.
// - the median of 3, H + V, beside cv::medianBlur 3x3. The two are
//   different filters; they agree on a frame that rises along rows and
//   columns (both return it inside the one-pixel edge), which is the frame
//   timed. Goal: at most 1.0x.
#include <cmath>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "SideBySide.h"
#include "SideBySideBands.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/script/VxScriptParser.h"

namespace {

using namespace vxside;
using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

constexpr u32 kW = 4096, kH = 2160;

struct SFrame {
    explicit SFrame(bool monotone) {
        const F format(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0);
        src.reset(CVxComplexFrameBuffer::Create(kW, kH, format));
        dst.reset(CVxComplexFrameBuffer::Create(kW, kH, format));
        for (u32 y = 0; y < kH; ++y) {
            f32* row = reinterpret_cast<f32*>(src->GetWritableData() + size_t(y) * src->GetLineStride());
            for (u32 x = 0; x < kW; ++x)
                for (u32 c = 0; c < 4; ++c)
                    row[4 * x + c] = monotone ? f32(x) * 1e-4f + f32(y) * 2e-4f + 0.1f * f32(c)
                                              : 0.5f + 0.45f * std::sin(f32(x) * 0.013f + f32(c)) * std::cos(f32(y) * 0.021f);
        }
        std::memset(dst->GetWritableData(), 0, size_t(dst->GetLineStride()) * kH);
        in = cv::Mat(int(kH), int(kW), CV_32FC4, src->GetWritableData(), src->GetLineStride());
        out = cv::Mat(int(kH), int(kW), CV_32FC4, dst->GetWritableData(), dst->GetLineStride());
        copy.resize(size_t(src->GetLineStride()) * kH);
    }
    std::unique_ptr<CVxComplexFrameBuffer> src, dst;
    cv::Mat in, out;
    std::vector<u8> copy;
    CVxScriptParser interp;
    CVxCPUShaderContext ctx;

    bool Run(const std::vector<CVxString>& names) {
        return ctx.RunPasses(dst.get(), src.get(), names.data(), u32(names.size()), &interp, 1, 1.0f, nullptr, 0, 0, nullptr, 0);
    }
    void Copy() { BandedCopy(copy.data(), src->GetData(), src->GetLineStride(), kH); }
    void Set(const char* name, double v) {
        static const char* kSuffix[4] = {".x", ".y", ".z", ".w"};
        for (const char* s : kSuffix) interp.SetVariable((std::string(name) + s).c_str(), nullptr, v);
    }
};

void SetOpenCVThreads(int n) { cv::setNumThreads(n); }

std::vector<f32> Floats(const cv::Mat& m) {
    std::vector<f32> v;
    for (int y = 0; y < m.rows; ++y) v.insert(v.end(), m.ptr<f32>(y), m.ptr<f32>(y) + 4 * m.cols);
    return v;
}

// Runs our side, then theirs; false, with the row skipped, where our
// passes did not run.
template <class Ours, class Other>
bool RanBoth(benchmark::State& state, const Ours& ours, const Other& other, const bool& ran, const char* why) {
    ours();
    other();
    if (!ran) state.SkipWithError(why);
    return ran;
}

void BM_BloomOpenCV(benchmark::State& state) {
    const unsigned threads = UseThreads(1, SetOpenCVThreads);
    SFrame f(false);
    static const char* kW7[7] = {"w1", "w2", "w3", "w4", "w5", "w6", "w7"};
    double sum = 1;
    std::vector<f32> taps(15);
    taps[7] = 1;
    for (int k = 1; k <= 7; ++k) {
        const double w = std::exp(-double(k * k) / 18.0);
        f.Set(kW7[k - 1], w);
        taps[7 + k] = taps[7 - k] = f32(w);
        sum += 2 * w;
    }
    for (f32& t : taps) t = f32(t / sum);
    f.Set("invSum", 1 / sum);
    f.Set("threshold", -1e30);
    f.Set("negThreshold", 0);
    f.Set("intensity", 1);
    f.Set("blend", 1);
    const cv::Mat k(1, 15, CV_32F, taps.data());
    const std::vector<CVxString> names = {CVxString("fxBloomH"), CVxString("fxBloomV")};
    cv::Mat theirs;
    bool ran = false;
    const auto ours = [&] { ran = f.Run(names); };
    const auto other = [&] { cv::sepFilter2D(f.in, theirs, -1, k, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); };
    const double tolerance = 1e-5;
    SRow row{"fxBloomH + fxBloomV, 15 taps", "4096x2160 RGBA f32", threads, std::string("OpenCV ") + CV_VERSION + " cv::sepFilter2D 15x15",
             "ours minus the source against the blur, within 1e-5"};
    RunJob(
        state, row,
        [&] {
            if (!RanBoth(state, ours, other, ran, "the passes did not run")) return false;
            std::vector<f32> a = Floats(f.out), b = Floats(theirs), s = Floats(f.in);
            for (size_t i = 0; i < a.size(); ++i) a[i] -= s[i];
            return Agreed(state, Compare(a.data(), b.data(), a.size(), tolerance), tolerance, "RGBA f32");
        },
        ours, other, [&] { f.Copy(); });
}
BENCHMARK(BM_BloomOpenCV)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SobelOpenCV(benchmark::State& state) {
    const unsigned threads = UseThreads(1, SetOpenCVThreads);
    SFrame f(false);
    const std::vector<CVxString> names = {CVxString("fxSobelOperator")};
    cv::Mat gx, gy, mag;
    bool ran = false;
    const auto ours = [&] { ran = f.Run(names); };
    const auto other = [&] {
        cv::Sobel(f.in, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::Sobel(f.in, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::magnitude(gx, gy, mag);
    };
    const double tolerance = 1e-5;
    SRow row{"fxSobelOperator", "4096x2160 RGBA f32", threads, std::string("OpenCV ") + CV_VERSION + " cv::Sobel dx + dy + cv::magnitude",
             "colour channels within 1e-5"};
    RunJob(
        state, row,
        [&] {
            if (!RanBoth(state, ours, other, ran, "the pass did not run")) return false;
            const std::vector<f32> a = Floats(f.out), b = Floats(mag);
            for (size_t c = 0; c < 3; ++c)
                if (!Agreed(state, Compare(a.data(), b.data(), a.size(), tolerance, 4, c), tolerance, "RGB f32")) return false;
            return true;
        },
        ours, other, [&] { f.Copy(); });
}
BENCHMARK(BM_SobelOpenCV)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Median3OpenCV(benchmark::State& state) {
    const unsigned threads = UseThreads(1, SetOpenCVThreads);
    SFrame f(true);
    const std::vector<CVxString> names = {CVxString("fxMedianFilter(3x3)H"), CVxString("fxMedianFilter(3x3)V")};
    cv::Mat theirs;
    bool ran = false;
    const auto ours = [&] { ran = f.Run(names); };
    const auto other = [&] { cv::medianBlur(f.in, theirs, 3); };
    SRow row{"median of 3, H + V", "4096x2160 RGBA f32, rising frame", threads, std::string("OpenCV ") + CV_VERSION + " cv::medianBlur 3x3",
             "both return the rising frame inside the one-pixel edge"};
    RunJob(
        state, row,
        [&] {
            if (!RanBoth(state, ours, other, ran, "the passes did not run")) return false;
            // Away from the edge: replicated edges give a 3x3 median other than the pixel there.
            const cv::Rect inner(1, 1, int(kW) - 2, int(kH) - 2);
            const std::vector<f32> a = Floats(f.out(inner)), b = Floats(theirs(inner));
            return Agreed(state, Compare(a.data(), b.data(), a.size(), 0.0), 0.0, "RGBA f32 inside the one-pixel edge");
        },
        ours, other, [&] { f.Copy(); });
}
BENCHMARK(BM_Median3OpenCV)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
