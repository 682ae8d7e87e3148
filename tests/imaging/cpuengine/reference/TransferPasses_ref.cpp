// References of the linearisation and log-encoding passes.
#include "PerPixelReference.h"
#include "TransferReference.h"

namespace {

using namespace passref;

// Computes the expected pixels of the linearisation and log-encoding passes in double and
// registers them under their pass keys, with constants looked up by uniform name. The ACEScct pair
// defers to the shared scalar references, and both LogC passes run through one function whose flag
// adds the matrix and prescale. Alpha passes through unchanged except in LogCRGBA, which encodes
// it like a colour. The uniform list must be defined before the LogC registrars, because they copy
// it while they are constructed.
Px Linearize(const Pixel& p) {
    Px c = p.Source();
    const double g = p.Uniform("Gamma")[0];
    for (int k = 0; k < 3; ++k) c[k] = g == 1.0 ? c[k] : SignedPow(c[k], g);
    return c;
}
// One SPow: the table's power is within about 4.5e-4 relative at exponents up to 2.4.
const Registrar kLinearize({.key = VxPassKey("Linearize"),
                            .name = "Linearize",
                            .fn = Linearize,
                            .absTol = 1e-5,
                            .relTol = 6e-4,
                            .uniforms = {{"Gamma", 0.4, 2.6}}});

Px ToACEScct(const Pixel& p) {
    Px c = p.Source();
    // Calls the same scalar function that the lane-by-lane tests compare against, so both suites
    // share one definition of the curve.
    for (int k = 0; k < 3; ++k) c[k] = pixelrows::RefLinearToACEScct(c[k]);
    return c;
}
Px FromACEScct(const Pixel& p) {
    Px c = p.Source();
    for (int k = 0; k < 3; ++k) c[k] = pixelrows::RefACEScctToLinear(c[k]);
    return c;
}
// The log2 of the table is within about 3e-4 absolute: 2e-5 after / 17.52.
const Registrar kToACEScct(
    {.key = VxPassKey(kVxLinearizeToACEScctName), .name = "Linearize (to ACEScct)", .fn = ToACEScct, .absTol = 3e-5, .relTol = 1e-5});
// Decoding raises 2 to the scaled input, which turns an absolute error of the exponent into a
// relative one; the relative tolerance is therefore the larger of the two.
const Registrar kFromACEScct({.key = VxPassKey(kVxLinearizeToLinearName),
                              .name = "Linearize (ACEScct to linear)",
                              .fn = FromACEScct,
                              .absTol = 1e-6,
                              .relTol = 6e-4});

// LogC: normalise, straight or log segment, highlight roll-off above 0.8.
Px LogC(const Pixel& p, bool rgb) {
    const Px src = p.Source();
    Px e = src;
    if (rgb)
        for (int k = 0; k < 3; ++k) e[k] = Dot3(src, p.Uniform(k == 0 ? "wgMatrixR0" : k == 1 ? "wgMatrixR1" : "wgMatrixR2"));
    // Picks component k of a uniform, so every channel has its own set of curve parameters.
    auto u = [&](const char* n, int k) { return p.Uniform(n)[k]; };
    Px out{};
    for (int k = 0; k < 4; ++k) {
        const double n =
            ((e[k] * (rgb ? p.Uniform("invPrescale")[k] : 1.0) + F(0.0039063096)) - u("blackSignalParam", k)) * u("graySignalRcp", k) +
            u("blackOffset", k);
        // A value exactly at the cut point takes the straight segment. The factor turns log2 into
        // log10, so n 0.1 gives -1. The -126 stands in for the logarithm when n is not above 0,
        // which keeps infinities out of the later steps.
        double t = u("cutPointParam", k) - n >= 0 ? n * u("linSlope", k) + u("linOffset", k)
                                                  : (n > 0 ? std::log2(n) : -126.0) * F(0.30102999566397776);
        t = std::max(t * u("encodingGain", k) + u("encodingOffset", k), 0.0);
        // a runs from 0 at t = 0.8 to 1 at 0.8 + 1 / maxValueM08Rcp, for example 1.05 with 4. The
        // curve h is 0.8 at the start and 1 at the end, whatever the tangent parameters are.
        const double a = (t - F(0.8)) * u("maxValueM08Rcp", k), b = 1 - a;
        const double h = (2 * a + 1) * b * b * F(0.8) + u("maxValueM08", k) * a * b * b + (3 - 2 * a) * a * a +
                         u("negMaxValueM08", k) * a * a * b * u("dSqr", k);
        out[k] = t > F(0.8) && u("maxValueGT1", k) - 0.5 >= 0 ? h : t;
    }
    // The loop has encoded the fourth channel too, so the source alpha has to be put back here.
    if (rgb) out[3] = src[3];
    return out;
}
Px LogCRGB(const Pixel& p) { return LogC(p, true); }
Px LogCRGBA(const Pixel& p) { return LogC(p, false); }
// The Hermite roll-off multiplies the log's error by up to maxValueM08Rcp
// (at most 5 here) times its slope.
const std::vector<UniformRange> kLogCUniforms = {{"cutPointParam", 0.005, 0.02},
                                                 {"blackSignalParam", 0.0, 0.01},
                                                 {"blackOffset", 0.0, 0.01},
                                                 {"linSlope", 4.0, 6.0},
                                                 {"linOffset", 0.05, 0.1},
                                                 {"encodingGain", 0.2, 0.3},
                                                 {"encodingOffset", 0.3, 0.45},
                                                 {"graySignalRcp", 4.0, 6.0},
                                                 {"maxValueM08", 0.2, 0.4},
                                                 {"negMaxValueM08", -0.4, -0.2},
                                                 {"maxValueM08Rcp", 2.5, 5.0},
                                                 {"maxValueGT1", 0.0, 1.0},
                                                 {"dSqr", 0.5, 1.5}};
std::vector<UniformRange> LogCRGBUniforms() {
    std::vector<UniformRange> v = kLogCUniforms;
    // These names must match the ones LogC looks up when rgb is set; the RGBA pass never reads
    // them.
    for (const char* n : {"wgMatrixR0", "wgMatrixR1", "wgMatrixR2"}) v.push_back({n, -0.2, 1.0});
    v.push_back({"invPrescale", 0.8, 1.25});
    return v;
}
const Registrar kLogCRGB({.key = VxPassKey("AlexaLogC.RGB"),
                          .name = "AlexaLogC.RGB",
                          .fn = LogCRGB,
                          .absTol = 2e-4,
                          .relTol = 1e-4,
                          .uniforms = LogCRGBUniforms()});
const Registrar kLogCRGBA({.key = VxPassKey("AlexaLogC.RGBA"),
                           .name = "AlexaLogC.RGBA",
                           .fn = LogCRGBA,
                           .absTol = 2e-4,
                           .relTol = 1e-4,
                           .uniforms = kLogCUniforms});

}  // namespace
