// The colour panel's 75 parameters, mapped onto the layers of the Korvane
// Color group at the head of the first keyframe. The group is kept
// identical in every keyframe: getters read the first keyframe, setters
// write every keyframe.
#include <algorithm>
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/files/VxPath.h"
#include "imaging/grading/curves/VxAnimation.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxKvColorTemplate.h"
#include "imaging/grading/model/VxLayerRules.h"
#include "imaging/grading/model/VxShadingMaskInterface.h"
#include "imaging/storage/VxPropertyList.h"
#include "platform/strandbase/SbColorSpaceUtils.h"

// Translates parameter ids into reads and writes on grading layers. A setter goes through
// EnsureColorGroup, which builds a missing group in keyframe 0 and copies it to the other
// keyframes, then writes through m_Layout, a cache from parameter id to layer index. Getters only
// call UpdateParameterLayout and read keyframe 0. Since one index serves all keyframes, code that
// inserts or removes layers must call InvalidateParameterLayout before the layout is used again.
// ApplyLook, SetIntensity and ConvertLoadedLook are the members that restructure layers, working
// on keyframe 0 inside the preset group found between m_Layout[14] and m_Layout[15].
VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

// One row per parameter; the row's position is the parameter id that the methods below hard-code
// (15, 69 to 71, 73, 74), so rows can't be reordered or inserted on their own. A name is unique
// only within its layer: "DiffWhite" is ids 5, 41 and 57, told apart by m_Layout.
struct SParameter {
    const char* name;
    u32 kind;
    // These limits are only reported by GetParameterRange. The setters store the value they are
    // given without clamping it.
    f64 min, softMin, softMax, max, def;
};

