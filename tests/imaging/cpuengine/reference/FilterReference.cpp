// References and conformance rows of the filter passes, written from their
// descriptions in double precision.
#include <algorithm>
#include <cmath>

#include "FxReference.h"
#include "GradingReference.h"

namespace {

using namespace passref;
using namespace fxref;

// Line detection: three lines of three (rows for H, columns for V).
Px AntiAliasWith(const Pixel& p, bool vertical, bool alternative) {
    // line steps across the edge and pos along it. Swapping the two here is all that separates the
    // column pass from the row pass.
    auto at = [&](int line, int pos) { return vertical ? p.Source(line - 1, pos - 1) : p.Source(pos - 1, line - 1); };
    double v[3];
    Px s[3];
    for (int line = 0; line < 3; ++line) {
        const Px l = at(line, 0), m = at(line, 1), r = at(line, 2);
        v[line] = 0;
        // The variation along a line is measured from its first texel, over RGB only.
        for (int k = 0; k < 3; ++k) v[line] += std::fabs(l[k] - m[k]) + std::fabs(l[k] - r[k]);
        for (int k = 0; k < 4; ++k) s[line][k] = l[k] + m[k] + r[k];
    }
    auto d = [&](int side) {
        double t = 0;
        // A third of the difference of three-texel sums is the difference of the line means, added
        // up over RGB. A centre line of 0.5 beside one of 0.4 gives 0.3, well past 0.065.
        for (int k = 0; k < 3; ++k) t += std::fabs(s[1][k] - s[side][k]) * F(1.0 / 3);
        return t;
    };
    // Near a threshold the kernel's float sums may land on either side.
    auto test = [&](bool holds, double a, double b) {
        const bool near = std::fabs(a - b) < 1e-5 * (1 + std::fabs(a) + std::fabs(b));
        // The alternative flips each comparison that is near its threshold, all of them together
        // and not one at a time.
        return alternative && near ? !holds : holds;
    };
    bool mask = true;
    for (double x : v) mask = mask && test(x < F(0.35), x, F(0.35));
    // The mask is set only where all three lines are even along their length and the middle one
    // stands out from both its neighbours.
    mask = mask && test(d(0) >= F(0.065), d(0), F(0.065)) && test(d(2) >= F(0.065), d(2), F(0.065));
    const double m = mask ? 1 : 0;
    return {m, m, m, m};
}
Px AntiAliasH(const Pixel& p) { return AntiAliasWith(p, false, false); }
Px AntiAliasHAlt(const Pixel& p) { return AntiAliasWith(p, false, true); }
Px AntiAliasV(const Pixel& p) { return AntiAliasWith(p, true, false); }
Px AntiAliasVAlt(const Pixel& p) { return AntiAliasWith(p, true, true); }

// Reads unit 1 relative to the pixel. The unit must be bound, so passes registered without that
// texture can't call it.
Px U1(const Pixel& p, int dx = 0, int dy = 0) { return p.unit[1]->Texel(p.ix + dx, p.iy + dy); }

Px Composer(const Pixel& p, bool vertical) {
    const Px m0 = p.Source(), ma = vertical ? p.Source(0, -1) : p.Source(-1, 0), mb = vertical ? p.Source(0, 1) : p.Source(1, 0);
    // The mask is widened by one texel along the line. Centre and neighbours come from different
    // channels, which works because AntiAliasWith writes its mask to all four. The sum can reach
    // 3, hence the saturation.
    const double k = Sat(m0[0] + ma[1] + mb[2]);
    // The blur runs across the detected line: up and down for the horizontal pass, left and right
    // for the vertical one.
    const Px u = U1(p), a = vertical ? U1(p, 1, 0) : U1(p, 0, 1), b = vertical ? U1(p, -1, 0) : U1(p, 0, -1);
    const Px w1 = p.Uniform("w1"), inv = p.Uniform("invSum");
    Px o;
    // With k = 1, u = 1, dark neighbours, w1 = 0.5 and invSum = 0.5 the result is 0.5; with k = 0
    // it is u unchanged.
    for (int c = 0; c < 4; ++c) o[c] = k * ((u[c] + w1[c] * (a[c] + b[c])) * inv[c]) + (1 - k) * u[c];
    return o;
}
Px ComposerH(const Pixel& p) { return Composer(p, false); }
Px ComposerV(const Pixel& p) { return Composer(p, true); }
double Unit1Scale(const Pixel& p) {
    // The cross covers the neighbours of both composer directions, so one scale serves both.
    double m = 1;
    for (int d = -1; d <= 1; ++d) m = std::max({m, MaxAbs3(U1(p, d, 0)), MaxAbs3(U1(p, 0, d)), std::fabs(U1(p)[3])});
    return 4 * m;
}

// (g(c) + sum w_k (g(+k) + g(-k))) invSum along the row or column, g = max(p, floor) where set.
Px BlurOf(const Pixel& p, int taps, bool vertical, const Px* floor) {
    auto g = [&](int d) {
        Px v = vertical ? p.Source(0, d) : p.Source(d, 0);
        // A null floor means no limit. Otherwise each tap is raised before weighting, so the blur
        // of a dark area settles at the floor and not at its own level.
        if (floor)
            for (int k = 0; k < 4; ++k) v[k] = std::max(v[k], (*floor)[k]);
        return v;
    };
    const Px inv = p.Uniform("invSum");
    Px o = g(0);
    // Seven names are listed, so taps must not exceed 7.
    static const char* kW[7] = {"w1", "w2", "w3", "w4", "w5", "w6", "w7"};
    for (int t = 1; t <= taps; ++t) {
        const Px w = p.Uniform(kW[t - 1]), a = g(t), b = g(-t);
        for (int k = 0; k < 4; ++k) o[k] += w[k] * (a[k] + b[k]);
    }
    for (int k = 0; k < 4; ++k) o[k] *= inv[k];
    return o;
}
// The magnitude of a blur's terms along the line.
double LineScale(const Pixel& p, int taps) {
    // Row and column are both scanned, so the scale suits either direction of BlurOf. The factor 2
    // * taps stands for the number of weighted terms.
    double m = 1;
    for (int d = -taps; d <= taps; ++d)
        m = std::max({m, MaxAbs3(p.Source(d, 0)), MaxAbs3(p.Source(0, d)), std::fabs(p.Source(d, 0)[3]), std::fabs(p.Source(0, d)[3])});
    return 2 * taps * m;
}

Px BloomH(const Pixel& p) {
    const Px t = p.Uniform("threshold");
    // Texels under the threshold are lifted to it, so they spread a constant that BloomV can take
    // off again through negThreshold.
    return BlurOf(p, 7, false, &t);
}
Px BloomV(const Pixel& p) {
    const Px b = BlurOf(p, 7, true, nullptr), o = U1(p), nt = p.Uniform("negThreshold"), in = p.Uniform("intensity"),
             bl = p.Uniform("blend");
    Px r;
    // An original of 0.4, a blur of 0.9, negThreshold -0.7, intensity 0.5 and blend 1 give 0.4 +
    // 0.2 * 0.5 = 0.5. Blend 0 returns the original.
    for (int k = 0; k < 4; ++k) r[k] = bl[k] * (o[k] + (b[k] + nt[k]) * in[k]) + (1 - bl[k]) * o[k];
    return r;
}
double BloomScale(const Pixel& p) { return LineScale(p, 7) + Unit1Scale(p); }

double Scotopic(Px b, double bleach[4]) {
    // h is half the sum, not the mean, and is fixed before the loop starts to overwrite b. b is a
    // copy, so the caller's colour stays as it was.
    const double h = 0.5 * (b[0] + b[1] + b[2]);
    for (int k = 0; k < 4; ++k) {
        // Squares brightness and pulls the channels towards h. A grey of 0.5 has h = 0.75 and
        // gives q = 0.84375; bleach then mixes q with the input per channel.
        const double q = 2 * ((b[k] * h - h * h) * F(0.75) + h * h);
        b[k] = bleach[k] * q + (1 - bleach[k]) * b[k];
    }
    // X divides below, so it is kept at 0.001 or more; Y and Z need no such floor.
    const double X = std::max(F(0.5149) * b[0] + F(0.3244) * b[1] + F(0.1607) * b[2], F(0.001));
    const double Y = F(0.2654) * b[0] + F(0.6704) * b[1] + F(0.0642) * b[2];
    const double Z = F(0.0248) * b[0] + F(0.1248) * b[1] + F(0.8504) * b[2];
    // Approximates the brightness seen by night vision, which favours blue. Each row above sums to
    // 1, so a grey v above the floor gives v * (1.33 * 3 - 1.68) = 2.31 v.
    return Y * (F(1.33) * (1 + (Y + Z) / X) - F(1.68));
}
// Both row blurs, with the weights' and invSum's component j.
Px RowBlur(const Pixel& p, int j) {
    static const char* kW[4] = {"w1", "w2", "w3", "w4"};
    Px o = p.Source();
    for (int t = 1; t <= 4; ++t) {
        // One component weighs all channels here, while BlurOf gives each channel its own.
        const double w = p.Uniform(kW[t - 1])[j];
        const Px a = p.Source(t, 0), b = p.Source(-t, 0);
        for (int k = 0; k < 4; ++k) o[k] += w * (a[k] + b[k]);
    }
    const double inv = p.Uniform("invSum")[j];
    for (double& v : o) v *= inv;
    return o;
}
Px Day2NiteH(const Pixel& p) {
    const Px bb = p.Uniform("bleachBypass");
    double bleach[4] = {bb[0], bb[1], bb[2], bb[3]};
    // Two blurs of different weights are reduced to one number each and packed into red and green.
    // Day2NiteV blurs those two channels down the column, again with components 0 and 1, and
    // compares them.
    return {Scotopic(RowBlur(p, 0), bleach), Scotopic(RowBlur(p, 1), bleach), 0, 0};
}
double Day2NiteHScale(const Pixel& p) {
    double m = 1;
    for (int d = -4; d <= 4; ++d) m = std::max(m, MaxAbs3(p.Source(d, 0)));
    // Bleached values grow with the square; small X magnifies (Y + Z) / X.
    const double b = 10 * m;
    return b * b * (1.33 * (1 + 2 * b * b / 0.001)) * 1e-3;
}

Px Day2NiteV(const Pixel& p) {
    const Px n = BlurOf(p, 4, true, nullptr), tone = p.Uniform("colorTone"), desat = p.Uniform("desat");
    const double d = n[0] - n[1];
    // A negative difference gives t = 0 and so n[1]. A positive one up to 1 has a quotient of at
    // least 1 and gives n[0] in full. Beyond that the two mix: d = 2 gives t = 0.87.
    const double t = Sat(SPow(std::max(d, F(0.001)), F(0.8)) / d);
    const double night = t * n[0] + (1 - t) * n[1];
    const Px o = U1(p), l = U1(p, -1, 0), u = U1(p, 0, -1), r = U1(p, 1, 0);
    double s = 0;
    // These are the luma weights 0.299, 0.587 and 0.114 divided by 4, so s is the mean luma of the
    // four texels summed below.
    const double wts[3] = {F(0.07475), F(0.14675), F(0.0285)};
    for (int k = 0; k < 3; ++k) s += (o[k] + l[k] + u[k] + r[k]) * wts[k];
    Px out;
    for (int k = 0; k < 4; ++k) {
        // Bright areas keep the original and dark ones take the tinted night value: s = 0.6 with
        // desat -0.1 mixes them evenly. Alpha has a = 1 and so stays the original's.
        const double a = k == 3 ? 1.0 : Sat(s + desat[k]);
        out[k] = a * o[k] + (1 - a) * night * tone[k];
    }
    return out;
}
double Day2NiteVScale(const Pixel& p) { return 4 * LineScale(p, 4) + Unit1Scale(p); }

Px Degrain1(const Pixel& p) { return gradingref::DirectionalSmooth(p, 3, p.Uniform("maxDiff3")); }
Px Degrain2(const Pixel& p) {
    const Px d = gradingref::DirectionalSmooth(p, 5, p.Uniform("maxDiff5")), o = U1(p), s = p.Uniform("strength");
    Px r;
    // The smoothed source is laid over unit 1 per channel; a strength of 0 returns unit 1
    // unchanged.
    for (int k = 0; k < 4; ++k) r[k] = s[k] * d[k] + (1 - s[k]) * o[k];
    return r;
}
// Degrain1 is registered without a second texture, so unit 1 is tested before Unit1Scale reads it.
double SmoothScale(const Pixel& p) { return std::max(1.0, MaxAbs3(p.Source())) + (p.unit[1] ? Unit1Scale(p) : 0.0); }

Px GlowH(const Pixel& p) {
    const Px one = {1, 1, 1, 1};
    // A floor of 1 lets only values above 1 spread; all that is darker enters the blur as exactly
    // 1.
    return BlurOf(p, 4, false, &one);
}
Px GlowV(const Pixel& p) {
    const Px b = BlurOf(p, 4, true, nullptr), o = U1(p), a = p.Uniform("amplif");
    Px r;
    // Taking off 1 removes the floor that GlowH put in, and the limit at 0 stops a blur below 1
    // from darkening the image. b = 1.25, amplif 2 and an original of 0.8 give 0.5 + 0.8 = 1.3.
    // The original is cut at 1, the glow is not.
    for (int k = 0; k < 4; ++k) r[k] = std::max(b[k] - 1, 0.0) * a[k] + std::min(o[k], 1.0);
    return r;
}
double GlowScale(const Pixel& p) { return LineScale(p, 4); }

Px BayerMosaic(const Pixel& p) {
    const Px c = p.Source();
    const bool oddX = p.ix % 2, oddY = p.iy % 2;
    // Even rows alternate green and red, odd rows blue and green, starting at x = 0.
    const double v = !oddY ? (oddX ? c[0] : c[1]) : (oddX ? c[1] : c[2]);
    return {v, v, v, c[3]};
}

// Kuwahara with windows of s + 1 texels a side.
Px KuwaharaWith(const Pixel& p, int s, bool alternative) {
    // Offsets of each window's first texel. All four windows contain the centre, so s = 2 gives
    // 3x3 windows that together span 5x5.
    const int corner[4][2] = {{-s, -s}, {0, -s}, {-s, 0}, {0, 0}};  // TL, TR, BL, BR
    Px mean[4];
    double spread[4];
    const double n = (s + 1) * (s + 1);
    for (int w = 0; w < 4; ++w) {
        Px m{0, 0, 0, 0};
        for (int y = 0; y <= s; ++y)
            for (int x = 0; x <= s; ++x) {
                const Px t = p.Source(corner[w][0] + x, corner[w][1] + y);
                for (int k = 0; k < 4; ++k) m[k] += t[k];
            }
        for (double& v : m) v /= n;
        double v = 0;
        for (int y = 0; y <= s; ++y)
            for (int x = 0; x <= s; ++x) {
                const Px t = p.Source(corner[w][0] + x, corner[w][1] + y);
                // Only RGB enters the variance, though the mean is formed for alpha too.
                for (int k = 0; k < 3; ++k) v += (m[k] - t[k]) * (m[k] - t[k]);
            }
        mean[w] = m;
        spread[w] = v / n;
    }
    // Spreads within 2^-16 of each other are equal; near that margin float
    // sums may fall either side.
    auto less = [&](double a, double b) {
        // a counts as less only if it is smaller by more than (a + b) / 65536, so two equal or
        // zero spreads are never less.
        const double t = (a - b) + std::ldexp(a + b, -16);
        // The 1e-30 makes two zero spreads count as near, where the relative term would vanish.
        const bool near = std::fabs(t) <= 4e-6 * (a + b) + 1e-30;
        return alternative && near ? !(t < 0) : t < 0;
    };
    // Ties fall to the right-hand window within a pair, and to the top pair between the two, so a
    // flat area takes the top right mean. The order of the arguments decides this and must stay.
    const int top = less(spread[0], spread[1]) ? 0 : 1, bottom = less(spread[2], spread[3]) ? 2 : 3;
    Px o = less(spread[bottom], spread[top]) ? mean[bottom] : mean[top];
    // The window's mean alpha is discarded for the centre's own.
    o[3] = p.Source()[3];
    return o;
}
Px Kuwahara3(const Pixel& p) { return KuwaharaWith(p, 2, false); }
Px Kuwahara3Alt(const Pixel& p) { return KuwaharaWith(p, 2, true); }
Px Kuwahara4(const Pixel& p) { return KuwaharaWith(p, 3, false); }
Px Kuwahara4Alt(const Pixel& p) { return KuwaharaWith(p, 3, true); }
double KuwaharaScale(const Pixel& p) {
    double m = 1;
    // Three texels each way cover the larger filter, so the smaller one can share the scale.
    for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x) m = std::max({m, MaxAbs3(p.Source(x, y)), std::fabs(p.Source(x, y)[3])});
    return m;
}

