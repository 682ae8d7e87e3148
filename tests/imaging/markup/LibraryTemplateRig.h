#pragma once
// One library template compiled for one layer the way the engines compile
// it: a record parsed once from an empty store with "__PixelSize" and
// "__AlgorithmVersion" declared first, then per layer a copy of its
// interpreter and tables, the layer's values, one run of the script, the
// tables brought up to date and the pass list resolved and cut.
#include <memory>
#include <string>
#include <vector>

#include "imaging/foundation/VxError.h"
#include "imaging/markup/VxShaderManager.h"
#include "imaging/markup/VxSimpleTemplateParser.h"
#include "imaging/markup/detail/VxEffectColorSpace.h"

namespace librarytemplates {

// The registry over the library's own folder, as the engines see it.
inline CVxShaderManager& Registry() {
    static CVxShaderManager s_Manager(CVxShaderManager::GetDefaultRoot());
    return s_Manager;
}

struct SCompiledLayer {
    CVxSimpleTemplateParser::SCachedTemplate record;
    Tintora::CVxMetaDataStorage layer;
    std::unique_ptr<CVxScriptParser> interpreter;
    CVxDeletingIndex<CVxShaderLookupTable> tables{128};
    std::vector<std::string> passes;
    std::string effect;
    std::string folder;
    CVxString path;
    std::string parseError;
    std::string runError;

    // False when the registry has no template of the name.
    bool Load(const char* name, u32 algorithmVersion = 2) {
        CVxShaderTemplate* t = Registry().FindTemplate(name);
        if (!t) return false;
        effect = name;
        folder = t->GetFolder().GetText();
        path = t->GetPath();
        record.passes = name;
        record.interpreter.SetVariable("__PixelSize", nullptr, 1.0);
        record.interpreter.SetVariable("__AlgorithmVersion", nullptr, f64(algorithmVersion));
        Tintora::CVxMetaDataStorage scratch;
        CVxSimpleTemplateParser parser;
        parser.Parse(t->GetText(), &scratch, &record.textures, &record.lookupTables, &record.interpreter, &record.passes,
                     &record.minPixelSize);
        if (const CVxError* e = CVxError::GetLastReadError())
            parseError = std::string(e->GetMessage().GetText()) + " at line " + std::to_string(e->GetLine());
        return true;
    }

    void Set(const char* name, f64 value) { layer.SetDouble(name, value, "0"); }
    void SetText(const char* name, const char* text) { layer.SetString(name, text, ""); }

    // Compiles the layer at the pixel size; false when the script stops.
    bool Compile(f64 pixelSize = 1.0) {
        interpreter = std::make_unique<CVxScriptParser>(record.interpreter);
        for (u32 i = 0; i < record.lookupTables.GetCount(); ++i)
            tables.Set(record.lookupTables.GetKey(i), new CVxShaderLookupTable(*record.lookupTables.GetValue(i)));
        interpreter->SetVariableValue("__PixelSize", pixelSize);
        for (u32 i = 0; const CVxValue* v = layer.GetValueAt(i); ++i) {
            if (record.textures.Find(v->GetName())) continue;
            const char* name = v->GetName().GetText();
            if (interpreter->SetVariable(name, nullptr, CVxScriptParser::kDeclareOnly))
                interpreter->SetVariableValue(name, v->GetDouble(0.0));
        }
        char error[CVxScriptParser::kErrorSize] = {};
        // A template without a script section has nothing to run.
        const bool ran = !interpreter->IsCompiled() || interpreter->Execute(error);
        runError = error;
        // As an engine that is not colour-space aware.
        SetColorSpaceShaderConstants(false, effect.c_str(), interpreter.get(), moxmediatypes::color::ColorSpace(), nullptr);
        CVxString list = record.passes;
        if (list.Find('?') >= 0) list = EvaluateConditionalText(list, interpreter.get());
        passes.clear();
        CVxString token;
        while (passes.size() < 5 && list.TakeToken(",;", token)) {
            token.Trim("\n\t \r");
            if (!token.IsEmpty()) passes.emplace_back(token.GetText());
            token.Clear();
        }
        for (u32 i = 0; i < tables.GetCount(); ++i) tables.GetValue(i)->Update(interpreter.get(), &layer, tables.GetKey(i), nullptr);
        return ran;
    }

    f64 Var(const char* name, f64 def = -12345.0) const { return interpreter->GetVariableValue(name, def); }

    // The first table of the unit, as the passes have it bound.
    const CVxShaderLookupTable* TableOfUnit(u32 unit) const {
        for (u32 i = 0; i < tables.GetCount(); ++i)
            if (tables.GetValue(i)->GetUnit() == unit) return tables.GetValue(i);
        return nullptr;
    }
};

}  // namespace librarytemplates
