// A 33^3 cube over a 4096x2160 float frame beside ffmpeg's lut3d filter
// (its SIMD tetrahedral path on planar float GBRA), one thread and 8 slice
// threads. Ours runs trilinear on packed RGBA through
// CVxColorTransformation::Apply. The two interpolations differ slightly on
// a curved cube, so the outputs are compared within 2e-3.
#define __STDC_CONSTANT_MACROS
extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchFrames.h"
#include "BenchSupport.h"
#include "SideBySide.h"
#include "imaging/grading/luts/VxColorTransformation.h"

namespace {

using namespace vxside;

constexpr u32 kWidth = 4096, kHeight = 2160;

f32 Source(u32 x, u32 y, int c) { return vxbench::LutSourceSample(x, y, c, kWidth, kHeight); }

struct SGraph {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    ~SGraph() { avfilter_graph_free(&graph); }
    bool Open(const std::string& cubePath, int threads) {
        graph = avfilter_graph_alloc();
        graph->nb_threads = threads;
        char args[256];
        std::snprintf(args, sizeof args, "video_size=%ux%u:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", kWidth, kHeight,
                      int(AV_PIX_FMT_GBRAPF32LE));
        if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr, graph) < 0) return false;
        if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) < 0) return false;
        AVFilterContext* lut = nullptr;
        const std::string lutArgs = "file=" + cubePath + ":interp=tetrahedral";
        if (avfilter_graph_create_filter(&lut, avfilter_get_by_name("lut3d"), "lut", lutArgs.c_str(), nullptr, graph) < 0) return false;
        if (avfilter_link(src, 0, lut, 0) < 0 || avfilter_link(lut, 0, sink, 0) < 0) return false;
        return avfilter_graph_config(graph, nullptr) >= 0;
    }
    // One frame through the filter; the result replaces frame.
    bool Run(AVFrame*& frame) {
        if (av_buffersrc_add_frame_flags(src, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
        AVFrame* out = av_frame_alloc();
        if (av_buffersink_get_frame(sink, out) < 0) {
            av_frame_free(&out);
            return false;
        }
        av_frame_free(&frame);
        frame = out;
        return true;
    }
};

void BM_CubeApplyFFmpeg(benchmark::State& state) {
    const u32 threads = u32(state.range(0));
    const std::string text = vxbench::CubeText(33);
    char path[] = "/tmp/vxsbs_lut3dXXXXXX.cube";
    const int fd = mkstemps(path, 5);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        state.SkipWithError("cannot write the cube file");
        return;
    }
    close(fd);
    CVxColorTransformation* ours = new CVxColorTransformation;
    if (!ours->Load(CVxString(text.c_str()), nullptr, true, true)) std::abort();

    std::vector<f32> packed(size_t(kWidth) * kHeight * 4);
    for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) packed[(size_t(y) * kWidth + x) * 4 + c] = Source(x, y, c);
    std::vector<f32> mine = packed, copyTarget(packed.size());

    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_GBRAPF32LE;
    frame->width = kWidth;
    frame->height = kHeight;
    if (av_frame_get_buffer(frame, 64) < 0) std::abort();
    // Planes G, B, R, A.
    const int plane[4] = {2, 0, 1, 3};
    for (u32 y = 0; y < kHeight; ++y)
        for (int c = 0; c < 4; ++c) {
            f32* row = reinterpret_cast<f32*>(frame->data[plane[c]] + size_t(y) * frame->linesize[plane[c]]);
            for (u32 x = 0; x < kWidth; ++x) row[x] = Source(x, y, c);
        }
    AVFrame* input = av_frame_clone(frame);

    SGraph graph;
    if (!graph.Open(path, int(threads))) {
        state.SkipWithError("lut3d graph refused");
        unlink(path);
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
            std::vector<f32> theirs(packed.size());
            for (u32 y = 0; y < kHeight; ++y)
                for (int c = 0; c < 4; ++c) {
                    const f32* r = reinterpret_cast<const f32*>(f->data[plane[c]] + size_t(y) * f->linesize[plane[c]]);
                    for (u32 x = 0; x < kWidth; ++x) theirs[(size_t(y) * kWidth + x) * 4 + c] = r[x];
                }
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
    av_frame_free(&frame);
    ours->Release();
    unlink(path);
}
BENCHMARK(BM_CubeApplyFFmpeg)->ArgNames({"threads"})->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
