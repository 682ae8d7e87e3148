/*
 * Recomputes in double precision, one pixel at a time, the colour steps shared by several passes,
 * as the values their results are compared with. A key starts from the 3x3 neighbourhood of a
 * texture, is smoothed, converted to HLS and then measured against a middle colour. Shifts take
 * the same HLS values back to RGB, while range weights depend on luma alone. The functions share
 * no state; the order of comparisons in the conversions matters, since it decides ties.
 */
#pragma once
// Double-precision twins of the HLS building blocks for the references of
// the qualified, grading, curve and neighbourhood passes.
#include <algorithm>
#include <cmath>
#include <string>

#include "PerPixelReference.h"

namespace passref {

struct HLS {
    double h, l, s;
};

inline HLS HLSOf(const Px& b) {
    const double mx = Sat(std::max({b[0], b[1], b[2]})), mn = Sat(std::min({b[0], b[1], b[2]}));
    const double d = std::max(mx - mn, F(1e-10)), s = mx + mn, L = s * 0.5;
    // Black has s = 0, so S becomes +inf; users of the result have to clamp it or tolerate it.
    const double S = 0.5 - L >= 0 ? d / s : d / (F(2.000001) - s);
    const double q[3] = {Sat(b[0]), Sat(b[1]), Sat(b[2])};
    const double kx = (q[1] - q[2]) / d / 6, ky = (q[2] - q[0]) / d / 6 + F(0.3333333333), kz = (q[0] - q[1]) / d / 6 + F(0.6666666667);
    // Green is tested first and wins ties, which gives grey the hue 1/3.
    double H = b[1] - mx >= 0 ? ky : b[0] - mx >= 0 ? kx : kz;
    H -= std::floor(H);
    return {H, L, S};
}

inline Px RGBOf(const HLS& c, double alpha = 1) {
    const double q = c.l - 0.5 >= 0 ? c.l + c.s - c.l * c.s : c.l * (1 + c.s);
    const double p = 2 * c.l - q;
    const double ramp[3] = {Sat(6 * std::fabs(c.h - 0.5) - 1), Sat(2 - 6 * std::fabs(c.h - F(0.3333333333))),
                            Sat(2 - 6 * std::fabs(c.h - F(0.6666666667)))};
    return {p + (q - p) * ramp[0], p + (q - p) * ramp[1], p + (q - p) * ramp[2], alpha};
}

inline Px Shifted(const HLS& c, double h, double l, double s, double alpha) {
    // Hue wraps around while lightness and saturation clamp: 0.95 + 0.1 becomes 0.05.
    const double H = c.h + h;
    return RGBOf({H - std::floor(H), Sat(c.l + l), Sat(c.s + s)}, alpha);
}

// wl, wm, wh of v with the luma weights lum.
inline std::array<double, 3> RangeWeights(const Px& v, const Px& lum, double rcpLowMid, double midHigh, double rcpOneMinusMidHigh) {
    const double Y = Dot3(v, lum);
    // Only the difference is clamped, not the product, so wh can exceed 1 when the scale is larger
    // than 1 / (1 - midHigh).
    const double wl = Sat(1 - Y * rcpLowMid), wh = Sat(Y - midHigh) * rcpOneMinusMidHigh;
    return {wl, Sat(1 - wl - wh), wh};
}

// The 3x3 smoothing of unit u around the pixel.
inline Px Smooth3x3(const Pixel& p, u32 u, const Px& center, const Px& side, const Px& corner, const Px& invSum) {
    const Texture& t = *p.unit[u];
    auto n = [&](int dx, int dy) { return t.Texel(p.ix + dx, p.iy + dy); };
    const Px c = n(0, 0), a = n(-1, -1), b = n(1, -1), d = n(-1, 1), e = n(1, 1), l = n(-1, 0), r = n(1, 0), up = n(0, -1), dn = n(0, 1);
    Px m;
    for (int k = 0; k < 4; ++k)
        m[k] = (center[k] * c[k] + corner[k] * (a[k] + b[k] + d[k] + e[k]) + side[k] * (l[k] + r[k] + up[k] + dn[k])) * invSum[k];
    return m;
}

// The HLS key over unit u with the named uniforms.
inline double Key(const Pixel& p, u32 u, const char* middle, const char* tol, const char* oneOver, const char* center, const char* side,
                  const char* corner, const char* invSum) {
    const Px m = Smooth3x3(p, u, p.Uniform(center), p.Uniform(side), p.Uniform(corner), p.Uniform(invSum));
    const HLS c = HLSOf(m);
    const Px mid = p.Uniform(middle), t = p.Uniform(tol), o = p.Uniform(oneOver);
    double dh = std::fabs(c.h - mid[0]);
    // Hue is a circle of length 1: 0.95 and 0.05 are 0.9 apart, or 0.1 the other way round.
    dh = std::min(dh, std::fabs(dh - 1));
    const double d[3] = {dh, std::fabs(c.l - mid[1]), std::fabs(c.s - mid[2])};
    double key = 1;
    // The factors multiply, so a single component outside its tolerance closes the key.
    for (int k = 0; k < 3; ++k) key *= Sat((t[k] - d[k]) * o[k]);
    return key;
}

// The key uniforms' ranges: tolerances wide enough that keys take every value.
inline std::vector<UniformRange> KeyUniforms(std::vector<UniformRange> more, const char* invSum = "invSum") {
    more.insert(more.end(), {{"middleHLS", 0.0, 1.0},
                             {"toleranceHLS", 0.2, 0.7},
                             {"oneOverToleranceHLS", 1.0, 4.0},
                             {"center", 0.2, 1.0},
                             {"side", 0.1, 0.5},
                             {"corner", 0.05, 0.3},
                             {invSum, 0.2, 0.4}});
    return more;
}

inline double Scale4(const Pixel& p) {
    const Px c = p.Source();
    // Never below 2, so dark pixels keep a usable tolerance.
    return 2.0 * std::max({std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2]), std::fabs(c[3]), 1.0});
}

}  // namespace passref
