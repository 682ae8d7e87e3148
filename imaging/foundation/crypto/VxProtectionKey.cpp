#include "imaging/foundation/crypto/detail/VxProtectionKey.h"

#include <atomic>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/crypto/detail/VxRandom.h"
#include "imaging/foundation/crypto/detail/VxRijndaelBlockCipher.h"

VX_NAMESPACE_BEGIN

namespace {
std::atomic<u32> g_Seed{kVxDefaultProtectionKeySeed};
}

u32 VxProtectionKeySeed() { return g_Seed.load(std::memory_order_relaxed); }

void VxSetProtectionKeySeed(u32 seed) { g_Seed.store(seed, std::memory_order_relaxed); }

void VxMakeProtectionKey(u8 (&key)[32]) {
    CVxMersenneTwister generator(VxProtectionKeySeed());
    generator.Fill(key, sizeof(key));
}

namespace {
bool ProcessProtected(u32 direction, void* data, u64 length) {
    if (length % CVxRijndaelBlockCipher::kBlockSize != 0) return false;
    u8 key[32];
    VxMakeProtectionKey(key);
    CVxRijndaelBlockCipher cipher;
    const bool ok = cipher.SetKey(direction, key, sizeof(key)) && cipher.Process(data, nullptr, data, length);
    volatile u8* wipe = key;
    for (u32 i = 0; i < sizeof(key); ++i) wipe[i] = 0;
    return ok;
}
}  // namespace

bool VxDecryptProtected(void* data, u64 length) { return ProcessProtected(CVxRijndaelBlockCipher::kDecrypt, data, length); }

bool VxEncryptProtected(void* data, u64 length) { return ProcessProtected(CVxRijndaelBlockCipher::kEncrypt, data, length); }

VX_NAMESPACE_END
