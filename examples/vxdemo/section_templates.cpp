// Shader templates: the registry finds the demo template under
// examples/templates, the template parser declares its controls, texture,
// lookup table and passes, its script runs, and the Wheels lookup fills its
// curve from the script's variables.
#include <cstdio>
#include <map>
#include <string>

#include "Demo.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxShaderManager.h"
#include "imaging/markup/VxSimpleTemplateParser.h"

namespace {

// The template text passes through three stages. Parse fills the layer with parameter values and
// the effect record with textures, lookup tables, pass text and a compiled script. For each
// setting of Detail, a copy of that script is then executed, and its variables decide which passes
// the conditional pass text yields. For the first setting the same variables also feed the Curves
// table, so the script has to run before the table is updated.
int TemplatesSection() {
    CVxShaderManager registry(VXDEMO_TEMPLATES);
    CVxShaderTemplate* entry = registry.FindTemplate("DemoGrade");
    if (!entry) {
        std::printf("no DemoGrade template under %s\n", VXDEMO_TEMPLATES);
        return 1;
    }
    // Held as a local string because it is used twice, for the length printed here and for Parse.
    const CVxString text = entry->GetText();
    std::printf("registry: %u template(s); DemoGrade from folder \"%s\", %u bytes\n", registry.GetTemplateCount(),
                entry->GetFolder().GetText(), text.GetLength());

    CVxSimpleTemplateParser::SCachedTemplate effect;
    effect.passes = entry->GetName();  // a template without SHADER tag runs one pass of its name
    Tintora::CVxMetaDataStorage layer;
    CVxSimpleTemplateParser parser;
    parser.Parse(text, &layer, &effect.textures, &effect.lookupTables, &effect.interpreter, &effect.passes, &effect.minPixelSize);
    // Checked before anything is listed, because the runs below are copies of this interpreter and
    // need it compiled.
    if (!effect.interpreter.IsCompiled()) {
        std::printf("the template's script did not compile\n");
        return 1;
    }

    std::map<std::string, std::string> parameters;  // sorted for the listing
    // The loop ends at the first index for which the layer returns null, so no count is needed.
    // Should a name occur twice, the later value replaces the earlier one in the map.
    for (u32 i = 0; const CVxValue* v = layer.GetValueAt(i); ++i)
        parameters[v->GetName().GetText()] =
            std::string(v->GetString().GetText()) + "  (default \"" + v->GetDefaultText().GetText() + "\")";
    std::printf("parameters:\n");
    for (const auto& [name, value] : parameters) std::printf("  %-14s %s\n", name.c_str(), value.c_str());
    for (u32 i = 0; i < effect.textures.GetCount(); ++i) {
        const CVxSimpleTemplateParser::STexture* t = effect.textures.GetValue(i);
        std::printf("texture %s: unit %u, target 0x%04X, clamp %u%u%u, default file \"%s\"\n", effect.textures.GetKey(i).GetText(), t->unit,
                    t->target, t->clampX, t->clampY, t->clampZ, t->defaultFile.GetText());
    }
    std::printf("minimum pixel size %g\n", effect.minPixelSize);

    char error[CVxScriptParser::kErrorSize] = {};
    // The setting is written to the layer as text and handed to the script as a number, so both
    // the layer and the script's variables agree on it.
    for (const char* detail : {"0", "1"}) {
        layer.FindValueForWrite("Detail")->SetString(detail);
        // Running on a copy keeps the parsed interpreter unchanged, so nothing assigned with
        // Detail = 0 leaks into the run with Detail = 1.
        CVxScriptParser run(effect.interpreter);
        run.SetVariableValue("Detail", layer.FindValue("Detail")->GetDouble(0.0));
        if (!run.Execute(error)) {
            std::printf("script: %s\n", error);
            return 1;
        }
        // The pass text may hold conditions, which are resolved with the variables as the script
        // left them; this has to follow Execute.
        std::printf("Detail = %s: passes \"%s\"\n", detail, EvaluateConditionalText(effect.passes, &run).GetText());
        // The script outputs and the curve are shown for Detail = 0 only; for 1 just the pass list
        // is printed.
        if (detail[0] == '1') continue;
        std::printf("script outputs: saturation %.4f, lumaLift %.6f, black %.6f %.6f %.6f\n", run.GetVariableValue("saturation", 0.0),
                    run.GetVariableValue("lumaLift", 0.0), run.GetVariableValue("black.x", 0.0), run.GetVariableValue("black.y", 0.0),
                    run.GetVariableValue("black.z", 0.0));

        // Update works on a local copy, which leaves the table in the effect record as parsed.
        CVxShaderLookupTable curves(*effect.lookupTables.Find("Curves"));
        curves.Update(&run, &layer, "Curves", nullptr);
        std::printf("Curves (unit %u, %u row(s)):\n", curves.GetUnit(), curves.GetRowCount());
        for (float x : {0.0f, 0.18f, 0.5f, 1.0f}) {
            // Room for four channels, though only red, green and blue are printed.
            float rgb[4];
            curves.SampleRow(0, x, rgb);
            std::printf("  x %.2f -> %.6f %.6f %.6f\n", x, rgb[0], rgb[1], rgb[2]);
        }
    }
    return 0;
}

}  // namespace

VX_DEMO_SECTION("templates", 55, TemplatesSection);
