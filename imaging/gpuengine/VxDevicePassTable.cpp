/*
 * Describes the device kernels of the imaging passes in one constexpr table, checked at compile
 * time for distinct keys and matching module names. On first use Prepared builds a second table in
 * the same index order, with entry names, split uniform lists and a kernel cache per entry.
 * FindDevicePass goes from a name key through the sorted kByKey to a prepared pass, whose
 * KernelCacheTable then loads the kernel for a device and keeps it while the context stays the
 * same. The final blend, fade and delinearize kernels sit in the prepared table but outside the
 * row list.
 */
#include "imaging/gpuengine/detail/VxDevicePassTable.h"

#include <algorithm>
#include <array>

#include "imaging/foundation/VxExport.h"
#include "imaging/gpuengine/detail/VxDeviceParams.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"

VX_NAMESPACE_BEGIN

namespace Tintora {
namespace {

using K = PassRecordKind;
using T = PassTexture;
using Fam = PassFamily;

// The key is computed from the name here, so the two cannot drift apart. The last four values are
// the CPU side: key 0, no switch map, a count of 0 and exact true, which Twin replaces for rows
// that need others. Rows without a colour-space-aware kernel leave csUniforms, csKind and trace at
// their defaults.
constexpr SDevicePassRow Row(const char* name, const char* module, Fam family, const char* uniforms, K kind, T extra = T::None,
                             T second = T::None, const char* csUniforms = "", K csKind = K::None, const char* trace = nullptr) {
    return SDevicePassRow{name,       NameKey(name), module, family, uniforms, kind, extra, second,
                          csUniforms, csKind,        trace,  0u,     nullptr,  0u,   true};
}

// The CPU twins' switch maps (the switch column): value = device flag bit |
// CPU switch byte << 8. Switch byte 0xFE: the bit runs "Linearize" with
// GammaPre over the source first; 0xFD: with GammaPost over the result.
// Flag bit 0xFF: a CPU stage no device bit decides, which always runs.
constexpr u32 Sw(u32 bit, u32 sw) { return bit | (sw << 8); }
// These lie outside the ordinary numbers, which run from 0 to 9 in the maps below, so one packed
// word can carry either kind. In kBasicSw bLinearize packs to Sw(7, 0xFE) = 0xFE07, device bit 7
// with the GammaPre marker; BlacksWhites packs to Sw(0xFF, 7) = 0x07FF, no device bit and CPU
// switch 7.
constexpr u32 kGammaPreSwitch = 0xFE, kGammaPostSwitch = 0xFD, kAlwaysBit = 0xFF;
// Shared by both colour-match rows, which have the same uniforms and argument record.
constexpr SPassSwitch kColorMatchSw[] = {{"range", Sw(0, 0)}};
// Device bit and CPU switch carry the same number in each entry here, so the two bytes are equal:
// postSatHigh packs to 0x0909.
constexpr SPassSwitch kPrimarySw[] = {{"range", Sw(0, 0)},         {"gammaLow", Sw(1, 1)},   {"gammaMid", Sw(2, 2)},
                                      {"gammaHigh", Sw(3, 3)},     {"lowSingle", Sw(4, 4)},  {"gammaSingle", Sw(5, 5)},
                                      {"postSatSingle", Sw(6, 6)}, {"postSatLow", Sw(7, 7)}, {"postSatMid", Sw(8, 8)},
                                      {"postSatHigh", Sw(9, 9)}};
constexpr SPassSwitch kSimplePrimarySw[] = {{"gamma", Sw(0, 0)}, {"presaturation", Sw(1, 1)}, {"postsaturation", Sw(2, 2)}};
// Bit 7 is bLinearize on the device and Blacks/Whites on the CPU.
constexpr SPassSwitch kBasicSw[] = {{"bHDR", Sw(0, 0)},          {"bTempTint", Sw(1, 1)},        {"bExposure", Sw(2, 2)},
                                    {"bTone", Sw(3, 3)},         {"bSaturationPlus", Sw(4, 4)},  {"bSaturationMinus", Sw(5, 5)},
                                    {"bSpecular", Sw(6, 6)},     {"BlacksWhites", Sw(kAlwaysBit, 7)},
                                    {"bLinearize", Sw(7, kGammaPreSwitch)}, {"bDelinearize", Sw(8, kGammaPostSwitch)}};
// Bit 10 (bExposureUsesHDR) has no CPU stage.
constexpr SPassSwitch kBasic3Sw[] = {{"bHDR", Sw(0, 0)},          {"bTempTint", Sw(1, 1)},       {"bExposure", Sw(2, 2)},
                                     {"bTone", Sw(3, 3)},         {"bSaturationPlus", Sw(4, 4)}, {"bSaturationMinus", Sw(5, 5)},
                                     {"bSpecular", Sw(6, 6)},     {"bBlacksWhites", Sw(7, 7)},
                                     {"bLinearize", Sw(8, kGammaPreSwitch)}, {"bDelinearize", Sw(9, kGammaPostSwitch)}};
// The gamma bits come after the pass's own stages and so differ between passes: 6 and 7 here, 7
// and 8 in kBasicSw, 8 and 9 in kBasic3Sw. A map reused for another pass would test the wrong
// bits.
constexpr SPassSwitch kLookSw[] = {{"bSplitToning", Sw(0, 0)},  {"bFade", Sw(1, 1)},           {"bVibrancePlus", Sw(2, 2)},
                                   {"bVibranceMinus", Sw(3, 3)}, {"bSaturationPlus", Sw(4, 4)}, {"bSaturationMinus", Sw(5, 5)},
                                   {"bLinearize", Sw(6, kGammaPreSwitch)}, {"bDelinearize", Sw(7, kGammaPostSwitch)}};
// The ToneCurves, Wheels and SecondaryLayer rows of the KvColor group list no GammaPre or
// GammaPost uniform, and their maps accordingly hold no gamma entries.
constexpr SPassSwitch kToneSw[] = {{"bHDR", Sw(0, 0)}, {"lumaCurve", Sw(1, 1)}, {"rgbCurves", Sw(2, 2)}};
// Belongs to the KvColor.Wheels row; the row named plain Wheels has no map.
constexpr SPassSwitch kHDRSw[] = {{"bHDR", Sw(0, 0)}};
constexpr SPassSwitch kSecondaryLayerSw[] = {{"wheels", Sw(0, 0)},   {"bHDR", Sw(1, 1)},           {"tempTint", Sw(2, 2)},
                                             {"contrast", Sw(3, 3)}, {"saturationPlus", Sw(4, 4)}, {"saturationMinus", Sw(5, 5)}};
constexpr SPassSwitch kCurvesSw[] = {{"hueSat", Sw(0, 0)}, {"hueHue", Sw(1, 1)}, {"hueLum", Sw(2, 2)}, {"lumSat", Sw(3, 3)}, {"satSat", Sw(4, 4)}};
// "Convolve" applies both gammas, "ConvolveH" only GammaPre, "ConvolveV" only GammaPost.
constexpr SPassSwitch kConvolveSw[] = {{"bLinearize", Sw(0, kGammaPreSwitch)}, {"bDelinearize", Sw(1, kGammaPostSwitch)}};
constexpr SPassSwitch kConvolveHSw[] = {{"bLinearize", Sw(0, kGammaPreSwitch)}};
// The single entry tests bit 1, not bit 0: ConvolveH and ConvolveV keep the bit numbers of
// Convolve, so a flag bit means the same in all three.
constexpr SPassSwitch kConvolveVSw[] = {{"bDelinearize", Sw(1, kGammaPostSwitch)}};

// Attaches a switch map to a finished row. N is deduced from the array, so the stored count cannot
// disagree with the map, and the row's own CPU key and exact mark are passed back unchanged. The
// maps are arrays at namespace scope, so they live as long as the rows that refer to them.
template <std::size_t N>
constexpr SDevicePassRow Switched(const SDevicePassRow& r, const SPassSwitch (&sw)[N]) {
    return r.Twin(r.cpuKey, sw, u32(N), r.exact);
}

// clang-format off
constexpr std::array<SDevicePassRow, kDevicePassCount> kRows = {{
    // Grading, LUT and convolution passes.
    Switched(Row("QUORAN.StereoColorMatch", "QUORANStereoColorMatch", Fam::Texture, "gainLow,gainMid,gainHigh,offsetLow,offsetMid,offsetHigh", K::TextureFlagsArgs), kColorMatchSw),
    Switched(Row("QUORAN.AutoColorMatch", "QUORANAutoColorMatch", Fam::Texture, "gainLow,gainMid,gainHigh,offsetLow,offsetMid,offsetHigh", K::TextureFlagsArgs), kColorMatchSw),
    Switched(Row("QUORAN.Primary", "QUORANPrimary", Fam::Texture,
        "luminance,saturationLMH,gainLow,gainMid,gainHigh,offsetLow,offsetMid,offsetHigh,gammaLow,gammaMid,gammaHigh,postSaturationLMH",
        K::ExtraTextureFlagsArgs, T::Extra1), kPrimarySw),
    Switched(Row("QUORAN.SimplePrimary", "QUORANSimplePrimary", Fam::Texture, "pregain,preoffset,postgain,postoffset,luminance,presaturation,postsaturation,gamma",
        K::TextureFlagsArgs), kSimplePrimarySw),
    Row("QUORAN.GainOffset", "QUORANGainOffset", Fam::Texture, "gain,offset", K::TextureArgs),
    Switched(Row("KvColor.BasicCorrection2", "KvColorBasicCorrection2", Fam::Texture, "tempTint,Saturation,lumaCoeff,ExposureMax,prePostScale,HDRExp,Specular",
        K::ExtraTextureFlagsArgs, T::Extra1), kBasicSw),
    Row("SecondaryPass1", "SecondaryPass1", Fam::Texture, "maxDiff3", K::TextureArgs),
    Row("SecondaryPass2", "SecondaryPass2", Fam::Texture, "invert,maxDiff5,strength", K::TwoTextureArgs, T::InputFrame, T::Extra1),
    Row("SecondaryPass3", "SecondaryPass3", Fam::Texture, "weights,invSum", K::TextureArgs),
    Row("SecondaryPass4", "SecondaryPass4", Fam::Texture, "offset,gamma,gain,weights,invSum,outsideA,outsideB,luminance,saturation,postSaturation",
        K::ExtraTextureArgs, T::InputFrame),
    Row("COMPOP_LUT1D", "COMPOP_LUT1D", Fam::Texture, "__scale1,__offset1", K::ExtraTextureArgs, T::Extra1).Twin(NameKey("QUORAN.LUT.1D"), nullptr, 0, true),
    Row("COMPOP_LUT3D", "COMPOP_LUT3D", Fam::Texture, "__scale1,__offset1", K::ExtraTextureArgs, T::Extra1).Twin(NameKey("QUORAN.LUT.3D"), nullptr, 0, true),
    Row("COMPOP_LUT3D_TetrahedralInterpolation", "COMPOP_LUT3D_TetrahedralInterpolation", Fam::Texture, "__scale1,__offset1,__textureSize",
        K::ExtraTextureArgs, T::Extra1).Twin(0, nullptr, 0, false),
    Row("COMPOP_LUT1D3D", "COMPOP_LUT1D3D", Fam::Texture, "__scale1,__offset1", K::TwoTextureArgs, T::Extra1, T::Extra2).Twin(NameKey("QUORAN.LUT.1D3D"), nullptr, 0, true),
    Row("COMPOP_LUT1D3D_TetrahedralInterpolation", "COMPOP_LUT1D3D_TetrahedralInterpolation", Fam::Texture, "__scale1,__offset1,__textureSize",
        K::TwoTextureArgs, T::Extra1, T::Extra2).Twin(0, nullptr, 0, false),
    Row("ASC-Combined", "ASCCombined", Fam::Texture, "slope,offset,power,saturation", K::TextureArgs),
    Row("BleachBypass", "BleachBypass", Fam::Texture, "saturation,gain,luminance", K::TextureArgs),
    Row("ColorMatch", "ColorMatch", Fam::Texture, "black,inScale,refBlack,outScale,exponent", K::TextureArgs),
    Row("ColorMatch2", "ColorMatch2", Fam::Texture, "black,scale,refBlack,exponent", K::TextureArgs),
    Row("ColorSpace", "ColorSpace", Fam::Texture, "RCoeffs,GCoeffs,BCoeffs", K::TextureArgs),
    Switched(Row("Convolve", "Convolve", Fam::Convolution, "center,side,corner,invSum,GammaPre,GammaPost", K::TextureFlagsArgs, T::None, T::None,
        "center,side,corner,invSum", K::ColorTextureFlagsArgs, "Convolve kernel invoked"), kConvolveSw),
    Switched(Row("ConvolveH", "ConvolveH", Fam::Convolution, "w1,w2,w3,w4,invSum,GammaPre,GammaPost", K::TextureFlagsArgs, T::None, T::None,
        "w1,w2,w3,w4,invSum", K::ColorTextureFlagsArgs, "ConvolveH kernel invoked"), kConvolveHSw),
    Switched(Row("ConvolveV", "ConvolveV", Fam::Convolution, "w1,w2,w3,w4,invSum,GammaPre,GammaPost", K::TextureFlagsArgs, T::None, T::None,
        "w1,w2,w3,w4,invSum", K::ColorTextureFlagsArgs, "ConvolveV kernel invoked"), kConvolveVSw),

    // Colour-space-aware passes with device images.
    Switched(Row("KvColor.BasicCorrection", "KvColorBasicCorrection", Fam::ColorImage,
        "tempTint,Saturation,lumaCoeff,ExposureMin,ExposureMax,prePostScale,HDRExp,Specular,GammaPre,GammaPost", K::ImageArgs, T::Extra1, T::None,
        "tempTint,Saturation,lumaCoeff,ExposureMin,ExposureMax,prePostScale,HDRExp,Specular", K::ColorImageArgs, "BasicCorrection kernel invoked"), kBasicSw),
    Switched(Row("KvColor.BasicCorrection3", "KvColorBasicCorrection3", Fam::ColorImage,
        "tempTint,Saturation,lumaCoeff,ExposureMax,prePostScale,HDRExp,Specular,Slope,Blacks,Whites,GammaPre,GammaPost", K::ImageArgs, T::Extra1, T::None,
        "tempTint,Saturation,lumaCoeff,ExposureMax,prePostScale,HDRExp,Specular,Slope,Blacks,Whites,oneInLinearSpace,zeroInLinearSpace", K::ColorImageArgs,
        "BasicCorrection3 kernel invoked"), kBasic3Sw),
    Switched(Row("KvColor.LookAdjustments", "KvColorLookAdjustments", Fam::ColorImage, "Vibrance,Saturation,lumaCoeff,GammaPre,GammaPost", K::ImageArgs, T::Extra1,
        T::None, "Vibrance,Saturation,lumaCoeff", K::ColorImageArgs, "LookAdjustments kernel invoked"), kLookSw),
    Switched(Row("KvColor.SecondaryLayer", "KvColorSecondaryLayer", Fam::ColorImage,
        "WheelsMinGain,WheelsMinOffset,WheelsMaxGain,WheelsMaxOffset,prePostScale,Specular,specOffset,tempTint,contrastMinMax,Saturation,lumaCoeff",
        K::ImageArgs, T::Extra1, T::None,
        "WheelsMinGain,WheelsMinOffset,WheelsMaxGain,WheelsMaxOffset,prePostScale,Specular,specOffset,tempTint,contrastMinMax,Saturation,lumaCoeff,"
        "oneInLinearSpace,zeroInLinearSpace",
        K::ColorImageArgs, "SecondaryLayer kernel invoked"), kSecondaryLayerSw),
    Switched(Row("KvColor.ToneCurves", "KvColorToneCurves", Fam::ToneCurves, "", K::ToneCurvesArgs, T::Extra1, T::None, "zeroInLinearSpace,oneInLinearSpace",
        K::ColorImageArgs, "Tone Curves kernel invoked"), kToneSw),
    Switched(Row("KvColor.Wheels", "KvColorWheels", Fam::ColorImage, "WheelsMinGain,WheelsMinOffset,WheelsMaxGain,WheelsMaxOffset,prePostScale,Specular,specOffset",
        K::ImageArgs, T::Extra1, T::None,
        "WheelsMinGain,WheelsMinOffset,WheelsMaxGain,WheelsMaxOffset,prePostScale,Specular,specOffset,oneInLinearSpace,zeroInLinearSpace", K::ColorImageArgs,
        "Wheels kernel invoked"), kHDRSw),
    Switched(Row("ColorCurves", "ColorCurves", Fam::ColorCurves, "luminance,rangeScaleOffset", K::CurvesArgs, T::Extra1, T::Extra2, "lumaCoeff,rangeScaleOffset",
        K::ColorCurvesArgs, "ColorCurves kernel invoked"), kCurvesSw),
    Row("Linearize", "Linearize", Fam::Linearize, "", K::GammaImageArgs, T::None, T::None, "", K::ColorConvertImageArgs, " kernel invoked"),

    // Effect passes.
    Row("Gain", "Gain", Fam::Texture, "gain", K::TextureArgs),
    Row("GaussianBlur(Range)", "GaussianBlurRange", Fam::Texture,
        "w1,w2,w3,w4,invSum,middleHLS,toleranceHLS,oneOverToleranceHLS,center,side,corner,invSumRange", K::ExtraTextureArgs, T::InputFrame),
    Row("fxDithering", "fxDithering", Fam::Texture, "numOfColors,invNumOfColors", K::TextureArgs),
    Row("fxPaletteCut", "fxPaletteCut", Fam::Texture, "numOfColors,invNumOfColors", K::TextureArgs),
    Row("fxInversion", "fxInversion", Fam::Texture, "inverse", K::TextureArgs),
    Row("fxKuwaharaFilter(5x5)", "fxKuwaharaFilter5x5", Fam::Texture, "", K::TextureArgs),
    Row("fxKuwaharaFilter(7x7)", "fxKuwaharaFilter7x7", Fam::Texture, "", K::TextureArgs),
    Row("fxLegalizeNTSC", "fxLegalizeNTSC", Fam::Texture, "clampScale", K::TextureArgs),
    Row("fxLegalizePAL", "fxLegalizePAL", Fam::Texture, "clampScale", K::TextureArgs),
    Row("fxNight", "fxNight", Fam::Texture, "colorTone", K::TextureArgs),
    Row("fxDay2NiteH", "fxDay2NiteH", Fam::Texture, "w1,w2,w3,w4,invSum,bleachBypass", K::TextureArgs),
    Row("fxDay2NiteV", "fxDay2NiteV", Fam::Texture, "w1,w2,w3,w4,invSum,colorTone,desat", K::ExtraTextureArgs, T::InputFrame),
    Row("fxSepiaTone", "fxSepiaTone", Fam::Texture, "IQMask", K::TextureArgs),
    Row("fxSobelOperator", "fxSobelOperator", Fam::Texture, "", K::TextureArgs),
    Row("fxCrayonDrawing", "fxCrayonDrawing", Fam::Texture, "desatCoeffs", K::TextureArgs),
    Row("fxOutline", "fxOutline", Fam::Texture, "lineWidth", K::TextureArgs),
    Row("fxEmboss", "fxEmboss", Fam::Texture, "embossLevel", K::TextureArgs),
    Row("fxCopperplate", "fxCopperplate", Fam::Texture, "exponent,ambient,diffuse,specular,embossLevel", K::TextureArgs),
    Row("fxTechnicolor(2strip)", "fxTechnicolor2strip", Fam::Texture, "", K::TextureArgs),
    Row("fxTechnicolor(3strip)", "fxTechnicolor3strip", Fam::Texture, "", K::ExtraTextureArgs, T::Extra1),
    Row("fxTinting", "fxTinting", Fam::Texture, "color,invColor,cmp0,cmp1,cmp2,cmp3,cmp4", K::TextureArgs),
    Row("fxDegrainPass1", "fxDegrainPass1", Fam::Texture, "maxDiff3", K::TextureArgs),
    Row("fxDegrainPass2", "fxDegrainPass2", Fam::Texture, "maxDiff5,strength", K::ExtraTextureArgs, T::InputFrame),
    Row("fxAntiAliasH", "fxAntiAliasH", Fam::Texture, "", K::TextureArgs),
    Row("fxAntiAliasComposerH", "fxAntiAliasComposerH", Fam::Texture, "w1,invSum", K::ExtraTextureArgs, T::InputFrame),
    Row("fxAntiAliasV", "fxAntiAliasV", Fam::Texture, "", K::TextureArgs),
    Row("fxAntiAliasComposerV", "fxAntiAliasComposerV", Fam::Texture, "w1,invSum", K::ExtraTextureArgs, T::InputFrame),
    Row("fxBloomH", "fxBloomH", Fam::Texture, "w1,w2,w3,w4,w5,w6,w7,invSum,threshold", K::TextureArgs),
    Row("fxBloomV", "fxBloomV", Fam::Texture, "w1,w2,w3,w4,w5,w6,w7,invSum,negThreshold,intensity,blend", K::ExtraTextureArgs, T::InputFrame),
    Row("fxMedianFilter(3x3)H", "fxMedianFilter3x3H", Fam::Texture, "", K::TextureArgs),
    Row("fxMedianFilter(3x3)V", "fxMedianFilter3x3V", Fam::Texture, "", K::TextureArgs),
    Row("fxMedianFilter(5x5)H", "fxMedianFilter5x5H", Fam::Texture, "", K::TextureArgs),
    Row("fxMedianFilter(5x5)V", "fxMedianFilter5x5V", Fam::Texture, "", K::TextureArgs),
    Row("fxMedianFilter(7x7)H", "fxMedianFilter7x7H", Fam::Texture, "", K::TextureArgs),
    Row("fxMedianFilter(7x7)V", "fxMedianFilter7x7V", Fam::Texture, "", K::TextureArgs),
    Row("fxKeyer", "fxKeyer", Fam::Texture, "screenColor,scaleToOne,remap,showRange", K::TextureArgs),
    Row("HDRLayer", "HDRLayer", Fam::Texture, "newAlpha,gain", K::TextureArgs),
    Row("PrimaryRGBCurves", "PrimaryRGBCurves", Fam::Texture, "luminance", K::ExtraTextureArgs, T::Extra1),
    Row("Wheels", "Wheels", Fam::Texture, "", K::ExtraTextureArgs, T::Extra1),
    Row("Rec709toPQ", "Rec709toPQ", Fam::Texture, "", K::TextureArgs),
    Row("SolidFill", "SolidFill", Fam::Texture, "FillColor", K::TextureArgs),
    Row("QUORAN.BadTexture", "QUORANBadTexture", Fam::Texture, "", K::TextureArgs),
}};
// clang-format on

// (key, row index) sorted by key, for the look-up by binary search.
constexpr auto kByKey = [] {
    std::array<std::pair<u32, u32>, kDevicePassCount> a{};
    // The row index travels with the key, so a hit in the sorted array leads back to the row and
    // to the prepared pass of the same index.
    for (u32 i = 0; i < kDevicePassCount; ++i) a[i] = {kRows[i].key, i};
    // Pairs compare by key first and by index second, which also puts equal keys next to each
    // other.
    std::sort(a.begin(), a.end());
    return a;
}();

// Comparing neighbours is enough because kByKey is sorted. The loop starts at 1 so that i - 1 is
// valid.
constexpr bool KeysDistinct() {
    for (u32 i = 1; i < kDevicePassCount; ++i)
        if (kByKey[i - 1].first == kByKey[i].first) return false;
    return true;
}
// With a shared key FindDevicePass would return the row of the lower index and the other pass
// could not be reached, so the build stops instead.
static_assert(KeysDistinct(), "two pass names share a name key");
// Pins NameKey to fixed results for five names. A change to the hash that alters one of them fails
// here rather than in look-ups by key.
static_assert(NameKey("Linearize") == 0x611d5721u && NameKey("ColorCurves") == 0xc754a340u && NameKey("SecondaryPass1") == 0x1b39aaf2u &&
              NameKey("ASC-Combined") == 0x2c80fbccu && NameKey("GaussianBlur(Range)") == 0xdd35dec0u);

// Walks each name beside its module, skipping the four dropped characters: "ASC-Combined" must
// pair with "ASCCombined". Underscores count as ordinary characters, so "COMPOP_LUT1D" stays as it
// is.
constexpr bool ModulesMatchNames() {
    for (const SDevicePassRow& r : kRows) {
        std::string_view n(r.name), m(r.module);
        std::size_t j = 0;
        for (char c : n) {
            if (c == '-' || c == '.' || c == '(' || c == ')') continue;
            // The length test comes first, so a module shorter than its name fails here and is not
            // read past its end.
            if (j >= m.size() || m[j] != c) return false;
            ++j;
        }
        // Catches a module that goes on after the name has ended.
        if (j != m.size()) return false;
    }
    return true;
}
// PassModuleName drops the same four characters at run time, so a change to that set has to be
// made in both places.
static_assert(ModulesMatchNames(), "a module is not its pass name without - . ( )");

// Kept by hand: these are the eight rows of the ColorImage, ToneCurves, ColorCurves and Linearize
// families. A new row of such a family is not recognised by IsImageArgPass until its key is added
// here. The convolution rows stay out although they have colour-space-aware kernels, since their
// plain kernels take texture records.
constexpr u32 kImageArgKeys[] = {NameKey("Linearize"),
                                 NameKey("KvColor.ToneCurves"),
                                 NameKey("KvColor.BasicCorrection"),
                                 NameKey("KvColor.BasicCorrection3"),
                                 NameKey("KvColor.LookAdjustments"),
                                 NameKey("KvColor.Wheels"),
                                 NameKey("ColorCurves"),
                                 NameKey("KvColor.SecondaryLayer")};

// Splits a comma-separated list into names and four components per name. "gain,offset" gives the
// names gain and offset and the components gain.x to gain.w, then offset.x to offset.w, so
// component c of uniform k is at 4 * k + c. An empty list gives two empty vectors.
SPassUniforms ParseUniforms(std::string_view list) {
    SPassUniforms u;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string name(list.substr(0, comma));
        // The last name has no comma after it; the rest then becomes empty, which ends the loop.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (name.empty()) continue;
        // The components must be built before the next line, which moves the name away and leaves
        // it unspecified.
        for (const char* c : {".x", ".y", ".z", ".w"}) u.components.push_back(name + c);
        u.names.push_back(std::move(name));
    }
    return u;
}

// Holds the run-time side of the table. The passes and final kernels point into the cache arrays
// of this same object, so a copied or moved table would still refer to the caches of the old one.
struct SPreparedTable {
    std::array<SDevicePass, kDevicePassCount> passes;
    // One per kernel entry; they never move.
    std::array<KernelCacheTable, kDevicePassCount> caches;
    // Indexed like the rows; slots of rows without a colour-space-aware kernel are not pointed to
    // by any pass.
    std::array<KernelCacheTable, kDevicePassCount> csCaches;
    KernelCacheTable finalCaches[9];
    KernelCacheTable delinearizeCache;
    std::array<SFinalKernel, 9> finals;
    SFinalKernel delinearize;

