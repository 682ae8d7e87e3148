// References of the four-range grading passes.
#include "NeighbourhoodReference.h"

namespace {

using namespace passref;

// Works out, in double precision, the expected pixels of three passes that grade four tonal ranges
// at once. A reference takes three range weights and a key from the source pixel, evaluates its
// step once per range, and lets Blend mix the four results. Contrast and HLS shift are chained in
// both orders; saturation is its own step with its own offsets. The Registrar objects hand over
// the functions with their tolerances and uniform ranges during static initialisation.
const char* const kRange[4] = {"Low", "Mid", "High", "Custom"};
std::string N(const char* base, int r) { return std::string(base) + kRange[r]; }
// The per-range uniform names as the ranges of the harness hold them.
const char* const kContrastGain[4] = {"contrastGainLow", "contrastGainMid", "contrastGainHigh", "contrastGainCustom"};
const char* const kOffsetGain[4] = {"offsetGainLow", "offsetGainMid", "offsetGainHigh", "offsetGainCustom"};
const char* const kOffsetGainMP[4] = {"offsetGainMPivotCGLow", "offsetGainMPivotCGMid", "offsetGainMPivotCGHigh",
                                      "offsetGainMPivotCGCustom"};

struct Ranges {
    std::array<double, 3> w;
    double k;
};

// Weights and key come from the source pixel, so the second step of a two-step pass reuses them
// and does not see the colour the first step made.
Ranges WeightsAndKey(const Pixel& p, const Px& lum) {
    return {RangeWeights(p.Source(), lum, p.Uniform("rcpLowMid")[0], p.Uniform("midHigh")[0], p.Uniform("rcpOneMinusMidHigh")[0]),
            Key(p, 0, "middleHLS", "toleranceHLS", "oneOverToleranceHLS", "center", "side", "corner", "invSum")};
}

// Weights the Low, Mid and High results, then mixes Custom over the sum by the key. With w =
// (0.25, 0.75, 0), k = 0.5 and results 0.4, 0.8, any, 1.0: low is 0.7 and the output 0.5 * 1.0 +
// 0.5 * 0.7 = 0.85. Alpha is mixed too, so callers put the source alpha back.
template <class A>
Px Blend(const Ranges& g, A a) {
    Px low{};
    for (int r = 0; r < 3; ++r) {
        const Px v = a(r);
        for (int k = 0; k < 4; ++k) low[k] += g.w[r] * v[k];
    }
    const Px cu = a(3);
    Px out;
    for (int k = 0; k < 4; ++k) out[k] = g.k * cu[k] + (1 - g.k) * low[k];
    return out;
}

// The contrast pivots on 0.5: with gain 2 and offset 0.5, an input of 0.75 gives 1.0.
Px ContrastStep(const Pixel& p, const Ranges& g, const Px& v) {
    return Blend(g, [&](int r) {
        const Px cg = p.Uniform(N("contrastGain", r).c_str()), og = p.Uniform(N("offsetGain", r).c_str());
        Px a;
        for (int k = 0; k < 4; ++k) a[k] = (v[k] - 0.5) * cg[k] + og[k];
        return a;
    });
}

Px ShiftStep(const Pixel& p, const Ranges& g, const Px& v) {
    const HLS h = HLSOf(v);
    const Px sh = p.Uniform("shiftLoMidHiCu_H"), sl = p.Uniform("shiftLoMidHiCu_L"), ss = p.Uniform("shiftLoMidHiCu_S");
    // Component r of the three shift uniforms belongs to range r, so w holds the Custom shift.
    return Blend(g, [&](int r) { return Shifted(h, sh[r], sl[r], ss[r], 0); });
}

const Px kLuma601 = {F(0.299), F(0.587), F(0.114), 1};

Px ContrastThenShift(const Pixel& p) {
    const Ranges g = WeightsAndKey(p, kLuma601);
    Px out = ShiftStep(p, g, ContrastStep(p, g, p.Source()));
    out[3] = p.Source()[3];
    return out;
}

Px ShiftThenContrast(const Pixel& p) {
    const Ranges g = WeightsAndKey(p, kLuma601);
    Px s = ShiftStep(p, g, p.Source());
    s[3] = p.Source()[3];
    Px out = ContrastStep(p, g, s);
    out[3] = p.Source()[3];
    return out;
}

std::vector<UniformRange> GradingUniforms(std::vector<UniformRange> more) {
    for (int r = 0; r < 4; ++r) more.push_back({kContrastGain[r], 0.5, 2.0});
    more.insert(more.end(), {{"rcpLowMid", 0.5, 4.0}, {"midHigh", 0.3, 0.9}, {"rcpOneMinusMidHigh", 1.0, 5.0}});
    return KeyUniforms(more);
}
std::vector<UniformRange> ShiftUniforms() {
    std::vector<UniformRange> u = {{"shiftLoMidHiCu_H", -1.0, 1.0}, {"shiftLoMidHiCu_L", -0.3, 0.3}, {"shiftLoMidHiCu_S", -0.5, 0.5}};
    // These offsets lie around 0.5 because ContrastStep subtracts 0.5 before the gain.
    for (int r = 0; r < 4; ++r) u.push_back({kOffsetGain[r], 0.3, 0.7});
    return GradingUniforms(u);
}

// HLS round trips and keys as in the qualified passes.
constexpr double kTol = 3e-5;

const Registrar kGrading({.key = VxPassKey("Grading"),
                          .name = "Grading",
                          .fn = ContrastThenShift,
                          .absTol = kTol,
                          .relTol = kTol,
                          .uniforms = ShiftUniforms(),
                          .scale = Scale4});
const Registrar kGrading2({.key = VxPassKey("Grading2"),
                           .name = "Grading2",
                           .fn = ShiftThenContrast,
                           .absTol = kTol,
                           .relTol = kTol,
                           .uniforms = ShiftUniforms(),
                           .scale = Scale4});

// Moves the colour away from or toward its luma Y, then applies gain and offset without a pivot.
// With Y = 0.4 and saturation 2, a channel of 0.5 becomes 0.6. The luminance uniform serves both Y
// and the range weights.
Px Saturation(const Pixel& p) {
    const Px lum = p.Uniform("luminance"), sat = p.Uniform("saturation"), c = p.Source();
    const Ranges g = WeightsAndKey(p, lum);
    const double Y = Dot3(c, lum);
    Px out = Blend(g, [&](int r) {
        const Px cg = p.Uniform(N("contrastGain", r).c_str()), og = p.Uniform(N("offsetGainMPivotCG", r).c_str());
        Px a;
        for (int k = 0; k < 4; ++k) a[k] = (Y + sat[r] * (c[k] - Y)) * cg[k] + og[k];
        return a;
    });
    out[3] = c[3];
    return out;
}
std::vector<UniformRange> SaturationUniforms() {
    std::vector<UniformRange> u = {{"saturation", 0.0, 2.0}, {"luminance", 0.1, 0.6}};
    for (int r = 0; r < 4; ++r) u.push_back({kOffsetGainMP[r], -0.3, 0.3});
    return GradingUniforms(u);
}
const Registrar kGrading3({.key = VxPassKey("Grading3"),
                           .name = "Grading3",
                           .fn = Saturation,
                           .absTol = kTol,
                           .relTol = kTol,
                           .uniforms = SaturationUniforms(),
                           .scale = Scale4});

}  // namespace
