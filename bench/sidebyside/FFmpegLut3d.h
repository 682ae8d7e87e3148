#pragma once
// ffmpeg's lut3d filter as the other side of a cube benchmark: the cube file
// it reads, a buffer -> lut3d (tetrahedral) -> buffersink graph, and the
// planar float GBRA frames it runs on.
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

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/foundation/VxTypes.h"

namespace vxside {

// The cube text in a temporary .cube file, removed again on destruction.
struct SCubeFile {
    char path[32] = "/tmp/vxsbs_lut3dXXXXXX.cube";
    bool bWritten = false;
    explicit SCubeFile(const std::string& text) {
        const int fd = mkstemps(path, 5);
        if (fd < 0) return;
        bWritten = write(fd, text.data(), text.size()) == ssize_t(text.size());
        close(fd);
    }
    ~SCubeFile() {
        if (bWritten) unlink(path);
    }
    SCubeFile(const SCubeFile&) = delete;
    SCubeFile& operator=(const SCubeFile&) = delete;
};

struct SLut3dGraph {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    ~SLut3dGraph() { avfilter_graph_free(&graph); }
    bool Open(const std::string& cubePath, u32 width, u32 height, int threads) {
        graph = avfilter_graph_alloc();
        graph->nb_threads = threads;
        char args[256];
        std::snprintf(args, sizeof args, "video_size=%ux%u:pix_fmt=%d:time_base=1/25:sar=1/1", width, height, int(AV_PIX_FMT_GBRAPF32LE));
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

// The GBRA plane that holds each RGBA channel.
inline constexpr int kGbraPlane[4] = {2, 0, 1, 3};

// A planar float GBRA frame with channel c of pixel (x, y) from source(x, y, c).
template <class FSource>
AVFrame* NewGbraFrame(u32 width, u32 height, FSource source) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_GBRAPF32LE;
    frame->width = int(width);
    frame->height = int(height);
    if (av_frame_get_buffer(frame, 64) < 0) std::abort();
    for (u32 y = 0; y < height; ++y)
        for (int c = 0; c < 4; ++c) {
            f32* row = reinterpret_cast<f32*>(frame->data[kGbraPlane[c]] + size_t(y) * frame->linesize[kGbraPlane[c]]);
            for (u32 x = 0; x < width; ++x) row[x] = source(x, y, c);
        }
    return frame;
}

// A planar float GBRA frame as packed RGBA.
inline std::vector<f32> PackedFromGbra(const AVFrame* frame, u32 width, u32 height) {
    std::vector<f32> packed(size_t(width) * height * 4);
    for (u32 y = 0; y < height; ++y)
        for (int c = 0; c < 4; ++c) {
            const f32* row = reinterpret_cast<const f32*>(frame->data[kGbraPlane[c]] + size_t(y) * frame->linesize[kGbraPlane[c]]);
            for (u32 x = 0; x < width; ++x) packed[(size_t(y) * width + x) * 4 + c] = row[x];
        }
    return packed;
}

}  // namespace vxside
