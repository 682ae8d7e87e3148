// The rasteriser against references that share no code with it: an
// even-odd crossing test of the flattened inner outline for the interior,
// a brute-force evaluator of the band pieces for the feather, and the
// integral of a feathered rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "RasterTestSupport.h"

namespace Tintora {
namespace {

using namespace rastertest;

// One case of a table-driven test. build receives a mask fresh from NewMask and must leave its
// first contour filled, either directly or through PrepareGeometry; name appears only in failure
// messages.
struct Shape {
    const char* name;
    std::function<void(CVxShadingMask&)> build;
};

MaskPtr Parametric(f64 roundness, u32 w, u32 h) {
    MaskPtr m = NewMask(4);
    m->m_dRoundness = roundness;
    m->m_dFeather = 30;
    const i32 size[2] = {i32(w), i32(h)};
    m->PrepareGeometry(size);
    return m;
}

std::vector<Shape> Shapes(u32 w, u32 h) {
    std::vector<Shape> s;
    // The lambdas capture type, w and h by value because they run after Shapes has returned.
    // Capturing by reference would leave them reading dead loop variables and parameters.
    for (u32 type : {1u, 2u, 3u})
        s.push_back({type == 1   ? "square"
                     : type == 2 ? "circle"
                                 : "feathered ellipse",
                     [type, w, h](CVxShadingMask& m) {
                         m.m_nType = type;
                         m.m_dWidth = w;
                         m.m_dHeight = h;
                         const i32 size[2] = {i32(w), i32(h)};
                         m.PrepareGeometry(size);
                     }});
    // These values reach different point layouts: on a 200 x 100 frame with midpoint and feather
    // 50, -100 yields eight points and -10 yields six.
    for (f64 r : {-100.0, -10.0, 0.0, 100.0})
        s.push_back({"parametric", [r, w, h](CVxShadingMask& m) {
                         m.m_nType = 4;
                         m.m_dRoundness = r;
                         m.m_dFeather = 30;
                         m.m_dMidpoint = 40;
                         const i32 size[2] = {i32(w), i32(h)};
                         m.PrepareGeometry(size);
                     }});
    s.push_back(
        {"200-point star", [w, h](CVxShadingMask& m) { Star(First(m), w * 0.5 + 0.3, h * 0.5 + 0.2, 100, h * 0.2, h * 0.45, 6.0); }});
    s.push_back({"figure-eight", [w, h](CVxShadingMask& m) {
                     // The two long edges cross, so the outline forms two lobes of opposite
                     // orientation. A fill that looked at the sign of the winding would lose one
                     // of them; even-odd keeps both.
                     Ring(First(m), {{w * 0.1, h * 0.1}, {w * 0.9, h * 0.85}, {w * 0.9, h * 0.15}, {w * 0.1, h * 0.9}},
                          {{w * 0.05, h * 0.05}, {w * 0.95, h * 0.9}, {w * 0.95, h * 0.1}, {w * 0.05, h * 0.95}});
                 }});
    return s;
}

// ---- interior ----

TEST(MaskReference, InteriorIsTheEvenOddInsideOfTheInnerOutline) {
    const u32 w = 256, h = 160;
    for (const Shape& s : Shapes(w, h)) {
        MaskPtr m = NewMask();
        s.build(*m);
        // Presets reset the type to 0 themselves, but the parametric type stays 4. Clearing it
        // makes the contour plain points, so later preparation has no shape to rebuild over what
        // Attach does next.
        m->m_nType = 0;
        Attach(First(*m));
        const std::vector<f32> rows = Raster(*m, w, h);
        const std::vector<CVx2Vector> poly = InnerOutline(First(*m));
        u32 inside = 0;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                // This close to an edge, rounding decides which side a sample falls on, and the
                // two methods may rightly disagree.
                if (DistanceToPolygon(poly, x, y) < 1e-3) continue;
                const bool in = InsidePolygon(poly, x, y);
                inside += in;
                // Only an exact 1 counts as interior. A feathered 0.999 reads as outside, just
                // like 0, so this test says nothing about the band's values.
                ASSERT_EQ(rows[y * w + x] == 1.0f, in) << s.name << " at " << x << ", " << y << ": " << rows[y * w + x];
            }
        // Guards against an empty pass: with no outline at all, each pixel would be outside on
        // both sides and the assertion above would still hold.
        EXPECT_GT(inside, 100u) << s.name;
    }
}

// ---- band ----

// The band rules, written for points rather than rows: a band's
// pieces as polygons with the edges their crossings come from.
struct Edge {
    CVx2Vector a, b;
    u32 kind;  // 0 inner, 1 outer, 2 previous side, 3 current side, 4 diagonal C1-P0, 5 diagonal P1-C0
};

// Tells on which side of the line a to b the point q lies, from the sign of a cross product; a
// point on the line counts as true. For a = (0,0), b = (1,0), q = (0,1) the product is 1, so true;
// q = (0,-1) gives false.
bool S(const CVx2Vector& a, const CVx2Vector& b, const CVx2Vector& q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x) >= 0; }