// Kinds: 0 boolean, 1 number, 3 wheel, 4 tint (components default to 1),
// 5 HLS vector, 6-11 curves, 12 text.
constexpr SParameter kParameters[CGrading::kParameterCount] = {
    {"__Visible", 0, 0, 0, 0, 0, 0},              // 0 BasicCorrection layer (visible flag)
    {"LUT", 12, 0, 0, 0, 0, 0},                   // 1 input LUT layer
    {"Temp", 1, -300, -100, 100, 300, 0},         // 2 BasicCorrection layer
    {"Tint", 1, -300, -100, 100, 300, 0},         // 3 BasicCorrection layer
    {"Exposure", 1, -7, -5, 5, 7, 0},             // 4 BasicCorrection layer
    {"DiffWhite", 1, 100, 100, 1000, 1000, 100},  // 5 BasicCorrection layer
    {"Contrast", 1, -150, -100, 100, 150, 0},     // 6 BasicCorrection layer
    {"Highlights", 1, -150, -100, 100, 150, 0},   // 7 BasicCorrection layer
    {"Shadows", 1, -150, -100, 100, 150, 0},      // 8 BasicCorrection layer
    {"Whites", 1, -150, -100, 100, 150, 0},       // 9 BasicCorrection layer
    {"Blacks", 1, -150, -100, 100, 150, 0},       // 10 BasicCorrection layer
    {"Specular", 1, -150, -100, 100, 150, 0},     // 11 BasicCorrection layer
    {"Saturation", 1, 0, 0, 200, 300, 100},       // 12 BasicCorrection layer
    {"__Visible", 0, 0, 0, 0, 0, 0},              // 13 Look group end (visible flag)
    {"__Preset", 12, 0, 0, 0, 0, 0},              // 14 Preset group begin
    {"__Intensity", 1, 0, 0, 200, 200, 100},      // 15 Preset group end
    {"Fade", 1, 0, 0, 100, 150, 0},               // 16 LookAdjustments
    {"Vibrance", 1, -100, -100, 100, 100, 0},     // 17 LookAdjustments
    {"Saturation", 1, 0, 0, 200, 300, 100},       // 18 LookAdjustments
    {"HighlightTint", 4, 0, 0, 0, 0, 0},          // 19 LookAdjustments
    {"ShadowTint", 4, 0, 0, 0, 0, 0},             // 20 LookAdjustments
    {"LoHiSplit", 1, -150, -100, 100, 150, 0},    // 21 LookAdjustments
    {"Sharpness", 1, -100, -100, 100, 100, 0},    // 22 Sharpness
    {"__Visible", 0, 0, 0, 0, 0, 0},              // 23 Curves group end (visible flag)
    {"__Visible", 0, 0, 0, 0, 0, 0},              // 24 ToneCurves (visible flag)
    {"Range", 1, 100, 100, 10000, 10000, 100},    // 25 ToneCurves
    {"ToneCurvesLuma", 6, 0, 0, 0, 0, 0},         // 26 ToneCurves
    {"ToneCurvesRed", 6, 0, 0, 0, 0, 0},          // 27 ToneCurves
    {"ToneCurvesGreen", 6, 0, 0, 0, 0, 0},        // 28 ToneCurves
    {"ToneCurvesBlue", 6, 0, 0, 0, 0, 0},         // 29 ToneCurves
    {"HueSatEnabled", 0, 0, 0, 0, 0, 0},          // 30 ColorCurves
    {"HueSatCurve", 7, 0, 0, 0, 0, 0},            // 31 ColorCurves
    {"HueHueEnabled", 0, 0, 0, 0, 0, 0},          // 32 ColorCurves
    {"HueHueCurve", 8, 0, 0, 0, 0, 0},            // 33 ColorCurves
    {"HueLumEnabled", 0, 0, 0, 0, 0, 0},          // 34 ColorCurves
    {"HueLumCurve", 9, 0, 0, 0, 0, 0},            // 35 ColorCurves
    {"LumSatEnabled", 0, 0, 0, 0, 0, 0},          // 36 ColorCurves
    {"LumSatCurve", 10, 0, 0, 0, 0, 0},           // 37 ColorCurves
    {"SatSatEnabled", 0, 0, 0, 0, 0, 0},          // 38 ColorCurves
    {"SatSatCurve", 11, 0, 0, 0, 0, 0},           // 39 ColorCurves
    {"__Visible", 0, 0, 0, 0, 0, 0},              // 40 Wheels group end (visible flag)
    {"DiffWhite", 1, 100, 100, 1000, 1000, 100},  // 41 Wheels
    {"Shadows", 3, 0, 0, 0, 0, 0},                // 42 Wheels
    {"Midtones", 3, 0, 0, 0, 0, 0},               // 43 Wheels
    {"Highlights", 3, 0, 0, 0, 0, 0},             // 44 Wheels
    {"Specular", 3, 0, 0, 0, 0, 0},               // 45 Wheels
    {"__Visible", 0, 0, 0, 0, 0, 0},              // 46 Secondaries group end (visible flag)
    {"enableHLS.x", 0, 0, 0, 0, 0, 0},            // 47 SecondaryLayer
    {"enableHLS.y", 0, 0, 0, 0, 0, 0},            // 48 SecondaryLayer
    {"enableHLS.z", 0, 0, 0, 0, 0, 0},            // 49 SecondaryLayer
    {"invert.x", 0, 0, 0, 0, 0, 0},               // 50 SecondaryLayer
    {"middleHLS", 5, 0, 0, 0, 0, 0},              // 51 SecondaryLayer
    {"rangeHLS", 5, 0, 0, 0, 0, 0},               // 52 SecondaryLayer
    {"toleranceHLS", 5, 0, 0, 0, 0, 0},           // 53 SecondaryLayer
    {"Denoise", 1, 0, 0, 100, 100, 0},            // 54 SecondaryLayer
    {"Blur", 1, 0, 0, 30, 1000, 0},               // 55 SecondaryLayer
    {"ShowKey", 1, 0, 0, 3, 3, 0},                // 56 SecondaryLayer
    {"DiffWhite", 1, 100, 100, 1000, 1000, 0},    // 57 SecondaryLayer (neutral 0, outside its range)
    {"Shadows", 3, 0, 0, 0, 0, 0},                // 58 SecondaryLayer
    {"Midtones", 3, 0, 0, 0, 0, 0},               // 59 SecondaryLayer
    {"Highlights", 3, 0, 0, 0, 0, 0},             // 60 SecondaryLayer
    {"Specular", 3, 0, 0, 0, 0, 0},               // 61 SecondaryLayer
    {"Temp", 1, -300, -100, 100, 300, 0},         // 62 SecondaryLayer
    {"Tint", 1, -300, -100, 100, 300, 0},         // 63 SecondaryLayer
    {"Contrast", 1, -150, -100, 100, 150, 0},     // 64 SecondaryLayer
    {"Sharpness", 1, -100, -100, 100, 100, 0},    // 65 SecondaryLayer
    {"Saturation", 1, 0, 0, 200, 300, 100},       // 66 SecondaryLayer
    {"__Visible", 0, 0, 0, 0, 0, 0},              // 67 Vignette (visible flag)
    {"Vignette", 1, -5, -3, 3, 5, 0},             // 68 Vignette
    {"__Midpoint", 1, 0, 0, 100, 100, 50},        // 69 Vignette
    {"__Roundness", 1, -100, -100, 100, 100, 0},  // 70 Vignette
    {"__Feather", 1, 0, 0, 100, 100, 50},         // 71 Vignette
    {"Desaturation", 0, 0, 0, 0, 0, 0},           // 72 HighlightRecovery
    {"__CustomOn", 0, 0, 0, 0, 0, 0},             // 73 first layer of the group
    {"", 0, 0, 0, 0, 0, 0},                       // 74 index after the group
};

bool Is(const CVxString& effect, const char* name) { return effect.Compare(name, 1) == 0; }

// A parameter with this name is the visible flag of its layer, not a stored value, so the bool
// getter and setter branch on it before looking up a name.
bool IsVisibleFlag(u32 id) { return CVxString(kParameters[id].name) == "__Visible"; }

// Gradings are given back with Release() rather than deleted. Templates, copies and extracted
// groups are held this way, so they are released on early returns too.
struct SReleaser {
    void operator()(CVxGradingParamStorage* g) const { g->Release(); }
};
using GradingPtr = std::unique_ptr<CVxGradingParamStorage, SReleaser>;

