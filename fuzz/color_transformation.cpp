// Colour-transformation texts from memory, as a LUT and as text only, then
// applied to a few values. Scripts run under a small step bound: an endless
// one would otherwise run to the default bound on every input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/foundation/VxError.h"
#include "imaging/grading/luts/VxColorTransformation.h"
#include "imaging/script/VxScriptParser.h"
#include "imaging/storage/VxGlobalSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_bounded = [] {
        Tintora::CVxGlobalSettings::Instance().GetSettings()->SetUInt64(CVxScriptParser::kStepLimitSetting, 20000);
        return true;
    }();
    (void)s_bounded;
    if (size > (1u << 20)) return 0;
    const CVxString text(reinterpret_cast<const char*>(data), u32(size));
    CVxColorTransformation* t = new CVxColorTransformation;
    CVxError* error = nullptr;
    const bool loaded = t->Load(text, &error, size & 1, true);
    // A refusal says why, in the list and as the last read error; a text
    // read leaves neither.
    if (loaded == (error != nullptr) || loaded != (CVxError::GetLastReadError() == nullptr)) std::abort();
    if (loaded) {
        float px[12] = {0, 0, 0, 1, 0.5f, 0.25f, 1, 1, NAN, INFINITY, -1, 0};
        t->Apply(px, 3);
        float rgb[3 * 16];
        t->Fill(rgb, 16);
    }
    delete error;
    t->Release();
    return 0;
}