template <int Side, bool Vertical>
Px Median(const Pixel& p) {
    Px o;
    // Channels are sorted separately, so the result may combine channels of different texels.
    for (int k = 0; k < 4; ++k) {
        double v[2 * Side + 1];
        for (int d = -Side; d <= Side; ++d) v[d + Side] = (Vertical ? p.Source(0, d) : p.Source(d, 0))[k];
        // The count is odd, so the middle element is the median and nothing is averaged: 0.9, 0.1,
        // 0.5, 0.3, 0.2 gives 0.3.
        std::nth_element(v, v + Side, v + 2 * Side + 1);
        o[k] = v[Side];
    }
    return o;
}

const TextureSpec kUnit1{.unit = 1, .channels = 4, .target = kVxTextureRectangle, .lo = -0.5, .hi = 1.5};
// These vectors must stay above the registrars, which read them while the file's globals are
// initialised from top to bottom.
const std::vector<UniformRange> kWeights7 = {{"w1", 0.0, 1.0}, {"w2", 0.0, 1.0}, {"w3", 0.0, 1.0}, {"w4", 0.0, 1.0},
                                             {"w5", 0.0, 1.0}, {"w6", 0.0, 1.0}, {"w7", 0.0, 1.0}, {"invSum", 0.05, 0.2}};
