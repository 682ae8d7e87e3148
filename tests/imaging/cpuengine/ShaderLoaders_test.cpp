// The uniform loaders against a golden table: from canary registers and
// distinct uniform values, each loader changes exactly the registers listed
// for it, each to the nearest float of the value given. Rows are written as
// register = value with the shared constant sets by letter; flagged rows
// name the switch bytes that are on (@) and the option value (#).
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <iomanip>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPassTable.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/moxcore/MoxDebugDatabase.h"
#include "platform/strandbase/SbColorSpaceUtils.h"

namespace {

using Quad = std::array<f64, 4>;

// Drops spaces at both ends, and no other white space. The result is a view into the caller's
// text, not a copy.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Splits at sep outside parentheses.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    // The pieces are views into s, so the text behind s must outlive them. Parse and PutSet meet
    // this by splitting strings that the caller or a global holds.
    std::vector<std::string_view> out;
    // The depth keeps tuples whole: "(1, 1, -2, 1), 6" split at commas gives "(1, 1, -2, 1)" and
    // "6". Quotes are not considered, so parentheses inside a pass name must balance, as in
    // "fxMedianFilter(3x3)H".
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '(') ++depth;
        if (s[i] == ')') --depth;
        if (s[i] == sep && depth == 0) {
            out.push_back(Trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    // The last piece is added even when it is empty, so the result has at least one element, and
    // empty text gives one empty piece.
    out.push_back(Trim(s.substr(start)));
    return out;
}

f64 Number(std::string_view s) {
    s = Trim(s);
    f64 v = 0;
    // from_chars ignores the locale, so the decimal point is the same everywhere. It accepts no
    // leading plus sign or space, which is why the text is trimmed first.
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up, so "0.5x" is reported. The test then carries on with
    // whatever was parsed, or with 0 if nothing was.
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == s.data() + s.size()) << "bad number '" << s << "'";
    return v;
}

// A scalar is replicated; a tuple is written out to four components.
Quad Value(std::string_view s) {
    s = Trim(s);
    // The text must not be empty, since its first character is read without a check. "0.8" becomes
    // 0.8 in the four components, while "(6, -6, -6, 6)" is taken component by component.
    if (s.front() != '(') {
        const f64 v = Number(s);
        return {v, v, v, v};
    }
    std::vector<std::string_view> parts = Split(s.substr(1, s.size() - 2), ',');
    EXPECT_EQ(parts.size(), 4u) << s;
    Quad q{};
    // The double bound keeps a tuple of the wrong length from overrunning either side. The count
    // has already been reported above, and components without a number stay 0.
    for (size_t k = 0; k < 4 && k < parts.size(); ++k) q[k] = Number(parts[k]);
    return q;
}

// Top-level commas separate registers, and a bare number fills a whole register. K therefore takes
// three registers, so "32 = K" covers 32 to 34 and the next entry of such a row starts at 35.
// Adding an item to a set moves the boundary in each row that uses it.
const std::map<char, std::string> kSets = {
    {'A', "(-1, -1, -1, 1)"},
    {'B', "(0.299, 0.587, 0.114, 1)"},
    {'C', "(-1, -1, 0, 0), (1, 1, 0, 0), (-1, -1, 1, 1)"},
    {'D', "(1e-10, 2.000001, 0, 1), (0, 0.3333333333, 0.6666666667, 0)"},
    {'E', "(0.5, 0.3333333333, 0.6666666667, 0), (6, -6, -6, 6), (-1, 2, 2, -1)"},
    {'F', "(1, -1, 2, 0), (-2, 3, -3, 0), (4, -4, 0, 0)"},
    {'G', "(1, -1, 2, 0), (-2, 3, -3, 0), (4, -4, 5, 0), (-5, 6, -6, 0), (7, -7, 0, 0)"},
    {'H', "(0, 1, -1, 1), (-1, 0, -1, -1), (0, -1, 1, -1), (1, 0, 1, 1)"},
    {'I', "(-1, -1, 0, -1), (1, -1, -1, 0), (1, 0, -1, 1), (0, 1, 1, 1)"},
    {'J', "(-2, -2, 0, -2), (2, -2, -1, -1), (0, -1, 1, -1), (-2, 0, -1, 0), (1, 0, 2, 0), (-1, 1, 0, 1), (1, 1, -2, 2), (0, 2, 2, 2)"},
    {'K', "0.30102999566398, (1, 1, -2, 1), (0.5773502691896, 0.408248290463863, 0.7071067811865475, 1)"},
    {'L', "(0.3811, 0.5783, 0.0402, 1), (0.1967, 0.7244, 0.0782, 1), (0.0241, 0.1288, 0.8444, 1)"},
    {'M',
     "(4.468669863496255, -3.5886759034721263, 0.11960436657860116, 1), (-1.2197166276177633, 2.3830879129554567, -0.16263011175140057, "
     "1), "
     "(0.0585084769385459, -0.26107843902769373, 1.205665908525623, 1)"},
    {'N',
     "(0.2989, 0.5866, 0.1144, 1), (0.5959, -0.2741, -0.3218, 1), (0.2113, -0.5227, 0.3113, 1), (1.000162113398, 0.956268145567, "
     "0.620971871091, 1), (1.000035166139, -0.271705204519, -0.648373780342, 1), (1.000270243429, -1.105299613107, 1.702164049643, 1)"},
    {'P', "0.1593017578125, 18.8515625, 0.8359375, 18.6875, 78.84375"},
    {'Q', "(0.5149, 0.3244, 0.1607, 1), (0.2654, 0.6704, 0.0642, 1), (0.0248, 0.1248, 0.8504, 1)"},
};

