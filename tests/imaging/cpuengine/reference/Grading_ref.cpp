// Conformance rows of the basic-correction, look, curve and wheel passes.
// The harness fills the lookup rows with random texels; here they vary by
// little (0.5 to 0.502), because the table's power is within about 5e-4 of
// the true one and so may move a lookup by half a texel: steep random rows
// would hide every other error. The named cases with identity and smooth
// rows are in GradingPasses_test.cpp.
#include "GradingReference.h"

namespace {

using namespace passref;

const std::vector<TextureSpec> kTable = {
    {.unit = 2, .channels = 4, .target = kVxTexture2D, .width = 1024, .height = 8, .lo = 0.5, .hi = 0.502}};

Px Basic1(const Pixel& p) { return gradingref::BasicCorrection(p, 1); }
Px Basic2(const Pixel& p) { return gradingref::BasicCorrection(p, 2); }
Px Basic3(const Pixel& p) { return gradingref::BasicCorrection(p, 3); }
Px Basic1Flipped(const Pixel& p) { return gradingref::BasicCorrectionFlipped(p, 1); }

// Luma weights that sum to 1, as the templates give them.
const std::vector<FixedVar> kLuma = {{"lumaCoeff.x", 0.2126}, {"lumaCoeff.y", 0.7152}, {"lumaCoeff.z", 0.0722}};
// The straight lines of the first version meet the near-flat curves at 0
// and 1 within the tolerance, so that a value the table's power moves across
// an end of [0, 1) is not an error; the lines themselves are checked with
// identity rows in GradingPasses_test.cpp.
const std::vector<FixedVar> kBasic1Vars = {{"lumaCoeff.x", 0.2126},  {"lumaCoeff.y", 0.7152},  {"lumaCoeff.z", 0.0722},
                                           {"ExposureMin.x", 0.501}, {"ExposureMin.y", 0.501}, {"ExposureMin.z", 0.501},
                                           {"ExposureMin.w", 0.501}, {"ExposureMax.x", 0.501}, {"ExposureMax.y", 0.501},
                                           {"ExposureMax.z", 0.501}, {"ExposureMax.w", 0.501}};
const std::vector<FixedVar> kRec709 = {{"luminance.x", 0.2126}, {"luminance.y", 0.7152}, {"luminance.z", 0.0722}};

const std::vector<UniformRange> kBasicUniforms = {{"ExposureMax", 0.5, 1.5},  {"tempTint", 0.8, 1.2}, {"Saturation", 0.0, 2.0},
                                                  {"prePostScale", 0.5, 2.0}, {"HDRExp", 0.5, 2.0},   {"Specular", 0.0, 1.0},
                                                  {"Blacks", 0.5, 1.5},       {"Whites", 0.5, 1.5}};

const Registrar kBasic1({.key = VxPassKey("KvColor.BasicCorrection"),
                         .name = "KvColor.BasicCorrection",
                         .fn = Basic1,
                         .absTol = 2e-3,
                         .relTol = 2e-3,
                         .uniforms = kBasicUniforms,
                         .vars = kBasic1Vars,
                         .switchCount = 7,
                         .textures = kTable,
                         .scale = gradingref::LookupMagnitude,
                         .alternative = Basic1Flipped});
const Registrar kBasic2({.key = VxPassKey("KvColor.BasicCorrection2"),
                         .name = "KvColor.BasicCorrection2",
                         .fn = Basic2,
                         .absTol = 2e-3,
                         .relTol = 2e-3,
                         .uniforms = kBasicUniforms,
                         .vars = kLuma,
                         .switchCount = 7,
                         .textures = kTable,
                         .scale = gradingref::LookupMagnitude});
const Registrar kBasic3({.key = VxPassKey("KvColor.BasicCorrection3"),
                         .name = "KvColor.BasicCorrection3",
                         .fn = Basic3,
                         .absTol = 2e-3,
                         .relTol = 2e-3,
                         .uniforms = kBasicUniforms,
                         .vars = kLuma,
                         .switchCount = 8,
                         .textures = kTable,
                         .scale = gradingref::LookupMagnitude});

const Registrar kLook({.key = VxPassKey("KvColor.LookAdjustments"),
                       .name = "KvColor.LookAdjustments",
                       .fn = gradingref::LookAdjustments,
                       .absTol = 2e-3,
                       .relTol = 2e-3,
                       .uniforms = {{"Vibrance", -0.5, 0.5}, {"Saturation", 0.0, 2.0}},
                       .vars = kLuma,
                       .switchCount = 6,
                       .textures = kTable,
                       .scale = gradingref::LookupMagnitude});
const Registrar kTone({.key = VxPassKey("KvColor.ToneCurves"),
                       .name = "KvColor.ToneCurves",
                       .fn = gradingref::ToneCurves,
                       .absTol = 2e-3,
                       .relTol = 2e-3,
                       .uniforms = {{"prePostScale", 0.5, 2.0}},
                       .switchCount = 3,
                       .textures = kTable,
                       .scale = gradingref::LookupMagnitude});
const Registrar kKvWheels({.key = VxPassKey("KvColor.Wheels"),
                           .name = "KvColor.Wheels",
                           .fn = gradingref::KvWheels,
                           .absTol = 2e-3,
                           .relTol = 2e-3,
                           .uniforms = gradingref::kWheelRanges,
                           .switchCount = 1,
                           .textures = kTable,
                           .scale = gradingref::LookupMagnitude,
                           .alternative = gradingref::KvWheelsFlipped});
const Registrar kWheels({.key = VxPassKey("Wheels"),
                         .name = "Wheels",
                         .fn = gradingref::Wheels,
                         .absTol = 2e-3,
                         .relTol = 2e-3,
                         .textures = kTable,
                         .scale = gradingref::LookupMagnitude});
const Registrar kRGBCurves({.key = VxPassKey("PrimaryRGBCurves"),
                            .name = "PrimaryRGBCurves",
                            .fn = gradingref::PrimaryRGBCurves,
                            .absTol = 2e-3,
                            .relTol = 2e-3,
                            .vars = kRec709,
                            .textures = kTable});

}  // namespace
