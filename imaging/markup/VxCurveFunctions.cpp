// Lookup functions that sample keyframed curves of the layer parameters.
#include <cmath>

#include "imaging/foundation/VxExport.h"
#include "imaging/grading/curves/VxAnimation.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/detail/VxLookupFunctions.h"

// Fills the rows of lookup tables by sampling keyframed curves that are stored as text in a
// layer's values. Each BuildRows parses its curves, puts default keys where too few exist, mixes
// names and keys into the hash, and writes one float per entry into each of its channels. Hue and
// saturation curves are scaled to their own range, while the primary and tone curves share a path
// that samples equal curves once. The hash has to cover whatever changes the rows, or tables with
// different contents could end up with the same key.
VX_NAMESPACE_BEGIN

using namespace VxLookup;
using T = CVxShaderLookupTable;

namespace {

// A missing layer or value leaves the curve as it was, without keys; the caller's key count test
// then installs the default.
void ParseCurve(CVxAnimation& curve, Tintora::CVxMetaDataStorage* layer, const CVxString& name) {
    if (!layer) return;
    if (const CVxValue* v = layer->FindValue(name)) curve.FromString(v->GetString());
}

// The default applies only when the value is missing. A value that is present is read with 0.0 as
// its own fallback, not def.
f64 Number(Tintora::CVxMetaDataStorage* layer, const CVxString& name, f64 def) {
    const CVxValue* v = layer ? layer->FindValue(name) : nullptr;
    return v ? v->GetDouble(0.0) : def;
}

// Runs after the defaults are set, so a missing curve and one that spells out the same default
// keys add the same data.
void HashKeys(moxcore::utility::HashValueMixerState* hash, const CVxAnimation& curve) {
    for (u32 k = 0; k < curve.GetKeyCount(); ++k) {
        HashValue(hash, curve.GetKeyRecord(k).value);
        HashValue(hash, curve.GetKeyRecord(k).time);
    }
}

struct SHueCurve {
    const char* parameter;
    const char* hashName;
    bool flatDefault;  // fewer than 3 keys: the flat curve 1.0; else one key at 0
};

// One hue/saturation curve into one channel, normalised to its range.
void BuildHueCurve(float* rows, u32 entry0, const SHueCurve& c, Tintora::CVxMetaDataStorage* layer,
                   moxcore::utility::HashValueMixerState* hash) {
    CVxAnimation curve(CVxAnimation::kFiniteDiff, CVxAnimation::kValue);
    curve.SetInterpolation(CVxAnimation::kNonOvershoot);
    ParseCurve(curve, layer, c.parameter);
    const CVxString name(c.parameter);
    const f64 mn = Number(layer, name + "Min", 0.0);
    const f64 mx = Number(layer, name + "Max", 2.0);
    // One or two keys are discarded here in favour of the flat curve. The other kind of curve
    // keeps even a single key and gets a default only when it has none.
    if (c.flatDefault && curve.GetKeyCount() < 3) {
        curve.DeleteAllKeys();
        for (f64 t : {-2.0, -1.0, 2.0, 3.0}) curve.SetKey(1.0, t, true);
    } else if (!c.flatDefault && curve.GetKeyCount() == 0) {
        curve.SetKey(1.0, 0.0, true);
    }
    HashText(hash, c.hashName);
    HashKeys(hash, curve);
    // The range changes the rows, so it is part of the key too.
    HashValue(hash, mn);
    HashValue(hash, mx);
    const float lo = float(mn);
    const float k = VxSafeDivide(1.0f, float(mx - mn));
    // Entries are four floats wide and entry0 selects the float. With the default range of 0 to 2,
    // k is 0.5 and a curve value of 1.0 is stored as 0.5.
    for (u32 i = 0; i < CVxShaderLookupTable::kEntries; ++i) rows[entry0 + 4 * i] = (float(curve.Evaluate(GridX(i))) - lo) * k;
}

// The four primary or tone curves, an identity where fewer than 2 keys.
// same[c] is the first channel whose curve came from the same text (or is
// the same identity), so its samples can be copied instead of evaluated.
void SetUpRGBCurves(CVxAnimation (&curves)[4], Tintora::CVxMetaDataStorage* layer, const CVxString& tableName,
                    const char* const (&suffix)[4], u32 (&same)[4]) {
    CVxString text[4];
    bool identity[4];
    for (u32 c = 0; c < 4; ++c) {
        curves[c].SetExtrapolation(CVxAnimation::kValue);
        curves[c].SetInterpolation(CVxAnimation::kCubic);
        const CVxValue* v = layer ? layer->FindValue(tableName + suffix[c]) : nullptr;
        if (v) {
            text[c] = v->GetString();
            curves[c].FromString(text[c]);
        }
        // A curve with one key counts as an identity too, whatever its text says, and gets the
        // straight line from 0 to 1.
        identity[c] = curves[c].GetKeyCount() < 2;
        if (identity[c]) {
            curves[c].DeleteAllKeys();
            curves[c].SetKey(0.0, 0.0, true);
            curves[c].SetKey(1.0, 1.0, true);
        }
        same[c] = c;
        // If curves 0 and 1 are identities and 2 and 3 share one text, same becomes {0, 0, 2, 2}.
        // It always names the first of a group, which FillChannels relies on, as it fills samples
        // only where same[c] == c.
        for (u32 d = 0; d < c && same[c] == c; ++d)
            if (identity[d] ? identity[c] : (!identity[c] && text[d] == text[c])) same[c] = d;
    }
}

// Channels 0..3 take curves 1, 2, 3, 0. Each distinct curve is sampled
// once; the entries are then written in the usual order, so channels that
// share a float end as before.
template <class F>
void FillChannels(float* rows, const u32 (&channels)[4], const CVxAnimation (&curves)[4], const u32 (&same)[4], F shape) {
    // The curve order has luminance first but the fourth channel takes it. With same = {0, 0, 2,
    // 2}, only curves 0 and 2 are sampled, and channels 0 to 3 read samples 0, 2, 2 and 0.
    static const u32 kCurveOf[4] = {1, 2, 3, 0};
    float samples[4][CVxShaderLookupTable::kEntries];
    for (u32 c = 0; c < 4; ++c)
        if (same[c] == c)
            for (u32 i = 0; i < CVxShaderLookupTable::kEntries; ++i) samples[c][i] = shape(curves[c].Evaluate(GridX(i)));
    for (u32 i = 0; i < CVxShaderLookupTable::kEntries; ++i)
        for (u32 ch = 0; ch < 4; ++ch) rows[channels[ch] + 4 * i] = samples[same[kCurveOf[ch]]][i];
}

}  // namespace

