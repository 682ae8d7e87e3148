// The CPU mask rasteriser beside Cairo 1.16 drawing the same feathered
// mask into a 4096 x 2160 A8 surface: the inner path filled, and the
// feather as a mesh of 32 patches (one per segment, between the inner and
// the outer curve, opaque on the inner edge, clear on the outer). Goal: ours
// at least 5x faster. Before timing, the mean coverage of our attached mask
// and of Cairo's interior fill must agree within 1 %.
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "MaskRasterFixtures.h"
#include "SideBySide.h"

namespace {

using namespace vxside;
using namespace vxbench;

// Owns the A8 surface but only borrows the points: they stay inside the contour's edit set, so the
// mask that holds the contour must outlive every InnerPath and Draw call. The destructor touches
// the surface alone, so it may run after the mask is released.
struct SCairo {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kRasterW, kRasterH);
    std::vector<const CPointPair*> points;

    explicit SCairo(const CContour& c) {
        for (auto* n = c.m_pEditSet->m_Points.GetHead(); n; n = n->pNext) points.push_back(n->pData);
    }
    ~SCairo() { cairo_surface_destroy(surface); }

    // Traces the closed inner outline, one cubic per pair of neighbours. The index wraps, so with
    // 32 points segment 31 runs from point 31 back to point 0. Needs at least one point, since
    // points[0] is read unconditionally.
    void InnerPath(cairo_t* cr) const {
        const size_t n = points.size();
        cairo_move_to(cr, points[0]->m_vInner.x, points[0]->m_vInner.y);
        for (size_t i = 0; i < n; ++i) {
            const CPointPair &p = *points[i], &q = *points[(i + 1) % n];
            // Tangents are offsets from their point, doubled to give the Bezier handle: a point at
            // x = 100 with a next tangent of 10 puts its handle at 120.
            const CVx2Vector a = p.m_vInner + p.m_vInnerNextTangent * 2.0, b = q.m_vInner + q.m_vInnerPrevTangent * 2.0;
            cairo_curve_to(cr, a.x, a.y, b.x, b.y, q.m_vInner.x, q.m_vInner.y);
        }
        cairo_close_path(cr);
    }
    void Draw(bool feather) {
        cairo_t* cr = cairo_create(surface);
        // The surface is reused by every call, so old coverage must go first. The operator then
        // has to return to OVER, or the fill would erase instead of draw.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        InnerPath(cr);
        cairo_fill(cr);
        if (feather) {
            cairo_pattern_t* mesh = cairo_pattern_create_mesh();
            const size_t n = points.size();
            for (size_t i = 0; i < n; ++i) {
                const CPointPair &p = *points[i], &q = *points[(i + 1) % n];
                const CVx2Vector a = p.m_vInner + p.m_vInnerNextTangent * 2.0, b = q.m_vInner + q.m_vInnerPrevTangent * 2.0;
                const CVx2Vector oa = p.m_vOuter + p.m_vOuterNextTangent * 2.0, ob = q.m_vOuter + q.m_vOuterPrevTangent * 2.0;
                // The patch outline runs inner p, inner q, outer q, outer p. The outer curve is
                // therefore walked backwards, which is why ob comes before oa.
                cairo_mesh_pattern_begin_patch(mesh);
                cairo_mesh_pattern_move_to(mesh, p.m_vInner.x, p.m_vInner.y);
                cairo_mesh_pattern_curve_to(mesh, a.x, a.y, b.x, b.y, q.m_vInner.x, q.m_vInner.y);
                cairo_mesh_pattern_line_to(mesh, q.m_vOuter.x, q.m_vOuter.y);
                cairo_mesh_pattern_curve_to(mesh, ob.x, ob.y, oa.x, oa.y, p.m_vOuter.x, p.m_vOuter.y);
                cairo_mesh_pattern_line_to(mesh, p.m_vInner.x, p.m_vInner.y);
                // Corners are numbered in the order the outline visits them: 0 and 1 lie on the
                // inner edge, 2 and 3 on the outer, so alpha falls from 1 to 0 across the band.
                cairo_mesh_pattern_set_corner_color_rgba(mesh, 0, 0, 0, 0, 1);
                cairo_mesh_pattern_set_corner_color_rgba(mesh, 1, 0, 0, 0, 1);
                cairo_mesh_pattern_set_corner_color_rgba(mesh, 2, 0, 0, 0, 0);
                cairo_mesh_pattern_set_corner_color_rgba(mesh, 3, 0, 0, 0, 0);
                cairo_mesh_pattern_end_patch(mesh);
            }
            cairo_set_source(cr, mesh);
            // A mesh is transparent outside its patches, so painting the whole surface changes
            // only the feather band.
            cairo_paint(cr);
            cairo_pattern_destroy(mesh);
        }
        cairo_destroy(cr);
        // Mean reads the pixels directly, which cairo permits only after pending drawing is
        // flushed.
        cairo_surface_flush(surface);
    }
    double Mean() const {
        const unsigned char* d = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        double s = 0;
        // Rows are stepped by the stride, which cairo may pad beyond the width.
        for (unsigned y = 0; y < kRasterH; ++y)
            for (unsigned x = 0; x < kRasterW; ++x) s += d[size_t(y) * stride + x];
        return s / 255.0 / (double(kRasterW) * kRasterH);
    }
};

void BM_MaskRasterFeatheredCairo(benchmark::State& state) {
    CVxShadingMask* ours = AnchorMask(true);
    CVxShadingMask* attached = AnchorMask(false);
    SCairo cairo(*ours->GetActiveContour());
    std::vector<float> rows(size_t(kRasterW) * kRasterH), plain(rows.size());
    SRow row{"mask raster, 32-point spline, 60 px feather", "4096x2160 float (Cairo: A8)", 1,
             "Cairo 1.16 fill and 32-patch mesh feather, A8", "mean interior coverage within 1 %"};
    RunJob(
        state, row,
        [&] {
            // The check uses the unfeathered mask and Draw(false), while the timed calls below use
            // the feathered mask and Draw(true).
            RasterizeFrame(*attached, rows);
            cairo.Draw(false);
            SAgreement g;
            g.uCompared = rows.size();
            const double a = Mean(rows), b = cairo.Mean();
            // Relative to Cairo's mean: 0.200 against 0.201 gives about 0.005 and passes.
            g.dMaxDiff = std::fabs(a - b) / b;
            g.bAgree = g.dMaxDiff <= 0.01;
            state.counters["ours_mean"] = a;
            state.counters["other_mean"] = b;
            return Agreed(state, g, 0.01, "mean coverage (relative)");
        },
        [&] { RasterizeFrame(*ours, rows); }, [&] { cairo.Draw(true); },
        [&] { std::memcpy(plain.data(), rows.data(), rows.size() * sizeof(float)); });
    // Released only after RunJob, whose callbacks use both masks and, through cairo, the points of
    // the first.
    ours->Release();
    attached->Release();
}
BENCHMARK(BM_MaskRasterFeatheredCairo)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
