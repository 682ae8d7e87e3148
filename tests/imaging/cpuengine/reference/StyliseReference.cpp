// References and conformance rows of the stylising passes, written from
// their descriptions in double precision.
#include <algorithm>
#include <cmath>

#include "FxReference.h"

namespace fxref {

using namespace passref;

// Computes the expected pixels of the stylising passes and registers each formula with its
// tolerances and uniform ranges. Shared helpers collect the 3x3 neighbourhood, take Sobel
// gradients and bound their size, and the pixel functions build on them. Passes that end in a
// floor have a second formula that takes the other side of a step when the value lies almost on
// it, because a tiny rounding difference there moves the result by a whole step. Registration
// happens through the constructors of the constants at the end, so constants they use must be
// defined above them.
double FloorOrNeighbour(double v, bool alternative) {
    const double f = std::floor(v);
    if (!alternative) return f;
    const double n = std::nearbyint(v);
    // Within the margin the opposite step is returned: 2.999999 gives 3 where floor gives 2, and 3
    // or 3.000001 gives 2. The margin grows with v above 1, and n >= 1 keeps values near 0 from
    // yielding -1.
    if (n >= 1 && std::fabs(v - n) < 1e-5 * std::max(1.0, std::fabs(v))) return v < n ? n : n - 1;
    return f;
}

Grid3 Neighbourhood(const Pixel& p) {
    Grid3 g;
    // Offsets are shifted by one into indices, row first: t[0] is the row at dy -1 and t[1][1] the
    // pixel itself.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) g.t[dy + 1][dx + 1] = p.Source(dx, dy);
    return g;
}

void Sobel(const Grid3& g, Px* gx, Px* gy) {
    // Weights 1, 2, 1 on opposite sides: right minus left column for gx, last minus first row for
    // gy. A ramp of 0.1 per pixel to the right gives gx 0.8 and gy 0. Alpha is computed as well,
    // though the callers use just three channels.
    for (int k = 0; k < 4; ++k) {
        (*gx)[k] = g.t[0][2][k] + 2 * g.t[1][2][k] + g.t[2][2][k] - g.t[0][0][k] - 2 * g.t[1][0][k] - g.t[2][0][k];
        (*gy)[k] = g.t[2][0][k] + 2 * g.t[2][1][k] + g.t[2][2][k] - g.t[0][0][k] - 2 * g.t[0][1][k] - g.t[0][2][k];
    }
}

double Magnitude3x3(const Pixel& p) {
    // Starting at 1 keeps the scale at 8 or more even on black. The 8 is the sum of the absolute
    // Sobel weights, so with a largest colour value of 2.5 no gradient exceeds 20.
    double m = 1.0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) m = std::max(m, MaxAbs3(p.Source(dx, dy)));
    return 8 * m;
}

}  // namespace fxref

