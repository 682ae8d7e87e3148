// Swizzles and variable lists of template lookup tags, GUID texts and curve
// texts of layer parameters: a table built from them updates and samples
// inside its storage.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/foundation/crypto/VxGuid.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const u32 kind = data[0] % 15;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1 < 4096 ? size - 1 : 4096);
    const CVxString swizzle(text.c_str());

    u32 entries[4], largest = 0;
    if (CVxShaderLookupTable::ParseSwizzle(swizzle, 4, entries, largest)) {
        if (largest > CVxShaderLookupTable::kMaxRow) abort();
        for (u32 e : entries)
            if (e >= (largest + 1) * CVxShaderLookupTable::kFloatsPerRow) abort();
    }
    (void)GuidFromString(swizzle);

    CVxShaderLookupTable table(0);
    if (table.AddFunction(kind, swizzle, "a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q") && table.GetRowCount() <= 4) {
        CVxScriptParser script;
        char e[CVxScriptParser::kErrorSize];
        script.SetVariable("a.x", e, 1);
        script.SetVariable("c.y", e, 0.5);
        Tintora::CVxMetaDataStorage layer;
        // The text as every curve the curve kinds read.
        for (const char* name : {"HueSatCurve", "LumSatCurve", "SatSatCurve", "TLuma", "TRed", "TLuminance"})
            layer.SetString(name, swizzle, "");
        table.Update(&script, &layer, "T", nullptr);
        CVxShaderLookupTable copy(table);
        copy.Update(&script, &layer, "T", nullptr);
        float out[4];
        copy.SampleRow(largest, 0.5f, out);
    }
    return 0;
}
