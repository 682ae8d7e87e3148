// Parameter texts (name="value"; pairs) from clipboards and presets: any
// bytes give null or a store, and a layer's text reads back to its values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "imaging/grading/model/VxMetaDataStorage.h"

using namespace Tintora;

namespace {

using vxfuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const CVxString text(reinterpret_cast<const char*>(data), u32(size));
    std::unique_ptr<CVxMetaDataStorage> store(CVxShaderParamStorage::FromParameterText(text));
    if (!store) return 0;
    Check(store->GetValueCount() > 0);

    CVxShaderParamStorage layer;
    bool plain = true;  // names and values the text form can carry
    for (u32 i = 0; i < store->GetValueCount(); ++i) {
        const CVxValue& v = *store->GetValueAt(i);
        layer.SetString(v.GetName(), v.GetString(), "");
        if (v.GetName().Find('"') >= 0 || v.GetName().Find("$$") >= 0 || v.GetString().Find("$$'") >= 0) plain = false;
    }
    const CVxString written = layer.ToParameterText();
    std::unique_ptr<CVxMetaDataStorage> back(CVxShaderParamStorage::FromParameterText(written));
    Check(back != nullptr);
    if (plain) {
        Check(back->GetValueCount() == layer.GetValueCount());
        for (u32 i = 0; i < layer.GetValueCount(); ++i) {
            const CVxValue& v = *layer.GetValueAt(i);
            const CVxValue* w = back->FindValue(v.GetName());
            Check(w != nullptr);
            Check(w->GetString() == v.GetString());
        }
    }
    return 0;
}