// Passes without switches.
const std::vector<std::string> kPlainRows =
    {
        R"~("ASC-Combined" | "slope" 64, "offset" 65, "power" 66, "saturation" 67 | 32 = A; 33 = (0.2126, 0.7152, 0.0722, 1))~",
        R"~("AlexaLogC.RGB" | "wgMatrixR0" 64, "wgMatrixR1" 65, "wgMatrixR2" 66, "cutPointParam" 67, "blackSignalParam" 68, "blackOffset" 69, "linSlope" 70, "linOffset" 71, "encodingGain" 72, "encodingOffset" 73, "graySignalRcp" 74, "maxValueM08" 75, "negMaxValueM08" 76, "maxValueM08Rcp" 77, "maxValueGT1" 78, "dSqr" 79, "invPrescale" 80 | 32 = 0.30102999566397776; 33 = 0.8; 34 = 0.0039063096)~",
        R"~("AlexaLogC.RGBA" | "cutPointParam" 64, "blackSignalParam" 65, "blackOffset" 66, "linSlope" 67, "linOffset" 68, "encodingGain" 69, "encodingOffset" 70, "graySignalRcp" 71, "maxValueM08" 72, "negMaxValueM08" 73, "maxValueM08Rcp" 74, "maxValueGT1" 75, "dSqr" 76 | 32 = 0.30102999566397776; 33 = 0.8; 34 = 0.0039063096)~",
        R"~(key 0x0e8d0b34 | - | 32 = 1000; 33 = 0.001)~",
        R"~("ArtifactRemoverPass1" | - | 32 = 1e-10; 33 = 2.000001)~",
        R"~("ArtifactRemoverPass2" | - | 32 = (-1, 0, 0, -1); 33 = (0, 1, 1, 0); 34 = 0.08; 35 = 0.16666666666)~",
        R"~("BleachBypass"; key 0x89dffddb | "saturation" 64, "gain" 65, "luminance" 66 | -)~",
        R"~("ColorCurves" | "luminance" 64, "rangeScaleOffset" 65 | 32 = (0.999755859375, 0.00048828125, 0, 1); 48 = 10; 49 = (-0.114572, -0.385428, 0.5, 1); 50 = (0.5, -0.454153, -0.045847, 1); 51 = (1, 0, 1.5748, 1); 52 = (1, -0.187324, -0.4681243, 1); 53 = (1, 1.8556, 0, 1); 54 = (0.99999964, 0.03164859, 1.81207827, 1); 55 = (1.00000012, -0.2094867, -0.57996217, 1); 56 = (0.99999992, 1.98264868, 0.40722817, 1); 57 = (0.212671, 0.71516, 0.072169, 1); 58 = (-0.197216, -0.280654, 0.47787, 1); 59 = (0.437934, -0.389761, -0.0481728, 1); 60 = (2, 0.5, -3.1415926536, 1); 61 = (2.4, 0.416666, -1, 1); 62 = D)~",
        R"~("ColorMatch2" | "black" 64, "scale" 65, "refBlack" 66, "exponent" 67 | 32 = A)~",
        R"~("ColorMatch" | "black" 64, "inScale" 65, "refBlack" 66, "outScale" 67, "exponent" 68 | 32 = A)~",
        R"~("ColorSpace" | "RCoeffs" 64, "GCoeffs" 65, "BCoeffs" 66 | -)~",
        R"~(key 0xdccb1720 | "desatCoeffs" 64 | -)~",
        R"~("Contrast" | "negPivotCM1" 64, "contrast" 65 | -)~",
        R"~(key 0x9868aab8 | "negPivotLowCM1" 64, "negPivotMidCM1" 65, "negPivotHighCM1" 66, "contrastLow" 67, "contrastMid" 68, "contrastHigh" 69, "rcpLowMid" 70, "midHigh" 71, "rcpOneMinusMidHigh" 72 | 32 = B)~",
        R"~(key 0x4eade21e | "negPivotCM1" 64, "contrast" 65, "middleHLS" 66, "toleranceHLS" 67, "oneOverToleranceHLS" 68, "center" 69, "side" 70, "corner" 71, "invSum" 72 | 32 = C; 62 = D)~",
        R"~("Convolve" | "center" 64, "side" 65, "corner" 66, "invSum" 67 | 32 = C)~",
        R"~("ConvolveH"; "ConvolveV" | "w1" 64, "w2" 65, "w3" 66, "w4" 67, "invSum" 68 | 32 = F)~",
        R"~("DeBayerNONE" | - | -)~",
        R"~("FloatingWindow" | "windowYW" 64, "windowXZ" 65, "rcpHeightAA" 66 | -)~",
        R"~("Gain" | "gain" 64 | -)~",
        R"~(key 0x80d0dce8 | "gainLow" 64, "gainMid" 65, "gainHigh" 66, "rcpLowMid" 67, "midHigh" 68, "rcpOneMinusMidHigh" 69 | 32 = B)~",
        R"~(key 0x4d7073fb | "gain" 64, "middleHLS" 65, "toleranceHLS" 66, "oneOverToleranceHLS" 67, "center" 68, "side" 69, "corner" 70, "invSum" 71 | 32 = C; 62 = D)~",
        R"~("Gamma" | "gamma" 64 | 32 = A)~",
        R"~("GaussianBlur(Range)" | "w1" 64, "w2" 65, "w3" 66, "w4" 67, "invSum" 68, "middleHLS" 69, "toleranceHLS" 70, "oneOverToleranceHLS" 71, "center" 72, "side" 73, "corner" 74, "invSumRange" 75 | 32 = C; 35 = F; 62 = D)~",
        R"~("Grading"; "Grading2" | "contrastGainLow" 64, "contrastGainMid" 65, "contrastGainHigh" 66, "contrastGainCustom" 67, "offsetGainLow" 68, "offsetGainMid" 69, "offsetGainHigh" 70, "offsetGainCustom" 71, "shiftLoMidHiCu_H" 72, "shiftLoMidHiCu_L" 73, "shiftLoMidHiCu_S" 74, "rcpLowMid" 75, "midHigh" 76, "rcpOneMinusMidHigh" 77, "middleHLS" 78, "toleranceHLS" 79, "oneOverToleranceHLS" 80, "center" 81, "side" 82, "corner" 83, "invSum" 84 | 32 = C; 35 = B; 36 = E; 62 = D)~",
        R"~("Grading3" | "contrastGainLow" 64, "contrastGainMid" 65, "contrastGainHigh" 66, "contrastGainCustom" 67, "offsetGainMPivotCGLow" 68, "offsetGainMPivotCGMid" 69, "offsetGainMPivotCGHigh" 70, "offsetGainMPivotCGCustom" 71, "rcpLowMid" 72, "midHigh" 73, "rcpOneMinusMidHigh" 74, "middleHLS" 75, "toleranceHLS" 76, "oneOverToleranceHLS" 77, "saturation" 78, "luminance" 79, "center" 80, "side" 81, "corner" 82, "invSum" 83 | 32 = C; 62 = D)~",
        R"~("HDRLayer" | "newAlpha" 64, "gain" 65 | -)~",
        R"~(key 0xd099fad2 | "shift" 64 | 32 = (-0.5, -0.3333333333, -0.6666666667, 0); 33 = (6, -6, -6, 6); 34 = (-1, 2, 2, -1); 62 = D)~",
        R"~(key 0x4b375c28 | "shiftLoMidHi_H" 64, "shiftLoMidHi_L" 65, "shiftLoMidHi_S" 66, "rcpLowMid" 67, "midHigh" 68, "rcpOneMinusMidHigh" 69 | 32 = B; 33 = E; 62 = D)~",
        R"~(key 0x6b32ec72 | "shift" 64, "middleHLS" 65, "toleranceHLS" 66, "oneOverToleranceHLS" 67, "center" 68, "side" 69, "corner" 70, "invSum" 71 | 32 = C; 35 = E; 62 = D)~",
        R"~("HQDeBayerBR"; "HQDeBayerRB" | - | 32 = (-1, -1, 0, 0); 33 = (0, 0, 1, 1); 34 = (1, 1, -1, -1))~",
        R"~("HQDeBayerCG" | - | 32 = (0, 1, -1, 0); 33 = (0, -1, 1, 0); 34 = (0, 2, -2, 0); 35 = (0, -2, 2, 0); 36 = 0.0125; 37 = -0.125; 38 = -0.25)~",
        R"~("HQDeBayerGC" | - | 32 = (0, 1, -1, 0); 33 = (0, -1, 1, 0); 34 = (0, 2, -2, 0); 35 = (0, -2, 2, 0); 36 = 0.0125; 37 = -0.125)~",
        R"~("QUORAN.BadTexture" | - | 32 = 0.03125; 33 = 0.015625)~",
        R"~("QUORAN.GainOffset" | "gain" 64, "offset" 65 | -)~",
        R"~("QUORAN.LUT.1D3D"; "QUORAN.LUT.1D"; "QUORAN.LUT.3D" | "__scale1" 64, "__offset1" 65 | -)~",
        R"~("LQDeBayerBGGR"; "LQDeBayerGBRG"; "LQDeBayerGRBG"; "LQDeBayerRGGB" | - | 32 = H; 36 = (0.5, 0.25, 0.5, 0.25))~",
        R"~("Linearize" | "Gamma" 64 | -)~",
        R"~("offset" | "offset" 64 | -)~",
        R"~(key 0x97428af8 | "offsetLow" 64, "offsetMid" 65, "offsetHigh" 66, "rcpLowMid" 67, "midHigh" 68, "rcpOneMinusMidHigh" 69 | 32 = B)~",
        R"~(key 0x85ba82f9 | "offset" 64, "middleHLS" 65, "toleranceHLS" 66, "oneOverToleranceHLS" 67, "center" 68, "side" 69, "corner" 70, "invSum" 71 | 32 = C; 62 = D)~",
        R"~("KvColor.SecondaryKey" | "invert" 64, "maxDiff5" 65, "strength" 66 | 32 = J; 40 = (0.9, 1, 0.8, 1); 41 = (0.0598, 0.1174, 0.0228, 1); 42 = P; 47 = 0.416666666667; 48 = 0.999755859375; 49 = 0.00048828125; 50 = 0.125; 62 = D)~",
        R"~("PrimaryRGBCurves" | "luminance" 64 | 32 = 1e-08; 33 = 0.999755859375; 34 = 0.00048828125)~",
        R"~("RAWGain" | "gain4" 64 | -)~",
        R"~(key 0x830b5d7c | - | 32 = K; 35 = L; 38 = B)~",
        R"~("Rec709toPQ" | - | 36 = 2.4; 37 = (0.822457, 0.177543, 0, 1); 38 = (0.0331932, 0.966807, -2e-07, 1); 39 = (0.017085, 0.0724098, 0.910505, 1); 40 = P; 45 = -0.01; 46 = 0.01)~",
        R"~("SQDeBayerBGGR"; "SQDeBayerGBRG"; "SQDeBayerGRBG"; "SQDeBayerRGGB" | - | 32 = H; 36 = (0, 2, -2, 0); 37 = (0, -2, 2, 0); 38 = -0.125; 39 = (0, 0.5, 0, 0.5); 40 = (0.5, 0, 0.5, 0); 41 = (0.0625, -0.125, 0.0625, -0.125); 42 = (-0.125, 0.0625, -0.125, 0.0625); 43 = -0.1875; 44 = (0.5, 0.625, 0.625, 0.75))~",
        R"~(key 0xc49e118f | "saturationLow" 64, "saturationMid" 65, "saturationHigh" 66, "gainLow" 67, "gainMid" 68, "gainHigh" 69, "luminance" 70, "rcpLowMid" 71, "midHigh" 72, "rcpOneMinusMidHigh" 73 | -)~",
        R"~(key 0x821974d8 | "saturation" 64, "gain" 65, "luminance" 66, "middleHLS" 67, "toleranceHLS" 68, "oneOverToleranceHLS" 69, "center" 70, "side" 71, "corner" 72, "invSum" 73 | 32 = C; 62 = D)~",
        R"~("SecondaryPass1"; "fxDegrainPass1" | "maxDiff3" 64 | 32 = I; 36 = (0.9, 1, 0.8, 1); 37 = (0.0996666667, 0.1956666667, 0.038, 1))~",
        R"~("SecondaryPass2" | "invert" 64, "maxDiff5" 65, "strength" 66 | 32 = J; 40 = (0.9, 1, 0.8, 1); 41 = (0.0598, 0.1174, 0.0228, 1); 42 = 0.999755859375; 43 = 0.00048828125; 44 = 0.125; 62 = D)~",
        R"~("SecondaryPass3" | "weights" 64, "invSum" 65 | 32 = F)~",
        R"~("SecondaryPass4" | "offset" 64, "gamma" 65, "gain" 66, "weights" 67, "invSum" 68, "outsideA" 69, "outsideB" 70, "luminance" 71, "saturation" 72, "postSaturation" 73 | 32 = F; 35 = A)~",
        R"~(key 0x5c14ddf6 | "contrastGainLow" 64, "contrastGainMid" 65, "contrastGainHigh" 66, "offsetGainLow" 67, "offsetGainMid" 68, "offsetGainHigh" 69, "shiftLoMidHi_H" 70, "shiftLoMidHi_L" 71, "shiftLoMidHi_S" 72, "rcpLowMid" 73, "midHigh" 74, "rcpOneMinusMidHigh" 75 | 32 = B; 33 = E; 62 = D)~",
        R"~("SolidFill" | "FillColor" 64 | -)~",
        R"~(key 0x8a75367f | - | -)~",
        R"~("Wheels" | - | 32 = 0.416666666667; 33 = (0.999755859375, 0.999755859375, 0.999755859375, 0); 34 = (0.00048828125, 0.00048828125, 0.00048828125, 0.5))~",
        R"~("fxAntiAliasComposerH" | "w1" 64, "invSum" 65 | 32 = (1, -1, 0, 0); 33 = (-1, 0, 1, 0))~",
        R"~("fxAntiAliasComposerV" | "w1" 64, "invSum" 65 | 32 = (1, -1, 0, 0); 33 = (0, -1, 0, 1))~",
        R"~("fxAntiAliasH" | - | 32 = I; 36 = 0.35; 37 = 0.065)~",
        R"~("fxAntiAliasV" | - | 32 = (-1, -1, -1, 0); 33 = (-1, 1, 0, -1); 34 = (0, 1, 1, -1); 35 = (1, 0, 1, 1); 36 = 0.35; 37 = 0.065)~",
        R"~(key 0xa7ddc4a2 | - | -)~",
        R"~("fxBloomH" | "w1" 64, "w2" 65, "w3" 66, "w4" 67, "w5" 68, "w6" 69, "w7" 70, "invSum" 71, "threshold" 72 | 32 = G)~",
        R"~("fxBloomV" | "w1" 64, "w2" 65, "w3" 66, "w4" 67, "w5" 68, "w6" 69, "w7" 70, "invSum" 71, "negThreshold" 72, "intensity" 73, "blend" 74 | 32 = G)~",
        R"~("fxCopperplate" | "exponent" 64, "ambient" 65, "diffuse" 66, "specular" 67, "embossLevel" 68 | 32 = (1, 0, -1, 0); 33 = (0, -1, 0, 1); 34 = (1, 0, 0, 1); 35 = (0, 1, 0, 1); 36 = (0, 0, 1, 1); 37 = (0, 0, -1, 1); 38 = (0.35777, 0.2683, 0.8944, 1))~",
        R"~("fxCrayonDrawing" | "desatCoeffs" 64 | 32 = H; 36 = 1e-08)~",
        R"~("fxDay2NiteH" | "w1" 64, "w2" 65, "w3" 66, "w4" 67, "invSum" 68, "bleachBypass" 69 | 32 = Q; 35 = F; 38 = 0.75; 39 = 0.001; 40 = 1.33; 41 = -1.68)~",
        R"~("fxDay2NiteV" | "w1" 64, "w2" 65, "w3" 66, "w4" 67, "invSum" 68, "colorTone" 69, "desat" 70 | 32 = F; 35 = 0.001; 36 = 0.8; 37 = (0.07475, 0.14675, 0.0285, 1); 38 = (-1, 0, 0, -1); 39 = (1, 1, 0, 0))~",
        R"~("fxDegrainPass2" | "maxDiff5" 64, "strength" 65 | 32 = J; 40 = (0.9, 1, 0.8, 1); 41 = (0.0598, 0.1174, 0.0228, 1))~",
        R"~("fxDithering" | "numOfColors" 64, "invNumOfColors" 65 | 32 = (0.5, 0.25, 0, 0))~",
        R"~("fxEmboss" | "embossLevel" 64 | 32 = (0, 1, -1, 0); 33 = 1.5)~",
        R"~(key 0x68bf4148 | "w1" 64, "w2" 65, "w3" 66, "w4" 67, "invSum" 68 | 32 = F)~",
        R"~(key 0x92b07c2b | "w1" 64, "w2" 65, "w3" 66, "w4" 67, "invSum" 68, "amplif" 69 | 32 = F)~",
        R"~("fxInversion" | "inverse" 64 | -)~",
        R"~("fxKeyer" | "screenColor" 64, "scaleToOne" 65, "remap" 66, "showRange" 67 | 32 = 1000; 33 = 2000; 34 = 0.9995)~",
        R"~("fxKuwaharaFilter(5x5)" | - | 32 = (2, -2, 0, -1); 33 = (-1, -1, -1, 0); 34 = (-1, 1, 0, 1); 35 = (1, 1, 1, 0); 36 = (1, -1, 1, -2); 37 = (0, -2, -1, -2); 38 = (-2, -2, -2, -1); 39 = (-2, 0, -2, 1); 40 = (-2, 2, -1, 2); 41 = (0, 2, 1, 2); 42 = (2, 2, 2, 1); 43 = (2, 0, 2, -1))~",
        R"~("fxKuwaharaFilter(7x7)" | - | 32 = (-3, -3, -2, -3); 33 = (-1, -3, 0, -3); 34 = (-3, -2, -2, -2); 35 = (-1, -2, 0, -2); 36 = (-3, -1, -2, -1); 37 = (-1, -1, 0, -1); 38 = (-3, 0, -2, 0); 39 = (-1, 0, 0, 0); 40 = (0, -3, 1, -3); 41 = (2, -3, 3, -3); 42 = (0, -2, 1, -2); 43 = (2, -2, 3, -2); 44 = (0, -1, 1, -1); 45 = (2, -1, 3, -1); 46 = (0, 0, 1, 0); 47 = (2, 0, 3, 0); 48 = (0, 0, 1, 0); 49 = (2, 0, 3, 0); 50 = (0, 1, 1, 1); 51 = (2, 1, 3, 1); 52 = (0, 2, 1, 2); 53 = (2, 2, 3, 2); 54 = (0, 3, 1, 3); 55 = (2, 3, 3, 3); 56 = (-3, 0, -2, 0); 57 = (-1, 0, 0, 0); 58 = (-3, 1, -2, 1); 59 = (-1, 1, 0, 1); 60 = (-3, 2, -2, 2); 61 = (-1, 2, 0, 2); 62 = (-3, 3, -2, 3); 63 = (-1, 3, 0, 3))~",
        R"~("fxLegalizeNTSC" | "clampScale" 64 | 32 = N; 38 = (1.2619, 0.5578953, -0.5578953, 1); 39 = (0, 0, 0.5578953, 1); 40 = 0.999; 41 = -0.297; 42 = 0.538)~",
        R"~("fxLegalizePAL" | "clampScale" 64 | 32 = B; 33 = (-0.147, -0.289, 0.436, 1); 34 = (0.615, -0.5151, -0.1, 1); 35 = (1, 3.9457e-5, 1.139827967, 1); 36 = (1, -0.39461016, -0.580500316, 1); 37 = (1, 2.031999684, 0.000481376, 1); 38 = (1.3264874579, 0.5701676863, -0.5701676863, 1); 39 = (0, 0, 0.5701676863, 1); 40 = 1.079; 41 = -0.214)~",
        R"~("fxMedianFilter(3x3)H" | - | 32 = (-1, 0, 1, 0))~",
        R"~("fxMedianFilter(3x3)V" | - | 32 = (0, -1, 0, 1))~",
        R"~("fxMedianFilter(5x5)H" | - | 32 = (1, 0, 2, 0))~",
        R"~("fxMedianFilter(5x5)V" | - | 32 = (0, 1, 0, 2))~",
        R"~("fxMedianFilter(7x7)H" | - | 32 = (3, 2, 1, 0))~",
        R"~("fxMedianFilter(7x7)V" | - | 32 = (0, 1, 2, 3))~",
        R"~("fxNight" | "colorTone" 64 | 32 = Q; 35 = (0.01, 0, 0, 1); 36 = 1.33; 37 = -1.68)~",
        R"~("fxOutline" | "lineWidth" 64 | 32 = (-1, -1, 0, 1); 33 = (0, -1, 0, 1); 34 = (1, -1, 0, 1); 35 = 1e-08)~",
        R"~("fxPaletteCut" | "numOfColors" 64, "invNumOfColors" 65 | -)~",
        R"~("fxSepiaTone" | "IQMask" 64 | 32 = N)~",
        R"~("fxSobelOperator" | - | 32 = H)~",
        R"~("fxTechnicolor(2strip)" | - | 32 = (0, 0.8, 0.2, 1))~",
        R"~("fxTechnicolor(3strip)" | - | 32 = 0.75; 33 = 0.015625)~",
        R"~("fxTinting" | "color" 64, "invColor" 65, "cmp0" 66, "cmp1" 67, "cmp2" 68, "cmp3" 69, "cmp4" 70 | -)~",
};

