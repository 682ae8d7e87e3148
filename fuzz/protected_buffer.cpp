// Protected buffers: any bytes, with or without the magic, give a text no
// longer than the body and without a zero byte; a body that is not whole
// blocks gives the empty text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/markup/VxShaderManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    std::vector<u8> bytes;
    // The first byte chooses whether the rest carries the magic.
    if (data[0] & 1) bytes.insert(bytes.end(), {'V', 'X', 'F', 'P'});
    bytes.insert(bytes.end(), data + 1, data + size);
    CVxString text = "before";
    CVxShaderManager::DecodeProtectedBuffer(text, u32(bytes.size()), bytes.data());
    if (text.GetLength() > bytes.size()) abort();
    if (std::memchr(text.GetText(), 0, text.GetLength())) abort();
    const bool protectedBody = bytes.size() > 4 && std::memcmp(bytes.data(), "VXFP", 4) == 0;
    if (protectedBody && (bytes.size() - 4) % 16 != 0 && !text.IsEmpty()) abort();

    // Decoding the bytes placed in the text's own buffer (zero bytes and
    // all, as a file read leaves them) gives the same.
    CVxString own;
    char* buffer = own.GetBuffer(u32(bytes.size()));
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    CVxShaderManager::DecodeProtectedBuffer(own, u32(bytes.size()), reinterpret_cast<const u8*>(buffer));
    if (own != text) abort();
    return 0;
}
