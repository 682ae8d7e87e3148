/*
 * Fills the registers that CPU shaders read, with one loader per shader. Values computed by the
 * effect's script go into registers from 64 up, and fixed numbers into 32 to 63. Switch bytes in
 * the context decide which optional script values are loaded, and a skipped value leaves its
 * register unwritten instead of moving the later ones. The shared Set helpers write fixed runs of
 * consecutive registers, so a loader must place its own constants clear of them. Register numbers
 * are a contract with the shader: moving one here means changing its reader too.
 */
#include "imaging/cpuengine/detail/VxShaderLoaders.h"

#include <initializer_list>

VX_NAMESPACE_BEGIN

namespace {

using Ctx = CVxCPUShaderContext;

// Named uniforms into consecutive registers from first on.
void U(Ctx& ctx, u32 first, std::initializer_list<const char*> names) {
    // List order is register order: with first at 64, the third name lands in 66. A name inserted
    // in the middle moves all that follow it.
    for (const char* n : names) ctx.SetUniformFromScript(ctx.R(first++), n);
}
void U(Ctx& ctx, u32 r, const char* name) { ctx.SetUniformFromScript(ctx.R(r), name); }

void K(Ctx& ctx, u32 r, f64 v) { CVxCPUShaderContext::SetUniform(ctx.R(r), v); }
void K(Ctx& ctx, u32 r, f64 x, f64 y, f64 z, f64 w) { CVxCPUShaderContext::SetUniform(ctx.R(r), x, y, z, w); }

// Switch byte k; a run without a switch array reads zeros.
bool On(const Ctx& ctx, u32 k) { return ctx.m_switches != nullptr && ctx.m_switches[k] != 0; }
// Stops at the first set switch; without a switch array the answer is false.
bool OnAny(const Ctx& ctx, std::initializer_list<u32> ks) {
    for (u32 k : ks)
        if (On(ctx, k)) return true;
    return false;
}

constexpr f64 kLutScale = 0.999755859375;  // 4095/4096
constexpr f64 kLutBias = 0.00048828125;    // 1/2048
// This is 1/2.4, not 1/24: the exponent that undoes a power of 2.4.
constexpr f64 kInv24 = 0.416666666667;

// Shared constant sets.
void SetSign(Ctx& ctx, u32 r) { K(ctx, r, -1, -1, -1, 1); }
// Rec. 601 luma weights. They sum to 1, so a grey pixel's luma equals its own value.
void SetLuma601(Ctx& ctx, u32 r) { K(ctx, r, 0.299, 0.587, 0.114, 1); }
void SetNeighbours3x3(Ctx& ctx, u32 r) {
    K(ctx, r, -1, -1, 0, 0);
    K(ctx, r + 1, 1, 1, 0, 0);
    K(ctx, r + 2, -1, -1, 1, 1);
}
// Always writes 62 and 63, unlike the helpers that take a start register, so a loader that calls
// it must end its own constants at 61. Register 63 holds the hue positions of red, green and blue
// on a 0 to 1 circle.
void SetHLS(Ctx& ctx) {
    K(ctx, 62, 1e-10, 2.000001, 0, 1);
    K(ctx, 63, 0, 0.3333333333, 0.6666666667, 0);
}
// Offsets, slopes and biases of the usual hue ramp, |h - offset| * slope + bias, clamped to 0..1.
// For h = 0 red gives 0.5 * 6 - 1 = 2, clamped to 1, green gives 2 - 2 = 0 and blue 2 - 4 = -2,
// clamped to 0: pure red. Takes three registers.
void SetHLSToRGB(Ctx& ctx, u32 r) {
    K(ctx, r, 0.5, 0.3333333333, 0.6666666667, 0);
    K(ctx, r + 1, 6, -6, -6, 6);
    K(ctx, r + 2, -1, 2, 2, -1);
}
// Offsets 1 to 4 on both sides of the centre, up to three per register in x, y and z, with w kept
// at 0. Eight offsets and the centre make nine taps. Takes three registers.
void SetTaps9(Ctx& ctx, u32 r) {
    K(ctx, r, 1, -1, 2, 0);
    K(ctx, r + 1, -2, 3, -3, 0);
    K(ctx, r + 2, 4, -4, 0, 0);
}
// The same packing carried on to distance 7: fourteen offsets and the centre make fifteen taps.
// Takes five registers, so the first three cannot be shared with SetTaps9, whose third register
// has no 5.
void SetTaps15(Ctx& ctx, u32 r) {
    K(ctx, r, 1, -1, 2, 0);
    K(ctx, r + 1, -2, 3, -3, 0);
    K(ctx, r + 2, 4, -4, 5, 0);
    K(ctx, r + 3, -5, 6, -6, 0);
    K(ctx, r + 4, 7, -7, 0, 0);
}
// The eight neighbours as (x, y) pairs, two per register, walking round the centre from (0, 1) so
// that consecutive pairs are adjacent pixels. SetLines3 holds the same eight in another order, so
// the two are not interchangeable.
void SetRing3x3(Ctx& ctx, u32 r) {
    K(ctx, r, 0, 1, -1, 1);
    K(ctx, r + 1, -1, 0, -1, -1);
    K(ctx, r + 2, 0, -1, 1, -1);
    K(ctx, r + 3, 1, 0, 1, 1);
}
// The eight neighbours as (x, y) pairs in row order, from (-1, -1) to (1, 1), with the centre left
// out. Takes four registers.
void SetLines3(Ctx& ctx, u32 r) {
    K(ctx, r, -1, -1, 0, -1);
    K(ctx, r + 1, 1, -1, -1, 0);
    K(ctx, r + 2, 1, 0, -1, 1);
    K(ctx, r + 3, 0, 1, 1, 1);
}
// Sixteen (x, y) offsets in row order: the eight directions at distance 1 and again at distance 2.
// Points off those lines, such as (1, 2), are absent. It fills r to r + 7, which is why callers
// starting at 32 continue at 40.
void SetLines5(Ctx& ctx, u32 r) {
    K(ctx, r, -2, -2, 0, -2);
    K(ctx, r + 1, 2, -2, -1, -1);
    K(ctx, r + 2, 0, -1, 1, -1);
    K(ctx, r + 3, -2, 0, -1, 0);
    K(ctx, r + 4, 1, 0, 2, 0);
    K(ctx, r + 5, -1, 1, 0, 1);
    K(ctx, r + 6, 1, 1, -2, 2);
    K(ctx, r + 7, 0, 2, 2, 2);
}
// The first value is log10(2), which turns a base 2 logarithm into base 10: log2(8) = 3 becomes
// 0.903. The last row is 1/sqrt(3), 1/sqrt(6) and 1/sqrt(2), the lengths that normalise the sum,
// the (1, 1, -2) mix and the difference of two channels.
void SetLabBasis(Ctx& ctx, u32 r) {
    K(ctx, r, 0.30102999566398);
    K(ctx, r + 1, 1, 1, -2, 1);
    K(ctx, r + 2, 0.5773502691896, 0.408248290463863, 0.7071067811865475, 1);
}
// The rows sum to 0.9996, 0.9993 and 0.9973 instead of 1, so white comes out slightly uneven and
// only the matching inverse restores it. Change this table and SetLMSToRGB together.
void SetRGBToLMS(Ctx& ctx, u32 r) {
    K(ctx, r, 0.3811, 0.5783, 0.0402, 1);
    K(ctx, r + 1, 0.1967, 0.7244, 0.0782, 1);
    K(ctx, r + 2, 0.0241, 0.1288, 0.8444, 1);
}
// The exact inverse of SetRGBToLMS: the four-place table usually printed
// beside it is off by up to 7e-3, so a neutral match would tint the image.
void SetLMSToRGB(Ctx& ctx, u32 r) {
    K(ctx, r, 4.468669863496255, -3.5886759034721263, 0.11960436657860116, 1);
    K(ctx, r + 1, -1.2197166276177633, 2.3830879129554567, -0.16263011175140057, 1);
    K(ctx, r + 2, 0.0585084769385459, -0.26107843902769373, 1.205665908525623, 1);
}
void SetYIQ(Ctx& ctx, u32 r) {
    K(ctx, r, 0.2989, 0.5866, 0.1144, 1);
    K(ctx, r + 1, 0.5959, -0.2741, -0.3218, 1);
    K(ctx, r + 2, 0.2113, -0.5227, 0.3113, 1);
    K(ctx, r + 3, 1.000162113398, 0.956268145567, 0.620971871091, 1);
    K(ctx, r + 4, 1.000035166139, -0.271705204519, -0.648373780342, 1);
    K(ctx, r + 5, 1.000270243429, -1.105299613107, 1.702164049643, 1);
}
// The PQ constants in the order m1, c2, c1, c3, m2; note that c2 comes before c1. They satisfy c1
// = c3 - c2 + 1, so an input of 1 gives (c1 + c2) / (1 + c3) = 19.6875 / 19.6875 = 1. Rounding one
// of them on its own would break that.
void SetPQ(Ctx& ctx, u32 r) {
    K(ctx, r, 0.1593017578125);
    K(ctx, r + 1, 18.8515625);
    K(ctx, r + 2, 0.8359375);
    K(ctx, r + 3, 18.6875);
    K(ctx, r + 4, 78.84375);
}
// Each row sums to 1, so equal red, green and blue give three equal results.
void SetScotopic(Ctx& ctx, u32 r) {
    K(ctx, r, 0.5149, 0.3244, 0.1607, 1);
    K(ctx, r + 1, 0.2654, 0.6704, 0.0642, 1);
    K(ctx, r + 2, 0.0248, 0.1248, 0.8504, 1);
}
void SetRangeWeights5(Ctx& ctx, u32 r) {
    K(ctx, r, 0.9, 1, 0.8, 1);
    // The Rec. 601 luma weights divided by 5 (0.299 / 5 = 0.0598), so adding this dot product over
    // five samples gives their mean luma without a separate division.
    K(ctx, r + 1, 0.0598, 0.1174, 0.0228, 1);
}

// Seven registers in this order for each user of UKey, which differ only in where the block
// starts.
const char* const kHLSKey[] = {"middleHLS", "toleranceHLS", "oneOverToleranceHLS", "center", "side", "corner", "invSum"};
void UKey(Ctx& ctx, u32 first) {
    for (const char* n : kHLSKey) U(ctx, first++, n);
}

}  // namespace