const std::vector<UniformRange> kWeights4 = {{"w1", 0.0, 1.0}, {"w2", 0.0, 1.0}, {"w3", 0.0, 1.0}, {"w4", 0.0, 1.0}, {"invSum", 0.1, 0.3}};

// The mask is 0 or 1, so a flipped threshold is a full step that no small tolerance absorbs; the
// alternative is there to accept it.
const Registrar kAntiAliasH({.key = VxPassKey("fxAntiAliasH"), .name = "fxAntiAliasH", .fn = AntiAliasH, .alternative = AntiAliasHAlt});
const Registrar kAntiAliasV({.key = VxPassKey("fxAntiAliasV"), .name = "fxAntiAliasV", .fn = AntiAliasV, .alternative = AntiAliasVAlt});
const Registrar kComposerH({.key = VxPassKey("fxAntiAliasComposerH"),
                            .name = "fxAntiAliasComposerH",
                            .fn = ComposerH,
                            .absTol = 1e-6,
                            .relTol = 1e-6,
                            .uniforms = {{"w1", 0.0, 1.0}, {"invSum", 0.3, 1.0}},
                            .textures = {kUnit1},
                            .scale = Unit1Scale});
const Registrar kComposerV({.key = VxPassKey("fxAntiAliasComposerV"),
                            .name = "fxAntiAliasComposerV",
                            .fn = ComposerV,
                            .absTol = 1e-6,
                            .relTol = 1e-6,
                            .uniforms = {{"w1", 0.0, 1.0}, {"invSum", 0.3, 1.0}},
                            .textures = {kUnit1},
                            .scale = Unit1Scale});
