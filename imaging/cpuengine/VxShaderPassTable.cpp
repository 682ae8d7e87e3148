#include "imaging/cpuengine/detail/VxShaderPassTable.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <initializer_list>
#include <string>

#include "imaging/cpuengine/detail/VxShaderLoaders.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/moxcore/MoxDebugDatabase.h"
#include "platform/strandbase/SbColorSpaceUtils.h"

VX_NAMESPACE_BEGIN

namespace {

// Register use between a loader and its kernel: uniforms from R64, loader
// constants from R32 (see VxShaderLoaders.cpp, which lists each pass's
// registers). Kernel writers: an offset or constant that no loader gives is
// built from the machine's constants R96 to R111 (0, 1, 2, 3, 4, -2, 1/6, -3,
// 2/3, 1/9, -0.5, -1, 0.5, 1/3, 0.25, 1/16), R126 (8) and R127 (1), never
// from a register the pass's loader does not write.

constexpr u16 Sw(std::initializer_list<u32> bytes) {
    u16 m = 0;
    for (u32 b : bytes) m = static_cast<u16>(m | (1u << b));
    return m;
}

constexpr SVxShaderUnitUse Rect(u8 unit) { return {unit, 4, kVxTextureRectangle}; }
// The effects' lookup textures: four channels, rows of 1024 texels.
constexpr SVxShaderUnitUse Lookup(u8 unit, u16 anyOf = 0) { return {unit, 4, kVxTexture2D, anyOf, 0, 0}; }
constexpr SVxShaderUnitUse Table1D(u8 unit, u16 allOf = 0, u16 noneOf = 0) { return {unit, 4, kVxTexture1D, 0, allOf, noneOf}; }
constexpr SVxShaderUnitUse Table3D(u8 unit, u16 allOf = 0, u16 noneOf = 0) { return {unit, 4, kVxTexture3D, 0, allOf, noneOf}; }

// A pass under its own name.
constexpr SVxShaderPass P(const char* name, VxShaderLoaderFn loader, u8 unit0Channels = 4, u8 reach = 0,
                          std::initializer_list<SVxShaderUnitUse> units = {}) {
    SVxShaderPass p{VxPassKey(name), name, loader, unit0Channels, reach, 0, {}};
    for (const SVxShaderUnitUse& u : units) p.units[p.unitCount++] = u;
    return p;
}

// A pass known by its key, under a readable label whose suffix gives the
// label that key (scripts/pass_label_suffix.py finds the suffix).
constexpr SVxShaderPass L(u32 key, const char* label, VxShaderLoaderFn loader, u8 unit0Channels = 4, u8 reach = 0,
                          std::initializer_list<SVxShaderUnitUse> units = {}) {
    SVxShaderPass p = P(label, loader, unit0Channels, reach, units);
    // A wrong suffix makes the key differ, which the check below refuses.
    if (p.key != key) p.key = 0;
    return p;
}

// Sources read on unit 0 with one channel: the Bayer mosaics.
constexpr u8 kMosaic = 1;

constexpr SVxShaderPass kUnsorted[] = {
    // Transfer functions and linearisation.
    P("AlexaLogC.RGB", VxLoadAlexaLogCRGB),
    P("AlexaLogC.RGBA", VxLoadAlexaLogCRGBA),
    P("Linearize", VxLoadLinearize),

    // Simple per-pixel corrections.
    P("ASC-Combined", VxLoadASCCombined),
    P("BleachBypass", VxLoadBleachBypass),
    P("ColorMatch", VxLoadColorMatch),
    P("ColorMatch2", VxLoadColorMatch2),
    P("ColorSpace", VxLoadColorSpace),
    P("Contrast", VxLoadContrast),
    P("FloatingWindow", VxLoadFloatingWindow),
    P("Gain", VxLoadGain),
    P("Gamma", VxLoadGamma),
    P("HDRLayer", VxLoadHDRLayer),
    P("offset", VxLoadOffset),
    P("QUORAN.BadTexture", VxLoadBadTexture),
    P("QUORAN.GainOffset", VxLoadGainOffset),
    L(0x0E8D0B34, "GreyOffset_1_L43GB", VxLoadGreyOffset),
    L(0xDCCB1720, "WeightedAlpha_22YM0T1", VxLoadWeightedAlpha),

    // Primaries and colour matches.
    P("QUORAN.AutoColorMatch", VxLoadAutoColorMatch),
    P("QUORAN.Primary", VxLoadPrimary, 4, 0, {Lookup(2, Sw({0}))}),
    P("QUORAN.SimplePrimary", VxLoadSimplePrimary),
    P("QUORAN.StereoColorMatch", VxLoadStereoColorMatch),

    // Range-weighted and HLS-qualified corrections.
    P("HLS", VxLoadHLS),
    L(0x9868AAB8, "ThreeRangeContrast_0NCZZ3_", VxLoadThreeRangeContrast),
    L(0x80D0DCE8, "ThreeRangeGain_0WJKRJF", VxLoadThreeRangeGain),
    L(0x97428AF8, "ThreeRangeOffset_1ORJIQG", VxLoadThreeRangeOffset),
    L(0x4B375C28, "ThreeRangeHLSShift_13VPGWN", VxLoadThreeRangeHLSShift),
    L(0x4EADE21E, "QualifiedContrast_2CBWVG_", VxLoadQualifiedContrast, 4, 1),
    L(0x4D7073FB, "QualifiedGain_1WAYAK1", VxLoadQualifiedGain, 4, 1),
    L(0x85BA82F9, "QualifiedOffset_4ZDMOJJ", VxLoadQualifiedOffset, 4, 1),
    L(0x6B32EC72, "QualifiedHLSShift_0BCEQQ0", VxLoadQualifiedHLSShift, 4, 1),

    // Four-range grading (the HLS key smooths 3x3).
    P("Grading", VxLoadGrading, 4, 1),
    P("Grading2", VxLoadGrading, 4, 1),
    P("Grading3", VxLoadGrading3, 4, 1),

    // LUTs and colour spaces. QUORAN.ColorSpace reads its input tables when
    // switch 4 is on (unit 6 the 1D table, or the 3D one with 5 on and 6
    // off; unit 7 the cube after the 1D shaper with 5 and 6 on) and its
    // output tables likewise on units 3 and 4 under switches 0, 2 and 3.
    P("QUORAN.ColorSpace", VxLoadQuoranColorSpace, 4, 0,
      {Table1D(6, Sw({4}), Sw({5})), Table1D(6, Sw({4, 5, 6})), Table3D(6, Sw({4, 5}), Sw({6})), Table3D(7, Sw({4, 5, 6})),
       Table1D(3, Sw({0}), Sw({2})), Table1D(3, Sw({0, 2, 3})), Table3D(3, Sw({0, 2}), Sw({3})), Table3D(4, Sw({0, 2, 3}))}),
    P("QUORAN.LUT.1D", VxLoadLUT, 4, 0, {Table1D(1)}),
    P("QUORAN.LUT.1D3D", VxLoadLUT, 4, 0, {Table1D(1), Table3D(2)}),
    P("QUORAN.LUT.3D", VxLoadLUT, 4, 0, {Table3D(1)}),

    // Colour curves: unit 2 holds the hue and luma curves, unit 3 SatSat.
    P("ColorCurves", VxLoadColorCurves, 4, 0, {Lookup(2, Sw({0, 1, 2, 3})), Lookup(3, Sw({4}))}),

    // Debayer. The red/blue HQ passes read the green pass's four channels.
    P("DeBayerNONE", VxLoadNothing, kMosaic),
    P("HQDeBayerBR", VxLoadHQDeBayerRB, 4, 1),
    P("HQDeBayerCG", VxLoadHQDeBayerCG, kMosaic, 2),
    P("HQDeBayerGC", VxLoadHQDeBayerGC, kMosaic, 2),
    P("HQDeBayerRB", VxLoadHQDeBayerRB, 4, 1),
    P("LQDeBayerBGGR", VxLoadLQDeBayer, kMosaic, 1),
    P("LQDeBayerGBRG", VxLoadLQDeBayer, kMosaic, 1),
    P("LQDeBayerGRBG", VxLoadLQDeBayer, kMosaic, 1),
    P("LQDeBayerRGGB", VxLoadLQDeBayer, kMosaic, 1),

    // Convolutions, range-limited blur, artifact removal.
    P("ArtifactRemoverPass1", VxLoadArtifactRemoverPass1),
    P("ArtifactRemoverPass2", VxLoadArtifactRemoverPass2, 4, 1, {Rect(1)}),
    P("Convolve", VxLoadConvolve, 4, 1),
    P("ConvolveH", VxLoadConvolveHV, 4, 4),
    P("ConvolveV", VxLoadConvolveHV, 4, 4),
    P("GaussianBlur(Range)", VxLoadGaussianBlurRange, 4, 4, {Rect(1)}),

    // Basic correction: the lookup serves exposure, contrast and the boost.
    P("KvColor.BasicCorrection", VxLoadBasicCorrection, 4, 0, {Lookup(2, Sw({2, 3, 4}))}),
    P("KvColor.BasicCorrection2", VxLoadBasicCorrection2, 4, 0, {Lookup(2, Sw({2, 3, 4}))}),
    P("KvColor.BasicCorrection3", VxLoadBasicCorrection3, 4, 0, {Lookup(2, Sw({2, 3, 4}))}),

    // Looks, curves and wheels.
    P("KvColor.LookAdjustments", VxLoadLookAdjustments, 4, 0, {Lookup(2, Sw({0, 1, 4}))}),
    P("KvColor.ToneCurves", VxLoadToneCurves, 4, 0, {Lookup(2, Sw({1, 2}))}),
    P("KvColor.Wheels", VxLoadKvWheels, 4, 0, {Lookup(2)}),
    P("PrimaryRGBCurves", VxLoadPrimaryRGBCurves, 4, 0, {Lookup(2)}),
    P("Wheels", VxLoadWheels, 4, 0, {Lookup(2)}),

    // Secondaries.
    P("KvColor.SecondaryKey", VxLoadSecondaryKey, 4, 2, {Lookup(2)}),
    P("KvColor.SecondaryLayer", VxLoadSecondaryLayer, 4, 0, {Lookup(3, Sw({0, 3, 4}))}),
    P("SecondaryPass1", VxLoadSecondaryPass1, 4, 1),
    P("SecondaryPass2", VxLoadSecondaryPass2, 4, 2, {Rect(1), Lookup(2)}),
    P("SecondaryPass3", VxLoadSecondaryPass3, 4, 4),
    P("SecondaryPass4", VxLoadSecondaryPass4, 4, 4, {Rect(1)}),
    L(0x89DFFDDB, "SaturationGain_0LK5PID", VxLoadBleachBypass),
    L(0xC49E118F, "ThreeRangeSaturationGain_2CGIVVG", VxLoadThreeRangeSaturationGain),
    L(0x821974D8, "HSLRangeQualifier_22HPL3Z", VxLoadHSLRangeQualifier, 4, 1),
    L(0x5C14DDF6, "ThreeRangeContrastHLSShift_0R9TJFN", VxLoadThreeRangeContrastHLSShift),

    // Stylising effects.
    P("fxCopperplate", VxLoadCopperplate, 4, 1),
    P("fxCrayonDrawing", VxLoadCrayonDrawing, 4, 1),
    P("fxDithering", VxLoadDithering),
    P("fxEmboss", VxLoadEmboss, 4, 1),
    P("fxInversion", VxLoadInversion),
    P("fxNight", VxLoadNight),
    P("fxOutline", VxLoadOutline, 4, 1),
    P("fxPaletteCut", VxLoadPaletteCut),
    P("fxSepiaTone", VxLoadSepiaTone),
    P("fxSobelOperator", VxLoadSobelOperator, 4, 1),
    P("fxTechnicolor(2strip)", VxLoadTechnicolor2Strip),
    P("fxTechnicolor(3strip)", VxLoadTechnicolor3Strip, 4, 0, {Table3D(2)}),
    P("fxTinting", VxLoadTinting),

    // Filters. The V passes of two-input effects read the image on unit 1.
    P("fxAntiAliasComposerH", VxLoadAntiAliasComposerH, 4, 1, {Rect(1)}),
    P("fxAntiAliasComposerV", VxLoadAntiAliasComposerV, 4, 1, {Rect(1)}),
    P("fxAntiAliasH", VxLoadAntiAliasH, 4, 1),
    P("fxAntiAliasV", VxLoadAntiAliasV, 4, 1),
    P("fxBloomH", VxLoadBloomH, 4, 7),
    P("fxBloomV", VxLoadBloomV, 4, 7, {Rect(1)}),
    P("fxDay2NiteH", VxLoadDay2NiteH, 4, 4),
    P("fxDay2NiteV", VxLoadDay2NiteV, 4, 4, {Rect(1)}),
    P("fxDegrainPass1", VxLoadSecondaryPass1, 4, 1),
    P("fxDegrainPass2", VxLoadDegrainPass2, 4, 2, {Rect(1)}),
    L(0x68BF4148, "fxHighlightGlowH_51L_VO9", VxLoadHighlightGlowH, 4, 4),
    L(0x92B07C2B, "fxHighlightGlowV_116BOFO", VxLoadHighlightGlowV, 4, 4, {Rect(1)}),
    P("fxKuwaharaFilter(5x5)", VxLoadKuwahara3, 4, 2),
    P("fxKuwaharaFilter(7x7)", VxLoadKuwahara4, 4, 3),
    P("fxMedianFilter(3x3)H", VxLoadMedian3H, 4, 1),
    P("fxMedianFilter(3x3)V", VxLoadMedian3V, 4, 1),
    P("fxMedianFilter(5x5)H", VxLoadMedian5H, 4, 2),
    P("fxMedianFilter(5x5)V", VxLoadMedian5V, 4, 2),
    P("fxMedianFilter(7x7)H", VxLoadMedian7H, 4, 3),
    P("fxMedianFilter(7x7)V", VxLoadMedian7V, 4, 3),
    L(0xA7DDC4A2, "BayerMosaic_0008W65", VxLoadNothing),

    // Conversions, legalisers, keyer and debayer.
    P("fxKeyer", VxLoadKeyer),
    P("fxLegalizeNTSC", VxLoadLegalizeNTSC),
    P("fxLegalizePAL", VxLoadLegalizePAL),
    P("RAWGain", VxLoadRAWGain, kMosaic),
    P("Rec709toPQ", VxLoadRec709toPQ),
    P("SolidFill", VxLoadSolidFill),
    P("SQDeBayerBGGR", VxLoadSQDeBayer, kMosaic, 2),
    P("SQDeBayerGBRG", VxLoadSQDeBayer, kMosaic, 2),
    P("SQDeBayerGRBG", VxLoadSQDeBayer, kMosaic, 2),
    P("SQDeBayerRGGB", VxLoadSQDeBayer, kMosaic, 2),
    L(0x830B5D7C, "LAlphaBeta_1I_350L", VxLoadLAlphaBeta),
    L(0x8A75367F, "Copy_1DNPU_E", VxLoadNothing),
};

constexpr u32 kPassCount = 118;
static_assert(std::size(kUnsorted) == kPassCount);

constexpr std::array<SVxShaderPass, kPassCount> Sorted() {
    std::array<SVxShaderPass, kPassCount> a{};
    std::copy(std::begin(kUnsorted), std::end(kUnsorted), a.begin());
    std::sort(a.begin(), a.end(), [](const SVxShaderPass& x, const SVxShaderPass& y) { return x.key < y.key; });
    return a;
}

constexpr std::array<SVxShaderPass, kPassCount> kPasses = Sorted();

constexpr bool KeysValid() {
    for (u32 i = 0; i < kPassCount; ++i) {
        if (kPasses[i].key == 0 || kPasses[i].key == 0xFFFFFFFFu) return false;
        if (i > 0 && kPasses[i - 1].key == kPasses[i].key) return false;
    }
    return true;
}
static_assert(KeysValid(), "pass keys must be distinct, and every label must carry its pass key");

constexpr u32 kLinearizeKey = VxPassKey("Linearize");
constexpr SVxShaderPass kLinearizeToACEScct = P(kVxLinearizeToACEScctName, VxLoadNothing);
constexpr SVxShaderPass kLinearizeToLinear = P(kVxLinearizeToLinearName, VxLoadNothing);

constexpr const char* kACESEntry = "TintoraGradingInACESForCPU";

bool FlagText(const std::string& text) {
    if (text == "1") return true;
    if (text.size() != 4) return false;
    const char* t = "true";
    for (size_t i = 0; i < 4; ++i)
        if ((text[i] | 0x20) != t[i]) return false;
    return true;
}

}  // namespace

