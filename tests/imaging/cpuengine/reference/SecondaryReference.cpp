/*
 * Computes in double precision, for one pixel at a time, the expected output of the secondary
 * grading passes. A colour is optionally smoothed, turned into hue, lightness and saturation, and
 * looked up in curves to give a key that says how strongly a grade applies. SecondaryPass2 leaves
 * that key in alpha, SecondaryPass3 blurs it along x, and SecondaryPass4 blurs it along y and uses
 * it to blend two grades. SecondaryKey returns the key directly, and the range functions derive
 * their weights from luminance instead of a table.
 */
#include "GradingReference.h"

namespace gradingref {

using passref::Dot3;
using passref::F;
using passref::Sat;

// Averages the centre with those of four lines through it whose samples are nearly equal, so edges
// stay sharp. n is the odd sample count of a line; with no flat line the source comes back
// unchanged.
Px DirectionalSmooth(const Pixel& p, int n, const Px& maxDiff) {
    const int k = n - 1;
    const Px range = {F(0.9), 1.0, F(0.8), 0}, centre = p.Source();
    // The weights already contain the division by n: for n = 5 they sum to 0.2, otherwise to 1/3,
    // so m below is the mean luma of the line.
    const Px mw = n == 5 ? Px{F(0.0598), F(0.1174), F(0.0228), 0} : Px{F(0.0996666667), F(0.1956666667), F(0.038), 0};
    const int dirs[4][2] = {{1, 0}, {1, 1}, {0, 1}, {1, -1}};
    Px sum = centre;
    int flat = 0;
    for (const auto& d : dirs) {
        Px line{0, 0, 0, 0};
        double lo = Dot3(centre, range), hi = lo;
        for (int dist = 1; dist <= k / 2; ++dist)
            for (int s : {-1, 1}) {
                const Px q = p.Source(s * dist * d[0], s * dist * d[1]);
                for (int c = 0; c < 4; ++c) line[c] += q[c];
                lo = std::min(lo, Dot3(q, range));
                hi = std::max(hi, Dot3(q, range));
            }
        Px all;
        for (int c = 0; c < 4; ++c) all[c] = line[c] + centre[c];
        const double m = Sat(Dot3(all, mw));
        // The limit slides from maxDiff[0] in darks to maxDiff[1] in brights: with m = 0.25 and
        // limits 0.1 and 0.02 it is 0.08. The comparison is strict, so two zero limits turn
        // smoothing off.
        if (hi - lo < m * maxDiff[1] + (1 - m) * maxDiff[0]) {
            ++flat;
            for (int c = 0; c < 4; ++c) sum[c] += line[c];
        }
    }
    // The centre was added once and each flat line brought k neighbours: n = 5 with two flat lines
    // divides by 9.
    for (double& v : sum) v /= 1 + k * flat;
    return sum;
}

// Returns hue, lightness, saturation in that order, which the callers' indices rely on.
Px HSL(const Px& x) {
    const double r = Sat(x[0]), g = Sat(x[1]), b = Sat(x[2]);
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // The floor on C keeps the hue divisions finite for greys, whose numerators are 0 and whose
    // hue becomes 1/3.
    const double C = std::max(mx - mn, F(1e-10)), L = 0.5 * (mx + mn);
    const double S = L <= 0.5 ? C / (mx + mn) : C / (F(2.000001) - (mx + mn));
    // Green is tested first and wins ties. For (1, 0.5, 0) red leads and h = 0.5 / 6 = 0.083; red
    // with more blue than green goes negative, which Fract wraps.
    const double h = x[1] >= mx ? (b - r) / (6 * C) + F(1.0 / 3) : x[0] >= mx ? (g - b) / (6 * C) : (r - g) / (6 * C) + F(2.0 / 3);
    return {Fract(h), L, S, 0};
}

// The three curve values multiply, so a zero in one of them rejects the pixel.
double HSLKey(const Pixel& p, const Px& x) {
    const Px h = HSL(x);
    return Lookup(p, 2, h[0], 0.125)[0] * Lookup(p, 2, h[1], 0.125)[1] * Lookup(p, 2, h[2], 0.125)[2];
}

// PQ curve with the sign carried around it, as a negative base would give NaN. An input of 1
// encodes to 1, while 0 encodes to about 7e-7.
double EncodePQUnscaled(double v) {
    const double y = std::pow(std::fabs(v), 0.1593017578125);
    const double e = std::pow((0.8359375 + 18.8515625 * y) / (1 + 18.6875 * y), 78.84375);
    return v < 0 ? -e : e;
}

namespace {

// Invert 0 keeps the key and 1 flips it; values between blend, so 0.25 with key 0.8 gives 0.05 +
// 0.6 = 0.65.
Px Inverted(const Px& invert, double key) {
    Px o;
    for (int k = 0; k < 4; ++k) o[k] = invert[k] * (1 - key) + (1 - invert[k]) * key;
    return o;
}
Px Mix(const Px& a, const Px& x, const Px& y) {
    Px o;
    for (int k = 0; k < 4; ++k) o[k] = a[k] * x[k] + (1 - a[k]) * y[k];
    return o;
}
// Alpha is graded like a colour here, so callers overwrite it afterwards.
Px SatGain(const Px& c, const Px& lum, const Px& s, const Px& g) {
    const double L = Dot3(c, lum);
    Px o;
    for (int k = 0; k < 4; ++k) o[k] = ((c[k] - L) * s[k] + L) * g[k];
    return o;
}
// With rcpLowMid 4, midHigh 0.6 and rcpOneMinusMidHigh 2.5, L = 0.1 gives low 0.6 and mid 0.4, and
// L = 0.8 gives mid 0.5 and high 0.5.
void RangeWeights(const Pixel& p, double L, double w[3]) {
    w[0] = Sat(1 - L * p.Uniform("rcpLowMid")[0]);
    w[2] = Sat(L - p.Uniform("midHigh")[0]) * p.Uniform("rcpOneMinusMidHigh")[0];
    w[1] = Sat(1 - w[0] - w[2]);
}
// The centre has weight 1, so a constant key survives only if invSum[3] is 1 / (1 + 2 * sum of
// weights): four weights of 0.25 need 1/3.
double AlphaBlur(const Pixel& p, int ax, int ay) {
    const Px wt = p.Uniform("weights");
    double a = p.Source()[3];
    for (int j = 1; j <= 4; ++j) a += wt[j - 1] * (p.Source(j * ax, j * ay)[3] + p.Source(-j * ax, -j * ay)[3]);
    return a * p.Uniform("invSum")[3];
}

}  // namespace

Px SecondaryKey(const Pixel& p) {
    Px c = p.Source();
    if (p.Switch(0)) c = Mix(p.Uniform("strength"), DirectionalSmooth(p, 5, p.Uniform("maxDiff5")), c);
    for (int i = 0; i < 3; ++i) c[i] = p.Switch(1) ? EncodePQUnscaled(c[i]) : Curve(c[i]);
    return Inverted(p.Uniform("invert"), HSLKey(p, c));
}

Px SecondaryLayer(const Pixel& p) {
    const Px src = p.Source(), pps = p.Uniform("prePostScale"), luma = p.Uniform("lumaCoeff");
    const bool hdr = p.Switch(1);
    Px c = src;
    if (p.Switch(0)) {
        Px b = c;
        if (hdr)
            for (double& v : b) v *= pps[0];
        Px r = ChannelCurve(p, 3, b, 0.25);
        const Px ming = p.Uniform("WheelsMinGain"), mino = p.Uniform("WheelsMinOffset"), maxg = p.Uniform("WheelsMaxGain"),
                 maxo = p.Uniform("WheelsMaxOffset");
        // The curve result stands only for inputs from 0 up to 1; outside, a straight line
        // replaces it. The tests use b, the value before the curve.
        for (int k = 0; k < 4; ++k) {
            if (b[k] < 0)
                r[k] = b[k] * ming[k] + mino[k];
            else if (b[k] >= 1)
                r[k] = b[k] * maxg[k] + maxo[k];
        }
        if (hdr) {
            const Px specularScale = p.Uniform("Specular"), off = p.Uniform("specOffset");
            for (int k = 0; k < 4; ++k) {
                // w rises from 0 at 0.8 to 1 at 1.0 while the pivot moves from 0.8 to 0.9 times
                // the offset; b = 0.9 gives w = 0.5 and 0.85.
                const double w = Sat((b[k] - F(0.8)) * 5.0), piv = (F(0.8) + F(0.1) * w) * off[k];
                r[k] = (w * (piv + (r[k] - piv) * specularScale[k]) + (1 - w) * r[k]) * pps[1];
            }
        }
        c = r;
    }
    if (p.Switch(2)) {
        const Px t = p.Uniform("tempTint");
        for (int k = 0; k < 4; ++k) c[k] *= t[k];
    }
    if (p.Switch(3)) {
        if (hdr)
            for (double& v : c) v *= pps[0];
        const Px mm = p.Uniform("contrastMinMax");
        const double g = Lookup(p, 3, Curve(Dot3(c, luma)), 0.25)[3];
        // In-range channels share one gain taken from luma, which keeps their ratios; the others
        // use the end gains.
        for (double& v : c) v = v < 0 ? mm[0] * v : v >= 1 ? mm[1] * v : g * v;
        if (hdr)
            for (double& v : c) v *= pps[1];
    }
    if (p.Switch(4))
        c = SaturationBoost(p, 3, c, luma, 0.75, 0);
    else if (p.Switch(5))
        c = SaturationLinear(c, luma, p.Uniform("Saturation")[0]);
    c[3] = src[3];
    return c;
}

Px SecondaryPass1(const Pixel& p) { return DirectionalSmooth(p, 3, p.Uniform("maxDiff3")); }

Px SecondaryPass2(const Pixel& p) {
    const Px p1 = p.unit[1]->Texel(p.ix, p.iy);
    const Px x = Mix(p.Uniform("strength"), DirectionalSmooth(p, 5, p.Uniform("maxDiff5")), p1);
    // Colour comes unsmoothed from unit 1; smoothing affects the key alone.
    Px o = p1;
    o[3] = Inverted(p.Uniform("invert"), HSLKey(p, x))[0];
    return o;
}

Px SecondaryPass3(const Pixel& p) {
    Px o = p.Source();
    o[3] = AlphaBlur(p, 1, 0);
    return o;
}

Px SecondaryPass4(const Pixel& p) {
    const Px c = p.Source(), lum = p.Uniform("luminance"), gamma = p.Uniform("gamma"), post = p.Uniform("postSaturation");
    const double key = AlphaBlur(p, 0, 1);
    Px g = SatGain(c, lum, p.Uniform("saturation"), p.Uniform("gain"));
    const Px off = p.Uniform("offset");
    for (int k = 0; k < 4; ++k) g[k] += off[k];
    for (int i = 0; i < 3; ++i) g[i] = gamma[i] == 1.0 ? g[i] : passref::SignedPow(g[i], gamma[i]);
    const double L2 = Dot3(g, lum);
    const Px a = p.Uniform("outsideA"), b = p.Uniform("outsideB");
    Px o;
    for (int k = 0; k < 4; ++k) {
        const double inside = (g[k] - L2) * post[k] + L2, outside = c[k] * a[k] + b[k];
        o[k] = key * inside + (1 - key) * outside;
    }
    // Source alpha holds the key by now, so the output alpha is fetched from unit 1.
    o[3] = p.unit[1]->Texel(p.ix, p.iy)[3];
    return o;
}

Px SaturationGain(const Pixel& p) {
    const Px c = p.Source();
    Px o = SatGain(c, p.Uniform("luminance"), p.Uniform("saturation"), p.Uniform("gain"));
    o[3] = c[3];
    return o;
}

Px ThreeRangeSaturationGain(const Pixel& p) {
    const Px c = p.Source(), lum = p.Uniform("luminance");
    double w[3];
    RangeWeights(p, Dot3(c, lum), w);
    static const char* kSat[3] = {"saturationLow", "saturationMid", "saturationHigh"};
    static const char* kGain[3] = {"gainLow", "gainMid", "gainHigh"};
    Px o{0, 0, 0, 0};
    for (int r = 0; r < 3; ++r) {
        const Px g = SatGain(c, lum, p.Uniform(kSat[r]), p.Uniform(kGain[r]));
        for (int k = 0; k < 4; ++k) o[k] += w[r] * g[k];
    }
    o[3] = c[3];
    return o;
}

Px HSLRangeQualifier(const Pixel& p) {
    const Px c = p.Source(), ce = p.Uniform("center"), si = p.Uniform("side"), co = p.Uniform("corner"), inv = p.Uniform("invSum");
    Px b;
    for (int k = 0; k < 4; ++k) {
        const double direct = p.Source(-1, 0)[k] + p.Source(1, 0)[k] + p.Source(0, -1)[k] + p.Source(0, 1)[k];
        const double diag = p.Source(-1, -1)[k] + p.Source(1, -1)[k] + p.Source(-1, 1)[k] + p.Source(1, 1)[k];
        b[k] = (ce[k] * c[k] + si[k] * direct + co[k] * diag) * inv[k];
    }
    const Px h = HSL(b), mid = p.Uniform("middleHLS"), tol = p.Uniform("toleranceHLS"), rtol = p.Uniform("oneOverToleranceHLS");
    double d[3] = {std::fabs(h[0] - mid[0]), std::fabs(h[1] - mid[1]), std::fabs(h[2] - mid[2])};
    // Hue is circular: 0.95 against 0.05 differs by 0.9 directly but 0.1 around the wrap.
    d[0] = std::min(d[0], std::fabs(d[0] - 1));
    double key = 1;
    // Each factor falls to 0 at the tolerance: tolerance 0.2, reciprocal 10 and distance 0.15 give
    // 0.5.
    for (int i = 0; i < 3; ++i) key *= Sat((tol[i] - d[i]) * rtol[i]);
    const Px g = SatGain(c, p.Uniform("luminance"), p.Uniform("saturation"), p.Uniform("gain"));
    Px o;
    for (int k = 0; k < 4; ++k) o[k] = key * g[k] + (1 - key) * c[k];
    o[3] = c[3];
    return o;
}

Px ThreeRangeContrastHLSShift(const Pixel& p) {
    const Px c = p.Source();
    double w[3];
    RangeWeights(p, Dot3(c, {F(0.299), F(0.587), F(0.114), 1}), w);
    static const char* kContrast[3] = {"contrastGainLow", "contrastGainMid", "contrastGainHigh"};
    static const char* kOffset[3] = {"offsetGainLow", "offsetGainMid", "offsetGainHigh"};
    Px cp{0, 0, 0, 0};
    for (int r = 0; r < 3; ++r) {
        const Px cg = p.Uniform(kContrast[r]), og = p.Uniform(kOffset[r]);
        // Contrast pivots on 0.5 and nothing adds it back, so gain 1 needs offset 0.5 to leave the
        // colour alone.
        for (int k = 0; k < 4; ++k) cp[k] += w[r] * ((c[k] - 0.5) * cg[k] + og[k]);
    }
    const Px h = HSL(cp), sh = p.Uniform("shiftLoMidHi_H"), sl = p.Uniform("shiftLoMidHi_L"), ss = p.Uniform("shiftLoMidHi_S");
    const double centres[3] = {0.5, F(1.0 / 3), F(2.0 / 3)}, slopes[3] = {6, -6, -6}, bias[3] = {-1, 2, 2};
    Px o{0, 0, 0, c[3]};
    for (int r = 0; r < 3; ++r) {
        const double H = Fract(h[0] + sh[r]), L = Sat(h[1] + sl[r]), S = Sat(h[2] + ss[r]);
        const double q = L < 0.5 ? L * (1 + S) : L + S - L * S, pp = 2 * L - q;
        for (int i = 0; i < 3; ++i) {
            // Hue ramps for red, green and blue: H = 0 gives 1, 0, 0, and the next line maps 1 to
            // the upper level q and 0 to the lower level pp.
            const double t = Sat(std::fabs(H - centres[i]) * slopes[i] + bias[i]);
            o[i] += w[r] * (t * q + (1 - t) * pp);
        }
    }
    return o;
}

}  // namespace gradingref