    SPreparedTable() {
        for (u32 i = 0; i < kDevicePassCount; ++i) {
            SDevicePass& p = passes[i];
            p.row = &kRows[i];
            // Entry names follow from the module: "ConvolveH" gives ShaderKernel_ConvolveH, and
            // its colour-space-aware kernel adds _CSAware to that. Each pass owns the strings,
            // which lets DevicePassKernelEntries hand out pointers to their characters.
            p.entry = std::string("ShaderKernel_") + kRows[i].module;
            p.uniforms = ParseUniforms(kRows[i].uniforms);
            p.cache = &caches[i];
            // The plain and the colour-space-aware kernel of a row need separate caches, because a
            // cache slot is chosen by device alone and holds one kernel.
            if (kRows[i].csKind != PassRecordKind::None) {
                p.csEntry = p.entry + "_CSAware";
                p.csUniforms = ParseUniforms(kRows[i].csUniforms);
                p.csCache = &csCaches[i];
            }
        }
        // The order matters: the index in this list becomes the index in FinalPassKernels, and the
        // loop below tells the argument records apart by it.
        const char* blends[8] = {
            "Mask_Blend_Normal_ANormal",     "Mask_Blend_Normal_AInverted", "Mask_Blend_Normal", "Mask_Blend_Inverted_ANormal",
            "Mask_Blend_Inverted_AInverted", "Mask_Blend_Inverted",         "Blend_Normal",      "Blend_Inverted"};
        // The first six names are the masked blends and take MaskBlendArgs; the last two take
        // BlendArgs. All eight come from the module ShadingMask, and their entry names carry no
        // ShaderKernel_ prefix.
        for (u32 i = 0; i < 8; ++i) finals[i] = {"ShadingMask", blends[i], i < 6 ? K::MaskBlendArgs : K::BlendArgs, &finalCaches[i]};
        // The fade follows the eight blends at index 8, with a module of its own and the record of
        // a pass with one extra texture.
        finals[8] = {"COMPOP_FADE", "ShaderKernel_COMPOP_FADE", K::ExtraTextureArgs, &finalCaches[8]};
        // Kept apart from finals because it is a colour-space-aware kernel; its record is the one
        // the Linearize row uses for its aware kernel.
        delinearize = {"Delinearize", "ShaderKernel_Delinearize_CSAware", K::ColorConvertImageArgs, &delinearizeCache};
    }
};

// A function-local static is built on the first call, once even when several threads arrive
// together. References and pointers into it stay valid until static destruction.
SPreparedTable& Prepared() {
    static SPreparedTable table;
    return table;
}

}  // namespace