// The index of the end marker that closes the group begun at begin; limit
// when there is none below it.
u32 FindGroupClose(const CVxGradingParamStorage& g, u32 begin, u32 limit) {
    // Depth starts at 1 for the group at begin, which is not examined itself. With begin 3, a
    // nested pair at 5 and 7 and an end marker at 9, depth goes 1, 2, 1, 0 and the result is 9.
    // Callers must compare the result with limit before using it as an index.
    u32 depth = 1;
    for (u32 i = begin + 1; i < limit; ++i) {
        const CVxShaderParamStorage& l = *g.GetLayer(i);
        if (CVxGradingParamStorage::IsGroupBegin(l))
            ++depth;
        else if (CVxGradingParamStorage::IsGroupEnd(l) && --depth == 0)
            return i;
    }
    return limit;
}

// The caller owns the returned layer until it is passed to InsertOrDelete.
CVxShaderParamStorage* NewLinearize(const char* customName, f64 gamma) {
    auto* l = new CVxShaderParamStorage;
    l->SetEffectName("Linearize");
    l->SetCustomName(customName);
    l->SetDouble("Gamma", gamma, "1.0");
    return l;
}

// Takes ownership of layer in both outcomes: the grading keeps it, or it is deleted here when the
// insertion is refused. The caller must not touch the pointer afterwards.
void InsertOrDelete(CVxGradingParamStorage& g, u32 index, CVxShaderParamStorage* layer) {
    if (!g.InsertLayer(index, layer)) delete layer;
}

}  // namespace

// ---- static tables ----

const CVxString& CGrading::GetParameterName(u32 id) {
    // The strings are built once, on the first call, and live in a static table because the
    // function returns a reference to them.
    static const CVxString* names = [] {
        static CVxString table[kParameterCount];
        for (u32 i = 0; i < kParameterCount; ++i) table[i] = kParameters[i].name;
        return table;
    }();
    return id < kParameterCount ? names[id] : CVxString::GetEmpty();
}

// An id out of range counts as a plain number, which also gives GetVectorParameter a fallback of 0
// for it.
u32 CGrading::GetParameterKind(u32 id) { return id < kParameterCount ? kParameters[id].kind : 1; }

void CGrading::GetParameterRange(u32 id, f64* min, f64* softMin, f64* def, f64* softMax, f64* max) {
    // An id out of range borrows row 1, whose limits are all 0, so such a caller receives zeros
    // instead of reading past the table. Each output pointer may be null.
    const SParameter& p = kParameters[id < kParameterCount ? id : 1];
    if (min) *min = p.min;
    if (softMin) *softMin = p.softMin;
    if (def) *def = id < kParameterCount ? p.def : 0.0;
    if (softMax) *softMax = p.softMax;
    if (max) *max = p.max;
}

// ---- layout ----

template <class F>
void CGrading::ForEachKeyframe(F f) {
    // MakeUnique comes before the keyframe pointers are fetched, so f writes to this document's
    // own animation. A return inside f only skips the current keyframe.
    if (!m_pAnimation) return;
    m_pAnimation->MakeUnique();
    for (u32 k = 0; k < m_pAnimation->GetKeyframeCount(); ++k) f(*m_pAnimation->GetKeyframe(k));
}

// Must follow any change that moves layer indices. It also clears m_bColorGroupEnsured, so the
// next setter copies the group of keyframe 0 to the other keyframes again.
void CGrading::InvalidateParameterLayout() {
    m_bLayoutValid = 0;
    m_bHasCustomLayers = 0;
    m_bColorGroupEnsured = 0;
    for (u32& l : m_Layout) l = kNoLayer;
}

