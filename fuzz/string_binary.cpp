// Binary texts (hex and the 'X' form): decoding hostile text writes exactly
// the announced size into a buffer of exactly that size, and encoding any
// bytes decodes back to them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/foundation/strings/VxString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const CVxString text(reinterpret_cast<const char*>(data), u32(size));
    const u32 decoded = text.GetDecodedSize();
    if (decoded > 0) {
        std::vector<u8> exact(decoded);
        if (!text.DecodeBinary(exact.data(), decoded)) abort();
        if (decoded > 1 && text.DecodeBinary(exact.data(), decoded - 1)) abort();
    } else {
        u8 probe[4] = {1, 2, 3, 4};
        if (text.DecodeBinary(probe, sizeof(probe)) || probe[0] != 1) abort();
    }

    for (bool hex : {true, false}) {
        CVxString encoded;
        encoded.EncodeBinary(data, u32(size), hex);
        if (encoded.GetDecodedSize() != size) abort();
        std::vector<u8> back(size + 1, 0xEE);
        if (size > 0 && (!encoded.DecodeBinary(back.data(), u32(size)) || std::memcmp(back.data(), data, size) != 0)) abort();
        if (back[size] != 0xEE) abort();
    }
    return 0;
}