// Chooses how the quad between two neighbouring records is cut, without reading the class the
// records store, so that a wrong stored class shows up as a wrong value.
std::vector<std::vector<Edge>> Pieces(const SVertexPair& p, const SVertexPair& c) {
    const CVx2Vector P0 = p.m_vInner, P1 = p.m_vOuter, C0 = c.m_vInner, C1 = c.m_vOuter;
    // Direction matters: the four connecting edges all start at an outer point and end at an inner
    // one. BandValue measures its crossing fraction from a, so on these edges the fraction is the
    // ramp itself, 0 outside and 1 inside.
    const Edge inner{P0, C0, 0}, outer{P1, C1, 1}, prev{P1, P0, 2}, cur{C1, C0, 3}, dC1P0{C1, P0, 4}, dP1C0{P1, C0, 5};
    u32 cls = 1;
    // If either record is attached, the quad stays whole as class 1. Otherwise k is 1 when C1,
    // seen from P0, lies on different sides of the lines to C0 and P1, and the next test asks the
    // same of P1 seen from C0. Both true, as in a convex quad, gives 1; only the second gives 2;
    // only the first gives 3.
    if (p.m_bDetached && c.m_bDetached) {
        const u32 k = S(P0, C0, C1) != S(P0, P1, C1) ? 1 : 2;
        if (S(C0, P0, P1) != S(C0, C1, P1))
            cls = k;
        else if (k == 1)
            cls = 3;
        else
            cls = S(C0, C1, P0) == S(C0, P1, P0) ? 4 : 2;
    }
    switch (cls) {
        case 1:
            return {{inner, outer, prev, cur}};
        case 2:
            return {{inner, prev, dP1C0}, {outer, cur, dP1C0}};
        case 3:
            return {{inner, cur, dC1P0}, {outer, prev, dC1P0}};
        default:
            // Here the sides P1-P0 and C1-C0 cross, so the edges named diagonals bound the piece
            // instead, giving the simple outline P0, C0, P1, C1 rather than a bow tie.
            return {{inner, outer, dC1P0, dP1C0}};
    }
}

// Blends the curves t^p and 1 - (1-t)^p, where p = 2e + 1. Weight 0 gives the first, weight 1 the
// second, and 0.5 slides from one to the other as t grows. With e = 0.5, w = 0.5 and t = 0.25 they
// are 0.0625 and 0.4375, and the result is 0.0625 + 0.25 * 0.375 = 0.15625. With e = 0 both equal
// t, so the weight has no effect.
f64 RampValue(f64 t, f64 e, f64 w) {
    const f64 p = 2 * e + 1, a = std::pow(t, p), b = std::pow(1 - t, p);
    auto clamp = [](f64 v) { return v <= 0 ? 0.0 : std::min(v, 1.0); };
    const f64 lo = clamp(2 * w - 1), hi = clamp(2 * w);
    return (lo + (hi - lo) * t) * ((1 - b) - a) + a;
}

