/*
 * Prepares one layer for its device passes. The first pass name picks a preparation record, which
 * decides the lookup table to bind, the feature flags to compute and whether one or all passes are
 * handed on. RenderLayer drives this, filling an SHandOver that the handOver callback receives; a
 * few kinds branch off to renderers of their own. Feature flags come largely from comparing script
 * variables with neutral values, so an untouched parameter leaves its bit clear. SHandOver stores
 * addresses of locals, so these must stay in scope until the callback returns.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/crypto/VxGuid.h"
#include "imaging/framebuffer/host/VxHostColorSpace.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/gpuengine/detail/VxDeviceParams.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "imaging/gpuengine/detail/VxLayerRender.h"
#include "imaging/gpuengine/detail/VxLookupTextures.h"
#include "imaging/gpuengine/detail/VxTraceSite.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/grading/textures/VxKGTexture.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/moxcore/MoxLogging.h"
#include "platform/strandbase/SbColorSpaceCatalogue.h"
#include "platform/strandbase/SbColorSpaceUtils.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

constexpr u32 kTarget3D = 0x806F;

f64 Read(const CVxScriptParser& v, const char* name, f64 def) { return v.GetVariableValue(name, def); }

// The comparison is false for NaN, so a NaN parameter counts as neutral and sets no bit.
bool Differs(f64 a, f64 b) { return std::fabs(a - b) > kParamEpsilon; }

std::string Component(const char* name, const char* suffix) { return std::string(name) + suffix; }

const char* Bit(u32 flags, u32 bit) { return (flags >> bit) & 1 ? "1" : "0"; }

// Folds ASCII letters only. The length test comes first, so "ConvolveH" cannot match the entry
// "Convolve" by its beginning.
bool EqualsFolded(const CVxString& a, const char* b) {
    const u32 n = u32(std::strlen(b));
    if (a.GetLength() != n) return false;
    const char* p = a.GetText();
    for (u32 i = 0; i < n; ++i) {
        char x = p[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

// In the order the first pass name is compared.
const SLayerPreparation kPreparations[] = {
    {"SecondaryPass1", ELayerPreparation::BindOnly, "SecondaryPass2", false, false},
    {"QUORAN.Primary", ELayerPreparation::Primary, "QUORANPrimary", false, true},
    {"QUORAN.SimplePrimary", ELayerPreparation::SimplePrimary, nullptr, false, true},
    {"QUORAN.ColorSpace", ELayerPreparation::ColorSpace, nullptr, false, true},
    {"QUORAN.AutoColorMatch", ELayerPreparation::ColorMatch, nullptr, false, true},
    {"QUORAN.StereoColorMatch", ELayerPreparation::ColorMatch, nullptr, false, true},
    {"KvColor.BasicCorrection", ELayerPreparation::BasicCorrection, "KvColorBasicCorrection", true, true},
    {"KvColor.BasicCorrection2", ELayerPreparation::BasicCorrection2, "KvColorBasicCorrection2", false, true},
    {"KvColor.BasicCorrection3", ELayerPreparation::BasicCorrection3, "KvColorBasicCorrection3", true, true},
    {"KvColor.LookAdjustments", ELayerPreparation::LookAdjustments, "KvColorLookAdjustments", true, true},
    {"Convolve", ELayerPreparation::Convolve, nullptr, false, false},
    {"ConvolveH", ELayerPreparation::Convolve, nullptr, false, false},
    {"KvColor.ToneCurves", ELayerPreparation::ToneCurves, "KvColorToneCurves", true, true},
    {"KvColor.Wheels", ELayerPreparation::KvWheels, "KvColorWheels", true, true},
    {"KvColor.SecondaryLayer", ELayerPreparation::SecondaryLayer, nullptr, false, false},
    {"QUORAN.LUT.Adaptive", ELayerPreparation::AdaptiveLUT, nullptr, false, true},
    {"fxTechnicolor(3strip)", ELayerPreparation::Technicolor, nullptr, false, true},
    // The module is the pass name as the table spells it, so any letter
    // case of the layer's name finds the same module.
    {"PrimaryRGBCurves", ELayerPreparation::BindOnly, "PrimaryRGBCurves", false, true},
    {"ColorCurves", ELayerPreparation::ColorCurves, nullptr, false, false},
    {"Wheels", ELayerPreparation::BindOnly, "Wheels", false, true},
};
// Kept apart from the table because it applies only in colour-space-aware mode; otherwise a
// "Linearize" pass falls to kDefault, which binds no table, sets no flags and keeps all passes.
const SLayerPreparation kLinearize{"Linearize", ELayerPreparation::Linearize, nullptr, false, true};
const SLayerPreparation kDefault{"", ELayerPreparation::Default, nullptr, false, false};

const CVxShaderLookupTable* TableOfUnit(const SLayerInputs& layer, u32 unit) {
    return FindLayerLookupTable(layer.tables.data(), u32(layer.tables.size()), unit);
}

bool CurveActive(const CVxShaderParamStorage* stored, const char* name) {
    const CVxValue* value = stored ? stored->FindValue(name) : nullptr;
    if (!value) return false;
    CVxString text;
    CVxMetaDataStorage::GetValueText(*value, text);
    return !text.IsEmpty() && !text.EndsWith(":0@0;1@1", false);
}

// The SDK's colour-space id of a GUID text: the fields most significant
// first.
SB::ColorSpaceUtils::KvSDKColorSpaceID SDKIdOf(const CVxGuid& g) {
    // Shifts give the same byte order on every host, where copying the integers would reverse them
    // on a little-endian one. An m_uData1 of 0x01020304 becomes the bytes 01 02 03 04.
    u8 b[16] = {u8(g.m_uData1 >> 24), u8(g.m_uData1 >> 16), u8(g.m_uData1 >> 8), u8(g.m_uData1),
                u8(g.m_uData2 >> 8),  u8(g.m_uData2),       u8(g.m_uData3 >> 8), u8(g.m_uData3)};
    std::memcpy(b + 8, g.m_Data4, 8);
    return SB::ColorSpaceUtils::KvSDKColorSpaceID::FromBytes(b);
}

// Rejects null memory and a zero size, so callers can pass the result of pvOnDevice on without
// testing it. The share stored in out keeps the memory alive beside the texture bound to it.
bool BindLUT(const SLayerInputs& layer, const char* textureName, const char* module, const std::shared_ptr<void>& memory,
             const moxcore::utility::Guid& key, u32 bytes, u32 rowBytes, u32 width, u32 height, u32 depth, SBoundTable& out) {
    if (!memory || !bytes) return false;
    out.memory = memory;
    return BindLookupTexture(layer.device, layer.companion, textureName, module, memory.get(), key, bytes, rowBytes, width, height, depth,
                             kLookupTextureFormat, out.texture, out.array);
}

bool RenderTechnicolor(const SLayerInputs& layer, SHandOver& h, const FnHandOver& handOver) {
    // Slot i holds unit i + 1, so index 1 is texture unit 2. Without that texture the layer fails.
    CVxKGTexture* t = layer.textures ? layer.textures[1] : nullptr;
    if (!t) return false;
    const u32 n = t->GetSize();
    SBoundTable bound;
    // A 1-D table is declared as long as it is: a cube's geometry would
    // read n^3 entries of a table of n.
    const bool cube = t->Is3D();
    // Entries take 16 bytes: a cube with n = 33 has rows of 528 bytes, 33 rows and 33 slices,
    // while a 1-D table of 33 entries is one row with depth 0.
    if (!BindLUT(layer, "texture2_3D", "fxTechnicolor3strip", t->pvOnDevice(layer.device, false), t->GetCacheKey(false, true),
                 LUTByteSize(n, cube), 16 * n, n, cube ? n : 1, cube ? n : 0, bound))
        return false;
    h.extraTexture1 = &bound.texture;
    return handOver(h);
}

// Replaces the layer's passes with a single one chosen by the shape of the LUT and the
// interpolation setting, binds one or two tables for it, and wraps the work in colour conversions
// when the look has its own space.
bool RenderAdaptiveLUT(const SLayerInputs& layer, SB::VideoFrameRef& outputFrame, SB::VideoFrameRef& inputFrame, SHandOver& h,
                       const FnHandOver& handOver) {
    CVxKGTexture* t = layer.textures ? layer.textures[0] : nullptr;
    // No LUT in slot 0 is a success, not an error: nothing is handed over and outputFrame stays as
    // it was.
    if (!t) return true;
    const bool tetra = layer.settings.GetLUTInterpolationMethod() == 1;
    const bool cube = t->GetTarget() == kTarget3D;
    // Only a cube is asked for a sub-table. With one, the pass is a COMPOP_LUT1D3D variant and
    // needs two textures; a plain 1-D LUT uses COMPOP_LUT1D whatever the interpolation setting
    // says.
    CVx3DLUT* sub = cube ? t->GetSubTable() : nullptr;
    const CVxString pass(sub    ? (tetra ? "COMPOP_LUT1D3D_TetrahedralInterpolation" : "COMPOP_LUT1D3D")
                         : cube ? (tetra ? "COMPOP_LUT3D_TetrahedralInterpolation" : "COMPOP_LUT3D")
                                : "COMPOP_LUT1D");
    CVxScriptParser& v = *h.variables;
    // Scale and offset come from the sub-table when there is one, otherwise from the LUT itself.
    // The w parts are set to neutral values, 1 for scale and 0 for offset.
    const CVx3DLUT& s = sub ? *sub : *t;
    static const char* const kScale[3] = {"__scale1.x", "__scale1.y", "__scale1.z"};
    static const char* const kOffset[3] = {"__offset1.x", "__offset1.y", "__offset1.z"};
    for (u32 c = 0; c < 3; ++c) {
        v.SetVariable(kScale[c], nullptr, f64(s.GetTextureScale()[c]));
        v.SetVariable(kOffset[c], nullptr, f64(s.GetTextureOffset()[c]));
    }
    v.SetVariable("__scale1.w", nullptr, 1.0);
    v.SetVariable("__offset1.w", nullptr, 0.0);
    const u32 n = t->GetSize();
    // Only the tetrahedral cube passes get the size. It is the edge of the cube even when a
    // sub-table exists, unlike the scale and offset above.
    if (tetra && cube) {
        for (const char* name : {"__textureSize.x", "__textureSize.y", "__textureSize.z"}) v.SetVariable(name, nullptr, f64(n));
        v.SetVariable("__textureSize.w", nullptr, 0.0);
    }
    // Fetched before any frame is created or copied, so a table that cannot be put on the device
    // ends the layer early.
    std::shared_ptr<void> memory = t->pvOnDevice(layer.device, false);
    if (!memory) return false;

    // The look colour space: the LUT applies in it, so the input goes there
    // and the result comes back.
    bool convert = false;
    moxmediatypes::color::ColorSpace look;
    // Outside colour-space-aware mode, or with no stored value, convert stays false and the LUT
    // runs directly on the input.
    const CVxValue* stored = layer.colourSpaceAware && layer.stored ? layer.stored->FindValue("LookColorSpace") : nullptr;
    if (stored) {
        CVxString text;
        CVxMetaDataStorage::GetValueText(*stored, text);
        const SB::ColorSpaceUtils::KvSDKColorSpaceID lookId = SDKIdOf(GuidFromString(text));
        u8 bytes[16];
        lookId.ToBytes(bytes);
        if (!SB::ColorSpaceUtils::IsKvSDKColorSpaceIDUndefined(bytes)) {
            // Both spaces are compared as SDK ids; when they agree, the frame needs neither the
            // copy into the look space nor the copy back.
            const SB::ColorSpaceUtils::KvSDKColorSpaceID inputId = SB::ColorSpaceUtils::GetSDKColorSpaceID(layer.frameColorSpace.id);
            // An id the host does not know names no space to convert into.
            convert = SB::ColorSpaceUtils::KvSDKColorSpaceIDtoColorSpace(lookId, look) && VxColorSpacesDiffer(inputId, lookId);
            static CVxTraceSite trace("QUORAN", 8);
            if (trace.Enabled())
                trace.Trace("LookColorSpace: " + SB::ColorSpaceUtils::MOXColorSpaceToString(look, 0) +
                            ", ConversionRequired: " + (convert ? "Yes" : "Skip") + "\r\n");
        }
    }
    SB::VideoFrameRef intermediate;
    if (convert) {
        // The intermediate frame is created on the device that holds the input, so an input
        // without a resident device fails the layer.
        KG::DeviceRef resident = FrameResidentDevice(inputFrame);
        if (!resident) {
            static CVxTraceSite trace("QUORAN", 7);
            if (trace.Enabled()) trace.Trace("CLayer::bRender completion event or resident device has problem.\r\n");
            return false;
        }
        const SB::FrameRect b = inputFrame->GetBounds();
        if (PN::CreateGPUVideoFrame(resident, b.width, b.height, inputFrame->GetPixelFormat(), intermediate) < 0) return false;
        // The copy also converts from the frame's space to the look space, so the pass below reads
        // pixels the LUT can be applied to.
        if (PN::GPUFrameManipulators::CopyFrame(inputFrame, layer.frameColorSpace, intermediate, look) < 0) return false;
        // The pass reads and writes the intermediate frame; outputFrame is not touched until the
        // copy back after the hand-over.
        h.output = &intermediate;
        h.input = &intermediate;
    }

    // Declared at this level because h keeps the addresses of their textures, which must still be
    // valid when handOver runs.
    SBoundTable first, second;
    if (sub) {
        const u32 m = sub->GetSize();
        // The true argument selects the sub-table for both memory and cache key. The two must
        // agree, or the cube and its sub-table would be cached under the wrong key.
        if (!BindLUT(layer, "texture1_2D", pass.GetText(), t->pvOnDevice(layer.device, true), t->GetCacheKey(true, true),
                     LUTByteSize(m, false), 16 * m, m, 1, 0, first) ||
            !BindLUT(layer, "texture2_3D", pass.GetText(), memory, t->GetCacheKey(false, true), LUTByteSize(n, true), 16 * n, n, n, n,
                     second))
            return false;
        h.extraTexture2 = &second.texture;
    } else if (cube) {
        if (!BindLUT(layer, "texture1_3D", pass.GetText(), memory, t->GetCacheKey(false, true), LUTByteSize(n, true), 16 * n, n, n, n,
                     first))
            return false;
    } else if (!BindLUT(layer, "texture1_2D", pass.GetText(), memory, t->GetCacheKey(false, true), LUTByteSize(n, false), 16 * n, n, 1, 0,
                        first)) {
        return false;
    }
    h.extraTexture1 = &first.texture;
    // Overrides the pass list RenderLayer put in h. The list is now the local string pass, used
    // only until handOver returns.
    h.passNames = &pass;
    h.passCount = 1;
    h.featureFlags = 0;
    if (!handOver(h)) return false;
    // Runs only after a successful hand-over, so on the converting path a failed pass leaves
    // outputFrame unwritten.
    if (convert && PN::GPUFrameManipulators::CopyFrame(intermediate, look, outputFrame, layer.frameColorSpace) < 0) return false;
    return true;
}

}  // namespace

// ---- parameter tests ----

bool bValueDiffers(const CVxScriptParser& v, const char* name, f64 neutral) { return Differs(Read(v, name, neutral), neutral); }

bool bVectorDiffers(const CVxScriptParser& v, const char* name, f64 d) { return bVectorDiffersPerComponent(v, name, d, d, d); }

// A component the script does not set falls back to its own neutral value and so counts as
// unchanged.
bool bVectorDiffersPerComponent(const CVxScriptParser& v, const char* name, f64 dx, f64 dy, f64 dz) {
    return bValueDiffers(v, Component(name, ".x").c_str(), dx) || bValueDiffers(v, Component(name, ".y").c_str(), dy) ||
           bValueDiffers(v, Component(name, ".z").c_str(), dz);
}

// Asks whether the three components differ from each other, not from a neutral value: (1.2, 1.2,
// 1.2) is false and (1, 1, 1.2) is true. Unset components read as 0, so setting .x alone to 1 also
// gives true.
bool bComponentsDiffer(const CVxScriptParser& v, const char* name) {
    const f64 x = Read(v, Component(name, ".x").c_str(), 0.0);
    const f64 y = Read(v, Component(name, ".y").c_str(), 0.0);
    if (Differs(x, y)) return true;
    return Differs(y, Read(v, Component(name, ".z").c_str(), 0.0));
}

// Compares Low with Mid and Mid with High for each component, for example "gainLow.x" with
// "gainMid.x". Names are built from the base, so the variables must follow that spelling; unset
// ones read as 0.
bool bLowMidHighDiffer(const CVxScriptParser& v, const char* name) {
    static const char* const kC[3] = {".x", ".y", ".z"};
    const std::string base(name);
    const char* const kPairs[2][2] = {{"Low", "Mid"}, {"Mid", "High"}};
    for (const auto& p : kPairs)
        for (const char* c : kC)
            if (Differs(Read(v, (base + p[0] + c).c_str(), 0.0), Read(v, (base + p[1] + c).c_str(), 0.0))) return true;
    return false;
}

// Together with SaturationBelowOne this leaves a narrow band around 1 where neither is true. An
// unset Saturation reads as 1 and lands in it, and the two can never both be true.
bool SaturationAboveOne(const CVxScriptParser& v) { return Read(v, "Saturation", 1.0) > 1.000000001; }
bool SaturationBelowOne(const CVxScriptParser& v) { return 0.999999999 > Read(v, "Saturation", 1.0); }

// Rounds halves upwards: 0.5 gives 1, 1.5 gives 2 and -0.5 gives 0. NaN becomes 0 and large values
// are clamped before the cast, because converting an out-of-range double to an integer is
// undefined.
i32 ShowKeyMode(f64 value) {
    if (std::isnan(value)) return 0;
    const f64 m = std::floor(value + 0.5);
    if (m <= -2147483648.0) return INT32_MIN;
    if (m >= 2147483647.0) return INT32_MAX;
    return i32(m);
}

// ---- flag words ----

u32 PrimaryFlags(const CVxScriptParser& v) {
    // Chooses between two separate sets of bits. If low, mid and high are graded differently, bit
    // 0 is set with bits 1-3 and 7-9 for the single ranges; otherwise only bits 4-6 can be set.
    const bool range = bComponentsDiffer(v, "saturationLMH") || bLowMidHighDiffer(v, "gain") || bLowMidHighDiffer(v, "offset") ||
                       bLowMidHighDiffer(v, "gamma") || bComponentsDiffer(v, "postSaturationLMH");
    u32 f = 0;
    if (range) {
        f |= 1;
        f |= bVectorDiffers(v, "gammaLow", 1.0) ? 1u << 1 : 0;
        f |= bVectorDiffers(v, "gammaMid", 1.0) ? 1u << 2 : 0;
        f |= bVectorDiffers(v, "gammaHigh", 1.0) ? 1u << 3 : 0;
        f |= bValueDiffers(v, "postSaturationLMH.x", 1.0) ? 1u << 7 : 0;
        f |= bValueDiffers(v, "postSaturationLMH.y", 1.0) ? 1u << 8 : 0;
        f |= bValueDiffers(v, "postSaturationLMH.z", 1.0) ? 1u << 9 : 0;
        return f;
    }
    // All ranges agree at this point, so the low gamma and the x saturation stand for the other
    // two. A gamma of (1.1, 1, 1) in every range, with the rest neutral, sets bits 4 and 5, which
    // gives 48.
    const bool b5 = bVectorDiffers(v, "gammaLow", 1.0);
    const bool b6 = bValueDiffers(v, "postSaturationLMH.x", 1.0);
    // Bit 4 means that something has to be done at all, so it accompanies bits 5 and 6. Gain,
    // offset and the first saturation have no bit of their own here and show up only in this one.
    const bool b4 =
        b5 || b6 || bVectorDiffers(v, "saturationLMH", 1.0) || bVectorDiffers(v, "gainLow", 1.0) || bVectorDiffers(v, "offsetLow", 0.0);
    return (b4 ? 1u << 4 : 0) | (b5 ? 1u << 5 : 0) | (b6 ? 1u << 6 : 0);
}

// Only the x part of the two saturations is tested. Changed gamma and postsaturation.x with a
// neutral presaturation.x give 1 + 4 = 5.
u32 SimplePrimaryFlags(const CVxScriptParser& v) {
    return (bVectorDiffers(v, "gamma", 1.0) ? 1u : 0) | (bValueDiffers(v, "presaturation.x", 1.0) ? 2u : 0) |
           (bValueDiffers(v, "postsaturation.x", 1.0) ? 4u : 0);
}

// Only a spread between the ranges counts: the same gain in low, mid and high leaves the word 0,
// however far from 1 it is.
u32 ColorMatchFlags(const CVxScriptParser& v) { return bLowMidHighDiffer(v, "gain") || bLowMidHighDiffer(v, "offset") ? 1u : 0; }

namespace {
// Bits 0-2 and 4-6, which both basic-correction words share.
u32 BasicCorrectionCommon(const CVxScriptParser& v) {
    const bool hdr = bValueDiffers(v, "HDR", 0.0);
    u32 f = hdr ? 1u : 0;
    f |= bVectorDiffers(v, "tempTint", 1.0) ? 1u << 1 : 0;
    f |= bValueDiffers(v, "Slope", 1.0) || bValueDiffers(v, "Power", 1.0) ? 1u << 2 : 0;
    f |= SaturationAboveOne(v) ? 1u << 4 : 0;
    f |= SaturationBelowOne(v) ? 1u << 5 : 0;
    // Specular counts only while HDR is on. A Specular of 0.5 with HDR at 0 sets nothing, while
    // with HDR at 1 and the rest neutral the word is 1 + 64 = 65.
    f |= hdr && bValueDiffers(v, "Specular", 1.0) ? 1u << 6 : 0;
    return f;
}
// Contrast is neutral at 0, but Highlights and Shadows are neutral at 1, so the defaults cannot be
// shared.
bool ToneDiffers(const CVxScriptParser& v) {
    return bValueDiffers(v, "Contrast", 0.0) || bValueDiffers(v, "Highlights", 1.0) || bValueDiffers(v, "Shadows", 1.0);
}
bool BlacksWhitesDiffer(const CVxScriptParser& v) { return bValueDiffers(v, "Blacks", 1.0) || bValueDiffers(v, "Whites", 1.0); }
}  // namespace

// Blacks and Whites share bit 3 with the other tone controls here; Blacks at 1.1 alone gives 8.
u32 BasicCorrectionFlags(const CVxScriptParser& v) {
    u32 f = BasicCorrectionCommon(v);
    f |= ToneDiffers(v) || BlacksWhitesDiffer(v) ? 1u << 3 : 0;
    f |= bVectorDiffers(v, "GammaPre", 0.0) ? 1u << 7 : 0;
    f |= bVectorDiffers(v, "GammaPost", 0.0) ? 1u << 8 : 0;
    return f;
}

// Blacks and Whites have bit 7 to themselves, which moves the two gamma bits up to 8 and 9. Blacks
// at 1.1 alone gives 128 here and 8 in BasicCorrectionFlags, so the two words are not
// interchangeable.
u32 BasicCorrection3Flags(const CVxScriptParser& v, bool colourSpaceAware) {
    u32 f = BasicCorrectionCommon(v);
    f |= ToneDiffers(v) ? 1u << 3 : 0;
    f |= BlacksWhitesDiffer(v) ? 1u << 7 : 0;
    f |= bVectorDiffers(v, "GammaPre", 0.0) ? 1u << 8 : 0;
    f |= bVectorDiffers(v, "GammaPost", 0.0) ? 1u << 9 : 0;
    f |= colourSpaceAware ? 1u << 10 : 0;
    return f;
}

u32 LookAdjustmentsFlags(const CVxScriptParser& v) {
    u32 f = bVectorDiffersPerComponent(v, "ShadowTint", 1.0, 1.0, 1.0) || bVectorDiffersPerComponent(v, "HighlightTint", 1.0, 1.0, 1.0) ? 1u
                                                                                                                                        : 0;
    // The sign of Vibrance picks one of two bits: 0.2 sets bit 2 and -0.2 sets bit 3, and a value
    // within the epsilon of 0 sets neither. Fade counts only when positive.
    const f64 vibrance = Read(v, "Vibrance", 0.0);
    f |= Read(v, "Fade", 0.0) > kParamEpsilon ? 1u << 1 : 0;
    f |= vibrance > kParamEpsilon ? 1u << 2 : 0;
    f |= -kParamEpsilon > vibrance ? 1u << 3 : 0;
    f |= SaturationAboveOne(v) ? 1u << 4 : 0;
    f |= SaturationBelowOne(v) ? 1u << 5 : 0;
    f |= bVectorDiffers(v, "GammaPre", 0.0) ? 1u << 6 : 0;
    f |= bVectorDiffers(v, "GammaPost", 0.0) ? 1u << 7 : 0;
    return f;
}

u32 ConvolveFlags(const CVxScriptParser& v) {
    return (bVectorDiffers(v, "GammaPre", 0.0) ? 1u : 0) | (bVectorDiffers(v, "GammaPost", 0.0) ? 2u : 0);
}

// The curves are read from the stored grading, not from the script variables, so a null stored
// leaves bits 1 and 2 clear. The three colour channels share one bit: HDR with only an active
// green curve gives 1 + 4 = 5.
u32 ToneCurvesFlags(const CVxScriptParser& v, const CVxShaderParamStorage* stored) {
    u32 f = bValueDiffers(v, "HDR", 0.0) ? 1u : 0;
    f |= CurveActive(stored, "ToneCurvesLuma") ? 2u : 0;
    f |= CurveActive(stored, "ToneCurvesRed") || CurveActive(stored, "ToneCurvesGreen") || CurveActive(stored, "ToneCurvesBlue") ? 4u : 0;
    return f;
}

u32 KvWheelsFlags(const CVxScriptParser& v) { return bValueDiffers(v, "HDR", 0.0) ? 1u : 0; }

// Narrowing to f32 comes before the comparison, so a gamma of 1.00000001 rounds to 1.0f and leaves
// the flag clear. Only the x component is looked at.
u32 LinearizeFlags(const CVxScriptParser& v) { return f32(Read(v, "Gamma.x", 0.0)) > 1.0f ? 1u : 0; }

// The stored grading matters only to tone curves and colourSpaceAware only to BasicCorrection3.
// Kinds without a case, such as BindOnly, get 0.
u32 LayerFeatureFlags(ELayerPreparation kind, const CVxScriptParser& v, const CVxShaderParamStorage* stored, bool colourSpaceAware) {
    switch (kind) {
        case ELayerPreparation::Primary:
            return PrimaryFlags(v);
        case ELayerPreparation::SimplePrimary:
            return SimplePrimaryFlags(v);
        case ELayerPreparation::ColorMatch:
            return ColorMatchFlags(v);
        case ELayerPreparation::BasicCorrection:
        case ELayerPreparation::BasicCorrection2:
            return BasicCorrectionFlags(v);
        case ELayerPreparation::BasicCorrection3:
            return BasicCorrection3Flags(v, colourSpaceAware);
        case ELayerPreparation::LookAdjustments:
            return LookAdjustmentsFlags(v);
        case ELayerPreparation::Convolve:
            return ConvolveFlags(v);
        case ELayerPreparation::ToneCurves:
            return ToneCurvesFlags(v, stored);
        case ELayerPreparation::KvWheels:
            return KvWheelsFlags(v);
        case ELayerPreparation::Linearize:
            return LinearizeFlags(v);
        default:
            return 0;
    }
}

// The labels repeat the bit positions of the flag functions by hand, so moving a bit there means
// changing it here too. Kinds without a case, BasicCorrection2 among them, print nothing.
void TraceLayerFeatureFlags(ELayerPreparation kind, u32 f) {
    static CVxTraceSite basic("QUORAN", 10), basic3("QUORAN", 10), look("QUORAN", 10), convolve("QUORAN", 10);
    auto b = [f](u32 bit) { return std::string(Bit(f, bit)); };
    switch (kind) {
        case ELayerPreparation::BasicCorrection:
            if (!basic.Enabled()) return;
            basic.Trace("BasicCorrection bHDR" + b(0) + ", bTempTint " + b(1) + ", bExposure " + b(2) + ", bTone " + b(3) + "\r\n");
            basic.Trace("bSaturationPlus " + b(4) + ", bSaturationMinus " + b(5) + ", bSpecular " + b(6) + "\r\n");
            basic.Trace("bLinearize " + b(7) + ", bDelinearize " + b(8) + "\r\n");
            return;
        case ELayerPreparation::BasicCorrection3:
            if (!basic3.Enabled()) return;
            basic3.Trace("BasicCorrection3 bHDR" + b(0) + ", bTempTint " + b(1) + ", bExposure " + b(2) + ", bTone " + b(3) + "\r\n");
            basic3.Trace("bSaturationPlus " + b(4) + ", bSaturationMinus " + b(5) + ", bSpecular " + b(6) + "\r\n");
            // Bits 8, 9 and 7 are printed in this order because the gamma bits sit one place
            // higher than in the BasicCorrection word.
            basic3.Trace("bLinearize " + b(8) + ", bDelinearize " + b(9) + ", bBlacksWhites " + b(7) + ", bExposureUsesHDR" + b(10) +
                         "\r\n");
            return;
        case ELayerPreparation::LookAdjustments:
            if (!look.Enabled()) return;
            look.Trace("LookAdjustments bSplitToning" + b(0) + ", bFade " + b(1) + ", bVibrancePlus " + b(2) + ", bVibranceMinus " + b(3) +
                       "\r\n");
            look.Trace("bSaturationPlus " + b(4) + ", bSaturationMinus " + b(5) + "\r\n");
            look.Trace("bLinearize " + b(6) + ", bDelinearize " + b(7) + "\r\n");
            return;
        case ELayerPreparation::Convolve:
            if (convolve.Enabled()) convolve.Trace("Convolve/ConvolveH (CSA) bLinearize " + b(0) + ", bDelinearize " + b(1) + "\r\n");
            return;
        default:
            return;
    }
}

// Returns a reference to a constant of static lifetime, so callers may keep it. An empty or
// unknown name matches no entry and gets kDefault.
const SLayerPreparation& FindLayerPreparation(const CVxString& firstPass, bool colourSpaceAware) {
    for (const SLayerPreparation& p : kPreparations)
        if (EqualsFolded(firstPass, p.firstPass)) return p;
    if (colourSpaceAware && EqualsFolded(firstPass, kLinearize.firstPass)) return kLinearize;
    return kDefault;
}

// ---- binding ----

bool BindLayerLookupTable(const KG::DeviceRef& device, const KG::DeviceRef& companion, const CVxShaderLookupTable* table,
                          const char* textureName, const char* module, bool transposed, SBoundTable& out) {
    // Cleared first, so an early failure does not leave a texture from an earlier call in out.
    out = SBoundTable();
    if (!table || !device) return false;
    out.memory = pvOnDevice(device, table, transposed);
    if (!out.memory) return false;
    const u32 rows = table->GetRowCount();
    // Multiplied in 64 bits so that a large row count cannot wrap round and pass the test below;
    // the size is later narrowed to 32 bits for the binding.
    const u64 bytes = u64(rows) * CVxShaderLookupTable::kBytesPerRow;
    if (!rows || bytes > 0xFFFFFFFFu) return false;
    // One row is never transposed: both geometries are the same bytes.
    out.width = transposed ? rows : CVxShaderLookupTable::kEntries;
    out.height = transposed ? CVxShaderLookupTable::kEntries : rows;
    out.rowBytes = transposed ? 16 * rows : CVxShaderLookupTable::kBytesPerRow;
    moxcore::utility::Guid key;
    table->GetBoundTextureKey(&key);
    if (transposed) {
        // The bound texture of the transposed copy is a texture of its own.
        moxcore::utility::HashValueMixerState state;
        u8 raw[16];
        key.ToBytes(raw);
        moxcore::utility::UpdateHashState(state, raw, 16);
        // The 10 is the length of the text without its terminator. Mixing it in keeps the plain
        // and transposed layouts of the same table from sharing a cached texture.
        moxcore::utility::UpdateHashState(state, "Transposed", 10);
        key = moxcore::utility::GetHashResult(state);
    }
    return BindLookupTexture(device, companion, textureName, module, out.memory.get(), key, u32(bytes), out.rowBytes, out.width, out.height,
                             0, kLookupTextureFormat, out.texture, out.array);
}

// Gives a device only for a frame that has the completion-event interface and is also a
// GPUVideoFrame; otherwise the result is null, which callers must test.
KG::DeviceRef FrameResidentDevice(const SB::VideoFrameRef& frame) {
    if (!SB::QueryInterface<PN::ICompletionEventVideoFrame>(frame)) return nullptr;
    auto* gpu = dynamic_cast<PN::GPUVideoFrame*>(frame.get());
    return gpu ? gpu->GetSharedDevice() : nullptr;
}

// ---- the layer ----

bool RenderLayer(const SLayerInputs& layer, SB::VideoFrameRef& outputFrame, SB::VideoFrameRef& inputFrame,
                 const std::shared_ptr<PN::CachedDeviceMemory>& scratch, const FnHandOver& handOver) {
    // A layer without a script gets an empty parser, since the flag tests read from it and some
    // preparations write to it. own holds it until the function returns, after the hand-over.
    std::unique_ptr<CVxScriptParser> own;
    CVxScriptParser* variables = layer.variables;
    if (!variables) {
        own = std::make_unique<CVxScriptParser>();
        variables = own.get();
    }
    // A null name list counts as no passes, and a count of 7 is cut to kMaxPasses, 5. With none
    // left, the empty name selects kDefault.
    const u32 count = std::min(layer.passNames ? layer.passCount : 0u, CVxKGCompositingEngine::kMaxPasses);
    const CVxString empty;
    const SLayerPreparation& prep = FindLayerPreparation(count ? layer.passNames[0] : empty, layer.colourSpaceAware);
    const bool intel = IsIntelOpenCLDevice(layer.device);

    SHandOver h;
    h.output = &outputFrame;
    h.input = &inputFrame;
    h.passNames = layer.passNames;
    // For firstOnly kinds the first pass stands for the whole layer and later names are dropped.
    // Convolve layers keep theirs, so a ConvolveH pass can be followed by others.
    h.passCount = prep.firstOnly ? std::min(count, 1u) : count;
    h.variables = variables;
    h.opacity = layer.opacity;
    h.scratch = scratch;
    h.alphaMode = layer.alphaMode;
    h.maskMode = layer.maskMode;

    switch (prep.kind) {
        case ELayerPreparation::ColorSpace:
            return false;
        case ELayerPreparation::SecondaryLayer: {
            // Works on a copy because layer is const: the secondary renderer must see the clamped
            // pass count and the parser that is never null, not the raw inputs.
            SLayerInputs l = layer;
            l.variables = variables;
            l.passCount = count;
            return RenderSecondaryLayer(l, outputFrame, inputFrame, scratch, handOver);
        }
        case ELayerPreparation::ColorCurves:
            // This path goes straight to its kernel with the tables of units 2 and 3 and does not
            // use handOver. Exceptions are logged and reported as a failed layer.
            try {
                return InvokeHSLCurvesKernel(outputFrame, inputFrame, TableOfUnit(layer, 2), TableOfUnit(layer, 3), layer.stored, variables,
                                             layer.device, layer.hardwareResident, layer.colorParams, &layer.colorParamsId,
                                             layer.colourSpaceAware);
            } catch (...) {
                moxcore::logging::LogException(std::current_exception(), "VxKGCompositingEngine", __LINE__,
                                               "Tintora::CVxKGCompositingEngine::COperator::CLayer::bRender");
                return false;
            }
        case ELayerPreparation::AdaptiveLUT:
            return RenderAdaptiveLUT(layer, outputFrame, inputFrame, h, handOver);
        case ELayerPreparation::Technicolor:
            return RenderTechnicolor(layer, h, handOver);
        default:
            break;
    }
    // Lives outside the block below because h.extraTexture1 points into it until handOver has
    // returned.
    SBoundTable bound;
    if (prep.tableModule) {
        try {
            // The table always comes from unit 2, and a missing one fails the layer. It is
            // transposed only when both the preparation record and the device ask for it, and the
            // geometry and cache key follow that choice.
            if (!BindLayerLookupTable(layer.device, layer.companion, TableOfUnit(layer, 2), "texture2_2D", prep.tableModule,
                                      prep.transposeOnIntel && intel, bound))
                return false;
        } catch (...) {
            // Turns an exception during binding into an ordinary failure, so it does not reach the
            // caller.
            return false;
        }
        h.extraTexture1 = &bound.texture;
    }
    // Computed from the parser chosen at the top, which exists even for a layer without a script;
    // such a layer reads neutral defaults throughout.
    h.featureFlags = LayerFeatureFlags(prep.kind, *variables, layer.stored, layer.colourSpaceAware);
    TraceLayerFeatureFlags(prep.kind, h.featureFlags);
    return handOver(h);
}

}  // namespace Tintora

VX_NAMESPACE_END
