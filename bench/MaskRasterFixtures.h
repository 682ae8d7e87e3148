#pragma once
// The rasteriser's anchor case: the 32-point closed spline of about 2800 x
// 1500 px on a 4096 x 2160 frame, its outer edge 60 px outside (detached
// points, default falloff) or attached (no feather).
#include <cmath>
#include <cstring>
#include <vector>

#include "MaskFixtures.h"

namespace vxbench {

constexpr unsigned kRasterW = 4096, kRasterH = 2160;
constexpr double kFeather = 60.0;
// The wavy contour's centre, shifted so the shape sits inside the frame.
constexpr double kShiftX = 548.0, kShiftY = 280.0;

// Point i's outer position and tangents: along the normal of the inner
// curve, feather px out.
inline void FillAnchorContour(CContour& c, bool feathered) {
    FillWavyContour(c);
    for (auto* n = c.m_pEditSet->m_Points.GetHead(); n; n = n->pNext) {
        CPointPair& p = *n->pData;
        p.m_vInner = p.m_vInner + CVx2Vector(kShiftX, kShiftY);
        p.m_vOuter = p.m_vInner;
        if (!feathered) continue;
        const CVx2Vector t = p.m_vInnerNextTangent;
        const double len = std::sqrt(t.x * t.x + t.y * t.y);
        // The contour runs counter-clockwise on screen (y down): the outward
        // normal of tangent (x, y) is (y, -x).
        p.m_bDetached = true;
        p.m_vOuter = p.m_vInner + CVx2Vector(t.y / len * kFeather, -t.x / len * kFeather);
    }
    c.InvalidateOutline();
}

// A mask of the anchor contour.
inline CVxShadingMask* AnchorMask(bool feathered) {
    auto* m = new CVxShadingMask(0);
    m->m_dWidth = kRasterW;
    m->m_dHeight = kRasterH;
    FillAnchorContour(*m->GetActiveContour(), feathered);
    return m;
}

// Every row of the frame into zeroed floats, as the CPU engine's mask step
// does.
inline void RasterizeFrame(CVxShadingMask& m, std::vector<float>& rows, unsigned w = kRasterW, unsigned h = kRasterH) {
    std::memset(rows.data(), 0, rows.size() * sizeof(float));
    const int rect[4] = {0, 0, int(w), int(h)};
    m.PrepareRaster(rect, false);
    for (unsigned r = 0; r < h; ++r) m.RasterizeCPU(r, 0.0, w, w, r, rows.data(), false);
}

inline double Mean(const std::vector<float>& v) {
    double s = 0.0;
    for (float x : v) s += x;
    return s / double(v.size());
}

}  // namespace vxbench
