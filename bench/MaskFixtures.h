#pragma once
// Masks the mask benchmarks share: a 32-segment closed spline of about
// 2800 x 1500 units, and animated masks of many points.
#include <cmath>

#include "imaging/masks/VxShadingMask.h"

namespace vxbench {

using Tintora::CVxShadingMask;
using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;
using ::CVx2Vector;

struct SSegmentControls {
    double x[4], y[4];
};

// Point i of the wavy ellipse: position and the Bezier offset to its next
// control point (the stored tangent is half of it).
inline void WavyPoint(unsigned i, unsigned n, double& x, double& y, double& dx, double& dy) {
    const double pi = 3.14159265358979323846, step = 2.0 * pi / n, a = i * step;
    const double r = (i & 1) ? 0.92 : 1.0;
    const double rx = 1400.0 * r, ry = 750.0 * r;
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    x = 1500.0 + rx * std::cos(a);
    y = 800.0 + ry * std::sin(a);
    dx = -k * rx * std::sin(a);
    dy = k * ry * std::cos(a);
}

inline void FillWavyContour(CContour& c, unsigned n = 32) {
    for (unsigned i = 0; i < n; ++i) {
        double x, y, dx, dy;
        WavyPoint(i, n, x, y, dx, dy);
        auto* p = new CPointPair(CVx2Vector(x, y), 0.0);
        p->m_bSpline = true;
        p->m_vInnerNextTangent = p->m_vOuterNextTangent = CVx2Vector(dx * 0.5, dy * 0.5);
        p->m_vInnerPrevTangent = p->m_vOuterPrevTangent = CVx2Vector(-dx * 0.5, -dy * 0.5);
        c.m_pEditSet->m_Points.AddTail(p);
    }
}

// The control points of segment i of FillWavyContour, as the outline uses them.
inline SSegmentControls WavySegment(unsigned i, unsigned n = 32) {
    SSegmentControls s;
    double x0, y0, dx0, dy0, x1, y1, dx1, dy1;
    WavyPoint(i, n, x0, y0, dx0, dy0);
    WavyPoint((i + 1) % n, n, x1, y1, dx1, dy1);
    s.x[0] = x0;
    s.y[0] = y0;
    s.x[1] = x0 + 2.0 * (dx0 * 0.5);
    s.y[1] = y0 + 2.0 * (dy0 * 0.5);
    s.x[2] = x1 + 2.0 * (-dx1 * 0.5);
    s.y[2] = y1 + 2.0 * (-dy1 * 0.5);
    s.x[3] = x1;
    s.y[3] = y1;
    return s;
}

// points animated points in one set, keyed at 0, 10, ..., 10 * (keys - 1).
inline CVxShadingMask* AnimatedMask(unsigned points, unsigned keys) {
    auto* m = new CVxShadingMask(0);
    m->m_dWidth = 3840;
    m->m_dHeight = 2160;
    CContour& c = *m->GetActiveContour();
    for (unsigned i = 0; i < points; ++i) {
        const double a = 6.283185307179586 * i / points;
        auto* p = new CPointPair(CVx2Vector(1920 + 1500 * std::cos(a), 1080 + 900 * std::sin(a)), 0.0);
        c.m_pEditSet->m_Points.AddTail(p);
        for (unsigned k = 1; k < keys; ++k) {
            p->m_vInner = p->m_vOuter = CVx2Vector(1920 + (1500 - 20.0 * k) * std::cos(a), 1080 + (900 + 15.0 * k) * std::sin(a));
            p->m_dFalloffWeight = 0.5 + 0.05 * k;
            p->m_bSpline = (k & 1) != 0;
            p->StoreKeys(10.0 * k);
        }
    }
    return m;
}

}  // namespace vxbench
