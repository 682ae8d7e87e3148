// Look files: any bytes through the look reader; a look read writes a look
// that reads back to the same layers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "imaging/foundation/VxError.h"
#include "imaging/grading/document/VxGrading.h"
#include "imaging/grading/document/VxLookFile.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/storage/VxXMLFile.h"

using namespace Tintora;

namespace {

using vxfuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const CVxString text(reinterpret_cast<const char*>(data), u32(size));
    for (bool keep : {false, true}) {
        auto* g = new CVxGradingParamStorage;
        u32 lutSize = 0;
        bool read = false;
        try {
            read = ReadLookXML(*g, text, lutSize, keep);
        } catch (const CVxXMLParseError&) {
            Check(CVxError::GetLastReadError() != nullptr);
            g->Release();
            continue;
        }
        // A refusal says why; a look read leaves no reason.
        Check(read == (CVxError::GetLastReadError() == nullptr));
        if (read) {
            CVxString out;
            Check(WriteLookXML(*g, out, nullptr, 0));
            auto* back = new CVxGradingParamStorage;
            u32 n = 0;
            Check(ReadLookXML(*back, out, n, true));
            Check(back->GetLayerCount() == g->GetLayerCount());
            back->Release();
        }
        g->Release();
    }
    // The creator on the same text.
    bool full = false;
    delete CGrading::CreateFromLookXML(text, "fuzz.look", &full);
    return 0;
}
