#pragma once
// AES block cipher (16-byte blocks, 128/192/256-bit keys), ECB or CBC.
#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxRijndaelBlockCipher {
public:
    static constexpr u32 kEncrypt = 0;
    static constexpr u32 kDecrypt = 1;
    static constexpr u32 kBlockSize = 16;

    CVxRijndaelBlockCipher() = default;
    ~CVxRijndaelBlockCipher();
    CVxRijndaelBlockCipher(const CVxRijndaelBlockCipher&) = delete;
    CVxRijndaelBlockCipher& operator=(const CVxRijndaelBlockCipher&) = delete;

    // direction kEncrypt or kDecrypt; length 16, 24 or 32. On failure no key
    // is left set.
    bool SetKey(u32 direction, const void* key, u32 length);
    bool HasKey() const { return m_uKeyLength != 0; }

    // ECB without a vector, CBC with one (the caller's vector is not
    // changed). out may equal in. False without a key, for null buffers, or
    // when length is not a multiple of 16.
    bool Process(void* out, const void* iv, const void* in, u64 length);

private:
    void ClearKey();

    u8 m_Key[32] = {};
    u32 m_uKeyLength = 0;
    u32 m_uDirection = kEncrypt;
};

VX_NAMESPACE_END
