// Reference of the colour-curves pass.
#include "NeighbourhoodReference.h"

namespace {

using namespace passref;

// Computes the expected colour-curves pixel and registers it with its tolerances and input ranges.
// Five switches enable the curves: the saturation gains run first, then the hue turn, then the
// luma gain, each working on the v left by the stage before. The hue is taken once, from the
// source colour, and not from the adjusted one.
double U(double s) { return s * F(0.999755859375) + F(0.00048828125); }

Px ColorCurves(const Pixel& p) {
    const Px c = p.Source(), lum = p.Uniform("luminance"), rso = p.Uniform("rangeScaleOffset");
    const bool hueSat = p.Switch(0), hueHue = p.Switch(1), hueLum = p.Switch(2), lumSat = p.Switch(3), satSat = p.Switch(4);
    auto k = [&](double t) { return t * rso[0] + rso[1]; };
    // s is a reference and keeps the remapped, float-rounded value, so a later read of h starts
    // where the earlier one left it: h = 0 reads at 0.000488, then at about 0.000976. Reordering
    // the reads shifts the lookups.
    auto read = [&](u32 unit, double& s, int ch) {
        s = float(U(s));
        const Texture& t = *p.unit[unit];
        return k(ReadLinearX(t, s, int64_t(float(t.height) * 0.0625f))[ch]);
    };
    const double g24 = F(2.4), inv24 = F(0.416666);
    auto enc = [&](const Px& v) { return Px{SPow(v[0], inv24), SPow(v[1], inv24), SPow(v[2], inv24), 0}; };
    double h = hueSat || hueHue || hueLum ? HLSOf(c).h : 0;
    Px v = c;
    if (hueSat || lumSat || satSat) {
        const Px e = enc(c);
        const Px Yw = lum;
        // Lg, from the encoded colour, is the coordinate for the luma curve; L, from the unencoded
        // colour, is the pivot of the mix below.
        double Lg = Dot3(e, Yw), L = Dot3(c, lum), g = 1;
        double m = 0;
        if (satSat) {
            const Px d = {e[0] - Lg, e[1] - Lg, e[2] - Lg, 0};
            m = Sat(SPow(Dot3(d, d), 0.5));
        }
        if (hueSat) g *= 1 + read(2, h, 0);
        if (lumSat) g *= 1 + read(2, Lg, 3);
        if (satSat) g *= 1 + read(3, m, 0);
        // g = 1 keeps the colour and g = 0 gives the grey L. Gains of 1.2 and 0.5 make g = 0.6, so
        // a channel of 0.5 with L = 0.3 becomes 0.42.
        for (int i = 0; i < 3; ++i) v[i] = L + (c[i] - L) * g;
    }
    const Px yRow = {F(0.212671), F(0.71516), F(0.072169), 0};
    if (hueHue) {
        // A curve value of 0.5 turns the chroma by -pi/2, giving C1p = C2 and C2p = -C1, with Y
        // untouched.
        const double a = read(2, h, 1) * F(-3.1415926536);
        const Px e = enc(v);
        const Px c1r = {F(-0.197216), F(-0.280654), F(0.47787), 0}, c2r = {F(0.437934), F(-0.389761), F(-0.0481728), 0};
        const double Y = Dot3(e, yRow), C1 = Dot3(e, c1r), C2 = Dot3(e, c2r);
        const double C1p = std::cos(a) * C1 - std::sin(a) * C2, C2p = std::sin(a) * C1 + std::cos(a) * C2;
        const Px x = {Y, C1p, C2p, 0};
        const Px rows[3] = {{F(0.99999964), F(0.03164859), F(1.81207827), 0},
                            {F(1.00000012), F(-0.2094867), F(-0.57996217), 0},
                            {F(0.99999992), F(1.98264868), F(0.40722817), 0}};
        for (int i = 0; i < 3; ++i) v[i] = SPow(Dot3(x, rows[i]), g24);
    }
    if (hueLum) {
        const double f0 = 1 + read(2, h, 2);
        const Px e = enc(v);
        const Px cb = {F(-0.114572), F(-0.385428), F(0.5), 0}, cr = {F(0.5), F(-0.454153), F(-0.045847), 0};
        const double Y = Dot3(e, yRow), Cb = Dot3(e, cb), Cr = Dot3(e, cr);
        // The gain fades in with chroma and is full from 0.1, so greys keep their luma. At chroma
        // 0.05, m2 is 0.5 and f0 = 1.4 acts as f = 1.2.
        const double m2 = Sat(10 * std::sqrt(Cb * Cb + Cr * Cr));
        const double f = 1 + m2 * (f0 - 1);
        const Px x = {Y * f, Cb, Cr, 0};
        const Px rows[3] = {{1, 0, F(1.5748), 0}, {1, F(-0.187324), F(-0.4681243), 0}, {1, F(1.8556), 0, 0}};
        for (int i = 0; i < 3; ++i) v[i] = SPow(Dot3(x, rows[i]), g24);
    }
    v[3] = c[3];
    return v;
}
// The powers are the table's approximations (about 4.5e-4 relative each):
// the luma and chroma coordinates move by a few hundredths of a texel, so
// the random curves vary by at most 0.1 between texels.
const Registrar kColorCurves({.key = VxPassKey("ColorCurves"),
                              .name = "ColorCurves",
                              .fn = ColorCurves,
                              .absTol = 3e-3,
                              .relTol = 4e-3,
                              .uniforms = {{"luminance", 0.2, 0.4}, {"rangeScaleOffset", -0.4, 0.4}},
                              .switchCount = 5,
                              .textures = {{2, 4, kVxTexture2D, 1024, 16, 1, 0.45, 0.55}, {3, 4, kVxTexture2D, 1024, 16, 1, 0.45, 0.55}},
                              .colourLo = 0.0,
                              .colourHi = 1.0,
                              .scale = Scale4});

}  // namespace