// Scans keyframe 0 once and caches the result. Afterwards either each id is mapped or none is,
// which lets EnsureColorGroup test a single entry.
void CGrading::UpdateParameterLayout() {
    if (m_bLayoutValid) return;
    InvalidateParameterLayout();
    // Set after InvalidateParameterLayout, which clears it, and before the early returns, so "no
    // group" is cached as well and not searched for on each call.
    m_bLayoutValid = 1;
    if (!m_pAnimation || m_pAnimation->GetKeyframeCount() == 0) return;
    CVxGradingParamStorage& k = *m_pAnimation->GetKeyframe(0);
    if (!k.HasKvColorGroup()) {
        // Without a group, any keyframe whose grading does something counts as having custom
        // layers.
        for (u32 i = 0; i < m_pAnimation->GetKeyframeCount(); ++i)
            if (!IsGradingNoOp(*m_pAnimation->GetKeyframe(i), true)) m_bHasCustomLayers = 1;
        return;
    }
    auto map = [&](u32 from, u32 to, u32 index) {
        for (u32 id = from; id <= to; ++id) m_Layout[id] = index;
    };
    m_Layout[73] = 0;
    const u32 n = k.GetLayerCount();
    // Layer 0 is the begin marker of the colour group, so the scan starts behind it at depth 1 and
    // ends once the matching end marker brings depth to 0. Custom layers after the group are
    // therefore not mistaken for panel layers.
    u32 i = 1, depth = 1;
    while (depth != 0 && i < n) {
        const CVxShaderParamStorage& l = *k.GetLayer(i);
        const CVxString& e = l.GetEffectName();
        // The preset group is jumped over as a whole. A look may contain its own LUT or Sharpness
        // layer, and scanning it would map ids 1 or 22 to the look instead of the panel's layer.
        if (CVxGradingParamStorage::IsGroupBegin(l) && l.FindValue("__Preset")) {
            const u32 close = FindGroupClose(k, i, n);
            m_Layout[14] = i;
            if (close < n) m_Layout[15] = close;
            i = close + 1;
            continue;
        }
        if (CVxGradingParamStorage::IsGroupBegin(l)) {
            ++depth;
        } else if (CVxGradingParamStorage::IsGroupEnd(l)) {
            // The end marker of each subgroup carries the value that identifies it, so the group's
            // visible flag is mapped to the end marker and not to the begin marker.
            if (l.FindValue("__Look"))
                m_Layout[13] = i;
            else if (l.FindValue("__Curves"))
                m_Layout[23] = i;
            else if (l.FindValue("__Wheels"))
                m_Layout[40] = i;
            else if (l.FindValue("__Secondaries"))
                m_Layout[46] = i;
            --depth;
        } else if (Is(e, "LUT") || Is(e, "ASC-Combined")) {
            m_Layout[1] = i;
        } else if (e.StartsWith("BasicCorrection", false)) {
            m_Layout[0] = i;
            map(2, 12, i);
        } else if (Is(e, "LookAdjustments")) {
            map(16, 21, i);
        } else if (Is(e, "Sharpness")) {
            m_Layout[22] = i;
        } else if (Is(e, "ToneCurves")) {
            map(24, 29, i);
        } else if (Is(e, "ColorCurves")) {
            map(30, 39, i);
        } else if (Is(e, "Wheels")) {
            map(41, 45, i);
        } else if (Is(e, "SecondaryLayer")) {
            map(47, 66, i);
        } else if (Is(e, "Vignette")) {
            map(67, 71, i);
        } else if (Is(e, "HighlightRecovery")) {
            m_Layout[72] = i;
        }
        ++i;
    }
    // i is now one past the group's end marker. With a group in layers 0 to 19 of 22, entry 74
    // becomes 20 and there are custom layers; with exactly 20 layers it is 20 as well, but there
    // are none. The clamp covers an unclosed preset group, where i reaches n + 1.
    m_Layout[74] = i < n ? i : n;
    m_bHasCustomLayers = i < n ? 1 : 0;
    for (u32 id = 0; id < kParameterCount; ++id) {
        if (m_Layout[id] != kNoLayer) continue;
        // An incomplete group is removed everywhere, so the next
        // EnsureColorGroup builds a whole one.
        for (u32 f = 0; f < m_pAnimation->GetKeyframeCount(); ++f) m_pAnimation->GetKeyframe(f)->RemoveKvColorGroup();
        // m_bLayoutValid stays 1 with all entries at kNoLayer, which is the state EnsureColorGroup
        // recognises as a missing group.
        for (u32& l : m_Layout) l = kNoLayer;
        m_bHasCustomLayers = 0;
        break;
    }
}

// Setters call this before using m_Layout. The two flags make repeated calls cheap until the
// layout is invalidated.
void CGrading::EnsureColorGroup() {
    if (m_bColorGroupEnsured && m_bLayoutValid) return;
    if (!m_pAnimation) return;
    UpdateParameterLayout();
    // Entry 0 stands for the whole group, because UpdateParameterLayout leaves no partial mapping
    // behind.
    if (m_Layout[0] == kNoLayer) {
        m_pAnimation->MakeUnique();
        GradingPtr tmpl(CreateKvColorGrading(m_uVersion));
        m_pAnimation->GetKeyframe(0)->InsertGrading(0, *tmpl, "Korvane Color", true, false);
        // The insertion changed the layers, and the cached "no group" result would make
        // UpdateParameterLayout return at once without this call.
        InvalidateParameterLayout();
        UpdateParameterLayout();
    }
    SyncColorGroupToKeyframes();
    m_bColorGroupEnsured = 1;
}

// Keyframe 0 is the source: whatever the group holds in later keyframes is replaced, while their
// layers outside the group stay. The old group is removed first so that a keyframe doesn't end up
// with two. If keyframe 0 has no group, the others just lose theirs.
void CGrading::SyncColorGroupToKeyframes() {
    if (!m_pAnimation || m_pAnimation->GetKeyframeCount() <= 1) return;
    m_pAnimation->MakeUnique();
    GradingPtr group(m_pAnimation->GetKeyframe(0)->ExtractKvColorGroup());
    for (u32 k = 1; k < m_pAnimation->GetKeyframeCount(); ++k) {
        CVxGradingParamStorage& g = *m_pAnimation->GetKeyframe(k);
        g.RemoveKvColorGroup();
        if (group) g.InsertGrading(0, *group, CVxString(), false, false);
    }
}

// Null for an unknown or unmapped id. The cached index is used as it is, so the caller must have
// brought the layout up to date.
CVxShaderParamStorage* CGrading::GetParameterLayerOf(CVxGradingParamStorage& keyframe, u32 id) const {
    if (id >= kParameterCount || m_Layout[id] == kNoLayer) return nullptr;
    return keyframe.GetLayer(m_Layout[id]);
}

// ---- typed parameters ----

