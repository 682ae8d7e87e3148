// The CPU mask rasteriser beside AGG 2.6's anti-aliased scanline fill of
// the same inner path (32 Bezier segments, about 2800 x 1500 px) into a
// 4096 x 2160 gray8 buffer with its clear. Ours writes floats into a
// buffer it zeroes first: with the 60 px feather (goal at most 1.5x AGG)
// and without (goal at most 1.0x). Before timing, the mean coverage of our
// attached mask and of AGG's fill must agree within 1 %.
#include <agg_conv_curve.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_gray.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "MaskRasterFixtures.h"
#include "SideBySide.h"

namespace {

using namespace vxside;
using namespace vxbench;

struct SAgg {
    std::vector<unsigned char> pixels = std::vector<unsigned char>(size_t(kRasterW) * kRasterH);
    agg::rendering_buffer buffer{pixels.data(), kRasterW, kRasterH, int(kRasterW)};
    agg::pixfmt_gray8 format{buffer};
    agg::renderer_base<agg::pixfmt_gray8> base{format};
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    agg::path_storage path;

    SAgg() {
        for (unsigned i = 0; i < 32; ++i) {
            const SSegmentControls s = WavySegment(i);
            if (i == 0) path.move_to(s.x[0] + kShiftX, s.y[0] + kShiftY);
            path.curve4(s.x[1] + kShiftX, s.y[1] + kShiftY, s.x[2] + kShiftX, s.y[2] + kShiftY, s.x[3] + kShiftX, s.y[3] + kShiftY);
        }
        path.close_polygon();
    }
    void Fill() {
        base.clear(agg::gray8(0));
        agg::conv_curve<agg::path_storage> curve(path);
        ras.reset();
        ras.add_path(curve);
        agg::render_scanlines_aa_solid(ras, sl, base, agg::gray8(255));
    }
    double Mean() const {
        double s = 0;
        for (unsigned char v : pixels) s += v;
        return s / 255.0 / double(pixels.size());
    }
};

void Run(benchmark::State& state, bool feathered) {
    CVxShadingMask* ours = AnchorMask(feathered);
    CVxShadingMask* attached = AnchorMask(false);
    SAgg agg;
    std::vector<float> rows(size_t(kRasterW) * kRasterH), plain(rows.size());
    SRow row{feathered ? "mask raster, 32-point spline, 60 px feather" : "mask raster, 32-point spline, no feather",
             "4096x2160 float (AGG: gray8)", 1, "AGG 2.6 rasterizer_scanline_aa, gray8 with clear", "mean interior coverage within 1 %"};
    RunJob(
        state, row,
        [&] {
            RasterizeFrame(*attached, rows);
            agg.Fill();
            SAgreement g;
            g.uCompared = rows.size();
            const double a = Mean(rows), b = agg.Mean();
            g.dMaxDiff = std::fabs(a - b) / b;
            g.bAgree = g.dMaxDiff <= 0.01;
            state.counters["ours_mean"] = a;
            state.counters["other_mean"] = b;
            return Agreed(state, g, 0.01, "mean coverage (relative)");
        },
        [&] { RasterizeFrame(*ours, rows); }, [&] { agg.Fill(); },
        [&] { std::memcpy(plain.data(), rows.data(), rows.size() * sizeof(float)); });
    ours->Release();
    attached->Release();
}

void BM_MaskRasterFeatheredAgg(benchmark::State& state) { Run(state, true); }
void BM_MaskRasterAttachedAgg(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_MaskRasterFeatheredAgg)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskRasterAttachedAgg)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