// Returns the kernel of this cache for the device, loading it when the slot was last used with
// another context ID. A slot remembers one context, so two contexts taking turns on the same API
// and index reload at each change. One cache must be used with one module and entry, since neither
// is part of the look-up.
KG::KernelHandle KernelCacheTable::Get(const KG::DeviceRef& device, const char* module, const char* entry) {
    if (!device) return nullptr;
    const i32 api = device->GetAPI();
    const u32 index = device->GetIndex();
    // Null for devices outside the slot range; without this test the array access below could go
    // out of bounds.
    if (DeviceSlot(api, index) == kNoDeviceSlot) return nullptr;
    const u64 context = device->GetContextID();
    // Held during the load as well, so threads asking for the same kernel wait for the first one
    // and then find the finished entry. Loads for other devices through this cache wait too.
    std::lock_guard<std::mutex> lk(m_Mutex);
    SEntry& e = m_Entries[api][index];
    const u64 seen = e.contextID;
    // The new id goes in first, so a failed load is kept for this context.
    e.contextID = context;
    // A null kernel from a failed load is returned on later calls without another attempt, until
    // the context ID changes.
    if (seen != context) e.kernel = KG::LoadKernel(device, module, entry);
    return e.kernel;
}

// Looks at a slot without loading or changing anything. It returns a copy taken under the lock, so
// the caller's entry is not affected by a later Get; an API or index out of range gives a default
// entry.
KernelCacheTable::SEntry KernelCacheTable::Peek(i32 api, u32 index) const {
    if (DeviceSlot(api, index) == kNoDeviceSlot) return {};
    std::lock_guard<std::mutex> lk(m_Mutex);
    return m_Entries[api][index];
}

