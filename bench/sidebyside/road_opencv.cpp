// Conversion road beside an OpenCV chain computing the same formula:
// convertTo float over 65535, transform with the matrix and offset (its rows
// in B, G, R, A order, so no separate reorder pass is needed), clamp, the
// table's function x^(1/2.4) through cv::pow (OpenCV's LUT takes only 8-bit
// indexes; the table samples this same function), and convertTo 8-bit.
// OpenCV threads with its own pool: cv::setNumThreads(1) for one thread,
// the processor count for all. Agreement: within 2 codes (the table is
// indexed at its nearest entry on the road's side).
#include <opencv2/core.hpp>

#include "RoadFrame.h"
#include "SideBySide.h"

namespace {

using namespace vxside;

struct SChain {
    explicit SChain(SRoadFrame& r)
        : src(int(kRoadHeight), int(kRoadWidth), CV_16UC4, r.source.p),
          dst(int(kRoadHeight), int(kRoadWidth), CV_8UC4, r.theirs.p),
          affine(4, 5, CV_32F, cv::Scalar(0)) {
        // Output row b takes input row 2 - b: B, G, R from R, G, B.
        for (int b = 0; b < 3; ++b) {
            for (int j = 0; j < 3; ++j) affine.at<float>(b, j) = r.Matrix(u32(2 - b), u32(j));
            affine.at<float>(b, 4) = r.o;
        }
        affine.at<float>(3, 3) = 1.0f;
    }
    void Run() {
        src.convertTo(f, CV_32F, 1.0 / 65535.0);
        cv::transform(f, g, affine);
        cv::max(g, 0.0, g);
        cv::min(g, 1.0, g);
        cv::pow(g, 1.0 / 2.4, g);
        g.convertTo(dst, CV_8U, 255.0);
    }
    cv::Mat src, dst, affine, f, g;
};

// args: threads (0 = all), one pass (1) or separate steps (0)
void BM_RoadOpenCV(benchmark::State& state) {
    SRoadFrame& r = RoadFrame();
    const u32 bands = state.range(0) ? u32(state.range(0)) : vxbench::AllBands();
    const bool onePass = state.range(1) != 0;
    cv::setNumThreads(int(bands));
    SChain chain(r);
    const SDevelopedFrameConversion c = r.Conversion(bands, onePass);
    SRow row{onePass ? "conversion road, one pass" : "conversion road, separate steps", kRoadFrameText, bands,
             "OpenCV " CV_VERSION " convertTo/transform/pow/convertTo", "BGRA u8 within 2 codes"};
    RunRoadJob(
        state, r, row, c, [&] { chain.Run(); }, [&] { return RoadAgreed(state, r); });
}
BENCHMARK(BM_RoadOpenCV)->Apply(RoadJobArgs);

}  // namespace

BENCHMARK_MAIN();
