// Lookup functions that sample keyframed curves of the layer parameters.
#include <cmath>

#include "imaging/grading/curves/VxAnimation.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxLookupFunctions.h"

using namespace VxLookup;
using T = CVxShaderLookupTable;

namespace {

void ParseCurve(CVxAnimation& curve, Tintora::CVxMetaDataStorage* layer, const CVxString& name) {
    if (!layer) return;
    if (const CVxValue* v = layer->FindValue(name)) curve.FromString(v->GetString());
}

f64 Number(Tintora::CVxMetaDataStorage* layer, const CVxString& name, f64 def) {
    const CVxValue* v = layer ? layer->FindValue(name) : nullptr;
    return v ? v->GetDouble(0.0) : def;
}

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
    const float k = 1.0f / float(VxSafeDivisor(mx - mn));
    for (u32 i = 0; i < CVxShaderLookupTable::kEntries; ++i) rows[entry0 + 4 * i] = (float(curve.Evaluate(GridX(i))) - lo) * k;
}

// The four primary or tone curves, an identity where fewer than 2 keys.
void SetUpRGBCurves(CVxAnimation (&curves)[4], Tintora::CVxMetaDataStorage* layer, const CVxString& tableName,
                    const char* const (&suffix)[4]) {
    for (u32 c = 0; c < 4; ++c) {
        curves[c].SetExtrapolation(CVxAnimation::kValue);
        curves[c].SetInterpolation(CVxAnimation::kCubic);
        ParseCurve(curves[c], layer, tableName + suffix[c]);
        if (curves[c].GetKeyCount() < 2) {
            curves[c].DeleteAllKeys();
            curves[c].SetKey(0.0, 0.0, true);
            curves[c].SetKey(1.0, 1.0, true);
        }
    }
}

}  // namespace

void T::CColorCurves1Function::BuildRows(float* rows, Tintora::CVxMetaDataStorage* layer, CVxString,
                                         moxcore::utility::HashValueMixerState* hash) {
    static const SHueCurve kCurves[4] = {{"HueSatCurve", "CHueSatCurveFunction", true},
                                         {"HueHueCurve", "CHueHueCurveFunction", true},
                                         {"HueLumCurve", "CHueLumCurveFunction", true},
                                         {"LumSatCurve", "CLumSatCurveFunction", false}};
    for (u32 c = 0; c < 4; ++c) BuildHueCurve(rows, m_Channels[c], kCurves[c], layer, hash);
}

void T::CColorCurves2Function::BuildRows(float* rows, Tintora::CVxMetaDataStorage* layer, CVxString,
                                         moxcore::utility::HashValueMixerState* hash) {
    static const SHueCurve kCurve = {"SatSatCurve", "CSatSatCurveFunction", false};
    BuildHueCurve(rows, m_Channels[0], kCurve, layer, hash);
}

void T::CPrimaryRGBCurvesFunction::BuildRows(float* rows, Tintora::CVxMetaDataStorage* layer, CVxString tableName,
                                             moxcore::utility::HashValueMixerState* hash) {
    static const char* const kSuffix[4] = {"Luminance", "Red", "Green", "Blue"};
    static const char* const kHash[4] = {"luminance", "red", "green", "blue"};
    CVxAnimation curves[4];
    SetUpRGBCurves(curves, layer, tableName, kSuffix);
    HashText(hash, "CPrimaryRGBCurvesFunction");
    for (u32 c = 0; c < 4; ++c) {
        HashText(hash, kHash[c]);
        HashKeys(hash, curves[c]);
    }
    for (u32 i = 0; i < kEntries; ++i) {
        const f64 t = GridX(i);
        At(rows, 0, i) = float(curves[1].Evaluate(t));
        At(rows, 1, i) = float(curves[2].Evaluate(t));
        At(rows, 2, i) = float(curves[3].Evaluate(t));
        At(rows, 3, i) = float(curves[0].Evaluate(t));
    }
}

void T::CToneCurvesFunction::BuildRows(float* rows, Tintora::CVxMetaDataStorage* layer, CVxString tableName,
                                       moxcore::utility::HashValueMixerState* hash) {
    static const char* const kSuffix[4] = {"Luma", "Red", "Green", "Blue"};
    static const char* const kHash[4] = {"luma", "red", "green", "blue"};
    CVxAnimation curves[4];
    SetUpRGBCurves(curves, layer, tableName, kSuffix);
    HashText(hash, "CToneCurvesFunction");
    for (u32 c = 0; c < 4; ++c) {
        HashText(hash, kHash[c]);
        HashKeys(hash, curves[c]);
    }
    for (u32 i = 0; i < kEntries; ++i) {
        const f64 t = GridX(i);
        At(rows, 0, i) = float(L(curves[1].Evaluate(t)));
        At(rows, 1, i) = float(L(curves[2].Evaluate(t)));
        At(rows, 2, i) = float(L(curves[3].Evaluate(t)));
        At(rows, 3, i) = float(L(curves[0].Evaluate(t)));
    }
}
