/*
 * Builds the standard layer stack as a flat list in which "__GroupBegin" and "__GroupEnd" layers
 * mark the nesting. Add appends one layer and AddEnd closes a section, so the order of the calls
 * is the structure, and begins and ends must stay paired.
 */
#include "imaging/grading/model/VxKvColorTemplate.h"

#include "imaging/foundation/VxExport.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxShadingMaskInterface.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

namespace {

CVxShaderParamStorage* Add(CVxGradingParamStorage& g, const char* effect, const char* custom = nullptr) {
    auto* layer = new CVxShaderParamStorage;
    layer->SetEffectName(effect);
    if (custom) layer->SetCustomName(custom);
    // A refused layer is still owned here and is deleted; an accepted one belongs to the grading,
    // and the pointer returned is only borrowed. Callers test for null before setting values.
    if (g.AddLayer(layer) < 0) {
        delete layer;
        return nullptr;
    }
    return layer;
}

// A section's end: collapsed, with the value that names the section.
void AddEnd(CVxGradingParamStorage& g, const char* custom, const char* sectionValue) {
    if (CVxShaderParamStorage* end = Add(g, "__GroupEnd", custom)) {
        end->SetString("Collapsed", "1", "");
        if (sectionValue) end->SetString(sectionValue, "1", "");
    }
}

}  // namespace

CVxGradingParamStorage* CreateKvColorGrading(u32 version) {
    auto* g = new CVxGradingParamStorage;
    const char* basic = version <= 1 ? "BasicCorrection" : version == 2 ? "BasicCorrection2" : "BasicCorrection3";
    CVxShaderParamStorage* l = nullptr;

    // Opens the group around the whole stack; the last AddEnd, "Korvane Color", closes it.
    if ((l = Add(*g, "__GroupBegin"))) l->SetString("__KvColor", "1", "");
    Add(*g, "__GroupBegin");
    Add(*g, "LUT");
    if ((l = Add(*g, "Linearize", "Gamma 2.4 to Linear"))) l->SetDouble("Gamma", 2.4, "1.0");
    Add(*g, basic, "Basic Correction");
    AddEnd(*g, "Basic Correction", "__Basic");

    Add(*g, "__GroupBegin");
    if ((l = Add(*g, "__GroupBegin"))) l->SetString("__Preset", "*", "");
    // Closed with Add instead of AddEnd, because this end carries the intensity and is not
    // collapsed.
    if ((l = Add(*g, "__GroupEnd", "Preset"))) l->SetDouble("__Intensity", 100.0, "100");
    Add(*g, "LookAdjustments", "Look Adjustments");
    Add(*g, "Sharpness");
    AddEnd(*g, "Look", "__Look");

    Add(*g, "__GroupBegin");
    Add(*g, "ToneCurves", "Tone+RGB Curves");
    Add(*g, "ColorCurves", "Hue/Hue Hue/Lum Hue/Sat Lum/Sat Curves");
    AddEnd(*g, "Curves", "__Curves");

    Add(*g, "__GroupBegin");
    Add(*g, "Wheels");
    AddEnd(*g, "Wheels", "__Wheels");

    Add(*g, "__GroupBegin");
    Add(*g, "SecondaryLayer");
    AddEnd(*g, "Secondaries", "__Secondaries");

    Add(*g, "__GroupBegin");
    if ((l = Add(*g, "Vignette"))) {
        l->SetVectorMask(2);
        IVxShadingMask* mask = IVxShadingMask::poCreate(4);
        l->SetShadingMask(mask);
        // Gives up the reference from poCreate once the layer has been given the mask.
        if (mask) mask->Release();
    }
    if ((l = Add(*g, "HighlightRecovery"))) l->SetDouble("Gamma", 2.4, "1.0");
    AddEnd(*g, "Effects", "__Effects");
    AddEnd(*g, "Korvane Color", nullptr);
    return g;
}

}  // namespace Tintora

VX_NAMESPACE_END
