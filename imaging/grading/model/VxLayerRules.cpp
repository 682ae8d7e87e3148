/*
 * Decides from a layer's effect name and values whether it changes the picture, whether it can be
 * baked into a LUT and which tonal ranges it touches. The no-op answer is built in steps:
 * IsValueAtDefault and IsValueUnchanged judge one value, IsAtDefaults a layer's values, IsNoOp the
 * layer among its neighbours, and IsGradingNoOp the whole stack. Group markers are matched from
 * the end of the list, because a group's visibility is held by its "__GroupEnd". ClearGrayOut and
 * RepairHLSDefaults are the functions here that write to layers.
 */
#include "imaging/grading/model/VxLayerRules.h"

#include <cmath>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

bool Is(const CVxString& text, const char* name) { return text.Compare(name, 1) == 0; }

bool IsLinearising(const CVxString& effect) { return Is(effect, "Linearize") || Is(effect, "HighlightRecovery"); }

// A curve value that is missing, empty or ends with one of the endings.
bool CurveIsNeutral(const CVxShaderParamStorage& layer, const char* name, const char* ending1, const char* ending2) {
    // The tail of the text alone is compared, so whatever stands before the ending has no
    // influence. ending2 may be null for curves with one neutral form.
    const CVxValue* v = layer.FindValue(name);
    if (!v) return true;
    CVxString text;
    CVxMetaDataStorage::GetValueText(*v, text);
    if (text.IsEmpty()) return true;
    return text.EndsWith(ending1, false) || (ending2 && text.EndsWith(ending2, false));
}

// CRC32 keys of effect names, made the way CanBakeLayerToLUT makes them. The length is repeated as
// a literal in GetUnbakeableEffectKeys, so the two have to change together.
constexpr u32 kUnbakeable[20] = {
    0xa06e9505u,  // Secondary
    0xe03c17cau,  // GaussianBlur
    0xdd35dec0u,  // GaussianBlur(Range)
    0xe7e4141du,  // Sharpen
    0xd724bdc7u,  // Soften
    0x973c8f46u,  // fxDegrain
    0x522ea2eeu,  // fxBloom
    0xc7665b5eu,  // fxCopperplate
    0x50c176edu,  // fxCrayonDrawing
    0x2571b70du,  // fxDay2Nite
    0xb3cc1f99u,  // fxEmboss
    0xd7eb0a2eu,  // fxOutline
    0x986e8d7fu,  // fxSobelOperator
    0x48a17433u, 0xc3d228deu, 0xc42be267u, 0x5c14486eu, 0x5e1634afu, 0x2d27ccf5u, 0xb51866fcu,
};

// For every layer: whether a group that encloses it ends in a hidden or
// disabled "__GroupEnd". One pass from the end, matching markers as a
// forward scan from each layer would.
std::vector<u8> HiddenEnclosures(const CVxLayerArray& g) {
    const u32 n = g.GetCount();
    std::vector<u8> out(n, 0);
    std::vector<u8> ends;  // open ends, innermost last: 1 when hidden
    // Counts the open ends that are hidden, so a visible group nested in a hidden one still counts
    // as hidden. For begin, A, hidden end, B the result is 1, 1, 0, 0.
    u32 hidden = 0;
    for (u32 i = n; i-- > 0;) {
        // Stored before the marker is handled, so an end is not enclosed by its own group.
        out[i] = hidden > 0;
        const CVxShaderParamStorage& l = *g.GetAt(i);
        if (!l.GetEffectName().StartsWith("__")) continue;
        if (Is(l.GetEffectName(), "__GroupEnd")) {
            const u8 h = (!l.IsVisible() || !l.IsEnabled()) ? 1 : 0;
            ends.push_back(h);
            // A begin without an open end is ignored, which keeps the count from dropping below
            // zero.
            hidden += h;
        } else if (Is(l.GetEffectName(), "__GroupBegin") && !ends.empty()) {
            hidden -= ends.back();
            ends.pop_back();
        }
    }
    return out;
}

}  // namespace

// Controls two things: whether WriteParameters prefixes numbers, and whether IsAtDefaults may
// judge an effect by the general rule. The prefix test also takes in "BasicCorrection2" and
// "BasicCorrection3".
bool IsStandardKind(const CVxString& effectName) {
    if (Is(effectName, "ASC-Combined") || effectName.StartsWith("BasicCorrection", false)) return true;
    static const char* const kNames[] = {"GaussianBlur",  "GaussianBlur(Range)", "Linearize", "LogPrimary", "LookAdjustments", "Primary",
                                         "PrinterLights", "Secondary",           "Sharpen",   "Sharpness",  "Soften",          "Vignette",
                                         "Wheels",        "SecondaryLayer"};
    for (const char* n : kNames)
        if (Is(effectName, n)) return true;
    return false;
}