// Ties each record kind to the C++ argument struct of the same name, whose signature is worked out
// by KernelSignatureOf. A new kind needs a case here as well as a string in PassRecordKindName.
KG::KernelSignature PassKernelSignature(PassRecordKind kind) {
    switch (kind) {
        case K::None:
            break;
        case K::TextureArgs:
            return KernelSignatureOf<TextureArgs>();
        case K::TextureFlagsArgs:
            return KernelSignatureOf<TextureFlagsArgs>();
        case K::ColorTextureFlagsArgs:
            return KernelSignatureOf<ColorTextureFlagsArgs>();
        case K::ExtraTextureArgs:
            return KernelSignatureOf<ExtraTextureArgs>();
        case K::ExtraTextureFlagsArgs:
            return KernelSignatureOf<ExtraTextureFlagsArgs>();
        case K::TwoTextureArgs:
            return KernelSignatureOf<TwoTextureArgs>();
        case K::ImageArgs:
            return KernelSignatureOf<ImageArgs>();
        case K::ColorImageArgs:
            return KernelSignatureOf<ColorImageArgs>();
        case K::ToneCurvesArgs:
            return KernelSignatureOf<ToneCurvesArgs>();
        case K::CurvesArgs:
            return KernelSignatureOf<CurvesArgs>();
        case K::ColorCurvesArgs:
            return KernelSignatureOf<ColorCurvesArgs>();
        case K::GammaImageArgs:
            return KernelSignatureOf<GammaImageArgs>();
        case K::ColorConvertImageArgs:
            return KernelSignatureOf<ColorConvertImageArgs>();
        case K::BlendArgs:
            return KernelSignatureOf<BlendArgs>();
        case K::MaskBlendArgs:
            return KernelSignatureOf<MaskBlendArgs>();
    }
    // Reached for None and for a value outside the enumeration; both give a default signature.
    KG::KernelSignature none;
    return none;
}