// The debug entry, read again only when the database's change count moves.
// Two lookups racing on a change at most both read it.
bool VxGradingInACESForCPU() {
    static std::atomic<i64> s_seen{-1};
    static std::atomic<bool> s_flag{false};
    const moxcore::debug::DebugDatabase& db = moxcore::debug::DebugDatabase::Instance();
    const i64 count = db.GetChangeCount();
    if (s_seen.load(std::memory_order_acquire) != count) {
        const bool flag = db.HasEntry(kACESEntry) && FlagText(db.GetEntry(kACESEntry, "false"));
        s_flag.store(flag, std::memory_order_relaxed);
        s_seen.exchange(count, std::memory_order_acq_rel);
    }
    return s_flag.load(std::memory_order_relaxed);
}

const SVxShaderPass* VxShaderPasses(u32* count) {
    if (count) *count = kPassCount;
    return kPasses.data();
}

const SVxShaderPass* VxFindShaderPass(u32 key, const CVxScriptParser* interp) {
    auto it = std::lower_bound(kPasses.begin(), kPasses.end(), key, [](const SVxShaderPass& p, u32 k) { return p.key < k; });
    if (it == kPasses.end() || it->key != key) return nullptr;
    if (key != kLinearizeKey) return &*it;
    if (!SB::ColorSpaceUtils::IsNewColorManagementEnabled() || !VxGradingInACESForCPU()) return &*it;
    const f32 gamma = interp ? static_cast<f32>(interp->GetVariableValue("Gamma.x", 0.0)) : 0.0f;
    return gamma > 1.0f ? &kLinearizeToLinear : &kLinearizeToACEScct;
}

VX_NAMESPACE_END
