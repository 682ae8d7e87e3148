// References of the simple per-pixel corrections beyond Gain.
#include "PerPixelReference.h"

namespace {

using namespace passref;

// Error scale for results that can cancel: 0.5 plus -0.4999 is tiny, yet its rounding error is
// that of the operands, so the tolerance follows the source. Alpha does not count here.
double PixelScale(const Pixel& p) { return 2.0 * MaxAbs3(p.Source()); }

// Alpha is offset as well, unlike in GainOffset.
Px Offset(const Pixel& p) {
    const Px c = p.Source(), o = p.Uniform("offset");
    return {c[0] + o[0], c[1] + o[1], c[2] + o[2], c[3] + o[3]};
}
// One rounding; a sum of opposite signs keeps the larger operand's ulp.
const Registrar kOffset({.key = VxPassKey("offset"),
                         .name = "offset",
                         .fn = Offset,
                         .absTol = 1e-7,
                         .relTol = 1.2e-7,
                         .uniforms = {{"offset", -1.0, 1.0}},
                         .scale = PixelScale});

// Alpha passes through, so the fourth components of both uniforms have no effect.
Px GainOffset(const Pixel& p) {
    const Px c = p.Source(), g = p.Uniform("gain"), o = p.Uniform("offset");
    return {c[0] * g[0] + o[0], c[1] * g[1] + o[1], c[2] * g[2] + o[2], c[3]};
}
// The product and the sum each round once, which doubles the relative tolerance of the offset row.
const Registrar kGainOffset({.key = VxPassKey("QUORAN.GainOffset"),
                             .name = "QUORAN.GainOffset",
                             .fn = GainOffset,
                             .absTol = 1e-7,
                             .relTol = 2.4e-7,
                             .uniforms = {{"gain", -2.0, 2.0}, {"offset", -1.0, 1.0}},
                             .scale = PixelScale});

// The offset holds the pivot: a value stays put where c = o / (1 - k), so contrast 2 with offset
// -0.5 leaves 0.5 at 0.5 * 2 - 0.5 = 0.5. Alpha gets the same treatment.
Px Contrast(const Pixel& p) {
    const Px c = p.Source(), k = p.Uniform("contrast"), o = p.Uniform("negPivotCM1");
    return {c[0] * k[0] + o[0], c[1] * k[1] + o[1], c[2] * k[2] + o[2], c[3] * k[3] + o[3]};
}
// PixelScale would not do, because alpha is changed here too and may be larger than the colour
// channels.
const Registrar kContrast({.key = VxPassKey("Contrast"),
                           .name = "Contrast",
                           .fn = Contrast,
                           .absTol = 1e-7,
                           .relTol = 2.4e-7,
                           .uniforms = {{"contrast", 0.5, 2.0}, {"negPivotCM1", -0.5, 0.5}},
                           .scale = [](const Pixel& p) { return 2.0 * std::max(MaxAbs3(p.Source()), std::fabs(p.Source()[3])); }});

// A plain std::pow would return NaN for a negative channel with a fractional exponent, hence
// SignedPow. The loop stops before alpha.
Px Gamma(const Pixel& p) {
    Px c = p.Source();
    const Px g = p.Uniform("gamma");
    for (int k = 0; k < 3; ++k) c[k] = SignedPow(c[k], g[k]);
    return c;
}
// One SPow: about 4.5e-4 relative at exponents up to 2.4.
const Registrar kGamma(
    {.key = VxPassKey("Gamma"), .name = "Gamma", .fn = Gamma, .absTol = 1e-5, .relTol = 6e-4, .uniforms = {{"gamma", 0.4, 2.6}}});

// Black is removed and the input scaled before the power; output scale and reference black come
// after it. With c = 0.3, black 0.05, inScale 1, exponent 0.5, outScale 0.8 and refBlack 0.05 the
// steps give 0.25, 0.5 and 0.45.
Px ColorMatch(const Pixel& p) {
    const Px c = p.Source(), black = p.Uniform("black"), in = p.Uniform("inScale"), ref = p.Uniform("refBlack"),
             out = p.Uniform("outScale"), e = p.Uniform("exponent");
    Px m;
    for (int k = 0; k < 3; ++k) m[k] = SignedPow((c[k] - black[k]) * in[k], e[k]);
    // Alpha skips black, input scale and power but still takes the output scale and reference
    // black on the next line.
    m[3] = c[3];
    return {m[0] * out[0] + ref[0], m[1] * out[1] + ref[1], m[2] * out[2] + ref[2], m[3] * out[3] + ref[3]};
}
// The power dominates the error, so relTol equals that of the Gamma row.
const Registrar kColorMatch(
    {.key = VxPassKey("ColorMatch"),
     .name = "ColorMatch",
     .fn = ColorMatch,
     .absTol = 2e-5,
     .relTol = 6e-4,
     .uniforms = {{"black", -0.05, 0.05}, {"inScale", 0.8, 1.2}, {"refBlack", -0.05, 0.05}, {"outScale", 0.8, 1.2}, {"exponent", 0.4, 2.2}},
     .scale = PixelScale});

// Here the power comes first and black is subtracted from its result, so a black value tuned for
// ColorMatch does not carry over. With c = 0.25, exponent 0.5, black 0.05, scale 1.2 and refBlack
// 0.05 the result is 0.45 * 1.2 + 0.05 = 0.59. Alpha skips only the power.
Px ColorMatch2(const Pixel& p) {
    const Px c = p.Source(), black = p.Uniform("black"), scale = p.Uniform("scale"), ref = p.Uniform("refBlack"), e = p.Uniform("exponent");
    Px m;
    for (int k = 0; k < 3; ++k) m[k] = SignedPow(c[k], e[k]);
    m[3] = c[3];
    Px o;
    for (int k = 0; k < 4; ++k) o[k] = (m[k] - black[k]) * scale[k] + ref[k];
    return o;
}
const Registrar kColorMatch2({.key = VxPassKey("ColorMatch2"),
                              .name = "ColorMatch2",
                              .fn = ColorMatch2,
                              .absTol = 2e-5,
                              .relTol = 6e-4,
                              .uniforms = {{"black", -0.05, 0.05}, {"scale", 0.8, 1.2}, {"refBlack", -0.05, 0.05}, {"exponent", 0.4, 2.2}},
                              .scale = PixelScale});

// Each row holds three weights and, in its fourth component, a constant to add. The dot product
// reads c and not o, so a finished channel cannot leak into the next one. Alpha keeps the copy
// made at the start.
Px ColorSpaceMatrix(const Pixel& p) {
    const Px c = p.Source();
    Px o = c;
    static const char* kRows[3] = {"RCoeffs", "GCoeffs", "BCoeffs"};
    for (int k = 0; k < 3; ++k) {
        const Px r = p.Uniform(kRows[k]);
        o[k] = Dot3(c, r) + r[3];
    }
    return o;
}
// A dot product: its terms' magnitudes bound the rounding.
const Registrar kColorSpaceMatrix({.key = VxPassKey("ColorSpace"),
                                   .name = "ColorSpace",
                                   .fn = ColorSpaceMatrix,
                                   .absTol = 1e-7,
                                   .relTol = 5e-7,
                                   .uniforms = {{"RCoeffs", -1.0, 1.0}, {"GCoeffs", -1.0, 1.0}, {"BCoeffs", -1.0, 1.0}},
                                   .scale = PixelScale});

// Source alpha is dropped and the first component of newAlpha takes its place.
Px HDRLayer(const Pixel& p) {
    const Px c = p.Source(), g = p.Uniform("gain");
    return {c[0] * g[0], c[1] * g[1], c[2] * g[2], p.Uniform("newAlpha")[0]};
}
// Each colour is a single product, whose error is relative to the result itself. No scale is
// needed, and absTol can sit just above the smallest normal float.
const Registrar kHDRLayer({.key = VxPassKey("HDRLayer"),
                           .name = "HDRLayer",
                           .fn = HDRLayer,
                           .absTol = 1e-37,
                           .relTol = 1.2e-7,
                           .uniforms = {{"newAlpha", 0.0, 1.0}, {"gain", 0.0, 4.0}}});

// Saturation acts on c * L, whose own luminance is L * L. With c = 0.8, L = 0.5 and s = 0.5 the
// value before gain is (0.4 - 0.25) * 0.5 + 0.25 = 0.325; s = 0 leaves L * L alone.
Px BleachBypass(const Pixel& p) {
    const Px c = p.Source(), s = p.Uniform("saturation"), g = p.Uniform("gain");
    const double L = Dot3(c, p.Uniform("luminance"));
    Px o;
    for (int k = 0; k < 3; ++k) o[k] = ((c[k] * L - L * L) * s[k] + L * L) * g[k];
    o[3] = c[3];
    return o;
}
// The result is quadratic in the source, so the error scale is the square of the largest channel.
const Registrar kBleachBypass({.key = VxPassKey("BleachBypass"),
                               .name = "BleachBypass",
                               .fn = BleachBypass,
                               .absTol = 1e-7,
                               .relTol = 1e-6,
                               .uniforms = {{"saturation", 0.0, 1.5}, {"gain", 0.5, 1.5}, {"luminance", 0.05, 0.7}},
                               .scale = [](const Pixel& p) { return 4.0 * MaxAbs3(p.Source()) * MaxAbs3(p.Source()); }});

// Slope, offset and power run per channel, then saturation mixes the channels, with no clamp
// between the steps.
Px ASCCombined(const Pixel& p) {
    const Px c = p.Source(), slope = p.Uniform("slope"), offset = p.Uniform("offset"), power = p.Uniform("power"),
             sat = p.Uniform("saturation");
    Px v;
    for (int k = 0; k < 3; ++k) v[k] = SignedPow(c[k] * slope[k] + offset[k], power[k]);
    // Luma is taken after the power; taking it from the source would shift greys when saturation
    // changes.
    const double L = Dot3(v, {0.2126, 0.7152, 0.0722, 0});
    Px o;
    for (int k = 0; k < 3; ++k) o[k] = L + (v[k] - L) * sat[k];
    o[3] = c[3] * sat[3];
    return o;
}
// L + (p - L) s cancels: the power's error scales with the powered values.
const Registrar kASCCombined({.key = VxPassKey("ASC-Combined"),
                              .name = "ASC-Combined",
                              .fn = ASCCombined,
                              .absTol = 2e-5,
                              .relTol = 6e-4,
                              .uniforms = {{"slope", 0.8, 1.2}, {"offset", -0.05, 0.05}, {"power", 0.5, 2.0}, {"saturation", 0.0, 1.5}},
                              .scale = [](const Pixel& p) {
                                  const Px c = p.Source(), s = p.Uniform("slope"), o = p.Uniform("offset"), e = p.Uniform("power");
                                  double m = 0;
                                  // The powered values are recomputed because the source can be
                                  // much smaller than they are: 0.01 to the power 0.5 is 0.1, ten
                                  // times as large.
                                  for (int k = 0; k < 3; ++k) m = std::max(m, std::fabs(SignedPow(c[k] * s[k] + o[k], e[k])));
                                  return 2.0 * m;
                              }});

// Only red counts: 1000 maps to 0 and 1500 to 0.5, written to all three colours.
Px GreyOffset(const Pixel& p) {
    const Px c = p.Source();
    const double g = (c[0] - 1000.0) * F(0.001);
    return {g, g, g, c[3]};
}
// c.r - 1000 rounds to the ulp of 1000 (6e-5), scaled by 0.001.
const Registrar kGreyOffset({.key = 0x0E8D0B34u, .name = "grey offset", .fn = GreyOffset, .absTol = 1.3e-7, .relTol = 2.4e-7});

// The weighted sum includes the source alpha itself, and only the stored alpha changes.
Px WeightedAlpha(const Pixel& p) {
    const Px c = p.Source(), d = p.Uniform("desatCoeffs");
    return {c[0], c[1], c[2], Sat(c[0] * d[0] + c[1] * d[1] + c[2] * d[2] + c[3] * d[3])};
}
// Negative coefficients let the sum fall below 0, so the lower clamp is exercised as well.
const Registrar kWeightedAlpha({.key = 0xDCCB1720u,
                                .name = "weighted alpha",
                                .fn = WeightedAlpha,
                                .absTol = 1e-6,
                                .relTol = 5e-7,
                                .uniforms = {{"desatCoeffs", -0.5, 1.0}}});

// Each edge is a slanted line, at xz on row 0 and at yw where t reaches 1. q[k] rises from 0 to 1
// over 1 / r[k] pixels to the right of edge k.
Px FloatingWindow(const Pixel& p) {
    const Px c = p.Source(), yw = p.Uniform("windowYW"), xz = p.Uniform("windowXZ"), r = p.Uniform("rcpHeightAA");
    // r[0] turns the row into t, while r[1] and r[2] set the softness of the two edges the mask
    // uses.
    const double t = p.y * r[0];
    Px q;
    for (int k = 0; k < 4; ++k) q[k] = Sat((p.x - (t * yw[k] + (1 - t) * xz[k])) * r[k]);
    // Edge 1 opens the window and edge 2 closes it. With edges at 10 and 30 and slope 1, x = 10.5
    // gives 0.5, x = 20 gives 1 and x = 35 gives 1 - 1 = 0. If the edges are crossed, the clamp
    // turns the negative difference into 0.
    const double m = Sat(q[1] - q[2]);
    return {c[0] * m, c[1] * m, c[2] * m, c[3]};
}
// The mask carries a few ulps of the edge positions (up to 40) times the ramp's slope.
const Registrar kFloatingWindow({.key = VxPassKey("FloatingWindow"),
                                 .name = "FloatingWindow",
                                 .fn = FloatingWindow,
                                 .absTol = 1e-6,
                                 .relTol = 5e-5,
                                 .uniforms = {{"windowYW", 0.0, 40.0}, {"windowXZ", 0.0, 40.0}, {"rcpHeightAA", 0.02, 1.0}},
                                 .scale = [](const Pixel& p) { return MaxAbs3(p.Source()); }});

}  // namespace
