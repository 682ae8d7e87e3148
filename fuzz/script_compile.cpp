// Scripts from files: any text compiles or fails with a message, and a
// compiled one runs (under a small step bound) without crashing; a copy runs
// the same way.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "imaging/foundation/VxError.h"
#include "imaging/script/VxScriptParser.h"

namespace {
bool Echo(f64* a, char*) { return a[0] = a[0] + 1, true; }
bool Refuse(f64*, char* e) {
    if (e) std::strcpy(e, "refused");
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size < (1u << 20) ? size : (1u << 20));
    CVxScriptParser s;
    s.SetStepLimit(20000);
    char e[CVxScriptParser::kErrorSize];
    s.SetVariable("in", e, 0.5);
    s.SetVariable("out", e, CVxScriptParser::kDeclareOnly);
    s.SetVariable("v.y", e, std::numeric_limits<f64>::quiet_NaN());
    s.SetVariable("w.z", e, std::numeric_limits<f64>::infinity());
    s.RegisterFunction("echo", Echo, 1, 1, e);
    s.RegisterFunction("refuse", Refuse, 0, 0, e);
    s.RegisterFunction("ns.two", Echo, 2, 1, e);
    u32 offset = 0;
    e[0] = 0;
    if (!s.Compile(text.c_str(), &offset, e)) {
        if (offset > text.size() || e[0] == 0 || std::strlen(e) >= CVxScriptParser::kErrorSize) abort();
        const CVxError* why = CVxError::GetLastReadError();
        if (!why || std::strcmp(why->GetMessage().GetText(), e) != 0 || why->GetLine() == 0 || why->GetColumn() == 0) abort();
        return 0;
    }
    CVxScriptParser copy(s);
    (void)s.Execute(e);
    (void)copy.Execute(e);
    (void)s.Execute(e);
    return 0;
}