// The constants shared by the QUORAN.Primary rows. Switches change which uniforms those rows
// expect, while this column stays the same.
const std::string kPrimaryK = "32 = (0.999755859375, 0.00048828125, 0, 1); 33 = A";
// K fills 32 to 34, L 41 to 43 and M 44 to 46, so the sets and the single registers cover 32 to 46
// without a gap.
const std::string kAutoK =
    "32 = K; 35 = (-2, 0, 2, 1); 36 = (1, 1, -1, 1); 37 = (-1, 1, -1, 1); 38 = (1, -2, 0, 1); 39 = 10; 40 = B; 41 = L; 44 = M";
// Equal to kAutoK up to register 39. B is left out here, so L and M sit one register lower, at 40
// and 43.
const std::string kStereoK =
    "32 = K; 35 = (-2, 0, 2, 1); 36 = (1, 1, -1, 1); 37 = (-1, 1, -1, 1); 38 = (1, -2, 0, 1); 39 = 10; 40 = L; 43 = M";
const std::string kBasic1K =
    "32 = 0.416666666667; 33 = (0.999755859375, 0, 0, 1); 34 = (0.00048828125, 0.25, 0, 1); 35 = 0.8; 36 = 5; 37 = 0.1; 38 = 1e-10; "
    "39 = (0.00048828125, 0.75, 0, 1)";