bool IsValueAtDefault(const CVxValue& value) {
    // Numbers are compared with a small tolerance, so "1.0" and 1 agree; if either side is not a
    // number, the texts have to match.
    if (value.IsDouble() && value.IsDefaultDouble()) return std::fabs(value.GetStoredDouble() - value.GetDefaultDouble()) <= 1e-9;
    CVxString text;
    CVxMetaDataStorage::GetValueText(value, text);
    return text.Compare(value.GetDefaultText(), 1) == 0;
}

// An empty default gives nothing to compare with and counts as changed. A default that starts with
// "N" counts as unchanged whatever the value is; with default "1.0", a value of 2.4 is changed.
bool IsValueUnchanged(const CVxValue& value) {
    const CVxString& def = value.GetDefaultText();
    if (def.IsEmpty()) return false;
    return def.GetAt(0) == 'N' || IsValueAtDefault(value);
}

// Effects with rules of their own come first and the general rule last. "Primary", "Secondary" and
// "SecondaryLayer" are standard kinds too, so their branch has to stay ahead of it.
bool IsAtDefaults(const CVxShaderParamStorage& layer, bool ignoreGrayOut) {
    const CVxString& effect = layer.GetEffectName();
    const u32 n = layer.GetValueCount();
    if (Is(effect, "QUORAN.ColorSpace")) {
        CVxString text;
        for (u32 i = 0; i < n; ++i) {
            const CVxValue& v = *layer.GetValueAt(i);
            if (v.GetName().EndsWith("LUT", false)) {
                CVxMetaDataStorage::GetValueText(v, text);
                // For a LUT name both an empty text and "*" count as no LUT.
                if (!text.IsEmpty() && !(text == "*")) return false;
            } else if (!IsValueUnchanged(v)) {
                return false;
            }
        }
        return true;
    }
    if (Is(effect, "Primary") || Is(effect, "Secondary") || Is(effect, "SecondaryLayer")) {
        for (u32 i = 0; i < n; ++i) {
            const CVxValue& v = *layer.GetValueAt(i);
            if (v.GetName().StartsWith("Tab", false)) continue;
            // With ignoreGrayOut the gray-out values and "NeutralGray" do not count as edits; the
            // saving code asks this way.
            if (ignoreGrayOut && (v.GetName().StartsWith("GrayOut", false) || Is(v.GetName(), "NeutralGray"))) continue;
            if (!IsValueUnchanged(v)) return false;
        }
        return true;
    }
    if (Is(effect, "LUT")) {
        const CVxValue* v = layer.FindValue("LUT");
        CVxString text;
        if (v) CVxMetaDataStorage::GetValueText(*v, text);
        // A missing value leaves the text empty and so counts as no LUT.
        return text.IsEmpty();
    }
    if (Is(effect, "ColorCurves")) {
        for (const char* c : {"HueSatCurve", "HueHueCurve", "HueLumCurve"})
            if (!CurveIsNeutral(layer, c, ":0@0;0@1", ":1@0;1@1")) return false;
        for (const char* c : {"LumSatCurve", "SatSatCurve"})
            if (!CurveIsNeutral(layer, c, ":0@0;0@1", nullptr)) return false;
        return true;
    }
    if (Is(effect, "RGBCurves")) {
        for (const char* c : {"PrimaryRGBCurvesLuminance", "PrimaryRGBCurvesRed", "PrimaryRGBCurvesGreen", "PrimaryRGBCurvesBlue"})
            if (!CurveIsNeutral(layer, c, ":0@0;1@1", nullptr)) return false;
        return true;
    }
    if (Is(effect, "ToneCurves")) {
        for (const char* c : {"ToneCurvesLuma", "ToneCurvesRed", "ToneCurvesGreen", "ToneCurvesBlue"})
            if (!CurveIsNeutral(layer, c, ":0@0;1@1", nullptr)) return false;
        return true;
    }
    // An effect that no rule covers is taken as a change, so it is not dropped by mistake.
    if (!IsStandardKind(effect)) return false;
    for (u32 i = 0; i < n; ++i) {
        const CVxValue& v = *layer.GetValueAt(i);
        // Names with a leading underscore are not judged as corrections.
        if (v.GetName().StartsWith("_")) continue;
        if (!IsValueUnchanged(v)) return false;
    }
    return true;
}

