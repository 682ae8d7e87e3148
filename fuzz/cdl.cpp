// CDL texts from files: any bytes give null or one identity-or-better
// layer of ten finite numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "imaging/foundation/VxError.h"
#include "imaging/grading/model/VxCDLReader.h"
#include "imaging/grading/model/VxMetaDataStorage.h"

using namespace Tintora;

namespace {

using vxfuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    CVxString text(reinterpret_cast<const char*>(data), u32(size));
    // The text form only: a text ending like a file name would be opened.
    if (text.EndsWith(".cc", false) || text.EndsWith(".cdl", false)) text.Append('\n');
    CVxShaderParamStorage* layer = ReadCDL(text);
    // A refusal says why; a layer read leaves no reason.
    Check((layer == nullptr) == (CVxError::GetLastReadError() != nullptr));
    if (!layer) return 0;
    Check(layer->GetEffectName() == "ASC-Combined");
    Check(layer->GetValueCount() == 10);
    for (u32 i = 0; i < layer->GetValueCount(); ++i) Check(std::isfinite(layer->GetValueAt(i)->GetDouble(NAN)));
    delete layer;
    return 0;
}
