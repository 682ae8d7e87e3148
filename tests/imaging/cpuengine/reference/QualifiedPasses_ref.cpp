// References of the three-range, qualified and HLS passes.
#include "NeighbourhoodReference.h"

namespace {

using namespace passref;

// Computes the expected pixels of passes that correct a colour by contrast, gain, offset or an HLS
// shift, and registers each with its tolerances and uniform ranges. The corrections reach the
// output in two ways: ThreeRanges adds up three versions weighted by the source's luma, and
// Qualified mixes one version with the source by a key. The plain HLS pass uses neither and
// returns the shifted colour directly. WithWeights and KeyUniforms add the uniforms which the
// weights and the key need to a pass's own list.
const Px kLuma601 = {F(0.299), F(0.587), F(0.114), 1};

// Only the first component of each threshold uniform is used. The reciprocals are taken as given
// and not derived from midHigh, so the three values may be inconsistent with each other and the
// result is still defined.
std::array<double, 3> Weights(const Pixel& p, const Px& v) {
    return RangeWeights(v, kLuma601, p.Uniform("rcpLowMid")[0], p.Uniform("midHigh")[0], p.Uniform("rcpOneMinusMidHigh")[0]);
}

// The callable a(r, c) returns the colour corrected for range r: 0 low, 1 mid, 2 high. Its fourth
// component is ignored, which is why the callers put 0 there.
template <class A>
Px ThreeRanges(const Pixel& p, A a) {
    const Px c = p.Source();
    // The weights come from the uncorrected source and are computed once, so a correction cannot
    // change which range a pixel belongs to.
    const auto w = Weights(p, c);
    Px out{};
    for (int r = 0; r < 3; ++r) {
        const Px v = a(r, c);
        for (int k = 0; k < 3; ++k) out[k] += w[r] * v[k];
    }
    // Alpha bypasses the weighting and equals the source exactly.
    out[3] = c[3];
    return out;
}

// Built at start-up in file order, so this list has to stand above the Registrars below, whose
// initialisers copy it through WithWeights.
const std::vector<UniformRange> kWeightUniforms = {{"rcpLowMid", 0.5, 4.0}, {"midHigh", 0.3, 0.9}, {"rcpOneMinusMidHigh", 1.0, 5.0}};
// Takes the list by value and appends to that copy, leaving kWeightUniforms unchanged for the next
// pass.
std::vector<UniformRange> WithWeights(std::vector<UniformRange> more) {
    more.insert(more.end(), kWeightUniforms.begin(), kWeightUniforms.end());
    return more;
}

// Despite its name the array holds the suffixes of all three ranges, indexed by r.
const char* const kLow[3] = {"Low", "Mid", "High"};
// N("gain", 2) gives "gainHigh". The result is a temporary, so its c_str() may be used only within
// the same expression, as the calls below do.
std::string N(const char* base, int r) { return std::string(base) + kLow[r]; }

Px ThreeRangeContrast(const Pixel& p) {
    return ThreeRanges(p, [&](int r, const Px& c) {
        // The range sits in the middle of the offset's name: r = 0 gives "negPivotLowCM1".
        const Px k = p.Uniform(N("contrast", r).c_str()), o = p.Uniform(N("negPivot", r).append("CM1").c_str());
        // Contrast 2 with offset -0.5 leaves 0.5 where it is (0.5 * 2 - 0.5) and moves 0.6 to 0.7.
        return Px{c[0] * k[0] + o[0], c[1] * k[1] + o[1], c[2] * k[2] + o[2], 0};
    });
}
// The weights' luma has three roundings; the weighted sum of large
// channels cancels little.
const Registrar kThreeRangeContrast({.key = 0x9868AAB8u,
                                     .name = "ThreeRangeContrast",
                                     .fn = ThreeRangeContrast,
                                     .absTol = 2e-6,
                                     .relTol = 2e-6,
                                     .uniforms = WithWeights({{"contrastLow", 0.5, 2.0},
                                                              {"contrastMid", 0.5, 2.0},
                                                              {"contrastHigh", 0.5, 2.0},
                                                              {"negPivotLowCM1", -0.5, 0.5},
                                                              {"negPivotMidCM1", -0.5, 0.5},
                                                              {"negPivotHighCM1", -0.5, 0.5}}),
                                     .scale = Scale4});

// The names built by N must match the uniforms listed in the Registrar below: gainLow, gainMid and
// gainHigh.
Px ThreeRangeGain(const Pixel& p) {
    return ThreeRanges(p, [&](int r, const Px& c) {
        const Px g = p.Uniform(N("gain", r).c_str());
        return Px{c[0] * g[0], c[1] * g[1], c[2] * g[2], 0};
    });
}
const Registrar kThreeRangeGain({.key = 0x80D0DCE8u,
                                 .name = "ThreeRangeGain",
                                 .fn = ThreeRangeGain,
                                 .absTol = 2e-6,
                                 .relTol = 2e-6,
                                 .uniforms = WithWeights({{"gainLow", 0.5, 2.0}, {"gainMid", 0.5, 2.0}, {"gainHigh", 0.5, 2.0}}),
                                 .scale = Scale4});

// Offsets are added to the source before weighting, so each range contributes its weight times c +
// o, not its offset alone.
Px ThreeRangeOffset(const Pixel& p) {
    return ThreeRanges(p, [&](int r, const Px& c) {
        const Px o = p.Uniform(N("offset", r).c_str());
        return Px{c[0] + o[0], c[1] + o[1], c[2] + o[2], 0};
    });
}
const Registrar kThreeRangeOffset({.key = 0x97428AF8u,
                                   .name = "ThreeRangeOffset",
                                   .fn = ThreeRangeOffset,
                                   .absTol = 2e-6,
                                   .relTol = 2e-6,
                                   .uniforms = WithWeights({{"offsetLow", -0.5, 0.5}, {"offsetMid", -0.5, 0.5}, {"offsetHigh", -0.5, 0.5}}),
                                   .scale = Scale4});

// The HLS round trip divides by the chroma d: float hue carries about
// 1e-7 / d of error, which the output's chroma (about d) cancels again.
constexpr double kHLSTol = 2e-5;

// The shift uniforms are grouped by H, L and S, with the range as component, unlike the other
// three-range passes that have one uniform per range.
Px ThreeRangeHLSShift(const Pixel& p) {
    const HLS h = HLSOf(p.Source());
    const Px sh = p.Uniform("shiftLoMidHi_H"), sl = p.Uniform("shiftLoMidHi_L"), ss = p.Uniform("shiftLoMidHi_S");
    // The HLS value is computed once outside, so the lambda ignores its colour argument. Three
    // shifted colours are mixed, not three shifts: hue shifts of 0.4 and -0.4 at equal weights
    // need not cancel.
    return ThreeRanges(p, [&](int r, const Px&) { return Shifted(h, sh[r], sl[r], ss[r], 0); });
}
const Registrar kThreeRangeHLSShift(
    {.key = 0x4B375C28u,
     .name = "ThreeRangeHLSShift",
     .fn = ThreeRangeHLSShift,
     .absTol = kHLSTol,
     .relTol = kHLSTol,
     .uniforms = WithWeights({{"shiftLoMidHi_H", -1.0, 1.0}, {"shiftLoMidHi_L", -0.3, 0.3}, {"shiftLoMidHi_S", -0.5, 0.5}}),
     .scale = Scale4});

// The source alpha is handed to Shifted, where the three-range form passes 0 and restores alpha
// later.
Px HLSShift(const Pixel& p) {
    const Px s = p.Uniform("shift"), c = p.Source();
    return Shifted(HLSOf(c), s[0], s[1], s[2], c[3]);
}
const Registrar kHLS(
    {.key = VxPassKey("HLS"), .name = "HLS", .fn = HLSShift, .absTol = kHLSTol, .relTol = kHLSTol, .uniforms = {{"shift", -0.5, 0.5}}});

// Keeps the uniform names and their order in one place, so the qualified passes below share one
// key. KeyUniforms has to supply the same names.
double QKey(const Pixel& p) { return Key(p, 0, "middleHLS", "toleranceHLS", "oneOverToleranceHLS", "center", "side", "corner", "invSum"); }

// k = 1 gives the corrected colour and k = 0 the source. With k = 0.25, corrected 0.8 and source
// 0.4, the result is 0.2 + 0.3 = 0.5. The loop covers four channels, so alpha is mixed as well.
Px Qualified(const Pixel& p, const Px& corrected) {
    const double k = QKey(p);
    const Px c = p.Source();
    Px out;
    for (int i = 0; i < 4; ++i) out[i] = k * corrected[i] + (1 - k) * c[i];
    return out;
}

// Contrast and offset act on alpha too, unlike the three-range contrast, so the fourth components
// of both uniforms matter here.
Px QualifiedContrast(const Pixel& p) {
    const Px c = p.Source(), k = p.Uniform("contrast"), o = p.Uniform("negPivotCM1");
    return Qualified(p, {c[0] * k[0] + o[0], c[1] * k[1] + o[1], c[2] * k[2] + o[2], c[3] * k[3] + o[3]});
}
// Contrast itself is a product and a sum, yet the limits are kHLSTol, ten times those of the
// three-range contrast, because the key enters each channel of the result.
const Registrar kQualifiedContrast({.key = 0x4EADE21Eu,
                                    .name = "QualifiedContrast",
                                    .fn = QualifiedContrast,
                                    .absTol = kHLSTol,
                                    .relTol = kHLSTol,
                                    .uniforms = KeyUniforms({{"contrast", 0.5, 2.0}, {"negPivotCM1", -0.5, 0.5}}),
                                    .scale = Scale4});

// Alpha is multiplied by g[3] and then mixed by the key, so it changes wherever the key is above 0
// and g[3] is not 1.
Px QualifiedGain(const Pixel& p) {
    const Px c = p.Source(), g = p.Uniform("gain");
    return Qualified(p, {c[0] * g[0], c[1] * g[1], c[2] * g[2], c[3] * g[3]});
}
const Registrar kQualifiedGain({.key = 0x4D7073FBu,
                                .name = "QualifiedGain",
                                .fn = QualifiedGain,
                                .absTol = kHLSTol,
                                .relTol = kHLSTol,
                                .uniforms = KeyUniforms({{"gain", 0.5, 2.0}}),
                                .scale = Scale4});

// The fourth offset reaches alpha in proportion to the key: 0.2 at a key of 0.5 adds 0.1.
Px QualifiedOffset(const Pixel& p) {
    const Px c = p.Source(), o = p.Uniform("offset");
    return Qualified(p, {c[0] + o[0], c[1] + o[1], c[2] + o[2], c[3] + o[3]});
}
const Registrar kQualifiedOffset({.key = 0x85BA82F9u,
                                  .name = "QualifiedOffset",
                                  .fn = QualifiedOffset,
                                  .absTol = kHLSTol,
                                  .relTol = kHLSTol,
                                  .uniforms = KeyUniforms({{"offset", -0.5, 0.5}}),
                                  .scale = Scale4});

Px QualifiedHLSShift(const Pixel& p) {
    const Px c = p.Source(), s = p.Uniform("shift");
    Px out = Qualified(p, Shifted(HLSOf(c), s[0], s[1], s[2], c[3]));
    // Mixing k * a + (1 - k) * a can miss a by a last bit, so alpha is set from the source to keep
    // it exact. The other three qualified passes let alpha change.
    out[3] = c[3];
    return out;
}
const Registrar kQualifiedHLSShift({.key = 0x6B32EC72u,
                                    .name = "QualifiedHLSShift",
                                    .fn = QualifiedHLSShift,
                                    .absTol = kHLSTol,
                                    .relTol = kHLSTol,
                                    .uniforms = KeyUniforms({{"shift", -0.5, 0.5}}),
                                    .scale = Scale4});

}  // namespace
