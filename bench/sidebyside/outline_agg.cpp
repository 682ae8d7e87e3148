// The contour outline beside AGG 2.6's curve4_div flattening of the same 32
// Bezier segments (about 2800 x 1500 units): both polylines must stay within
// one unit of each other before anything is timed; the sample counts are
// printed beside the times.
#include <agg_curves.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "MaskFixtures.h"
#include "SideBySide.h"

namespace {

using namespace vxside;
using namespace vxbench;

struct SPt {
    double x, y;
};

// Flattens the 32 segments one after the other into one polyline. The curve object is reused, and
// init replaces its points with those of the next segment.
std::vector<SPt> Agg(agg::curve4_div& curve) {
    std::vector<SPt> out;
    // Room for 128 points per segment on average, so the vector need not grow during the timed
    // call unless there are more.
    out.reserve(4096);
    for (unsigned i = 0; i < 32; ++i) {
        const SSegmentControls s = WavySegment(i);
        curve.init(s.x[0], s.y[0], s.x[1], s.y[1], s.x[2], s.y[2], s.x[3], s.y[3]);
        double x, y;
        bool first = true;
        while (!agg::is_stop(curve.vertex(&x, &y))) {
            // Each segment starts where the last one ended.
            if (!(first && !out.empty())) out.push_back({x, y});
            first = false;
        }
    }
    return out;
}

// Reads the inner points of the vertex pairs, so BuildOutline must have run first.
std::vector<SPt> Ours(const CContour& c) {
    std::vector<SPt> out;
    for (auto* n = c.m_VertexPairs.GetHead(); n; n = n->pNext) out.push_back({n->pData->m_vInner.x, n->pData->m_vInner.y});
    return out;
}

double SegmentDistance(const SPt& p, const SPt& a, const SPt& b) {
    const double vx = b.x - a.x, vy = b.y - a.y, wx = p.x - a.x, wy = p.y - a.y;
    const double vv = vx * vx + vy * vy;
    // t is the position of the nearest point along a to b, clamped to the ends. For p (3, 4), a
    // (0, 0) and b (2, 0) it is 6 / 4, clamped to 1, and the distance is sqrt(1 + 16), about 4.12.
    // Coinciding ends give t = 0, the distance to a, and avoid a division by zero.
    const double t = vv > 0 ? std::clamp((wx * vx + wy * vy) / vv, 0.0, 1.0) : 0.0;
    const double dx = wx - t * vx, dy = wy - t * vy;
    return std::sqrt(dx * dx + dy * dy);
}

// The largest distance from a vertex of a to the closed polyline b.
double Deviation(const std::vector<SPt>& a, const std::vector<SPt>& b) {
    double worst = 0.0;
    for (const SPt& p : a) {
        double best = 1e300;
        // The modulo adds the closing edge from the last point to the first. An empty b leaves
        // 1e300, which fails the check.
        for (size_t i = 0; i < b.size(); ++i) best = std::min(best, SegmentDistance(p, b[i], b[(i + 1) % b.size()]));
        worst = std::max(worst, best);
    }
    return worst;
}

void BM_OutlineAgg(benchmark::State& state) {
    CContour c;
    FillWavyContour(c);
    agg::curve4_div curve;
    std::vector<SPt> theirs;
    std::vector<char> from(32 * 1024), to(32 * 1024);
    SRow row{"contour outline, 32 Bezier segments", "about 2800 x 1500 units", 1, "AGG 2.6 curve4_div",
             "each polyline within 1 unit of the other"};
    RunJob(
        state, row,
        [&] {
            c.InvalidateOutline();
            c.BuildOutline();
            const std::vector<SPt> ours = Ours(c);
            theirs = Agg(curve);
            SAgreement g;
            g.uCompared = ours.size() + theirs.size();
            // Measured both ways, because a polyline that covers only part of the other would look
            // close when judged from its own vertices alone.
            g.dMaxDiff = std::max(Deviation(ours, theirs), Deviation(theirs, ours));
            g.bAgree = g.dMaxDiff <= 1.0;
            state.counters["ours_samples"] = double(ours.size());
            state.counters["other_samples"] = double(theirs.size());
            return Agreed(state, g, 1.0, "outline vertices");
        },
        [&] {
            c.InvalidateOutline();
            c.BuildOutline();
        },
        [&] { benchmark::DoNotOptimize(Agg(curve).size()); },
        [&] { std::memcpy(to.data(), from.data(), std::min(to.size(), c.m_VertexPairs.GetCount() * sizeof(CContour::SVertexPair))); });
}
BENCHMARK(BM_OutlineAgg)->Iterations(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
