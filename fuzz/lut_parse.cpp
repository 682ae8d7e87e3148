// Any bytes through the LUT reader, every format and dimension, with and
// without the text fallback; a loaded table is looked up at its edges.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "imaging/foundation/VxError.h"
#include "imaging/grading/luts/Vx3DLUT.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader must not change the caller's bytes: writes inside the
    // buffer are invisible to the sanitizer, so the copy is compared after
    // the call.
    std::vector<uint8_t> bytes(data, data + size);
    const uint32_t dimension = size ? data[size - 1] % 3 : 0;
    Tintora::CVx3DLUT table;
    const bool loaded = table.Parse(bytes.data(), bytes.size(), size & 1, dimension, true);
    vxfuzz::Check(size == 0 || std::memcmp(bytes.data(), data, size) == 0);
    // A refusal says why; a table read leaves no reason.
    vxfuzz::Check(loaded == (CVxError::GetLastReadError() == nullptr));
    if (loaded) {
        for (float v : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f, NAN, INFINITY}) {
            float p[3] = {v, 0.25f, v};
            table.LookupChain(p);
        }
        (void)table.GetContentHash();
        (void)table.EnsureMinimum1DSize();
    }
    return 0;
}