// Serves the rows of both BasicCorrection2 and BasicCorrection3. Registers 33 and 34 hold
// replicated scalars here, where kBasic1K has tuples.
const std::string kBasic2K =
    "32 = 0.416666666667; 33 = 0.999755859375; 34 = 0.00048828125; 35 = 0.8; 36 = 5; 37 = 0.1; 38 = 1e-10; 39 = (0.999755859375, 0, 0, "
    "1); 40 = (0.00048828125, 0.5, 0, 1)";
const std::string kLookK =
    "32 = 0.416666666667; 33 = (0.999755859375, 0, 0, 1); 34 = (0.00048828125, 0.75, 0, 1); 35 = 1e-10; 36 = (0, 0.3333333333, "
    "0.6666666667, 0); 37 = 6; 38 = -4; 39 = 7; 40 = -0.404761571; 41 = 0.833333333; 42 = 16; 43 = -0.25; 44 = (0.999755859375, "
    "0.999755859375, 0.999755859375, 0); 45 = (0.00048828125, 0.00048828125, 0.00048828125, 0.25)";
// Register 40 holds a scalar between the tuples at 39 and 41, so the order of the entries matters
// when one is inserted.
const std::string kLayerK =
    "32 = 0.416666666667; 33 = (0.999755859375, 0.999755859375, 0.999755859375, 0); 34 = (0.00048828125, 0.00048828125, 0.00048828125, "
    "0.25); 35 = 0.8; 36 = 5; 37 = 0.1; 38 = (0.999755859375, 0, 0, 1); 39 = (0.00048828125, 0.25, 0, 1); 40 = 1e-10; 41 = "
    "(0.00048828125, 0.75, 0, 1)";