// The strings are found by the numeric value of the kind, so their order must follow the
// enumeration; a kind inserted in the middle shifts each later name.
const char* PassRecordKindName(PassRecordKind kind) {
    static const char* const names[] = {"None",
                                        "TextureArgs",
                                        "TextureFlagsArgs",
                                        "ColorTextureFlagsArgs",
                                        "ExtraTextureArgs",
                                        "ExtraTextureFlagsArgs",
                                        "TwoTextureArgs",
                                        "ImageArgs",
                                        "ColorImageArgs",
                                        "ToneCurvesArgs",
                                        "CurvesArgs",
                                        "ColorCurvesArgs",
                                        "GammaImageArgs",
                                        "ColorConvertImageArgs",
                                        "BlendArgs",
                                        "MaskBlendArgs"};
    // The unsigned cast also sends negative values past the end of the array, where the test below
    // gives an empty string.
    const u32 i = u32(kind);
    return i < sizeof names / sizeof names[0] ? names[i] : "";
}

// Gives the constexpr rows in declaration order, without building the prepared table.
std::span<const SDevicePassRow> DevicePassRows() { return kRows; }

// The first call builds the prepared table. Element i belongs to row i of DevicePassRows.
std::span<const SDevicePass> DevicePasses() { return Prepared().passes; }

