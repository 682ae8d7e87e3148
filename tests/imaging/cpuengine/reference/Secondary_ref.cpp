// Conformance rows of the secondary (qualifier) passes. Lookup rows vary
// little, as in Grading_ref.cpp; the named cases are in GradingPasses_test.cpp.
#include "GradingReference.h"

namespace {

using namespace passref;

// Bound to unit 2, which HSLKey reads. Three factors between 0.5 and 0.502 keep the key between
// 0.125 and about 0.1265.
const TextureSpec kKeyTable{.unit = 2, .channels = 4, .target = kVxTexture2D, .width = 1024, .height = 8, .lo = 0.5, .hi = 0.502};
// Bound to unit 3, where SecondaryLayer finds both its wheel curves and, in channel 3, its
// contrast gain.
const TextureSpec kLayerTable{.unit = 3, .channels = 4, .target = kVxTexture2D, .width = 1024, .height = 8, .lo = 0.5, .hi = 0.502};
// Read with Texel at whole pixel indices, hence the rectangle target. The range reaches below 0
// and above 1, so values outside the display range are passed through too.
const TextureSpec kSourceOnUnit1{.unit = 1, .channels = 4, .target = kVxTextureRectangle, .lo = -0.5, .hi = 1.5};

// The weights sum to 1, so a grey equals its own luminance and a saturation change leaves it grey.
const std::vector<FixedVar> kRec709 = {{"luminance.x", 0.2126}, {"luminance.y", 0.7152}, {"luminance.z", 0.0722}};
// The end gains of 0.501 sit in the middle of the table's 0.5 to 0.502. A channel close to 1 that
// lands on the other side of the v >= 1 test therefore moves by at most about 0.001, inside the
// row's tolerance of 2e-3.
const std::vector<FixedVar> kLayerVars = {
    {"lumaCoeff.x", 0.2126}, {"lumaCoeff.y", 0.7152}, {"lumaCoeff.z", 0.0722}, {"contrastMinMax.x", 0.501}, {"contrastMinMax.y", 0.501}};
// Shared by both three-range rows. The low range ends at 1 / rcpLowMid, at most 0.5, and the high
// range starts at midHigh, at least 0.5, so the two never overlap and the mid weight takes the
// rest.
const std::vector<UniformRange> kRanges = {{"rcpLowMid", 2.0, 4.0}, {"midHigh", 0.5, 0.7}, {"rcpOneMinusMidHigh", 2.0, 4.0}};

// The two switches are smoothing and the PQ encoding. The table lets the key move by only about
// 0.0015, so a flatness test that tips the other way stays within absTol.
const Registrar kKey({.key = VxPassKey("KvColor.SecondaryKey"),
                      .name = "KvColor.SecondaryKey",
                      .fn = gradingref::SecondaryKey,
                      .absTol = 2e-3,
                      .relTol = 2e-3,
                      .uniforms = {{"invert", 0.0, 1.0}, {"maxDiff5", 0.0, 0.5}, {"strength", 0.0, 1.0}},
                      .switchCount = 2,
                      .textures = {kKeyTable}});
// Six switches cover indices 0 to 5 of SecondaryLayer. Switch 1 matters only together with 0 or 3,
// and 5 only while 4 is off. The wheel ranges are joined with the two uniforms added here, and
// kLayerVars pins the luma weights and end gains.
const Registrar kLayer({.key = VxPassKey("KvColor.SecondaryLayer"),
                        .name = "KvColor.SecondaryLayer",
                        .fn = gradingref::SecondaryLayer,
                        .absTol = 2e-3,
                        .relTol = 2e-3,
                        .uniforms = gradingref::JoinedRanges(gradingref::kWheelRanges, {{"tempTint", 0.8, 1.2}, {"Saturation", 0.0, 2.0}}),
                        .vars = kLayerVars,
                        .switchCount = 6,
                        .textures = {kLayerTable},
                        .scale = gradingref::LookupMagnitude});
// This pass has weighted sums and one division but no table or power, which allows a far tighter
// tolerance than the key rows.
const Registrar kPass1({.key = VxPassKey("SecondaryPass1"),
                        .name = "SecondaryPass1",
                        .fn = gradingref::SecondaryPass1,
                        .absTol = 1e-6,
                        .relTol = 1e-6,
                        .uniforms = {{"maxDiff3", 0.0, 0.5}},
                        .scale = gradingref::LookupMagnitude});
// Needs both tables: unit 1 supplies the colour that is passed on and mixed in, unit 2 the key
// curves. There is no switch, since smoothing is part of every run and strength alone sets its
// share.
const Registrar kPass2({.key = VxPassKey("SecondaryPass2"),
                        .name = "SecondaryPass2",
                        .fn = gradingref::SecondaryPass2,
                        .absTol = 2e-3,
                        .relTol = 2e-3,
                        .uniforms = {{"invert", 0.0, 1.0}, {"maxDiff5", 0.0, 0.5}, {"strength", 0.0, 1.0}},
                        .textures = {kSourceOnUnit1, kKeyTable}});
// An invSum of 0.2 is the exact normaliser for four weights of 0.5, as 1 / (1 + 2 * 2) = 0.2. The
// two ranges are independent, though, so the blur may brighten or darken the key and the reference
// must not assume a normalised sum.
const Registrar kPass3({.key = VxPassKey("SecondaryPass3"),
                        .name = "SecondaryPass3",
                        .fn = gradingref::SecondaryPass3,
                        .absTol = 1e-6,
                        .relTol = 1e-6,
                        .uniforms = {{"weights", 0.0, 0.5}, {"invSum", 0.2, 0.5}},
                        .scale = gradingref::LookupMagnitude});
// The blurred key is not clamped: with alpha 1 throughout, weights of 0.5 and invSum 0.5 it
// reaches 2.5, and the outside grade then counts with -1.5. The gamma range surrounds 1, so the
// power is exercised in both directions.
const Registrar kPass4({.key = VxPassKey("SecondaryPass4"),
                        .name = "SecondaryPass4",
                        .fn = gradingref::SecondaryPass4,
                        .absTol = 2e-3,
                        .relTol = 2e-3,
                        .uniforms = {{"offset", -0.1, 0.1},
                                     {"gamma", 0.8, 1.2},
                                     {"gain", 0.8, 1.2},
                                     {"weights", 0.0, 0.5},
                                     {"invSum", 0.2, 0.5},
                                     {"outsideA", 0.8, 1.2},
                                     {"outsideB", -0.1, 0.1},
                                     {"saturation", 0.5, 1.5},
                                     {"postSaturation", 0.5, 1.5}},
                        .vars = kRec709,
                        .textures = {kSourceOnUnit1},
                        .scale = gradingref::LookupMagnitude});
// The key is a literal, so changing the name leaves it as it is. These luminance weights need not
// sum to 1: at 0.5 each, a grey of 0.4 has L = 0.6 and saturation does shift it.
const Registrar kSatGain({.key = 0x89DFFDDBu,
                          .name = "SaturationGain",
                          .fn = gradingref::SaturationGain,
                          .absTol = 1e-6,
                          .relTol = 1e-6,
                          .uniforms = {{"saturation", 0.0, 2.0}, {"gain", 0.5, 1.5}, {"luminance", 0.1, 0.5}},
                          .scale = gradingref::LookupMagnitude});
// The names must match the strings in kSat and kGain of the reference, which fetches its uniforms
// by name inside a loop.
const Registrar kThreeSatGain({.key = 0xC49E118Fu,
                               .name = "ThreeRangeSaturationGain",
                               .fn = gradingref::ThreeRangeSaturationGain,
                               .absTol = 1e-6,
                               .relTol = 1e-6,
                               .uniforms = gradingref::JoinedRanges({{"saturationLow", 0.0, 2.0},
                                                                     {"saturationMid", 0.0, 2.0},
                                                                     {"saturationHigh", 0.0, 2.0},
                                                                     {"gainLow", 0.5, 1.5},
                                                                     {"gainMid", 0.5, 1.5},
                                                                     {"gainHigh", 0.5, 1.5},
                                                                     {"luminance", 0.1, 0.5}},
                                                                    kRanges),
                               .scale = gradingref::LookupMagnitude});
// The reciprocal range 2 to 10 mirrors the tolerances 0.5 to 0.1. The hue step divides by chroma
// and the key multiplies by up to 10, both of which enlarge rounding, hence a wider tolerance than
// the plain saturation row.
const Registrar kQualifier({.key = 0x821974D8u,
                            .name = "HSLRangeQualifier",
                            .fn = gradingref::HSLRangeQualifier,
                            .absTol = 2e-5,
                            .relTol = 2e-5,
                            .uniforms = {{"saturation", 0.0, 2.0},
                                         {"gain", 0.5, 1.5},
                                         {"luminance", 0.1, 0.5},
                                         {"middleHLS", 0.0, 1.0},
                                         {"toleranceHLS", 0.1, 0.5},
                                         {"oneOverToleranceHLS", 2.0, 10.0},
                                         {"center", 0.2, 0.5},
                                         {"side", 0.05, 0.15},
                                         {"corner", 0.02, 0.08},
                                         {"invSum", 0.8, 1.2}},
                            .scale = gradingref::LookupMagnitude});
// The offsets centre on 0.5 because the reference subtracts 0.5 before the gain and relies on the
// offset to restore it. Shifts of both signs exercise the hue wrap and the clamps on lightness and
// saturation.
const Registrar kContrastShift({.key = 0x5C14DDF6u,
                                .name = "ThreeRangeContrastHLSShift",
                                .fn = gradingref::ThreeRangeContrastHLSShift,
                                .absTol = 2e-5,
                                .relTol = 2e-5,
                                .uniforms = gradingref::JoinedRanges({{"contrastGainLow", 0.8, 1.2},
                                                                      {"contrastGainMid", 0.8, 1.2},
                                                                      {"contrastGainHigh", 0.8, 1.2},
                                                                      {"offsetGainLow", 0.4, 0.6},
                                                                      {"offsetGainMid", 0.4, 0.6},
                                                                      {"offsetGainHigh", 0.4, 0.6},
                                                                      {"shiftLoMidHi_H", -0.1, 0.1},
                                                                      {"shiftLoMidHi_L", -0.1, 0.1},
                                                                      {"shiftLoMidHi_S", -0.1, 0.1}},
                                                                     kRanges)});

}  // namespace