bool CGrading::GetBoolParameter(u32 id) {
    if (id >= kParameterCount || !m_pAnimation) return false;
    UpdateParameterLayout();
    // Id 74 is answered from the flag before any layer lookup, because its index may equal the
    // layer count when nothing follows the group.
    if (id == 74) return m_bHasCustomLayers != 0;
    const CVxShaderParamStorage* l = GetParameterLayerOf(*m_pAnimation->GetKeyframe(0), id);
    if (!l) return false;
    if (IsVisibleFlag(id)) return l->IsVisible();
    const CVxValue* v = l->FindValue(kParameters[id].name);
    return v ? v->GetBool(false) : false;
}

void CGrading::SetBoolParameter(u32 id, bool value) {
    // Id 74 is derived from the layers present and can't be set.
    if (id >= kParameterCount || id == 74 || !m_pAnimation) return;
    EnsureColorGroup();
    // Switches the layers after the group in each keyframe, up to that keyframe's own layer count,
    // as keyframes may differ there. The code then goes on to store the flag itself under
    // "__CustomOn" in layer 0, where GetBoolParameter reads it.
    if (id == 73) {
        ForEachKeyframe([&](CVxGradingParamStorage& k) {
            for (u32 i = m_Layout[74]; i < k.GetLayerCount(); ++i) k.SetLayerEnabled(i, value);
        });
    }
    const CVxString name(kParameters[id].name);
    ForEachKeyframe([&](CVxGradingParamStorage& k) {
        if (m_Layout[id] == kNoLayer) return;
        CVxShaderParamStorage* l = k.GetLayerForWrite(m_Layout[id]);
        if (!l) return;
        if (IsVisibleFlag(id)) {
            l->SetVisible(value);
            // The input LUT has no visible flag of its own among the parameters, so it is shown
            // and hidden together with the basic correction.
            if (id == 0 && m_Layout[1] != kNoLayer)
                if (CVxShaderParamStorage* input = k.GetLayerForWrite(m_Layout[1])) input->SetVisible(value);
        } else if (CVxValue* v = l->FindValueForWrite(name)) {
            v->SetBool(value);
        } else {
            l->SetDouble(name, value ? 1.0 : 0.0, name.Find("HLS") >= 0 ? "N1" : "0");
        }
    });
}

f64 CGrading::GetDoubleParameter(u32 id) {
    if (id >= kParameterCount || !m_pAnimation) return 0.0;
    UpdateParameterLayout();
    CVxShaderParamStorage* l = GetParameterLayerOf(*m_pAnimation->GetKeyframe(0), id);
    if (!l) return 0.0;
    // Midpoint, roundness and feather are kept in the shading mask of the vignette layer and not
    // among its named values. A missing mask or layer gives 0.0, not the table's default.
    if (id >= 69 && id <= 71) {
        const IVxShadingMask* mask = l->GetShadingMask();
        if (!mask) return 0.0;
        return id == 69 ? mask->GetMidpoint() : id == 70 ? mask->GetRoundness() : mask->GetFeather();
    }
    const CVxValue* v = l->FindValue(kParameters[id].name);
    return v ? v->GetDouble(0.0) : 0.0;
}

void CGrading::SetDoubleParameter(u32 id, f64 value) {
    if (id >= kParameterCount || !m_pAnimation) return;
    EnsureColorGroup();
    // SetIntensity runs first because it can add or remove layers and so move the group end. The
    // code below then stores the value under "__Intensity" at the refreshed index. It is stored
    // even when there is no look yet, and ApplyLook picks it up from there.
    if (id == 15) SetIntensity(value);
    if (id >= 69 && id <= 71) {
        ForEachKeyframe([&](CVxGradingParamStorage& k) {
            if (m_Layout[id] == kNoLayer) return;
            CVxShaderParamStorage* l = k.GetLayerForWrite(m_Layout[id]);
            IVxShadingMask* mask = l ? l->GetShadingMask() : nullptr;
            if (!mask) return;
            // Called before the mask is changed, so that the new value goes into data belonging to
            // this keyframe's mask.
            mask->MakeDataUnique();
            if (id == 69)
                mask->SetMidpoint(value);
            else if (id == 70)
                mask->SetRoundness(value);
            else
                mask->SetFeather(value);
        });
    }
    const CVxString name(kParameters[id].name);
    const char* def = (id == 12 || id == 15 || id == 18 || id == 66) ? "100" : (id == 5 || id == 41) ? "N100" : "0";
    ForEachKeyframe([&](CVxGradingParamStorage& k) {
        if (m_Layout[id] == kNoLayer) return;
        CVxShaderParamStorage* l = k.GetLayerForWrite(m_Layout[id]);
        if (!l) return;
        if (CVxValue* v = l->FindValueForWrite(name))
            v->SetDouble(value);
        else
            l->SetDouble(name, value, def);
    });
}

void CGrading::GetVectorParameter(u32 id, f64* x, f64* y, f64* z) {
    // A tint component that isn't stored reads as 1; any other vector component reads as 0.
    const f64 fallback = GetParameterKind(id) == 4 ? 1.0 : 0.0;
    f64* out[3] = {x, y, z};
    const CVxShaderParamStorage* l = nullptr;
    if (id < kParameterCount && m_pAnimation) {
        UpdateParameterLayout();
        l = GetParameterLayerOf(*m_pAnimation->GetKeyframe(0), id);
    }
    static const char* kSuffix[3] = {".x", ".y", ".z"};
    for (u32 c = 0; c < 3; ++c) {
        if (!out[c]) continue;
        // A vector is stored as three separate numbers, such as "Shadows.x", "Shadows.y" and
        // "Shadows.z". Each is looked up on its own, so one missing component falls back without
        // affecting the others.
        const CVxValue* v = l ? l->FindValue(CVxString(kParameters[id < kParameterCount ? id : 0].name) + kSuffix[c]) : nullptr;
        *out[c] = v ? v->GetDouble(0.0) : fallback;
    }
}