const std::string kToneK = "32 = 0.416666666667; 33 = 0.999755859375; 34 = 0.00048828125; 35 = 1e-10";
const std::string kWheelsK =
    "32 = 0.416666666667; 33 = (0.999755859375, 0.999755859375, 0.999755859375, 0); 34 = (0.00048828125, 0.00048828125, 0.00048828125, "
    "0.5); 35 = 0.8; 36 = 5; 37 = 0.1";
// Used for option 1, and for option 5 with registers 54 and 55 added. Text appended to it has to
// begin with "; " to start a new entry.
const std::string kSpace1 = "32 = 10; 33 = 3.41; 34 = -2.283333333333333";

// Passes that read switches (and for QUORAN.ColorSpace the option value).
const std::vector<std::string> kFlagRows = {
    R"~("QUORAN.Primary" | "luminance" 64 | )~" + kPrimaryK,
    R"~("QUORAN.Primary" @0 | "luminance" 64, "saturationLMH" 65, "gainLow" 66, "gainMid" 67, "gainHigh" 68, "offsetLow" 69, "offsetMid" 70, "offsetHigh" 71 | )~" +
        kPrimaryK,
    R"~("QUORAN.Primary" @0,1,2,3,7 | "luminance" 64, "saturationLMH" 65, "gainLow" 66, "gainMid" 67, "gainHigh" 68, "offsetLow" 69, "offsetMid" 70, "offsetHigh" 71, "gammaLow" 72, "gammaMid" 73, "gammaHigh" 74, "postSaturationLMH" 75 | )~" +
        kPrimaryK,
    R"~("QUORAN.Primary" @0,2,9 | "luminance" 64, "saturationLMH" 65, "gainLow" 66, "gainMid" 67, "gainHigh" 68, "offsetLow" 69, "offsetMid" 70, "offsetHigh" 71, "gammaMid" 73, "postSaturationLMH" 75 | )~" +
        kPrimaryK,
    R"~("QUORAN.Primary" @0,4,5,6 | "luminance" 64, "saturationLMH" 65, "gainLow" 66, "gainMid" 67, "gainHigh" 68, "offsetLow" 69, "offsetMid" 70, "offsetHigh" 71 | )~" +
        kPrimaryK,
    R"~("QUORAN.Primary" @4 | "luminance" 64, "saturationLMH" 65, "gainLow" 66, "offsetLow" 69 | )~" + kPrimaryK,
    R"~("QUORAN.Primary" @4,5,6,1,2,3 | "luminance" 64, "saturationLMH" 65, "gainLow" 66, "offsetLow" 69, "gammaLow" 72, "postSaturationLMH" 75 | )~" +
        kPrimaryK,
    R"~("QUORAN.AutoColorMatch" | "gainLow" 64, "offsetLow" 67 | )~" + kAutoK,
    R"~("QUORAN.AutoColorMatch" @0 | "gainLow" 64, "gainMid" 65, "gainHigh" 66, "offsetLow" 67, "offsetMid" 68, "offsetHigh" 69 | )~" +
        kAutoK,
    R"~("QUORAN.StereoColorMatch" | "gainLow" 64, "offsetLow" 67 | )~" + kStereoK,
    R"~("QUORAN.StereoColorMatch" @0 | "gainLow" 64, "gainMid" 65, "gainHigh" 66, "offsetLow" 67, "offsetMid" 68, "offsetHigh" 69 | )~" +
        kStereoK,
    R"~("QUORAN.SimplePrimary" | "pregain" 64, "preoffset" 65, "postgain" 66, "postoffset" 67 | 32 = A)~",
    R"~("QUORAN.SimplePrimary" @1 | "pregain" 64, "preoffset" 65, "postgain" 66, "postoffset" 67, "luminance" 68, "presaturation" 69 | 32 = A)~",
    R"~("QUORAN.SimplePrimary" @2 | "pregain" 64, "preoffset" 65, "postgain" 66, "postoffset" 67, "luminance" 68, "postsaturation" 70 | 32 = A)~",
    R"~("QUORAN.SimplePrimary" @0 | "pregain" 64, "preoffset" 65, "postgain" 66, "postoffset" 67, "gamma" 71 | 32 = A)~",
    R"~("QUORAN.ColorSpace" #0 | - | -)~",
    R"~("QUORAN.ColorSpace" #1 | - | )~" + kSpace1,
    R"~("QUORAN.ColorSpace" #2 | - | 32 = 10; 35 = 4.0454776414541715; 36 = -1.581809267056543; 37 = 0.19758246872708593; 38 = 0.12307694519940461; 39 = 0.20196704683223102; 40 = 0.11414264595906015; 41 = 0.131292; 42 = -0.140659344)~",
    R"~("QUORAN.ColorSpace" #3 | - | 32 = 10; 43 = 4.0454776414541715; 44 = -1.5596813134533167; 45 = 1.0350064004795805; 46 = -0.04378604; 47 = 0.1496582; 48 = 0.18; 49 = -0.00937677)~",
    R"~("QUORAN.ColorSpace" #4 | - | 32 = 10; 50 = 2.69097816644789; 51 = -1.6631777765388724; 52 = 0.9; 53 = -0.0338256)~",
    R"~("QUORAN.ColorSpace" #5 | - | )~" + kSpace1 + "; 54 = 1.0109156157307528; 55 = -0.0109156157307529",
    R"~("QUORAN.ColorSpace" #6 | - | 32 = 10; 56 = 2.0058823529411764; 57 = 2.2229302449168147; 58 = -0.04874942991681485)~",
    R"~("QUORAN.ColorSpace" #7 | - | 32 = 10; 59 = 3.41; 60 = -2.2668866666666667; 61 = 1.0089187265738195; 62 = -0.008918726573819558)~",
    R"~("QUORAN.ColorSpace" #8 | - | 32 = 10; 63 = 2.2)~",
    R"~("QUORAN.ColorSpace" #9 | - | 32 = 10)~",
    R"~("QUORAN.ColorSpace" #4294967295 | - | 32 = 10)~",
    R"~("QUORAN.ColorSpace" @4 | "__scale6" 71, "__offset6" 72 | -)~",
    R"~("QUORAN.ColorSpace" @0,1,4,7 #1 | "__scale3" 64, "__offset3" 65, "Exposure" 66, "BlackLevel" 67, "matrixR" 68, "matrixG" 69, "matrixB" 70, "__scale6" 71, "__offset6" 72 | )~" +
        kSpace1,
    R"~("KvColor.BasicCorrection" | - | )~" + kBasic1K,
    R"~("KvColor.BasicCorrection" @2 | "lumaCoeff" 66, "ExposureMin" 67, "ExposureMax" 68 | )~" + kBasic1K,
    R"~("KvColor.BasicCorrection" @0,6 | "ExposureMin" 67, "ExposureMax" 68, "prePostScale" 69, "Specular" 71 | )~" + kBasic1K,
    R"~("KvColor.BasicCorrection" @0,1,2,3,4,5,6,7 | "tempTint" 64, "Saturation" 65, "lumaCoeff" 66, "ExposureMin" 67, "ExposureMax" 68, "prePostScale" 69, "HDRExp" 70, "Specular" 71 | )~" +
        kBasic1K,
    R"~("KvColor.BasicCorrection2" | - | )~" + kBasic2K,
    R"~("KvColor.BasicCorrection2" @0,2 | "lumaCoeff" 66, "ExposureMax" 67, "HDRExp" 69 | )~" + kBasic2K,
    R"~("KvColor.BasicCorrection2" @0,1,2,3,4,5,6,7 | "tempTint" 64, "Saturation" 65, "lumaCoeff" 66, "ExposureMax" 67, "prePostScale" 68, "HDRExp" 69, "Specular" 70 | )~" +
        kBasic2K,
    R"~("KvColor.BasicCorrection3" | - | )~" + kBasic2K,
    R"~("KvColor.BasicCorrection3" @7 | "Blacks" 72, "Whites" 73 | )~" + kBasic2K,
    R"~("KvColor.BasicCorrection3" @3 | "lumaCoeff" 66, "ExposureMax" 67, "Slope" 71 | )~" + kBasic2K,
    R"~("KvColor.BasicCorrection3" @0,3,5 | "Saturation" 65, "lumaCoeff" 66, "ExposureMax" 67, "prePostScale" 68, "Slope" 71 | )~" +
        kBasic2K,
    R"~("KvColor.BasicCorrection3" @0,1,2,3,4,5,6,7 | "tempTint" 64, "Saturation" 65, "lumaCoeff" 66, "ExposureMax" 67, "prePostScale" 68, "HDRExp" 69, "Specular" 70, "Slope" 71, "Blacks" 72, "Whites" 73 | )~" +
        kBasic2K,
    R"~("KvColor.LookAdjustments" | "lumaCoeff" 68 | )~" + kLookK,
    R"~("KvColor.LookAdjustments" @0,1,2,3,4,5,6,7,8,9 | "Vibrance" 66, "Saturation" 67, "lumaCoeff" 68 | )~" + kLookK,
    R"~("KvColor.LookAdjustments" @3 | "Vibrance" 66, "lumaCoeff" 68 | )~" + kLookK,
    R"~("KvColor.SecondaryLayer" | - | )~" + kLayerK,
    R"~("KvColor.SecondaryLayer" @0 | "WheelsMinGain" 64, "WheelsMinOffset" 65, "WheelsMaxGain" 66, "WheelsMaxOffset" 67 | )~" + kLayerK,
    R"~("KvColor.SecondaryLayer" @1,3 | "prePostScale" 68, "contrastMinMax" 72, "lumaCoeff" 74 | )~" + kLayerK,
    R"~("KvColor.SecondaryLayer" @1 | - | )~" + kLayerK,
    R"~("KvColor.SecondaryLayer" @0,1,2,3,4,5 | "WheelsMinGain" 64, "WheelsMinOffset" 65, "WheelsMaxGain" 66, "WheelsMaxOffset" 67, "prePostScale" 68, "Specular" 69, "specOffset" 70, "tempTint" 71, "contrastMinMax" 72, "Saturation" 73, "lumaCoeff" 74 | )~" +
        kLayerK,
    R"~("KvColor.ToneCurves" | - | )~" + kToneK,
    R"~("KvColor.ToneCurves" @0,1,2 | "prePostScale" 64 | )~" + kToneK,
    R"~("KvColor.Wheels" | "WheelsMinGain" 64, "WheelsMinOffset" 65, "WheelsMaxGain" 66, "WheelsMaxOffset" 67 | )~" + kWheelsK,
    R"~("KvColor.Wheels" @0 | "WheelsMinGain" 64, "WheelsMinOffset" 65, "WheelsMaxGain" 66, "WheelsMaxOffset" 67, "prePostScale" 68, "Specular" 69, "specOffset" 70 | )~" +
        kWheelsK,
};