// Leaves all registers as they are.
void VxLoadNothing(Ctx&) {}

// Transfer functions.

void VxLoadAlexaLogCRGB(Ctx& ctx) {
    // Seventeen names fill 64 to 80. The three matrix rows come first, so cutPointParam is in 67
    // here but in 64 in VxLoadAlexaLogCRGBA, and the names both share sit three registers apart.
    U(ctx, 64,
      {"wgMatrixR0", "wgMatrixR1", "wgMatrixR2", "cutPointParam", "blackSignalParam", "blackOffset", "linSlope", "linOffset",
       "encodingGain", "encodingOffset", "graySignalRcp", "maxValueM08", "negMaxValueM08", "maxValueM08Rcp", "maxValueGT1", "dSqr",
       "invPrescale"});
    // log10(2), for turning a base 2 logarithm into base 10.
    K(ctx, 32, 0.30102999566397776);
    K(ctx, 33, 0.8);
    K(ctx, 34, 0.0039063096);
}

void VxLoadAlexaLogCRGBA(Ctx& ctx) {
    U(ctx, 64,
      {"cutPointParam", "blackSignalParam", "blackOffset", "linSlope", "linOffset", "encodingGain", "encodingOffset", "graySignalRcp",
       "maxValueM08", "negMaxValueM08", "maxValueM08Rcp", "maxValueGT1", "dSqr"});
    K(ctx, 32, 0.30102999566397776);
    K(ctx, 33, 0.8);
    K(ctx, 34, 0.0039063096);
}

void VxLoadLinearize(Ctx& ctx) { U(ctx, 64, "Gamma"); }

// Simple per-pixel corrections.

void VxLoadASCCombined(Ctx& ctx) {
    U(ctx, 64, {"slope", "offset", "power", "saturation"});
    SetSign(ctx, 32);
    // Rec. 709 luma weights, unlike the Rec. 601 set in SetLuma601; they too sum to 1, so
    // saturation changes based on them leave greys alone.
    K(ctx, 33, 0.2126, 0.7152, 0.0722, 1);
}

void VxLoadBleachBypass(Ctx& ctx) { U(ctx, 64, {"saturation", "gain", "luminance"}); }

void VxLoadColorMatch(Ctx& ctx) {
    U(ctx, 64, {"black", "inScale", "refBlack", "outScale", "exponent"});
    SetSign(ctx, 32);
}

void VxLoadColorMatch2(Ctx& ctx) {
    // One scale replaces the inScale and outScale of VxLoadColorMatch, so refBlack stays in 66 but
    // exponent moves from 68 to 67.
    U(ctx, 64, {"black", "scale", "refBlack", "exponent"});
    SetSign(ctx, 32);
}

void VxLoadColorSpace(Ctx& ctx) { U(ctx, 64, {"RCoeffs", "GCoeffs", "BCoeffs"}); }
void VxLoadContrast(Ctx& ctx) { U(ctx, 64, {"negPivotCM1", "contrast"}); }
void VxLoadFloatingWindow(Ctx& ctx) { U(ctx, 64, {"windowYW", "windowXZ", "rcpHeightAA"}); }
void VxLoadGain(Ctx& ctx) { U(ctx, 64, "gain"); }

void VxLoadGamma(Ctx& ctx) {
    U(ctx, 64, "gamma");
    SetSign(ctx, 32);
}

void VxLoadHDRLayer(Ctx& ctx) { U(ctx, 64, {"newAlpha", "gain"}); }
void VxLoadOffset(Ctx& ctx) { U(ctx, 64, "offset"); }

