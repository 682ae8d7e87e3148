#pragma once
// Inputs several sections build the same way: a drawn mask and a colour cube.
#include <cmath>

#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/masks/VxShadingMask.h"

namespace vxdemo {

// 32 spline points on a wavy ellipse of radii rx, ry about the middle of a
// width x height mask, the outer edge feather px outside.
inline void DrawWavyEllipse(Tintora::CVxShadingMask& m, u32 width, u32 height, f64 rx, f64 ry, f64 feather) {
    using CContour = Tintora::CVxShadingMask::CContour;
    m.m_dWidth = width;
    m.m_dHeight = height;
    CContour& c = *m.GetActiveContour();
    const f64 pi = 3.14159265358979323846, step = 2 * pi / 32, k = 4.0 / 3.0 * std::tan(step / 4.0);
    for (u32 i = 0; i < 32; ++i) {
        const f64 a = i * step, r = (i & 1) ? 0.92 : 1.0, ex = rx * r, ey = ry * r;
        const CVx2Vector pos(width / 2.0 + ex * std::cos(a), height / 2.0 + ey * std::sin(a));
        const CVx2Vector tangent(-k * ex * std::sin(a) * 0.5, k * ey * std::cos(a) * 0.5);
        const f64 len = std::sqrt(tangent.x * tangent.x + tangent.y * tangent.y);
        auto* p = new CContour::CPointPair(pos, 0.0);
        p->m_bSpline = p->m_bDetached = true;
        p->m_vInnerNextTangent = p->m_vOuterNextTangent = tangent;
        p->m_vInnerPrevTangent = p->m_vOuterPrevTangent = tangent * -1.0;
        p->m_vOuter = pos + CVx2Vector(tangent.y / len * feather, -tangent.x / len * feather);
        c.m_pEditSet->m_Points.AddTail(p);
    }
    c.InvalidateOutline();
}

// A size^3 cube: fill(r, g, b, entry) sets the RGB of each entry, alpha is 1.
// False when the cube cannot be allocated.
template <class FFill>
bool FillCube(Tintora::CVx3DLUT& cube, u32 size, FFill fill) {
    if (!cube.Allocate(size, true)) return false;
    for (u32 b = 0; b < size; ++b)
        for (u32 g = 0; g < size; ++g)
            for (u32 r = 0; r < size; ++r) {
                f32* e = cube.GetEntry(r, g, b);
                fill(r, g, b, e);
                e[3] = 1.0f;
            }
    return true;
}

}  // namespace vxdemo
