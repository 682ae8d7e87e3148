// References of the convolutions, the range-limited blur and the artifact
// remover.
#include "NeighbourhoodReference.h"

namespace {

using namespace passref;

// The 9x9 window holds the four-texel reach of Taps9 in both directions, so the row and column
// passes can share it. Starting at 1 keeps the scale at 4 or more on a dark patch.
double NeighbourScale(const Pixel& p) {
    double m = 1;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            for (double v : p.Source(dx, dy)) m = std::max(m, std::fabs(v));
    return 4 * m;
}

Px Convolve(const Pixel& p) { return Smooth3x3(p, 0, p.Uniform("center"), p.Uniform("side"), p.Uniform("corner"), p.Uniform("invSum")); }
// invSum has a range of its own, independent of the weights. A reference has to multiply by the
// uniform as given and must not derive it from the weights.
const Registrar kConvolve({.key = VxPassKey("Convolve"),
                           .name = "Convolve",
                           .fn = Convolve,
                           .absTol = 1e-6,
                           .relTol = 1e-6,
                           .uniforms = {{"center", -1.0, 2.0}, {"side", -1.0, 1.0}, {"corner", -1.0, 1.0}, {"invSum", 0.05, 1.0}},
                           .scale = NeighbourScale});

// Symmetric nine-tap filter along a row or column of the given unit, with separate weights per
// channel. That unit must have a texture bound, as it is dereferenced at once.
Px Taps9(const Pixel& p, u32 unit, bool vertical, const char* invSum) {
    const Texture& t = *p.unit[unit];
    auto n = [&](int k) { return vertical ? t.Texel(p.ix, p.iy + k) : t.Texel(p.ix + k, p.iy); };
    const Px w[4] = {p.Uniform("w1"), p.Uniform("w2"), p.Uniform("w3"), p.Uniform("w4")}, inv = p.Uniform(invSum);
    // The centre has an implied weight of 1. On a flat 1.0 with w1 to w4 at 0.5 the sum is 1 + 4 *
    // 0.5 * 2 = 5, and an invSum of 0.2 brings it back to 1.
    Px out = n(0);
    for (int k = 1; k <= 4; ++k) {
        const Px a = n(k), b = n(-k);
        for (int c = 0; c < 4; ++c) out[c] += w[k - 1][c] * (a[c] + b[c]);
    }
    for (int c = 0; c < 4; ++c) out[c] *= inv[c];
    return out;
}
// Signed weights let the taps cancel, so a small result can carry the error of large terms; that
// is why the scale follows the neighbourhood and not the output. The vector must stay above the
// registrars that use it, since globals of one file are initialised in order of definition.
const std::vector<UniformRange> kTaps = {{"w1", -1.0, 1.0}, {"w2", -1.0, 1.0}, {"w3", -1.0, 1.0}, {"w4", -1.0, 1.0}, {"invSum", 0.05, 1.0}};
const Registrar kConvolveH({.key = VxPassKey("ConvolveH"),
                            .name = "ConvolveH",
                            .fn = [](const Pixel& p) { return Taps9(p, 0, false, "invSum"); },
                            .absTol = 1e-6,
                            .relTol = 1e-6,
                            .uniforms = kTaps,
                            .scale = NeighbourScale});
const Registrar kConvolveV({.key = VxPassKey("ConvolveV"),
                            .name = "ConvolveV",
                            .fn = [](const Pixel& p) { return Taps9(p, 0, true, "invSum"); },
                            .absTol = 1e-6,
                            .relTol = 1e-6,
                            .uniforms = kTaps,
                            .scale = NeighbourScale});

Px GaussianBlurRange(const Pixel& p) {
    // The key is taken from unit 1 and decides, for all four channels, how much of the column blur
    // of unit 0 replaces the unit 1 texel. k = 0.25 with a blur of 0.8 over 0.4 gives 0.5.
    const double k = Key(p, 1, "middleHLS", "toleranceHLS", "oneOverToleranceHLS", "center", "side", "corner", "invSumRange");
    const Px b = Taps9(p, 0, true, "invSum"), m = p.unit[1]->Texel(p.ix, p.iy);
    Px out;
    for (int c = 0; c < 4; ++c) out[c] = k * b[c] + (1 - k) * m[c];
    return out;
}
std::vector<UniformRange> BlurRangeUniforms() {
    // Two reciprocal sums are in play: invSumRange belongs to the key's smoothing, invSum to
    // Taps9.
    std::vector<UniformRange> u = KeyUniforms({}, "invSumRange");
    u.insert(u.end(), {{"w1", 0.0, 1.0}, {"w2", 0.0, 1.0}, {"w3", 0.0, 1.0}, {"w4", 0.0, 1.0}, {"invSum", 0.1, 0.3}});
    return u;
}
const Registrar kGaussianBlurRange({.key = VxPassKey("GaussianBlur(Range)"),
                                    .name = "GaussianBlurRange",
                                    .fn = GaussianBlurRange,
                                    .absTol = 3e-5,
                                    .relTol = 3e-5,
                                    .uniforms = BlurRangeUniforms(),
                                    .textures = {{1, 4, kVxTextureRectangle, 0, 0, 1, -0.5, 1.5}},
                                    .scale = NeighbourScale});

Px Pass1(const Pixel& p) {
    const Px c = p.Source();
    // The score isn't clamped: green 0.25 with saturation 0.5 gives 1.25. It fills all channels,
    // so a reader such as Pass2 can take it from any of them.
    const double s = 1 - c[1] + HLSOf(c).s;
    return {s, s, s, s};
}
// S = d / (2.000001 - s) cancels near white: the float sum s carries
// 1.2e-7 of error, relative S / denominator.
double Pass1Scale(const Pixel& p) {
    const Px c = p.Source();
    const double mx = Sat(std::max({c[0], c[1], c[2]})), mn = Sat(std::min({c[0], c[1], c[2]})), s = mx + mn;
    // This repeats the two branches of the saturation's denominator. For a maximum of 1 and a
    // minimum of 0.98, den is 0.020001 and the scale about 200. Black has den = 0 and falls back
    // to 0.
    const double den = s * 0.5 <= 0.5 ? s : F(2.000001) - s, S = HLSOf(c).s;
    return std::isfinite(S) && den > 0 ? 4 * S / den : 0;
}
const Registrar kPass1({.key = VxPassKey("ArtifactRemoverPass1"),
                        .name = "ArtifactRemoverPass1",
                        .fn = Pass1,
                        .absTol = 1e-6,
                        .relTol = 2e-6,
                        .scale = Pass1Scale});

// Either count where a neighbour's difference meets 0.08 within rounding.
template <bool Other>
Px Pass2(const Pixel& p) {
    const Px s0 = p.Source();
    // Each neighbour is read from a different channel and compared with the same channel of the
    // centre.
    const double score[4] = {p.Source(-1, 0)[0], p.Source(0, -1)[1], p.Source(0, 1)[2], p.Source(1, 0)[3]};
    int k = 0;
    bool near = false;
    for (int i = 0; i < 4; ++i) {
        const double d = s0[i] - score[i];
        k += d < F(0.08);
        near |= std::fabs(d - F(0.08)) < 1e-6;
    }
    // Only zero or nonzero matters to t, so the alternative toggles just that.
    if (Other && near) k = k ? 0 : 1;
    const Texture& m = *p.unit[1];
    // One neighbour is enough to saturate t at 1 and keep the texel. With none, t is 1/6 and the
    // four neighbours' mean supplies the other 5/6. A centre of 0.9 among scores of 0.5 is
    // replaced this way; a single neighbour at 0.85 differs by 0.05 and saves it.
    const double t = Sat(Sat(k) + F(0.16666666666));
    const Px c = m.Texel(p.ix, p.iy), l = m.Texel(p.ix - 1, p.iy), u = m.Texel(p.ix, p.iy - 1), d = m.Texel(p.ix, p.iy + 1),
             r = m.Texel(p.ix + 1, p.iy);
    Px out;
    for (int i = 0; i < 4; ++i) out[i] = t * c[i] + (1 - t) * (l[i] + u[i] + d[i] + r[i]) * 0.25;
    // Alpha isn't averaged, even where the colour is replaced.
    out[3] = c[3];
    return out;
}
// Colours from 0 to 0.3 give differences on both sides of 0.08, so both values of t come up.
const Registrar kPass2({.key = VxPassKey("ArtifactRemoverPass2"),
                        .name = "ArtifactRemoverPass2",
                        .fn = Pass2<false>,
                        .absTol = 1e-6,
                        .relTol = 1e-6,
                        .textures = {{1, 4, kVxTextureRectangle, 0, 0, 1, -0.5, 1.5}},
                        .colourLo = 0.0,
                        .colourHi = 0.3,
                        .alternative = Pass2<true>});

}  // namespace
