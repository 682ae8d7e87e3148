// The shader machine's neighbourhood and HLS passes and the fast buffer's
// debayer beside OpenCV, 4096 x 2160, on one thread and on all cores:
// - "Convolve" 3x3 on float RGBA against filter2D on CV_32FC4 (replicated
//   borders, the same weights);
// - "ConvolveH" then "ConvolveV" (9 taps) against sepFilter2D 9 x 9;
// - the qualified HLS shift (zero shift: the identity up to rounding)
//   against cvtColor BGR to HLS and back on CV_32FC3;
// - Debayer of a 16-bit RGGB mosaic to float RGBA (LQ, SQ, HQ with the
//   artifact remover) against demosaicing (bilinear; edge-aware for HQ) and
//   the conversion to float RGBA. The methods differ, so a smooth picture is
//   compared away from the borders.
#include <cmath>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "SideBySide.h"
#include "SideBySideBands.h"
#include "imaging/cpuengine/VxCPUShaderMachine.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/script/VxScriptParser.h"

namespace {

using namespace vxside;
using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

constexpr int kW = 4096, kH = 2160;

std::unique_ptr<CVxComplexFrameBuffer> FloatFrame() {
    return std::unique_ptr<CVxComplexFrameBuffer>(
        CVxComplexFrameBuffer::Create(kW, kH, F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0)));
}
// A header over the frame's own memory: nothing is copied, and the frame must outlive the Mat.
// Passing the line stride keeps rows right even if they are padded.
cv::Mat View(CVxComplexFrameBuffer& f) { return cv::Mat(kH, kW, CV_32FC4, f.GetWritableData(), f.GetLineStride()); }

// Values stay between 0.1 and 0.9, clear of both ends of the range. Even the fastest channel, c =
// 2, changes by at most about 0.4 * 0.039 = 0.016 from one pixel to the next, which lets different
// demosaicing methods be compared.
f32 Smooth(int x, int y, int c) { return 0.5f + 0.4f * std::sin(0.013f * f32(x) * f32(c + 1) + 0.021f * f32(y)); }

void Fill(CVxComplexFrameBuffer& f, bool noisy) {
    u32 s = 12345;
    for (int y = 0; y < kH; ++y) {
        f32* row = reinterpret_cast<f32*>(f.GetWritableData() + u64(y) * f.GetLineStride());
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c) {
                // A linear congruential generator with a fixed seed, so every run sees the same
                // noise; the u32 product wraps by design. Dropping the low 8 bits leaves 24, which
                // a float holds exactly, and dividing by 2^24 gives values from 0 to just under 1.
                s = s * 1664525u + 1013904223u;
                row[4 * x + c] = noisy ? f32(s >> 8) / f32(1u << 24) : Smooth(x, y, c);
            }
    }
}

// Compares red, green and blue by index and ignores alpha, so both sides must be in RGB order. The
// first frame has four floats per pixel, the second channelsB. A margin of 0 takes in every pixel;
// a margin of 8 leaves 4080 * 2144 pixels, or 26,242,560 compared values.
SAgreement Interior(const CVxComplexFrameBuffer& a, const cv::Mat& b, int channelsB, int margin, double tol) {
    SAgreement all;
    for (int y = margin; y < kH - margin; ++y) {
        const f32* ra = reinterpret_cast<const f32*>(a.GetData() + u64(y) * a.GetLineStride());
        const f32* rb = b.ptr<f32>(y);
        for (int x = margin; x < kW - margin; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = std::fabs(double(ra[4 * x + c]) - rb[channelsB * x + c]);
                ++all.uCompared;
                if (!(d <= all.dMaxDiff)) {
                    all.dMaxDiff = d;
                    // This is a pixel number without the channel: x is the index modulo 4096 and y
                    // the index divided by 4096.
                    all.uWorstIndex = size_t(y) * kW + x;
                }
            }
    }
    all.bAgree = all.dMaxDiff <= tol;
    return all;
}

void SetOpenCVThreads(int n) { cv::setNumThreads(n); }