const Registrar kBloomH({.key = VxPassKey("fxBloomH"),
                         .name = "fxBloomH",
                         .fn = BloomH,
                         .absTol = 1e-6,
                         .relTol = 1e-6,
                         .uniforms = gradingref::JoinedRanges(kWeights7, {{"threshold", -0.5, 1.0}}),
                         .scale = [](const Pixel& p) { return LineScale(p, 7); }});
const Registrar kBloomV({.key = VxPassKey("fxBloomV"),
                         .name = "fxBloomV",
                         .fn = BloomV,
                         .absTol = 1e-6,
                         .relTol = 2e-6,
                         .uniforms = gradingref::JoinedRanges(kWeights7,
                                                              {{"negThreshold", -1.0, 0.0}, {"intensity", 0.0, 2.0}, {"blend", 0.0, 1.0}}),
                         .textures = {kUnit1},
                         .scale = BloomScale});
const Registrar kDay2NiteH({.key = VxPassKey("fxDay2NiteH"),
                            .name = "fxDay2NiteH",
                            .fn = Day2NiteH,
                            .absTol = 1e-5,
                            .relTol = 1e-5,
                            .uniforms = gradingref::JoinedRanges(kWeights4, {{"bleachBypass", 0.0, 1.0}}),
                            .scale = Day2NiteHScale});