// Beyond hidden, disabled and default layers, this finds linearising steps that cancel out. For
// Linearize, Wheels at its defaults, HighlightRecovery, both outer layers are no-ops; once Wheels
// is edited, neither is.
bool IsNoOp(const CVxShaderParamStorage& layer, bool ignoreGrayOut) {
    const CVxString& effect = layer.GetEffectName();
    if (!layer.IsVisible() || !layer.IsEnabled() || effect.IsEmpty()) return true;
    if (Is(effect, "noop")) return true;
    if (IsAtDefaults(layer, ignoreGrayOut)) return true;
    const CVxLayerArray* g = layer.GetList();
    // Without a list there are no neighbours to cancel against, so the layer counts as acting.
    if (!g) return false;
    const CVxValue* gamma = layer.FindValue("Gamma");
    if (!IsLinearising(effect) || !gamma) return false;
    const i32 at = g->Find(&layer);
    if (at < 0) return false;

    // The partner of a linearising layer lies towards the front for the
    // reverse step, towards the end for the forward one.
    const bool backwards = Is(effect, "HighlightRecovery") || gamma->GetDouble(0.0) < 1.0;
    // Linearize with gamma 2.4 searches towards the end, with gamma 0.45 towards the front;
    // HighlightRecovery goes towards the front at any gamma.
    const i64 step = backwards ? -1 : 1;
    const i64 n = g->GetCount();
    std::vector<u8> hidden;
    // The first layer that really acts decides: a linearising one is the partner, any other
    // correction stands in between. The recursive call ends at once, since linearising layers are
    // caught before it and do not start a search of their own.
    for (i64 i = at + step; i >= 0 && i < n; i += step) {
        const CVxShaderParamStorage& l = *g->GetAt(u32(i));
        bool partner = false;
        if (IsLinearising(l.GetEffectName()))
            partner = true;
        else if (l.GetEffectName().StartsWith("__Group", false) || IsNoOp(l, false))
            continue;
        if (!l.IsVisible() || !l.IsEnabled()) continue;
        // Computed when the first candidate turns up and then kept. The list holds at least this
        // layer, so an empty vector means not computed yet.
        if (hidden.empty()) hidden = HiddenEnclosures(*g);
        if (hidden[size_t(i)]) continue;
        return partner;
    }
    return false;
}

// Walks from the end, so a group's end is met before its members and its visibility is known in
// time.
bool IsGradingNoOp(const CVxGradingParamStorage& grading, bool ignoreGrayOut) {
    i64 depth = 0;
    i64 hiddenAt = -1;  // depth at which a hidden group was entered
    for (u32 i = grading.GetLayerCount(); i-- > 0;) {
        const CVxShaderParamStorage& l = *grading.GetLayer(i);
        const CVxString& effect = l.GetEffectName();
        if (effect.StartsWith("__")) {
            if (Is(effect, "__GroupEnd")) {
                ++depth;
                // The outermost hidden group alone is recorded. If it was entered at depth 1, a
                // nested group goes to 2 and back without ending it.
                if (hiddenAt < 0 && !l.IsVisible()) hiddenAt = depth;
            } else if (Is(effect, "__GroupBegin")) {
                // Compared before depth is lowered, because hiddenAt holds the depth inside the
                // group.
                if (hiddenAt == depth) hiddenAt = -1;
                --depth;
            }
            continue;
        }
        // Linearising layers are passed over, so they do not by themselves make the grading count
        // as changed.
        if (hiddenAt >= 0 || IsLinearising(effect)) continue;
        if (!IsNoOp(l, ignoreGrayOut)) return false;
    }
    return true;
}

const u32* GetUnbakeableEffectKeys(u32& count) {
    count = 20;
    // Points at the static table, which the caller must not free.
    return kUnbakeable;
}

bool CanBakeLayerToLUT(const CVxShaderParamStorage& layer) {
    const u32 key = layer.GetEffectName().GetCRC32(true);
    for (u32 k : kUnbakeable)
        if (k == key) return false;
    return true;
}

// Visibility is not asked, so a hidden layer with a listed effect also rules baking out. An empty
// grading can be baked.
bool CanBakeToLUT(const CVxGradingParamStorage& grading) {
    for (u32 i = 0; i < grading.GetLayerCount(); ++i)
        if (!CanBakeLayerToLUT(*grading.GetLayer(i))) return false;
    return true;
}

bool HasToAlphaLayer(const CVxGradingParamStorage& grading) {
    for (u32 i = 0; i < grading.GetLayerCount(); ++i)
        if (grading.GetLayer(i)->GetEffectName().EndsWith("ToAlpha", false)) return true;
    return false;
}

bool IsGrayOut(const CVxShaderParamStorage& layer) {
    const CVxValue* v = layer.FindValue("GrayOut");
    // A missing value and one within 1e-9 of zero both mean no gray-out.
    return v && v->GetDouble(0.0) > 1e-9;
}