// The value of band pieces at a point: inside a piece (even-odd over its
// edges), the ramp, exponent and weight interpolated between the piece's
// crossings of the row left and right of the point; the largest over pieces.
f64 BandValue(const std::vector<SVertexPair>& r, f64 x, f64 y, bool* near) {
    f64 best = 0;
    *near = false;
    const size_t n = r.size();
    for (size_t i = 0; i < n; ++i) {
        // The first record is paired with the last, which closes the ring. With no records the
        // loop body never runs, so the modulo by n is not reached.
        const SVertexPair &p = r[(i + n - 1) % n], &c = r[i];
        for (const std::vector<Edge>& piece : Pieces(p, c)) {
            struct X {
                f64 x, t, e, w;
            };
            std::vector<X> xs;
            bool in = false;
            for (const Edge& ed : piece) {
                if (DistanceToSegment({x, y}, ed.a, ed.b) < 1e-3) *near = true;
                // The half-open comparison counts a vertex shared by two edges once when the
                // outline passes through it. It also drops horizontal edges, so the division below
                // cannot be by zero.
                if ((ed.a.y >= y) == (ed.b.y >= y)) continue;
                const f64 s = (y - ed.a.y) / (ed.b.y - ed.a.y), cx = ed.a.x + (ed.b.x - ed.a.x) * s;
                if (cx > x) in = !in;
                const f64 pe = p.m_dFalloffExponent, ce = c.m_dFalloffExponent, pw = p.m_dFalloffWeight, cw = c.m_dFalloffWeight;
                f64 t = s, e, w;
                switch (ed.kind) {
                    case 0:
                        t = 1, e = pe + (ce - pe) * s, w = pw + (cw - pw) * s;
                        break;
                    case 1:
                        t = 0, e = pe + (ce - pe) * s, w = pw + (cw - pw) * s;
                        break;
                    case 2:
                        e = pe, w = pw;
                        break;
                    case 3:
                        e = ce, w = cw;
                        break;
                    case 4:
                        // This diagonal runs from C1 to P0, so exponent and weight go from the
                        // current record to the previous one, the reverse of the other diagonal.
                        e = ce + (pe - ce) * s, w = cw + (pw - cw) * s;
                        break;
                    default:
                        e = pe + (ce - pe) * s, w = pw + (cw - pw) * s;
                        break;
                }
                xs.push_back({cx, t, e, w});
            }
            if (!in || xs.size() < 2) continue;
            const X* l = nullptr;
            const X* rt = nullptr;
            for (const X& k : xs) {
                // A crossing exactly at x goes to the left side, and the right one is strictly
                // greater, so dl + dr stays above zero.
                if (k.x <= x && (!l || k.x > l->x)) l = &k;
                if (k.x > x && (!rt || k.x < rt->x)) rt = &k;
            }
            if (!l || !rt) continue;
            const f64 dl = x - l->x, dr = rt->x - x;
            // Each crossing is weighted by the distance to the opposite one. With t = 0 at x = 10
            // and t = 1 at x = 20, a point at 13 gets (0 * 7 + 1 * 3) / 10 = 0.3. Taking the
            // maximum keeps overlapping pieces from adding up.
            best = std::max(best, RampValue((l->t * dr + rt->t * dl) / (dl + dr), (l->e * dr + rt->e * dl) / (dl + dr),
                                            (l->w * dr + rt->w * dl) / (dl + dr)));
        }
    }
    return best;
}

