/*
 * MakeEffectCase turns a stream of input bytes into one template text plus the layer values and
 * render settings to try it with. Nearly every choice takes one byte modulo the number of options,
 * so small changes to the input give small changes to the case, and the same input gives the same
 * case again. The Pick functions choose single words, PassList combines pass names into lists and
 * conditions, and the reader is the only state they share. Valid and invalid words are mixed on
 * purpose, so users must expect templates that fail to parse or run.
 */
#pragma once
// A grammar of effect templates and layer parameters for the effect fuzz
// targets: tag skeletons with pass lists (plain, conditional, long), texture
// tags of units 0 to 99 naming hostile and real files, lookup tables with
// their functions, and small scripts, all chosen by the input's bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace vxfuzz {

// One complete test case. The values are an ordered list rather than a map, so a name may appear
// several times with different values.
struct SEffectCase {
    std::string text;                                         // the template
    std::vector<std::pair<std::string, std::string>> values;  // layer parameters
    double pixelSize = 1.0;
    float opacity = 1.0f;
    uint32_t maskMode = 0;
    uint32_t vectorMask = 0;
};

// Picks from 32 entries, among them an unknown name, an empty one and a blank. A byte of 33 gives
// index 1, "Gamma". New entries can be added freely, as the count comes from the array, but they
// shift what existing inputs select.
inline const char* PickPass(SReader& r) {
    static const char* kPasses[] = {"Gain",
                                    "Gamma",
                                    "Contrast",
                                    "ASC-Combined",
                                    "QUORAN.Primary",
                                    "QUORAN.SimplePrimary",
                                    "QUORAN.ColorSpace",
                                    "QUORAN.LUT.Adaptive",
                                    "QUORAN.LUT.1D",
                                    "QUORAN.LUT.3D",
                                    "QUORAN.LUT.1D3D",
                                    "KvColor.BasicCorrection",
                                    "KvColor.BasicCorrection3",
                                    "KvColor.LookAdjustments",
                                    "KvColor.ToneCurves",
                                    "KvColor.Wheels",
                                    "KvColor.SecondaryLayer",
                                    "SecondaryPass1",
                                    "PrimaryRGBCurves",
                                    "Wheels",
                                    "ColorCurves",
                                    "fxTechnicolor(3strip)",
                                    "fxBloomH",
                                    "fxBloomV",
                                    "ConvolveH",
                                    "ConvolveV",
                                    "SolidFill",
                                    "Linearize",
                                    "QUORAN.BadTexture",
                                    "NoSuchPass",
                                    "",
                                    " "};
    return kPasses[r.Take<uint8_t>() % (sizeof kPasses / sizeof *kPasses)];
}

// Returns text, not a number, so that the template parser also meets huge values, "nan", "inf" and
// a word that isn't numeric.
inline std::string PickNumber(SReader& r) {
    static const char* kNumbers[] = {"0", "1", "-1", "0.5", "2", "1e300", "-1e300", "nan", "inf", "0.01", "0.02", "3", "20", "1.2", "abc"};
    return kNumbers[r.Take<uint8_t>() % (sizeof kNumbers / sizeof *kNumbers)];
}

// realCube and realCurve name small LUT files the target wrote.
inline std::string PickFile(SReader& r, const std::string& realCube, const std::string& realCurve) {
    // The modulus must stay one above the highest case label, so that the default branch remains
    // reachable.
    switch (r.Take<uint8_t>() % 9) {
        case 0:
            return "";
        case 1:
            return "*";
        case 2:
            return "../../x";
        case 3:
            return "/dev/zero";
        case 4:
            return "/tmp";
        case 5:
            return realCube;
        case 6:
            return realCurve;
        case 7:
            return "provided";  // a LUT the provider holds
        default:
            return "missing.cube";
    }
}

// Nested conditions up to 40 deep, at most 64 of them in one list (bytes
// past the input's end read 0: a plain list).
inline std::string PassList(SReader& r, int depth = 0, int* budget = nullptr) {
    // Only the outermost call uses its own counter; nested calls get a pointer to it, so both
    // branches of a condition draw on the same budget.
    int own = 64;
    if (!budget) budget = &own;
    const uint8_t kind = r.Take<uint8_t>() % 5;
    // Each condition opens two more lists, so the depth limit alone would still allow exponential
    // growth. The 63rd condition lowers the budget to 1 and is accepted; the next one reaches 0
    // and falls through to a plain list.
    if (kind == 3 && depth < 40 && --*budget > 0) return "k ? " + PassList(r, depth + 1, budget) + " : " + PassList(r, depth + 1, budget);
    // The long form is limited to the top level, since a hundred passes in each branch would swell
    // the text. It ends with a separator, because the last index, 99, is odd and adds a semicolon.
    // Nested lists that draw this kind become plain ones.
    if (kind == 4 && depth == 0) {
        std::string many;
        for (int i = 0; i < 100; ++i) many += std::string(PickPass(r)) + (i % 2 ? ";" : ",");
        return many;
    }
    std::string list = PickPass(r);
    // Adds up to three more passes, so a plain list has one to four.
    for (uint8_t n = r.Take<uint8_t>() % 4; n > 0; --n) list += std::string(r.Take<uint8_t>() % 2 ? ";" : ",") + PickPass(r);
    return list;
}