bool HasGrayOutLayer(const CVxGradingParamStorage& grading) {
    for (u32 i = 0; i < grading.GetLayerCount(); ++i)
        if (IsGrayOut(*grading.GetLayer(i))) return true;
    return false;
}

void ClearGrayOut(CVxShaderParamStorage& layer) {
    if (!IsGrayOut(layer)) return;
    if (CVxValue* v = layer.FindValueForWrite("GrayOut")) v->SetInt(0);
}

void ClearGrayOut(CVxGradingParamStorage& grading) {
    // Tested first, so that MakeUnique and the writes behind it are reached only when there is
    // something to clear.
    if (!HasGrayOutLayer(grading)) return;
    grading.MakeUnique();
    for (u32 i = 0; i < grading.GetLayerCount(); ++i) ClearGrayOut(*grading.GetLayer(i));
}

// Reports which ranges have edited values; for effects other than "Primary" the flags keep their
// initial state.
SVxPrimaryRanges GetPrimaryRanges(const CVxShaderParamStorage& layer) {
    SVxPrimaryRanges r;
    if (!Is(layer.GetEffectName(), "Primary")) return r;
    static const char* const kGlobal[] = {"gamma",   "Pivot",   "Contrast", "offset",     "Temperature",
                                          "Magenta", "Overall", "gain",     "saturation", "PostSat"};
    for (u32 i = 0; i < layer.GetValueCount(); ++i) {
        const CVxValue& v = *layer.GetValueAt(i);
        if (!v.GetDefaultText().IsEmpty() && IsValueUnchanged(v)) continue;
        CVxString name = v.GetName();
        if (name.StartsWith("GrayOut", false)) continue;
        char component = 0;
        const u32 len = name.GetLength();
        // Splits off a component suffix: "GainLMH.Y" becomes "GainLMH" with component Y, which
        // marks the mid range. A global name is likewise matched without its suffix.
        if (len >= 2 && name[len - 2] == '.') {
            component = name[len - 1];
            name.DeleteRight(2);
        }
        if (name.EndsWith("LMH", false)) {
            if (component == 'X') r.bLow = true;
            if (component == 'Y') r.bMid = true;
            if (component == 'Z') r.bHigh = true;
        } else if (name.EndsWith("Low", false)) {
            r.bLow = true;
        } else if (name.EndsWith("Mid", false)) {
            r.bMid = true;
        } else if (name.EndsWith("High", false)) {
            // The range endings are tested before the global names, so "gammaLow" counts as low
            // and not as global. A name in neither group sets no flag.
            r.bHigh = true;
        } else if (!r.bGlobal) {
            for (const char* g : kGlobal)
                if (Is(name, g)) r.bGlobal = true;
        }
    }
    return r;
}

// Fills in missing middle and tolerance values for the six HLS ranges and resets the tolerance
// defaults. A range without a single RangeHLS component is left alone; one component is enough to
// treat all three.
void RepairHLSDefaults(CVxShaderParamStorage& layer) {
    static const char* const kComponents[3] = {".X", ".Y", ".Z"};
    static const char* const kMiddleDefaults[3] = {"N180.0", "N0.5", "N0.5"};
    static const f64 kTolerances[3] = {15.0, 1.0, 1.0};
    CVxString name;
    for (u32 range = 1; range <= 6; ++range) {
        bool used = false;
        for (const char* c : kComponents) {
            name.Format("RangeHLS%u%s", range, c);
            used = used || layer.FindValue(name);
        }
        if (!used) continue;
        for (u32 k = 0; k < 3; ++k) {
            name.Format("MiddleHLS%u%s", range, kComponents[k]);
            if (!layer.FindValue(name)) layer.SetDouble(name, 0.0, kMiddleDefaults[k]);
            name.Format("RangeHLS%u%s", range, kComponents[k]);
            const CVxValue* rv = layer.FindValue(name);
            const f64 width = rv ? rv->GetDouble(0.0) : 0.0;
            name.Format("ToleranceHLS%u%s", range, kComponents[k]);
            if (!layer.FindValue(name)) {
                // With RangeHLS1.X at 20 and no ToleranceHLS1.X, the tolerance is added as 15 with
                // default "N0.0". At zero width it stays missing.
                if (width >= 1e-9) layer.SetDouble(name, kTolerances[k], "N0.0");
            } else if (CVxValue* tv = layer.FindValueForWrite(name)) {
                tv->SetDefaultText("N0.0");
                tv->SetDefaultDouble(0.0, false);
                // A range without width gets no tolerance either; otherwise the stored tolerance
                // is kept and just its default is replaced.
                if (width < 1e-9) tv->SetDouble(0.0);
            }
        }
    }
}

}  // namespace Tintora

VX_NAMESPACE_END