void CGrading::SetVectorParameter(u32 id, f64 x, f64 y, f64 z) {
    if (id >= kParameterCount || !m_pAnimation) return;
    EnsureColorGroup();
    const u32 kind = GetParameterKind(id);
    const char* def = kind == 4 ? "1" : id == 51 ? "N0.5" : (id == 52 || id == 53) ? "N0" : "0";
    const f64 values[3] = {x, y, z};
    static const char* kSuffix[3] = {".x", ".y", ".z"};
    ForEachKeyframe([&](CVxGradingParamStorage& k) {
        if (m_Layout[id] == kNoLayer) return;
        CVxShaderParamStorage* l = k.GetLayerForWrite(m_Layout[id]);
        if (!l) return;
        for (u32 c = 0; c < 3; ++c) {
            const CVxString name = CVxString(kParameters[id].name) + kSuffix[c];
            if (CVxValue* v = l->FindValueForWrite(name))
                v->SetDouble(values[c]);
            else
                l->SetDouble(name, values[c], def);
        }
    });
}

// Returns a usable curve in any case for ids 26 to 39: a missing or too short one is replaced by a
// neutral curve. Other ids leave the curve without keys.
void CGrading::GetCurveParameter(u32 id, CVxAnimation& curve) {
    curve.DeleteAllKeys();
    if (id < 26 || id > 39) return;
    // Despite its name this covers all five curves of the ColorCurves layer, including LumSatCurve
    // (37) and SatSatCurve (39).
    const bool hue = id == 31 || id == 33 || id == 35 || id == 37 || id == 39;
    curve.SetInterpolation(hue ? CVxAnimation::kNonOvershoot : CVxAnimation::kCubic);
    curve.SetExtrapolation(CVxAnimation::kValue);
    if (m_pAnimation) {
        UpdateParameterLayout();
        if (const CVxShaderParamStorage* l = GetParameterLayerOf(*m_pAnimation->GetKeyframe(0), id))
            if (const CVxValue* v = l->FindValue(kParameters[id].name)) curve.FromString(v->GetString());
    }
    // The neutral colour curve is flat at 1.0, with keys at -2, -1, 2 and 3 that lie outside the
    // range 0 to 1. The neutral tone curve is the identity from (0, 0) to (1, 1).
    if (hue && curve.GetKeyCount() < 4) {
        curve.DeleteAllKeys();
        for (f64 t : {-2.0, -1.0, 2.0, 3.0}) curve.SetKey(1.0, t, true);
    } else if (!hue && curve.GetKeyCount() < 2) {
        curve.DeleteAllKeys();
        curve.SetKey(0.0, 0.0, true);
        curve.SetKey(1.0, 1.0, true);
    }
}

void CGrading::SetCurveParameter(u32 id, const CVxAnimation& curve) {
    if (id < 26 || id > 39 || !m_pAnimation) return;
    EnsureColorGroup();
    const CVxString name(kParameters[id].name);
    // Converted once, outside the loop, so each keyframe gets the same text.
    const CVxString text = curve.ToString();
    ForEachKeyframe([&](CVxGradingParamStorage& k) {
        if (m_Layout[id] == kNoLayer) return;
        CVxShaderParamStorage* l = k.GetLayerForWrite(m_Layout[id]);
        if (!l) return;
        if (CVxValue* v = l->FindValueForWrite(name))
            v->SetString(text);
        else
            l->SetString(name, text, CVxString());
    });
}

// ---- look colour space and HDR ----

bool CGrading::GetLookColorSpace(CVxGuid& out) {
    // out keeps its old content when there is no stored value. When the stored id is an undefined
    // colour space, out is written and the result is still false.
    if (!m_pAnimation) return false;
    UpdateParameterLayout();
    const CVxShaderParamStorage* l = GetParameterLayerOf(*m_pAnimation->GetKeyframe(0), 14);
    const CVxValue* v = l ? l->FindValue("LookColorSpace") : nullptr;
    if (!v) return false;
    out = GuidFromString(v->GetString());
    u8 bytes[16];
    // The first three GUID fields are written high byte first, whatever the byte order of the
    // machine: a first field of 0x11223344 becomes 11 22 33 44. Copying the struct's memory would
    // swap these bytes on a little-endian machine.
    for (u32 i = 0; i < 4; ++i) bytes[i] = u8(out.m_uData1 >> (24 - 8 * i));
    bytes[4] = u8(out.m_uData2 >> 8);
    bytes[5] = u8(out.m_uData2);
    bytes[6] = u8(out.m_uData3 >> 8);
    bytes[7] = u8(out.m_uData3);
    for (u32 i = 0; i < 8; ++i) bytes[8 + i] = out.m_Data4[i];
    return !SB::ColorSpaceUtils::IsKvSDKColorSpaceIDUndefined(bytes);
}