// Finds a pass by name key with a binary search; an unknown key gives null. Key 0x1b39aaf2, that
// of SecondaryPass1, is found in kByKey with row index 6, and the result is the prepared pass 6.
// The pointer refers to the static table, so the caller must not delete it.
const SDevicePass* FindDevicePass(u32 key) {
    // Index 0 is the smallest second value, so the search lands on the key's entry whatever row
    // index it carries.
    const auto it = std::lower_bound(kByKey.begin(), kByKey.end(), std::pair<u32, u32>{key, 0});
    // lower_bound stops at the next larger key when the wanted one is absent, so the key has to be
    // compared again.
    if (it == kByKey.end() || it->first != key) return nullptr;
    return &Prepared().passes[it->second];
}

// Lists the kernels of the prepared table: for each pass the plain kernel, followed directly by
// its colour-space-aware one if it has one, then Delinearize, then the nine final kernels. The
// vector belongs to the caller, but the names in it point into static data and must not be freed.
std::vector<SPassKernelEntry> DevicePassKernelEntries() {
    std::vector<SPassKernelEntry> out;
    for (const SDevicePass& p : DevicePasses()) {
        out.push_back({&p, p.row->module, p.entry.c_str(), p.row->kind, false});
        if (p.HasColorSpaceAwareKernel()) out.push_back({&p, p.row->module, p.csEntry.c_str(), p.row->csKind, true});
    }
    const SFinalKernel& d = DelinearizeKernel();
    // Delinearize and the final kernels have no table row, so their pass pointer is null and a
    // reader of the list must test it. The last value marks the colour-space-aware kernels,
    // Delinearize among them.
    out.push_back({nullptr, d.module, d.entry, d.kind, true});
    for (const SFinalKernel& f : FinalPassKernels()) out.push_back({nullptr, f.module, f.entry, f.kind, false});
    return out;
}

std::span<const SFinalKernel> FinalPassKernels() { return Prepared().finals; }

const SFinalKernel& DelinearizeKernel() { return Prepared().delinearize; }

// A linear search through eight keys; a key that belongs to no pass gives false.
bool IsImageArgPass(u32 key) { return std::find(std::begin(kImageArgKeys), std::end(kImageArgKeys), key) != std::end(kImageArgKeys); }

// Gives the module name for a pass name by leaving out - . ( and ), so "fxMedianFilter(3x3)H"
// becomes "fxMedianFilter3x3H". It works on the text alone and does not check that such a pass
// exists.
std::string PassModuleName(std::string_view name) {
    std::string m;
    m.reserve(name.size());
    for (char c : name)
        if (c != '-' && c != '.' && c != '(' && c != ')') m.push_back(c);
    return m;
}

}  // namespace Tintora

VX_NAMESPACE_END
