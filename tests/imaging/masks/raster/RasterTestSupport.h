#pragma once
// Fixtures of the rasteriser tests, the literal pixel sweep that checks the
// row writer, and references that share no code with the rasteriser.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "../MaskTestSupport.h"
#include "imaging/kernels/MaskCoverage.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/raster/detail/VxMaskRasterInternal.h"

namespace Tintora::rastertest {

using namespace masktest;
using SSpan = CContour::SSpan;
using SVertexPair = CContour::SVertexPair;

inline MaskPtr NewMask(u32 type = 0) { return MaskPtr(new CVxShadingMask(type)); }
inline CContour& First(CVxShadingMask& m) { return *m.GetData()->GetAt(0); }
inline CContour& AddContour(CVxShadingMask& m) {
    auto* c = new CContour;
    m.GetData()->Add(c);
    return *c;
}

// A closed ring: inner points, and outer points (detached) when given.
inline void Ring(CContour& c, const std::vector<CVx2Vector>& inner, const std::vector<CVx2Vector>& outer = {}, bool spline = false) {
    for (size_t i = 0; i < inner.size(); ++i) {
        CPointPair* p = AddPoint(*c.m_pEditSet, inner[i].x, inner[i].y);
        p->m_bSpline = spline;
        if (!outer.empty()) {
            p->m_bDetached = true;
            p->m_vOuter = outer[i];
        }
    }
    c.InvalidateOutline();
}

// An axis-aligned rectangle, corners in the shapes' rotational sense, with
// its outer edge `feather` further out on every side (0: attached).
inline void Rectangle(CContour& c, f64 x0, f64 y0, f64 x1, f64 y1, f64 feather) {
    const std::vector<CVx2Vector> in = {{x1, y1}, {x1, y0}, {x0, y0}, {x0, y1}};
    std::vector<CVx2Vector> out;
    if (feather > 0)
        out = {{x1 + feather, y1 + feather}, {x1 + feather, y0 - feather}, {x0 - feather, y0 - feather}, {x0 - feather, y1 + feather}};
    Ring(c, in, out);
}

// Sets every point's falloff.
inline void Falloff(CContour& c, f64 exponent, f64 weight) {
    for (auto* n = c.m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
        n->pData->m_dFalloffExponent = exponent;
        n->pData->m_dFalloffWeight = weight;
    }
    c.InvalidateOutline();
}

// A star of n tips between radii r1 and r2, feathered outwards by f.
inline void Star(CContour& c, f64 cx, f64 cy, u32 n, f64 r1, f64 r2, f64 f) {
    std::vector<CVx2Vector> in, out;
    for (u32 i = 0; i < 2 * n; ++i) {
        const f64 a = -M_PI * f64(i) / n, r = (i & 1) ? r1 : r2;
        in.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        out.push_back({cx + (r + f) * std::cos(a), cy + (r + f) * std::sin(a)});
    }
    Ring(c, in, f > 0 ? out : std::vector<CVx2Vector>{});
}

// Joins every point's outer edge to its inner edge.
inline void Attach(CContour& c) {
    for (auto* n = c.m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
        CPointPair& p = *n->pData;
        p.m_bDetached = false;
        p.m_vOuter = p.m_vInner;
        p.m_vOuterPrevTangent = p.m_vInnerPrevTangent;
        p.m_vOuterNextTangent = p.m_vInnerNextTangent;
    }
    c.InvalidateOutline();
}

// Every row of a w x h raster at y = row, x from 0 to w, into zeros.
inline std::vector<f32> Raster(CVxShadingMask& m, u32 w, u32 h, f64 x0 = 0.0, f64 x1 = -1.0) {
    if (x1 < x0) x1 = w;
    const i32 rect[4] = {0, 0, i32(w), i32(h)};
    m.PrepareRaster(rect, false);
    std::vector<f32> rows(size_t(w) * h, 0.0f);
    for (u32 r = 0; r < h; ++r) m.RasterizeCPU(f64(r), x0, x1, w, r, rows.data(), false);
    return rows;
}

// The sweep as written: pixel by pixel, every span from the start index,
// the falloff through the contour's kernel one position at a time.
inline void LiteralSweep(CContour& c, f64 x0, f64 x1, u32 width, f32* values) {
    const VxMaskCoverageFn kernel = VxMaskCoverageKernel(c);
    const SSpan* spans = c.m_pSpans;
    const u32 count = c.m_nSpanCount;
    f32 x = f32(x0);
    const f32 step = f32((x1 - x0) / width);
    u32 first = 0;
    bool parity = false;
    for (u32 i = 0; i < width; ++i, x = x + step) {
        while (first < count && spans[first].m_Right.m_fX < x) {
            if (spans[first].m_Left.m_nInnerEdge || spans[first].m_Right.m_nInnerEdge) parity = !parity;
            ++first;
        }
        if (first == count) return;
        bool inside = parity;
        f32 coverage = 0.0f;
        for (u32 j = first; j < count; ++j) {
            if (!(spans[j].m_Left.m_fX <= x)) continue;
            if (spans[j].m_Left.m_nInnerEdge) inside = !inside;
            kernel(&coverage, &x, 1, &spans[j].m_Left.m_fX, &spans[j].m_Right.m_fX);
        }
        if (inside) {
            coverage = 1.0f;
        } else if (!(coverage > 0.0f)) {
            continue;
        }
        f32 v = coverage < 1.0f ? coverage : 1.0f;
        if (!c.m_bPositive) v = 1.0f - v;
        values[i] = v;
    }
}

// The oracle raster: each contour's spans (recorded, nothing written),
// then the literal sweep.
inline std::vector<f32> OracleRaster(CVxShadingMask& m, u32 w, u32 h, f64 x0 = 0.0, f64 x1 = -1.0) {
    if (x1 < x0) x1 = w;
    const i32 rect[4] = {0, 0, i32(w), i32(h)};
    m.PrepareRaster(rect, false);
    std::vector<f32> rows(size_t(w) * h, 0.0f);
    for (u32 r = 0; r < h; ++r)
        for (u32 i = 0; i < m.GetData()->GetCount(); ++i) {
            CContour& c = *m.GetData()->GetAt(i);
            c.RasterizeRow(f64(r), x0, x1, w, r, rows.data(), true);
            if (c.m_nSpanCount) LiteralSweep(c, x0, x1, w, rows.data() + size_t(r) * w);
        }
    return rows;
}

inline std::vector<CVx2Vector> InnerOutline(CContour& c) {
    c.BuildOutline();
    std::vector<CVx2Vector> v;
    for (auto* n = c.m_VertexPairs.GetHead(); n; n = n->pNext) v.push_back(n->pData->m_vInner);
    return v;
}

// Even-odd crossing test in double precision.
inline bool InsidePolygon(const std::vector<CVx2Vector>& poly, f64 x, f64 y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const CVx2Vector &a = poly[i], &b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

inline f64 DistanceToSegment(const CVx2Vector& p, const CVx2Vector& a, const CVx2Vector& b) {
    const f64 vx = b.x - a.x, vy = b.y - a.y, wx = p.x - a.x, wy = p.y - a.y;
    const f64 vv = vx * vx + vy * vy;
    f64 t = vv > 0 ? (wx * vx + wy * vy) / vv : 0.0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const f64 dx = wx - t * vx, dy = wy - t * vy;
    return std::sqrt(dx * dx + dy * dy);
}

inline f64 DistanceToPolygon(const std::vector<CVx2Vector>& poly, f64 x, f64 y) {
    f64 d = 1e300;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) d = std::min(d, DistanceToSegment({x, y}, poly[j], poly[i]));
    return d;
}

}  // namespace Tintora::rastertest