void CGrading::SetLookColorSpace(const CVxGuid& id) {
    if (!m_pAnimation) return;
    UpdateParameterLayout();
    const CVxString text = GuidToString(id);
    // Without a colour group the end is 0 and nothing is written; this setter doesn't create the
    // group. In each keyframe only the first layer inside the group that already has the value is
    // changed.
    const u32 end = m_Layout[74] == kNoLayer ? 0 : m_Layout[74];
    ForEachKeyframe([&](CVxGradingParamStorage& k) {
        for (u32 i = 0; i < end && i < k.GetLayerCount(); ++i) {
            if (!k.GetLayer(i)->FindValue("LookColorSpace")) continue;
            k.GetLayerForWrite(i)->SetString("LookColorSpace", text, CVxString());
            break;
        }
    });
}

void CGrading::SetHDR(bool hdr) {
    // An unchanged setting returns before EnsureColorGroup, so repeating the current state neither
    // builds the group nor touches a keyframe.
    if ((m_bHDR != 0) == hdr || !m_pAnimation) return;
    m_bHDR = hdr ? 1 : 0;
    EnsureColorGroup();
    const u32 end = m_Layout[74] == kNoLayer ? 0 : m_Layout[74];
    ForEachKeyframe([&](CVxGradingParamStorage& k) {
        for (u32 i = 0; i < end && i < k.GetLayerCount(); ++i) {
            const CVxString& e = k.GetLayer(i)->GetEffectName();
            if (e.StartsWith("__Group", false)) continue;
            if (!(e.StartsWith("BasicCorrection", false) || Is(e, "HighlightRecovery") || Is(e, "ToneCurves") || Is(e, "Vignette") ||
                  Is(e, "Wheels") || Is(e, "SecondaryLayer")))
                continue;
            CVxShaderParamStorage* l = k.GetLayerForWrite(i);
            if (CVxValue* v = l->FindValueForWrite("HDR"))
                v->SetDouble(hdr ? 1.0 : 0.0);
            else
                l->SetDouble("HDR", hdr ? 1.0 : 0.0, hdr ? "1" : "0");
        }
    });
}

// ---- looks ----

void CGrading::ApplyLook(CVxUndoData* look, const CVxString& groupName) {
    if (!m_pAnimation) return;
    UpdateParameterLayout();
    const u32 P = m_Layout[14], E = m_Layout[15];
    if (P == kNoLayer || E == kNoLayer || E <= P) return;
    m_pAnimation->MakeUnique();
    CVxGradingParamStorage& K = *m_pAnimation->GetKeyframe(0);
    const CVxValue* iv = K.GetLayer(E)->FindValue("__Intensity");
    const f64 I = iv ? iv->GetDouble(100.0) : 100.0;
    // Removes at the same index each time, because the later layers move down. With P = 2 and E =
    // 7 that is four removals at index 3, after which the end marker is at 3. The intensity had to
    // be read from E before this.
    for (u32 c = E - P - 1; c > 0; --c) K.RemoveLayer(P + 1);
    auto* asGrading = dynamic_cast<CVxGradingParamStorage*>(look);
    auto* asLayer = asGrading ? nullptr : dynamic_cast<CVxShaderParamStorage::CShaderData*>(look);
    if (!asGrading && !asLayer) {
        InvalidateParameterLayout();
        return;
    }
    // The content is built back to front: each insertion at P + 1 pushes the earlier ones down.
    // The layer inserted first therefore ends up last in the group, and the "Linear to Gamma 2.4"
    // layer inserted at the end of the method comes first.
    InsertOrDelete(K, P + 1, NewLinearize("Gamma 2.4 to linear", 2.4));
    if (asGrading) {
        // The caller's look is copied, never changed.
        GradingPtr copy(new CVxGradingParamStorage(*asGrading));
        for (u32 i = 0; i < copy->GetLayerCount(); ++i) {
            const CVxShaderParamStorage& l = *copy->GetLayer(i);
            if (!Is(l.GetEffectName(), "LUT") || l.FindValue("LookColorSpace")) continue;
            copy->GetLayerForWrite(i)->SetString("LookColorSpace", CVxString(), CVxString());
            break;
        }
        const u32 before = K.GetLayerCount();
        K.InsertGrading(P + 1, *copy, groupName, true, false);
        // The last layer of the inserted look (its group end when it got one).
        const u32 last = P + (K.GetLayerCount() - before);
        if (CVxShaderParamStorage* l = K.GetLayerForWrite(last)) {
            // One layer's opacity can't express more than 100 percent, so the look is applied
            // twice. At 150 the instance already inserted gets opacity 0.5, and a second one goes
            // in front of it.
            if (I > 100.0) {
                l->SetOpacity(f32((I - 100.0) * 0.01));
                K.InsertGrading(P + 1, *copy, CVxString(), true, false);
            } else {
                l->SetOpacity(f32(I * 0.01));
            }
        }
    } else {
        auto* layer = new CVxShaderParamStorage;
        layer->RestoreUndoData(asLayer);
        if (!layer->FindValue("LookColorSpace")) layer->SetString("LookColorSpace", CVxString(), CVxString());
        if (I > 100.0) {
            // Copied before the opacity is set, so the instance placed in front keeps the look's
            // own opacity and only the one behind it gets the part above 100.
            auto* copy = new CVxShaderParamStorage(*layer);
            layer->SetOpacity(f32((I - 100.0) * 0.01));
            InsertOrDelete(K, P + 1, layer);
            InsertOrDelete(K, P + 1, copy);
        } else {
            layer->SetOpacity(f32(I * 0.01));
            InsertOrDelete(K, P + 1, layer);
        }
    }
    InsertOrDelete(K, P + 1, NewLinearize("Linear to Gamma 2.4", 1.0 / 2.4));
    InvalidateParameterLayout();
}