// The difference of two blurs cancels and then divides, so the tolerances are a hundred times
// those of kDay2NiteH.
const Registrar kDay2NiteV({.key = VxPassKey("fxDay2NiteV"),
                            .name = "fxDay2NiteV",
                            .fn = Day2NiteV,
                            .absTol = 1e-3,
                            .relTol = 1e-3,
                            .uniforms = gradingref::JoinedRanges(kWeights4, {{"colorTone", 0.0, 1.5}, {"desat", -0.5, 0.5}}),
                            .textures = {kUnit1},
                            .scale = Day2NiteVScale});
const Registrar kDegrain1({.key = VxPassKey("fxDegrainPass1"),
                           .name = "fxDegrainPass1",
                           .fn = Degrain1,
                           .absTol = 1e-6,
                           .relTol = 1e-6,
                           .uniforms = {{"maxDiff3", 0.0, 0.5}},
                           .scale = SmoothScale});
const Registrar kDegrain2({.key = VxPassKey("fxDegrainPass2"),
                           .name = "fxDegrainPass2",
                           .fn = Degrain2,
                           .absTol = 1e-6,
                           .relTol = 1e-6,
                           .uniforms = {{"maxDiff5", 0.0, 0.5}, {"strength", 0.0, 1.0}},
                           .textures = {kUnit1},
                           .scale = SmoothScale});