// An exhausted reader yields the smallest case: the pass "Gain", a minimum pixel size of 0, no
// further tags, k = 1, pixel size 1, opacity 1 and both masks 0.
inline SEffectCase MakeEffectCase(SReader& r, const std::string& realCube, const std::string& realCurve) {
    static const char* kFunctions[] = {"HLSRange",    "LowMidHigh", "ColorCurves1", "ColorCurves2", "PrimaryRGBCurves",
                                       "ToneCurves",  "Wheels",     "Exposure",     "Exposure2",    "Exposure3",
                                       "SplitToning", "Fade",       "Contrast",     "SoftKnee",     "Bogus"};
    static const char* kNames[] = {"k",          "gain",  "gamma",  "Blur",  "ShowKey", "Sharpness", "Saturation", "Blacks",  "HDR",
                                   "InputCurve", "slope", "offset", "power", "matrixR", "gainLow",   "Exposure",   "Denoise", "Contrast"};
    const auto name = [&] { return std::string(kNames[r.Take<uint8_t>() % (sizeof kNames / sizeof *kNames)]); };
    SEffectCase c;
    // The slider k is always declared, because the conditions of PassList and the scripts below
    // refer to it.
    c.text = "<shader passes=\"" + PassList(r) + "\" MinPixelSize=" + PickNumber(r) + ">\n<slider name=k default=0>\n";
    for (uint8_t n = r.Take<uint8_t>() % 6; n > 0; --n) {
        switch (r.Take<uint8_t>() % 5) {
            case 0:
                c.text += "<slider name=" + name() + " default=" + PickNumber(r) + ">\n";
                break;
            case 1:
                c.text += "<extern name=" + name() + " default=\"" + PickNumber(r) + "," + PickNumber(r) + "," + PickNumber(r) + ",1\">\n";
                break;
            case 2: {
                // Only four texture names exist, so several tags in one template often share a
                // name while asking for different units or files.
                const std::string tex = "T" + std::to_string(r.Take<uint8_t>() % 4);
                const uint32_t unit = r.Take<uint8_t>() % 100;
                c.text += (r.Take<uint8_t>() % 2 ? "<texturelist name="
                                                 : "<texture type=" + std::string(r.Take<uint8_t>() % 2 ? "3d" : "1d") + " name=") +
                          tex + " unit=" + std::to_string(unit) + " default=\"" + PickFile(r, realCube, realCurve) + "\">\n";
                // About half of the textures also get a layer value, picked separately, so it can
                // differ from the tag's default.
                if (r.Take<uint8_t>() % 2) c.values.emplace_back(tex, PickFile(r, realCube, realCurve));
                break;
            }
            case 3: {
                const std::string lut = "L" + std::to_string(r.Take<uint8_t>() % 3);
                c.text += "<lut name=" + lut + " unit=" + std::to_string(r.Take<uint8_t>() % 9) + ">\n";
                // Refers to the table declared just above, so the lookup has a target. Red goes to
                // row 0, 1 or 2 and green always to row 0, as in "2r,0g", which gives tables of
                // more than one row.
                c.text += "<lookup lut=" + lut + " function=" + kFunctions[r.Take<uint8_t>() % (sizeof kFunctions / sizeof *kFunctions)] +
                          " swizzle=\"" + std::to_string(r.Take<uint8_t>() % 3) + "r,0g\" variables=\"" + name() + "," + name() + "\">\n";
                break;
            }
            default:
                // Source and target names are drawn separately, so a script can read variables
                // that no tag declares. The condition on k holds for the value 1 that is appended
                // below.
                c.text += "<QUORANcript>\n" + name() + " = " + name() + " * " + PickNumber(r) + ";\nif (k > 0.5) " + name() +
                          " = __PixelSize;\n" + "</QUORANcript>\n";
                break;
        }
    }
    // Some names get a component suffix, so values arrive for whole parameters as well as for a
    // single component.
    for (uint8_t n = r.Take<uint8_t>() % 8; n > 0; --n) c.values.emplace_back(name() + (r.Take<uint8_t>() % 2 ? ".X" : ""), PickNumber(r));
    // Comes last, although k can also be drawn above with another value, so the list may hold k
    // more than once.
    c.values.emplace_back("k", "1");
    const double sizes[] = {1.0, 0.0, 2.0, 1e300, -1.0, __builtin_nan("")};
    // The 6 here and for the opacity is the length of each array and has to change with it.
    c.pixelSize = sizes[r.Take<uint8_t>() % 6];
    const float opacities[] = {1.0f, 0.5f, 0.0f, -1.0f, 2.0f, __builtin_nanf("")};
    c.opacity = opacities[r.Take<uint8_t>() % 6];
    c.maskMode = r.Take<uint8_t>() % 4;
    c.vectorMask = r.Take<uint8_t>() % 4;
    return c;
}

}  // namespace vxfuzz