void VxLoadBadTexture(Ctx& ctx) {
    K(ctx, 32, 0.03125);
    K(ctx, 33, 0.015625);
}

void VxLoadGainOffset(Ctx& ctx) { U(ctx, 64, {"gain", "offset"}); }

void VxLoadGreyOffset(Ctx& ctx) {
    K(ctx, 32, 1000);
    K(ctx, 33, 0.001);
}

void VxLoadWeightedAlpha(Ctx& ctx) { U(ctx, 64, "desatCoeffs"); }

// Primaries and colour matches.

namespace {
void LoadColorMatchGains(Ctx& ctx) {
    // With switch 0 the gains take 64 to 66 and the offsets 67 to 69. Without it only the first of
    // each is loaded, still into 64 and 67, so both layouts agree on those two registers.
    if (On(ctx, 0)) {
        U(ctx, 64, {"gainLow", "gainMid", "gainHigh", "offsetLow", "offsetMid", "offsetHigh"});
    } else {
        U(ctx, 64, "gainLow");
        U(ctx, 67, "offsetLow");
    }
}
// Uses 32 to 39, so callers go on from 40. Registers 36 and 38 hold the rows (1, 1, -1) and (1,
// -2, 0), which undo the basis of SetLabBasis for the second and third channel, and the 10 in 39
// is the base that undoes its base 10 logarithm.
void SetColorMatchAxes(Ctx& ctx) {
    SetLabBasis(ctx, 32);
    K(ctx, 35, -2, 0, 2, 1);
    K(ctx, 36, 1, 1, -1, 1);
    K(ctx, 37, -1, 1, -1, 1);
    K(ctx, 38, 1, -2, 0, 1);
    K(ctx, 39, 10);
}
}  // namespace

void VxLoadAutoColorMatch(Ctx& ctx) {
    LoadColorMatchGains(ctx);
    SetColorMatchAxes(ctx);
    // Takes register 40 and so pushes both matrices one register above their place in
    // VxLoadStereoColorMatch.
    SetLuma601(ctx, 40);
    SetRGBToLMS(ctx, 41);
    SetLMSToRGB(ctx, 44);
}

void VxLoadStereoColorMatch(Ctx& ctx) {
    LoadColorMatchGains(ctx);
    SetColorMatchAxes(ctx);
    SetRGBToLMS(ctx, 40);
    SetLMSToRGB(ctx, 43);
}

void VxLoadPrimary(Ctx& ctx) {
    U(ctx, 64, "luminance");
    // Switch 0 loads three ranges and takes precedence over switch 4, which loads one. The
    // single-range branch keeps gainLow in 66 and offsetLow in 69, the places they have in the
    // full layout, and leaves 67, 68, 70 and 71 unwritten. With neither switch only luminance is
    // loaded.
    if (On(ctx, 0)) {
        U(ctx, 65, {"saturationLMH", "gainLow", "gainMid", "gainHigh", "offsetLow", "offsetMid", "offsetHigh"});
        if (On(ctx, 1)) U(ctx, 72, "gammaLow");
        if (On(ctx, 2)) U(ctx, 73, "gammaMid");
        if (On(ctx, 3)) U(ctx, 74, "gammaHigh");
        if (OnAny(ctx, {7, 8, 9})) U(ctx, 75, "postSaturationLMH");
    } else if (On(ctx, 4)) {
        U(ctx, 65, {"saturationLMH", "gainLow"});
        U(ctx, 69, "offsetLow");
        if (On(ctx, 5)) U(ctx, 72, "gammaLow");
        if (On(ctx, 6)) U(ctx, 75, "postSaturationLMH");
    }
    K(ctx, 32, kLutScale, kLutBias, 0, 1);
    SetSign(ctx, 33);
}

void VxLoadSimplePrimary(Ctx& ctx) {
    U(ctx, 64, {"pregain", "preoffset", "postgain", "postoffset"});
    // luminance is needed by either saturation step, so it is loaded if at least one of them is
    // on; each option then has a fixed register.
    if (OnAny(ctx, {1, 2})) {
        U(ctx, 68, "luminance");
        if (On(ctx, 1)) U(ctx, 69, "presaturation");
        if (On(ctx, 2)) U(ctx, 70, "postsaturation");
    }
    if (On(ctx, 0)) U(ctx, 71, "gamma");
    SetSign(ctx, 32);
}

// Range-weighted and qualified corrections.

void VxLoadHLS(Ctx& ctx) {
    U(ctx, 64, "shift");
    // The hue ramp of SetHLSToRGB with its offsets negated, so that they are added to the hue
    // instead of subtracted.
    K(ctx, 32, -0.5, -0.3333333333, -0.6666666667, 0);
    K(ctx, 33, 6, -6, -6, 6);
    K(ctx, 34, -1, 2, 2, -1);
    SetHLS(ctx);
}

void VxLoadThreeRangeContrast(Ctx& ctx) {
    U(ctx, 64,
      {"negPivotLowCM1", "negPivotMidCM1", "negPivotHighCM1", "contrastLow", "contrastMid", "contrastHigh", "rcpLowMid", "midHigh",
       "rcpOneMinusMidHigh"});
    SetLuma601(ctx, 32);
}

void VxLoadThreeRangeGain(Ctx& ctx) {
    U(ctx, 64, {"gainLow", "gainMid", "gainHigh", "rcpLowMid", "midHigh", "rcpOneMinusMidHigh"});
    SetLuma601(ctx, 32);
}

void VxLoadThreeRangeOffset(Ctx& ctx) {
    U(ctx, 64, {"offsetLow", "offsetMid", "offsetHigh", "rcpLowMid", "midHigh", "rcpOneMinusMidHigh"});
    SetLuma601(ctx, 32);
}

void VxLoadThreeRangeHLSShift(Ctx& ctx) {
    U(ctx, 64, {"shiftLoMidHi_H", "shiftLoMidHi_L", "shiftLoMidHi_S", "rcpLowMid", "midHigh", "rcpOneMinusMidHigh"});
    SetLuma601(ctx, 32);
    SetHLSToRGB(ctx, 33);
    SetHLS(ctx);
}

void VxLoadQualifiedContrast(Ctx& ctx) {
    U(ctx, 64, {"negPivotCM1", "contrast"});
    // The two contrast values occupy 64 and 65, so the key starts at 66, one later than in the
    // gain, offset and shift loaders.
    UKey(ctx, 66);
    SetNeighbours3x3(ctx, 32);
    SetHLS(ctx);
}

void VxLoadQualifiedGain(Ctx& ctx) {
    U(ctx, 64, "gain");
    UKey(ctx, 65);
    SetNeighbours3x3(ctx, 32);
    SetHLS(ctx);
}

void VxLoadQualifiedOffset(Ctx& ctx) {
    U(ctx, 64, "offset");
    UKey(ctx, 65);
    SetNeighbours3x3(ctx, 32);
    SetHLS(ctx);
}

void VxLoadQualifiedHLSShift(Ctx& ctx) {
    U(ctx, 64, "shift");
    UKey(ctx, 65);
    SetNeighbours3x3(ctx, 32);
    // Starts right after the three neighbour registers, 32 to 34.
    SetHLSToRGB(ctx, 35);
    SetHLS(ctx);
}