TEST(MaskReference, BandAgreesWithBruteForceEvaluator) {
    const u32 w = 256, h = 256;
    std::vector<Shape> shapes;
    shapes.push_back({"feathered circle", [](CVxShadingMask& m) {
                          const f64 k = 0.2761423749153968, r = 70, R = 110, cx = 128.3, cy = 127.6;
                          CContour& c = First(m);
                          Ring(c, {{cx + r, cy}, {cx, cy - r}, {cx - r, cy}, {cx, cy + r}},
                               {{cx + R, cy}, {cx, cy - R}, {cx - R, cy}, {cx, cy + R}}, true);
                          const CVx2Vector t[4][2] = {{{0, k}, {0, -k}}, {{k, 0}, {-k, 0}}, {{0, -k}, {0, k}}, {{-k, 0}, {k, 0}}};
                          for (u32 i = 0; i < 4; ++i) {
                              CPointPair* p = PointAt(*c.m_pEditSet, i);
                              p->m_vInnerPrevTangent = t[i][0] * r;
                              p->m_vInnerNextTangent = t[i][1] * r;
                              p->m_vOuterPrevTangent = t[i][0] * R;
                              p->m_vOuterNextTangent = t[i][1] * R;
                              // Exponents 0, 0.3, 0.6, 0.9 and weights 0.1, 0.35, 0.6, 0.85 differ
                              // at each point, so an error in interpolating them along the band
                              // changes the result.
                              p->m_dFalloffExponent = 0.3 * i;
                              p->m_dFalloffWeight = 0.1 + 0.25 * i;
                          }
                      }});
    shapes.push_back({"star", [](CVxShadingMask& m) { Star(First(m), 128.4, 128.2, 9, 40, 100, 20); }});
    shapes.push_back({"twisted bands", [](CVxShadingMask& m) {
                          // Some outer points, such as (80, 56) and (176, 80), lie inside the
                          // inner outline while their neighbours lie outside it, so the bands fold
                          // across the outline.
                          Ring(First(m), {{48, 40}, {120, 24}, {208, 48}, {224, 120}, {160, 168}, {56, 152}, {32, 96}},
                               {{80, 56}, {136, 0}, {176, 80}, {250, 104}, {176, 200}, {16, 176}, {64, 96}});
                      }});
    // One band whose outer corners swap sides (class 4) and one whose quad
    // is a dart (class 3).
    shapes.push_back({"crossed sides", [](CVxShadingMask& m) {
                          // In the first band the outer points sit below the opposite inner ones:
                          // P1 is under C0 and C1 under P0. Both wedge tests in Pieces fail and
                          // the last comparison agrees, which gives class 4.
                          Ring(First(m), {{50.3, 100.2}, {150.3, 100.2}, {100.3, 30.2}}, {{150.3, 150.2}, {50.3, 150.2}, {100.3, 10.2}});
                      }});
    shapes.push_back({"dart", [](CVxShadingMask& m) {
                          // In the first band C1 passes the wedge test from P0, but P1 fails it
                          // from C0, so the quad is cut along C1-P0.
                          Ring(First(m), {{50.3, 120.2}, {100.3, 170.2}, {100.3, 40.2}}, {{250.3, 110.2}, {150.3, 120.2}, {100.3, 20.2}});
                      }});
    shapes.push_back({"parametric rounded rectangle", [](CVxShadingMask& m) {
                          m.m_nType = 4;
                          m.m_dRoundness = -80;
                          m.m_dFeather = 40;
                          m.m_dMidpoint = 30;
                          const i32 size[2] = {256, 256};
                          m.PrepareGeometry(size);
                      }});
    std::vector<u32> classes(5, 0);
    for (const Shape& s : shapes) {
        MaskPtr m = NewMask();
        s.build(*m);
        const std::vector<f32> rows = Raster(*m, w, h);
        std::vector<SVertexPair> records;
        for (auto* n = First(*m).m_VertexPairs.GetHead(); n; n = n->pNext) {
            records.push_back(*n->pData);
            // The stored class is only tallied, to show which cases were reached; the evaluator
            // derives its own. Higher values share the last slot, which keeps the index within the
            // five counters.
            classes[std::min<u32>(n->pData->m_nQuadClass, 4)]++;
        }
        const std::vector<CVx2Vector> poly = InnerOutline(First(*m));
        u32 compared = 0;
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                bool near = DistanceToPolygon(poly, x, y) < 1e-3;
                bool nearBand = false;
                // The interior wins over any band folded across it. BandValue is then not called
                // and nearBand keeps its false.
                const f64 want = InsidePolygon(poly, x, y) ? 1.0 : BandValue(records, x, y, &nearBand);
                if (near || nearBand) continue;
                ++compared;
                ASSERT_NEAR(rows[y * w + x], want, 1e-5) << s.name << " at " << x << ", " << y;
            }
        // More than 32768 of the 65536 pixels must really be compared, so the skips near edges
        // cannot hollow out the test.
        EXPECT_GT(compared, w * h / 2) << s.name;
    }
    EXPECT_GT(classes[2], 0u);
    EXPECT_GT(classes[3], 0u);
    EXPECT_GT(classes[4], 0u);
}

// ---- integral ----

// Each ramp with weight 0.5 integrates to one half across the band, so a gap
// or a double count would show as several per cent.
TEST(MaskReference, FeatheredRectangleIntegratesToInteriorPlusHalfTheBand) {
    const u32 w = 2100, h = 1100;
    for (f64 exponent : {0.0, 0.5, 1.0}) {
        MaskPtr m = NewMask();
        // The feather of 40 puts the outer edge at 10 to 2090 by 10 to 1090, inside the 2100 x
        // 1100 frame, so no part of the band is cut off.
        Rectangle(First(*m), 50, 50, 2050, 1050, 40);
        Falloff(First(*m), exponent, 0.5);
        const std::vector<f32> rows = Raster(*m, w, h);
        f64 sum = 0;
        for (f32 v : rows) sum += v;
        const f64 inner = 2000.0 * 1000.0, band = 2080.0 * 1080.0 - inner;
        // Half the band is not quite exact, because the mitred corners hold more area near the
        // outer edge. For the linear ramp the sum is about 1067 below the expected 2123200, or
        // 0.05 per cent, well within the 0.2 per cent allowed.
        EXPECT_NEAR(sum / (inner + 0.5 * band), 1.0, 0.002) << exponent;
    }
}

}  // namespace
}  // namespace Tintora
