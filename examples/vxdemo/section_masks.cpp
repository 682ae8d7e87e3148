// Shading masks: a contour of two point sets on a time line, animated by
// keys; its keys as a keyframe editor lists them, the outline and area at
// three times, and the <Mask> element it is saved as.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "Demo.h"
#include "imaging/masks/VxShadingMask.h"

namespace {

using Tintora::CVxShadingMask;
using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;

// n spline points on an ellipse, keyed at t0 and again, grown, at t1.
void AddRing(CContour::SPointSet& set, unsigned n, double rx, double ry, double t0, double t1) {
    const double pi = 3.14159265358979323846, k = 4.0 / 3.0 * std::tan(pi / (2.0 * n)) * 0.5;
    for (unsigned i = 0; i < n; ++i) {
        const double a = 2.0 * pi * i / n;
        auto place = [&](CPointPair& p, double grow) {
            p.m_vInner = p.m_vOuter = CVx2Vector(960 + grow * rx * std::cos(a), 540 + grow * ry * std::sin(a));
            p.m_vInnerNextTangent = p.m_vOuterNextTangent = CVx2Vector(-k * grow * rx * std::sin(a), k * grow * ry * std::cos(a));
            p.m_vInnerPrevTangent = p.m_vOuterPrevTangent = CVx2Vector(-p.m_vInnerNextTangent.x, -p.m_vInnerNextTangent.y);
            p.m_bSpline = true;
        };
        auto* p = new CPointPair(CVx2Vector(0, 0), t0);
        place(*p, 1.0);
        p->StoreKeys(t0);
        place(*p, 1.25);
        p->StoreKeys(t1);
        set.m_Points.AddTail(p);
    }
}

int MasksSection() {
    CVxShadingMask mask(0);
    mask.m_dWidth = 1920;
    mask.m_dHeight = 1080;
    mask.GetData()->m_sName = "Spotlight";
    CContour& contour = *mask.GetActiveContour();
    AddRing(*contour.m_pEditSet, 4, 400, 250, 0, 10);
    auto* later = new CContour::SPointSet;
    later->m_dStartTime = 20;
    contour.m_PointSets.AddTail(later);
    AddRing(*later, 6, 300, 300, 20, 30);

    std::printf("keys (time, kind):");
    u32 kind = 0;
    for (f64 t = mask.GetFirstKeyTime(&kind), next; t != DBL_MAX; t = next) {
        std::printf(" (%g, %u)", t, kind);
        next = mask.GetNextKeyTime(t, &kind);
        if (!(next > t)) break;
    }
    std::printf("\n");
    for (f64 t : {5.0, 15.0, 25.0}) {
        mask.EvaluateAt(t);
        contour.BuildOutline();
        std::printf("t = %-4g outline records %4u, area %.0f\n", t, contour.m_VertexPairs.GetCount(), contour.GetArea());
    }
    CVxString xml;
    mask.WriteXML(xml, 0);
    const std::string path = std::string(vxdemo::OutputFolder()) + "/mask.xml";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(xml.GetText(), 1, xml.GetLength(), f) != xml.GetLength()) {
        if (f) std::fclose(f);
        std::printf("cannot write %s\n", path.c_str());
        return 1;
    }
    std::fclose(f);
    std::printf("mask XML: %u bytes in %s\n", xml.GetLength(), path.c_str());
    return 0;
}

}  // namespace

VX_DEMO_SECTION("masks", 72, MasksSection);