// Grading.

void VxLoadGrading(Ctx& ctx) {
    U(ctx, 64,
      {"contrastGainLow", "contrastGainMid", "contrastGainHigh", "contrastGainCustom", "offsetGainLow", "offsetGainMid", "offsetGainHigh",
       "offsetGainCustom", "shiftLoMidHiCu_H", "shiftLoMidHiCu_L", "shiftLoMidHiCu_S", "rcpLowMid", "midHigh", "rcpOneMinusMidHigh"});
    // The fourteen names above end at 77. These seven are the same names in the same order as
    // kHLSKey, so a change to the key has to be made in both places.
    U(ctx, 78, {"middleHLS", "toleranceHLS", "oneOverToleranceHLS", "center", "side", "corner", "invSum"});
    SetNeighbours3x3(ctx, 32);
    SetLuma601(ctx, 35);
    SetHLSToRGB(ctx, 36);
    SetHLS(ctx);
}

void VxLoadGrading3(Ctx& ctx) {
    // Twenty names fill 64 to 83. The key cannot come from UKey here, because saturation and
    // luminance sit between its HLS part and its filter weights.
    U(ctx, 64,
      {"contrastGainLow",
       "contrastGainMid",
       "contrastGainHigh",
       "contrastGainCustom",
       "offsetGainMPivotCGLow",
       "offsetGainMPivotCGMid",
       "offsetGainMPivotCGHigh",
       "offsetGainMPivotCGCustom",
       "rcpLowMid",
       "midHigh",
       "rcpOneMinusMidHigh",
       "middleHLS",
       "toleranceHLS",
       "oneOverToleranceHLS",
       "saturation",
       "luminance",
       "center",
       "side",
       "corner",
       "invSum"});
    SetNeighbours3x3(ctx, 32);
    SetHLS(ctx);
}

// LUTs and colour spaces.

void VxLoadLUT(Ctx& ctx) { U(ctx, 64, {"__scale1", "__offset1"}); }

void VxLoadQuoranColorSpace(Ctx& ctx) {
    if (On(ctx, 0)) U(ctx, 64, {"__scale3", "__offset3"});
    // VxBuiltInColorSpaceTemplate declares these names and the matrix rows, and its script
    // multiplies BlackLevel by Exposure.
    if (On(ctx, 7)) U(ctx, 66, {"Exposure", "BlackLevel"});
    if (On(ctx, 1)) U(ctx, 68, {"matrixR", "matrixG", "matrixB"});
    if (On(ctx, 4)) U(ctx, 71, {"__scale6", "__offset6"});
    // The option value is the input curve; each curve has registers of its own.
    const u32 curve = ctx.m_switchValue;
    if (curve == 0) return;
    // Written for all nonzero curves, including values the switch below does not know; those get
    // no other constants, except that curves 1 and 5 share 33 and 34.
    K(ctx, 32, 10);
    if (curve == 1 || curve == 5) {
        K(ctx, 33, 3.41);
        K(ctx, 34, -2.283333333333333);
    }
    switch (curve) {
        case 2:
            K(ctx, 35, 4.0454776414541715);
            K(ctx, 36, -1.581809267056543);
            K(ctx, 37, 0.19758246872708593);
            K(ctx, 38, 0.12307694519940461);
            K(ctx, 39, 0.20196704683223102);
            K(ctx, 40, 0.11414264595906015);
            K(ctx, 41, 0.131292);
            K(ctx, 42, -0.140659344);
            break;
        case 3:
            K(ctx, 43, 4.0454776414541715);
            K(ctx, 44, -1.5596813134533167);
            K(ctx, 45, 1.0350064004795805);
            K(ctx, 46, -0.04378604);
            K(ctx, 47, 0.1496582);
            K(ctx, 48, 0.18);
            K(ctx, 49, -0.00937677);
            break;
        case 4:
            K(ctx, 50, 2.69097816644789);
            K(ctx, 51, -1.6631777765388724);
            K(ctx, 52, 0.9);
            K(ctx, 53, -0.0338256);
            break;
        case 5:
            K(ctx, 54, 1.0109156157307528);
            // Scale and offset sum to 1, so applying the pair leaves 1 at 1 while lowering values
            // beneath it. The pair of curve 7 has the same property.
            K(ctx, 55, -0.0109156157307529);
            break;
        case 6:
            K(ctx, 56, 2.0058823529411764);
            K(ctx, 57, 2.2229302449168147);
            K(ctx, 58, -0.04874942991681485);
            break;
        case 7:
            // Curve 7 keeps its own copy of 3.41 because 33 is written only for curves 1 and 5.
            K(ctx, 59, 3.41);
            K(ctx, 60, -2.2668866666666667);
            K(ctx, 61, 1.0089187265738195);
            K(ctx, 62, -0.008918726573819558);
            break;
        case 8:
            // The curves together use the constant range up to 63, so SetHLS, which writes 62 and
            // 63, cannot be added to this loader.
            K(ctx, 63, 2.2);
            break;
        default:
            break;
    }
}

// Colour curves.

void VxLoadColorCurves(Ctx& ctx) {
    U(ctx, 64, {"luminance", "rangeScaleOffset"});
    K(ctx, 32, kLutScale, kLutBias, 0, 1);
    K(ctx, 48, 10);
    // Registers 49 and 50 are the Rec. 709 chroma rows and 51 to 53 the way back to RGB. Each
    // chroma row sums to 0, so a grey pixel has no chroma.
    K(ctx, 49, -0.114572, -0.385428, 0.5, 1);
    K(ctx, 50, 0.5, -0.454153, -0.045847, 1);
    K(ctx, 51, 1, 0, 1.5748, 1);
    K(ctx, 52, 1, -0.187324, -0.4681243, 1);
    K(ctx, 53, 1, 1.8556, 0, 1);
    // Registers 54 to 56 are the inverse of the luma and chroma rows in 57 to 59; edit the two
    // sets together or a round trip will shift colours.
    K(ctx, 54, 0.99999964, 0.03164859, 1.81207827, 1);
    K(ctx, 55, 1.00000012, -0.2094867, -0.57996217, 1);
    K(ctx, 56, 0.99999992, 1.98264868, 0.40722817, 1);
    K(ctx, 57, 0.212671, 0.71516, 0.072169, 1);
    K(ctx, 58, -0.197216, -0.280654, 0.47787, 1);
    K(ctx, 59, 0.437934, -0.389761, -0.0481728, 1);
    K(ctx, 60, 2, 0.5, -3.1415926536, 1);
    // 2.4 and, rounded, its reciprocal: an exponent and the one that undoes it.
    K(ctx, 61, 2.4, 0.416666, -1, 1);
    SetHLS(ctx);
}

// Debayer.

void VxLoadHQDeBayerRB(Ctx& ctx) {
    K(ctx, 32, -1, -1, 0, 0);
    K(ctx, 33, 0, 0, 1, 1);
    K(ctx, 34, 1, 1, -1, -1);
}

