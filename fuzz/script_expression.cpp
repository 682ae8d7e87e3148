// Template conditions: single expressions against host variables, and the
// names host code passes to SetVariable and RegisterFunction.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "imaging/script/VxScriptParser.h"

namespace {
// Runs the input through one interpreter, first as an expression over host variables that include
// infinity and NaN, then as a name for the variable and function calls. The last evaluation
// therefore sees whatever those calls registered. Probe is the host function used throughout: it
// overwrites its first slot with 1 and returns true.
bool Probe(f64* a, char*) { return a[0] = 1, true; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size < 65536 ? size : 65536);
    CVxScriptParser s;
    char e[CVxScriptParser::kErrorSize];
    s.SetVariable("a.x", e, 2);
    s.SetVariable("b", e, -std::numeric_limits<f64>::infinity());
    s.SetVariable("c.w", e, std::numeric_limits<f64>::quiet_NaN());
    s.RegisterFunction("probe", Probe, 1, 1, e);
    f64 result = 0;
    u32 offset = 0;
    (void)s.EvaluateExpression(text.c_str(), &result, &offset);
    // An offset equal to the size, just past the last byte, is still accepted.
    if (offset > text.size()) abort();

    // The same text as names.
    if (s.SetVariable(text.c_str(), e, 1.5)) {
        // An accepted name must read back 1.5, unless it is also a function's name.
        if (s.GetVariableValue(text.c_str(), -1) != 1.5 && !s.IsFunctionName(text.c_str())) abort();
    }
    (void)s.RegisterFunction(text.c_str(), Probe, 2, 1, e);
    s.SetVariableValue(text.c_str(), 3);
    (void)s.IsVariableReferenced(text.c_str());
    (void)s.EvaluateExpression(text.c_str(), &result, &offset);
    return 0;
}