// Adjusts the look in keyframe 0 to a new intensity: up to 100 there is one instance with that
// opacity, above 100 a full instance followed by one carrying the excess. Going over or under 100
// adds or removes the second instance.
void CGrading::SetIntensity(f64 value) {
    UpdateParameterLayout();
    u32 P = m_Layout[14], E = m_Layout[15];
    if (P == kNoLayer || E == kNoLayer || E <= P + 1) return;
    m_pAnimation->MakeUnique();
    CVxGradingParamStorage& K = *m_pAnimation->GetKeyframe(0);
    if (E == P + 1) return;  // no look
    bool duplicate = false;
    u32 x = 0;
    // Looks for a second instance; x becomes the last layer of the first one. The look starts at P
    // + 2 and ends at E - 2, between the Linearize layers. A grouped look is doubled if its group
    // closes before E - 2. A single layer gives E - P = 4, and its double gives 5.
    if (P + 2 < E && CVxGradingParamStorage::IsGroupBegin(*K.GetLayer(P + 2))) {
        const u32 j = FindGroupClose(K, P + 2, E);
        if (j < E - 2) {
            duplicate = true;
            x = j;
        }
    } else if (E - P > 4) {
        duplicate = true;
        x = P + 2;
    }
    if (value > 100.0 && !duplicate) {
        K.ClearMarks();
        K.SetSelectedLayer(std::min(E - 2, K.GetLayerCount() - 1));
        GradingPtr copy(K.CopySelectedLayers());
        if (copy) K.InsertGrading(E - 1, *copy, CVxString(), false, false);
        // The copy went in behind the old E - 2, so that index still names the last layer of the
        // first instance.
        x = E - 2;
    } else if (value <= 100.0 && duplicate) {
        // Drops everything from x + 1 to E - 2, which is the second instance. With P = 2, E = 7
        // and x = 4, one layer is removed at index 5.
        for (u32 c = (E - 2) - x; c > 0; --c) K.RemoveLayer(x + 1);
    }
    // The group end has moved, so P and E are read again. x stays valid, as layers were only added
    // or removed behind it.
    InvalidateParameterLayout();
    UpdateParameterLayout();
    P = m_Layout[14];
    E = m_Layout[15];
    if (P == kNoLayer || E == kNoLayer || E < 2) return;
    // E - 2 is now the last layer of the only instance or of the second one. A value of 80 gives
    // it 0.8; 150 gives it 0.5, and x is set to 1.0 below.
    if (CVxShaderParamStorage* l = K.GetLayerForWrite(E - 2)) l->SetOpacity(f32((value <= 100.0 ? value : value - 100.0) * 0.01));
    if (value > 100.0)
        if (CVxShaderParamStorage* l = K.GetLayerForWrite(x)) l->SetOpacity(1.0f);
    // Only keyframe 0 was edited. The others must match again before SetDoubleParameter writes
    // "__Intensity" at the same index in each of them.
    SyncColorGroupToKeyframes();
}

// Turns a grading loaded from a look file into a full colour group with that grading as its
// preset. It applies only to a single keyframe without a colour group and with a recorded path;
// otherwise it returns false and changes nothing.
bool CGrading::ConvertLoadedLook() {
    if (!m_pAnimation || m_pAnimation->GetKeyframeCount() != 1 || !m_pProperties) return false;
    CVxGradingParamStorage& K = *m_pAnimation->GetKeyframe(0);
    if (K.HasKvColorGroup()) return false;
    const CVxString path = m_pProperties->GetString("LoadedFromPath");
    if (path.IsEmpty()) return false;
    m_pAnimation->MakeUnique();
    CVxGradingParamStorage& k = *m_pAnimation->GetKeyframe(0);
    // The loaded layers are copied before CopyFrom replaces them with the template; the copy is
    // what ApplyLook then inserts.
    GradingPtr copy(new CVxGradingParamStorage(k));
    GradingPtr tmpl(CreateKvColorGrading(m_uVersion));
    k.CopyFrom(*tmpl);
    // ApplyLook relies on the cached layout, which at this point may still describe the layers
    // before the template was copied in.
    InvalidateParameterLayout();
    ApplyLook(copy.get(), GetPathFileName(path));
    UpdateParameterLayout();
    if (m_Layout[14] != kNoLayer) {
        CVxShaderParamStorage* l = k.GetLayerForWrite(m_Layout[14]);
        if (CVxValue* v = l->FindValueForWrite("__Preset"))
            v->SetString(path);
        else
            l->SetString("__Preset", path, CVxString());
    }
    // Removing the path marks the conversion as done, so a later call returns false.
    m_pProperties->Remove("LoadedFromPath");
    return true;
}

}  // namespace Tintora

VX_NAMESPACE_END