// What one register must hold after the loader has run. The flag decides which of the other two
// fields counts: with uniform set, Check looks the name up in Uniforms; otherwise it takes value.
struct Expect {
    bool uniform = false;
    std::string name;
    Quad value{};
};

// One parsed table line. Parse fills it, Uniforms collects the names from it, and Check compares
// registers with it.
struct Row {
    std::string text;
    // Several names in one row mean several passes with the same expected registers; each key is
    // run separately.
    std::vector<u32> keys;
    // Passed to the loader as its switch array. An index after @ must stay below 16, and the
    // highest one in the table is 9.
    u8 switches[16] = {};
    // Tells whether the row may also run with a null switch array, which is tried just for rows
    // that turn no switch on.
    bool anySwitch = false;
    u32 option = 0;
    // Keyed by register number. A register that has no entry is expected to keep its canary.
    std::map<u32, Expect> regs;
};

u32 PassKeyOf(std::string_view s) {
    s = Trim(s);
    // Passes are named either by a quoted name, which is hashed by VxPassKey, or by the key itself
    // in hexadecimal.
    if (s.substr(0, 4) == "key ") {
        u32 k = 0;
        std::string_view hex = Trim(s.substr(4));
        // from_chars does not accept a "0x" prefix in base 16, so "0x0e8d0b34" is cut to
        // "0e8d0b34" before it is read.
        hex.remove_prefix(2);
        std::from_chars(hex.data(), hex.data() + hex.size(), k, 16);
        return k;
    }
    EXPECT_TRUE(s.size() >= 2 && s.front() == '"' && s.back() == '"') << s;
    // The view ends at the closing quote, not at a terminator, so a std::string is built to supply
    // one. It lives until the call has returned.
    return VxPassKey(std::string(s.substr(1, s.size() - 2)).c_str());
}