namespace {

using namespace passref;
using namespace fxref;

Px Copperplate(const Pixel& p) {
    const Px w = p.Uniform("embossLevel"), c = p.Source();
    auto e = [&](int dx, int dy) { return Dot3(p.Source(dx, dy), w); };
    // The horizontal slope is right minus left, while the vertical one is the row before minus the
    // row after; swapping either flips the relief.
    const double dx = e(1, 0) - e(-1, 0), dy = e(0, -1) - e(0, 1);
    // The added 1 is the z part of the normal before scaling; it keeps len at 1 or more, so flat
    // areas never divide by zero.
    const double len = std::sqrt(dx * dx + dy * dy + 1);
    const double n[3] = {-dx / len, -dy / len, 1 / len};
    // Reflects the axis (0, 0, 1) about the normal, 2 (n.v) n - v. A flat area reflects it onto
    // itself and gets s = 0.8944.
    const double rv[3] = {2 * n[2] * n[0], 2 * n[2] * n[1], 2 * n[2] * n[2] - 1};
    const double s = Sat(F(0.35777) * rv[0] + F(0.2683) * rv[1] + F(0.8944) * rv[2]);
    const double shine = SPow(s, p.Uniform("exponent")[0]);
    const double l = Dot3(c, w);
    const Px amb = p.Uniform("ambient"), dif = p.Uniform("diffuse"), spc = p.Uniform("specular");
    Px o;
    // Ambient scales the diffuse part instead of being added to it: l 0.5, diffuse 0.5 and ambient
    // 0.2 give 0.3, to which the highlight is added.
    for (int k = 0; k < 3; ++k) o[k] = shine * spc[k] + l * dif[k] * (1 + amb[k]);
    o[3] = c[3];
    return o;
}
double CopperplateScale(const Pixel& p) { return 4 * Magnitude3x3(p); }

Px CrayonDrawing(const Pixel& p) {
    Px gx, gy;
    Sobel(Neighbourhood(p), &gx, &gy);
    const Px w = p.Uniform("desatCoeffs");
    double m = 0;
    for (int k = 0; k < 3; ++k) m += (gx[k] * gx[k] + gy[k] * gy[k]) * w[k];
    // The floor keeps the root at 1e-4 or above, so a flat area comes out as 0.9999 and not as
    // exactly 1.
    m = std::max(m, F(1e-8));
    const double v = 1 - Sat(std::sqrt(m));
    return {v, v, v, p.Source()[3]};
}

Px Emboss(const Pixel& p) {
    const Px c = p.Source(), a = p.Source(0, 1), b = p.Source(-1, 0), w = p.Uniform("embossLevel");
    double e = 0;
    // The weights -3, 1.5 and 1.5 cancel, so flat areas end at the 1/3 added below whatever their
    // colour.
    for (int k = 0; k < 3; ++k) e += (-3 * c[k] + 1.5 * a[k] + 1.5 * b[k]) * w[k];
    e += F(1.0 / 3);
    return {e, e, e, c[3]};
}
// The three weights add up to 6 in absolute value. With embossLevel within -1 to 1 the sum over
// three channels stays within 18 times the largest source value, well inside this scale.
double EmbossScale(const Pixel& p) { return 6 * Magnitude3x3(p); }

Px Inversion(const Pixel& p) {
    const Px c = p.Source(), v = p.Uniform("inverse");
    Px o;
    // Blends each channel, alpha included, with its inverse: c 0.2 and v 0.25 give 0.25 * 0.8 +
    // 0.75 * 0.2 = 0.35.
    for (int k = 0; k < 4; ++k) o[k] = v[k] * (1 - c[k]) + (1 - v[k]) * c[k];
    return o;
}
// Counts alpha too, because Inversion and Tinting change it; the 1 covers the constants in their
// formulas.
double PixelScale(const Pixel& p) { return 1 + std::max(MaxAbs3(p.Source()), std::fabs(p.Source()[3])); }

Px Night(const Pixel& p) {
    const Px c = p.Source(), tone = p.Uniform("colorTone");
    double X = F(0.5149) * c[0] + F(0.3244) * c[1] + F(0.1607) * c[2];
    double Y = F(0.2654) * c[0] + F(0.6704) * c[1] + F(0.0642) * c[2];
    double Z = F(0.0248) * c[0] + F(0.1248) * c[1] + F(0.8504) * c[2];
    // X is a divisor below, so it gets a positive floor while Y and Z are merely kept from going
    // negative. Black therefore gives V = 0.
    X = std::max(X, F(0.01));
    Y = std::max(Y, 0.0);
    Z = std::max(Z, 0.0);
    // The three rows above each add up to 1, so white has X = Y = Z = 1 and V = 1.33 * 3 - 1.68 =
    // 2.31 before the tone.
    const double V = Y * (F(1.33) * (1 + (Y + Z) / X) - F(1.68));
    return {V * tone[0], V * tone[1], V * tone[2], c[3]};
}
double NightScale(const Pixel& p) {
    const Px c = p.Source();
    const double m = 1 + MaxAbs3(c);
    // Uses the same floor as Night. Y and Z cannot exceed m, so 2m / X bounds the ratio there, and
    // the scale grows quickly as X gets small because rounding errors in X are divided by it.
    const double X = std::max(F(0.5149) * c[0] + F(0.3244) * c[1] + F(0.1607) * c[2], F(0.01));
    return 4 * m * (1.33 * (1 + 2 * m / X) + 1.68) * (1 + 4 * m / X);
}

Px OutlineWith(const Pixel& p, bool alternative) {
    Px gx, gy;
    Sobel(Neighbourhood(p), &gx, &gy);
    double m = 0;
    for (int k = 0; k < 3; ++k) m += gx[k] * gx[k] + gy[k] * gy[k];
    // Clamping before the root keeps e between 1e-4 and 1, so the floor below never sees a step
    // count above lineWidth.
    m = std::max(Sat(m), F(1e-8));
    const double e = Sat(std::sqrt(m));
    // No step reached leaves the colour as it is, and one step makes it black: e 0.5 with
    // lineWidth 3 gives floor(1.5) = 1 and k = 0.
    const double k = 1 - FloorOrNeighbour(e * p.Uniform("lineWidth")[0], alternative);
    const Px c = p.Source();
    return {k * c[0], k * c[1], k * c[2], c[3]};
}
Px Outline(const Pixel& p) { return OutlineWith(p, false); }
Px OutlineAlt(const Pixel& p) { return OutlineWith(p, true); }

Px PosteriseWith(const Pixel& p, const Px& t, bool alternative) {
    const Px c = p.Source(), n = p.Uniform("numOfColors"), inv = p.Uniform("invNumOfColors");
    Px o;
    // With n 4, t 0.5 and inv 0.25, a channel of 0.4 becomes floor(2.1) * 0.25 = 0.5. The inverse
    // is taken from its own uniform and not computed from n, since its range is set separately.
    for (int k = 0; k < 3; ++k) o[k] = FloorOrNeighbour(Sat(c[k]) * n[k] + t[k], alternative) * inv[k];
    o[3] = c[3];
    return o;
}
// A threshold of one half turns the floor into rounding to the nearest level.
Px PaletteCut(const Pixel& p) { return PosteriseWith(p, {0.5, 0.5, 0.5, 0.5}, false); }
Px PaletteCutAlt(const Pixel& p) { return PosteriseWith(p, {0.5, 0.5, 0.5, 0.5}, true); }

Px DitherThreshold(const Pixel& p) {
    // a is 0 where column and row have the same parity and 0.5 elsewhere, a checkerboard. Red and
    // blue get 0.25 on the first kind and 0.75 on the second, green the opposite.
    const double px = (p.ix % 2) * 0.5, py = (p.iy % 2) * 0.5, a = std::fabs(px - py);
    return {a + 0.25, 0.75 - a, a + 0.25, 0.75 - a};
}
Px Dithering(const Pixel& p) { return PosteriseWith(p, DitherThreshold(p), false); }
Px DitheringAlt(const Pixel& p) { return PosteriseWith(p, DitherThreshold(p), true); }

Px SepiaTone(const Pixel& p) {
    const Px c = p.Source(), iq = p.Uniform("IQMask");
    const double Y = F(0.2989) * c[0] + F(0.5866) * c[1] + F(0.1144) * c[2];
    const double rows[3][3] = {{F(1.000162113398), F(0.956268145567), F(0.620971871091)},
                               {F(1.000035166139), F(-0.271705204519), F(-0.648373780342)},
                               {F(1.000270243429), F(-1.105299613107), F(1.702164049643)}};
    Px o;
    for (int k = 0; k < 3; ++k) o[k] = rows[k][0] * Y + rows[k][1] * iq[1] + rows[k][2] * iq[2];
    o[3] = c[3];
    return o;
}

Px Technicolor3Strip(const Pixel& p) {
    Px c = p.Source();
    const double a = c[3];
    // Squeezes 0 to 1 into 0.015625 to 0.765625 before the cube lookup, so 0.5 reads at 0.390625.
    // Without the clamp, bright sources would read outside that part of the cube.
    for (int k = 0; k < 3; ++k) c[k] = Sat(c[k]) * F(0.75) + F(0.015625);
    const Px r = Read3D(*p.unit[2], c);
    return {r[0], r[1], r[2], a};
}

Px Technicolor2Strip(const Pixel& p) {
    const Px c = p.Source();
    // The weights add up to 1, so greys are unchanged: green 0.5 and blue 1 give 0.6 in both
    // channels.
    const double g = F(0.8) * c[1] + F(0.2) * c[2];
    return {c[0], g, g, c[3]};
}

Px Tinting(const Pixel& p) {
    const Px c = p.Source(), col = p.Uniform("color"), inv = p.Uniform("invColor");
    const Px cmp[5] = {p.Uniform("cmp0"), p.Uniform("cmp1"), p.Uniform("cmp2"), p.Uniform("cmp3"), p.Uniform("cmp4")};
    Px o;
    for (int k = 0; k < 4; ++k) {
        const double cand[5] = {c[k] * col[k], c[k] + col[k], 1 - (1 - c[k]) * inv[k], std::max(c[k], col[k]), std::min(c[k], col[k])};
        // The plain colour remains when all five selectors are negative. Otherwise the last
        // selector at or above 0 wins, as later ones overwrite earlier ones: with cmp0 and cmp3
        // both set, the maximum is used. Each channel, alpha included, chooses for itself.
        double r = col[k];
        for (int i = 0; i < 5; ++i)
            if (cmp[i][k] >= 0) r = cand[i];
        o[k] = r;
    }
    return o;
}

Px SobelOperator(const Pixel& p) {
    Px gx, gy;
    Sobel(Neighbourhood(p), &gx, &gy);
    Px o;
    // Each channel keeps its own gradient length, neither clamped nor weighted, so results above 1
    // are expected.
    for (int k = 0; k < 3; ++k) o[k] = std::sqrt(gx[k] * gx[k] + gy[k] * gy[k]);
    o[3] = p.Source()[3];
    return o;
}

// The unit must match the one Technicolor3Strip reads, and the definition has to stay above
// kTechnicolor3, whose constructor arguments use it.
const TextureSpec kCube{.unit = 2, .channels = 4, .target = kVxTexture3D, .width = 17, .height = 17, .depth = 17};

// The exponent reaches 20, and a power multiplies a small relative error of its base by about the
// exponent: 1e-5 becomes 2e-4. Hence tolerances far wider than those of the passes below.
const Registrar kCopperplate(
    {.key = VxPassKey("fxCopperplate"),
     .name = "fxCopperplate",
     .fn = Copperplate,
     .absTol = 1e-3,
     .relTol = 1e-3,
     .uniforms = {{"exponent", 1.0, 20.0}, {"ambient", 0.0, 0.5}, {"diffuse", 0.0, 1.0}, {"specular", 0.0, 1.0}, {"embossLevel", 0.0, 1.0}},
     .scale = CopperplateScale});
const Registrar kCrayon({.key = VxPassKey("fxCrayonDrawing"),
                         .name = "fxCrayonDrawing",
                         .fn = CrayonDrawing,
                         .absTol = 1e-6,
                         .relTol = 2e-6,
                         .uniforms = {{"desatCoeffs", 0.0, 1.0}},
                         .scale = Magnitude3x3});
const Registrar kEmboss({.key = VxPassKey("fxEmboss"),
                         .name = "fxEmboss",
                         .fn = Emboss,
                         .absTol = 1e-6,
                         .relTol = 1e-6,
                         .uniforms = {{"embossLevel", -1.0, 1.0}},
                         .scale = EmbossScale});
const Registrar kInversion({.key = VxPassKey("fxInversion"),
                            .name = "fxInversion",
                            .fn = Inversion,
                            .absTol = 1e-7,
                            .relTol = 1e-6,
                            .uniforms = {{"inverse", 0.0, 1.0}},
                            .scale = PixelScale});
const Registrar kNight({.key = VxPassKey("fxNight"),
                        .name = "fxNight",
                        .fn = Night,
                        .absTol = 1e-6,
                        .relTol = 2e-6,
                        .uniforms = {{"colorTone", 0.0, 1.5}},
                        .scale = NightScale});
// Just below a step the colour may be kept and just above it be black, which no tolerance could
// cover; the alternative supplies the second accepted value.
const Registrar kOutline({.key = VxPassKey("fxOutline"),
                          .name = "fxOutline",
                          .fn = Outline,
                          .absTol = 1e-6,
                          .relTol = 1e-6,
                          .uniforms = {{"lineWidth", 0.0, 4.0}},
                          .alternative = OutlineAlt});
const Registrar kPaletteCut({.key = VxPassKey("fxPaletteCut"),
                             .name = "fxPaletteCut",
                             .fn = PaletteCut,
                             .absTol = 1e-6,
                             .relTol = 1e-6,
                             .uniforms = {{"numOfColors", 1.0, 8.0}, {"invNumOfColors", 0.1, 1.0}},
                             .alternative = PaletteCutAlt});
const Registrar kDithering({.key = VxPassKey("fxDithering"),
                            .name = "fxDithering",
                            .fn = Dithering,
                            .absTol = 1e-6,
                            .relTol = 1e-6,
                            .uniforms = {{"numOfColors", 1.0, 8.0}, {"invNumOfColors", 0.1, 1.0}},
                            .alternative = DitheringAlt});
const Registrar kSepia({.key = VxPassKey("fxSepiaTone"),
                        .name = "fxSepiaTone",
                        .fn = SepiaTone,
                        .absTol = 1e-6,
                        .relTol = 1e-6,
                        .uniforms = {{"IQMask", -0.3, 0.3}},
                        .scale = PixelScale});
const Registrar kTechnicolor3({.key = VxPassKey("fxTechnicolor(3strip)"),
                               .name = "fxTechnicolor(3strip)",
                               .fn = Technicolor3Strip,
                               .absTol = 1e-5,
                               .relTol = 1e-5,
                               .textures = {kCube}});
const Registrar kTechnicolor2({.key = VxPassKey("fxTechnicolor(2strip)"),
                               .name = "fxTechnicolor(2strip)",
                               .fn = Technicolor2Strip,
                               .absTol = 1e-7,
                               .relTol = 1e-6,
                               .scale = PixelScale});
// The selector ranges lie on both sides of 0, so that each candidate can be chosen or passed over.
const Registrar kTinting({.key = VxPassKey("fxTinting"),
                          .name = "fxTinting",
                          .fn = Tinting,
                          .absTol = 1e-7,
                          .relTol = 1e-6,
                          .uniforms = {{"color", 0.0, 1.0},
                                       {"invColor", 0.0, 1.0},
                                       {"cmp0", -1.0, 1.0},
                                       {"cmp1", -1.0, 1.0},
                                       {"cmp2", -1.0, 1.0},
                                       {"cmp3", -1.0, 1.0},
                                       {"cmp4", -1.0, 1.0}},
                          .scale = PixelScale});
const Registrar kSobel({.key = VxPassKey("fxSobelOperator"),
                        .name = "fxSobelOperator",
                        .fn = SobelOperator,
                        .absTol = 1e-6,
                        .relTol = 1e-6,
                        .scale = Magnitude3x3});

}  // namespace