void VxLoadHQDeBayerGC(Ctx& ctx) {
    K(ctx, 32, 0, 1, -1, 0);
    K(ctx, 33, 0, -1, 1, 0);
    K(ctx, 34, 0, 2, -2, 0);
    K(ctx, 35, 0, -2, 2, 0);
    K(ctx, 36, 0.0125);
    K(ctx, 37, -0.125);
}

void VxLoadHQDeBayerCG(Ctx& ctx) {
    // Adds to the registers of VxLoadHQDeBayerGC, which end at 37. A constant added there at 38
    // would be overwritten here.
    VxLoadHQDeBayerGC(ctx);
    K(ctx, 38, -0.25);
}

void VxLoadLQDeBayer(Ctx& ctx) {
    SetRing3x3(ctx, 32);
    // Weights for averaging two samples (0.5) and four samples (0.25), placed after the four
    // registers of the ring.
    K(ctx, 36, 0.5, 0.25, 0.5, 0.25);
}

// Convolutions, range-limited blur, artifact removal.

void VxLoadArtifactRemoverPass1(Ctx& ctx) {
    K(ctx, 32, 1e-10);
    K(ctx, 33, 2.000001);
}

void VxLoadArtifactRemoverPass2(Ctx& ctx) {
    // The four direct neighbours as (x, y) pairs, two in each of these registers: left and above,
    // then below and right.
    K(ctx, 32, -1, 0, 0, -1);
    K(ctx, 33, 0, 1, 1, 0);
    K(ctx, 34, 0.08);
    K(ctx, 35, 0.16666666666);
}

void VxLoadConvolve(Ctx& ctx) {
    U(ctx, 64, {"center", "side", "corner", "invSum"});
    SetNeighbours3x3(ctx, 32);
}

void VxLoadConvolveHV(Ctx& ctx) {
    // Four weights for the four distances held by SetTaps9, with the normalising factor right
    // after them in 68.
    U(ctx, 64, {"w1", "w2", "w3", "w4", "invSum"});
    SetTaps9(ctx, 32);
}

void VxLoadGaussianBlurRange(Ctx& ctx) {
    // The blur and the key each need a normalising factor. The key's is called invSumRange here
    // because invSum already belongs to the blur, so UKey cannot supply this list.
    U(ctx, 64,
      {"w1", "w2", "w3", "w4", "invSum", "middleHLS", "toleranceHLS", "oneOverToleranceHLS", "center", "side", "corner", "invSumRange"});
    SetNeighbours3x3(ctx, 32);
    SetTaps9(ctx, 35);
    SetHLS(ctx);
}

// Basic correction.

namespace {
// Shared by VxLoadBasicCorrection2 and 3, and not laid out like VxLoadBasicCorrection: from 34 on
// the same numbers stand for different things there.
void SetBasicCorrection2(Ctx& ctx) {
    K(ctx, 32, kInv24);
    K(ctx, 33, kLutScale);
    K(ctx, 34, kLutBias);
    K(ctx, 35, 0.8);
    K(ctx, 36, 5);
    K(ctx, 37, 0.1);
    K(ctx, 38, 1e-10);
    K(ctx, 39, kLutScale, 0, 0, 1);
    // With a y scale of 0 and a y bias of 0.5, a lookup coordinate built from this pair stays at
    // 0.5 in y whatever the input.
    K(ctx, 40, kLutBias, 0.5, 0, 1);
}
void LoadBasicCorrectionHead(Ctx& ctx) {
    if (On(ctx, 1)) U(ctx, 64, "tempTint");
    if (On(ctx, 5)) U(ctx, 65, "Saturation");
    // lumaCoeff serves several options, so it is loaded when at least one of switches 2 to 5 is
    // on, always into 66.
    if (OnAny(ctx, {2, 3, 4, 5})) U(ctx, 66, "lumaCoeff");
}
}  // namespace

void VxLoadBasicCorrection(Ctx& ctx) {
    LoadBasicCorrectionHead(ctx);
    if (OnAny(ctx, {2, 3, 6})) {
        U(ctx, 67, {"ExposureMin", "ExposureMax"});
        if (On(ctx, 0)) {
            // prePostScale and HDRExp depend on switch 0 as well as on their own switches. With 2
            // and 0 on but 3 and 6 off, HDRExp is loaded into 70 and 69 stays unwritten.
            if (OnAny(ctx, {3, 6})) U(ctx, 69, "prePostScale");
            if (On(ctx, 2)) U(ctx, 70, "HDRExp");
        }
        if (On(ctx, 6)) U(ctx, 71, "Specular");
    }
    K(ctx, 32, kInv24);
    K(ctx, 33, kLutScale, 0, 0, 1);
    // Bias y values of 0.25 here and 0.75 in 39 are the centres of the two rows of a table two
    // rows high, and the y scale of 0 keeps a lookup on its row.
    K(ctx, 34, kLutBias, 0.25, 0, 1);
    K(ctx, 35, 0.8);
    K(ctx, 36, 5);
    K(ctx, 37, 0.1);
    K(ctx, 38, 1e-10);
    K(ctx, 39, kLutBias, 0.75, 0, 1);
}

void VxLoadBasicCorrection2(Ctx& ctx) {
    LoadBasicCorrectionHead(ctx);
    if (OnAny(ctx, {2, 3, 6})) {
        // There is no ExposureMin in this layout, so the values after it sit one register lower
        // than in VxLoadBasicCorrection: prePostScale in 68, HDRExp in 69 and Specular in 70.
        U(ctx, 67, "ExposureMax");
        if (On(ctx, 0)) {
            if (OnAny(ctx, {3, 6})) U(ctx, 68, "prePostScale");
            if (On(ctx, 2)) U(ctx, 69, "HDRExp");
        }
        if (On(ctx, 6)) U(ctx, 70, "Specular");
    }
    SetBasicCorrection2(ctx);
}

void VxLoadBasicCorrection3(Ctx& ctx) {
    LoadBasicCorrectionHead(ctx);
    if (OnAny(ctx, {2, 3, 6})) {
        U(ctx, 67, "ExposureMax");
        if (On(ctx, 0)) {
            if (OnAny(ctx, {3, 6, 7})) U(ctx, 68, "prePostScale");
            if (On(ctx, 2)) U(ctx, 69, "HDRExp");
        }
        if (On(ctx, 6)) U(ctx, 70, "Specular");
        // Keeps the registers of VxLoadBasicCorrection2 and appends Slope at 71, with Blacks and
        // Whites at 72 and 73 under switch 7.
        U(ctx, 71, "Slope");
    }
    if (On(ctx, 7)) U(ctx, 72, {"Blacks", "Whites"});
    SetBasicCorrection2(ctx);
}

// Looks, curves and wheels.

