// The sub-table element from any text, with the shared cache switched on so
// that hash adoption is reached.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/storage/VxXMLFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool limited = (Tintora::CVx3DLUT::SetSharedCacheLimit(1 << 22), true);
    (void)limited;
    CVxXMLFile reader;
    if (!reader.OpenText(reinterpret_cast<const char*>(data), size)) return 0;
    try {
        bool isEnd = false;
        reader.NextTag(isEnd);
        if (isEnd || reader.IsEndOfFile()) return 0;
        std::unique_ptr<Tintora::CVx3DLUT> table(Tintora::CVx3DLUT::ReadSubLUTXML(reader));
        if (table) {
            float p[3] = {0.5f, 0.5f, 0.5f};
            table->LookupChain(p);
            CVxString out;
            table->WriteSubLUTXML(out, 2);
        }
    } catch (const CVxXMLParseError&) {}
    return 0;
}
