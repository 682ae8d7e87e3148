#pragma once
// Double-precision references of the grading passes (basic correction,
// looks, curves, wheels), written from their descriptions. The lookup is a
// 2D table of 1024-texel rows read linearly along the row at
// u(s) = s 0.999755859375 + 0.00048828125 on row trunc(v height); the
// wheels and RGB curves read their rows on the grid, entry s * 1023.
#include <algorithm>
#include <cmath>
#include <vector>

#include "PerPixelReference.h"

namespace gradingref {

using passref::Pixel;
using passref::Px;

inline double Min3(const Px& c) { return std::min({c[0], c[1], c[2]}); }
inline double Max3(const Px& c) { return std::max({c[0], c[1], c[2]}); }
inline double Fract(double v) { return v - std::floor(v); }

inline Px Lookup(const Pixel& p, u32 unit, double s, double v) {
    const passref::Texture& t = *p.unit[unit];
    const int64_t row = int64_t(float(v) * float(t.height));
    return passref::ReadLinearX(t, s * passref::F(0.999755859375) + passref::F(0.00048828125), row);
}
// A row on its own grid: entry i holds the curve at i / (width - 1).
inline Px GridLookup(const Pixel& p, u32 unit, double s, double v) {
    const passref::Texture& t = *p.unit[unit];
    const int64_t row = int64_t(float(v) * float(t.height));
    const double x = (s > 0 ? std::min(s, 1.0) : 0.0) * double(t.width - 1);
    const int64_t i = std::min(int64_t(x), int64_t(t.width) - 2);
    const double f = x - double(i);
    const Px a = t.Texel(i, row), b = t.Texel(i + 1, row);
    return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f, a[3] + (b[3] - a[3]) * f};
}
inline double Curve(double x) { return passref::SPow(x, passref::F(0.416666666667)); }

inline Px Splat(double v) { return {v, v, v, v}; }

// Split/rejoin: r with the excess e re-attached by the sign of c.
inline Px Rejoin(const Px& r, const Px& e, const Px& c) {
    Px o;
    for (int k = 0; k < 4; ++k) o[k] = c[k] < 0 ? r[k] + (1 - r[k]) * e[k] : r[k] + r[k] * e[k];
    return o;
}
inline void Split(const Px& c, Px* e, Px* a) {
    for (int k = 0; k < 4; ++k) {
        (*a)[k] = passref::Sat(c[k]);
        (*e)[k] = c[k] - (*a)[k];
    }
}

// Per-channel curve of a.xyz on row v (channel -1: own channel).
inline Px ChannelCurve(const Pixel& p, u32 unit, Px a, double v, int channel = -1) {
    for (int i = 0; i < 3; ++i) a[i] = Lookup(p, unit, Curve(a[i]), v)[channel < 0 ? i : channel];
    return a;
}

inline Px GridChannelCurve(const Pixel& p, u32 unit, Px a, double v) {
    for (int i = 0; i < 3; ++i) a[i] = GridLookup(p, unit, Curve(a[i]), v)[i];
    return a;
}

inline Px RemapMinMax(Px c, const Px& t) {
    const double mi = Min3(c), ma = Max3(c), mo = Min3(t), mx = Max3(t);
    const double r = (mx - mo) / std::max(ma - mi, passref::F(1e-10));
    for (int k = 0; k < 4; ++k) c[k] = (c[k] - mi) * r + mo;
    return c;
}

inline Px HueCurve(const Pixel& p, Px c, double v, int channel, double gain) {
    Px o = c;
    for (int i = 0; i < 3; ++i) {
        double e = c[i] - passref::Sat(c[i]);
        if (c[i] >= 0) e *= gain;
        o[i] = Lookup(p, 2, Curve(c[i]), v)[channel] + e;
    }
    return RemapMinMax(c, o);
}

inline Px SaturationBoost(const Pixel& p, u32 unit, Px c, const Px& luma, double v, int channel) {
    const double L = passref::Dot3(c, luma);
    double s = 0;
    Px d;
    for (int k = 0; k < 4; ++k) d[k] = c[k] - L;
    for (int i = 0; i < 3; ++i) s = std::max(s, std::fabs(d[i]) / std::max(d[i] < 0 ? L : 1 - L, passref::F(1e-10)));
    const double f = Lookup(p, unit, s, v)[channel];
    for (int k = 0; k < 4; ++k) c[k] = L + f * d[k];
    return c;
}
inline Px SaturationLinear(Px c, const Px& luma, double s) {
    const double L = passref::Dot3(c, luma);
    for (int k = 0; k < 4; ++k) c[k] = L + s * (c[k] - L);
    return c;
}

Px BasicCorrection(const Pixel& p, int version);
// The same with the line tests near 0 and 1 taken the other way.
Px BasicCorrectionFlipped(const Pixel& p, int version);
Px KvWheelsFlipped(const Pixel& p);
Px LookAdjustments(const Pixel& p);
Px ToneCurves(const Pixel& p);
Px KvWheels(const Pixel& p);
Px Wheels(const Pixel& p);
Px PrimaryRGBCurves(const Pixel& p);

}  // namespace gradingref

namespace gradingref {

// The conformance rows' lookup tables vary from 0.5 to 0.502: half a texel
// of 0.002 per lookup, times the gains of the stages after it.
inline double LookupMagnitude(const Pixel& p) { return std::max(1.0, passref::MaxAbs3(p.Source())); }

// The uniforms of the wheels, shared by the wheel and secondary-layer passes.
inline const std::vector<passref::UniformRange> kWheelRanges = {
    {"WheelsMinGain", 0.5, 1.5}, {"WheelsMinOffset", -0.2, 0.2}, {"WheelsMaxGain", 0.5, 1.5}, {"WheelsMaxOffset", -0.2, 0.2},
    {"prePostScale", 0.5, 2.0},  {"Specular", 0.0, 1.0},         {"specOffset", 0.5, 1.5}};

// a, then b.
inline std::vector<passref::UniformRange> JoinedRanges(std::vector<passref::UniformRange> a, const std::vector<passref::UniformRange>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Directional smoothing of the pass input at the pixel (n = 3 or 5).
Px DirectionalSmooth(const Pixel& p, int n, const Px& maxDiff);
// (H, L, S) of x; and the key through the table's row 0.125 on unit 2.
Px HSL(const Px& x);
double HSLKey(const Pixel& p, const Px& x);
// ST 2084 inverse EOTF without the 10,000-nit scale, odd.
double EncodePQUnscaled(double v);

Px SecondaryKey(const Pixel& p);
Px SecondaryLayer(const Pixel& p);
Px SecondaryPass1(const Pixel& p);
Px SecondaryPass2(const Pixel& p);
Px SecondaryPass3(const Pixel& p);
Px SecondaryPass4(const Pixel& p);
Px SaturationGain(const Pixel& p);
Px ThreeRangeSaturationGain(const Pixel& p);
Px HSLRangeQualifier(const Pixel& p);
Px ThreeRangeContrastHLSShift(const Pixel& p);

}  // namespace gradingref