const Registrar kGlowH({.key = 0x68BF4148u,
                        .name = "highlight glow H",
                        .fn = GlowH,
                        .absTol = 1e-6,
                        .relTol = 1e-6,
                        .uniforms = kWeights4,
                        .scale = GlowScale});
// amplif reaches 4 and multiplies the blur's error, hence the fourfold scale.
const Registrar kGlowV({.key = 0x92B07C2Bu,
                        .name = "highlight glow V",
                        .fn = GlowV,
                        .absTol = 1e-6,
                        .relTol = 1e-6,
                        .uniforms = gradingref::JoinedRanges(kWeights4, {{"amplif", 0.0, 4.0}}),
                        .textures = {kUnit1},
                        .scale = [](const Pixel& p) { return 4 * GlowScale(p); }});
const Registrar kBayer({.key = 0xA7DDC4A2u, .name = "Bayer mosaic", .fn = BayerMosaic});
const Registrar kKuwahara3({.key = VxPassKey("fxKuwaharaFilter(5x5)"),
                            .name = "fxKuwaharaFilter(5x5)",
                            .fn = Kuwahara3,
                            .absTol = 1e-6,
                            .relTol = 1e-6,
                            .scale = KuwaharaScale,
                            .alternative = Kuwahara3Alt});
const Registrar kKuwahara4({.key = VxPassKey("fxKuwaharaFilter(7x7)"),
                            .name = "fxKuwaharaFilter(7x7)",
                            .fn = Kuwahara4,
                            .absTol = 1e-6,
                            .relTol = 1e-6,
                            .scale = KuwaharaScale,
                            .alternative = Kuwahara4Alt});
// The medians copy an input value without arithmetic, so they set no tolerance or scale.
const Registrar kMedian3H({.key = VxPassKey("fxMedianFilter(3x3)H"), .name = "fxMedianFilter(3x3)H", .fn = Median<1, false>});
const Registrar kMedian3V({.key = VxPassKey("fxMedianFilter(3x3)V"), .name = "fxMedianFilter(3x3)V", .fn = Median<1, true>});
const Registrar kMedian5H({.key = VxPassKey("fxMedianFilter(5x5)H"), .name = "fxMedianFilter(5x5)H", .fn = Median<2, false>});
const Registrar kMedian5V({.key = VxPassKey("fxMedianFilter(5x5)V"), .name = "fxMedianFilter(5x5)V", .fn = Median<2, true>});
const Registrar kMedian7H({.key = VxPassKey("fxMedianFilter(7x7)H"), .name = "fxMedianFilter(7x7)H", .fn = Median<3, false>});
const Registrar kMedian7V({.key = VxPassKey("fxMedianFilter(7x7)V"), .name = "fxMedianFilter(7x7)V", .fn = Median<3, true>});

}  // namespace