void T::CColorCurves1Function::BuildRows(float* rows, Tintora::CVxMetaDataStorage* layer, CVxString,
                                         moxcore::utility::HashValueMixerState* hash) {
    static const SHueCurve kCurves[4] = {{"HueSatCurve", "CHueSatCurveFunction", true},
                                         {"HueHueCurve", "CHueHueCurveFunction", true},
                                         {"HueLumCurve", "CHueLumCurveFunction", true},
                                         {"LumSatCurve", "CLumSatCurveFunction", false}};
    // The order of kCurves fixes which channel gets which curve, so the two lists must stay in
    // step.
    for (u32 c = 0; c < 4; ++c) BuildHueCurve(rows, m_Channels[c], kCurves[c], layer, hash);
}

void T::CColorCurves2Function::BuildRows(float* rows, Tintora::CVxMetaDataStorage* layer, CVxString,
                                         moxcore::utility::HashValueMixerState* hash) {
    static const SHueCurve kCurve = {"SatSatCurve", "CSatSatCurveFunction", false};
    BuildHueCurve(rows, m_Channels[0], kCurve, layer, hash);
}

void T::CPrimaryRGBCurvesFunction::BuildRows(float* rows, Tintora::CVxMetaDataStorage* layer, CVxString tableName,
                                             moxcore::utility::HashValueMixerState* hash) {
    // The suffixes complete the value names, as in tableName + "Red". Their order must match
    // kCurveOf in FillChannels, which expects luminance at index 0.
    static const char* const kSuffix[4] = {"Luminance", "Red", "Green", "Blue"};
    static const char* const kHash[4] = {"luminance", "red", "green", "blue"};
    CVxAnimation curves[4];
    u32 same[4];
    SetUpRGBCurves(curves, layer, tableName, kSuffix, same);
    // The function's name goes into the hash first, because the tone curves can have the same keys
    // and still produce different rows.
    HashText(hash, "CPrimaryRGBCurvesFunction");
    for (u32 c = 0; c < 4; ++c) {
        HashText(hash, kHash[c]);
        HashKeys(hash, curves[c]);
    }
    FillChannels(rows, m_Channels, curves, same, [&](f64 v) { return float(v); });
}

void T::CToneCurvesFunction::BuildRows(float* rows, Tintora::CVxMetaDataStorage* layer, CVxString tableName,
                                       moxcore::utility::HashValueMixerState* hash) {
    static const char* const kSuffix[4] = {"Luma", "Red", "Green", "Blue"};
    static const char* const kHash[4] = {"luma", "red", "green", "blue"};
    CVxAnimation curves[4];
    u32 same[4];
    SetUpRGBCurves(curves, layer, tableName, kSuffix, same);
    HashText(hash, "CToneCurvesFunction");
    for (u32 c = 0; c < 4; ++c) {
        HashText(hash, kHash[c]);
        HashKeys(hash, curves[c]);
    }
    // Each sample passes through L before it is stored, which is the one step in which these rows
    // differ from the primary curves with equal keys.
    FillChannels(rows, m_Channels, curves, same, [&](f64 v) { return float(L(v)); });
}

VX_NAMESPACE_END
