// Numeric scripts and the lookup tables effects bind: a shaping script fills
// a 1024-entry curve, and a Wheels + ToneCurves table is built with its keys.
#include <cstdio>
#include <string>

#include "Demo.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"

namespace {

// Two independent parsers are used here. The first is given its variables, compiled once and
// executed for each curve entry, with only "in" changing between runs. The second is never
// compiled and merely carries named values, which the lookup table reads in Update together with
// the layer's curve string. The functions must be added before Update, and Update must run before
// rows are sampled or keys are read.
int ScriptSection() {
    CVxScriptParser script;
    char e[CVxScriptParser::kErrorSize];
    script.SetVariable("in", e, 0);
    script.SetVariable("out", e, CVxScriptParser::kDeclareOnly);
    script.SetVariable("gain", e, 1.2);
    script.SetVariable("gamma", e, 2.2);
    // With in = 0 the result is 0.05 to the power 1 / 2.2, about 0.256; with in = 1 it is 1.2 to
    // that power, about 1.086, so the curve is not limited to 1. The max keeps a negative base
    // away from pow.
    const char* text = "lift = 0.05; out = pow(max(in * gain + lift * (1 - in), 0), 1 / gamma);";
    u32 offset = 0;
    if (!script.Compile(text, &offset, e)) {
        std::printf("compile failed at %u: %s\n", offset, e);
        return 1;
    }
    std::printf("script: %s\n", text);
    float curve[1024];
    for (int i = 0; i < 1024; ++i) {
        // Dividing by 1023 rather than 1024 makes the last entry exactly in = 1.
        script.SetVariableValue("in", i / 1023.0);
        if (!script.Execute(e)) {
            std::printf("%s\n", e);
            return 1;
        }
        curve[i] = float(script.GetVariableValue("out", 0));
    }
    std::printf("curve: [0] %.6f  [256] %.6f  [512] %.6f  [1023] %.6f\n", curve[0], curve[256], curve[512], curve[1023]);
    // The language groups a run of rising priorities from the right.
    f64 v = 0;
    // Prints 5, where C's left-to-right grouping would give 11.
    script.EvaluateExpression("10 - 2 + 3", &v, nullptr);
    std::printf("10 - 2 + 3 = %g in this language (10 - (2 + 3))\n", v);

    // Wheels in row 0, tone curves in row 1.
    CVxScriptParser params;
    const char* names[7] = {"mode", "lift", "gamma", "gain", "lowKnee", "highKnee", "forced"};
    const f64 values[7] = {0, 0.05, -0.1, 0.2, 0.1, 0.1, 1};
    // The values are stored with a component suffix, as in "lift.x", while AddFunction lists the
    // bare names.
    for (int n = 0; n < 7; ++n) params.SetVariable((std::string(names[n]) + ".x").c_str(), e, values[n]);
    Tintora::CVxMetaDataStorage layer;
    layer.SetString("LookLuma", "cubic,value:0@0;0.55@0.5;1@1", "");
    CVxShaderLookupTable table(1);
    table.AddFunction(CVxShaderLookupTable::kWheels, "0r,0g,0b", "mode,lift,gamma,gain,lowKnee,highKnee,forced");
    table.AddFunction(CVxShaderLookupTable::kToneCurves, "1r,1g,1b,1a", "");
    table.Update(&params, &layer, "Look", nullptr);
    for (float x : {0.0f, 0.25f, 0.5f, 1.0f}) {
        float w[4], t[4];
        table.SampleRow(0, x, w);
        table.SampleRow(1, x, t);
        // The tone curve is read from index 3 because its luma sits in the alpha channel, the "1a"
        // of the swizzle.
        std::printf("x %.2f  wheels r %.6f  tone luma %.6f\n", x, w[0], t[3]);
    }
    moxcore::utility::Guid bound;
    table.GetBoundTextureKey(&bound);
    std::printf("rows %u, content key %s\nbound-texture key %s\n", table.GetRowCount(), table.GetContentKey().ToHexString().c_str(),
                bound.ToHexString().c_str());
    return 0;
}

}  // namespace

VX_DEMO_SECTION("script", 50, ScriptSection);