// Sets name.x, name.y, name.z and name.w to one value, so that a constant acts alike on the four
// channels.
void SetAll(CVxScriptParser& p, const char* name, double v) {
    for (const char* c : {".x", ".y", ".z", ".w"}) p.SetVariable((std::string(name) + c).c_str(), nullptr, v);
}

// Runs the named passes in order against one OpenCV filter call. The caller must have set the
// passes' constants in interp, and the kernels must hold the same weights, already normalised. An
// empty kernelY means that kernelX is a full 2D kernel.
void PassJob(benchmark::State& state, const char* job, std::vector<const char*> passes, CVxScriptParser& interp, const cv::Mat& kernelX,
             const cv::Mat& kernelY, const char* other) {
    const unsigned threads = UseThreads(unsigned(state.range(0)), SetOpenCVThreads);
    auto src = FloatFrame(), ours = FloatFrame(), theirs = FloatFrame(), copy = FloatFrame();
    // Noise gives neighbouring pixels unrelated values, so a misplaced tap or a wrong weight shows
    // up, where a smooth picture could hide it.
    Fill(*src, true);
    std::vector<CVxString> names(passes.begin(), passes.end());
    auto ctx = std::make_unique<CVxCPUShaderContext>();
    auto runOurs = [&] {
        ctx->RunPasses(ours.get(), src.get(), names.data(), u32(names.size()), &interp, 1, 1.0f, nullptr, 0, 0, nullptr, 0);
    };
    // The target view already has the size and type that OpenCV needs, so the filters write
    // straight into the frame instead of allocating a new Mat.
    cv::Mat s = View(*src), d = View(*theirs);
    auto runOther = [&] {
        // In both calls -1 keeps the float depth and the point (-1, -1) puts the anchor at the
        // kernel's centre. Edge pixels must be replicated, because the check uses a margin of 0
        // and so includes the borders.
        if (kernelY.empty())
            cv::filter2D(s, d, -1, kernelX, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        else
            cv::sepFilter2D(s, d, -1, kernelX, kernelY, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    };
    auto runCopy = [&] { BandedCopy(copy->GetWritableData(), src->GetData(), src->GetLineStride(), kH); };
    const SRow row{job, "4096x2160 RGBA f32", threads, other, "float RGBA within 1e-5, every pixel"};
    RunJob(
        state, row,
        [&] {
            runOurs();
            runOther();
            return Agreed(state, Interior(*ours, d, 4, 0, 1e-5), 1e-5, job);
        },
        runOurs, runOther, runCopy);
}

void BM_Convolve3x3OpenCV(benchmark::State& state) {
    CVxScriptParser p;
    // The weights add up to 4 + 4 * 2 + 4 * 1 = 16, hence the 1/16 in invSum. The matrix below
    // spells out the same kernel and must change with these constants.
    SetAll(p, "center", 4);
    SetAll(p, "side", 2);
    SetAll(p, "corner", 1);
    SetAll(p, "invSum", 1.0 / 16);
    const cv::Mat k = (cv::Mat_<f32>(3, 3) << 1, 2, 1, 2, 4, 2, 1, 2, 1) / 16.0f;
    PassJob(state, "Convolve 3x3", {"Convolve"}, p, k, cv::Mat(), "OpenCV " CV_VERSION " filter2D");
}
BENCHMARK(BM_Convolve3x3OpenCV)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Convolve9TapsOpenCV(benchmark::State& state) {
    CVxScriptParser p;
    double w[5], sum = 1;
    // Gaussian weights with a sigma of 2. The sum starts at 1 for the centre tap and counts each
    // weight twice, once per side: 1 + 2 * (0.8825 + 0.6065 + 0.3247 + 0.1353) is about 4.898.
    // Slot w[0] stays unset.
    for (int k = 1; k <= 4; ++k) sum += 2 * (w[k] = std::exp(-k * k / 8.0));
    static const char* kW4[4] = {"w1", "w2", "w3", "w4"};
    for (int k = 1; k <= 4; ++k) SetAll(p, kW4[k - 1], w[k]);
    SetAll(p, "invSum", 1 / sum);
    cv::Mat k(9, 1, CV_32F);
    // The centre takes the literal 1.0 because w[0] holds nothing. Dividing by the sum here
    // matches invSum on our side and makes the centre about 0.204.
    for (int i = -4; i <= 4; ++i) k.at<f32>(i + 4) = f32((i == 0 ? 1.0 : w[std::abs(i)]) / sum);
    PassJob(state, "ConvolveH + ConvolveV, 9 taps", {"ConvolveH", "ConvolveV"}, p, k, k, "OpenCV " CV_VERSION " sepFilter2D");
}
BENCHMARK(BM_Convolve9TapsOpenCV)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_QualifiedHLSShiftOpenCV(benchmark::State& state) {
    const unsigned threads = UseThreads(unsigned(state.range(0)), SetOpenCVThreads);
    auto src = FloatFrame(), ours = FloatFrame(), copy = FloatFrame();
    Fill(*src, true);
    CVxScriptParser p;
    SetAll(p, "shift", 0);
    // Row i holds the four components of names[i], so the two lists must keep the same order. The
    // 2.5 in the third row is 1 / 0.4, the reciprocal of the row above, and has to follow it.
    const double key[][4] = {{0.5, 0.5, 0.5, 0}, {0.4, 0.4, 0.4, 0},   {2.5, 2.5, 2.5, 0},
                             {1, 1, 1, 1},       {0.5, 0.5, 0.5, 0.5}, {0.25, 0.25, 0.25, 0.25}};
    const char* names[] = {"middleHLS", "toleranceHLS", "oneOverToleranceHLS", "center", "side", "corner"};
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 4; ++c) p.SetVariable((std::string(names[i]) + ".xyzw"[0] + "xyzw"[c]).c_str(), nullptr, key[i][c]);
    SetAll(p, "invSum", 1.0 / 4);
    const CVxString name("QualifiedHLSShift_0BCEQQ0");
    auto ctx = std::make_unique<CVxCPUShaderContext>();
    auto runOurs = [&] { ctx->RunPasses(ours.get(), src.get(), &name, 1, &p, 1, 1.0f, nullptr, 0, 0, nullptr, 0); };
    cv::Mat bgr;
    // Converted once, outside the timed lambda, so the other side is timed on the trip to HLS and
    // back alone.
    cv::cvtColor(View(*src), bgr, cv::COLOR_RGBA2BGR);
    cv::Mat hls, back;
    auto runOther = [&] {
        cv::cvtColor(bgr, hls, cv::COLOR_BGR2HLS);
        cv::cvtColor(hls, back, cv::COLOR_HLS2BGR);
    };
    auto runCopy = [&] { BandedCopy(copy->GetWritableData(), src->GetData(), src->GetLineStride(), kH); };
    const SRow row{"qualified HLS shift (zero shift)", "4096x2160 RGBA f32 / BGR f32", threads,
                   "OpenCV " CV_VERSION " cvtColor BGR to HLS and back", "both the source within 1e-5"};
    RunJob(
        state, row,
        [&] {
            runOurs();
            runOther();
            cv::Mat rgb;
            cv::cvtColor(back, rgb, cv::COLOR_BGR2RGB);
            // With a zero shift both sides should return their input, so each is held against the
            // source and not against the other. The OpenCV result has three channels and was put
            // back into RGB order for this.
            const SAgreement a = Interior(*ours, View(*src), 4, 0, 1e-5), b = Interior(*src, rgb, 3, 0, 1e-5);
            return Agreed(state, a, 1e-5, "ours against the source") && Agreed(state, b, 1e-5, "OpenCV against the source");
        },
        runOurs, runOther, runCopy);
}
BENCHMARK(BM_QualifiedHLSShiftOpenCV)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A 16-bit RGGB mosaic of a smooth picture.
std::unique_ptr<CVxFastFrameBuffer> Mosaic(cv::Mat& view) {
    auto fb = std::make_unique<CVxFastFrameBuffer>(kW, kH, true, kVxSampleU16, 15, 33, false, false);
    fb->AllocatePlanes();
    fb->SetBayerPattern(CVxFrameBuffer::kMosaicRGGB);
    for (int y = 0; y < kH; ++y) {
        u16* row = reinterpret_cast<u16*>(fb->PlaneData(0) + u64(fb->m_uStride) * y);
        for (int x = 0; x < kW; ++x) {
            // Even rows read red, green, red, green and odd rows green, blue, green, blue.
            const int c = (x & 1) + (y & 1);  // 0 red, 1 green, 2 blue
            // Adding 0.5 rounds to the nearest step. The brightest value, 0.9, becomes about
            // 58982, well within 16 bits.
            row[x] = u16(Smooth(x, y, c) * 65535 + 0.5f);
        }
    }
    view = cv::Mat(kH, kW, CV_16U, fb->PlaneData(0), fb->m_uStride);
    return fb;
}

// One job for all three qualities; the target size is what varies on our side. A targetW of 0
// passes Debayer a null request in place of a size.
void DebayerJob(benchmark::State& state, const char* quality, int targetW, int targetH, int code, double tol) {
    const unsigned threads = UseThreads(unsigned(state.range(0)), SetOpenCVThreads);
    VxInstallCPUShaderMachine();
    cv::Mat raw;
    auto mosaic = Mosaic(raw);
    SVxDebayerRequest req;
    req.resample.width = targetW;
    req.resample.height = targetH;
    std::unique_ptr<CVxFastFrameBuffer> ours;
    auto runOurs = [&] {
        // Debayer works on the buffer it is called on, so each run takes a new clone and leaves
        // the mosaic as it was. The clone is part of the timed work.
        ours.reset(mosaic->Clone(2));
        ours->Debayer(targetW ? &req : nullptr, nullptr, 0, 0, 0);
    };
    cv::Mat bgr16, rgba16, theirs;
    auto runOther = [&] {
        cv::demosaicing(raw, bgr16, code);
        cv::cvtColor(bgr16, rgba16, cv::COLOR_BGR2RGBA);
        // Dividing by 65535 comes last and brings the 16-bit values back to the 0 to 1 scale of
        // the float frame they are compared with.
        rgba16.convertTo(theirs, CV_32F, 1.0 / 65535);
    };
    std::vector<u16> copy(size_t(kW) * kH);
    // The baseline copies the mosaic, 4096 * 2 * 2160 = 17,694,720 bytes, not the larger float
    // result.
    auto runCopy = [&] { BandedCopy(copy.data(), raw.data, size_t(kW) * 2, kH); };
    const std::string job = std::string("Debayer ") + quality + " (16-bit RGGB to float RGBA)";
    const SRow row{job, "4096x2160 u16 mosaic -> RGBA f32", threads,
                   std::string("OpenCV " CV_VERSION " demosaicing ") + (code == cv::COLOR_BayerBG2BGR_EA ? "edge-aware" : "bilinear") +
                       " + float RGBA",
                   "RGB within the stated tolerance, 8 pixels from the borders"};
    RunJob(
        state, row,
        [&] {
            runOurs();
            runOther();
            std::unique_ptr<CVxComplexFrameBuffer> o(ours->ExportToComplexFrameBuffer(true));
            // A null export fails the check. The margin of 8 leaves out the borders, where the
            // methods have to make up missing neighbours.
            return o && Agreed(state, Interior(*o, theirs, 4, 8, tol), tol, job.c_str());
        },
        runOurs, runOther, runCopy);
}

// OpenCV names the pattern by the second row's second and third samples:
// RGGB is its BayerBG.
void BM_DebayerLQOpenCV(benchmark::State& s) { DebayerJob(s, "LQ", 100, 100, cv::COLOR_BayerBG2BGR, 2e-3); }
// In 16-bit steps, the tolerances of the LQ, SQ and HQ jobs are about 131, 1311 and 1966.
void BM_DebayerSQOpenCV(benchmark::State& s) { DebayerJob(s, "SQ", 2000, 1200, cv::COLOR_BayerBG2BGR, 2e-2); }
void BM_DebayerHQOpenCV(benchmark::State& s) { DebayerJob(s, "HQ with artifact removal", 0, 0, cv::COLOR_BayerBG2BGR_EA, 3e-2); }
BENCHMARK(BM_DebayerLQOpenCV)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebayerSQOpenCV)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DebayerHQOpenCV)->ArgName("threads")->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
