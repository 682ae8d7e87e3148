// References of the primary corrections and the colour matches.
#include "PerPixelReference.h"

namespace {

using namespace passref;

// Computes in double precision the expected colour of one pixel for two primary grades and two
// colour matches, and ties each function to its pass through a static Registrar. A function reads
// the pixel, uniforms and switches from its Pixel argument and keeps no state between calls. The
// Registrar carries the pass key, tolerances, uniform ranges and switch count, so a uniform or
// switch the function reads has to be covered there. PixelScale gives both primaries an error
// scale taken from the source colour instead of the result.
double PixelScale(const Pixel& p) { return 2.0 * MaxAbs3(p.Source()); }

// Switch 0 selects the weighted three-range grade and wins over switch 4, which applies the low
// range alone. With both off the source comes back unchanged. Gamma sits on switches 1 to 3 and
// post-saturation on 7 to 9, one per range, while the single range uses 5 and 6.
Px Primary(const Pixel& p) {
    const Px src = p.Source(), lum = p.Uniform("luminance"), sat = p.Uniform("saturationLMH"), post = p.Uniform("postSaturationLMH");
    const double L = Dot3(src, lum);
    static const char* kGain[3] = {"gainLow", "gainMid", "gainHigh"};
    static const char* kOffset[3] = {"offsetLow", "offsetMid", "offsetHigh"};
    static const char* kGamma[3] = {"gammaLow", "gammaMid", "gammaHigh"};
    auto range = [&](int r, bool gamma, bool postSat) {
        const Px g = p.Uniform(kGain[r]), o = p.Uniform(kOffset[r]), e = p.Uniform(kGamma[r]);
        Px v;
        // Saturation scales the distance from the luma before gain and offset. The fourth channel
        // runs through the same formula, but its result is dropped when alpha is restored at the
        // end.
        for (int k = 0; k < 4; ++k) v[k] = (L + sat[r] * (src[k] - L)) * g[k] + o[k];
        if (gamma)
            for (int k = 0; k < 3; ++k) v[k] = SignedPow(v[k], e[k]);
        // The luma is taken again here because gain, offset and gamma have moved it. Reusing L
        // would shift brightness along with saturation.
        if (postSat) {
            const double l2 = Dot3(v, lum);
            for (int k = 0; k < 4; ++k) v[k] = l2 + post[r] * (v[k] - l2);
        }
        return v;
    };
    Px out = src;
    if (p.Switch(0)) {
        const Texture& t = *p.unit[2];
        // The float casts repeat single-precision rounding of the coordinate. L = 0 lands on texel
        // 0 (0.00048828125 * 1024 - 0.5 = 0) and L = 0.5 on 511.875. L = 1 would give 1023.75,
        // which TableCoord cuts to 1022.99 so that texel i + 1 still exists. The row is 16 *
        // 0.0625 = 1.
        const Px w = ReadLinearX(t, float(float(L) * 0.999755859375f + 0.00048828125f), int64_t(float(t.height) * 0.0625f));
        out = {0, 0, 0, 0};
        for (int r = 0; r < 3; ++r) {
            // The weights are used as read and not normalised, so the three results need not add
            // up to an average.
            const Px v = range(r, p.Switch(1 + r), p.Switch(7 + r));
            for (int k = 0; k < 3; ++k) out[k] += w[r] * v[k];
        }
    } else if (p.Switch(4)) {
        out = range(0, p.Switch(5), p.Switch(6));
    }
    out[3] = src[3];
    return out;
}
// The post-saturation cancels: the power's error scales with the pixel.
// The random weight table is read at a float luma: a last-bit difference
// moves the coordinate by about 1e-4 texel between unrelated texels.
const Registrar kPrimary({.key = VxPassKey("QUORAN.Primary"),
                          .name = "QUORAN.Primary",
                          .fn = Primary,
                          .absTol = 4e-4,
                          .relTol = 6e-4,
                          .uniforms = {{"luminance", 0.05, 0.7},
                                       {"saturationLMH", 0.5, 1.5},
                                       {"gainLow", 0.8, 1.2},
                                       {"gainMid", 0.8, 1.2},
                                       {"gainHigh", 0.8, 1.2},
                                       {"offsetLow", -0.05, 0.05},
                                       {"offsetMid", -0.05, 0.05},
                                       {"offsetHigh", -0.05, 0.05},
                                       {"gammaLow", 0.5, 2.0},
                                       {"gammaMid", 0.5, 2.0},
                                       {"gammaHigh", 0.5, 2.0},
                                       {"postSaturationLMH", 0.5, 1.5}},
                          .switchCount = 10,
                          .textures = {{2, 4, kVxTexture2D, 1024, 16, 1, 0.0, 1.0}},
                          .scale = PixelScale});

// The order matters: pre-saturation, first gain and offset, gamma, second gain and offset,
// post-saturation. The two gain steps run whatever the switches say.
Px SimplePrimary(const Pixel& p) {
    const Px src = p.Source(), lum = p.Uniform("luminance");
    Px v = src;
    // Works on v in place, so each call measures the luma of the colour as it stands then. L is
    // computed before the loop because the loop overwrites the channels it depends on.
    auto saturate = [&](const Px& amount) {
        const double L = Dot3(v, lum);
        for (int k = 0; k < 4; ++k) v[k] = L + amount[k] * (v[k] - L);
    };
    if (p.Switch(1)) saturate(p.Uniform("presaturation"));
    const Px g0 = p.Uniform("pregain"), o0 = p.Uniform("preoffset"), g1 = p.Uniform("postgain"), o1 = p.Uniform("postoffset");
    for (int k = 0; k < 4; ++k) v[k] = v[k] * g0[k] + o0[k];
    // SignedPow raises the magnitude and puts the sign back, so -0.25 with exponent 0.5 gives -0.5
    // where a plain pow would give NaN.
    if (p.Switch(0))
        for (int k = 0; k < 3; ++k) v[k] = SignedPow(v[k], p.Uniform("gamma")[k]);
    for (int k = 0; k < 4; ++k) v[k] = v[k] * g1[k] + o1[k];
    if (p.Switch(2)) saturate(p.Uniform("postsaturation"));
    v[3] = src[3];
    return v;
}
const Registrar kSimplePrimary({.key = VxPassKey("QUORAN.SimplePrimary"),
                                .name = "QUORAN.SimplePrimary",
                                .fn = SimplePrimary,
                                .absTol = 2e-5,
                                .relTol = 6e-4,
                                .uniforms = {{"pregain", 0.8, 1.2},
                                             {"preoffset", -0.1, 0.1},
                                             {"postgain", 0.8, 1.2},
                                             {"postoffset", -0.1, 0.1},
                                             {"luminance", 0.05, 0.7},
                                             {"presaturation", 0.5, 1.5},
                                             {"postsaturation", 0.5, 1.5},
                                             {"gamma", 0.5, 2.0}},
                                .switchCount = 3,
                                .scale = PixelScale});

// The colour matches: gains and offsets in l-alpha-beta; the automatic
// match keys its three ranges on the unclamped Rec. 601 luma, the stereo one on l.
Px ColorMatch(const Pixel& p, bool stereo) {
    // The rows of kRGB undo those of kLMS to within rounding. With gains of 1 and offsets of 0 the
    // whole chain therefore returns the clamped source.
    static const Px kLMS[3] = {{0.3811, 0.5783, 0.0402, 0}, {0.1967, 0.7244, 0.0782, 0}, {0.0241, 0.1288, 0.8444, 0}};
    static const Px kRGB[3] = {{4.468669863496255, -3.5886759034721263, 0.11960436657860116, 0},
                               {-1.2197166276177633, 2.3830879129554567, -0.16263011175140057, 0},
                               {0.0585084769385459, -0.26107843902769373, 1.205665908525623, 0}};
    const Px src = p.Source();
    Px s;
    for (int k = 0; k < 4; ++k) s[k] = Sat(src[k]);
    double lam[3];
    // The + 1 keeps the logarithm finite: black gives log10(1) = 0. The clamped input and positive
    // rows keep the argument at 1 or more.
    for (int k = 0; k < 3; ++k) lam[k] = std::log10(Dot3(s, kLMS[k]) + 1);
    const double lab[3] = {(lam[0] + lam[1] + lam[2]) * 0.5773502691896, (lam[0] + lam[1] - 2 * lam[2]) * 0.408248290463863,
                           (lam[0] - lam[1]) * 0.7071067811865475};
    double t[3] = {0, 0, 0};
    static const char* kGain[3] = {"gainLow", "gainMid", "gainHigh"};
    static const char* kOffset[3] = {"offsetLow", "offsetMid", "offsetHigh"};
    auto range = [&](int r, double w) {
        const Px g = p.Uniform(kGain[r]), o = p.Uniform(kOffset[r]);
        // Gain and offset act on logarithms. An offset of 0.05 on l becomes 0.05 * 0.577 = 0.029
        // in the exponent, which multiplies each LMS + 1 by about 1.07.
        for (int k = 0; k < 3; ++k) t[k] += w * (lab[k] * g[k] + o[k]);
    };
    if (!p.Switch(0)) {
        range(0, 1);
    } else {
        // Taking Y from src and not from s matters for bright colours: red 3 has Y = 0.897 and a
        // high weight of 0.794, while clamped red would have Y = 0.299 and none. In the stereo
        // form l tops out near 0.52 at white, so the high weight stays below about 0.05.
        const double Y = stereo ? lab[0] : Dot3(src, {0.299, 0.587, 0.114, 0});
        // The three weights add up to 1 for finite Y. Y = 0.25 gives 0.5, 0.5, 0 and Y = 0.5 gives
        // the middle range alone.
        const double wl = Sat(1 - 2 * Y), wh = Sat(2 * Y - 1), wm = Sat(1 - wl - wh);
        range(0, wl);
        range(1, wm);
        range(2, wh);
    }
    // The same three factors are applied a second time. Their squares are 1/3, 1/6 and 1/2, which
    // makes l + a + b, l + a - b and l - 2a return the three logarithms.
    const double l = t[0] * 0.5773502691896, a = t[1] * 0.408248290463863, b = t[2] * 0.7071067811865475;
    const Px LMS = {std::pow(10, l + a + b) - 1, std::pow(10, l + a - b) - 1, std::pow(10, l - 2 * a) - 1, 0};
    Px out;
    for (int k = 0; k < 3; ++k) out[k] = Sat(Dot3(LMS, kRGB[k]));
    // Alpha comes from src, so it passes through even outside 0 to 1, unlike the clamped colour.
    out[3] = src[3];
    return out;
}
Px AutoColorMatch(const Pixel& p) { return ColorMatch(p, false); }
Px StereoColorMatch(const Pixel& p) { return ColorMatch(p, true); }
// The LMS-to-RGB rows (up to 4.5) amplify the logarithm's and the power's
// error about eightfold.
const std::vector<UniformRange> kMatchUniforms = {{"gainLow", 0.8, 1.2},      {"gainMid", 0.8, 1.2},      {"gainHigh", 0.8, 1.2},
                                                  {"offsetLow", -0.05, 0.05}, {"offsetMid", -0.05, 0.05}, {"offsetHigh", -0.05, 0.05}};
// kMatchUniforms is built at start-up, and objects of one file are built from top to bottom, so it
// has to stay above both Registrars that copy it.
const Registrar kAutoColorMatch({.key = VxPassKey("QUORAN.AutoColorMatch"),
                                 .name = "QUORAN.AutoColorMatch",
                                 .fn = AutoColorMatch,
                                 .absTol = 3e-3,
                                 .relTol = 3e-3,
                                 .uniforms = kMatchUniforms,
                                 .switchCount = 1});
const Registrar kStereoColorMatch({.key = VxPassKey("QUORAN.StereoColorMatch"),
                                   .name = "QUORAN.StereoColorMatch",
                                   .fn = StereoColorMatch,
                                   .absTol = 3e-3,
                                   .relTol = 3e-3,
                                   .uniforms = kMatchUniforms,
                                   .switchCount = 1});

}  // namespace
