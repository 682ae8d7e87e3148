/*
 * Works out one graded pixel per call in double precision, with a public function for each grading
 * pass. Each reads the source, uniforms and switches through Pixel, runs the enabled steps in a
 * fixed order, and hands its result to the next step. Most passes keep the source alpha, while
 * PrimaryRGBCurves clamps it. The curve passes either replace results outside [0, 1) with straight
 * lines or set the excess aside and add it back. The Flipped variants repeat a pass with tFlip
 * raised, so borderline values take the other branch.
 */
#include "GradingReference.h"

namespace gradingref {

using passref::F;
using passref::Sat;

namespace {

// Set while the alternative result is computed: values within this much of
// the ends of [0, 1) take the other side of the line test, since the
// table's power moves them by about that much before the test.
thread_local double tFlip = 0;
bool AtLeastOne(double v) { return std::fabs(v - 1) < tFlip ? v < 1 : v >= 1; }
bool Negative(double v) { return std::fabs(v) < tFlip ? v >= 0 : v < 0; }

// The first version's luma curve: gain and offset of channels k, k + 1,
// negative channels pulled to the luma, lines outside [0, 1).
Px LumaCurve(const Pixel& p, const Px& c0, int k) {
    const Px luma = p.Uniform("lumaCoeff"), lo = p.Uniform("ExposureMin"), hi = p.Uniform("ExposureMax");
    const Px g = Lookup(p, 2, Curve(passref::Dot3(c0, luma)), 0.25);
    Px c1;
    for (int i = 0; i < 4; ++i) c1[i] = g[k] * c0[i] + g[k + 1];
    // With m = -0.2 and L = 0.3, kk is 0.3 / 0.5 = 0.6, which lifts the lowest channel to exactly
    // 0. When m is already in range, the colour stays as it is.
    const double m = Min3(c1), L = Sat(passref::Dot3(c1, luma));
    // Clamped to [0, 1], so a luma at the minimum cannot blow the colour up.
    const double kk = Sat((L - Sat(m)) / std::max(L - m, F(1e-10)));
    // The line tests look at the input c0, not the curve's result, so an outside channel drops the
    // luma pull altogether.
    Px c2;
    for (int i = 0; i < 4; ++i) {
        c2[i] = L + (c1[i] - L) * kk;
        if (Negative(c0[i]))
            c2[i] = lo[k] * c0[i] + lo[k + 1];
        else if (AtLeastOne(c0[i]))
            c2[i] = hi[k] * c0[i] + hi[k + 1];
    }
    return c2;
}

Px Scale(Px c, double s) {
    for (double& v : c) v *= s;
    return c;
}

// Scales each channel's distance from a pivot, then blends by w, so channels with zero weight pass
// through. With w = 0.5, pivotScale 1 and s = 2, 0.9 moves about 0.85 to 0.95 and blends to 0.925.
Px Specular(const Pixel& p, const Px& c, const Px& w, double pivotScale) {
    const double s = p.Uniform("Specular")[0];
    Px o;
    for (int k = 0; k < 4; ++k) {
        const double piv = (F(0.8) + F(0.1) * w[k]) * pivotScale;
        const double r = piv + (c[k] - piv) * s;
        o[k] = w[k] * r + (1 - w[k]) * c[k];
    }
    return o;
}

// Ramps from 0 at 0.8 to 1 at 1.0.
Px HighlightWeight(const Px& c) {
    Px w;
    for (int k = 0; k < 4; ++k) w[k] = Sat((c[k] - F(0.8)) * 5.0);
    return w;
}

}  // namespace

Px BasicCorrection(const Pixel& p, int version) {
    const Px src = p.Source();
    Px c = src;
    const bool hdr = p.Switch(0), specular = p.Switch(6), contrast = p.Switch(3);
    const Px luma = p.Uniform("lumaCoeff");
    if (version == 3 && p.Switch(7)) {
        const double b = p.Uniform("Blacks")[0], w = p.Uniform("Whites")[0];
        // An input of 1 / w lands on 1 whatever b is; b stretches the rest around that point.
        for (double& v : c) v = b * (w * v - 1) + 1;
    }
    if (p.Switch(2)) {
        if (hdr)
            c = Scale(c, p.Uniform("HDRExp")[0]);
        else
            c = version == 1 ? LumaCurve(p, c, 0) : HueCurve(p, c, 0.5, 0, p.Uniform("ExposureMax")[0]);
    }
    if (contrast || specular) {
        const Px pps = p.Uniform("prePostScale");
        if (hdr) c = Scale(c, pps[0]);
        // Taken after the HDR scale but before contrast, so contrast cannot change which channels
        // count as highlights.
        const Px w = HighlightWeight(c);
        if (contrast) c = version == 1 ? LumaCurve(p, c, 2) : HueCurve(p, c, 0.5, 1, 1.0);
        if (specular) {
            const Px hi = p.Uniform("ExposureMax");
            // hi[2] + hi[3] is where version 1's upper contrast line puts an input of 1, so the
            // pivot moves with it.
            c = Specular(p, c, w, version == 1 ? hi[2] + hi[3] : 1.0);
        }
        if (hdr) c = Scale(c, pps[1]);
    }
    if (p.Switch(1)) {
        const Px t = p.Uniform("tempTint");
        for (int k = 0; k < 4; ++k) c[k] *= t[k];
    }
    if (p.Switch(4))
        c = SaturationBoost(p, 2, c, luma, version == 1 ? 0.75 : 0.5, version == 1 ? 0 : 2);
    else if (p.Switch(5))
        c = SaturationLinear(c, luma, p.Uniform("Saturation")[0]);
    // The steps above run over all four channels, so alpha has to be restored last.
    c[3] = src[3];
    return c;
}

namespace {

struct Chroma {
    double mx, mn, C, S;
};
Chroma ChromaOf(const Px& c) {
    Chroma h;
    h.mx = Sat(Max3(c));
    h.mn = Sat(Min3(c));
    h.C = h.mx - h.mn;
    // The floor makes black come out with saturation 0 instead of dividing 0 by 0.
    h.S = h.C / std::max(h.mx, F(1e-10));
    return h;
}

// Scales the channels about the largest one by G and moves that one by T. Black and grey within
// [0, 1] come out unchanged, and d fades the effect in until the maximum reaches 1/16.
Px Vibrance(Px c, double V, bool up) {
    const Chroma h = ChromaOf(c);
    const double t = Sat(16 * h.mx), d = t * (2 - t), pp = h.S * (1 - h.S), qs = pp * (2 - pp);
    double G, T;
    if (up) {
        const double r = Sat(c[0]), g = Sat(c[1]), b = Sat(c[2]);
        const double q = 1 / std::max(h.C, F(1e-10));
        const double h0 = c[1] >= h.mx ? (b - r) * q / 6 + F(1.0 / 3) : c[0] >= h.mx ? (g - b) * q / 6 : (r - g) * q / 6 + F(2.0 / 3);
        const double hh = 6 * Fract(h0 + F(1.0 / 6));
        // hh is 0 at magenta, 1 at red and 2 at yellow. The weight is full from red to 1.5, gone
        // by 1.75, and shrinks as saturation rises.
        const double ws = Sat(std::min(7 - 4 * hh, hh)), w = ws * (1 - h.S * h.S);
        // Full weight turns V into V squared, so 0.5 acts as 0.25 on those hues.
        const double A = V * (1 - w + w * V);
        G = 1 / (1 - d * A * (F(0.833333333) - F(0.404761571) * w) * (1 - h.mn) * (1 - h.S));
        T = 1 + 0.25 * d * A * qs * (1 - h.mx);
    } else {
        // Weak colours lose the most: with V = -1 and d = 1, G is 0.75 at saturation 1 but 0.09 at
        // 0.2.
        G = (1 + 0.25 * V) * (1 + V * (1 - d * h.S * (0.5 * h.S + 0.5)));
        T = 1 - (-V) * d * qs * (1 - h.mx);
    }
    for (double& v : c) v = G * (v - h.mx) + h.mx * T;
    return c;
}

}  // namespace

Px BasicCorrectionFlipped(const Pixel& p, int version) {
    // Stays raised only for this call; left set, it would bend later ordinary results on the same
    // thread.
    tFlip = 5e-3;
    const Px r = BasicCorrection(p, version);
    tFlip = 0;
    return r;
}
Px KvWheelsFlipped(const Pixel& p) {
    tFlip = 5e-3;
    const Px r = KvWheels(p);
    tFlip = 0;
    return r;
}

Px LookAdjustments(const Pixel& p) {
    const Px src = p.Source(), luma = p.Uniform("lumaCoeff");
    Px sign = src, e, a;
    Split(src, &e, &a);
    if (p.Switch(1)) {
        const Px g = Lookup(p, 2, Curve(passref::Dot3(a, luma)), 0.75);
        for (double& v : a) v = g[0] * v + g[1];
    }
    if (p.Switch(2) || p.Switch(3) || p.Switch(4) || p.Switch(5)) {
        Px c = Rejoin(a, e, sign);
        if (p.Switch(2))
            c = Vibrance(c, p.Uniform("Vibrance")[0], true);
        else if (p.Switch(3))
            c = Vibrance(c, p.Uniform("Vibrance")[0], false);
        if (p.Switch(4))
            c = SaturationBoost(p, 2, c, luma, 0.75, 2);
        else if (p.Switch(5))
            c = SaturationLinear(c, luma, p.Uniform("Saturation")[0]);
        // The final Rejoin must get the colour that e and a were split from, so all three are
        // renewed together.
        sign = c;
        Split(c, &e, &a);
    }
    if (p.Switch(0)) a = ChannelCurve(p, 2, a, 0.25);
    Px o = Rejoin(a, e, sign);
    o[3] = src[3];
    return o;
}

Px ToneCurves(const Pixel& p) {
    const Px src = p.Source(), pps = p.Uniform("prePostScale");
    Px c = p.Switch(0) ? Scale(src, pps[0]) : src, e, a;
    Split(c, &e, &a);
    // Runs before the per-channel curve, which then works on the remapped values.
    if (p.Switch(1)) a = RemapMinMax(a, ChannelCurve(p, 2, a, 0.5, 3));
    if (p.Switch(2)) a = ChannelCurve(p, 2, a, 0.5);
    Px o = Rejoin(a, e, c);
    if (p.Switch(0)) o = Scale(o, pps[1]);
    o[3] = src[3];
    return o;
}

Px KvWheels(const Pixel& p) {
    const Px src = p.Source(), pps = p.Uniform("prePostScale");
    const Px b = p.Switch(0) ? Scale(src, pps[0]) : src;
    Px r = GridChannelCurve(p, 2, b, 0.5);
    const Px ming = p.Uniform("WheelsMinGain"), mino = p.Uniform("WheelsMinOffset"), maxg = p.Uniform("WheelsMaxGain"),
             maxo = p.Uniform("WheelsMaxOffset");
    for (int k = 0; k < 4; ++k) {
        if (Negative(b[k]))
            r[k] = b[k] * ming[k] + mino[k];
        else if (AtLeastOne(b[k]))
            r[k] = b[k] * maxg[k] + maxo[k];
    }
    if (p.Switch(0)) {
        const Px specularScale = p.Uniform("Specular"), off = p.Uniform("specOffset");
        for (int k = 0; k < 4; ++k) {
            // Weight and pivot come from the ungraded b, while the scaling below acts on the
            // graded r.
            const double w = Sat((b[k] - F(0.8)) * 5.0), piv = (F(0.8) + F(0.1) * w) * off[k];
            const double s = piv + (r[k] - piv) * specularScale[k];
            r[k] = (w * s + (1 - w) * r[k]) * pps[1];
        }
    }
    r[3] = src[3];
    return r;
}

Px Wheels(const Pixel& p) {
    const Px src = p.Source();
    Px a, e, o = src;
    for (int k = 0; k < 4; ++k) a[k] = Sat(std::fabs(src[k]));
    const Px t = GridChannelCurve(p, 2, a, 0.5);
    for (int i = 0; i < 3; ++i) {
        e[i] = std::fabs(src[i]) - a[i];
        // Past 1 this equals t times the magnitude: -1.5 with t = 0.8 gives -(0.8 + 0.5 * 0.8) =
        // -1.2.
        o[i] = (t[i] + e[i] * t[i]) * (src[i] < 0 ? -1 : 1);
    }
    return o;
}

Px PrimaryRGBCurves(const Pixel& p) {
    const Px src = p.Source();
    Px a;
    for (int k = 0; k < 4; ++k) a[k] = Sat(src[k]);
    const double l = passref::Dot3(a, p.Uniform("luminance"));
    // One ratio for all channels carries the luminance change: 0.5 mapped to 0.6 gives 1.2. The
    // floor keeps black from dividing by zero.
    const double k = GridLookup(p, 2, l, 0.0625)[3] / std::max(l, F(1e-8));
    Px o;
    for (int i = 0; i < 3; ++i) o[i] = GridLookup(p, 2, Sat(k * a[i]), 0.0625)[i];
    o[3] = a[3];
    return o;
}

}  // namespace gradingref