void PutSet(Row& row, u32 first, char letter) {
    auto it = kSets.find(letter);
    // ASSERT_NE returns from the function, so an unknown letter adds no register and the iterator
    // is not used. This form needs a void function, which is why the row is passed in and not
    // returned.
    ASSERT_NE(it, kSets.end()) << letter;
    // Items go to consecutive registers from first on. "35 = F" writes the three tuples of F to
    // 35, 36 and 37.
    for (std::string_view item : Split(it->second, ',')) row.regs[first++] = Expect{false, {}, Value(item)};
}

// Turns a line such as "\"Gain\" | \"gain\" 64 | -" into keys and expected registers. The
// intermediate views point into text, while the names kept in the row are copied, so the row does
// not depend on them.
Row Parse(const std::string& text) {
    Row row;
    row.text = text;
    std::vector<std::string_view> cols = Split(text, '|');
    EXPECT_EQ(cols.size(), 3u) << text;
    // A line with the wrong number of columns is reported and yields a row without keys, which
    // GoldenTable then passes over.
    if (cols.size() != 3) return row;
    // Pass names, then @switches and #option.
    std::string_view head = cols[0];
    // The options start at the first @ or #, so neither character may occur in a pass name.
    if (size_t at = head.find_first_of("@#"); at != std::string_view::npos) {
        std::string_view opts = head.substr(at);
        head = head.substr(0, at);
        // Options are separated by spaces, so a switch list must be written without them:
        // "@0,1,4,7 #1" gives switches 0, 1, 4 and 7 and option 1.
        for (std::string_view o : Split(opts, ' ')) {
            if (o.empty()) continue;
            // Reading through a double loses nothing, as it holds each 32-bit integer exactly.
            // That includes 4294967295, the largest u32, which one row uses.
            if (o[0] == '#') row.option = static_cast<u32>(Number(o.substr(1)));
            if (o[0] == '@')
                for (std::string_view b : Split(o.substr(1), ',')) {
                    row.switches[static_cast<u32>(Number(b))] = 1;
                    row.anySwitch = true;
                }
        }
    }
    for (std::string_view n : Split(head, ';')) row.keys.push_back(PassKeyOf(n));
    // A single dash marks an empty column; splitting it would produce a bogus entry.
    if (cols[1] != "-")
        for (std::string_view u : Split(cols[1], ',')) {
            // The last quote separates the name from the register number. In "\"gain\" 64" it is
            // at index 5, so the name is the four characters from index 1 and the number is the
            // text after the quote.
            const size_t q = u.rfind('"');
            row.regs[static_cast<u32>(Number(u.substr(q + 1)))] = Expect{true, std::string(u.substr(1, q - 1)), {}};
        }
    if (cols[2] != "-")
        for (std::string_view c : Split(cols[2], ';')) {
            const size_t eq = c.find('=');
            const u32 reg = static_cast<u32>(Number(c.substr(0, eq)));
            std::string_view v = Trim(c.substr(eq + 1));
            // A lone capital letter stands for a shared set and can spread over several registers.
            // Numbers and tuples do not match this test and fill one register.
            if (v.size() == 1 && v[0] >= 'A' && v[0] <= 'Z')
                PutSet(row, reg, v[0]);
            else
                row.regs[reg] = Expect{false, {}, Value(v)};
        }
    return row;
}

std::vector<Row> AllRows() {
    std::vector<Row> rows;
    // Parsing happens before a loader runs, because Uniforms needs the names from the complete
    // table.
    for (const std::string& t : kPlainRows) rows.push_back(Parse(t));
    for (const std::string& t : kFlagRows) rows.push_back(Parse(t));
    return rows;
}