void VxLoadLookAdjustments(Ctx& ctx) {
    // Script values start at 66; this loader does not write 64 and 65.
    if (OnAny(ctx, {2, 3})) U(ctx, 66, "Vibrance");
    if (On(ctx, 5)) U(ctx, 67, "Saturation");
    U(ctx, 68, "lumaCoeff");
    K(ctx, 32, kInv24);
    K(ctx, 33, kLutScale, 0, 0, 1);
    K(ctx, 34, kLutBias, 0.75, 0, 1);
    K(ctx, 35, 1e-10);
    K(ctx, 36, 0, 0.3333333333, 0.6666666667, 0);
    K(ctx, 37, 6);
    K(ctx, 38, -4);
    K(ctx, 39, 7);
    K(ctx, 40, -0.404761571);
    K(ctx, 41, 0.833333333);
    K(ctx, 42, 16);
    K(ctx, 43, -0.25);
    // Scales three channels at once, while w has scale 0 and bias 0.25 in 45 and so picks a fixed
    // row. Registers 33 and 34 address the row at 0.75 for a single value.
    K(ctx, 44, kLutScale, kLutScale, kLutScale, 0);
    K(ctx, 45, kLutBias, kLutBias, kLutBias, 0.25);
}

void VxLoadToneCurves(Ctx& ctx) {
    if (On(ctx, 0)) U(ctx, 64, "prePostScale");
    K(ctx, 32, kInv24);
    K(ctx, 33, kLutScale);
    K(ctx, 34, kLutBias);
    K(ctx, 35, 1e-10);
}

void VxLoadKvWheels(Ctx& ctx) {
    U(ctx, 64, {"WheelsMinGain", "WheelsMinOffset", "WheelsMaxGain", "WheelsMaxOffset"});
    // The four wheel values are loaded in any case, and only these three depend on switch 0.
    if (On(ctx, 0)) U(ctx, 68, {"prePostScale", "Specular", "specOffset"});
    K(ctx, 32, kInv24);
    K(ctx, 33, kLutScale, kLutScale, kLutScale, 0);
    K(ctx, 34, kLutBias, kLutBias, kLutBias, 0.5);
    K(ctx, 35, 0.8);
    K(ctx, 36, 5);
    K(ctx, 37, 0.1);
}

void VxLoadPrimaryRGBCurves(Ctx& ctx) {
    U(ctx, 64, "luminance");
    K(ctx, 32, 1e-08);
    K(ctx, 33, kLutScale);
    K(ctx, 34, kLutBias);
}

void VxLoadWheels(Ctx& ctx) {
    // No script values are needed. The three constants match 32 to 34 of VxLoadKvWheels.
    K(ctx, 32, kInv24);
    K(ctx, 33, kLutScale, kLutScale, kLutScale, 0);
    K(ctx, 34, kLutBias, kLutBias, kLutBias, 0.5);
}

// Secondaries.

void VxLoadSecondaryKey(Ctx& ctx) {
    U(ctx, 64, {"invert", "maxDiff5", "strength"});
    SetLines5(ctx, 32);
    // SetLines5 ends at 39, these weights take 40 and 41 and the PQ constants 42 to 46, so the
    // constants below start at 47. A longer helper would run into the next block.
    SetRangeWeights5(ctx, 40);
    SetPQ(ctx, 42);
    K(ctx, 47, kInv24);
    K(ctx, 48, kLutScale);
    K(ctx, 49, kLutBias);
    K(ctx, 50, 0.125);
    SetHLS(ctx);
}

void VxLoadSecondaryLayer(Ctx& ctx) {
    // Each option owns a fixed block between 64 and 74, so options combine freely without moving
    // one another's registers.
    if (On(ctx, 0)) U(ctx, 64, {"WheelsMinGain", "WheelsMinOffset", "WheelsMaxGain", "WheelsMaxOffset"});
    if (On(ctx, 1)) {
        // prePostScale serves both the wheels and the contrast, so either switch loads it, but
        // only when switch 1 is on too.
        if (OnAny(ctx, {0, 3})) U(ctx, 68, "prePostScale");
        if (On(ctx, 0)) U(ctx, 69, {"Specular", "specOffset"});
    }
    if (On(ctx, 2)) U(ctx, 71, "tempTint");
    if (On(ctx, 3)) U(ctx, 72, "contrastMinMax");
    if (On(ctx, 5)) U(ctx, 73, "Saturation");
    if (OnAny(ctx, {3, 4, 5})) U(ctx, 74, "lumaCoeff");
    K(ctx, 32, kInv24);
    K(ctx, 33, kLutScale, kLutScale, kLutScale, 0);
    K(ctx, 34, kLutBias, kLutBias, kLutBias, 0.25);
    K(ctx, 35, 0.8);
    K(ctx, 36, 5);
    K(ctx, 37, 0.1);
    // One scale for two biases: 39 puts the lookup on the row at 0.25 and 43 on the row at 0.75.
    K(ctx, 38, kLutScale, 0, 0, 1);
    K(ctx, 39, kLutBias, 0.25, 0, 1);
    K(ctx, 40, 1e-10);
    K(ctx, 41, kLutBias, 0.75, 0, 1);
}

void VxLoadSecondaryPass1(Ctx& ctx) {
    U(ctx, 64, "maxDiff3");
    SetLines3(ctx, 32);
    K(ctx, 36, 0.9, 1, 0.8, 1);
    // The Rec. 601 luma weights divided by 3 (0.299 / 3 = 0.0997), the three-sample counterpart of
    // the second register in SetRangeWeights5.
    K(ctx, 37, 0.0996666667, 0.1956666667, 0.038, 1);
}

void VxLoadSecondaryPass2(Ctx& ctx) {
    U(ctx, 64, {"invert", "maxDiff5", "strength"});
    SetLines5(ctx, 32);
    SetRangeWeights5(ctx, 40);
    // Follows the range weights directly, because no PQ constants are loaded here as they are in
    // VxLoadSecondaryKey.
    K(ctx, 42, kLutScale);
    K(ctx, 43, kLutBias);
    K(ctx, 44, 0.125);
    SetHLS(ctx);
}

void VxLoadSecondaryPass3(Ctx& ctx) {
    // The tap weights come as the single value weights in 64, not as w1 to w4 in separate
    // registers, so invSum is in 65.
    U(ctx, 64, {"weights", "invSum"});
    SetTaps9(ctx, 32);
}

void VxLoadSecondaryPass4(Ctx& ctx) {
    U(ctx, 64, {"offset", "gamma", "gain", "weights", "invSum", "outsideA", "outsideB", "luminance", "saturation", "postSaturation"});
    SetTaps9(ctx, 32);
    SetSign(ctx, 35);
}

void VxLoadThreeRangeSaturationGain(Ctx& ctx) {
    // luminance comes from the script, so this loader needs no SetLuma601, unlike the other
    // three-range loaders.
    U(ctx, 64,
      {"saturationLow", "saturationMid", "saturationHigh", "gainLow", "gainMid", "gainHigh", "luminance", "rcpLowMid", "midHigh",
       "rcpOneMinusMidHigh"});
}

