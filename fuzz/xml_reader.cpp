// Walks any input through the restricted XML reader: every tag, value, hash
// and skip, until the end of the text or a located parse error.
#include <cstddef>
#include <cstdint>

#include "imaging/storage/VxXMLFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CVxXMLFile reader;
    if (!reader.OpenText(reinterpret_cast<const char*>(data), size)) return 0;
    try {
        // Every step consumes input, so the walk ends; the bound is a guard.
        for (size_t steps = 0; steps <= size + 1; ++steps) {
            bool isEnd = false;
            reader.NextTag(isEnd);
            if (reader.IsEndOfFile()) break;
            if (isEnd) continue;
            (void)reader.GetTagHash();
            (void)reader.GetValue().GetLength();
            // Skip every third element to exercise nesting counts.
            if ((reader.GetTagHash() & 3) == 0 && !reader.SkipElement()) break;
        }
    } catch (const CVxXMLParseError& e) {
        (void)e.GetText();
    }
    return 0;
}