// Script names ignore case ("Saturation" is "saturation").
std::string Upper(std::string s) {
    // Changes ASCII letters only. The same folding is applied when names are stored and when Check
    // looks them up, so spellings that differ in case share one value.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Every uniform name of the rows gets distinct components that floats
// cannot hold exactly.
struct Uniforms {
    // Holds the values as the loaders read them, so this object must stay alive as long as a
    // context points at the parser.
    CVxScriptParser script;
    // The same values in double precision under upper-case names, from which Check works out the
    // expected floats.
    std::map<std::string, Quad> values;
    explicit Uniforms(const std::vector<Row>& rows) {
        // The set removes duplicates and sorts, so a name used in many rows is defined once and
        // gets the same number whatever the order of the rows.
        std::set<std::string> names;
        for (const Row& r : rows)
            for (const auto& [reg, e] : r.regs)
                if (e.uniform) names.insert(Upper(e.name));
        f64 i = 1;
        for (const std::string& n : names) {
            Quad q{};
            for (int k = 0; k < 4; ++k) {
                // The first name gets 1 + 1/7, 1 + 2/7, -1 + 3/7 and 1 + 4/7. Sevenths have no
                // finite binary form, so a loader must round to the nearest float. The negative z
                // and the running integer keep swapped components or names from matching.
                q[k] = (k == 2 ? -i : i) + (k + 1) / 7.0;
                char err[256] = {};
                // Components are defined one at a time under names such as GAIN.x; the suffix
                // stays in lower case.
                const std::string full = n + "." + "xyzw"[k];
                EXPECT_TRUE(script.SetVariable(full.c_str(), err, q[k])) << full << ": " << err;
            }
            values[n] = q;
            i += 1;
        }
    }
};

// Registers filled with distinct NaNs, the constants included.
void FillCanary(CVxCPUShaderContext& ctx) {
    // The register number is added to the bit pattern of a quiet NaN, so register 64 holds
    // 0x7FC0DE40. A leftover value can be traced to its register, and a copy into another register
    // does not pass as untouched.
    for (u32 r = 0; r < CVxCPUShaderContext::kRegisterCount; ++r)
        for (u32 k = 0; k < 32; ++k) ctx.R(r)[k] = std::bit_cast<f32>(0x7FC0DE00u + r);
}

// Empty when the registers hold what the row says, else the first difference.
std::string Check(const CVxCPUShaderContext& ctx, const Row& row, const Uniforms& u) {
    // Visits the whole register file and not just the listed registers, which is how a write to an
    // unexpected place is found.
    for (u32 r = 0; r < CVxCPUShaderContext::kRegisterCount; ++r) {
        auto it = row.regs.find(r);
        for (u32 lane = 0; lane < 8; ++lane)
            for (u32 k = 0; k < 4; ++k) {
                const f32 got = ctx.R(r)[4 * lane + k];
                u32 want = 0x7FC0DE00u + r;
                if (it != row.regs.end()) {
                    // at() throws for an unknown name. That does not happen for rows that were
                    // given to the Uniforms constructor, so both arguments must come from the same
                    // list.
                    const Quad& q = it->second.uniform ? u.values.at(Upper(it->second.name)) : it->second.value;
                    // The cast rounds the double to float, and the loader's result has to match it
                    // to the last bit.
                    want = std::bit_cast<u32>(static_cast<f32>(q[k]));
                }
                // Bits are compared and not values, because a NaN canary is not equal to itself,
                // and 0 and -0 would otherwise count as the same.
                if (std::bit_cast<u32>(got) != want) {
                    std::ostringstream m;
                    // Nine significant digits are enough to tell two different floats apart, so
                    // "got" and "want" do not print alike when their values differ by one step.
                    m << std::setprecision(9) << "R" << r << " lane " << lane << " component " << k << ": got " << got;
                    if (it == row.regs.end())
                        m << " (should be untouched)";
                    else
                        m << ", want " << std::bit_cast<f32>(want);
                    return m.str();
                }
            }
    }
    return {};
}

// Takes each row through lookup, loader and Check. It then goes the other way and asks whether
// each pass of the table had a row.
TEST(ShaderLoaders, GoldenTable) {
    const std::vector<Row> rows = AllRows();
    Uniforms u(rows);
    auto ctx = std::make_unique<CVxCPUShaderContext>();
    // Loaders take uniform values from this parser, so it has to be set before the first one runs.
    ctx->m_interpreter = &u.script;
    std::set<u32> seen;
    for (const Row& row : rows) {
        for (u32 key : row.keys) {
            // The parser is passed along because the choice can depend on a script variable, as
            // the Linearize test below shows.
            const SVxShaderPass* pass = VxFindShaderPass(key, &u.script);
            // Stops the test here, since the pointer is dereferenced in the runs that follow.
            ASSERT_NE(pass, nullptr) << row.text;
            seen.insert(key);
            // A run without switches passes a zeroed array or none at all.
            for (int nullSwitches = 0; nullSwitches < (row.anySwitch ? 1 : 2); ++nullSwitches) {
                // The registers are refilled before each run. Otherwise values left by the
                // previous pass could stand in for registers that this loader did not write.
                FillCanary(*ctx);
                // A row with switches runs once with its array. A row without them runs first with
                // sixteen zero bytes and then with null, and both must give the same registers.
                ctx->m_switches = nullSwitches ? nullptr : row.switches;
                // Set for each row, so an option from an earlier row does not carry over; rows
                // without # use 0.
                ctx->m_switchValue = row.option;
                pass->loader(*ctx);
                // Comparing with an empty string makes gtest print the first difference that Check
                // found.
                EXPECT_EQ(Check(*ctx, row, u), "") << pass->name << (nullSwitches ? " (no switch array)" : "") << "\n  " << row.text;
            }
        }
    }
    u32 count = 0;
    const SVxShaderPass* passes = VxShaderPasses(&count);
    // A pass added to the table needs a golden row of its own, or this check reports it by name.
    for (u32 i = 0; i < count; ++i) EXPECT_TRUE(seen.count(passes[i].key)) << passes[i].name << " has no golden row";
}

// Covers a uniform with one component defined, one with none, and a context without a parser.
// Components without a value must arrive as 0 in the eight lanes.
TEST(ShaderLoaders, MissingAndPartialUniformsReadZero) {
    CVxScriptParser script;
    char err[256] = {};
    // Just x is given, so y, z and w of gain have nothing to read.
    ASSERT_TRUE(script.SetVariable("gain.x", err, 0.3)) << err;
    auto ctx = std::make_unique<CVxCPUShaderContext>();
    // These two lookups work without a parser, so null is passed for it.
    const SVxShaderPass* gain = VxFindShaderPass(VxPassKey("Gain"), nullptr);
    const SVxShaderPass* offset = VxFindShaderPass(VxPassKey("offset"), nullptr);
    ASSERT_TRUE(gain && offset);
    // Both passes load their one uniform into register 64, which lets a single expected value per
    // case be enough.
    struct Case {
        const char* what;
        const SVxShaderPass* pass;
        CVxScriptParser* script;
        Quad want;
    } cases[] = {
        {"x only", gain, &script, {static_cast<f32>(0.3), 0, 0, 0}},
        {"not defined", offset, &script, {0, 0, 0, 0}},
        {"no interpreter", gain, nullptr, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // With the canary in place, a zero found afterwards must have been written by the loader.
        FillCanary(*ctx);
        ctx->m_interpreter = c.script;
        c.pass->loader(*ctx);
        for (u32 lane = 0; lane < 8; ++lane)
            for (u32 k = 0; k < 4; ++k) EXPECT_EQ(ctx->R(64)[4 * lane + k], static_cast<f32>(c.want[k])) << c.what << " lane " << lane;
    }
}

// The two colour-managed variants of Linearize change no register.
TEST(ShaderLoaders, ColourManagedLinearizeLoadsNothing) {
    auto& db = moxcore::debug::DebugDatabase::Instance();
    // Both settings apply to the whole process and must be on before the lookup. They are undone
    // at the end because GoldenTable expects the plain Linearize, which loads Gamma into register
    // 64.
    SB::ColorSpaceUtils::SetNewColorManagementEnabled(true);
    db.SetEntry("TintoraGradingInACESForCPU", "true");
    CVxScriptParser script;
    char err[256] = {};
    ASSERT_TRUE(script.SetVariable("Gamma.x", err, 2.2)) << err;
    ASSERT_TRUE(script.SetVariable("Gamma.y", err, 7)) << err;
    auto ctx = std::make_unique<CVxCPUShaderContext>();
    ctx->m_interpreter = &script;
    std::set<const SVxShaderPass*> variants;
    // The two gamma values are meant to lead to two different entries under the same pass name.
    for (f64 gamma : {2.2, 1.0}) {
        // The new value must be stored before the lookup, because the lookup reads it to choose
        // the entry.
        script.SetVariableValue("Gamma.x", gamma);
        const SVxShaderPass* pass = VxFindShaderPass(VxPassKey("Linearize"), &script);
        ASSERT_NE(pass, nullptr);
        variants.insert(pass);
        FillCanary(*ctx);
        pass->loader(*ctx);
        // An empty row expects nothing, so Check requires the canary in the complete register
        // file.
        Row none;
        Uniforms nothing({});
        EXPECT_EQ(Check(*ctx, none, nothing), "") << pass->name;
    }
    // Without this count the loop could pass while testing the same entry twice.
    EXPECT_EQ(variants.size(), 2u);
    db.RemoveEntry("TintoraGradingInACESForCPU");
    SB::ColorSpaceUtils::SetNewColorManagementEnabled(false);
}

}  // namespace
