// The mask interior against Cairo's fill of the true inner Bezier path (not
// our flattened outline) into A8 at 16 x 16 samples a pixel, placed so that
// each of our samples sits at its reference pixel's centre: where the
// reference is fully covered the mask is 1.0, where it is empty the mask is
// below 1.0 (untouched when the points are attached), and the 1.0 samples
// count within 0.2 % of the reference area: the outline's chords lie up to
// half a unit inside the curve, which at this size costs 0.13 to 0.16 %.
#include <cairo.h>
#include <gtest/gtest.h>

#include <vector>

#include "masks/raster/RasterTestSupport.h"

namespace Tintora {
namespace {

using namespace rastertest;

constexpr u32 kW = 1024, kH = 640, kSuper = 16;

// Per pixel, the covered share of the reference pixel centred at the sample.
std::vector<f64> Reference(CContour& c) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kW * kSuper, kH * kSuper);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, kSuper, kSuper);
    cairo_translate(cr, 0.5, 0.5);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    std::vector<const CPointPair*> pts;
    for (auto* n = c.m_pEditSet->m_Points.GetHead(); n; n = n->pNext) pts.push_back(n->pData);
    cairo_move_to(cr, pts[0]->m_vInner.x, pts[0]->m_vInner.y);
    for (size_t i = 0; i < pts.size(); ++i) {
        const CPointPair &p = *pts[i], &q = *pts[(i + 1) % pts.size()];
        if (p.m_bSpline || q.m_bSpline) {
            const CVx2Vector a = p.m_vInner + p.m_vInnerNextTangent * 2.0, b = q.m_vInner + q.m_vInnerPrevTangent * 2.0;
            cairo_curve_to(cr, a.x, a.y, b.x, b.y, q.m_vInner.x, q.m_vInner.y);
        } else {
            cairo_line_to(cr, q.m_vInner.x, q.m_vInner.y);
        }
    }
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_surface_flush(s);
    const u8* d = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<f64> ref(size_t(kW) * kH, 0.0);
    for (u32 y = 0; y < kH * kSuper; ++y)
        for (u32 x = 0; x < kW * kSuper; ++x) ref[size_t(y / kSuper) * kW + x / kSuper] += d[size_t(y) * stride + x] / 255.0;
    for (f64& v : ref) v /= kSuper * kSuper;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return ref;
}

void Prepare(CVxShadingMask& m, u32 type, f64 roundness) {
    m.m_nType = type;
    m.m_dWidth = kW;
    m.m_dHeight = kH;
    m.m_dRoundness = roundness;
    m.m_dFeather = 20;
    const i32 size[2] = {i32(kW), i32(kH)};
    m.PrepareGeometry(size);
}

TEST(MaskReferenceCairo, InteriorMatchesCairosFillOfTheBezierPath) {
    struct Case {
        u32 type;
        f64 roundness;
        bool attach;
    };
    const Case cases[] = {{2, 0, true}, {3, 0, false}, {4, -100, false}, {4, -10, true}, {4, 0, false}, {4, 100, true}, {1, 0, true}};
    for (const Case& k : cases) {
        MaskPtr m = NewMask();
        Prepare(*m, k.type, k.roundness);
        CContour& c = First(*m);
        if (k.attach) Attach(c);
        const i32 rect[4] = {0, 0, i32(kW), i32(kH)};
        m->PrepareRaster(rect, false);
        std::vector<f32> rows(size_t(kW) * kH, 7.0f);
        for (u32 r = 0; r < kH; ++r) m->RasterizeCPU(r, 0.0, kW, kW, r, rows.data(), false);
        const std::vector<f64> ref = Reference(c);
        f64 area = 0;
        u64 ones = 0;
        for (size_t i = 0; i < ref.size(); ++i) {
            area += ref[i];
            const f32 v = rows[i] == 7.0f ? 0.0f : rows[i];
            ones += v == 1.0f;
            if (ref[i] == 1.0) EXPECT_EQ(v, 1.0f) << k.type << " " << k.roundness << " at " << i % kW << ", " << i / kW;
            if (ref[i] == 0.0) {
                EXPECT_LT(v, 1.0f) << k.type << " " << k.roundness << " at " << i % kW << ", " << i / kW;
                if (k.attach) EXPECT_EQ(rows[i], 7.0f) << k.type << " at " << i % kW << ", " << i / kW;
            }
        }
        EXPECT_NEAR(f64(ones) / area, 1.0, 0.002) << k.type << " " << k.roundness;
    }
}

}  // namespace
}  // namespace Tintora