void VxLoadHSLRangeQualifier(Ctx& ctx) {
    U(ctx, 64, {"saturation", "gain", "luminance"});
    UKey(ctx, 67);
    SetNeighbours3x3(ctx, 32);
    SetHLS(ctx);
}

void VxLoadThreeRangeContrastHLSShift(Ctx& ctx) {
    U(ctx, 64,
      {"contrastGainLow", "contrastGainMid", "contrastGainHigh", "offsetGainLow", "offsetGainMid", "offsetGainHigh", "shiftLoMidHi_H",
       "shiftLoMidHi_L", "shiftLoMidHi_S", "rcpLowMid", "midHigh", "rcpOneMinusMidHigh"});
    SetLuma601(ctx, 32);
    SetHLSToRGB(ctx, 33);
    SetHLS(ctx);
}

// Stylising effects.

void VxLoadCopperplate(Ctx& ctx) {
    U(ctx, 64, {"exponent", "ambient", "diffuse", "specular", "embossLevel"});
    K(ctx, 32, 1, 0, -1, 0);
    K(ctx, 33, 0, -1, 0, 1);
    K(ctx, 34, 1, 0, 0, 1);
    K(ctx, 35, 0, 1, 0, 1);
    K(ctx, 36, 0, 0, 1, 1);
    K(ctx, 37, 0, 0, -1, 1);
    // A direction of unit length: the squares 0.128, 0.072 and 0.8 add up to 1. Keep it normalised
    // when changing it, or lighting computed from it will change in strength.
    K(ctx, 38, 0.35777, 0.2683, 0.8944, 1);
}

void VxLoadCrayonDrawing(Ctx& ctx) {
    U(ctx, 64, "desatCoeffs");
    SetRing3x3(ctx, 32);
    K(ctx, 36, 1e-08);
}

void VxLoadDithering(Ctx& ctx) {
    U(ctx, 64, {"numOfColors", "invNumOfColors"});
    K(ctx, 32, 0.5, 0.25, 0, 0);
}

void VxLoadEmboss(Ctx& ctx) {
    U(ctx, 64, "embossLevel");
    K(ctx, 32, 0, 1, -1, 0);
    K(ctx, 33, 1.5);
}

void VxLoadInversion(Ctx& ctx) { U(ctx, 64, "inverse"); }

void VxLoadNight(Ctx& ctx) {
    U(ctx, 64, "colorTone");
    SetScotopic(ctx, 32);
    K(ctx, 35, 0.01, 0, 0, 1);
    // VxLoadDay2NiteH holds the same pair, 1.33 and -1.68, in 40 and 41; adjust both to keep the
    // two night looks alike.
    K(ctx, 36, 1.33);
    K(ctx, 37, -1.68);
}

void VxLoadOutline(Ctx& ctx) {
    U(ctx, 64, "lineWidth");
    // Only the three neighbours in the row at y = -1 are held, one (x, y) pair per register.
    K(ctx, 32, -1, -1, 0, 1);
    K(ctx, 33, 0, -1, 0, 1);
    K(ctx, 34, 1, -1, 0, 1);
    K(ctx, 35, 1e-08);
}

void VxLoadPaletteCut(Ctx& ctx) { U(ctx, 64, {"numOfColors", "invNumOfColors"}); }

void VxLoadSepiaTone(Ctx& ctx) {
    U(ctx, 64, "IQMask");
    SetYIQ(ctx, 32);
}

void VxLoadSobelOperator(Ctx& ctx) { SetRing3x3(ctx, 32); }
void VxLoadTechnicolor2Strip(Ctx& ctx) { K(ctx, 32, 0, 0.8, 0.2, 1); }

void VxLoadTechnicolor3Strip(Ctx& ctx) {
    K(ctx, 32, 0.75);
    K(ctx, 33, 0.015625);
}

void VxLoadTinting(Ctx& ctx) { U(ctx, 64, {"color", "invColor", "cmp0", "cmp1", "cmp2", "cmp3", "cmp4"}); }

// Filters.

void VxLoadAntiAliasComposerH(Ctx& ctx) {
    U(ctx, 64, {"w1", "invSum"});
    K(ctx, 32, 1, -1, 0, 0);
    // Neighbours along x, (-1, 0) and (1, 0). The vertical pass has (0, -1) and (0, 1) in this
    // register and is otherwise the same.
    K(ctx, 33, -1, 0, 1, 0);
}

void VxLoadAntiAliasComposerV(Ctx& ctx) {
    U(ctx, 64, {"w1", "invSum"});
    K(ctx, 32, 1, -1, 0, 0);
    K(ctx, 33, 0, -1, 0, 1);
}

void VxLoadAntiAliasH(Ctx& ctx) {
    SetLines3(ctx, 32);
    K(ctx, 36, 0.35);
    K(ctx, 37, 0.065);
}

void VxLoadAntiAliasV(Ctx& ctx) {
    // The offsets of SetLines3 with x and y swapped, in the same sequence: its second pair (0, -1)
    // becomes (-1, 0). This turns the horizontal pass's neighbourhood by exchanging rows and
    // columns.
    K(ctx, 32, -1, -1, -1, 0);
    K(ctx, 33, -1, 1, 0, -1);
    K(ctx, 34, 0, 1, 1, -1);
    K(ctx, 35, 1, 0, 1, 1);
    K(ctx, 36, 0.35);
    K(ctx, 37, 0.065);
}

void VxLoadBloomH(Ctx& ctx) {
    U(ctx, 64, {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "invSum", "threshold"});
    SetTaps15(ctx, 32);
}

void VxLoadBloomV(Ctx& ctx) {
    // Register 72 holds negThreshold here but threshold in VxLoadBloomH, so shader code copied
    // between the passes must mind which of the two it reads.
    U(ctx, 64, {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "invSum", "negThreshold", "intensity", "blend"});
    SetTaps15(ctx, 32);
}

void VxLoadDay2NiteH(Ctx& ctx) {
    U(ctx, 64, {"w1", "w2", "w3", "w4", "invSum", "bleachBypass"});
    SetScotopic(ctx, 32);
    // Starts at 35 because the scotopic matrix takes the first three registers; the vertical pass
    // has its taps at 32.
    SetTaps9(ctx, 35);
    K(ctx, 38, 0.75);
    K(ctx, 39, 0.001);
    K(ctx, 40, 1.33);
    K(ctx, 41, -1.68);
}

void VxLoadDay2NiteV(Ctx& ctx) {
    U(ctx, 64, {"w1", "w2", "w3", "w4", "invSum", "colorTone", "desat"});
    SetTaps9(ctx, 32);
    K(ctx, 35, 0.001);
    K(ctx, 36, 0.8);
    // The Rec. 601 luma weights divided by 4 (0.299 / 4 = 0.07475), so summing over four samples
    // gives their mean luma.
    K(ctx, 37, 0.07475, 0.14675, 0.0285, 1);
    K(ctx, 38, -1, 0, 0, -1);
    K(ctx, 39, 1, 1, 0, 0);
}

