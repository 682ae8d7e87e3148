// Conditional pass lists: any text resolves to one of its own pieces (or
// the empty text), however its "?" and ":" nest.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/markup/VxSimpleTemplateParser.h"

namespace {
bool Probe(f64* a, char*) { return a[0] = 1.0, true; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CVxScriptParser s;
    char e[CVxScriptParser::kErrorSize];
    s.SetVariable("x", e, 2.0);
    s.SetVariable("zero", e, 0.0);
    s.RegisterFunction("probe", Probe, 1, 1, e);
    const CVxString result = EvaluateConditionalText(text.c_str(), &s);
    if (result.GetLength() > text.size()) abort();
    if (!result.IsEmpty() && text.find(result.GetText()) == std::string::npos) abort();
    return 0;
}
