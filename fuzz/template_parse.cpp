// Shader templates with an interpreter: any text declares into the stores
// and compiles what script it keeps, and the stores stay consistent.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/markup/VxSimpleTemplateParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 32768) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Tintora::CVxMetaDataStorage layer;
    layer.SetString("gain", "0.7", "");
    CVxDeletingIndex<CVxSimpleTemplateParser::STexture> textures;
    CVxDeletingIndex<CVxShaderLookupTable> tables;
    CVxScriptParser script;
    CVxString passes = "Effect";
    f64 minPixelSize = 0.0;
    CVxSimpleTemplateParser parser;
    parser.Parse(text.c_str(), &layer, &textures, &tables, &script, &passes, &minPixelSize);
    for (u32 i = 0; i < textures.GetCount(); ++i) {
        const CVxSimpleTemplateParser::STexture* t = textures.GetValue(i);
        if (!t || t->unit == 0 || t->clampX > 1 || t->clampY > 1 || t->clampZ > 1 || t->interpolate > 1) abort();
        if (!layer.FindValue(textures.GetKey(i))) abort();
    }
    // A second parse of the same text into the same stores, and without an
    // interpreter.
    parser.Parse(text.c_str(), &layer, &textures, &tables, &script, &passes, &minPixelSize);
    parser.Parse(text.c_str(), &layer, &textures, &tables, nullptr, &passes, &minPixelSize);
    if (parser.GetScriptText() != "Ignore") abort();
    (void)EvaluateConditionalText(passes, &script);
    return 0;
}