void VxLoadDegrainPass2(Ctx& ctx) {
    U(ctx, 64, {"maxDiff5", "strength"});
    // Offsets and range weights sit in 32 to 41 as in VxLoadSecondaryPass2, but there is no
    // invert, so maxDiff5 is in 64 and strength in 65.
    SetLines5(ctx, 32);
    SetRangeWeights5(ctx, 40);
}

void VxLoadHighlightGlowH(Ctx& ctx) {
    U(ctx, 64, {"w1", "w2", "w3", "w4", "invSum"});
    SetTaps9(ctx, 32);
}

void VxLoadHighlightGlowV(Ctx& ctx) {
    U(ctx, 64, {"w1", "w2", "w3", "w4", "invSum", "amplif"});
    SetTaps9(ctx, 32);
}

void VxLoadKuwahara3(Ctx& ctx) {
    // Twelve registers of two (x, y) pairs hold the 24 pixels around the centre of a 5x5 block,
    // the area covered by four 3x3 quadrants that meet at the centre.
    K(ctx, 32, 2, -2, 0, -1);
    K(ctx, 33, -1, -1, -1, 0);
    K(ctx, 34, -1, 1, 0, 1);
    K(ctx, 35, 1, 1, 1, 0);
    K(ctx, 36, 1, -1, 1, -2);
    K(ctx, 37, 0, -2, -1, -2);
    K(ctx, 38, -2, -2, -2, -1);
    K(ctx, 39, -2, 0, -2, 1);
    K(ctx, 40, -2, 2, -1, 2);
    K(ctx, 41, 0, 2, 1, 2);
    K(ctx, 42, 2, 2, 2, 1);
    K(ctx, 43, 2, 0, 2, -1);
}

void VxLoadKuwahara4(Ctx& ctx) {
    // Four overlapping 4x4 quadrants around the centre (top-left, top-right,
    // bottom-right, bottom-left), two (x, y) offsets per register.
    static const i32 kQuadrant[4][2] = {{-3, -3}, {0, -3}, {0, 0}, {-3, 0}};
    // Four quadrants of four rows with two registers each make 32, so the loop fills 32 to 63
    // exactly and leaves no room for other constants. The first register is (-3, -3, -2, -3) and
    // the last (-1, 3, 0, 3).
    u32 r = 32;
    for (const auto& q : kQuadrant)
        for (i32 y = 0; y < 4; ++y)
            for (i32 x = 0; x < 4; x += 2, ++r) K(ctx, r, q[0] + x, q[1] + y, q[0] + x + 1, q[1] + y);
}

void VxLoadMedian3H(Ctx& ctx) { K(ctx, 32, -1, 0, 1, 0); }
void VxLoadMedian3V(Ctx& ctx) { K(ctx, 32, 0, -1, 0, 1); }
// Holds distances 1 and 2 on one side only, unlike VxLoadMedian3H, which lists both sides.
void VxLoadMedian5H(Ctx& ctx) { K(ctx, 32, 1, 0, 2, 0); }
void VxLoadMedian5V(Ctx& ctx) { K(ctx, 32, 0, 1, 0, 2); }
// Three distances share one register with a single 0 for the other axis. The 0 is in w here and in
// x in VxLoadMedian7V, so the two are read with different component picks.
void VxLoadMedian7H(Ctx& ctx) { K(ctx, 32, 3, 2, 1, 0); }
void VxLoadMedian7V(Ctx& ctx) { K(ctx, 32, 0, 1, 2, 3); }

// Conversions, legalisers, keyer and debayer.

void VxLoadKeyer(Ctx& ctx) {
    U(ctx, 64, {"screenColor", "scaleToOne", "remap", "showRange"});
    K(ctx, 32, 1000);
    K(ctx, 33, 2000);
    K(ctx, 34, 0.9995);
}

void VxLoadLegalizeNTSC(Ctx& ctx) {
    U(ctx, 64, "clampScale");
    SetYIQ(ctx, 32);
    // SetYIQ ends at 37, so the limits begin here.
    K(ctx, 38, 1.2619, 0.5578953, -0.5578953, 1);
    K(ctx, 39, 0, 0, 0.5578953, 1);
    K(ctx, 40, 0.999);
    K(ctx, 41, -0.297);
    K(ctx, 42, 0.538);
}

void VxLoadLegalizePAL(Ctx& ctx) {
    U(ctx, 64, "clampScale");
    SetLuma601(ctx, 32);
    // The U and V rows sum to about 0, so greys get almost no chroma; 35 to 37 convert back to
    // RGB.
    K(ctx, 33, -0.147, -0.289, 0.436, 1);
    K(ctx, 34, 0.615, -0.5151, -0.1, 1);
    K(ctx, 35, 1, 3.9457e-5, 1.139827967, 1);
    K(ctx, 36, 1, -0.39461016, -0.580500316, 1);
    K(ctx, 37, 1, 2.031999684, 0.000481376, 1);
    K(ctx, 38, 1.3264874579, 0.5701676863, -0.5701676863, 1);
    K(ctx, 39, 0, 0, 0.5701676863, 1);
    K(ctx, 40, 1.079);
    K(ctx, 41, -0.214);
}

void VxLoadRAWGain(Ctx& ctx) { U(ctx, 64, "gain4"); }

void VxLoadRec709toPQ(Ctx& ctx) {
    K(ctx, 36, 2.4);
    // Each of the three matrix rows sums to 1 within rounding, so equal red, green and blue stay
    // equal.
    K(ctx, 37, 0.822457, 0.177543, 0, 1);
    K(ctx, 38, 0.0331932, 0.966807, -2e-07, 1);
    K(ctx, 39, 0.017085, 0.0724098, 0.910505, 1);
    // Placed after the matrix at 40 to 44; VxLoadSecondaryKey keeps the same five constants at 42.
    SetPQ(ctx, 40);
    K(ctx, 45, -0.01);
    K(ctx, 46, 0.01);
}

void VxLoadSolidFill(Ctx& ctx) { U(ctx, 64, "FillColor"); }

void VxLoadSQDeBayer(Ctx& ctx) {
    SetRing3x3(ctx, 32);
    // The ring of eight neighbours ends at 35, so the offsets at distance 2 start here.
    K(ctx, 36, 0, 2, -2, 0);
    K(ctx, 37, 0, -2, 2, 0);
    K(ctx, 38, -0.125);
    K(ctx, 39, 0, 0.5, 0, 0.5);
    K(ctx, 40, 0.5, 0, 0.5, 0);
    K(ctx, 41, 0.0625, -0.125, 0.0625, -0.125);
    K(ctx, 42, -0.125, 0.0625, -0.125, 0.0625);
    K(ctx, 43, -0.1875);
    K(ctx, 44, 0.5, 0.625, 0.625, 0.75);
}

void VxLoadLAlphaBeta(Ctx& ctx) {
    SetLabBasis(ctx, 32);
    // Only the forward matrix is loaded, at 35 to 37; unlike the colour match loaders, this one
    // has no way back to RGB.
    SetRGBToLMS(ctx, 35);
    SetLuma601(ctx, 38);
}

VX_NAMESPACE_END
