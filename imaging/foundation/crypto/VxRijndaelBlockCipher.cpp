#include "imaging/foundation/crypto/detail/VxRijndaelBlockCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

CVxRijndaelBlockCipher::~CVxRijndaelBlockCipher() { ClearKey(); }

void CVxRijndaelBlockCipher::ClearKey() {
    OPENSSL_cleanse(m_Key, sizeof(m_Key));
    m_uKeyLength = 0;
}

bool CVxRijndaelBlockCipher::SetKey(u32 direction, const void* key, u32 length) {
    ClearKey();
    if (key == nullptr || (direction != kEncrypt && direction != kDecrypt)) return false;
    if (length != 16 && length != 24 && length != 32) return false;
    std::memcpy(m_Key, key, length);
    m_uKeyLength = length;
    m_uDirection = direction;
    return true;
}

namespace {
const EVP_CIPHER* ChooseCipher(u32 keyLength, bool chained) {
    switch (keyLength) {
        case 16:
            return chained ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        case 24:
            return chained ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        case 32:
            return chained ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
        default:
            return nullptr;
    }
}
}  // namespace

bool CVxRijndaelBlockCipher::Process(void* out, const void* iv, const void* in, u64 length) {
    if (m_uKeyLength == 0 || length % kBlockSize != 0) return false;
    if (length == 0) return true;
    if (out == nullptr || in == nullptr) return false;
    const EVP_CIPHER* cipher = ChooseCipher(m_uKeyLength, iv != nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (cipher == nullptr || ctx == nullptr) {
        EVP_CIPHER_CTX_free(ctx);
        return false;
    }
    bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, m_Key, static_cast<const u8*>(iv), m_uDirection == kEncrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
    // EVP takes int lengths; feed large buffers in block-aligned chunks.
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    u64 left = length;
    const u64 kChunk = (INT_MAX / kBlockSize) * kBlockSize;
    while (ok && left != 0) {
        const int n = static_cast<int>(left < kChunk ? left : kChunk);
        int written = 0;
        ok = EVP_CipherUpdate(ctx, dst, &written, src, n) == 1 && written == n;
        src += n;
        dst += n;
        left -= static_cast<u64>(n);
    }
    if (ok) {
        int tail = 0;
        ok = EVP_CipherFinal_ex(ctx, dst, &tail) == 1 && tail == 0;
    }
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

VX_NAMESPACE_END
